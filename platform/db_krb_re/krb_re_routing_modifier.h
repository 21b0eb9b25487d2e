#pragma once
// The one way to edit a routing: adds roots and children in node-id order
// and attaches terminals. Its name says who edits (debug output names it).
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_stitched_network.h"

#include <cstddef>
#include <map>
#include <string>

class KRB_RE_ROUTING_MODIFIER {
public:
    KRB_RE_ROUTING_MODIFIER(KRB_RE_ROUTING* routing, std::string name);

    const std::string& get_name() const { return m_name; }
    // A new root for the element; roots stay in ascending node-id order.
    KRB_RE_ROUTING_NODE append_root(int route_graph_id);
    // A new child of PARENT; children stay in ascending node-id order.
    KRB_RE_ROUTING_NODE append_child(const KRB_RE_ROUTING_NODE& parent, int route_graph_id);
    void attach_term(const KRB_RE_ROUTING_NODE& node, const KRB_RE_TERM_REF& term);
    // Replaces the routing with the trees of FOREST (node data: route-graph
    // node ids), taking over no terminals.
    void create_from_network(const KRB_RE_ROUTING::FOREST& forest);
    // Replaces the routing with the trees of a stitched network: each tree's
    // routing elements become a routing tree, its root's output port is
    // attached to the tree's root element and every input port to the
    // element it hangs below. A tree with an atom port at its root and no
    // element below it adds nothing. The routing-element netlist of an
    // attached netlist is filled again for the new terminals.
    void create_from_stitched_network(const KRB_RE_STITCHED_NETWORK& stitched);
    // Rips up one sink: detaches the input terminal from every node it hangs
    // below and removes, from each such node up, the elements that served
    // only it (no other child, no other input terminal; a root that kept
    // only its driver goes with them). An attached
    // routing-element netlist is filled again. Answers the elements removed.
    int remove_connectivity_for_iterm(const KRB_ATOM_ITERM& iterm);

    // See KRB_RE_ROUTING::detach_and_reattach_ports.
    KRB_RE_ROUTING::REATTACH_COUNTS detach_and_reattach_ports(const J4H4_PORT_MAP_INTERFACE* port_map)
    {
        return m_routing->detach_and_reattach_ports(port_map);
    }

    // Roots looked at to place new roots since the modifier was made (the
    // index below keeps this near one a root however the roots come).
    std::size_t get_root_steps() const { return m_root_steps; }

private:
    // The root a new root with this element goes after, by the index of the
    // roots, or NONE with `found` false when the index cannot tell.
    int indexed_root_before(int route_graph_id, bool& found);

    KRB_RE_ROUTING* m_routing;
    std::string m_name;
    // Element -> the last root that holds it, made from the roots on first
    // use while they are in order and kept with each root this adds. A
    // candidate is checked against its neighbours before use, so edits of
    // the routing made past this modifier only send it back to the walk.
    std::map<int, int> m_roots;
    bool m_roots_indexed = false;
    std::size_t m_root_steps = 0;
};
