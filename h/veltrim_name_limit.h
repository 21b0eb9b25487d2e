#pragma once
// How long a name (or any text) read from a user's file may be, and how much
// of one a message quotes. Every reader of designs, snapshots and their
// assignments refuses a longer text while reading it, so that a file with a
// huge name is neither held whole nor echoed back.
#include <cstddef>
#include <string>
#include <string_view>

// Bytes of one string as written in the file, between its quotes.
constexpr std::size_t VELTRIM_MAX_NAME_BYTES = 65536;

// Bytes of a user's text that a message quotes.
constexpr std::size_t VELTRIM_QUOTED_BYTES = 200;

// The text, or its first `keep` bytes (never ending inside a UTF-8
// character) followed by "..." when it is longer.
inline std::string veltrim_cut_text(std::string_view text, std::size_t keep = VELTRIM_QUOTED_BYTES)
{
    if (text.size() <= keep) return std::string(text);
    std::size_t cut = keep;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// At most `keep` bytes of a user's text with its control characters shown
// as \xNN.
inline std::string veltrim_escaped_cut(std::string_view text, std::size_t keep)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : veltrim_cut_text(text, keep)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// A user's text as a message quotes it: in double quotes, at most `keep`
// bytes of it, control characters shown as \xNN, and the length of a text
// that was cut ("\"abc...\" (70000 bytes)").
inline std::string veltrim_quoted(std::string_view text, std::size_t keep = VELTRIM_QUOTED_BYTES)
{
    std::string out = "\"" + veltrim_escaped_cut(text, keep) + "\"";
    if (text.size() > keep) out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}

// The same for a message whose text puts the quotes itself ("\"%1!s!\""):
// the length of a cut text goes inside them ("abc... (70000 bytes)").
inline std::string veltrim_shown(std::string_view text, std::size_t keep = VELTRIM_QUOTED_BYTES)
{
    std::string out = veltrim_escaped_cut(text, keep);
    if (text.size() > keep) out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}

// The message for a string longer than VELTRIM_MAX_NAME_BYTES, quoting the
// first 64 bytes of what was read of it.
inline std::string veltrim_name_too_long_message(std::string_view start)
{
    return "name or text \"" + veltrim_cut_text(start, 64) + "\" is too long (more than " +
           std::to_string(VELTRIM_MAX_NAME_BYTES) + " bytes)";
}
