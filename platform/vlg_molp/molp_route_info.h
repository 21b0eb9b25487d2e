#pragma once
// The routing side of a die: the routing graph with lookups by gid, by
// element kind, by block port, names, and the category of each edge.
//
// A routing element's node id in graph 0 is its gid without bit 31; the
// top-level graphs (BLC, CRF, FCD) share that numbering. Immutable once
// built; any number of threads may read it at once.
#include "vlg_molp/molp_forward_iterator.h"
#include "vlg_molp/molp_route_graph.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MOLP_DESCRIPTION;
class MOLP_PLACE_INFO;

class MOLP_ROUTE_INFO {
public:
    // A run of consecutive nodes of one element kind: [first, end).
    struct NODE_RUN {
        std::uint32_t first;
        std::uint32_t end;
    };

    // The gids of one kind in graph order, walked run by run (a kind's
    // elements are made in a few long stretches, so the runs cost far less
    // than a gid per element).
    class KIND_ITERATOR {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = MOLP_GID;
        using difference_type = std::ptrdiff_t;
        using pointer = const MOLP_GID*;
        using reference = MOLP_GID;

        KIND_ITERATOR() = default;
        KIND_ITERATOR(const NODE_RUN* run, const NODE_RUN* last) : m_run(run), m_last(last)
        {
            m_node = run != last ? run->first : 0;
        }
        MOLP_GID operator*() const { return molp_router_gid(m_node); }
        KIND_ITERATOR& operator++()
        {
            if (++m_node == m_run->end && ++m_run != m_last) m_node = m_run->first;
            else if (m_run == m_last) m_node = 0;
            return *this;
        }
        KIND_ITERATOR operator++(int)
        {
            KIND_ITERATOR before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(KIND_ITERATOR a, KIND_ITERATOR b) { return a.m_run == b.m_run && a.m_node == b.m_node; }
        friend bool operator!=(KIND_ITERATOR a, KIND_ITERATOR b) { return !(a == b); }

    private:
        const NODE_RUN* m_run = nullptr;
        const NODE_RUN* m_last = nullptr;
        std::uint32_t m_node = 0;
    };

    using GID_ITERATOR = MOLP_EDGE_ITERATOR;
    using GID_RANGE = MOLP_RANGE<KIND_ITERATOR>;

    // The elements of one kind as pointers.
    class ELEMENT_ITERATOR {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = const MOLP_ROUTE_ELEMENT*;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = value_type;

        ELEMENT_ITERATOR() = default;
        ELEMENT_ITERATOR(KIND_ITERATOR at, const MOLP_ROUTE_GRAPH* graph) : m_at(at), m_graph(graph) {}
        const MOLP_ROUTE_ELEMENT* operator*() const { return m_graph->get_molp_route_element(*m_at); }
        ELEMENT_ITERATOR& operator++()
        {
            ++m_at;
            return *this;
        }
        ELEMENT_ITERATOR operator++(int)
        {
            ELEMENT_ITERATOR before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(ELEMENT_ITERATOR a, ELEMENT_ITERATOR b) { return a.m_at == b.m_at; }
        friend bool operator!=(ELEMENT_ITERATOR a, ELEMENT_ITERATOR b) { return a.m_at != b.m_at; }

    private:
        KIND_ITERATOR m_at;
        const MOLP_ROUTE_GRAPH* m_graph = nullptr;
    };

    // Expands the routing rules over the placement; throws
    // DEV_DESCRIPTION_ERROR when the graph breaks a limit of the storage.
    MOLP_ROUTE_INFO(const MOLP_DESCRIPTION& description, const MOLP_PLACE_INFO* place_info);
    ~MOLP_ROUTE_INFO();
    MOLP_ROUTE_INFO(const MOLP_ROUTE_INFO&) = delete;
    MOLP_ROUTE_INFO& operator=(const MOLP_ROUTE_INFO&) = delete;

    // Graph 0; null for any other graph.
    const MOLP_ROUTE_GRAPH* get_route_graph(int graph) const;
    std::uint32_t get_node_count() const { return m_graph->get_num_nodes(); }

    // Element of a routing gid; null for any other gid.
    const MOLP_ROUTE_ELEMENT* get_route_element(MOLP_GID gid) const;
    // The element kind of a gid: of the routing element, or of the placement
    // block for a block gid; 0 for an unknown gid.
    MOLP_ELEMENT get_dev_element_from_gid(MOLP_GID gid) const;

    // Node id <-> gid. Graphs 0..3 share the numbering; an unknown node or
    // gid gives MOLP_ILLEGAL_GID or -1.
    MOLP_GID get_global_id(int graph, int node) const;
    MOLP_GID get_global_id(int node) const { return get_global_id(MOLP_GRAPH_ROUTING, node); }
    int get_node_id(int graph, MOLP_GID gid) const;
    int get_node_id(MOLP_GID gid) const { return get_node_id(MOLP_GRAPH_ROUTING, gid); }

    // Elements of one kind, in graph order.
    int get_element_count(MOLP_ELEMENT element) const;
    GID_RANGE gids(MOLP_ELEMENT element) const;
    MOLP_RANGE<ELEMENT_ITERATOR> route_element_ptrs(MOLP_ELEMENT element) const;
    // The variant of the element of a kind with that tile-local index
    // (MOLP_ROUTE_ELEMENT::get_index), from the description's list; false
    // (variant untouched) when the list has none for it.
    bool get_element_variant(MOLP_ELEMENT element, int index, int* variant) const;
    // The element kinds the graph has, ascending.
    std::vector<MOLP_ELEMENT> get_element_kinds() const;

    // Fan-out gids (purely redundant edges included) and fan-in gids of a
    // routing gid, as stored on its element; empty for any other gid.
    GID_ITERATOR begin_fanout_gids(MOLP_GID gid) const;
    GID_ITERATOR end_fanout_gids(MOLP_GID gid) const;
    GID_ITERATOR begin_fanin_gids(MOLP_GID gid) const;
    GID_ITERATOR end_fanin_gids(MOLP_GID gid) const;

    // The tile that drives the element; false (and -1, -1) for a gid that
    // is no routing element.
    bool get_driver_location(MOLP_GID gid, int* x, int* y) const;

    // The placement block whose port the element is; MOLP_ILLEGAL_GID for a
    // wire or an unknown gid.
    MOLP_GID get_blc_place_block_gid(MOLP_GID gid) const;
    // The routing element of a block's port bit. `name` is "PORT" (bit 0) or
    // "PORT[bit]"; port_type is a MOLP_ICD_PORT_TYPE. A name the block's own
    // ports lack is taken as the configuration-bit device names the port: a
    // bit of the block or of a block it contains with that name, else
    // "<cell>_<n>_<rest>", the n-th of its sub-blocks (bank members, or the
    // blocks it contains) that has a bit named <rest>. MOLP_ILLEGAL_GID when
    // the block has no such port bit.
    MOLP_GID get_block_icd_port_gid(MOLP_GID block_gid, int port_type, const std::string& name) const;
    // The bit named NAME by the configuration-bit device on the block or a
    // block it contains, depth first; MOLP_ILLEGAL_GID when none.
    MOLP_GID find_icd_named_port_gid(MOLP_GID block_gid, int port_type, const std::string& name) const;
    // The location id of a routing element, the one numbering that placed
    // atoms and routing share: a block port's element is at its block's
    // gid, any other element at its own gid. Block gids have bit 31 clear
    // and routing gids have it set, so a set of location ids can hold both
    // the sites of placed atoms and the wires of earlier routes without a
    // clash, and a search that skips the ids of such a set goes around both.
    // MOLP_ILLEGAL_GID for a gid that is no routing element.
    MOLP_GID get_location_id(MOLP_GID gid) const;
    // The gid of the first port routing element of a block; MOLP_ILLEGAL_GID
    // when it has none.
    MOLP_GID get_first_port_gid(MOLP_GID block_gid) const;

    // The top-level graph an edge belongs to: CRF when an end is a clock
    // element, BLC when both ends are block-local, FCD otherwise;
    // MOLP_GRAPH_ROUTING (0) when neither end drives the other (the ends
    // may come in either order).
    int get_top_level_graph_from_edge(MOLP_GID from, MOLP_GID to) const;
    // The category of an element kind (MOLP_GRAPH_BLC, _CRF or _FCD).
    int get_graph_category(MOLP_ELEMENT element) const;

    // "H3_X4_Y2_I1" for a routing gid, the block's coordinate text for a
    // block gid, "" for an unknown gid.
    std::string get_name(MOLP_GID gid) const;
    // The tile-local name of an element kind's index: the port bit for a
    // port kind ("LAB_LINE[3]"), else "<KIND>_I<index>".
    std::string get_name(MOLP_ELEMENT element, int index) const;
    // The block port bit that index INDEX of a port kind stands for: its
    // MOLP_ICD_PORT_TYPE and its name ("LAB_OUT[3]"). False for a kind that
    // is no port or an index past the kind's port bits.
    bool get_port_of_element(MOLP_ELEMENT element, int index, int* icd_port_type, std::string* name) const;
    // Late block ports (MOLP_DESC_LATE_PORT): their elements are the nodes
    // [first, end) after every other element; they have no edges of the
    // graph's own, only late edges, which the graph's edge lists, fan-in
    // and fan-out counts do not show. The late fan-outs (fan-ins) of a
    // routing gid, in rule order; empty for any other gid. Only searches
    // that mean to reach late ports read them.
    std::uint32_t get_first_late_port_node() const { return m_late_port_begin; }
    std::uint32_t get_late_port_node_end() const { return m_late_port_end; }
    bool has_late_edges() const { return !m_late_out.nodes.empty(); }
    std::pair<const MOLP_GID*, const MOLP_GID*> get_late_fanouts(MOLP_GID gid) const;
    std::pair<const MOLP_GID*, const MOLP_GID*> get_late_fanins(MOLP_GID gid) const;
    // The gids of a block's late port elements, in order.
    std::vector<MOLP_GID> get_late_port_gids(MOLP_GID block_gid) const;
    // The routing gid of a name that get_name gives; MOLP_ILLEGAL_GID for
    // any other text. The name is taken apart and found as get_gid_at
    // finds it (no table of names: a large part has millions).
    MOLP_GID get_gid_by_name(std::string_view name) const;
    // The element of a kind at tile (x, y) with that tile-local index, the
    // one get_gid_by_name finds for "<KIND>_X<x>_Y<y>_I<index>" (the first
    // in graph order, should two share the name), found without making the
    // name; MOLP_ILLEGAL_GID when there is none. The table, about 4 bytes
    // per element, is built on the first call (thread-safe).
    MOLP_GID get_gid_at(MOLP_ELEMENT element, int x, int y, int index) const;

    // Whether the routing element of `gid` carries a route-programming
    // setting of its own: a bit of a block port that the description marks
    // "rpi". False for any other gid.
    bool has_own_rpi_setting(MOLP_GID gid) const;

    // The tiles an element covers, from its driver on: a port's block tile,
    // a wire's tiles in its direction, a region wire's region, a global
    // wire's spine region corners.
    void get_span_tiles(const MOLP_ROUTE_ELEMENT& element, std::vector<std::pair<int, int>>& tiles) const;

    const MOLP_PLACE_INFO* get_place_info() const { return m_place_info; }

    // Register pipelining: the mux in the routing graph that serves the
    // flip-flop site at a block location, where the part has one. Entered
    // by whoever describes the die (add_location_mux, before readers start).
    bool has_location_mux(std::uint32_t location) const { return m_location_muxes.count(location) != 0; }
    // MOLP_ILLEGAL_GID for a location without one.
    MOLP_GID get_location_mux_gid(std::uint32_t location) const
    {
        auto it = m_location_muxes.find(location);
        return it == m_location_muxes.end() ? MOLP_ILLEGAL_GID : it->second;
    }
    void add_location_mux(std::uint32_t location, MOLP_GID mux) { m_location_muxes[location] = mux; }
    // The register-pipelining partner of a routing gid (the element that
    // carries its registered copy); MOLP_ILLEGAL_GID for none. Entered like
    // the location muxes.
    MOLP_GID get_utpl_partner(MOLP_GID gid) const
    {
        auto it = m_utpl_partners.find(gid);
        return it == m_utpl_partners.end() ? MOLP_ILLEGAL_GID : it->second;
    }
    void add_utpl_partner(MOLP_GID gid, MOLP_GID partner) { m_utpl_partners[gid] = partner; }
    // The whole partner table, (gid, partner) pairs in the table's order.
    using UTPL_HASH_ITERATOR = std::unordered_map<MOLP_GID, MOLP_GID>::const_iterator;
    UTPL_HASH_ITERATOR get_begin_itr_utpl_hash() const { return m_utpl_partners.begin(); }
    UTPL_HASH_ITERATOR get_end_itr_utpl_hash() const { return m_utpl_partners.end(); }

private:
    friend class MOLP_ROUTE_BUILDER;

    const MOLP_PLACE_INFO* m_place_info;
    std::unique_ptr<MOLP_ROUTE_GRAPH> m_graph;
    struct KIND_NODES {
        std::vector<NODE_RUN> runs;
        int count = 0;
    };
    std::map<MOLP_ELEMENT, KIND_NODES> m_nodes_by_element;
    std::map<MOLP_ELEMENT, int> m_categories;
    std::map<MOLP_ELEMENT, std::vector<int>> m_variants;
    std::map<MOLP_ELEMENT, std::vector<std::string>> m_port_bit_names; // by index, per port kind
    std::map<MOLP_ELEMENT, std::vector<int>> m_port_bit_types;          // MOLP_ICD_PORT_TYPE, the same way
    // Port elements of the grid's blocks come first, then the wires, then
    // the ports of bank-level blocks, then the late wires; a block's ports
    // one after the other:
    // per block with ports its first node and its gid, by node (and by gid).
    std::vector<std::pair<std::uint32_t, MOLP_GID>> m_port_owners;
    std::vector<bool> m_rpi_nodes; // by node; port nodes only
    std::uint32_t m_num_port_nodes = 0;  // the grid's port nodes
    std::uint32_t m_bank_port_begin = 0; // the first node of a bank-level block's port
    std::uint32_t m_bank_port_end = 0;   // one past the last one; late wires follow
    // Late block ports follow the late wires: their nodes, per block with
    // late ports its first node and its gid (by node and by gid), and the
    // name and MOLP_ICD_PORT_TYPE of each (kind, index) they take.
    std::uint32_t m_late_port_begin = 0;
    std::uint32_t m_late_port_end = 0;
    std::vector<std::pair<std::uint32_t, MOLP_GID>> m_late_port_owners;
    std::map<std::pair<MOLP_ELEMENT, int>, std::pair<std::string, int>> m_late_port_names;
    // Late edges as (node, gid) pairs sorted by node: fan-outs by source,
    // fan-ins by target; each keeps the order the rules made them in.
    struct LATE_EDGES {
        std::vector<std::uint32_t> nodes;
        std::vector<MOLP_GID> gids;
    };
    LATE_EDGES m_late_out;
    LATE_EDGES m_late_in;
    struct SPAN {
        char kind;        // 't' tiles, 'r' region, 'g' global, 'w' rows of a region
        char orientation; // 'H' or 'V', for wires without a fixed direction
    };
    std::map<MOLP_ELEMENT, SPAN> m_spans;    // per wire kind
    std::vector<std::pair<int, int>> m_spine_anchors;
    std::unordered_map<std::uint32_t, MOLP_GID> m_location_muxes;
    std::unordered_map<MOLP_GID, MOLP_GID> m_utpl_partners;
    mutable std::once_flag m_names_once;
    // Per kind, its elements by tile over the box its elements span (tile
    // (x - x0) * height + (y - y0)), each tile's by index, then by node.
    struct TILE_TABLE {
        int x0 = 0;
        int y0 = 0;
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> offsets;
        std::vector<std::uint32_t> nodes;
    };
    void build_tile_tables() const;
    mutable std::once_flag m_tile_tables_once;
    mutable std::map<MOLP_ELEMENT, TILE_TABLE> m_tile_tables;
    // Per kind name, the kinds that bear it (an unnamed kind's "E<code>"
    // may match a named one), built on the first name look-up.
    mutable std::unordered_map<std::string, std::vector<MOLP_ELEMENT>> m_kinds_by_name;
};
