#pragma once
// The text form of a netlist (and of the measurements attached to it) that
// caches use as a key. A plain copyable value: blank-separated tokens, each
// added with a leading blank, and the 32-bit hash of that text.
#include <cstdint>
#include <iosfwd>
#include <string>

class WERBO_SERIALIZED_WAVSIM_NETLIST {
public:
    WERBO_SERIALIZED_WAVSIM_NETLIST() = default;
    explicit WERBO_SERIALIZED_WAVSIM_NETLIST(std::string text) : m_text(std::move(text)) {}

    // Appends text as it stands (a token is added as " token").
    void add(const std::string& text) { m_text += text; }
    void clear() { m_text.clear(); }

    const std::string& get_netlist_string() const { return m_text; }
    uint32_t get_hash() const;
    // Length of the text in bytes.
    int size() const { return static_cast<int>(m_text.size()); }

    bool operator==(const WERBO_SERIALIZED_WAVSIM_NETLIST& other) const { return m_text == other.m_text; }
    bool operator!=(const WERBO_SERIALIZED_WAVSIM_NETLIST& other) const { return m_text != other.m_text; }

private:
    std::string m_text;
};

// Persistent form: the byte length, ":" and the text. Reading fails (stream
// state set) on a malformed record.
std::ostream& operator<<(std::ostream& out, const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist);
std::istream& operator>>(std::istream& in, WERBO_SERIALIZED_WAVSIM_NETLIST& netlist);
