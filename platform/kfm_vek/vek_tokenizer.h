#pragma once
// Splits text at any of a set of delimiter characters. Runs of delimiters
// count as one separator, so no token is ever empty.
#include <string>
#include <string_view>
#include <vector>

class VEK_TOKENIZER {
public:
    explicit VEK_TOKENIZER(std::string delimiters);

    std::vector<std::string> tokenize(std::string_view text) const;
    const std::string& delimiters() const { return m_delimiters; }

private:
    bool is_delimiter(char c) const;

    std::string m_delimiters;
};
