#pragma once
// The edge-skip decision of cell annotation: whether an arc of a block's
// timing graph is left out before the graph reaches the timing netlist.
// The rules look at the atoms at both ends, their ports and the arc type;
// a few arcs that must never occur stop the compile. Free functions, with
// no state but the switches read at load and once-only banners.
#include "vlg_virsk/virsk_ids.h"
#include "vrl/dax/dax_export.h"

#include <cstdint>

class DAX_ATOM_TIMING_ARC;
class DAX_ATOM_TIMING_GRAPH;
class KRB_ATOM_NODE;

// 0 when the name starts with "cmu_", otherwise the sign (-1 or 1) of the
// comparison of its first characters with "cmu_"; a shorter name that
// matches as far as it goes ("cmu") compares as smaller. A null name is
// treated as empty.
DAX_EXPORT int dax_compare_with_cmu_prefix(const char* name);

// Switches of "veltrim.ini", read when the library loads.
struct DAX_EDGE_SKIP_SWITCHES {
    bool cut_lutmask_ignorant_arcs = true;      // a2t_mz_cut_lutmask_ignorant_arcs
    bool cut_false_arith_arcs = true;           // a2t_mz_cut_false_arith_arcs
    bool cut_false_pma_tx_pma_clk_arcs = true;  // a2t_mz_cut_false_pma_tx_pma_clk_arcs
    bool cut_false_cdr_feedback_arcs = true;    // a2t_mz_cut_false_cdr_feedback_arcs
    bool cut_false_clock_arcs = false;          // a2t_mz_cut_false_clock_arcs
    bool dump_bcm_supported_atom_messages = false; // a2t_dump_bcm_supported_atom_messages
};
DAX_EXPORT const DAX_EDGE_SKIP_SWITCHES& dax_edge_skip_switches();
// Tests: read the switches again and forget which banners were printed.
DAX_EXPORT void dax_edge_skip_reload_for_test();

// One candidate edge src -> dst of `graph` with its arc. `atom` is the atom
// of the destination node; `carry_in_port_id` the block's carry input;
// `clock_related` whether the arc type is clock-related. True when the edge
// is to be left out. Clock-buffer arcs between atoms (unless
// "a2t_mz_cut_false_clock_arcs" is on) and combinational self loops are
// internal errors. Not called for ASYNC arcs.
DAX_EXPORT bool dax_skip_atom_timing_arc(const KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph,
                                         std::int32_t src, std::int32_t dst, const DAX_ATOM_TIMING_ARC& arc,
                                         VIRSK_PORT_ID carry_in_port_id, bool clock_related);

// The single rules, each true when the edge is to be dropped (switches and
// atom types as dax_skip_atom_timing_arc applies them are the caller's).
DAX_EXPORT bool dax_is_false_arith_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst);
DAX_EXPORT bool dax_is_lutmask_ignorant_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst,
                                            VIRSK_PORT_ID carry_in_port_id);
// An address-to-data or clock-to-data arc of a LUTRAM that the block
// netlist should not report: posted as a debug line and dropped.
DAX_EXPORT bool dax_is_invalid_lutram_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst,
                                          const DAX_ATOM_TIMING_ARC& arc);
DAX_EXPORT bool dax_skip_clkbuf_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst);
// Internal error for a clock-buffer arc between two atoms.
DAX_EXPORT void dax_check_clkbuf_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst);
// Internal error for a combinational arc from a node to itself.
DAX_EXPORT void dax_report_comb_self_edge(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t node);
