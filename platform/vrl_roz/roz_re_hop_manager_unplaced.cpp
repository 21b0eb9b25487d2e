/*
 * Finds and moves the hop that reaches an input terminal while that hop carries the placeholder
 * gid. A move only rewires links between existing slots, so the hop keeps its index, its marks and
 * the hops below it.
 */
#include "vrl_roz/roz_re_hop_manager.h"

namespace {

constexpr std::uint32_t ROZ_UNPLACED_NO_GID = 0xFFFFFFFFu;

} // namespace

int ROZ_RE_HOP_MANAGER::get_re_hop_parent_for_unplaced_iterm(const KRB_ATOM_ITERM* iterm) const
{
    const int hop = get_hop_for_iterm(iterm);
    if (hop < 0 || m_hops[static_cast<std::size_t>(hop)].m_gid != ROZ_UNPLACED_NO_GID) return -1;
    // This is also -1 when the placeholder hop is itself a root.
    return m_hops[static_cast<std::size_t>(hop)].m_parent;
}

int ROZ_RE_HOP_MANAGER::change_re_hop_parent_for_unplaced_iterm(const KRB_ATOM_ITERM* iterm, int new_parent)
{
    const int hop = get_hop_for_iterm(iterm);
    if (hop < 0 || m_hops[static_cast<std::size_t>(hop)].m_gid != ROZ_UNPLACED_NO_GID) return -1;
    if (new_parent < 0 || static_cast<std::size_t>(new_parent) >= m_hops.size() ||
        m_hops[static_cast<std::size_t>(new_parent)].m_deleted || new_parent == hop)
        return -1;
    ROZ_RE_HOP_INFO& info = m_hops[static_cast<std::size_t>(hop)];
    // Unlink from the old parent's children.
    if (info.m_parent >= 0) {
        int* link = &m_hops[static_cast<std::size_t>(info.m_parent)].m_first_child;
        while (*link != -1 && *link != hop) link = &m_hops[static_cast<std::size_t>(*link)].m_next_sibling;
        // With children 3, 5, 8, moving 5 links 3 to 8. Unlinking must come before appending:
        // under an unchanged parent, a hop that is already last would otherwise be linked to
        // itself.
        if (*link == hop) *link = info.m_next_sibling;
    }
    // Append as the new parent's last child.
    int* link = &m_hops[static_cast<std::size_t>(new_parent)].m_first_child;
    while (*link != -1) link = &m_hops[static_cast<std::size_t>(*link)].m_next_sibling;
    *link = hop;
    info.m_parent = new_parent;
    // Ends the new list here; the old sibling link would splice the former parent's children into
    // it.
    info.m_next_sibling = -1;
    return hop;
}
