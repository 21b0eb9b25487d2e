#pragma once
// One node of the routing graph: a wire or a block port's routing element.
// Fan-outs are given as gids (bit 31 set), the real edges first and the
// purely redundant ones after them; fan-ins are the sources of every edge
// that ends here, so the two always agree.
//
// Elements live only in their graph's element array (a million of them make
// a big part, so each is kept to 32 bytes): they find the graph's edge
// arrays through the array's first slot, and cannot be copied out of it.
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <iterator>

class MOLP_ROUTE_GRAPH;

class MOLP_ROUTE_ELEMENT {
public:
    // Positions 0 .. get_fanout_size() - 1: the real fan-out edges.
    class EDGE_ITERATOR {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = const int*;
        using reference = int;

        EDGE_ITERATOR() = default;
        explicit EDGE_ITERATOR(int at) : m_at(at) {}
        int operator*() const { return m_at; }
        EDGE_ITERATOR& operator++()
        {
            ++m_at;
            return *this;
        }
        EDGE_ITERATOR operator++(int)
        {
            EDGE_ITERATOR before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(EDGE_ITERATOR a, EDGE_ITERATOR b) { return a.m_at == b.m_at; }
        friend bool operator!=(EDGE_ITERATOR a, EDGE_ITERATOR b) { return a.m_at != b.m_at; }

    private:
        int m_at = 0;
    };

    MOLP_ELEMENT get_element_enum() const { return m_element; }
    // Number of the element among those of its kind at its tile.
    int get_index() const { return m_index; }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    // The sub-location: the index, capped at 32767.
    int get_z() const { return m_index < 0x7FFF ? m_index : 0x7FFF; }
    // Tiles covered, clipped at the grid's edge.
    int get_length() const { return m_length; }
    // MOLP_DIRECTION code.
    int get_direction() const { return m_direction; }
    int get_metal_layer() const { return m_metal_layer; }

    std::uint32_t get_node_id() const { return m_node; }
    MOLP_GID get_global_id() const { return molp_router_gid(m_node); }

    int get_fanout_size() const { return m_real_fanout_count; }
    int get_fanout_size_incl_purely_redundant_edges() const { return m_fanout_count; }
    // The gid at edge position i; an edge beyond the real ones (resp. all
    // of them) gives MOLP_ILLEGAL_GID.
    MOLP_GID get_fanout(int i) const;
    MOLP_GID get_fanout_incl_purely_redundant_edges(int i) const;
    bool is_purely_redundant_edge(int i) const { return i >= m_real_fanout_count && i < m_fanout_count; }
    // The position of the first edge to `gid` (bit 31 may be clear); -1
    // when there is none.
    int find_fanout_edge(MOLP_GID gid) const;
    // Where along this element the edge leaves it, in tiles from its first
    // tile; 0 for an edge position out of range.
    std::uint16_t get_fanout_to_position(int edge) const;
    EDGE_ITERATOR begin_real_fanout() const { return EDGE_ITERATOR(0); }
    EDGE_ITERATOR end_real_fanout() const { return EDGE_ITERATOR(m_real_fanout_count); }
    // Positions of the purely redundant edges (after the real ones).
    EDGE_ITERATOR begin_redundant_fanout() const { return EDGE_ITERATOR(m_real_fanout_count); }
    EDGE_ITERATOR end_redundant_fanout() const { return EDGE_ITERATOR(m_fanout_count); }

    // The number of fan-ins (read from the graph's edge bytes).
    int get_fanin_size() const;
    // The fan-in at position i, found by walking the fan-ins before it:
    // callers that visit them all use the route information's iterators.
    MOLP_GID get_fanin(int i) const;

    // Only the graph's builder makes elements (the array needs these).
    MOLP_ROUTE_ELEMENT() = default;
    MOLP_ROUTE_ELEMENT(MOLP_ROUTE_ELEMENT&&) = default;
    MOLP_ROUTE_ELEMENT& operator=(MOLP_ROUTE_ELEMENT&&) = default;
    MOLP_ROUTE_ELEMENT(const MOLP_ROUTE_ELEMENT&) = delete;
    MOLP_ROUTE_ELEMENT& operator=(const MOLP_ROUTE_ELEMENT&) = delete;

private:
    friend class MOLP_ROUTE_GRAPH;
    friend class MOLP_ROUTE_BUILDER;
    friend class MOLP_ROUTE_INFO;

    const MOLP_ROUTE_GRAPH& graph() const;

    // Where the element's run of edge bytes starts in the graph's edge
    // bytes: its fan-outs, then its fan-ins.
    std::uint32_t m_edge_begin = 0;
    std::uint32_t m_node = 0;
    std::uint16_t m_fanout_count = 0;
    std::uint16_t m_real_fanout_count = 0;
    MOLP_ELEMENT m_element = 0;
    std::uint16_t m_index = 0;
    std::int16_t m_x = 0;
    std::int16_t m_y = 0;
    std::uint16_t m_length = 1;
    std::uint8_t m_direction = MOLP_DIRECTION_NONE;
    std::uint8_t m_metal_layer = 0;
};
