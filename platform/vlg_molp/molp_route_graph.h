#pragma once
// The routing graph of a die (graph 0): its elements indexed by node id and
// the edge bytes behind their fan-outs and fan-ins. Immutable once built;
// any number of threads may read it at once.
//
// Each element's edges are one run of bytes: its fan-outs as 3-byte node
// ids (read by position), then its fan-ins as variable-length numbers (the
// count, then each source as the zigzag difference from the one before,
// the first from the element itself). Sources are listed in ascending
// order, so most differences take one byte. A graph holds at most
// MOLP_MAX_ROUTE_NODES elements.
#include "vlg_molp/molp_route_element.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class MOLP_ROUTE_INFO;

inline constexpr std::uint32_t MOLP_MAX_ROUTE_NODES = 1u << 24;

// A forward iterator over an element's fan-outs or fan-ins, giving gids
// (bit 31 set). Only iterators of the same list compare.
class MOLP_EDGE_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MOLP_GID;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = MOLP_GID;

    MOLP_EDGE_ITERATOR() = default;
    // Fan-outs: 3-byte ids from AT, this one at position POS.
    static MOLP_EDGE_ITERATOR fixed(const std::uint8_t* at, std::uint32_t pos)
    {
        MOLP_EDGE_ITERATOR it;
        it.m_at = at;
        it.m_pos = pos;
        return it;
    }
    // Fan-ins: COUNT differences from AT, the first from node BASE; POS is
    // COUNT for the end.
    static MOLP_EDGE_ITERATOR coded(const std::uint8_t* at, std::uint32_t base, std::uint32_t pos,
                                    std::uint32_t count)
    {
        MOLP_EDGE_ITERATOR it;
        it.m_coded = true;
        it.m_at = at;
        it.m_value = base;
        it.m_pos = pos;
        it.m_count = count;
        if (pos < count) it.decode();
        return it;
    }

    MOLP_GID operator*() const { return molp_router_gid(m_coded ? m_value : load_id(m_at)); }
    MOLP_EDGE_ITERATOR& operator++()
    {
        ++m_pos;
        if (!m_coded) m_at += 3;
        else if (m_pos < m_count) decode();
        return *this;
    }
    MOLP_EDGE_ITERATOR operator++(int)
    {
        MOLP_EDGE_ITERATOR before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const MOLP_EDGE_ITERATOR& a, const MOLP_EDGE_ITERATOR& b) { return a.m_pos == b.m_pos; }
    friend bool operator!=(const MOLP_EDGE_ITERATOR& a, const MOLP_EDGE_ITERATOR& b) { return a.m_pos != b.m_pos; }
    friend difference_type operator-(const MOLP_EDGE_ITERATOR& a, const MOLP_EDGE_ITERATOR& b)
    {
        return static_cast<difference_type>(a.m_pos) - static_cast<difference_type>(b.m_pos);
    }

    // The node id in the 3 bytes at AT (the byte after them must be
    // readable: the edge bytes end with padding).
    static std::uint32_t load_id(const std::uint8_t* at)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint32_t word;
            std::memcpy(&word, at, sizeof word);
            return word & 0xFFFFFFu;
        } else {
            return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16;
        }
    }
    // The variable-length number at AT; AT moves past it.
    static std::uint32_t read_number(const std::uint8_t*& at)
    {
        std::uint32_t value = *at & 0x7Fu;
        for (int shift = 7; *at++ & 0x80u; shift += 7) value |= std::uint32_t(*at & 0x7Fu) << shift;
        return value;
    }

private:
    void decode()
    {
        const std::uint32_t zigzag = read_number(m_at);
        m_value += (zigzag >> 1) ^ (0u - (zigzag & 1u));
    }

    const std::uint8_t* m_at = nullptr;
    std::uint32_t m_value = 0;
    std::uint32_t m_pos = 0;
    std::uint32_t m_count = 0;
    bool m_coded = false;
};

class MOLP_ROUTE_GRAPH {
public:
    // The routing graph of a part, loading the part's routing data when
    // needed; null when it cannot be loaded (the fault has been posted).
    static const MOLP_ROUTE_GRAPH* get_instance(const std::string& part_name);

    std::uint32_t get_num_nodes() const { return m_num_nodes; }
    // The element of a node id (bit 31 ignored); null when out of range.
    const MOLP_ROUTE_ELEMENT* get_molp_route_element(std::uint32_t node) const;
    // Whether some element has purely redundant fan-out edges.
    bool has_purely_redundant_edges() const { return m_has_redundant_edges; }
    std::size_t get_num_edges() const { return m_num_edges; }
    // Bytes the edges take.
    std::size_t get_edge_bytes() const { return m_edge_bytes; }

    // An element's fan-outs (the purely redundant ones after the real
    // ones) and fan-ins.
    MOLP_EDGE_ITERATOR begin_fanouts(const MOLP_ROUTE_ELEMENT& e) const
    {
        return MOLP_EDGE_ITERATOR::fixed(m_edges.get() + e.m_edge_begin, 0);
    }
    MOLP_EDGE_ITERATOR end_fanouts(const MOLP_ROUTE_ELEMENT& e) const
    {
        return MOLP_EDGE_ITERATOR::fixed(m_edges.get() + e.m_edge_begin + 3u * e.m_fanout_count, e.m_fanout_count);
    }
    // E's fan-out edges as stored: 3 bytes each (MOLP_EDGE_ITERATOR::load_id
    // reads one), the real ones first; offsets from get_edge_data().
    const std::uint8_t* get_edge_data() const { return m_edges.get(); }
    const std::uint8_t* fanout_bytes(const MOLP_ROUTE_ELEMENT& e) const { return m_edges.get() + e.m_edge_begin; }
    MOLP_EDGE_ITERATOR begin_fanins(const MOLP_ROUTE_ELEMENT& e) const
    {
        const std::uint8_t* at = fanin_block(e);
        const std::uint32_t count = MOLP_EDGE_ITERATOR::read_number(at);
        return MOLP_EDGE_ITERATOR::coded(at, e.m_node, 0, count);
    }
    MOLP_EDGE_ITERATOR end_fanins(const MOLP_ROUTE_ELEMENT& e) const
    {
        const std::uint8_t* at = fanin_block(e);
        const std::uint32_t count = MOLP_EDGE_ITERATOR::read_number(at);
        return MOLP_EDGE_ITERATOR::coded(at, e.m_node, count, count);
    }

private:
    friend class MOLP_ROUTE_ELEMENT;
    friend class MOLP_ROUTE_BUILDER;

    const std::uint8_t* fanin_block(const MOLP_ROUTE_ELEMENT& e) const
    {
        return m_edges.get() + e.m_edge_begin + 3u * e.m_fanout_count;
    }

    // Stores the graph's address in the first slot of the element array;
    // called once the array no longer moves.
    void bind_elements();

    // Slot 0 holds the graph's address, element n is slot n + 1; a last
    // slot past the elements marks where the last element's edges end.
    std::vector<MOLP_ROUTE_ELEMENT> m_elements;
    // Every element's run of edge bytes, then 4 bytes of padding.
    std::unique_ptr<std::uint8_t[]> m_edges;
    std::size_t m_edge_bytes = 0;
    std::size_t m_num_edges = 0;
    std::uint32_t m_num_nodes = 0;
    const MOLP_ROUTE_INFO* m_info = nullptr; // for the tiles an element spans
    bool m_has_redundant_edges = false;
};
