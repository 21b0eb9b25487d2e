/*
 * Builds damaged copies of one text, each paired with a label that names the edit and its place. A
 * caller reads a file whole, then passes the text and a random generator to the mutant builder,
 * which splits the text into lines, edits a fresh copy for each mutant and joins the pieces again.
 * The same text and generator state give the same list, so a failing mutant can be made again.
 */
#pragma once
// Broken variants of a text file for the readers' fuzz-style tests: cuts,
// changed bytes, doubled and dropped lines and overlong texts.
#include <cstddef>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline std::string zeb_read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each piece keeps its newline, so joining the pieces gives back the exact text: a last line
// without a newline is simply a shorter piece, and an empty text has no pieces.
inline std::vector<std::string> zeb_split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const std::string::size_type end = text.find('\n', start);
        const std::string::size_type stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

inline std::string zeb_join_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// Mutants of TEXT, each with a name for the failure report.
inline std::vector<std::pair<std::string, std::string>> zeb_text_mutants(const std::string& text, std::mt19937& random)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Both ends are included, hence size() - 1 for a byte to change but size() for an insertion,
    // which may fall after the last byte. The text must hold at least one byte.
    const auto position = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
    for (std::size_t cut = 0; cut < text.size(); cut += 7) out.emplace_back("cut " + std::to_string(cut), text.substr(0, cut));
    const char interesting[] = {'[', ']', '/', '=', '|', '#', '\n', '\r', ' ', '\0', '\x7f', '\xff', 'E', '+', '-', '.'};
    for (int i = 0; i < 300; ++i) {
        std::string changed = text;
        const std::size_t at = position(changed.size() - 1);
        // The 150 even rounds walk through the 16 listed bytes, so each is used at least nine
        // times. The new byte can equal the old one, so a mutant may still be the original text.
        changed[at] = i % 2 == 0 ? interesting[static_cast<std::size_t>(i / 2) % sizeof interesting]
                                 : static_cast<char>(random() & 0xff);
        out.emplace_back("byte " + std::to_string(at), changed);
    }
    const std::vector<std::string> lines = zeb_split_lines(text);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::vector<std::string> doubled = lines;
        doubled.insert(doubled.begin() + static_cast<std::ptrdiff_t>(l), lines[l]);
        out.emplace_back("double line " + std::to_string(l + 1), zeb_join_lines(doubled));
        std::vector<std::string> dropped = lines;
        dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(l));
        out.emplace_back("drop line " + std::to_string(l + 1), zeb_join_lines(dropped));
    }
    const std::string long_texts[] = {std::string(2047, 'w'), std::string(2048, 'w'), std::string(40000, '7'),
                                      std::string(20000, ' '), "1" + std::string(5000, '+') + "3"};
    for (const std::string& insert : long_texts) {
        for (int i = 0; i < 12; ++i) {
            std::string changed = text;
            const std::size_t at = position(changed.size());
            changed.insert(at, insert);
            out.emplace_back("long text of " + std::to_string(insert.size()) + " at " + std::to_string(at), changed);
        }
    }
    return out;
}
