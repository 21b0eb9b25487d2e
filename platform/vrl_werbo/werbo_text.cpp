/*
 * Converts names and numbers to text tokens and back, and hashes texts that grow. Names pass
 * through a table of plain characters, and bytes outside it become hex escapes that the unescape
 * function undoes. Values are written through a fast path for whole numbers, then one for up to
 * six digits, and otherwise by a search for the least precision that reads back. The hash folds
 * whole blocks into a running state and leaves the tail and length to a finishing step.
 */
#include "vrl_werbo/werbo_text.h"

#include "h/vek_text_index.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ASCII letters and digits (the "C" locale's, whatever locale is set) and
// "+-./:_".
constexpr bool is_plain(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '_';
}

// Filled at compile time, so the test for each byte of a name is one table read.
struct PLAIN_TABLE {
    bool plain[256] = {};
    constexpr PLAIN_TABLE()
    {
        for (int c = 0; c < 256; ++c) plain[c] = is_plain(static_cast<unsigned char>(c));
    }
};
constexpr PLAIN_TABLE PLAIN;

// Takes an unsigned char because bytes from 0x80 up could be negative as char and would index
// before the table.
bool plain_char(unsigned char c) { return PLAIN.plain[c]; }

// Enough for 17 significant digits with sign, point and exponent: -1.7976931348623157e+308 has 24
// characters.
constexpr size_t VALUE_CHARS = 40;

// Writes the text of werbo_format_value into BUF; gives its length.
size_t format_value(double value, char (&buf)[VALUE_CHARS])
{
    // Taken out first because converting an infinity or NaN to long is undefined.
    if (!std::isfinite(value)) return static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.6g", value));
    // Whole numbers below a million are written by "%.6g" as integers (and
    // a negative zero as "-0").
    if (value > -1e6 && value < 1e6 && value == static_cast<double>(static_cast<long>(value))) {
        char* out = buf;
        // The sign bit is tested, not value < 0, because -0.0 compares equal to zero. The
        // magnitude below then carries no sign of its own.
        if (std::signbit(value)) *out++ = '-';
        const long whole = static_cast<long>(std::fabs(value));
        return static_cast<size_t>(std::to_chars(out, buf + sizeof buf, whole).ptr - buf);
    }
    // No precision below the digits of the shortest form reads back, so the
    // search starts there ("%.*g" and to_chars with a precision agree).
    char shortest[VALUE_CHARS];
    const std::to_chars_result s = std::to_chars(shortest, shortest + sizeof shortest, value,
                                                 std::chars_format::scientific);
    // Significant digits of the shortest form: 0.1 gives "1e-01", so 1; one third needs 16.
    int digits = 0;
    const char* e = shortest;
    for (; e != s.ptr && *e != 'e'; ++e)
        if (*e >= '0' && *e <= '9') ++digits;
    // Subnormals are kept out because their shortest form can differ from "%.6g": the smallest one
    // is "5e-324" in shortest form but "4.94066e-324" with six digits.
    if (digits <= 6 && (value == 0.0 || std::isnormal(value))) {
        // "%.6g" rounds to the same digits (a normal double is far closer to
        // its shortest form than to a rounding boundary of 6 digits); it
        // writes them as the shortest scientific form does, or in fixed
        // notation for exponents -4 to 5.
        int exponent = 0;
        // from_chars accepts a minus but no plus, so the plus is stepped over.
        std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), s.ptr, exponent);
        // Here the shortest text is already the answer: 1500000 stays "1.5e+06".
        if (exponent < -4 || exponent >= 6) {
            std::memcpy(buf, shortest, static_cast<size_t>(s.ptr - shortest));
            return static_cast<size_t>(s.ptr - shortest);
        }
        char* out = buf;
        const char* digit = shortest;
        if (*digit == '-') *out++ = *digit++;
        // Holds the digits without sign and point, at most six by the test above.
        char mantissa[8];
        int count = 0;
        for (; digit != e; ++digit)
            if (*digit != '.') mantissa[count++] = *digit;
        if (exponent < 0) {
            *out++ = '0';
            *out++ = '.';
            // 0.00025 is "2.5e-04" in shortest form: after "0." come three zeros, then 25.
            for (int i = -1; i > exponent; --i) *out++ = '0';
            for (int i = 0; i < count; ++i) *out++ = mantissa[i];
        } else {
            // 1234.5 has exponent 3 and digits 12345: four go before the point and the remaining 5
            // after it.
            for (int i = 0; i <= exponent; ++i) *out++ = i < count ? mantissa[i] : '0';
            if (count > exponent + 1) {
                *out++ = '.';
                for (int i = exponent + 1; i < count; ++i) *out++ = mantissa[i];
            }
        }
        return static_cast<size_t>(out - buf);
    }
    size_t length = 0;
    // Seventeen digits identify any double, so the loop ends with a text that reads back. 1234567
    // has seven digits, starts at precision 7 and succeeds at once.
    for (int precision = std::max(6, digits); precision <= 17; ++precision) {
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general,
                                                     precision);
        length = static_cast<size_t>(r.ptr - buf);
        double back = 0.0;
        std::from_chars(buf, r.ptr, back);
        if (back == value) break;
    }
    return length;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void werbo_append_name(std::string& out, std::string_view name)
{
    if (name.empty()) {
        // Keeps the token from being empty. A real name "^" cannot clash with it, because that
        // byte is not plain and is written as "\5e".
        out += '^';
        return;
    }
    static const char hex[] = "0123456789abcdef";
    // The leading run that stays as it is (a name may not start with "-"),
    // copied at once.
    const char* text = name.data();
    const size_t length = name.size();
    size_t plain = 0;
    if (text[0] != '-')
        while (plain < length && plain_char(static_cast<unsigned char>(text[plain]))) ++plain;
    out.append(text, plain);
    if (plain == length) return;
    for (size_t i = plain; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A minus is escaped only at the start: "-a b" becomes "\2da\20b", while "a-b" stays as it
        // is.
        if (plain_char(c) && !(i == 0 && c == '-')) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

std::string werbo_escape_name(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    werbo_append_name(out, name);
    return out;
}

std::string werbo_unescape_name(const std::string& token)
{
    if (token == "^") return std::string();
    std::string out;
    out.reserve(token.size());
    for (size_t i = 0; i < token.size(); ++i) {
        // A backslash without two hex digits after it is copied as it stands, so "a\2" comes back
        // unchanged.
        if (token[i] == '\\' && i + 2 < token.size()) {
            const int hi = hex_digit(token[i + 1]);
            const int lo = hex_digit(token[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // With the loop's own increment this passes all three characters of the escape.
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
    char buf[VALUE_CHARS];
    return std::string(buf, format_value(value, buf));
}

void werbo_append_value(std::string& out, double value)
{
    char buf[VALUE_CHARS];
    out.append(buf, format_value(value, buf));
}

void werbo_append_int(std::string& out, long long value)
{
    // The longest value, -9223372036854775808, takes 20 characters.
    char buf[24];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

namespace {

constexpr uint64_t HASH_K1 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t HASH_K2 = 0x165667B19E3779F9ull;
constexpr uint64_t HASH_K3 = 0xD6E8FEB86659FD93ull;

using vek_detail::fold_multiply;

// Little-endian word of the N (at most 8) bytes at P, zero above them.
uint64_t word(const char* p, size_t n)
{
    // Runs from the last byte down so that the first one ends lowest: bytes 01 02 give 0x0201.
    uint64_t v = 0;
    for (size_t i = n; i > 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i - 1]);
    return v;
}

uint64_t word(const char* p)
{
    uint64_t v;
    // Copied because the text need not be aligned for a 64-bit read. The swap below gives
    // big-endian machines the same word, and so the same hash.
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

} // namespace

void WERBO_TEXT_HASH::take_blocks(const char* text, size_t length)
{
    uint64_t h = state;
    size_t at = taken;
    // For 40 bytes this folds the blocks at 0 and 16 and leaves taken at 32. Bytes before taken
    // are not read again, so the text may only grow at its end.
    for (; at + BLOCK <= length; at += BLOCK)
        h = fold_multiply(word(text + at) ^ HASH_K1, word(text + at + 8) ^ h);
    state = h;
    taken = at;
}

uint32_t WERBO_TEXT_HASH::finish(const char* text, size_t length) const
{
    // Needs a take on this same text and length first; otherwise more than 15 bytes could be left,
    // and those past the sixteenth would not fit the two words.
    const size_t left = length - taken; // 0 to 15
    const char* tail = text + taken;
    const uint64_t a = word(tail, left < 8 ? left : 8);
    const uint64_t b = left > 8 ? word(tail + 8, left - 8) : 0;
    const uint64_t h = fold_multiply(a ^ HASH_K2, b ^ state);
    // Short words are padded with zeros, so a text and the same text with a zero byte added can
    // yield equal words; the length tells them apart.
    const uint64_t r = fold_multiply(h ^ HASH_K3, static_cast<uint64_t>(length) ^ HASH_K1);
    return static_cast<uint32_t>(r ^ (r >> 32));
}

uint32_t werbo_hash_text(const std::string& text)
{
    WERBO_TEXT_HASH hash;
    hash.take(text.data(), text.size());
    return hash.finish(text.data(), text.size());
}

bool werbo_parse_number(const std::string& text, double& value)
{
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    double v = std::strtod(begin, &end);
    // The finite test also refuses "inf" and "nan", which strtod accepts.
    if (end == begin || errno == ERANGE || !std::isfinite(v)) return false;
    // Everything after the number has to be one suffix, so "10kohm" is refused. Case is dropped,
    // so "5M" is 5e-3 and mega needs "meg".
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
    // Written only on success; after a false return the caller's value is unchanged.
    value = v * scale;
    return true;
}
