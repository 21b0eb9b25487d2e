/*
 * Edits the trees of a routing and the terminal lists kept by forest node id, holding roots and
 * siblings in ascending element order. Building from a stitched network goes through the
 * single-node appends, while building from a plain forest copies it whole. A new root finds its
 * place through a lazily built index, or by a walk from the last root when the index cannot
 * answer. Operations that replace or remove trees drop that index. Attaching a terminal only
 * records it; the stitched build and the sink removal bind again when a netlist is attached.
 */
#include "db_krb_re/krb_re_routing_modifier.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr const char* KRB_RE_ROUTING_MODIFIER_SOURCE = "platform/db_krb_re/krb_re_routing_modifier";
}

KRB_RE_ROUTING_MODIFIER::KRB_RE_ROUTING_MODIFIER(KRB_RE_ROUTING* routing, std::string name)
    : m_routing(routing), m_name(std::move(name))
{
    // The routing is borrowed, not owned, so it must outlive the modifier.
    if (m_routing == nullptr) MSG_INTERNAL_ERROR::report("routing != NULL", "KRB", KRB_RE_ROUTING_MODIFIER_SOURCE, __LINE__);
}

int KRB_RE_ROUTING_MODIFIER::indexed_root_before(int route_graph_id, bool& found)
{
    using FOREST = KRB_RE_ROUTING::FOREST;
    const FOREST& f = m_routing->m_forest;
    found = false;
    if (!m_roots_indexed) {
        m_roots.clear();
        // Searching by element needs ordered roots, so the scan stops at the first descending pair
        // and leaves the index unbuilt; equal neighbours count as ordered.
        bool sorted = true;
        for (int r = f.first_root(); r != FOREST::NONE && sorted; r = f.next_sibling(r)) {
            ++m_root_steps;
            const int next = f.next_sibling(r);
            sorted = next == FOREST::NONE || f.data(r) <= f.data(next);
        }
        if (!sorted) return FOREST::NONE;
        // Of several roots with one element the last overwrites the earlier ones, so a further
        // duplicate goes behind them all.
        for (int r = f.first_root(); r != FOREST::NONE; r = f.next_sibling(r)) m_roots[f.data(r)] = r;
        m_roots_indexed = true;
    }
    // With roots 10, 20 and 35, element 20 finds 35 as upper bound and steps back to 20, while
    // element 5 has nothing before it and gives NONE.
    const auto it = m_roots.upper_bound(route_graph_id);
    const int before = it == m_roots.begin() ? FOREST::NONE : std::prev(it)->second;
    ++m_root_steps;
    // In ordered roots the walk from the last root stops at the one root at
    // or below the element whose next root is above it (or at none, before
    // a first root above it): the same place, if the index still holds.
    if (before == FOREST::NONE) {
        found = f.first_root() == FOREST::NONE || f.data(f.first_root()) > route_graph_id;
    } else if (std::size_t(before) < f.num_node_ids() && !f.is_free(before) && f.parent(before) == FOREST::NONE &&
               f.data(before) == std::prev(it)->first) {
        const int next = f.next_sibling(before);
        found = next == FOREST::NONE || f.data(next) > route_graph_id;
    }
    return before;
}

KRB_RE_ROUTING_NODE KRB_RE_ROUTING_MODIFIER::append_root(int route_graph_id)
{
    // A negative id means no element in a routing node, so it cannot be stored as one.
    if (route_graph_id < 0) MSG_INTERNAL_ERROR::report("route_graph_id >= 0", "KRB", KRB_RE_ROUTING_MODIFIER_SOURCE, __LINE__);
    KRB_RE_ROUTING::FOREST& f = m_routing->m_forest;
    bool found = false;
    int before = indexed_root_before(route_graph_id, found);
    // Once the index has failed it is dropped here, and the next call tries to build it again from
    // the roots then present.
    if (!found) {
        // Walk back from the last root: routers add roots mostly in order.
        m_roots_indexed = false;
        before = f.last_root();
        while (before != KRB_RE_ROUTING::FOREST::NONE && f.data(before) > route_graph_id) {
            before = f.prev_sibling(before);
            ++m_root_steps;
        }
    }
    int id;
    // In an empty forest both ends are NONE, and there is no first root to insert before, so this
    // case must be taken first.
    if (f.first_root() == KRB_RE_ROUTING::FOREST::NONE || before == f.last_root()) {
        id = f.append_root(route_graph_id);
    } else {
        id = f.add_node(route_graph_id);
        if (before == KRB_RE_ROUTING::FOREST::NONE) f.insert_before(f.first_root(), id);
        else f.insert_after(before, id);
    }
    // After a walk the index is off and this root is not entered; the next rebuild picks it up
    // from the forest.
    if (m_roots_indexed) m_roots[route_graph_id] = id;
    return KRB_RE_ROUTING_NODE(id, route_graph_id);
}

KRB_RE_ROUTING_NODE KRB_RE_ROUTING_MODIFIER::append_child(const KRB_RE_ROUTING_NODE& parent, int route_graph_id)
{
    KRB_RE_ROUTING::FOREST& f = m_routing->m_forest;
    // The range test comes before is_free, which is asked only about ids the forest has handed
    // out.
    if (!parent.is_valid() || std::size_t(parent.get_id()) >= f.num_node_ids() || f.is_free(parent.get_id()))
        MSG_INTERNAL_ERROR::report("parent.is_valid()", "KRB", KRB_RE_ROUTING_MODIFIER_SOURCE, __LINE__);
    if (route_graph_id < 0) MSG_INTERNAL_ERROR::report("route_graph_id >= 0", "KRB", KRB_RE_ROUTING_MODIFIER_SOURCE, __LINE__);
    // Walks back from the last child: among children 4 and 9, a new 7 passes 9 and goes after 4.
    // An equal element goes after those already there.
    int before = f.last_child(parent.get_id());
    while (before != KRB_RE_ROUTING::FOREST::NONE && f.data(before) > route_graph_id) before = f.prev_sibling(before);
    const int id = f.add_node(route_graph_id);
    if (before == KRB_RE_ROUTING::FOREST::NONE) {
        const int first = f.first_child(parent.get_id());
        if (first == KRB_RE_ROUTING::FOREST::NONE) f.append_child_node(parent.get_id(), id);
        else f.insert_before(first, id);
    } else {
        f.insert_after(before, id);
    }
    return KRB_RE_ROUTING_NODE(id, route_graph_id);
}

void KRB_RE_ROUTING_MODIFIER::attach_term(const KRB_RE_ROUTING_NODE& node, const KRB_RE_TERM_REF& term)
{
    auto& terms = m_routing->m_terms[node.get_id()];
    // Attaching the same terminal to a node twice keeps one entry, so removing a sink needs to
    // erase only one per node.
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(term);
}

void KRB_RE_ROUTING_MODIFIER::create_from_network(const KRB_RE_ROUTING::FOREST& forest)
{
    m_routing->clear();
    // The index holds node ids of the trees just replaced.
    m_roots_indexed = false;
    m_routing->m_forest = forest;
}

void KRB_RE_ROUTING_MODIFIER::create_from_stitched_network(const KRB_RE_STITCHED_NETWORK& stitched)
{
    m_routing->clear();
    m_roots_indexed = false;
    constexpr int NONE = KRB_RE_STITCHED_NETWORK::NONE;
    for (int root = stitched.first_root(); root != NONE; root = stitched.next_sibling(root)) {
        const KRB_RE_STITCHED_NETWORK_NODE& top = stitched.data(root);
        const bool driven = top.is_atom_output_port();
        const KRB_RE_TERM_REF driver{top.get_atom_id(), top.get_output_port_type(), top.get_port_index(), true};
        // Stitched node and the routing node it hangs below (none for a
        // tree's first element). Depth first without recursion, children in
        // order.
        std::vector<std::pair<int, KRB_RE_ROUTING_NODE>> stack;
        // Reverses only the newly pushed children, so the first one is popped first and its whole
        // subtree is finished before its siblings.
        auto push_children = [&](int id, const KRB_RE_ROUTING_NODE& below) {
            const std::size_t at = stack.size();
            for (int c = stitched.first_child(id); c != NONE; c = stitched.next_sibling(c)) stack.emplace_back(c, below);
            std::reverse(stack.begin() + std::ptrdiff_t(at), stack.end());
        };
        // The port at the root is no routing element, so the walk starts at its children; each
        // element among them becomes a root of its own with the driver attached.
        if (driven) push_children(root, KRB_RE_ROUTING_NODE());
        else stack.emplace_back(root, KRB_RE_ROUTING_NODE());
        while (!stack.empty()) {
            const auto [id, below] = stack.back();
            stack.pop_back();
            const KRB_RE_STITCHED_NETWORK_NODE& data = stitched.data(id);
            if (data.is_routing_element()) {
                const int element = static_cast<int>(data.low());
                const KRB_RE_ROUTING_NODE node = below.is_valid() ? append_child(below, element) : append_root(element);
                if (!below.is_valid() && driven) attach_term(node, driver);
                push_children(id, node);
            } else if (data.is_atom_input_port() && below.is_valid()) {
                // Input ports end the descent, and one with no element above it is skipped because
                // there is no node to hold it.
                attach_term(below, {data.get_atom_id(), data.get_input_port_type(), data.get_port_index(), false});
            }
        }
    }
    if (m_routing->m_netlist != nullptr)
        m_routing->attach_atom_netlist(m_routing->m_netlist, m_routing->m_re_netlist);
}

int KRB_RE_ROUTING_MODIFIER::remove_connectivity_for_iterm(const KRB_ATOM_ITERM& iterm)
{
    const KRB_RE_TERM_REF sink = KRB_RE_TERM_REF::of(iterm);
    KRB_RE_ROUTING::FOREST& f = m_routing->m_forest;
    // Nodes are collected first and erased later, since erasing a node also removes its terminals
    // and would disturb the loop over the terminal map.
    std::vector<int> below;
    for (auto& [id, terms] : m_routing->m_terms) {
        const auto it = std::find(terms.begin(), terms.end(), sink);
        if (it == terms.end()) continue;
        terms.erase(it);
        below.push_back(id);
    }
    // A node still serves another sink below it or at it (the driver at a
    // tree's root serves no sink by itself).
    auto serves_a_sink = [&](int id) {
        // Any child is enough to keep the node; whether a sink really hangs below that child is
        // not looked up.
        if (f.first_child(id) != KRB_RE_ROUTING::FOREST::NONE) return true;
        for (const KRB_RE_TERM_REF& term : m_routing->get_terms({id, f.data(id)}))
            if (!term.is_output) return true;
        return false;
    };
    int removed = 0;
    for (int id : below) {
        // Walk up while the node serves nothing else; the walk is as long as
        // the tree is deep, and each step removes a node.
        while (id != KRB_RE_ROUTING::FOREST::NONE && !f.is_free(id) && !serves_a_sink(id)) {
            // The parent is read before the node is erased. In a chain 5, 8, 9 with the sink at 9
            // and another child below 5, the walk removes 9 and 8 and stops at 5, adding two to
            // the count.
            const int parent = f.parent(id);
            m_routing->erase({id, f.data(id)});
            ++removed;
            id = parent;
        }
    }
    // Nodes that stay in the tree may have lost their last terminal, so their empty lists are
    // removed here.
    for (auto it = m_routing->m_terms.begin(); it != m_routing->m_terms.end();)
        it = it->second.empty() ? m_routing->m_terms.erase(it) : std::next(it);
    // The walks may have erased roots that the index still names.
    m_roots_indexed = false;
    if (!below.empty() && m_routing->m_netlist != nullptr)
        m_routing->attach_atom_netlist(m_routing->m_netlist, m_routing->m_re_netlist);
    return removed;
}
