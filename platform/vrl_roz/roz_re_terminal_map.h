#pragma once
// Which routing element sits at which atom terminal: the routing element
// that an output terminal drives (the root of its routing tree) and the
// routing element that feeds an input terminal. The router records them
// for the routing it writes into the routing-element networks; the
// network atom manager reads them. One table per process.
#include <cstdint>
#include <unordered_map>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;

class ROZ_RE_TERMINAL_MAP {
public:
    static ROZ_RE_TERMINAL_MAP& get();

    // A later binding of the same global id replaces the earlier one.
    void bind_source(std::uint32_t gid, KRB_ATOM_OTERM* oterm) { m_sources[gid] = oterm; }
    void bind_sink(std::uint32_t gid, KRB_ATOM_ITERM* iterm)
    {
        m_sinks[gid] = iterm;
        m_more_sinks.erase(gid);
    }
    // One more input terminal the element reaches (a block input line that
    // feeds several cells of its block); the first one bound stays first.
    void add_sink(std::uint32_t gid, KRB_ATOM_ITERM* iterm);
    // Null when the id is not bound.
    KRB_ATOM_OTERM* get_source(std::uint32_t gid) const;
    KRB_ATOM_ITERM* get_sink(std::uint32_t gid) const;
    // Every input terminal bound to the id, the first one first.
    std::vector<KRB_ATOM_ITERM*> get_sinks(std::uint32_t gid) const;
    bool empty() const { return m_sources.empty() && m_sinks.empty(); }
    void clear();

private:
    std::unordered_map<std::uint32_t, KRB_ATOM_OTERM*> m_sources;
    std::unordered_map<std::uint32_t, KRB_ATOM_ITERM*> m_sinks;
    std::unordered_map<std::uint32_t, std::vector<KRB_ATOM_ITERM*>> m_more_sinks;
};
