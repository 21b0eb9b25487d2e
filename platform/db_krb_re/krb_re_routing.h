#pragma once
// The chip's routing: one tree per routed net in a forest whose node data
// are route-graph node ids (the routing elements' global ids without bit
// 31). A root is the element the driver leaves its block by, children are
// the next elements of the route, leaves the elements the sinks enter by.
// Roots and sibling lists are kept in ascending node-id order.
//
// The routing remembers which atom terminals attach to its nodes by atom id,
// port type and literal index; attach_atom_netlist binds them to the
// terminals of an atom netlist (filling a routing-element netlist) and
// detach_atom_netlist lets go of them, so routing can outlive a netlist that
// is written out and read back.
#include "h/fom_forest.h"
#include "vlg_molp/molp_types.h"

#include <iosfwd>
#include <map>
#include <unordered_map>
#include <vector>

class J4H4_PORT_MAP_INTERFACE;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_RE_NETLIST;
class KRB_RE_ROUTING_MODIFIER;

class KRB_RE_ROUTING_NODE {
public:
    KRB_RE_ROUTING_NODE() = default;
    KRB_RE_ROUTING_NODE(int id, int route_graph_id) : m_id(id), m_route_graph_id(route_graph_id) {}

    bool is_valid() const { return m_id >= 0; }
    // The node's id in the routing forest.
    int get_id() const { return m_id; }
    int get_route_graph_id() const { return m_route_graph_id; }
    MOLP_GID get_global_id() const
    {
        return m_route_graph_id >= 0 ? molp_router_gid(static_cast<std::uint32_t>(m_route_graph_id)) : MOLP_ILLEGAL_GID;
    }
    bool is_routing_element() const { return molp_is_router_id(get_global_id()); }
    bool operator==(const KRB_RE_ROUTING_NODE& other) const = default;

private:
    int m_id = -1;
    int m_route_graph_id = -1;
};

// A terminal of an atom, by atom id, port type and literal index.
struct KRB_RE_TERM_REF {
    int atom_id;
    int port_type;
    unsigned index;
    bool is_output;
    bool operator==(const KRB_RE_TERM_REF& other) const = default;
    auto operator<=>(const KRB_RE_TERM_REF& other) const = default;

    static KRB_RE_TERM_REF of(const KRB_ATOM_OTERM& oterm);
    static KRB_RE_TERM_REF of(const KRB_ATOM_ITERM& iterm);
};

class KRB_RE_ROUTING {
public:
    using FOREST = FOM::FOREST<int, int>;

    KRB_RE_ROUTING();
    ~KRB_RE_ROUTING();
    KRB_RE_ROUTING(const KRB_RE_ROUTING&) = delete;
    KRB_RE_ROUTING& operator=(const KRB_RE_ROUTING&) = delete;

    // Live nodes in increasing forest id.
    std::vector<KRB_RE_ROUTING_NODE> nodes() const;
    std::size_t size() const { return m_forest.num_nodes(); }
    bool empty() const { return m_forest.empty(); }
    // The parent; an invalid node for a root.
    KRB_RE_ROUTING_NODE get_parent(const KRB_RE_ROUTING_NODE& node) const;
    std::vector<KRB_RE_ROUTING_NODE> get_children(const KRB_RE_ROUTING_NODE& node) const;
    std::vector<KRB_RE_ROUTING_NODE> get_roots() const;
    // Removes the node with everything below it and the terminals attached
    // there.
    void erase(const KRB_RE_ROUTING_NODE& node);
    void clear();

    const FOREST& get_forest() const { return m_forest; }
    // Replaces OUT with a copy of the forest.
    void copy_to_network(FOREST& out) const { out = m_forest; }
    // Takes over OTHER's trees, terminals and remembered sites; bound to the
    // same netlist (and routing-element netlist) as OTHER until detached.
    void assign_from(const KRB_RE_ROUTING& other);

    // Adds PARTITION's trees with their terminals (a partition's share of
    // the chip's routing) in root order; a tree whose root element this
    // routing already has is left out. The binding stays as it is: attach
    // the netlist again to bind the new terminals. Answers the trees added.
    int merge_partition(const KRB_RE_ROUTING& partition);

    // Terminals attached to a node's element.
    const std::vector<KRB_RE_TERM_REF>& get_terms(const KRB_RE_ROUTING_NODE& node) const;

    // Binds the remembered terminals to NETLIST's atoms, filling RE_NETLIST
    // (cleared first) with one node per routing element. A terminal whose
    // atom or port the netlist lacks is left out; the count of those is
    // returned.
    int attach_atom_netlist(KRB_ATOM_NETLIST* netlist, KRB_RE_NETLIST* re_netlist);
    // Lets go of the bound netlist; the routing-element netlist keeps its
    // nodes but loses their terminals.
    void detach_atom_netlist();
    KRB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }

    // What detach_and_reattach_ports did with the attached terminals.
    struct REATTACH_COUNTS {
        int kept = 0;       // still live and, a sink, still fed by its tree's driver
        int reattached = 0; // replaced by the terminal that now sits on their block port
        int dropped = 0;    // nothing sits there any more
    };
    // After the attached netlist changed (atoms re-created, terminals moved
    // or disconnected, registers packed): every terminal attached to a node
    // is detached and the node gets back the terminals that now sit on the
    // same block port. A terminal stays when its atom and port still exist
    // and, for a sink, it is still fed by its tree's driver. Otherwise the
    // block port it sat on (the site its atom was placed on when the
    // netlist was attached, and the top-level block ports PORT_MAP gives
    // its port) is looked up among the live atoms on that site: a terminal
    // of the same direction with one of those block ports (the same port
    // type and index when the map knows none), and for a sink fed by the
    // tree's driver, takes its place; without one the attachment is
    // dropped. The routing trees keep their elements. The routing-element
    // netlist is filled again for the new terminals. Needs an attached
    // netlist.
    REATTACH_COUNTS detach_and_reattach_ports(const J4H4_PORT_MAP_INTERFACE* port_map);

    // Trees in root order, one node per line, indented by depth:
    // "net 0: 3 nodes" then "  node 57 <- oterm cnt[0]~comb.4", terminals as
    // atom and port type (atoms by name while a netlist is attached, else by
    // id). Element names come from NAME_OF when given, else "node <id>".
    void debug_dump(std::ostream& out, std::string (*name_of)(int route_graph_id, const void* context) = nullptr,
                    const void* context = nullptr) const;

private:
    friend class KRB_RE_ROUTING_MODIFIER;

    // Remembers the sites of the attached terminals' atoms in the attached
    // netlist (by_id: its atoms by id).
    void remember_sites(const std::unordered_map<int, KRB_ATOM_NODE*>& by_id);

    FOREST m_forest;
    std::map<int, std::vector<KRB_RE_TERM_REF>> m_terms; // by forest node id
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    KRB_RE_NETLIST* m_re_netlist = nullptr;
    // Where the atoms of the attached terminals were placed when the
    // netlist was last attached: the seats of terminals whose atoms go.
    std::map<int, std::uint32_t> m_atom_sites;
};
