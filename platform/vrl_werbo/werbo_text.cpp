#include "vrl_werbo/werbo_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool plain_char(unsigned char c)
{
    return std::isalnum(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string werbo_escape_name(const std::string& name)
{
    if (name.empty()) return "^";
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (plain_char(c) && !(i == 0 && c == '-')) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "\\%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string werbo_unescape_name(const std::string& token)
{
    if (token == "^") return std::string();
    std::string out;
    out.reserve(token.size());
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] == '\\' && i + 2 < token.size()) {
            const int hi = hex_digit(token[i + 1]);
            const int lo = hex_digit(token[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += token[i];
    }
    return out;
}

std::string werbo_format_value(double value)
{
    char buf[40];
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, value);
        if (std::isnan(value) || std::strtod(buf, nullptr) == value) break;
    }
    return buf;
}

uint32_t werbo_hash_text(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool werbo_parse_number(const std::string& text, double& value)
{
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(v)) return false;
    std::string suffix(end);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    double scale = 1.0;
    if (suffix.empty()) scale = 1.0;
    else if (suffix == "f") scale = 1e-15;
    else if (suffix == "p") scale = 1e-12;
    else if (suffix == "n") scale = 1e-9;
    else if (suffix == "u") scale = 1e-6;
    else if (suffix == "m") scale = 1e-3;
    else if (suffix == "k") scale = 1e3;
    else if (suffix == "meg") scale = 1e6;
    else if (suffix == "g") scale = 1e9;
    else if (suffix == "t") scale = 1e12;
    else return false;
    // "1e300t" overflows to infinity, which no library text can carry.
    if (!std::isfinite(v * scale)) return false;
    value = v * scale;
    return true;
}
