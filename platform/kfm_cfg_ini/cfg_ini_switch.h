#pragma once
// Switch objects: a key and its default, made once (usually at load) and read
// at every use, so later overrides are seen.
#include <atomic>
#include <string>

// An on/off switch keeps the value it read until any value may have changed,
// so a switch read on a hot path costs one comparison.
class CFG_INI_BOOL {
public:
    CFG_INI_BOOL(const char* key, bool default_value);
    CFG_INI_BOOL(const CFG_INI_BOOL& other) : m_key(other.m_key), m_default(other.m_default) {}
    CFG_INI_BOOL& operator=(const CFG_INI_BOOL&) = delete;
    bool is_on() const;
    operator bool() const { return is_on(); }
    const std::string& get_key() const { return m_key; }

private:
    std::string m_key;
    bool m_default;
    // The configuration generation the value was read under, times two, plus
    // the value; 0 before the first read.
    mutable std::atomic<unsigned long long> m_read{0};
};

class CFG_INI_INT {
public:
    CFG_INI_INT(const char* key, int default_value);
    int get() const;
    operator int() const { return get(); }
    const std::string& get_key() const { return m_key; }

private:
    std::string m_key;
    int m_default;
};

class CFG_INI_DOUBLE {
public:
    CFG_INI_DOUBLE(const char* key, double default_value);
    double get() const;
    operator double() const { return get(); }
    const std::string& get_key() const { return m_key; }

private:
    std::string m_key;
    double m_default;
};

class CFG_INI_STRING {
public:
    CFG_INI_STRING(const char* key, const char* default_value);
    std::string get() const;
    operator std::string() const { return get(); }
    const std::string& get_key() const { return m_key; }

private:
    std::string m_key;
    std::string m_default;
};
