#pragma once
// Token helpers shared by the netlist text, the measurement serialization
// and the library text format.
#include <cstddef>
#include <cstdint>
#include <string>

// A name as one token: letters, digits and "+-./:_" stay; every other byte,
// and a leading "^" or "-", becomes "\xx" (two lower-case hex digits). The
// empty name is "^". werbo_unescape_name reverses it.
std::string werbo_escape_name(const std::string& name);
std::string werbo_unescape_name(const std::string& token);

// A double in the shortest form that reads back to the same value: "%.*g"
// with the least precision from 6 to 17 that reads back.
std::string werbo_format_value(double value);

// The same forms appended to OUT, for callers that build long texts.
void werbo_append_name(std::string& out, const std::string& name);
void werbo_append_value(std::string& out, double value);
void werbo_append_int(std::string& out, long long value);

// 32-bit FNV-1a of the text; werbo_hash_more goes on from the hash of
// what came before (WERBO_HASH_START for nothing).
constexpr uint32_t WERBO_HASH_START = 2166136261u;
uint32_t werbo_hash_text(const std::string& text);
inline uint32_t werbo_hash_more(uint32_t hash, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

// A number with an optional SI suffix (f p n u m k meg g t, any case).
// False when the text is not entirely such a number.
bool werbo_parse_number(const std::string& text, double& value);
