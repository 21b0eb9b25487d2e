#pragma once
// The family's timing-netlist builder as delay annotation drives it. The
// driver makes one per pass through the pass seam, sets its family
// settings, hands it to the cell work objects through the builder context
// and finally lets it build or update the timing netlist.
#include "vrl_roz/kevo_timing_edge_delays.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_atom_id_bits.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_roz_netlist_writer.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_timing_model.h"
#include "vrl_morek/morek_clock_info.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CMP_FACADE;
class HEP_ATOM_IO;
class HEP_DEV_MOLP_WAPL_UTIL;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class ROZ_NETLIST;
class ROZ_NETLIST_ATOM_DELETOR;
class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;
class KSH_BOUNDARY_PORT_MANAGER;
class THR_MUTEX;
class DAX_ATOM_TIMING_GRAPH;
class KEVO_DETAILED_TIMING_GRAPH;
class DAX_PHYSICAL_TIMING_DELAY_CACHE;
class ROZ_EDGE;
class ROZ_NODE;
class ROZ_PLL_CLOCK_INFO;
class DAX_LAB_TIMING_CACHE;
struct DAX_EDGE_CORNERS;
struct DAX_TRANSITION_DELAYS;
class DAX_ATOM_TIMING_ARC;

// What a family builder is constructed from.
struct DAX_ROZ_BUILDER_RECORD {
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    ROZ_NETLIST* m_netlist = nullptr;
    CMP_FACADE* m_facade = nullptr;
    std::vector<ROZ_TIMING_MODEL> m_timing_models;
    bool m_update = false;            // update an existing netlist
    bool m_routing_in_scope = false;  // the pass annotates routing: IC edges are made, latches converted
};

// What the caller of a block visit knows of the block.
struct DAX_BLOCK_CORNER_RECORD {
    // Whether the factors below hold min/max spread factors.
    bool m_has_spread = false;
    // Two sets: late factor L, a value the builder does not read, early
    // factor for rising outputs, early factor for falling outputs.
    float m_spread[2][4] = {{1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}};
};
struct DAX_BLOCK_CONTEXT {
    // Empty, or one record per corner.
    std::vector<DAX_BLOCK_CORNER_RECORD> m_corners;
    // The block's design snapshot; none when the bytes are empty.
    std::string m_snapshot_name;
    std::string m_snapshot;
};

class DAX_EXPORT DAX_ROZ_BUILDER {
public:
    // The two family builders.
    enum FAMILY_KIND {
        MIRADONTE, // family codes 15, 47
        KORVEL,    // family codes 25, 45
    };

    using ARGS = DAX_ROZ_BUILDER_RECORD;

    // A builder that only carries the family settings (no timing netlist).
    DAX_ROZ_BUILDER();
    // A builder of the record's timing netlist: one corner per timing model.
    explicit DAX_ROZ_BUILDER(const ARGS& args);
    virtual ~DAX_ROZ_BUILDER();
    DAX_ROZ_BUILDER(const DAX_ROZ_BUILDER&) = delete;
    DAX_ROZ_BUILDER& operator=(const DAX_ROZ_BUILDER&) = delete;

    // Builds or updates the timing-netlist objects of the atoms (null entries
    // skipped) that no block visit covered, makes the interconnect edges,
    // runs the family post-processing per corner and converts latches; the
    // deleter (may be null) marks a rebuild; with `reorder` the netlist is
    // laid out cell by cell.
    virtual void build_or_update_roz_netlist(const std::vector<KRB_ATOM_NODE*>& atoms,
                                             ROZ_NETLIST_ATOM_DELETOR* deleter, bool reorder);
    // The family's own timing of an atom after its cell timing is made.
    virtual void update_family_timing_for_atom(KRB_ATOM_NODE* atom) = 0;
    // Whether update_family_timing_for_atom may do anything for the atom
    // (the base cannot tell: true). A block whose atoms have none, and no
    // clocked timing, commits without the builder context's lock.
    virtual bool has_family_timing(const KRB_ATOM_NODE* atom) const;
    virtual bool requires_compensation_update(const KRB_ATOM_NODE* atom) const;
    // The base has nothing to post-process: a non-empty list is an internal
    // error.
    virtual void post_process_atoms(const std::vector<KRB_ATOM_NODE*>* atoms, int corner);
    virtual void annotate_input_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph);
    virtual void annotate_output_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph);
    // Asked in update mode when a register's clock-to-output edge is
    // missing; may replace `output_node`. Null: no substitute.
    virtual ROZ_EDGE* create_register_output_edge(KRB_ATOM_NODE* clock_atom, KRB_ATOM_NODE* output_atom,
                                                  ROZ_NODE* clock_node, ROZ_NODE*& output_node, int corner);
    // A boundary port's nodes, flagged as such, joined input -> output by a
    // cleared edge; answers the input's node (the output's without an
    // input); null in update mode and for ports next to a pad's boundary
    // pair.
    virtual ROZ_NODE* create_boundary_port_nodes(KRB_ATOM_NODE* atom);

    // The timing nodes, cell edges and register constraints of one block's
    // atom timing graph (dax_roz_builder_visit.cpp).
    void visit_timing_for_bcm(const DAX_ATOM_TIMING_GRAPH& graph, const DAX_BLOCK_CONTEXT& context);
    // The visit in two steps: the plan reads only the graph, the context
    // and the builder's settings (so blocks may make theirs concurrently);
    // the commit writes the timing netlist. The plan refers to the graph and
    // the context, which must outlive it.
    struct VISIT_PLAN;
    struct VISIT_PLAN_DELETER {
        void operator()(VISIT_PLAN* plan) const;
    };
    using VISIT_PLAN_PTR = std::unique_ptr<VISIT_PLAN, VISIT_PLAN_DELETER>;
    VISIT_PLAN_PTR plan_visit(const DAX_ATOM_TIMING_GRAPH& graph, const DAX_BLOCK_CONTEXT& context) const;
    // The commit, for a caller that holds the builder context's mutex.
    void commit_visit(const VISIT_PLAN& plan);
    // The commit while other threads commit their blocks through the same
    // builder context (`mutex` is its mutex, not held by the caller): when
    // writes_cells_unlocked, the block's nodes and combinational cell edges
    // are written without the mutex (they belong to the block's atoms, which
    // no other block holds) and only the registers' constraints and the
    // atoms' own steps wait for it; otherwise the whole commit holds it. A
    // block with neither registers nor family timing takes no lock at all.
    void commit_visit_with_others(const VISIT_PLAN& plan, THR_MUTEX* mutex);
    // Block commits so far that took the mutex.
    std::uint64_t get_locked_commits() const { return m_locked_commits.load(std::memory_order_relaxed); }
    // A build pass into a netlist that takes concurrent writes, a visit
    // without a design snapshot, virtual pins or I/O buffers, no detailed
    // timing graphs and no visit banners.
    bool writes_cells_unlocked(const VISIT_PLAN& plan) const;
    // An atom no block visit covered must be allowed to lack timing arcs;
    // a second call for an atom does nothing.
    void check_atom_timing_arcs(KRB_ATOM_NODE* atom);
    // The same check in steps, for callers that check many atoms beside
    // other threads: the claim marks the atom's cell timing as made (any
    // thread, no lock; false when it was marked already, and then there is
    // nothing more to do); whether the atom may lack arcs
    // (dax_zero_arcs_allowed, any thread, no lock); the finish, which
    // reports an atom that may not or writes the atom's own timing, and
    // needs what check_atom_timing_arcs needs (the builder context's
    // mutex). The one-argument finish asks dax_zero_arcs_allowed itself. An
    // atom claimed but never finished (an earlier atom's check failed) is
    // given back, as if it had not been claimed.
    bool claim_atom_timing_arcs_check(KRB_ATOM_NODE* atom);
    void finish_atom_timing_arcs_check(KRB_ATOM_NODE* atom);
    void finish_atom_timing_arcs_check(KRB_ATOM_NODE* atom, bool zero_arcs_allowed);
    void give_back_atom_timing_arcs_check(const KRB_ATOM_NODE* atom);

    // What the per-atom dispatch does with an atom type.
    enum ATOM_ACTION : int {
        ACTION_NOTHING,
        ACTION_BOUNDARY_PORT,
        ACTION_INPUT_BUFFER,
        ACTION_OUTPUT_BUFFER,
        ACTION_PAD,
        ACTION_BLOCK_ONLY, // only a block visit can time it
        ACTION_UNSUPPORTED,
    };
    static ATOM_ACTION get_atom_action(int atom_type);
    // Whether an I/O buffer sits in an IO48 tile, whose buffers only a block
    // visit can time.
    bool is_io48_related(const KRB_ATOM_NODE* atom) const;
    // Atom bit 41, where legal.
    static bool is_virtual_io(const KRB_ATOM_NODE* atom);

    ROZ_NETLIST* get_netlist() const { return m_netlist; }
    int get_family_code() const { return m_family_code; }
    bool is_miradonte() const { return m_family_code == 15 || m_family_code == 47; }
    bool update_roz_only() const { return m_writer.update_roz_only(); }
    // Whether the whole pass updates an existing netlist. Unlike
    // update_roz_only(), which a register visit switches per corner while
    // it holds the builder's lock, this never changes during the pass: a
    // block that decides without the lock asks this one.
    bool is_update_pass() const { return m_update_pass; }
    bool builds_connectivity() const { return m_build_connectivity; }
    std::size_t num_corners() const { return m_corners.size(); }
    int get_internal_corner(std::size_t corner) const;
    DAX_PHYSICAL_TIMING_DELAY_CACHE* get_delay_cache(std::size_t corner) const;
    // The timing model (dat_timing_models) of a corner.
    int get_corner_model(std::size_t corner) const;
    // Adds the delay of the pad's I/O delay chain to a buffer edge
    // (dax_io_delay_chains.h).
    void add_io_delay_chain_delays(ROZ_EDGE* edge, int input_port_type, const KRB_ATOM_NODE* atom);
    DAX_ROZ_NETLIST_WRITER& get_writer() { return m_writer; }
    bool is_cell_supported(int atom_id) const;
    // An atom timed on its own, outside any block (a core register or LUT
    // not placed yet): its terminals' nodes are its own, as a pipelining
    // register's in the routing are.
    void mark_timed_alone(int atom_id) { m_timed_alone.set(static_cast<std::uint32_t>(atom_id)); }
    bool is_timed_alone(int atom_id) const { return m_timed_alone.test(static_cast<std::uint32_t>(atom_id)); }

    // Switches of the builder, read when it is made.
    struct SWITCHES {
        int m_hold_reduction = 0;               // roz_global_hold_reduction (ps)
        bool m_bypass_missing_pulse_ie = false; // dax_bypass_missing_pulse_ie
        bool m_dump_before_convert_latches = false;
        bool m_dump_after_convert_latches = false;
        bool m_force_true_latch_support = false;
        bool m_dump_bcm_messages = false;       // a2t_dump_bcm_supported_atom_messages
        bool m_strict_timing_checks = false;    // enable_strict_timing_checks
        bool m_enable_tborrow = true;           // a2t_enable_miradonte_tborrow
        bool m_debug_tdq_min_max = false;
        bool m_fix_lutram_nff = false;          // a2t_utpl_fix_lutram_nff_deprecated
        bool m_detailed_timing = false;         // virsk_enable_detailed_timing_flow
        bool m_debug_msgs = false;              // a2t_debug_msgs
        bool m_crpr_pre_route = false;          // dax_enable_crpr_pre_route
        bool m_utpl_ff_delay_hack = false;      // korvel_ea_utpl_ff_delay_hack
        bool m_verify_cache_unateness = false;  // dax_verify_cache_unateness
    };
    const SWITCHES& get_switches() const { return m_switches; }

    bool get_jitter() const { return m_jitter; }
    void set_jitter(bool on) { m_jitter = on; }
    // KORVEL: IOPLL compensation adjustment in ps.
    int get_iopll_compensation_ps() const { return m_iopll_compensation_ps; }
    void set_iopll_compensation_ps(int ps) { m_iopll_compensation_ps = ps; }
    // MIRADONTE: the I/O atom utility; the builder owns it.
    HEP_ATOM_IO* get_io_util() const { return m_io_util.get(); }
    void set_io_util(HEP_ATOM_IO* util);
    // The device utility that maps routing global ids to the block ports
    // they enter or leave by; may be empty.
    HEP_DEV_MOLP_WAPL_UTIL* get_molp_wapl_util() const { return m_molp_wapl_util.get(); }
    void set_molp_wapl_util(std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> util) { m_molp_wapl_util = std::move(util); }
    // The LAB timing cache the physical timing interface made for the pass;
    // the builder shares it (empty until set).
    const std::shared_ptr<DAX_LAB_TIMING_CACHE>& get_lab_timing_cache() const { return m_lab_timing_cache; }
    void set_lab_timing_cache(std::shared_ptr<DAX_LAB_TIMING_CACHE> cache) { m_lab_timing_cache = std::move(cache); }

    // ---- PLL clock constraints and clock-path spread (dax_roz_builder_pll.cpp)
    // Stores the clock constraints generated for the atoms (and for the PLLs
    // of outdated clock infos) on the PLL output nodes; nothing in update
    // mode.
    void apply_clock_constraints(const std::vector<KRB_ATOM_NODE*>& atoms);
    // Completes the info from the PLL output the node stands for (phase,
    // time delay) and stores it for the node.
    void add_pll_clock_info(ROZ_NODE* node, ROZ_PLL_CLOCK_INFO& info);
    // KORVEL: a min/max spread of 0.5 % of their delay on the clock paths of
    // the atoms' registers in core blocks.
    void add_psij_spread(const std::vector<KRB_ATOM_NODE*>& atoms);
    MOREK_CLK_CONSTRAINT_GEN& get_clk_constraint_gen() { return m_clk_constraint_gen; }
    HEP_PLL_UTIL& get_pll_util() { return m_pll_util; }
    bool skips_missing_clock_out_node() const { return m_skip_missing_clock_out_node; }

protected:
    // Nodes of atoms the dispatch hands to the periphery rules; the base
    // gives a virtual pin its pin node.
    virtual ROZ_NODE* create_virtual_pin_node(KRB_ATOM_NODE* atom);
    virtual void create_io_buffer_nodes(KRB_ATOM_NODE* atom, bool input);
    virtual void create_pad_nodes(KRB_ATOM_NODE* atom);
    ROZ_NODE* create_terminal_nodes(KRB_ATOM_NODE* atom);
    // The interconnect edge into an input terminal from its source's node.
    virtual void connect_iterm(KRB_ATOM_ITERM* iterm);
    // Periphery nodes (dax_roz_builder_periphery.cpp): an input buffer's
    // input -> output edge; an output buffer's edges to the pad each
    // connected output drives; a pad's node with its direction flags (null
    // for a reserved or terminated pad).
    void build_input_buffer_timing(KRB_ATOM_NODE* atom);
    void build_output_buffer_timing(KRB_ATOM_NODE* atom);
    ROZ_NODE* get_pad_node(KRB_ATOM_NODE* pad);
    // Stores the terminal's clock uncertainty of the first corner as the
    // node's jitter record (0, code, late, early); nothing in update mode.
    void add_io_output_jitter(ROZ_NODE* node, const KRB_ATOM_OTERM* oterm, int code);
    // Positive sense and cleared delays in every corner.
    void reset_edge(ROZ_EDGE* edge);
    // Writes the I/O simulation's delays of the atom's input `input_port_type`
    // on the edge per corner; `fixed`: 0 ps min and 3000 ps max on rise-rise
    // and fall-fall only.
    void annotate_io_edge_from_aiot(ROZ_EDGE* edge, int input_port_type, const KRB_ATOM_NODE* atom, bool fixed);
    // The node an interconnect edge into `iterm` ends on: the terminal's
    // cell node; null when the input has no timing inside its block.
    ROZ_NODE* get_iterm_sink_node(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm);
    // The node an interconnect edge from `oterm` to `iterm` starts at: of
    // the block outputs behind the terminal, the one the route leaves by.
    ROZ_NODE* get_oterm_source_node(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm);
    // The edge timed per corner from the routing hops reaching `iterm`.
    ROZ_EDGE* create_ic_edge(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm, ROZ_NODE* src, ROZ_NODE* dst);
    // The per-atom dispatch of build_or_update_roz_netlist.
    void build_atom_timing(KRB_ATOM_NODE* atom);
    void check_unsupported_atom_type(const KRB_ATOM_NODE* atom, bool block_only) const;
    // Adds the atom (any thread); false when it was there already.
    bool mark_cell_supported(int atom_id);

    // ---- I/O edge timing (dax_roz_builder_io_edges.cpp) ------------------
    // The edge's sense and, per corner, its delays (seconds) and, with the
    // detailed flow, its detailed graph.
    void read_edge_corners(const ROZ_EDGE* edge, DAX_EDGE_CORNERS& out) const;
    void write_edge_corners(ROZ_EDGE* edge, const DAX_EDGE_CORNERS& in);
    // The edge's corners plus the I/O simulation's delays of the atom's
    // input `input_port_type`, written back.
    void annotate_io_edge_from_block(ROZ_EDGE* edge, int input_port_type, int output_port_type,
                                     const KRB_ATOM_NODE* atom);
    // Adds the I/O simulation's delays to every corner entry (nothing when
    // the family has no advanced I/O analysis); on MIRADONTE the sense
    // becomes the atom's own.
    void add_advanced_io_delays(DAX_EDGE_CORNERS& entries, int input_port_type, int output_port_type,
                                const KRB_ATOM_NODE* atom);
    // As the four-argument form, with the sense of the atom's path from
    // `input_port_type` to `output_port_type` on MIRADONTE.
    void annotate_io_edge_from_aiot(ROZ_EDGE* edge, int input_port_type, int output_port_type,
                                    const KRB_ATOM_NODE* atom, bool fixed);
    // Replaces the delays of the existing edge src -> dst for one corner
    // (index into the pass's corners).
    void set_edge_delays(ROZ_NODE* src, ROZ_NODE* dst, const DAX_TRANSITION_DELAYS& delays, int corner);
    // A virtual pin's node: input-flagged for an input pin, output-flagged
    // and fed from its driven input otherwise.
    ROZ_NODE* get_virtual_pin_node(KRB_ATOM_NODE* atom);
    // A new boundary node for the terminal, named after it (a pad beside a
    // boundary port takes the port's name).
    ROZ_NODE* create_boundary_oterm_node(KRB_ATOM_OTERM* oterm);

private:
    struct CORNER;
    struct VISIT;
    struct PLANNED_ARC;
    void plan_cell_arc(const DAX_ATOM_TIMING_GRAPH& graph, const DAX_BLOCK_CONTEXT& context, std::int32_t arc,
                       PLANNED_ARC& out) const;
    void write_cell_arc(const VISIT& visit, const PLANNED_ARC& planned, ROZ_NODE* src, ROZ_NODE* dst,
                        std::uint32_t flags, const DAX_ROZ_NETLIST_WRITER& writer);
    void write_visit_cells(VISIT& visit, const VISIT_PLAN& plan, const DAX_ROZ_NETLIST_WRITER& writer);
    void write_visit_registers_and_atoms(VISIT& visit, const VISIT_PLAN& plan, bool shrink);
    void connect_atoms(const std::vector<KRB_ATOM_NODE*>& atoms);
    void build_clocked_timing(VISIT& visit, std::int32_t clock_node, int corner);
    // `name`, when given, is the terminal node's name built beforehand.
    ROZ_NODE* get_graph_node_timing_node(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t index,
                                         KRB_ATOM_NODE* atom, std::string* name,
                                         const DAX_ROZ_NETLIST_WRITER& writer);
    void create_cell_edge(VISIT& visit, std::int32_t edge, ROZ_NODE* src, ROZ_NODE* dst, std::uint32_t flags);
    void store_detailed_graph(ROZ_EDGE* edge, int corner, const KEVO_DETAILED_TIMING_GRAPH& detailed);
    void verify_lut_arc_with_cache(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t arc, int unateness) const;

    ROZ_NETLIST* m_netlist = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    CMP_FACADE* m_facade = nullptr;
    int m_family_code = 0;
    std::vector<std::unique_ptr<CORNER>> m_corners;
    bool m_build_connectivity = true;
    // Atoms whose cell timing is made, by id; marked by many threads.
    DAX_ATOM_ID_BITS m_cell_supported;
    DAX_ATOM_ID_BITS m_timed_alone;
    std::atomic<std::uint64_t> m_locked_commits{0};
    DAX_ROZ_NETLIST_WRITER m_writer{nullptr};
    // Whether the pass updates an existing netlist (m_writer's mode, which
    // register visits switch for later corners, starts here).
    bool m_update_pass = false;
    // Always in build mode: for the writes made beside other blocks'.
    DAX_ROZ_NETLIST_WRITER m_build_writer{nullptr};
    SWITCHES m_switches;

    bool m_jitter = false;
    int m_iopll_compensation_ps = 0;
    std::unique_ptr<HEP_ATOM_IO> m_io_util;
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> m_molp_wapl_util;
    std::shared_ptr<DAX_LAB_TIMING_CACHE> m_lab_timing_cache;
    MOREK_CLK_CONSTRAINT_GEN m_clk_constraint_gen;
    HEP_PLL_UTIL m_pll_util;
    // a2t_skip_ie_applying_clock_constraint_on_missing_roz_node
    bool m_skip_missing_clock_out_node = false;
    // The PLL output terminal each clock-out node stands for.
    std::unordered_map<std::size_t, const KRB_ATOM_OTERM*> m_clock_out_oterms;
};

// The builder and the mutex (made with thr_mutex_create) that cell work
// objects share while they hand results to it.
struct DAX_ROZ_BUILDER_CONTEXT {
    DAX_ROZ_BUILDER* m_builder = nullptr;
    THR_MUTEX* m_mutex = nullptr;
};

// A block's finished atom timing graph goes to the builder: terminal
// inversions and the clock-buffer minimum-period check first, then the
// block visit while the context's mutex is held.
DAX_EXPORT void dax_hand_over_atom_graph(DAX_ROZ_BUILDER_CONTEXT& sink, DAX_ATOM_TIMING_GRAPH& graph,
                                         const DAX_BLOCK_CONTEXT& context);

// Appends the clock routing-element hops on the way to the interconnect
// edge's input terminal, from its hop up to the tree root; a hop already in
// `visited` ends the walk.
DAX_EXPORT void dax_collect_clock_re_hops(DAX_ROZ_BUILDER* builder, const ROZ_EDGE* edge, std::vector<int>& hops,
                                          std::unordered_set<int>& visited);

// An IC edge's source output terminal has no timing node: whether that is
// acceptable for this connection.
DAX_EXPORT bool dax_missing_source_node_allowed(const DAX_ROZ_BUILDER* builder, const KRB_ATOM_NODE* atom,
                                                const KRB_ATOM_OTERM* oterm, const KRB_ATOM_ITERM* iterm);
// The sense of a pre-route interconnect edge into the terminal.
DAX_EXPORT ROZ_UNATENESS_TYPE dax_ic_edge_unateness(const KRB_ATOM_ITERM* iterm, const KRB_ATOM_OTERM* oterm,
                                                    int family_code);
// Whether an atom no block visit covered may lack timing arcs.
// One edge's eight delays for an internal corner, in seconds; an edge written
// with four values only (the interconnect form: max rise, max fall, min
// rise, min fall) gives them for both transitions into rise and into fall.
DAX_EXPORT DAX_TRANSITION_DELAYS dax_roz_edge_delays(const ROZ_EDGE* edge, int corner);
// The timing database's delay set (same slots, same unset value) as ours.
DAX_EXPORT DAX_TRANSITION_DELAYS dax_transition_delays_from_kevo(const KEVO_TIMING_EDGE_DELAYS& delays);
DAX_EXPORT bool dax_zero_arcs_allowed(const DAX_ROZ_BUILDER* builder, const KRB_ATOM_NODE* atom);

// The index of the block instance the atom lies in; -1 when none is found.
DAX_EXPORT int dax_get_atom_bcm_instance_index(const KRB_ATOM_NODE* atom);
// An I/O buffer connection that stays inside one block instance (an input
// buffer's output or an output buffer's input), unless the source is an
// IO48 tile buffer.
DAX_EXPORT bool dax_is_intra_bcm_buffer_connection(const DAX_ROZ_BUILDER* builder, const KRB_ATOM_OTERM* oterm,
                                                   const KRB_ATOM_ITERM* iterm);
// The terminal drives something (through the hierarchy), or, with
// a2t_bp_aware, the boundary-port manager knows it as driving across a
// partition boundary.
DAX_EXPORT bool dax_oterm_is_connected(const KRB_ATOM_OTERM* oterm);
// Every builder hands the process's boundary-port manager and the switches
// a2t_bp_aware and a2t_debug_msgs to dax_oterm_is_connected when it is made.
DAX_EXPORT void dax_set_oterm_connection_context(KSH_BOUNDARY_PORT_MANAGER* manager, bool bp_aware, bool debug);
// Copies every corner entry of an arc; the sense is its first corner's.
DAX_EXPORT void dax_arc_corners(const DAX_ATOM_TIMING_ARC& arc, DAX_EDGE_CORNERS& out);
