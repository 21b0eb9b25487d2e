#pragma once
// The detailed timing graph of a path piece: how its delay was composed, as
// the arcs a detailed path report shows. A graph holds one or more paths;
// each path is a source node followed by steps (an arc and the node it
// reaches). An empty graph records nothing (exists() is false); setting a
// source or adding an arc starts recording.
//
// Arc slots: min rise-to-rise, min rise-to-fall, min fall-to-rise, min
// fall-to-fall, then the same four for max (the first transition is the
// arc's input, the second its output). Node pairs: (slew in seconds, load)
// for max rise, max fall, min rise, min fall.
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

struct KEVO_DETAILED_TIMING_ARC {
    static constexpr float UNSET = -3.0e38f;
    enum SLOT : int {
        MIN_RR = 0,
        MIN_RF = 1,
        MIN_FR = 2,
        MIN_FF = 3,
        MAX_RR = 4,
        MAX_RF = 5,
        MAX_FR = 6,
        MAX_FF = 7,
    };
    float m_delays[8] = {UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET};
    std::string m_label = "COMB";

    bool operator==(const KEVO_DETAILED_TIMING_ARC& other) const = default;
};

struct KEVO_DETAILED_TIMING_NODE {
    static constexpr float UNSET = -3.0e38f;
    std::pair<float, float> m_slew_load[4] = {{UNSET, UNSET}, {UNSET, UNSET}, {UNSET, UNSET}, {UNSET, UNSET}};
    std::string m_name;
    std::string m_second;
    std::string m_third;

    bool operator==(const KEVO_DETAILED_TIMING_NODE& other) const = default;
};

class KEVO_DETAILED_TIMING_GRAPH {
public:
    struct STEP {
        KEVO_DETAILED_TIMING_ARC m_arc;
        KEVO_DETAILED_TIMING_NODE m_node;
        bool operator==(const STEP& other) const = default;
    };
    struct PATH {
        KEVO_DETAILED_TIMING_NODE m_src;
        std::vector<STEP> m_steps;
        bool operator==(const PATH& other) const = default;
    };

    // Paths whose count a concatenation may reach; further combinations are
    // dropped (a report never shows that many).
    static constexpr std::size_t MAX_PATHS = 64;

    bool exists() const { return !m_paths.empty(); }
    void clear() { m_paths.clear(); }
    // The graph becomes one path that starts at the node.
    void set_src(const KEVO_DETAILED_TIMING_NODE& node);
    // Appends the arc at the end of every path, reaching an unnamed node.
    void append_arc(const KEVO_DETAILED_TIMING_ARC& arc);
    // Appends the arc at the end of every path, reaching the node.
    void append_arc(const KEVO_DETAILED_TIMING_NODE& node, const KEVO_DETAILED_TIMING_ARC& arc);
    // Puts the arc at the start of every path, right behind its source (the
    // node it reaches is a copy of the source).
    void prepend_arc(const KEVO_DETAILED_TIMING_ARC& arc);
    // Concatenates the other graph's paths behind this graph's: every path
    // of this graph continues with the steps of every path of the other
    // (the other's source is this path's last node). An empty side leaves
    // the other side's paths.
    void unsafe_append_paths(const KEVO_DETAILED_TIMING_GRAPH& other);

    const std::vector<PATH>& get_paths() const { return m_paths; }

    // Writes every path: its source, then per step the arc's label, its
    // eight slots in picoseconds ("-" for unset) and the node reached.
    void dump(std::ostream& out) const;

    // Composes each path's arcs transition by transition (max slots by the
    // largest sum, min slots by the smallest) and compares the result with
    // the expected arc's set slots. Every difference beyond the tolerance
    // (seconds) is reported to `out` as one line naming the two labels, the
    // path, the slot and both values. True when nothing differs.
    bool verify_delays(std::ostream& out, const char* label, const char* item,
                       const KEVO_DETAILED_TIMING_ARC& expected, double tolerance) const;

    bool operator==(const KEVO_DETAILED_TIMING_GRAPH& other) const = default;

    // Operations the cell-timing arcs compose their graphs with
    // (kevo_detailed_timing_graph_ops.cpp).

    // Puts the arc at the start of every path, reaching the given node.
    void prepend_arc(const KEVO_DETAILED_TIMING_NODE& node, const KEVO_DETAILED_TIMING_ARC& arc);
    // Appends the other graph's paths as alternatives (up to MAX_PATHS).
    void merge_paths(const KEVO_DETAILED_TIMING_GRAPH& other);
    // Keeps only the path with the largest composed late delay.
    void isolate_critical_paths();
    // Every path continues with every path of the other graph.
    void append_paths(const KEVO_DETAILED_TIMING_GRAPH& other) { unsafe_append_paths(other); }
    // Every path of the other graph continues with every path of this one.
    void prepend_paths(const KEVO_DETAILED_TIMING_GRAPH& other);
    // Reverses every path: its last node becomes the source.
    void transpose();
    // Exchanges the rise-to-fall and fall-to-rise slots of every arc.
    void transpose_delays();
    // Exchanges the min and max slots of every arc.
    void swap_min_max_delays();
    // Keeps only the transfers of one sense: 0 drops the inverting slots of
    // every arc, 1 keeps inverting transfers only on the first arc of each
    // path and non-inverting ones on the rest.
    void constrain_unateness(int unateness);
    // The composed late delay of one path (the largest legal max slot sum),
    // UNSET when no transition passes the whole path.
    float get_path_max_delay(std::size_t path) const;
    // Along every path, a slot whose input transition can no longer occur
    // (no slot of the arcs before it, on the same min or max side, reaches
    // that transition from the path's source) becomes unset.
    void propagate_illegal_transitions();
    // True for an empty graph, and when every path passes at least one
    // transition from its source to its end on the min or the max side.
    bool is_legal() const;

private:
    std::vector<PATH> m_paths;
};
