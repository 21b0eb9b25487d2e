/*
 * Converts and compares text byte by byte without consulting the locale. The case helpers feed the
 * comparison, and the number readers skip white space and take the sign themselves before reading
 * digits. Null text is accepted by the pointer versions of the comparison and the number readers,
 * and the string overloads forward to these, so they stop at an embedded zero byte.
 */
#include "kfm_gen/gen_string.h"

#include "kfm_msg/msg_internal_error.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

std::string gen_ascii_tolower(const std::string& text)
{
    std::string out = text;
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string gen_ascii_toupper(const std::string& text)
{
    std::string out = text;
    for (char& c : out) c = ascii_upper(c);
    return out;
}

std::string gen_tolower(const std::string& text) { return gen_ascii_tolower(text); }

int gen_stricmp(const char* a, const char* b)
{
    // Null compares equal to an empty string.
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (;; ++a, ++b) {
        // Unsigned values make bytes above 127 sort after ASCII. Letters compare as lower case, so
        // "_" (95) sorts before "A", which counts as "a" (97).
        unsigned char ca = static_cast<unsigned char>(ascii_lower(*a));
        unsigned char cb = static_cast<unsigned char>(ascii_lower(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == '\0') return 0;
    }
}

int gen_stricmp(const std::string& a, const std::string& b) { return gen_stricmp(a.c_str(), b.c_str()); }

int gen_atoi(const char* text)
{
    if (text == nullptr) return 0;
    while (is_space(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Capping at one above INT_MAX keeps long digit strings from overflowing, yet leaves room
        // for INT_MIN: "-2147483648" reaches 2147483648 and is then negated. Without the minus the
        // same value is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

int gen_atoi(const std::string& text) { return gen_atoi(text.c_str()); }

std::string gen_itoa(int value, int radix)
{
    if (radix < 2 || radix > 36) MSG_INTERNAL_ERROR::report("radix >= 2 && radix <= 36", "GEN", "platform/kfm_gen/gen_string", __LINE__);
    // The longest result is 32 binary digits, so 40 characters are enough.
    char buffer[40];
    // The unsigned cast gives the bit pattern for other radices: -1 in radix 16 is "ffffffff", in
    // radix 10 "-1".
    std::to_chars_result r = (radix == 10)
                                 ? std::to_chars(buffer, buffer + sizeof(buffer), value)
                                 : std::to_chars(buffer, buffer + sizeof(buffer), static_cast<unsigned int>(value), radix);
    return std::string(buffer, r.ptr);
}

double gen_local_atof(const char* text)
{
    if (text == nullptr) return 0.0;
    while (is_space(*text)) ++text;
    const char* end = text;
    while (*end != '\0') ++end;
    bool negative = false;
    const char* p = text;
    // The sign is taken here because from_chars does not accept a leading plus.
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    double value = 0.0;
    std::from_chars_result r = std::from_chars(p, end, value);
    // from_chars would accept a minus of its own, so without the sign tests "+-5" would read as -5
    // and not 0.
    if (r.ec == std::errc::invalid_argument || *p == '-' || *p == '+') return 0.0;
    // Out of range: from_chars leaves the value alone; give what strtod would.
    if (r.ec == std::errc::result_out_of_range) {
        bool tiny = false;
        for (const char* q = p; q < r.ptr; ++q)
            if (*q == 'e' || *q == 'E') tiny = (q[1] == '-');
        value = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

double gen_local_atof(const std::string& text) { return gen_local_atof(text.c_str()); }
