#pragma once
// The timing-netlist builder of the MIRADONTE family (family codes 15 and
// 47): the base builder plus the clock paths the family's periphery
// compensates in hardware (IOPLL feedback, clock-phase alignment, I/O
// 12-lane output phases and DQS delays, transceiver PLL loops), clock
// uncertainty of its PLLs, clock buffers and I/O registers from the
// family's clock-uncertainty DAG, edge breaks inside transceiver blocks and
// the timing of its I/O buffers.
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;
class ROZ_EDGE;
class ROZ_NODE;
class ZEB_DAG_NODE;
class ZEB_MICRO_TNODES_DAG;

class DAX_EXPORT DAX_ROZ_BUILDER_MIRADONTE : public DAX_ROZ_BUILDER {
public:
    // A compensation routine: (builder, atom, corner index).
    using ROUTINE = void (*)(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom, int corner);

    explicit DAX_ROZ_BUILDER_MIRADONTE(const ARGS& args);
    ~DAX_ROZ_BUILDER_MIRADONTE() override;

    // The base build, then the transceiver edge breaks of the listed atoms.
    void build_or_update_roz_netlist(const std::vector<KRB_ATOM_NODE*>& atoms, ROZ_NETLIST_ATOM_DELETOR* deleter,
                                     bool reorder) override;
    // Clock uncertainty by atom type; nothing with jitter off or in update
    // mode.
    void update_family_timing_for_atom(KRB_ATOM_NODE* atom) override;
    bool has_family_timing(const KRB_ATOM_NODE* atom) const override;
    bool requires_compensation_update(const KRB_ATOM_NODE* atom) const override;
    // Each listed atom's compensation routine for one corner; atoms no block
    // visit covered are skipped.
    void post_process_atoms(const std::vector<KRB_ATOM_NODE*>* atoms, int corner) override;
    void annotate_input_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph) override;
    void annotate_output_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph) override;
    // Update mode: an I/O 12-lane output into an output buffer whose input
    // node has one driver gets that driver's edge instead (its delays
    // cleared for the corner).
    ROZ_EDGE* create_register_output_edge(KRB_ATOM_NODE* source_atom, KRB_ATOM_NODE* destination_atom,
                                          ROZ_NODE* source_node, ROZ_NODE*& destination_node, int corner) override;

    // The family's switches, read when the builder is made.
    struct FAMILY_SWITCHES {
        bool m_gpio_jitter = false;          // a2t_enable_miradonte_gpio_jitter
        bool m_hssi_pll_jitter = true;       // a2t_enable_miradonte_hssi_pll_jitter
        bool m_dcm_jitter = true;            // a2t_enable_miradonte_dcm_jitter
        bool m_cascading_pll_jitter = true;  // e10_add_jitter_cascading_pll
        bool m_dump_iopll_paths = false;     // a2t_mz_dump_iopll_feedback_path_delays
        bool m_disable_cpa = false;          // a2t_disable_miradonte_cpa_compensation
        bool m_cpa_verbose = false;          // a2t_cpa_debug_msg_verbose
        bool m_cpa_remove_common = true;     // a2t_remove_common_clock_min_max_for_cpa
        bool m_ie_partial_core_route = true; // dax_mz_ie_on_partial_core_clock_route
        bool m_disable_io12lane = false;     // a2t_disable_miradonte_io12lane_compensation
        bool m_ie_missing_io48_edge = true;  // a2t_ie_on_missing_io48_buffer_edge
        bool m_disable_lc_pll = false;       // a2t_disable_update_miradonte_lc_pll_timing
        bool m_dump_hssi_paths = false;      // a2t_mz_dump_hssi_pll_feedback_path_delays
        bool m_lc_pll_debug = false;         // a2t_update_miradonte_lc_pll_timing_debug
        bool m_cut_unconnected_fanins = true; // a2t_hssi_cut_unconnected_fanin_edges_enabled
        bool m_cut_refclk_mux_fanins = true; // a2t_hssi_cut_refclk_mux_unconnected_fanin_edges
    };
    const FAMILY_SWITCHES& get_family_switches() const { return m_family_switches; }

    // The routine of an atom type (914 IOPLL, 920 tile control, 911 I/O
    // 12-lane, 895 LC PLL, 831 fPLL, 892 channel PLL); null for any other.
    static ROUTINE compensation_routine_for(int atom_type);

    // ---- clock uncertainty (dax_roz_builder_miradonte_jitter.cpp) -----------
    // Loads the clock-uncertainty DAG and selects the first corner's branch
    // once per builder.
    void ensure_micro_tnodes_dag();
    std::pair<ZEB_MICRO_TNODES_DAG*, ZEB_DAG_NODE*> load_clock_uncertainty_dag();
    ZEB_DAG_NODE* get_micro_tnodes_node() const { return m_micro_tnodes_dag; }
    void add_clkbuf_jitter(KRB_ATOM_NODE* atom);
    bool is_hssi_clock_buffer(const KRB_ATOM_NODE* atom) const;
    void add_gpio_register_uncertainty(KRB_ATOM_NODE* atom);
    // The keys of a pass's operating conditions: temperature, voltage and
    // speed grade.
    static std::string temperature_key(int celsius);
    static std::string voltage_key(int voltage_enum, int millivolts);
    static std::string speed_key(int speed_grade);
    // Whether a clock buffer's block type is a transceiver tile's
    // ("cc_dcm_h_") rather than an I/O tile's ("cc_dcm_io_").
    static bool clock_buffer_type_is_hssi(const std::string& type_name);
    // A jitter of `ps` as the record's plus and minus values: halves
    // truncated toward zero.
    static std::pair<int, int> jitter_halves(int ps) { return {ps / 2, -(ps / 2)}; }
    // Adds the node's jitter record unless the same record is there.
    void add_jitter_record(ROZ_NODE* node, int name_code, int type_code, int ps);

    // ---- I/O buffers (dax_roz_builder_miradonte_buffers.cpp) ------------------
    // The edge input -> output of two terminals of a buffer; found, or made
    // when `create` allows it.
    ROZ_EDGE* get_or_create_data_edge(KRB_ATOM_ITERM* input, KRB_ATOM_OTERM* output, ROZ_NODE*& src, ROZ_NODE*& dst,
                                      bool create);
    void widen_input_buffer_delays(KRB_ATOM_NODE* atom, ROZ_EDGE* edge);
    // The widening in ps of a pad's group and setting codes; 0 for none.
    static int input_buffer_widening_ps(int group_code, int setting_code);
    void insert_common_int_node(KRB_ATOM_NODE* atom, KRB_ATOM_ITERM* data_input, bool data_input_counts);
    void copy_data_fanin_to_enable_node(ROZ_NODE* data_node, ROZ_NODE* enable_node);
    // The input transitions of every entry exchanged (the buffer sees the
    // complement of its data); the sense becomes non-unate.
    static void swap_aiot_input_transitions(DAX_EDGE_CORNERS& entries);

    // ---- compensation helpers (dax_roz_builder_miradonte_comp.cpp) ----------
    // The named node of an atom's timing cell; null without one.
    ROZ_NODE* find_cell_node(const KRB_ATOM_NODE* atom, const std::string& name) const;
    // One edge's delays of a corner replaced (the base builder's).
    using DAX_ROZ_BUILDER::set_edge_delays;
    // The path's delays summed for the corner, in seconds.
    DAX_TRANSITION_DELAYS sum_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner) const;
    void dump_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner) const;
    ROZ_NODE* find_tile_node(const KRB_ATOM_NODE* tile_control, const std::string& name) const;

private:
    void annotate_output_buffer_output(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph, bool tolerated,
                                       std::int32_t data_arc, std::int32_t enable_arc, KRB_ATOM_OTERM* out);

    FAMILY_SWITCHES m_family_switches;
    ZEB_MICRO_TNODES_DAG* m_zeb_micro_tnodes_dag = nullptr;
    ZEB_DAG_NODE* m_micro_tnodes_dag = nullptr;
    // Atoms whose register uncertainty is added.
    std::unordered_set<int> m_gpio_done;
};

// The PLL experts: what the jitter look-up reads of one PLL atom.
class DAX_EXPORT DAX_MIRADONTE_PLL_EXPERT {
public:
    explicit DAX_MIRADONTE_PLL_EXPERT(KRB_ATOM_NODE* atom) : m_atom(atom) {}
    virtual ~DAX_MIRADONTE_PLL_EXPERT();
    virtual ZEB_MICRO_TNODES_ENUM get_micro_tnode_block() const = 0;
    virtual int get_m_counter() const = 0;
    virtual int get_output_c_counter(const KRB_ATOM_OTERM* output) const = 0;
    // 3 high, 2 medium, any other low.
    virtual int get_bandwidth_mode() const = 0;
    virtual bool is_pll_clock_output(const KRB_ATOM_OTERM* output) const = 0;
    virtual bool is_pll_refclk_input(const KRB_ATOM_ITERM* input) const = 0;
    virtual bool is_fractional() const = 0;
    KRB_ATOM_NODE* get_atom() const { return m_atom; }

protected:
    KRB_ATOM_NODE* m_atom;
};

#define DAX_MIRADONTE_DECLARE_EXPERT(NAME)                                                 \
    class DAX_EXPORT NAME : public DAX_MIRADONTE_PLL_EXPERT {                             \
    public:                                                                                \
        using DAX_MIRADONTE_PLL_EXPERT::DAX_MIRADONTE_PLL_EXPERT;                          \
        ZEB_MICRO_TNODES_ENUM get_micro_tnode_block() const override;                      \
        int get_m_counter() const override;                                                \
        int get_output_c_counter(const KRB_ATOM_OTERM* output) const override;             \
        int get_bandwidth_mode() const override;                                           \
        bool is_pll_clock_output(const KRB_ATOM_OTERM* output) const override;             \
        bool is_pll_refclk_input(const KRB_ATOM_ITERM* input) const override;              \
        bool is_fractional() const override;                                               \
    };
DAX_MIRADONTE_DECLARE_EXPERT(DAX_MIRADONTE_IOPLL_EXPERT)
DAX_MIRADONTE_DECLARE_EXPERT(DAX_MIRADONTE_FPLL_EXPERT)
DAX_MIRADONTE_DECLARE_EXPERT(DAX_MIRADONTE_LCPLL_EXPERT)
DAX_MIRADONTE_DECLARE_EXPERT(DAX_MIRADONTE_CMU_CDR_EXPERT)
#undef DAX_MIRADONTE_DECLARE_EXPERT

// Reference-clock and output jitter of one PLL.
DAX_EXPORT void add_pll_jitter(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* pll,
                               const DAX_MIRADONTE_PLL_EXPERT& expert);

// Compensation routines (builder, atom, corner).
DAX_EXPORT void update_miradonte_pll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom,
                                                     int corner);
DAX_EXPORT void update_miradonte_tile_ctrl_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom,
                                                           int corner);
DAX_EXPORT void update_miradonte_io12lane_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom,
                                                          int corner);
DAX_EXPORT void update_miradonte_lc_pll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom,
                                                        int corner);
DAX_EXPORT void update_miradonte_fpll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom,
                                                      int corner);
DAX_EXPORT void update_miradonte_cmu_pll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom,
                                                         int corner);

// Adds the clock network's routing delay, from the tree root down to the
// clock buffer, to the common portion of a tile control's clock paths.
DAX_EXPORT void dax_add_dcm_routing_delay(DAX_ROZ_BUILDER_MIRADONTE& builder, const KRB_ATOM_ITERM* input,
                                          DAX_TRANSITION_DELAYS& common, int corner);

// Transceiver helpers (dax_roz_builder_miradonte_hssi.cpp): the path with
// the fewest edges from `source` to `sink`, searched backwards from the
// sink, in signal order; empty when the source is not reached.
DAX_EXPORT std::vector<ROZ_EDGE*> dax_find_shortest_path(ROZ_NETLIST* netlist, ROZ_NODE* sink, ROZ_NODE* source);
// The scalar compensation of a path delay: every minimum -max R->R, every
// maximum -min R->R.
DAX_EXPORT DAX_TRANSITION_DELAYS dax_miradonte_scalar_compensation(const DAX_TRANSITION_DELAYS& path);
// The transceiver edge breaks of an atom after the base build.
DAX_EXPORT void dax_miradonte_break_hssi_edges(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom);
DAX_EXPORT void break_cgb_unused_clock_edges(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom);
DAX_EXPORT void break_lc_pll_non_feedback_fanouts(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom);
DAX_EXPORT void break_channel_pll_output_fanins(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom);
DAX_EXPORT void break_channel_pll_output_fanins_b(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom);
DAX_EXPORT void break_stray_output_fanins(ROZ_NETLIST* netlist, const KRB_ATOM_OTERM* output);
DAX_EXPORT void break_unconnected_fanins(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom);
DAX_EXPORT void break_fpll_refclk_foreign_fanins(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom, ROZ_NODE* refclk);
DAX_EXPORT void break_pma_if_hclk_by2_edges(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom);
