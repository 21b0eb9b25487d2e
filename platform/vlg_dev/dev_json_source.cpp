/*
 * Finds line numbers in JSON text by walking it once, without building a document tree. SCANNER
 * descends by recursion, carrying the pointer path of the value it stands on, while its methods
 * share one cursor and one line counter that only move forward. The walk stops at the first value
 * whose path equals the target; failing that, the last line noted on the way to it is the answer.
 */
#include "vlg_dev/dev_json_source.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace {

// Walks valid JSON text and remembers where the value at the target pointer,
// or failing that the deepest value on its way, starts.
class SCANNER {
public:
    SCANNER(const std::string& text, const std::string& target) : m_text(text), m_target(target) {}

    int run()
    {
        value("");
        return m_found_line != 0 ? m_found_line : m_best_line;
    }

private:
    void skip_space()
    {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '\n')
                ++m_line;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // Returns the raw token of a string, quotes included.
    std::string string_token()
    {
        // The cursor must stand on the opening quote; it ends up just past the closing one.
        size_t start = m_pos++;
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            // A backslash takes the next character with it, so the inner quote of "a\"b" does not
            // end the token.
            if (m_text[m_pos] == '\\') ++m_pos;
            ++m_pos;
        }
        ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    bool on_way(const std::string& path) const
    {
        // A bare prefix is not enough: for the target "/pads/12" the path "/pads/1" matches as
        // text, but the next character is '2' and not '/', so it is turned down.
        return m_target.compare(0, path.size(), path) == 0 &&
               (m_target.size() == path.size() || m_target[path.size()] == '/');
    }

    void value(const std::string& path)
    {
        if (m_found_line != 0) return;
        skip_space();
        bool interesting = on_way(path);
        if (interesting) {
            m_best_line = m_line;
            if (path == m_target) {
                m_found_line = m_line;
                return;
            }
        }
        if (m_pos >= m_text.size()) return;
        char c = m_text[m_pos];
        if (c == '{') {
            ++m_pos;
            skip_space();
            while (m_pos < m_text.size() && m_text[m_pos] != '}' && m_found_line == 0) {
                // Parsing the token decodes its escapes; escape_step then gives the key the form
                // the target's steps have.
                std::string key = nlohmann::json::parse(string_token()).get<std::string>();
                skip_space();
                ++m_pos; // ':'
                value(path + "/" + DEV_JSON_SOURCE::escape_step(key));
                skip_space();
                if (m_pos < m_text.size() && m_text[m_pos] == ',') ++m_pos;
                skip_space();
            }
            ++m_pos;
        } else if (c == '[') {
            ++m_pos;
            skip_space();
            int index = 0;
            while (m_pos < m_text.size() && m_text[m_pos] != ']' && m_found_line == 0) {
                value(path + "/" + std::to_string(index++));
                skip_space();
                if (m_pos < m_text.size() && m_text[m_pos] == ',') ++m_pos;
                skip_space();
            }
            ++m_pos;
        } else if (c == '"') {
            string_token();
        } else {
            // Numbers, true, false and null run up to the next delimiter, which is left for the
            // caller to read.
            while (m_pos < m_text.size() && std::string_view(",]} \t\r\n").find(m_text[m_pos]) == std::string::npos)
                ++m_pos;
        }
    }

    const std::string& m_text;
    const std::string& m_target;
    size_t m_pos = 0;
    int m_line = 1;
    int m_best_line = 0;
    int m_found_line = 0;
};

} // namespace

int DEV_JSON_SOURCE::line_of_offset(const std::string& text, size_t offset)
{
    size_t end = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(end), '\n'));
}

int DEV_JSON_SOURCE::line_of_pointer(const std::string& text, const std::string& pointer)
{
    try {
        return SCANNER(text, pointer).run();
    } catch (const nlohmann::json::exception&) {
        return 0; // not valid JSON after all: no line to give
    }
}

std::string DEV_JSON_SOURCE::escape_step(const std::string& step)
{
    std::string out;
    for (char c : step) {
        // Going character by character keeps the two escapes apart: "~1" becomes "~01", which
        // cannot be taken for an escaped slash.
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}
