/*
 * Grows the hop table by copying one root-to-leaf path out of another manager, or by appending a
 * single hop under a live parent. Both give new hops the next slots at the end of the table, so
 * existing indices stay put. Only the path copy registers a tree and tells the transient.
 */
#include "vrl_roz/roz_re_hop_manager.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

int ROZ_RE_HOP_MANAGER::duplicate_re_tree_branch(const ROZ_RE_HOP_MANAGER& from, KRB_ATOM_OTERM* source,
                                                 const KRB_ATOM_ITERM* iterm)
{
    const int leaf = from.get_hop_for_iterm(iterm);
    if (leaf < 0 || from.get_oterm_for_re_hop(leaf) != source) return -1;
    std::vector<int> path;
    // Parent links lead from leaf to root, so the path is gathered backwards and then reversed;
    // side branches along the way are left out.
    for (int hop = leaf; hop >= 0; hop = from.get_parent(hop)) path.push_back(hop);
    std::reverse(path.begin(), path.end());

    const int root = static_cast<int>(m_hops.size());
    for (std::size_t k = 0; k < path.size(); ++k) {
        ROZ_RE_HOP_INFO info;
        info.m_gid = from.get_gid(path[k]);
        // Path neighbours sit in neighbouring slots: with 10 hops present, a path of three fills
        // slots 10, 11 and 12, with parents -1, 10, 11 and first children 11, 12, -1.
        info.m_parent = k == 0 ? -1 : root + static_cast<int>(k) - 1;
        info.m_oterm = source;
        info.m_first_child = k + 1 < path.size() ? root + static_cast<int>(k) + 1 : -1;
        if (k + 1 == path.size()) {
            // The leaf may be recorded for another terminal it reaches too
            // (a wire feeding several inputs of a block): the copy answers
            // for the terminal asked about.
            info.m_iterm = from.get_iterm_for_re_hop(path[k]);
            if (info.m_iterm != nullptr) m_iterm_hops[info.m_iterm] = root + static_cast<int>(k);
            m_iterm_hops[iterm] = root + static_cast<int>(k);
        }
        m_hops.push_back(info);
        ++m_num_live;
    }
    index_oterm(source, root);
    if (m_transient) m_transient->re_tree_created(*this, root);
    return root;
}

int ROZ_RE_HOP_MANAGER::create_re_hop(std::uint32_t gid, std::uint8_t /*unateness*/, int parent)
{
    if (parent < 0 || static_cast<std::size_t>(parent) >= m_hops.size() ||
        m_hops[static_cast<std::size_t>(parent)].m_deleted)
        MSG_INTERNAL_ERROR::report("parent is a live hop", "ROZ", "platform/vrl_roz/roz_re_hop_manager", __LINE__);
    const int hop = static_cast<int>(m_hops.size());
    ROZ_RE_HOP_INFO info;
    info.m_gid = gid;
    info.m_parent = parent;
    info.m_oterm = m_hops[static_cast<std::size_t>(parent)].m_oterm;
    m_hops.push_back(info);
    ++m_num_live;
    // Taken after the push_back, since growing the vector can move the hops and leave an earlier
    // pointer dangling.
    int* link = &m_hops[static_cast<std::size_t>(parent)].m_first_child;
    while (*link != -1) link = &m_hops[static_cast<std::size_t>(*link)].m_next_sibling;
    *link = hop;
    return hop;
}

int ROZ_RE_HOP_MANAGER::get_num_children(int hop) const
{
    int n = 0;
    for (int c = get_hop(hop).m_first_child; c != -1; c = m_hops[static_cast<std::size_t>(c)].m_next_sibling)
        if (!m_hops[static_cast<std::size_t>(c)].m_deleted) ++n;
    return n;
}
