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

void ROZ_RE_TERMINAL_MAP::clear()
{
    m_sources.clear();
    m_sinks.clear();
}
