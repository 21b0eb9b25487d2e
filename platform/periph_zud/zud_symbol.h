#pragma once
// Interned texts of the periphery placement model and the values that
// resources and requirements carry. A symbol is an index into one
// process-wide table; index 0 is the empty text, ZUD_SYMBOL::NULL_VALUE,
// which stands for "no value". The table only grows; interning is not
// thread-safe (the framework runs on one thread).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class ZUD_SYMBOL {
public:
    ZUD_SYMBOL() = default;

    // The symbol of the text, made on first use. The empty text is NULL_VALUE.
    static ZUD_SYMBOL use(const std::string& text);
    // The symbol of the text when it was made before; NULL_VALUE otherwise.
    static ZUD_SYMBOL lookup(const std::string& text);
    static const ZUD_SYMBOL NULL_VALUE;

    const char* cname() const;
    const std::string& name() const;
    int id() const { return m_id; }
    bool is_null() const { return m_id == 0; }

    bool operator==(const ZUD_SYMBOL& other) const { return m_id == other.m_id; }
    bool operator!=(const ZUD_SYMBOL& other) const { return m_id != other.m_id; }
    // Creation order, not text order.
    bool operator<(const ZUD_SYMBOL& other) const { return m_id < other.m_id; }

private:
    explicit ZUD_SYMBOL(int id) : m_id(id) {}
    int m_id = 0;
};

template <>
struct std::hash<ZUD_SYMBOL> {
    std::size_t operator()(const ZUD_SYMBOL& s) const noexcept { return std::hash<int>()(s.id()); }
};

// A symbol or an integer.
class ZUD_VAL {
public:
    ZUD_VAL() = default;
    ZUD_VAL(ZUD_SYMBOL symbol) : m_symbol(symbol) {}
    ZUD_VAL(int value) : m_is_int(true), m_int(value) {}

    bool is_int() const { return m_is_int; }
    bool is_symbol() const { return !m_is_int; }
    // NULL_VALUE for an integer.
    ZUD_SYMBOL as_symbol() const { return m_is_int ? ZUD_SYMBOL::NULL_VALUE : m_symbol; }
    int as_int() const { return m_is_int ? m_int : 0; }
    // True for the null symbol.
    bool is_null() const { return !m_is_int && m_symbol.is_null(); }
    // The symbol's text or the integer in decimal.
    std::string to_string() const;

    bool operator==(const ZUD_VAL& other) const
    {
        return m_is_int == other.m_is_int && (m_is_int ? m_int == other.m_int : m_symbol == other.m_symbol);
    }
    bool operator!=(const ZUD_VAL& other) const { return !(*this == other); }
    bool operator<(const ZUD_VAL& other) const;

private:
    bool m_is_int = false;
    ZUD_SYMBOL m_symbol;
    int m_int = 0;
};

// The symbols of the values (integers give NULL_VALUE) and the reverse.
void zud_vals_to_symbols(const std::vector<ZUD_VAL>& vals, std::vector<ZUD_SYMBOL>& symbols);
void zud_symbols_to_vals(const std::vector<ZUD_SYMBOL>& symbols, std::vector<ZUD_VAL>& vals);
