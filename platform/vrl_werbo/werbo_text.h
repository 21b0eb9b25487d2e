#pragma once
// Token helpers shared by the netlist text, the measurement serialization
// and the library text format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A name as one token: letters, digits and "+-./:_" stay; every other byte,
// and a leading "^" or "-", becomes "\xx" (two lower-case hex digits). The
// empty name is "^". werbo_unescape_name reverses it.
std::string werbo_escape_name(const std::string& name);
std::string werbo_unescape_name(const std::string& token);

// A double in the shortest form that reads back to the same value: "%.*g"
// with the least precision from 6 to 17 that reads back.
std::string werbo_format_value(double value);

// The same forms appended to OUT, for callers that build long texts.
void werbo_append_name(std::string& out, std::string_view name);
void werbo_append_value(std::string& out, double value);
void werbo_append_int(std::string& out, long long value);

// 32-bit hash of a text, made to be kept up to date while the text grows:
// the text is read sixteen bytes a step (two little-endian words folded into
// the state through one 64 x 64 -> 128-bit multiply), and the last 0 to 15
// bytes and the length go into a finishing step. WERBO_TEXT_HASH holds the
// state of the whole blocks; werbo_hash_text(t) equals a state that has
// taken t by any pieces, finished on t.
struct WERBO_TEXT_HASH {
    static constexpr size_t BLOCK = 16;
    uint64_t state = 0x243F6A8885A308D3ull;
    size_t taken = 0; // bytes folded in: a multiple of BLOCK

    // Folds in the whole blocks of TEXT (its first LENGTH bytes) from taken on.
    void take(const char* text, size_t length)
    {
        if (length - taken >= BLOCK) take_blocks(text, length);
    }
    void take_blocks(const char* text, size_t length);
    // The hash of TEXT, of which the state took the whole blocks.
    uint32_t finish(const char* text, size_t length) const;
    void clear() { *this = WERBO_TEXT_HASH(); }
};
uint32_t werbo_hash_text(const std::string& text);

// A number with an optional SI suffix (f p n u m k meg g t, any case).
// False when the text is not entirely such a number.
bool werbo_parse_number(const std::string& text, double& value);
