/*
 * Holds one message argument as a kind plus a matching value, and converts it on request. The
 * constructors choose the kind, and the getters switch on it to pick the field to cast. A text
 * argument reads as 0 through the numeric getters.
 */
#include "kfm_msg/msg_arg.h"

#include <cstdio>

MSG_ARG::MSG_ARG(const char* text) : m_kind(TEXT), m_text(text ? text : "(null)") {}
MSG_ARG::MSG_ARG(const std::string& text) : m_kind(TEXT), m_text(text) {}
MSG_ARG::MSG_ARG(std::string_view text) : m_kind(TEXT), m_text(text) {}
// Going through unsigned char keeps the code positive: 0xE9 is stored as 233, not -23.
MSG_ARG::MSG_ARG(char c) : m_kind(CHARACTER), m_signed(static_cast<unsigned char>(c)) {}
MSG_ARG::MSG_ARG(double value) : m_kind(REAL), m_real(value) {}
MSG_ARG::MSG_ARG(bool value) : m_kind(SIGNED), m_signed(value ? 1 : 0) {}

int64_t MSG_ARG::get_signed() const
{
    switch (m_kind) {
    case UNSIGNED: return static_cast<int64_t>(m_unsigned);
    // The fraction is dropped, so 2.9 gives 2. The whole part must fit the target type.
    case REAL: return static_cast<int64_t>(m_real);
    default: return m_signed;
    }
}

uint64_t MSG_ARG::get_unsigned() const
{
    switch (m_kind) {
    case UNSIGNED: return m_unsigned;
    case REAL: return static_cast<uint64_t>(m_real);
    // Negative values wrap: -1 becomes 18446744073709551615.
    default: return static_cast<uint64_t>(m_signed);
    }
}

double MSG_ARG::get_real() const
{
    switch (m_kind) {
    case UNSIGNED: return static_cast<double>(m_unsigned);
    case REAL: return m_real;
    default: return static_cast<double>(m_signed);
    }
}

std::string MSG_ARG::to_string() const
{
    switch (m_kind) {
    case TEXT: return m_text;
    case SIGNED: return std::to_string(m_signed);
    case UNSIGNED: return std::to_string(m_unsigned);
    case CHARACTER: return std::string(1, static_cast<char>(m_signed));
    case REAL: {
        char buffer[64];
        // Seventeen digits restore a double exactly, while %g keeps six. 0.1 survives the short
        // form, but 1234567 shortens to 1.23457e+06, so the long form is returned.
        std::snprintf(buffer, sizeof buffer, "%.17g", m_real);
        // Prefer the short form when it reads back to the same value.
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%g", m_real);
        double back = 0.0;
        std::sscanf(shorter, "%lf", &back);
        return back == m_real ? shorter : buffer;
    }
    }
    return m_text;
}
