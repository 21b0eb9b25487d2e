// The used-routing side of the parasitic information: which hop uses each
// routing gid.
#include "vrl/dax/dax_parasitic_info.h"

#include <vector>

namespace {
constexpr std::uint32_t DAX_RP_NO_GID = ~0u;
}

void DAX_PARASITIC_INFO::re_tree_deleted(ROZ_RE_HOP_MANAGER& manager, int root_hop)
{
    map_used_gids(manager, root_hop, false);
}

int DAX_PARASITIC_INFO::get_roz_re_hop_for_gid(std::uint32_t gid) const
{
    const auto it = m_gid_to_hop.find(gid);
    return it == m_gid_to_hop.end() ? -1 : it->second;
}

void DAX_PARASITIC_INFO::map_used_gids(const ROZ_RE_HOP_MANAGER& manager, int root_hop, bool add)
{
    if (root_hop < 0 || static_cast<std::size_t>(root_hop) >= manager.get_num_hops()) return;
    // Walked with a stack of its own: a route's length is the design's.
    std::vector<int> pending{root_hop};
    while (!pending.empty()) {
        const int hop = pending.back();
        pending.pop_back();
        const ROZ_RE_HOP_INFO& info = manager.get_hop(hop);
        if (info.m_deleted) continue;
        if (info.m_gid != DAX_RP_NO_GID) {
            if (add) {
                m_gid_to_hop[info.m_gid] = hop;
            } else {
                const auto it = m_gid_to_hop.find(info.m_gid);
                if (it != m_gid_to_hop.end() && it->second == hop) m_gid_to_hop.erase(it);
            }
        }
        for (int child = info.m_first_child; child != -1; child = manager.get_hop(child).m_next_sibling)
            if (manager.get_hop(child).m_gid != DAX_RP_NO_GID) pending.push_back(child);
    }
}
