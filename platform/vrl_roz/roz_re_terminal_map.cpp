/*
 * Bindings sit in three hash tables keyed by global id: sources, the first sink, and further
 * sinks. An entry for further sinks exists only beside a first sink, which is why get_sinks can
 * stop when the first is missing. The tables take no lock of their own.
 */
#include "vrl_roz/roz_re_terminal_map.h"

ROZ_RE_TERMINAL_MAP& ROZ_RE_TERMINAL_MAP::get()
{
    static ROZ_RE_TERMINAL_MAP map;
    return map;
}

KRB_ATOM_OTERM* ROZ_RE_TERMINAL_MAP::get_source(std::uint32_t gid) const
{
    const auto found = m_sources.find(gid);
    return found == m_sources.end() ? nullptr : found->second;
}

KRB_ATOM_ITERM* ROZ_RE_TERMINAL_MAP::get_sink(std::uint32_t gid) const
{
    const auto found = m_sinks.find(gid);
    return found == m_sinks.end() ? nullptr : found->second;
}

void ROZ_RE_TERMINAL_MAP::add_sink(std::uint32_t gid, KRB_ATOM_ITERM* iterm)
{
    const auto [first, made] = m_sinks.emplace(gid, iterm);
    // A terminal is listed once per id: a repeat of the first sink ends here, a repeat of a later
    // one in the scan below.
    if (made || first->second == iterm) return;
    std::vector<KRB_ATOM_ITERM*>& more = m_more_sinks[gid];
    for (const KRB_ATOM_ITERM* known : more)
        if (known == iterm) return;
    more.push_back(iterm);
}

std::vector<KRB_ATOM_ITERM*> ROZ_RE_TERMINAL_MAP::get_sinks(std::uint32_t gid) const
{
    std::vector<KRB_ATOM_ITERM*> sinks;
    const auto first = m_sinks.find(gid);
    if (first == m_sinks.end()) return sinks;
    sinks.push_back(first->second);
    const auto more = m_more_sinks.find(gid);
    if (more != m_more_sinks.end()) sinks.insert(sinks.end(), more->second.begin(), more->second.end());
    return sinks;
}

void ROZ_RE_TERMINAL_MAP::clear()
{
    m_sources.clear();
    m_sinks.clear();
    m_more_sinks.clear();
}
