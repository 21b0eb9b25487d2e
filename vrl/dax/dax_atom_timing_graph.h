#pragma once
// The cell timing inside one block: arcs between the ports of the atoms the
// block implements, with one delay record and one detailed timing graph per
// timing corner. Plain data; one graph is used by one thread at a time.
//
// A delay record holds eight float seconds: min R->R, R->F, F->R, F->F, then
// max R->R, R->F, F->R, F->F (first letter the input transition). -3e38
// marks an absent transition; every combination takes the legal operand
// where one is illegal.
#include "kfm_blix/blix.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/kevo_detailed_timing_graph.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ROZ_EDGE;
class ZAL_INSTANCE_NAME;
struct DAX_ATOM_TIMING_NODE;

inline constexpr float DAX_ILLEGAL_DELAY = -3.0e38f;
// The timing database's "no delay" in integer picoseconds.
inline constexpr int DAX_ILLEGAL_INT_DELAY = -2147483647;

enum KEVO_PHYSICAL_EDGE_TYPE : int {
    KEVO_PHYSICAL_EDGE_TSU = 0,
    KEVO_PHYSICAL_EDGE_TCO = 1,
    KEVO_PHYSICAL_EDGE_TDQ = 2,
    KEVO_PHYSICAL_EDGE_SYNC = 3,
    KEVO_PHYSICAL_EDGE_ASYNC = 4,
    KEVO_PHYSICAL_EDGE_RECOVERY = 5,
    KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH = 6,
    KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD = 7,
    KEVO_PHYSICAL_EDGE_PULSE_WIDTH = 8,
};

DAX_EXPORT bool kevo_edge_type_is_clock_related(int type);
DAX_EXPORT bool kevo_edge_type_is_constraint(int type);
// A constraint drawn from a node to itself.
DAX_EXPORT bool kevo_edge_type_is_self_feeding_constraint(int type);

enum KEVO_PORT_DIRECTION : int {
    KEVO_PORT_DIRECTION_INPUT = 0,
    KEVO_PORT_DIRECTION_OUTPUT = 1,
    KEVO_PORT_DIRECTION_INTERNAL = 2,
};

struct DAX_EXPORT DAX_TRANSITION_DELAYS {
    enum SLOT : int { MIN_RR = 0, MIN_RF, MIN_FR, MIN_FF, MAX_RR, MAX_RF, MAX_FR, MAX_FF };
    // Trigger classes.
    enum TRIGGER : int { TRIGGER_RISING = 0, TRIGGER_FALLING = 1, TRIGGER_BOTH = 2, TRIGGER_NONE = 3 };
    // Unateness classes (0-2 are the atom netlist's unateness codes).
    static constexpr int UNATENESS_NONE = 3;

    float m_delays[8] = {DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY,
                         DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY};

    static bool is_legal(float value) { return value != DAX_ILLEGAL_DELAY; }
    static DAX_TRANSITION_DELAYS make(float min_rr, float min_rf, float min_fr, float min_ff, float max_rr,
                                      float max_rf, float max_fr, float max_ff);
    // Every slot set to the value.
    static DAX_TRANSITION_DELAYS all(float value);

    float& operator[](int slot) { return m_delays[slot]; }
    float operator[](int slot) const { return m_delays[slot]; }
    bool operator==(const DAX_TRANSITION_DELAYS& other) const;

    bool has_rx_transfer() const;
    bool has_fx_transfer() const;
    bool has_legal_value() const;
    int get_trigger_edge() const;
    int get_unateness() const;
    // v >= 0 becomes v*f; a negative v becomes v + |v*(f-1)|.
    void derate(float factor);
};

// a followed by b.
DAX_EXPORT DAX_TRANSITION_DELAYS dax_combine_arc_delays_in_series(const DAX_TRANSITION_DELAYS& a,
                                                                  const DAX_TRANSITION_DELAYS& b);
DAX_EXPORT DAX_TRANSITION_DELAYS dax_delays_negated(const DAX_TRANSITION_DELAYS& d);
DAX_EXPORT float dax_delays_min_of_early(const DAX_TRANSITION_DELAYS& d);
DAX_EXPORT float dax_delays_max_of_late(const DAX_TRANSITION_DELAYS& d);
DAX_EXPORT int dax_delays_valid_transitions(const DAX_TRANSITION_DELAYS& d);
// Entry-wise; illegal where either entry is illegal.
DAX_EXPORT DAX_TRANSITION_DELAYS dax_delays_subtract(const DAX_TRANSITION_DELAYS& a, const DAX_TRANSITION_DELAYS& b);
DAX_EXPORT DAX_TRANSITION_DELAYS dax_delays_add(const DAX_TRANSITION_DELAYS& a, const DAX_TRANSITION_DELAYS& b);
// Seconds to picoseconds, half away from zero; values beyond the int range
// saturate one short of it so they never read as "no delay".
DAX_EXPORT int dax_delays_to_int_ps(float seconds);
DAX_EXPORT float dax_delays_from_int_ps(int ps);
DAX_EXPORT void dax_delays_to_int_ps(const DAX_TRANSITION_DELAYS& d, int out[8]);
DAX_EXPORT DAX_TRANSITION_DELAYS dax_delays_from_int_ps(const int ps[8]);
// Writes (r0, r1, r2, r3) in ps to the edge's corner with the hold reduction
// of "roz_global_hold_reduction".
DAX_EXPORT void dax_set_roz_edge_delays(const int r[4], ROZ_EDGE& edge, int corner);
// The same with an explicit hold reduction.
DAX_EXPORT void dax_set_roz_edge_delays(const int r[4], ROZ_EDGE& edge, int corner, int hold_reduction);
// Widens a by b: smaller minimums, larger maximums.
DAX_EXPORT void dax_min_max_delays_merge(DAX_TRANSITION_DELAYS& a, const DAX_TRANSITION_DELAYS& b);
DAX_EXPORT std::string dax_transition_delays_to_string(const DAX_TRANSITION_DELAYS& d);

// What set_type_from_timing reads of a cell timing-model entry.
struct DAX_TIMING_MODEL_ENTRY {
    struct CORNER {
        DAX_TRANSITION_DELAYS m_delays;
        KEVO_DETAILED_TIMING_GRAPH m_detailed;
    };
    int m_timing_type = 0;
    std::vector<CORNER> m_corners;
};

class DAX_EXPORT DAX_ATOM_TIMING_ARC {
public:
    struct CORNER {
        DAX_TRANSITION_DELAYS m_delays;
        KEVO_DETAILED_TIMING_GRAPH m_detailed;
    };
    enum FLAG : std::uint8_t { FLAG_NO_REGISTER_NAME = 0x1, FLAG_REGISTER_MAP = 0x2 };

    DAX_ATOM_TIMING_ARC() = default;
    DAX_ATOM_TIMING_ARC(const std::vector<DAX_TRANSITION_DELAYS>& delays, int type);

    std::size_t size() const { return m_corners.size(); }
    DAX_TRANSITION_DELAYS& corner(std::size_t i);
    const DAX_TRANSITION_DELAYS& corner(std::size_t i) const;
    const DAX_TRANSITION_DELAYS& get_delays(std::size_t i) const { return corner(i); }
    KEVO_DETAILED_TIMING_GRAPH& corner_detailed_graph(std::size_t i);
    const KEVO_DETAILED_TIMING_GRAPH& corner_detailed_graph(std::size_t i) const;
    void resize_corners(std::size_t count);

    int get_type() const { return static_cast<int>(m_type_word & 0x1f); }
    void set_type(int type) { m_type_word = (m_type_word & ~0x1fu) | (static_cast<std::uint32_t>(type) & 0x1f); }
    bool is_constraint() const { return kevo_edge_type_is_constraint(get_type()); }
    std::uint8_t get_flags() const { return m_flags; }
    void set_flags(std::uint8_t flags) { m_flags = flags; }

    const ZAL_INSTANCE_NAME* get_instance_name() const { return m_instance_name; }
    BLIX get_symbol() const { return m_symbol; }
    void set_register(const ZAL_INSTANCE_NAME* name, BLIX symbol);
    bool has_reg_name() const { return m_instance_name != nullptr || !m_symbol.is_null(); }
    std::string get_name() const;
    // The register name and whether it is hierarchical.
    std::string get_register_name(const DAX_ATOM_TIMING_NODE& src, const DAX_ATOM_TIMING_NODE& dst,
                                  bool& hierarchical) const;
    int get_trigger_edge() const;
    static const char* type_name(int type);

    void set_type_from_timing(const DAX_TIMING_MODEL_ENTRY& entry);
    void merge_corners(const DAX_ATOM_TIMING_ARC& src);
    void prepend(const DAX_ATOM_TIMING_ARC& other);
    void append(const DAX_ATOM_TIMING_ARC& other);
    void swap_rise_fall();
    void swap_transitions();
    void reverse();
    void legalize(const std::string& node_name);
    void add_change_node_arcs(const std::string& node_name);
    void set_clock_to_output_register(bool falling, const ZAL_INSTANCE_NAME* name, BLIX symbol);
    void add_comb_arc_to_constraint(const DAX_ATOM_TIMING_ARC& comb_arc);
    void absorb_clock_fanout(const DAX_ATOM_TIMING_ARC& comb_arc, bool keep_min_pulse_width);
    void build_detailed_graphs();

    struct SUMMARY {
        float m_max_rise = DAX_ILLEGAL_DELAY;
        float m_max_fall = DAX_ILLEGAL_DELAY;
        float m_min_rise = DAX_ILLEGAL_DELAY;
        float m_min_fall = DAX_ILLEGAL_DELAY;
        int m_unateness = 0;
        KEVO_DETAILED_TIMING_GRAPH m_detailed;
    };
    static SUMMARY summarize(const CORNER& corner);
    const CORNER& corner_entry(std::size_t i) const;

private:
    std::vector<CORNER> m_corners;
    const ZAL_INSTANCE_NAME* m_instance_name = nullptr;
    BLIX m_symbol;
    std::uint32_t m_type_word = 0;
    std::uint8_t m_flags = 0;
};

struct DAX_EXPORT DAX_ATOM_TIMING_NODE {
    static constexpr std::int64_t ILLEGAL_PORT_ID = -1;

    DAX_ATOM_TIMING_NODE() = default;
    explicit DAX_ATOM_TIMING_NODE(int direction) : m_direction(direction) {}

    // The object by direction: input terminal, output terminal or atom.
    void set_iterm(KRB_ATOM_ITERM* iterm);
    void set_oterm(KRB_ATOM_OTERM* oterm);
    void set_atom(KRB_ATOM_NODE* atom);
    KRB_ATOM_ITERM* get_iterm() const;
    KRB_ATOM_OTERM* get_oterm() const;
    // The node's atom (a terminal's atom for input and output nodes).
    KRB_ATOM_NODE* get_atom() const;
    bool has_object() const { return m_object != nullptr; }

    int get_direction() const { return m_direction; }
    void set_direction(int direction);
    bool is_top_level() const { return m_top_level; }
    void set_top_level(bool on);
    // The end points of a routing element annotated through a block carry
    // the top-level bit without a BCM port id.
    void set_routing_element_end(bool on) { m_top_level = on; }

    std::int64_t m_bcm_port_id = ILLEGAL_PORT_ID;
    std::string m_port_name;
    std::int32_t m_virsk_port_id = -1;
    bool m_visited = false;

private:
    void* m_object = nullptr;
    int m_direction = KEVO_PORT_DIRECTION_INTERNAL;
    bool m_top_level = false;
};

class DAX_EXPORT DAX_ATOM_TIMING_GRAPH {
public:
    static constexpr std::int32_t NONE = -1;

    std::int32_t add_node(const DAX_ATOM_TIMING_NODE& node);
    // The arc is taken by value: a caller done with its own moves it in.
    std::int32_t add_edge(std::int32_t src, std::int32_t dst, DAX_ATOM_TIMING_ARC arc);
    void remove_edge(std::int32_t edge);
    // Removes the node and every edge at it.
    void remove_node(std::int32_t node);

    DAX_ATOM_TIMING_NODE& node(std::int32_t index);
    const DAX_ATOM_TIMING_NODE& node(std::int32_t index) const;
    DAX_ATOM_TIMING_ARC& arc(std::int32_t edge);
    const DAX_ATOM_TIMING_ARC& arc(std::int32_t edge) const;
    std::int32_t edge_src(std::int32_t edge) const;
    std::int32_t edge_dst(std::int32_t edge) const;

    // Edge indices in chain (insertion) order.
    std::vector<std::int32_t> fanout(std::int32_t node) const;
    std::vector<std::int32_t> fanin(std::int32_t node) const;
    // The same without a copy: the chain's length, whether it has an edge,
    // and a call for each edge in chain order (the graph unchanged meanwhile).
    std::size_t fanout_size(std::int32_t node) const;
    std::size_t fanin_size(std::int32_t node) const;
    bool has_fanout(std::int32_t node) const;
    template <class VISIT>
    void for_each_fanout(std::int32_t node, VISIT&& visit) const
    {
        for (std::int32_t e = live_node(node).m_out_head; e != NONE; e = m_edges[e].m_out_next) visit(e);
    }
    template <class VISIT>
    void for_each_fanin(std::int32_t node, VISIT&& visit) const
    {
        for (std::int32_t e = live_node(node).m_in_head; e != NONE; e = m_edges[e].m_in_next) visit(e);
    }
    // The first edge of the node's fan-out chain with that destination and
    // type (NONE when none). Looked up through an index of the edges by
    // (source, destination), so a port of high fan-out costs no chain walk.
    std::int32_t find_fanout_edge(std::int32_t node, std::int32_t destination, int type) const;
    // The edges from the source to the destination, in fan-out chain
    // order: the first (NONE when none), then each one's next.
    std::int32_t first_edge_between(std::int32_t src, std::int32_t dst) const;
    std::int32_t next_edge_between(std::int32_t edge) const { return live_edge(edge).m_pair_next; }
    // Live indices in index order.
    std::vector<std::int32_t> nodes() const;
    std::vector<std::int32_t> edges() const;
    std::size_t num_nodes() const;
    std::size_t num_edges() const;
    // Whether the index names a slot that is in use.
    bool is_live_node(std::int32_t index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < m_nodes.size() && !m_nodes[index].m_free;
    }
    bool is_live_edge(std::int32_t index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < m_edges.size() && !m_edges[index].m_free;
    }
    // The number of node and edge slots, free ones included (a walk over
    // the slots that skips the free ones visits what nodes() and edges()
    // list, without a list of its own).
    std::size_t num_node_slots() const { return m_nodes.size(); }
    std::size_t num_edge_slots() const { return m_edges.size(); }

    bool is_finalized() const { return m_finalized; }
    void finalize() { m_finalized = true; }

    // Before a graph is handed to the builder (dax_atom_timing_graph_handover.cpp):
    // MIRADONTE (family codes 15, 47) core transfers swap the transitions of
    // arcs at inverted terminals, while "a2t_hack_core_transfers" is on.
    void apply_terminal_inversions(int family_code);
    // Every clock-buffer atom must own a minimum-period self-loop, while
    // "j4h4_mz_dcm_support_min_period_arc" is on.
    void check_clkbuf_min_period_arcs() const;

    // The slot and index arrays of a graph, emptied, with their capacity:
    // a thread that builds one graph after another hands them on instead
    // of allocating them anew for each.
    class STORAGE;
    // Takes the storage's arrays for this empty graph; gives this graph's
    // arrays, emptied, to the storage (the graph is empty after).
    void adopt_storage(STORAGE& storage);
    void release_storage(STORAGE& storage);

private:
    struct NODE_SLOT {
        DAX_ATOM_TIMING_NODE m_node;
        std::int32_t m_out_head = NONE, m_out_tail = NONE, m_in_head = NONE, m_in_tail = NONE;
        bool m_free = false;
    };
    struct EDGE_SLOT {
        std::int32_t m_src = NONE, m_dst = NONE;
        DAX_ATOM_TIMING_ARC m_arc;
        std::int32_t m_out_next = NONE, m_out_prev = NONE, m_in_next = NONE, m_in_prev = NONE;
        // The other edges of the same (source, destination), in chain order.
        std::int32_t m_pair_next = NONE, m_pair_prev = NONE;
        bool m_free = false;
    };
    // One (source, destination) of the edge index: the first and last of
    // its edges (NONE, NONE once they are all gone; the key stays until the
    // table grows).
    struct PAIR_SLOT {
        std::uint64_t m_key = PAIR_EMPTY;
        std::int32_t m_head = NONE, m_tail = NONE;
    };
    static constexpr std::uint64_t PAIR_EMPTY = ~std::uint64_t{0};
    static std::uint64_t pair_key(std::int32_t src, std::int32_t dst)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(src)) << 32) | static_cast<std::uint32_t>(dst);
    }
    const NODE_SLOT& live_node(std::int32_t index) const;
    const EDGE_SLOT& live_edge(std::int32_t index) const;
    // The slot of the key, or the empty slot where it would go; the table
    // is never full.
    std::size_t find_pair_slot(std::uint64_t key) const;
    void link_pair(std::int32_t edge);
    void unlink_pair(std::int32_t edge);
    void grow_pairs();
    void swap_arrays(STORAGE& storage);
    void clear_arrays();

    std::vector<NODE_SLOT> m_nodes;
    std::vector<EDGE_SLOT> m_edges;
    std::vector<std::int32_t> m_free_nodes;
    std::vector<std::int32_t> m_free_edges;
    // Open addressing with linear probing, a power of two in size, at most
    // half of it holding keys.
    std::vector<PAIR_SLOT> m_pairs;
    std::size_t m_pair_keys = 0;
    bool m_finalized = false;

public:
    class STORAGE {
        friend class DAX_ATOM_TIMING_GRAPH;
        std::vector<NODE_SLOT> m_nodes;
        std::vector<EDGE_SLOT> m_edges;
        std::vector<std::int32_t> m_free_nodes;
        std::vector<std::int32_t> m_free_edges;
        std::vector<PAIR_SLOT> m_pairs;
    };
};

// Text of the graph for debugging (dot files).
// The name of a port: its stored name, else the block's port name of its
// port id through `virsk_port_name` (may be empty), else `name` unchanged.
DAX_EXPORT void dax_timing_port_name(const DAX_ATOM_TIMING_NODE& node,
                                     const std::function<std::string(std::int32_t)>& virsk_port_name,
                                     std::string& name);
DAX_EXPORT std::string dax_timing_node_label(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t index,
                                             const std::function<std::string(std::int32_t)>& virsk_port_name);
DAX_EXPORT const char* dax_dot_edge_style(int type, int unateness);
DAX_EXPORT std::string dax_timing_graph_dot(const DAX_ATOM_TIMING_GRAPH& graph, std::size_t corner,
                                            const std::function<std::string(std::int32_t)>& virsk_port_name);
