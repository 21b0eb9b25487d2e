// The hop that times each interconnect edge of the netlist.
#include "vrl_roz/roz_re_hop_manager.h"

void ROZ_RE_HOP_MANAGER::insert_re_hop_for_edge(const ROZ_EDGE* edge, int hop)
{
    // Any negative hop erases, so no negative hop is ever stored here.
    if (hop < 0) m_edge_hops.erase(edge);
    else m_edge_hops[edge] = hop;
}

int ROZ_RE_HOP_MANAGER::get_re_hop_for_edge(const ROZ_EDGE* edge) const
{
    const auto found = m_edge_hops.find(edge);
    return found == m_edge_hops.end() ? -1 : found->second;
}

long long ROZ_RE_HOP_MANAGER::get_re_gid_from_atom_iterm(const KRB_ATOM_ITERM* iterm) const
{
    const int hop = get_hop_for_iterm(iterm);
    // The wider signed result keeps -1 apart from every 32-bit gid: 0xFFFFFFFF comes back as
    // 4294967295, not as -1.
    return hop < 0 ? -1 : static_cast<long long>(get_gid(hop));
}
