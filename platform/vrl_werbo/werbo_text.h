#pragma once
// Token helpers shared by the netlist text, the measurement serialization
// and the library text format.
#include <cstdint>
#include <string>

// A name as one token: letters, digits and "+-./:_" stay; every other byte,
// and a leading "^" or "-", becomes "\xx" (two lower-case hex digits). The
// empty name is "^". werbo_unescape_name reverses it.
std::string werbo_escape_name(const std::string& name);
std::string werbo_unescape_name(const std::string& token);

// A double in the shortest form that reads back to the same value.
std::string werbo_format_value(double value);

// 32-bit FNV-1a of the text.
uint32_t werbo_hash_text(const std::string& text);

// A number with an optional SI suffix (f p n u m k meg g t, any case).
// False when the text is not entirely such a number.
bool werbo_parse_number(const std::string& text, double& value);
