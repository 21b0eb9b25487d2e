/*
 * Interns texts in one table shared by the process, so that a symbol is just an index and compares
 * as an integer. The table keeps two views in step: texts gives the text of an id, index the id of
 * a text. ZUD_VAL builds its ordering and text on top of this.
 */
#include "periph_zud/zud_symbol.h"

#include <deque>
#include <unordered_map>

namespace {

struct ZUD_SYMBOL_TABLE {
    // A deque keeps its elements in place when it grows at the end, so references from name() and
    // pointers from cname() stay valid after further use() calls.
    std::deque<std::string> texts{std::string()};
    std::unordered_map<std::string, int> index{{std::string(), 0}};
};

ZUD_SYMBOL_TABLE& zud_symbol_table()
{
    static ZUD_SYMBOL_TABLE table;
    return table;
}

} // namespace

const ZUD_SYMBOL ZUD_SYMBOL::NULL_VALUE;

ZUD_SYMBOL ZUD_SYMBOL::use(const std::string& text)
{
    ZUD_SYMBOL_TABLE& table = zud_symbol_table();
    // The new id is the size before the push, so with the empty text at 0 the first other text
    // gets 1.
    auto [it, inserted] = table.index.try_emplace(text, static_cast<int>(table.texts.size()));
    if (inserted) table.texts.push_back(text);
    return ZUD_SYMBOL(it->second);
}

ZUD_SYMBOL ZUD_SYMBOL::lookup(const std::string& text)
{
    const ZUD_SYMBOL_TABLE& table = zud_symbol_table();
    auto it = table.index.find(text);
    return it == table.index.end() ? NULL_VALUE : ZUD_SYMBOL(it->second);
}

const std::string& ZUD_SYMBOL::name() const
{
    return zud_symbol_table().texts[static_cast<std::size_t>(m_id)];
}

const char* ZUD_SYMBOL::cname() const
{
    return name().c_str();
}

std::string ZUD_VAL::to_string() const
{
    return m_is_int ? std::to_string(m_int) : m_symbol.name();
}

bool ZUD_VAL::operator<(const ZUD_VAL& other) const
{
    // Symbols sort before integers.
    if (m_is_int != other.m_is_int) return !m_is_int;
    return m_is_int ? m_int < other.m_int : m_symbol < other.m_symbol;
}

void zud_vals_to_symbols(const std::vector<ZUD_VAL>& vals, std::vector<ZUD_SYMBOL>& symbols)
{
    symbols.clear();
    symbols.reserve(vals.size());
    for (const ZUD_VAL& v : vals) symbols.push_back(v.as_symbol());
}

void zud_symbols_to_vals(const std::vector<ZUD_SYMBOL>& symbols, std::vector<ZUD_VAL>& vals)
{
    vals.clear();
    vals.reserve(symbols.size());
    for (ZUD_SYMBOL s : symbols) vals.emplace_back(s);
}
