#pragma once
// The text form of a netlist (and of the measurements attached to it) that
// caches use as a key. A plain copyable value: blank-separated tokens, each
// added with a leading blank, and the 32-bit hash of that text. The hash is
// kept up to date as text is added, so reading it only finishes it from the
// last few bytes and never writes.
#include "vrl_werbo/werbo_text.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class WERBO_SERIALIZED_WAVSIM_NETLIST {
public:
    WERBO_SERIALIZED_WAVSIM_NETLIST() = default;
    explicit WERBO_SERIALIZED_WAVSIM_NETLIST(std::string text) : m_text(std::move(text)) { hash_more(); }
    WERBO_SERIALIZED_WAVSIM_NETLIST(const WERBO_SERIALIZED_WAVSIM_NETLIST&) = default;
    WERBO_SERIALIZED_WAVSIM_NETLIST& operator=(const WERBO_SERIALIZED_WAVSIM_NETLIST&) = default;
    // A moved-from netlist is empty.
    WERBO_SERIALIZED_WAVSIM_NETLIST(WERBO_SERIALIZED_WAVSIM_NETLIST&& other) noexcept
        : m_text(std::move(other.m_text)), m_hash(other.m_hash)
    {
        other.clear();
    }
    WERBO_SERIALIZED_WAVSIM_NETLIST& operator=(WERBO_SERIALIZED_WAVSIM_NETLIST&& other) noexcept
    {
        if (this != &other) {
            m_text = std::move(other.m_text);
            m_hash = other.m_hash;
            other.clear();
        }
        return *this;
    }

    // Appends text as it stands (a token is added as " token").
    void add(const std::string& text);
    void add(const char* text);
    // Appends one token: " " and TEXT as it stands, the escaped name, the
    // value's shortest form, the integer.
    void add_token(const char* text);
    void add_name_token(const std::string& name);
    void add_value_token(double value);
    void add_int_token(long long value);
    // Lets WRITE append to the text (given as a std::string&), then folds
    // what it wrote into the hash. WRITE only appends.
    template <typename WRITE>
    void add_with(WRITE write)
    {
        write(m_text);
        hash_more();
    }
    void clear();
    void reserve(size_t bytes) { m_text.reserve(bytes); }

    const std::string& get_netlist_string() const { return m_text; }
    uint32_t get_hash() const { return m_hash.finish(m_text.data(), m_text.size()); }
    // Length of the text in bytes.
    int size() const { return static_cast<int>(m_text.size()); }

    bool operator==(const WERBO_SERIALIZED_WAVSIM_NETLIST& other) const { return m_text == other.m_text; }
    bool operator!=(const WERBO_SERIALIZED_WAVSIM_NETLIST& other) const { return m_text != other.m_text; }

private:
    // Folds the whole blocks of text not yet taken into the hash.
    void hash_more() { m_hash.take(m_text.data(), m_text.size()); }

    std::string m_text;
    WERBO_TEXT_HASH m_hash;
};

// Persistent form: the byte length, ":" and the text. Reading fails (stream
// state set) on a malformed record.
std::ostream& operator<<(std::ostream& out, const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist);
std::istream& operator>>(std::istream& in, WERBO_SERIALIZED_WAVSIM_NETLIST& netlist);
