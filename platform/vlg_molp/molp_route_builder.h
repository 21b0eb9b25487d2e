#pragma once
// Expands the routing rules of a description over a placement into the
// routing graph of a MOLP_ROUTE_INFO: one element per block port bit and
// per wire, then the edges of the connection rules, then the fan-ins as the
// mirror of the fan-outs.
#include "vlg_molp/molp_mapped_allocator.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <string>
#include <map>
#include <utility>
#include <vector>

struct MOLP_DESCRIPTION;
struct MOLP_DESC_WIRE;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_ELEMENT;

class MOLP_ROUTE_BUILDER {
public:
    MOLP_ROUTE_BUILDER(MOLP_ROUTE_INFO& info, const MOLP_DESCRIPTION& description, const MOLP_PLACE_INFO& place);
    ~MOLP_ROUTE_BUILDER();

    // Throws DEV_DESCRIPTION_ERROR when the graph breaks a storage limit.
    void build();

private:
    using TILE = std::pair<int, int>;

    void add_port_elements(bool bank_level);
    void add_wires(bool late);
    void add_tile_wires(const MOLP_DESC_WIRE& wire);
    // The elements of the description's late ports, after every other
    // element, and the late edges of their rules (kept apart from the
    // graph's own edges).
    void add_late_port_elements();
    void add_late_edges();
    // An element's fields, as made at node NODE.
    static void fill_element(MOLP_ROUTE_ELEMENT& e, std::uint32_t node, MOLP_ELEMENT element, int index, int x, int y,
                             int length, int direction, int metal_layer);
    // Nodes BEGIN to END (exclusive), just made, are of kind ELEMENT.
    void note_kind_nodes(MOLP_ELEMENT element, std::uint32_t begin, std::uint32_t end);
    void add_element(MOLP_ELEMENT element, int x, int y, int index, int length, int direction, int metal_layer,
                     MOLP_GID owner);
    void index_anchors();
    void add_edges();
    void add_fanins();
    std::size_t tile_index(int x, int y) const;
    std::uint8_t port_of_node(std::uint32_t node) const
    {
        return node < m_port_of_node.size() ? m_port_of_node[node] : 0;
    }
    [[noreturn]] void fail(int line, const std::string& reason) const;

    MOLP_ROUTE_INFO& m_info;
    const MOLP_DESCRIPTION& m_desc;
    std::map<MOLP_ELEMENT, std::vector<std::uint32_t>> m_next_port_index;
    const MOLP_PLACE_INFO& m_place;
    // Per target kind, the elements anchored at each tile (x * ny + y).
    struct ANCHORS {
        MOLP_SCRATCH_VECTOR<std::uint32_t> offsets;
        MOLP_SCRATCH_VECTOR<std::uint32_t> nodes;
    };
    std::map<MOLP_ELEMENT, ANCHORS> m_anchors;
    // Ports that port rules name (block type, 0 for any, and port name),
    // numbered from 1, and per node the number of its port (0: a port no
    // port rule names, or a wire).
    std::map<std::pair<MOLP_ELEMENT, std::string>, std::uint8_t> m_rule_ports;
    // The port's number, and whether a rule names it with its block type.
    std::pair<std::uint8_t, bool> rule_port(MOLP_ELEMENT block, const std::string& name) const;
    // Per node, how many elements of its kind in its tile were made before
    // it for ports named with their block type: the other rules spread
    // their picks as if those were not there, so that adding such ports to
    // a kind leaves the kind's other connections as they were.
    std::vector<std::uint16_t> m_qualified_before;
    std::map<MOLP_ELEMENT, std::vector<std::uint16_t>> m_qualified_count;
    std::vector<std::uint8_t> m_port_of_node;
    // Per late port node (from the first one), its late port's entry in
    // the description.
    std::vector<std::uint16_t> m_late_port_of;
    // The fan-outs alone (target nodes) while the edges are made, one list
    // per run of elements (see add_edges); an element's m_edge_begin counts
    // from the start of its run's list.
    struct FANOUT_LIST;
    std::vector<FANOUT_LIST> m_fanouts;
    // add_element only counts while the element array is sized.
    bool m_count_only = false;
    std::size_t m_counted = 0;
    // The node list of the kind of the last element made.
    MOLP_ELEMENT m_last_kind = 0;
    MOLP_ROUTE_INFO::KIND_NODES* m_last_kind_nodes = nullptr;
};
