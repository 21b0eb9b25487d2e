#pragma once
// The name of the source a message location points into: a design file, a
// pin-planner file, the assignment editor.
#include <string>

class MSG_IDENTIFIER {
public:
    MSG_IDENTIFIER() = default;
    explicit MSG_IDENTIFIER(std::string text) : m_text(std::move(text)) {}
    const std::string& get_string() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    bool operator==(const MSG_IDENTIFIER& other) const { return m_text == other.m_text; }

private:
    std::string m_text;
};
