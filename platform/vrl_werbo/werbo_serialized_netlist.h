#pragma once
// The text form of a netlist (and of the measurements attached to it) that
// caches use as a key. A plain copyable value: blank-separated tokens, each
// added with a leading blank, and the 32-bit hash of that text. The hash is
// kept up to date as text is added, so reading it costs nothing and never
// writes.
#include "vrl_werbo/werbo_text.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class WERBO_SERIALIZED_WAVSIM_NETLIST {
public:
    WERBO_SERIALIZED_WAVSIM_NETLIST() = default;
    explicit WERBO_SERIALIZED_WAVSIM_NETLIST(std::string text) : m_text(std::move(text)) { hash_from(0); }

    // Appends text as it stands (a token is added as " token").
    void add(const std::string& text);
    void add(const char* text);
    // Appends one token: " " and TEXT as it stands, the escaped name, the
    // value's shortest form, the integer.
    void add_token(const char* text);
    void add_name_token(const std::string& name);
    void add_value_token(double value);
    void add_int_token(long long value);
    void clear();

    const std::string& get_netlist_string() const { return m_text; }
    uint32_t get_hash() const { return m_hash; }
    // Length of the text in bytes.
    int size() const { return static_cast<int>(m_text.size()); }

    bool operator==(const WERBO_SERIALIZED_WAVSIM_NETLIST& other) const { return m_text == other.m_text; }
    bool operator!=(const WERBO_SERIALIZED_WAVSIM_NETLIST& other) const { return m_text != other.m_text; }

private:
    // Folds the text from FROM on into the hash.
    void hash_from(size_t from);
    // Lets WRITE append to the text, then folds what it wrote into the hash.
    template <typename WRITE>
    void append(WRITE write);

    std::string m_text;
    uint32_t m_hash = WERBO_HASH_START;
};

// Persistent form: the byte length, ":" and the text. Reading fails (stream
// state set) on a malformed record.
std::ostream& operator<<(std::ostream& out, const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist);
std::istream& operator>>(std::istream& in, WERBO_SERIALIZED_WAVSIM_NETLIST& netlist);
