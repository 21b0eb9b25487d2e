#pragma once
// The routing graph as the router searches it: every element's fan-outs,
// where it starts, its kind and direction, and its cost at zero congestion
// (its delay relative to the cheapest element with a delay, or 1 for every
// element without delays). Built once per device and delay model and
// shared by every routing run on it.
//
// It also keeps the router's A* lookahead: per kind of block input, the
// cheapest cost from an element of each kind and direction to the inputs of
// a block at each (dx, dy) offset over the whole device, measured by
// searching backwards over the whole graph: from every block with such
// inputs on a small device (the table is then exact), else from runs of
// neighbouring blocks near the device's corners and middle (the first of
// each run searched over the whole device, the others only for the offsets
// within 16 tiles), each offset taking the cheapest of its neighbours
// within three tiles (so that the phases of the column pattern and of the
// long wires' taps that the samples missed do not make it overestimate),
// and counting 90 % of what was measured (routes between blocks the
// samples did not stand for can be a little cheaper than any sample saw):
// that is the lower bound. Beside it the table keeps what the samples
// measured (each offset the cheapest of its next neighbours), a much
// closer guess of the true cost, which the router steers by. A table is
// made the first time a block with inputs of its kind is a target. Where no
// sample measured an offset, both are the cheapest cost per tile seen,
// times the distance.
//
// The clock network: elements of the device's clock routing graph (CRF) and
// block elements (BLC) are the ones a clock may keep to; the general wires
// (FCD) are the rest. A device has a clock network to offer when some
// element outside it drives one of its wires.
#include "fitter_boxal/boxal_fabric.h"
#include "vlg_molp/molp_route_graph.h"
#include "h/vek_big_memory.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

class GOU_TIMING_MODEL;
class MOLP_ROUTE_GRAPH;

// Room for the per-element arrays of a large device: an array of 2 MB or
// more is mapped on huge pages. Every array here is written whole when it
// is made, and on 4 kB pages the faults of a device of millions of
// elements (hundreds of megabytes) cost about as much as the writing; a
// search that reads them at random also pays fewer page-table walks.
template <class T> struct BOXAL_BIG_ALLOCATOR {
    using value_type = T;
    BOXAL_BIG_ALLOCATOR() = default;
    template <class U> BOXAL_BIG_ALLOCATOR(const BOXAL_BIG_ALLOCATOR<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) >= vek_detail::HUGE_PAGE_BYTES) return static_cast<T*>(vek_detail::map_huge(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) >= vek_detail::HUGE_PAGE_BYTES) vek_detail::unmap_huge(p, n * sizeof(T));
        else std::allocator<T>().deallocate(p, n);
    }
    template <class U> bool operator==(const BOXAL_BIG_ALLOCATOR<U>&) const noexcept { return true; }
};
template <class T> using BOXAL_BIG_VECTOR = std::vector<T, BOXAL_BIG_ALLOCATOR<T>>;

class BOXAL_ROUTE_VIEW {
public:
    // DELAYS may be null: every element then costs the same.
    BOXAL_ROUTE_VIEW(const BOXAL_FABRIC* fabric, const GOU_TIMING_MODEL* delays);

    // Where an element starts and what it is, in one 8-byte record: a
    // search reads them together for every element it reaches.
    struct PLACE {
        std::int16_t x = 0;
        std::int16_t y = 0;
        std::uint16_t cls = 0;    // kind and direction
        std::uint8_t input = 0;   // block input or not
        std::uint8_t general = 0; // general wire or not
    };

    const BOXAL_FABRIC* get_fabric() const { return m_fabric; }
    const PLACE& get_place(int node) const { return m_place[std::size_t(node)]; }
    std::size_t get_node_count() const { return m_base.size(); }
    float get_base_cost(int node) const { return m_base[std::size_t(node)]; }
    int get_x(int node) const { return m_place[std::size_t(node)].x; }
    int get_y(int node) const { return m_place[std::size_t(node)].y; }
    // Whether NODE is a block input (the fabric's is_input_port).
    bool is_input(int node) const { return m_place[std::size_t(node)].input != 0; }
    // Whether NODE is a general wire: neither a clock wire nor a block's own
    // element.
    bool is_general(int node) const { return m_place[std::size_t(node)].general != 0; }
    // Whether clocks can enter the device's clock wires from a block.
    bool has_clock_network() const { return m_clock_network; }
    // Steps through an element's fan-outs where the device graph keeps
    // them (3 bytes each), as gids.
    class FANOUT_ITERATOR {
    public:
        explicit FANOUT_ITERATOR(const std::uint8_t* at) : m_at(at) {}
        MOLP_GID operator*() const { return molp_router_gid(MOLP_EDGE_ITERATOR::load_id(m_at)); }
        FANOUT_ITERATOR& operator++()
        {
            m_at += EDGE_BYTES;
            return *this;
        }
        friend bool operator==(FANOUT_ITERATOR a, FANOUT_ITERATOR b) { return a.m_at == b.m_at; }

    private:
        const std::uint8_t* m_at;
    };
    // NODE's fan-outs, as gids (molp_gid_index gives the node).
    FANOUT_ITERATOR fanout_begin(int node) const { return FANOUT_ITERATOR(fanout_bytes(node)); }
    FANOUT_ITERATOR fanout_end(int node) const
    {
        return FANOUT_ITERATOR(fanout_bytes(node) + EDGE_BYTES * (m_fanouts[std::size_t(node)] & COUNT_MASK));
    }
    // NODE's fan-ins as nodes, in ascending order (block inputs, which end
    // every route, left out). The range stays valid until the next call.
    std::pair<const int*, const int*> fanins(int node);
    // Asks for NODE's fan-out record, and for its fan-outs, ahead of use.
    void prefetch_fanout_record(int node) const { __builtin_prefetch(&m_fanouts[std::size_t(node)]); }
    void prefetch_fanouts(int node) const { __builtin_prefetch(fanout_bytes(node)); }

    // The lookahead table for the inputs of block OWNER (made on first use).
    struct LOOKAHEAD {
        int nx = 0;
        int ny = 0;
        float per_tile = 0.0f;   // the cheapest cost per tile seen, for unmeasured offsets
        BOXAL_BIG_VECTOR<float> cost; // [class][dx + nx - 1][dy + ny - 1]; infinity when unmeasured
        // The same layout: what the samples measured, which the search
        // steers by (exact where the table is; elsewhere above the lower
        // bound, and at times above the true cost).
        BOXAL_BIG_VECTOR<float> guide;
    };
    const LOOKAHEAD& lookahead_for(MOLP_GID owner);
    // A lower bound of the cost from NODE (its own cost left out) to an
    // input of a block at tile (TX, TY), by TABLE.
    float estimate(const LOOKAHEAD& table, int node, int tx, int ty) const
    {
        return look_up(table, table.cost, m_place[std::size_t(node)], tx, ty);
    }
    // The search's guide from NODE to an input of a block at (TX, TY): the
    // cost measured between the table's samples (see LOOKAHEAD::guide).
    float guide(const LOOKAHEAD& table, int node, int tx, int ty) const
    {
        return look_up(table, table.guide, m_place[std::size_t(node)], tx, ty);
    }
    // The same for an element at AT.
    static float guide(const LOOKAHEAD& table, const PLACE& at, int tx, int ty)
    {
        return look_up(table, table.guide, at, tx, ty);
    }
    // The estimate from NODE to the inputs of block OWNER.
    float estimate_to(int node, MOLP_GID owner)
    {
        return estimate(lookahead_for(owner), node, m_fabric->get_x(owner), m_fabric->get_y(owner));
    }

    // The guide from route-graph node NODE to the inputs of block OWNER.
    float guide_to(int node, MOLP_GID owner)
    {
        return guide(lookahead_for(owner), node, m_fabric->get_x(owner), m_fabric->get_y(owner));
    }

    static constexpr float INFINITE = 3.0e38f;

private:
    // Calls VISIT with each of NODE's fan-ins, as fanins() lists them.
    template <class VISIT> void for_each_fanin(int node, VISIT&& visit) const;
    static float look_up(const LOOKAHEAD& table, const BOXAL_BIG_VECTOR<float>& costs, const PLACE& at, int tx, int ty)
    {
        const int dx = tx - at.x, dy = ty - at.y;
        if (dx <= -table.nx || dx >= table.nx || dy <= -table.ny || dy >= table.ny)
            return table.per_tile * float(std::abs(dx) + std::abs(dy));
        const float cost = costs[(std::size_t(at.cls) * std::size_t(2 * table.nx - 1) +
                                  std::size_t(dx + table.nx - 1)) *
                                     std::size_t(2 * table.ny - 1) +
                                 std::size_t(dy + table.ny - 1)];
        return cost < INFINITE ? cost : table.per_tile * float(std::abs(dx) + std::abs(dy));
    }

    const BOXAL_FABRIC* m_fabric;
    BOXAL_BIG_VECTOR<float> m_base;
    BOXAL_BIG_VECTOR<PLACE> m_place;
    bool m_clock_network = false;
    int m_num_classes = 0;
    // Element i's real fan-outs are read from the device graph's own edge
    // lists (a copy of them, on the large parts, took some 80 MB beside the
    // graph's): m_fanouts[i] holds where they start in the graph's edge
    // data (the high bits) and how many there are (the low 16 bits).
    static constexpr std::size_t EDGE_BYTES = 3;
    static constexpr unsigned COUNT_BITS = 16;
    static constexpr std::uint64_t COUNT_MASK = (std::uint64_t(1) << COUNT_BITS) - 1;
    const std::uint8_t* fanout_bytes(int node) const { return m_edge_data + (m_fanouts[std::size_t(node)] >> COUNT_BITS); }
    const std::uint8_t* m_edge_data = nullptr;
    BOXAL_BIG_VECTOR<std::uint64_t> m_fanouts;
    // The fan-ins are read from the device graph's own (coded) fan-in
    // lists, which also name the sources of its purely redundant edges:
    // those sources are marked, and an edge from one of them is looked up
    // among its redundant ones. Without a graph there are none.
    const MOLP_ROUTE_GRAPH* m_fanin_graph = nullptr;
    std::vector<bool> m_redundant_source; // per element; empty when the graph has no redundant edges
    bool is_real_edge(std::uint32_t from, std::uint32_t to) const;
    std::vector<int> m_fanin_list; // what fanins() answered last
    std::map<MOLP_ELEMENT, LOOKAHEAD> m_lookahead; // by the kind of a block's first input
};
