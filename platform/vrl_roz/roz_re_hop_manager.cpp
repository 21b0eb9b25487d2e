/*
 * Keeps the routing trees of output terminals as hops in one growing array and sums delays along
 * them. Trees are copied from the routing networks or from existing trees, and hops link to
 * parent, first child and next sibling by index. Parents sit below their children, which lets
 * compute_partial_sums finish in one forward pass. Deleting only marks hops, so indices stay valid
 * and keep matching the delay tables until clear empties everything.
 */
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_terminal_map.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Backs the reference returned for a terminal that has no trees.
const std::vector<int> NO_HOPS;

// Composes two senses like signs: two negatives give positive, one negative gives negative. Unset
// counts as positive, and a code outside positive and negative on either side makes the result
// non-unate.
std::uint8_t combine_unateness(std::uint8_t path, std::uint8_t own)
{
    const auto normal = [](std::uint8_t u) -> std::uint8_t {
        return u == ROZ_UNATENESS_UNSET ? std::uint8_t(ROZ_UNATENESS_POSITIVE) : u;
    };
    path = normal(path);
    own = normal(own);
    if (path != ROZ_UNATENESS_POSITIVE && path != ROZ_UNATENESS_NEGATIVE) return ROZ_UNATENESS_NON_UNATE;
    if (own != ROZ_UNATENESS_POSITIVE && own != ROZ_UNATENESS_NEGATIVE) return ROZ_UNATENESS_NON_UNATE;
    return path == own ? ROZ_UNATENESS_POSITIVE : ROZ_UNATENESS_NEGATIVE;
}

// Delay slots: 0 max rise, 1 max fall, 2 min rise, 3 min fall.
ROZ_RE_HOP add_hop(const ROZ_RE_HOP& path, const ROZ_RE_HOP& own, std::uint8_t own_unateness)
{
    ROZ_RE_HOP sum;
    // The leading integer comes from the hop itself and is not accumulated.
    sum.m_value = own.m_value;
    const float* p = path.m_delays;
    switch (own_unateness) {
    case ROZ_UNATENESS_UNSET:
    case ROZ_UNATENESS_POSITIVE:
        for (int i = 0; i < 4; ++i) sum.m_delays[i] = p[i] + own.m_delays[i];
        break;
    // An inverting hop makes its output rise from a falling input, so each slot takes the path's
    // opposite edge. Path {100, 120, 80, 90} plus own {10, 10, 5, 5} gives {130, 110, 95, 85}.
    case ROZ_UNATENESS_NEGATIVE:
        sum.m_delays[0] = p[1] + own.m_delays[0];
        sum.m_delays[1] = p[0] + own.m_delays[1];
        sum.m_delays[2] = p[3] + own.m_delays[2];
        sum.m_delays[3] = p[2] + own.m_delays[3];
        break;
    // Either input edge may cause either output edge, so the later maximum and the earlier minimum
    // are used for both. The same path and own delays give {130, 130, 85, 85}.
    default:
        sum.m_delays[0] = std::max(p[0], p[1]) + own.m_delays[0];
        sum.m_delays[1] = std::max(p[0], p[1]) + own.m_delays[1];
        sum.m_delays[2] = std::min(p[2], p[3]) + own.m_delays[2];
        sum.m_delays[3] = std::min(p[2], p[3]) + own.m_delays[3];
        break;
    }
    return sum;
}

} // namespace

// Hop indices and terminal pointers are the same in the copy, so a delay table sized for one fits
// the other. The m_transient listener is not carried over.
std::unique_ptr<ROZ_RE_HOP_MANAGER> ROZ_RE_HOP_MANAGER::clone() const
{
    auto copy = std::make_unique<ROZ_RE_HOP_MANAGER>();
    copy->m_hops = m_hops;
    copy->m_roots = m_roots;
    copy->m_oterm_order = m_oterm_order;
    copy->m_oterm_atom_ids = m_oterm_atom_ids;
    copy->m_iterm_hops = m_iterm_hops;
    copy->m_num_live = m_num_live;
    copy->m_pre_route = m_pre_route;
    copy->m_dem = m_dem;
    copy->m_gou_marks = m_gou_marks;
    copy->m_blc_root_marks = m_blc_root_marks;
    copy->m_dem_re_marks = m_dem_re_marks;
    copy->m_gou_model_flag = m_gou_model_flag;
    return copy;
}

// A deleted hop is still returned; callers that walk all indices have to test m_deleted.
const ROZ_RE_HOP_INFO& ROZ_RE_HOP_MANAGER::get_hop(int hop) const
{
    if (hop < 0 || static_cast<std::size_t>(hop) >= m_hops.size())
        MSG_INTERNAL_ERROR::report("hop >= 0 && hop < get_num_hops()", "ROZ", "platform/vrl_roz/roz_re_hop_manager",
                                   __LINE__);
    return m_hops[static_cast<std::size_t>(hop)];
}

const std::vector<int>& ROZ_RE_HOP_MANAGER::get_re_hops_for_oterm(const KRB_ATOM_OTERM* oterm) const
{
    const auto found = m_roots.find(oterm);
    return found == m_roots.end() ? NO_HOPS : found->second;
}

int ROZ_RE_HOP_MANAGER::get_atom_id_of_oterm(const KRB_ATOM_OTERM* oterm) const
{
    const auto found = m_oterm_atom_ids.find(oterm);
    return found == m_oterm_atom_ids.end() ? -1 : found->second;
}

int ROZ_RE_HOP_MANAGER::get_hop_for_iterm(const KRB_ATOM_ITERM* iterm) const
{
    const auto found = m_iterm_hops.find(iterm);
    return found == m_iterm_hops.end() ? -1 : found->second;
}

void ROZ_RE_HOP_MANAGER::index_oterm(KRB_ATOM_OTERM* oterm, int root)
{
    std::vector<int>& roots = m_roots[oterm];
    // Only a terminal's first root enters it in the order list and records its atom id, so further
    // copies do not list it twice. The id is -1 when the terminal has no node.
    if (roots.empty()) {
        m_oterm_order.push_back(oterm);
        m_oterm_atom_ids[oterm] = oterm->get_node() != nullptr ? oterm->get_node()->get_id() : -1;
    }
    roots.push_back(root);
}

// Copies the network tree in pre-order, so a parent's index is always below
// its children's; an explicit stack keeps deep routing off the call stack.
int ROZ_RE_HOP_MANAGER::create_re_tree(KRB_ATOM_OTERM* oterm, const ROZ_RE_NETWORK_ATOM_MANAGER& networks)
{
    // The terminal's old trees go first, duplicates included, and stay gone even if no network is
    // found and -1 is returned. Their slots are not reused: the new tree is appended.
    delete_re_tree(oterm);
    const ROZ_RE_NETWORK_ATOM_MANAGER::TREE tree = networks.find_re_tree(oterm);
    if (tree.m_network == nullptr) return -1;
    const auto& forest = *tree.m_network;

    const int root = static_cast<int>(m_hops.size());
    // Read when the tree first reaches a bound input.
    std::optional<ROZ_RE_NETWORK_ATOM_MANAGER::FANOUT> fanout;
    std::vector<std::pair<int, int>> pending{{tree.m_root, -1}}; // (network node, parent hop)
    // Holds the latest child of each new hop, indexed from this tree's root rather than from the
    // start of m_hops.
    std::vector<int> last_child;
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        const int hop = static_cast<int>(m_hops.size());
        ROZ_RE_HOP_INFO info;
        info.m_gid = static_cast<std::uint32_t>(forest.data(node));
        info.m_parent = parent;
        info.m_oterm = oterm;
        if (!fanout && ROZ_RE_TERMINAL_MAP::get().get_sink(info.m_gid) != nullptr) fanout = networks.fanout_of(oterm);
        info.m_iterm = fanout ? networks.get_iterm_at(info.m_gid, *fanout) : nullptr;
        m_hops.push_back(info);
        last_child.push_back(-1);
        ++m_num_live;
        if (networks.is_blc_root(info.m_gid)) set_blc_root_node(hop, true);
        if (info.m_iterm != nullptr) {
            m_iterm_hops[info.m_iterm] = hop;
            // The other cells an input line of a block feeds are reached by
            // the same hop.
            for (KRB_ATOM_ITERM* also : networks.get_iterms_at(info.m_gid, *fanout))
                if (also != info.m_iterm) m_iterm_hops[also] = hop;
        }
        // Appends the hop to its parent's child chain. If root 10 gets child 11, 11 gets child 12,
        // and 13 is then another child of 10, the last child of 10 is 11, so 11's next sibling
        // becomes 13.
        if (parent >= 0) {
            auto& p = m_hops[static_cast<std::size_t>(parent)];
            int& last = last_child[static_cast<std::size_t>(parent - root)];
            if (last < 0) p.m_first_child = hop;
            else m_hops[static_cast<std::size_t>(last)].m_next_sibling = hop;
            last = hop;
        }
        // Children pushed last-first so that they pop in network order.
        std::vector<int> children;
        for (int c = forest.first_child(node); c != FOM::INVALID_ID; c = forest.next_sibling(c)) children.push_back(c);
        for (auto c = children.rbegin(); c != children.rend(); ++c) pending.emplace_back(*c, hop);
    }
    // Indexed only once the tree is complete, and before the listener is told, so that it can
    // already find the tree through its terminal.
    index_oterm(oterm, root);
    if (m_transient) m_transient->re_tree_created(*this, root);
    return root;
}

int ROZ_RE_HOP_MANAGER::copy_tree(KRB_ATOM_OTERM* oterm, int from_root)
{
    // Pre-order walk of the original; copies get fresh indices in the same
    // order, so parents stay below their children.
    std::unordered_map<int, int> copy_of;
    std::vector<int> pending{from_root};
    std::vector<int> order;
    while (!pending.empty()) {
        const int hop = pending.back();
        pending.pop_back();
        order.push_back(hop);
        std::vector<int> children;
        for (int c = m_hops[static_cast<std::size_t>(hop)].m_first_child; c >= 0;
             c = m_hops[static_cast<std::size_t>(c)].m_next_sibling)
            children.push_back(c);
        for (auto c = children.rbegin(); c != children.rend(); ++c) pending.push_back(*c);
    }
    const int base = static_cast<int>(m_hops.size());
    // All new indices are assigned before any hop is copied, because child and sibling links point
    // ahead. An order of {4, 5, 7} with base 20 maps to 20, 21 and 22.
    for (std::size_t k = 0; k < order.size(); ++k) copy_of[order[k]] = base + static_cast<int>(k);
    const auto mapped = [&](int id) {
        const auto found = copy_of.find(id);
        return found == copy_of.end() ? -1 : found->second;
    };
    for (int hop : order) {
        // Taken by value, since the push_back below may move the array.
        ROZ_RE_HOP_INFO info = m_hops[static_cast<std::size_t>(hop)];
        // The copied root is cut from any parent and sibling, so the copy stands as a tree of its
        // own.
        info.m_parent = hop == from_root ? -1 : mapped(info.m_parent);
        info.m_first_child = mapped(info.m_first_child);
        info.m_next_sibling = hop == from_root ? -1 : mapped(info.m_next_sibling);
        info.m_iterm = nullptr; // the original hop keeps reaching the input
        m_hops.push_back(info);
        ++m_num_live;
    }
    index_oterm(oterm, base);
    return base;
}

void ROZ_RE_HOP_MANAGER::duplicate_re_tree(ROZ_RE_HOP_MANAGER* manager, KRB_ATOM_OTERM* oterm, int copies)
{
    if (manager == nullptr) return;
    // Copied, not referenced: copy_tree adds each new root to this very list. All duplicates are
    // made from the first root.
    const std::vector<int> roots = manager->get_re_hops_for_oterm(oterm);
    if (roots.empty()) return;
    for (int i = 0; i < copies; ++i) manager->copy_tree(oterm, roots.front());
}

// Removes every tree of the terminal, duplicates included; false means that it had none.
bool ROZ_RE_HOP_MANAGER::delete_re_tree(KRB_ATOM_OTERM* oterm)
{
    const auto found = m_roots.find(oterm);
    if (found == m_roots.end()) return false;
    // Moved out because the map entry holding the list is erased next.
    const std::vector<int> roots = std::move(found->second);
    m_roots.erase(found);
    m_oterm_order.erase(std::find(m_oterm_order.begin(), m_oterm_order.end(), oterm));
    m_oterm_atom_ids.erase(oterm);
    for (int root : roots) {
        // The listener hears of the deletion while the hops are still unmarked, though the
        // terminal's index entries are already gone.
        if (m_transient) m_transient->re_tree_deleted(*this, root);
        std::vector<int> pending{root};
        while (!pending.empty()) {
            const int hop = pending.back();
            pending.pop_back();
            ROZ_RE_HOP_INFO& info = m_hops[static_cast<std::size_t>(hop)];
            // Skipping a hop already marked keeps m_num_live from being lowered twice.
            if (info.m_deleted) continue;
            info.m_deleted = true;
            --m_num_live;
            // One hop can serve several inputs, so all sinks at its position are checked, then its
            // own input in case it is not among them. An entry goes only if it still names this
            // hop; an input since taken over by another tree keeps its newer hop.
            if (info.m_iterm != nullptr) {
                for (const KRB_ATOM_ITERM* reached : ROZ_RE_TERMINAL_MAP::get().get_sinks(info.m_gid)) {
                    const auto at = m_iterm_hops.find(reached);
                    if (at != m_iterm_hops.end() && at->second == hop) m_iterm_hops.erase(at);
                }
                const auto at = m_iterm_hops.find(info.m_iterm);
                if (at != m_iterm_hops.end() && at->second == hop) m_iterm_hops.erase(at);
            }
            // Links of deleted hops are left in place, so the sibling chain can still be followed.
            for (int c = info.m_first_child; c >= 0; c = m_hops[static_cast<std::size_t>(c)].m_next_sibling)
                pending.push_back(c);
        }
    }
    return true;
}

// Numbering restarts at 0 after this, so delay tables filled earlier would be read for the wrong
// hops; delete_all_re_hops empties them in the same step. m_pre_route and m_dem keep their values.
void ROZ_RE_HOP_MANAGER::clear()
{
    m_hops.clear();
    m_roots.clear();
    m_oterm_order.clear();
    m_oterm_atom_ids.clear();
    m_iterm_hops.clear();
    m_num_live = 0;
    m_gou_marks.clear();
    m_blc_root_marks.clear();
    m_dem_re_marks.clear();
    m_gou_model_flag = false;
    m_edge_hops.clear();
    m_uses_pre_route_hops = false;
}

void ROZ_RE_HOP_MANAGER::compute_partial_sums(ROZ_RE_HOP_DELAYS& delays) const
{
    delays.resize(m_hops.size());
    // Index order is enough, because a parent's path is complete before its children need it: a
    // root with 100 and a child with 20 give 120, ready for the next level. Deleted hops are
    // skipped, so their path slots keep old values.
    for (std::size_t h = 0; h < m_hops.size(); ++h) {
        const ROZ_RE_HOP_INFO& info = m_hops[h];
        if (info.m_deleted) continue;
        const std::uint8_t own = delays.m_partial_unateness[h];
        // A root's path is its own delay. Its unateness is copied as stored, so unset stays unset
        // here and counts as positive only when a child combines with it.
        if (info.m_parent < 0) {
            delays.m_path[h] = delays.m_partial[h];
            delays.m_path_unateness[h] = own;
            continue;
        }
        const auto parent = static_cast<std::size_t>(info.m_parent);
        // The hop's own sense, not that of the path so far, decides which of the parent's edges
        // feeds each slot; the parent's values already include the inversions above it.
        delays.m_path[h] = add_hop(delays.m_path[parent], delays.m_partial[h], own);
        delays.m_path_unateness[h] = combine_unateness(delays.m_path_unateness[parent], own);
    }
}
