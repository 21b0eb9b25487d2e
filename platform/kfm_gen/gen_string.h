#pragma once
// Text helpers. Case changes touch ASCII letters only, so results do not
// depend on the locale.
#include <string>

std::string gen_ascii_tolower(const std::string& text);
std::string gen_ascii_toupper(const std::string& text);
std::string gen_tolower(const std::string& text);

// Compares without regard to ASCII case: <0, 0 or >0 as strcmp does.
int gen_stricmp(const char* a, const char* b);
int gen_stricmp(const std::string& a, const std::string& b);

// Leading white space, an optional sign and decimal digits; the rest is
// ignored. No digits give 0; a number beyond the range of int is clamped.
int gen_atoi(const char* text);
int gen_atoi(const std::string& text);

// The value written in the radix (2 to 36, lower-case digits). Radix 10 writes
// a minus sign; other radices write the two's-complement bits of the value.
std::string gen_itoa(int value, int radix);

// A double in decimal C number syntax whatever the locale: leading white space,
// optional sign, digits with an optional '.' fraction and exponent, or "inf"
// and "nan". The rest of the text is ignored; no number gives 0.
double gen_local_atof(const char* text);
double gen_local_atof(const std::string& text);
