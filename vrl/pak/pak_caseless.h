#pragma once
// Case-insensitive keys for the library's hash tables (the tag data of a pin
// and the name maps of the enum translators): the hash runs over the
// lower-cased characters, h = h ^ (tolower(c) + (h << 5) + (h >> 2)) from
// h = 0 in unsigned 32-bit arithmetic, and keys compare without case.
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <string>

inline std::uint32_t pak_caseless_hash(const char* text)
{
    std::uint32_t h = 0;
    for (const char* p = text; *p != '\0'; ++p)
        h ^= static_cast<std::uint32_t>(std::tolower(static_cast<unsigned char>(*p))) + (h << 5) + (h >> 2);
    return h;
}

struct PAK_CASELESS_STRING_OPS {
    static std::uint32_t hash(const std::string& key) { return pak_caseless_hash(key.c_str()); }
    static bool equal(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }
};

struct PAK_CASELESS_CSTR_OPS {
    static std::uint32_t hash(const char* key) { return pak_caseless_hash(key); }
    static bool equal(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }
};
