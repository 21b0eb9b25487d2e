/*
 * Splits text in one pass that alternates between skipping delimiters and collecting a token; each
 * token is copied out, so the result does not depend on the input's lifetime.
 */
#include "kfm_vek/vek_tokenizer.h"

#include <utility>

VEK_TOKENIZER::VEK_TOKENIZER(std::string delimiters) : m_delimiters(std::move(delimiters)) {}

bool VEK_TOKENIZER::is_delimiter(char c) const
{
    return m_delimiters.find(c) != std::string::npos;
}

std::vector<std::string> VEK_TOKENIZER::tokenize(std::string_view text) const
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_delimiter(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_delimiter(text[i])) ++i;
        // Delimiters at the end leave i equal to start, and no token is added.
        if (i > start) tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
}
