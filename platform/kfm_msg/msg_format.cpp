/*
 * Turns a stored message text into the one a user reads. split_mnemonic takes the tail off; fill
 * then walks the text once from left to right and hands each numbered placeholder to convert,
 * which checks the spec with parse_conversion and prints through print_into. Filled values go
 * straight to the output and are not scanned again. When convert refuses a spec, fill copies the
 * placeholder as written.
 */
#include "kfm_msg/msg_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The checked parts of one spec: "-12s" gives flags "-", width "12" and conv 's'. The length
// modifier shrinks to one flag because integers are printed as 64-bit values with "ll" added by
// convert.
struct CONVERSION {
    std::string flags;     // of "-+ #0"
    std::string width;     // digits
    std::string precision; // ".digits" or empty
    bool wide = false;     // a 64-bit length modifier (ll, I64, j, z, q, L)
    char conv = 's';
};

// Reads flags, width, precision and length in printf order, after which exactly one known
// conversion letter must remain. A "*" width is refused, so the rebuilt format never asks printf
// for a further argument.
bool parse_conversion(std::string_view spec, CONVERSION& c)
{
    size_t i = 0;
    while (i < spec.size() && std::strchr("-+ #0", spec[i]) != nullptr) c.flags += spec[i++];
    while (i < spec.size() && std::isdigit(static_cast<unsigned char>(spec[i]))) c.width += spec[i++];
    if (i < spec.size() && spec[i] == '.') {
        c.precision += spec[i++];
        while (i < spec.size() && std::isdigit(static_cast<unsigned char>(spec[i]))) c.precision += spec[i++];
    }
    std::string_view rest = spec.substr(i);
    // Must be tried before the narrow list: there "lld" would match "l" and leave "ld", which
    // fails the one-letter check below. The size comparison in both loops makes sure a letter is
    // left after the modifier.
    static const char* const wide_lengths[] = {"ll", "I64", "j", "z", "q", "L"};
    static const char* const narrow_lengths[] = {"hh", "h", "l", "I32", "w"};
    bool matched = false;
    for (const char* len : wide_lengths)
        if (!matched && rest.size() > std::strlen(len) && rest.substr(0, std::strlen(len)) == len) {
            rest.remove_prefix(std::strlen(len));
            c.wide = true;
            matched = true;
        }
    for (const char* len : narrow_lengths)
        if (!matched && rest.size() > std::strlen(len) && rest.substr(0, std::strlen(len)) == len) {
            rest.remove_prefix(std::strlen(len));
            matched = true;
        }
    if (rest.size() != 1 || std::strchr("diouxXcsSfFeEgGaA", rest[0]) == nullptr) return false;
    c.conv = rest[0] == 'S' ? 's' : rest[0];
    // Widths beyond this are a broken text, not a layout.
    return c.width.size() <= 4 && c.precision.size() <= 5;
}

// The format is one conversion rebuilt from a checked placeholder (flags,
// width, precision and a conversion that suits T), never the stored text.
template <typename T>
bool print_into(std::string& out, const std::string& format, T value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first call only measures, the second writes into a buffer of that size. On failure
    // nothing has been added to out.
    int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n < 0) return false;
    std::string text(static_cast<size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), value);
#pragma GCC diagnostic pop
    out += text;
    return true;
}

// Percent escapes that stand for one character.
bool escape_char(char c, char& replacement)
{
    switch (c) {
    case '%': replacement = '%'; return true;
    case 'n': replacement = '\n'; return true;
    case 'r': replacement = '\r'; return true;
    case 't': replacement = '\t'; return true;
    default: return false;
    }
}

} // namespace

bool MSG_FORMAT::convert(const MSG_ARG& arg, std::string_view spec, std::string& out)
{
    CONVERSION c;
    if (!parse_conversion(spec, c)) return false;
    std::string head = "%" + c.flags + c.width + c.precision;
    const bool numeric_conv = std::strchr("diouxXcfFeEgGaA", c.conv) != nullptr;
    if (c.conv == 's' || (numeric_conv && arg.get_kind() == MSG_ARG::TEXT)) {
        // A text where a number was expected is shown as it is; the layout
        // (width, left alignment) still applies, a numeric precision does not.
        std::string layout = c.conv == 's' ? head : "%" + c.flags + c.width;
        // A text "abc" under "-6.2d" is printed with "%-6s", so it is padded to six places and not
        // cut to "ab".
        return print_into(out, layout + "s", arg.to_string().c_str());
    }
    switch (c.conv) {
    case 'd':
    case 'i':
        // Keeps "llu" for unsigned arguments even under "d", since a value above the signed 64-bit
        // range would otherwise come out negative.
        if (arg.get_kind() == MSG_ARG::UNSIGNED) return print_into(out, head + "llu", static_cast<unsigned long long>(arg.get_unsigned()));
        return print_into(out, head + "lld", static_cast<long long>(arg.get_signed()));
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        // For example, -1 under "x" is cut to ffffffff, while under "llx" it keeps all sixteen
        // digits.
        uint64_t v = arg.get_unsigned();
        // A negative value under an unsigned conversion shows its bits, as
        // wide as the conversion asks for.
        if (arg.get_kind() != MSG_ARG::UNSIGNED && arg.get_signed() < 0 && !c.wide) v &= 0xffffffffu;
        // The "ll" matches the cast, whatever length the spec itself named; a mismatch between the
        // two would be undefined behaviour.
        return print_into(out, head + "ll" + c.conv, static_cast<unsigned long long>(v));
    }
    case 'c':
        // A real number is no character code, so it is shown as text. Precision is left out for
        // both forms of 'c'.
        if (arg.get_kind() == MSG_ARG::REAL) return print_into(out, "%" + c.flags + c.width + "s", arg.to_string().c_str());
        return print_into(out, "%" + c.flags + c.width + "c", static_cast<int>(static_cast<unsigned char>(arg.get_signed())));
    // What remains are the floating-point letters. A modifier such as the "L" in "Lf" was dropped
    // in parsing and is not put back.
    default: return print_into(out, head + c.conv, arg.get_real());
    }
}

std::string MSG_FORMAT::fill(std::string_view format, const std::vector<MSG_ARG>& args)
{
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t i = 0;
    while (i < format.size()) {
        char ch = format[i];
        // A percent sign at the very end has nothing after it to read, so it is kept like any
        // other character.
        if (ch != '%' || i + 1 >= format.size()) {
            out += ch;
            ++i;
            continue;
        }
        char next = format[i + 1];
        char replacement = 0;
        if (escape_char(next, replacement)) {
            out += replacement;
            i += 2;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(next))) {
            out += ch;
            ++i;
            continue;
        }
        // "%N" or "%N!spec!"
        size_t j = i + 1;
        int number = 0;
        // Takes two digits at most: "%123" is argument 12 followed by a plain "3".
        while (j < format.size() && j < i + 3 && std::isdigit(static_cast<unsigned char>(format[j])))
            number = number * 10 + (format[j++] - '0');
        std::string_view spec = "s";
        size_t end = j;
        if (j < format.size() && format[j] == '!') {
            size_t close = format.find('!', j + 1);
            // Only the percent sign is copied here; the loop then goes on with the digits as plain
            // text, so "%1!s" appears unchanged.
            if (close == std::string_view::npos) {
                out += ch; // no closing mark: not a placeholder
                ++i;
                continue;
            }
            // In "%2!08x!" starting at i = 0, j is 2 and close is 6, so spec is "08x" and end is
            // 7, just past the closing mark.
            spec = format.substr(j + 1, close - j - 1);
            end = close + 1;
        }
        std::string filled;
        // The range test comes before convert, so "%0" or a number beyond the list never indexes
        // args.
        bool ok = number >= 1 && static_cast<size_t>(number) <= args.size() &&
                  convert(args[static_cast<size_t>(number) - 1], spec, filled);
        if (ok)
            out += filled;
        else
            out.append(format.substr(i, end - i)); // missing argument or unknown conversion: keep it visible
        i = end;
    }
    return out;
}

void MSG_FORMAT::split_mnemonic(std::string_view stored, std::string& text, std::string& mnemonic)
{
    // Only the last slash can start a tail: "a/b/EGANDE_GANDE_FAIL" gives the text "a/b", and
    // "read/write" stays whole.
    size_t slash = stored.rfind('/');
    if (slash != std::string_view::npos) {
        std::string_view tail = stored.substr(slash + 1);
        // The length test comes first, so reading the first two characters stays in range.
        bool valid = tail.size() >= 3 && std::strchr("EWI", tail[0]) != nullptr &&
                     std::isupper(static_cast<unsigned char>(tail[1])) &&
                     tail.find('_') != std::string_view::npos;
        for (char c : tail)
            if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
                valid = false;
        if (valid) {
            text.assign(stored.substr(0, slash));
            mnemonic.assign(tail);
            return;
        }
    }
    text.assign(stored);
    mnemonic.clear();
}
