#pragma once
// The KORVEL family's timing-netlist builder (family codes 25 and 45): the
// base builder plus what the family's periphery clocks compensate in
// hardware (IOPLL feedback, lane output phases and DQS delays, transceiver
// reference clocks and channel dividers), the clock jitter of PLLs and
// transceiver clock sources from the family's clock-uncertainty DAG, and the
// edges of the family's I/O input and output buffers.
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_roz_builder.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class BIG_TIME;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ROZ_EDGE;
class ROZ_NODE;
class ZEB_DAG_NODE;
class ZEB_MICRO_TNODES_DAG;

class DAX_EXPORT DAX_ROZ_BUILDER_KORVEL : public DAX_ROZ_BUILDER {
public:
    // One edge's delays of a corner replaced (the base builder's).
    using DAX_ROZ_BUILDER::set_edge_delays;
    // A compensation routine: (builder, atom, corner index).
    using COMPENSATION_ROUTINE = void (*)(DAX_ROZ_BUILDER_KORVEL*, KRB_ATOM_NODE*, int);

    explicit DAX_ROZ_BUILDER_KORVEL(const ARGS& args);
    ~DAX_ROZ_BUILDER_KORVEL() override;

    void update_family_timing_for_atom(KRB_ATOM_NODE* atom) override;
    bool has_family_timing(const KRB_ATOM_NODE* atom) const override;
    bool requires_compensation_update(const KRB_ATOM_NODE* atom) const override;
    void post_process_atoms(const std::vector<KRB_ATOM_NODE*>* atoms, int corner) override;
    void annotate_input_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph) override;
    void annotate_output_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph) override;

    // The routine of an atom type; null for types without one.
    static COMPENSATION_ROUTINE compensation_routine_for(int atom_type);

    // Loads the clock-uncertainty DAG at the first call.
    void ensure_micro_tnodes_dag();
    ZEB_DAG_NODE* get_micro_tnodes_dag() const { return m_micro_tnodes_dag; }
    // "vlg_<family>_clock_uncertainty" of the netlist's family; the DAG is
    // the caller's.
    std::pair<ZEB_MICRO_TNODES_DAG*, ZEB_DAG_NODE*> load_clock_uncertainty_dag() const;

    // The input terminal's node, the output terminal's node and the edge
    // between them, made when missing (only with `can_create`, never in
    // update mode).
    void get_or_create_data_edge(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm, ROZ_NODE*& src, ROZ_NODE*& dst,
                                 ROZ_EDGE*& edge, bool can_create);
    // Writes a netlist dump for the corner, named `format` with the atom's
    // id in place of its "%i".
    void dump_netlist(const char* format, int atom_id, int corner);
    // The KORVEL IOPLL compensation adjustment, in ps.
    int get_compensation_adjustment_ps() const { return get_iopll_compensation_ps(); }
    KRB_ATOM_NETLIST* get_atom_netlist() const { return m_atoms; }

    // Adds a compensation delay in ps to the minimum and maximum of every
    // transition of the edge for an internal corner. When the edge still
    // holds what an earlier run added, only the difference is added, so
    // that running the post-processing again (an update pass) does not add
    // it twice.
    void add_compensation_delay(ROZ_EDGE* edge, int wanted, int corner);

    // The edges of the family's I/O buffers (also used by tests).
    void annotate_output_buffer_output(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph,
                                       KRB_ATOM_OTERM* oterm);

private:
    ZEB_MICRO_TNODES_DAG* m_zeb_micro_tnodes_dag = nullptr;
    ZEB_DAG_NODE* m_micro_tnodes_dag = nullptr;
    KRB_ATOM_NETLIST* m_atoms = nullptr;
};

// The builder of the driver's seam for family codes 25 and 45.
DAX_EXPORT DAX_ROZ_BUILDER* dax_create_korvel_roz_builder(const DAX_ROZ_BUILDER_RECORD& record);

// Reads the family routines' load-time switches again. For tests only.
DAX_EXPORT void dax_korvel_reload_switches_for_test();

// ---- helpers ------------------------------------------------------------------
// y at x on the line through (x0, y0), (x1, y1); y0 when x0 == x1.
DAX_EXPORT double dax_korvel_interpolate(double x, double x0, double x1, double y0, double y1);
// Serialisation factor 4, 8 -> 0; 6, 10 -> 1; 3, 5, 7, 9 -> 2.
DAX_EXPORT int dax_korvel_serdes_factor_class(int factor);
DAX_EXPORT void dax_korvel_check_hpath_contains(const KRB_ATOM_NODE* atom, const char* text);

// A clock-uncertainty value of the DAG (seconds) in whole ps, truncated.
DAX_EXPORT int dax_korvel_dag_seconds_to_ps(double seconds);

// ---- timing-netlist paths ----------------------------------------------------------
// A path's delays for an internal corner, edges in signal order; `spread`
// (may be null) receives the summed min/max spreads RR, RF, FR, FF in s.
DAX_EXPORT DAX_TRANSITION_DELAYS dax_korvel_sum_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner,
                                                               float spread[4]);
DAX_EXPORT void dax_korvel_dump_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner);

// ---- IOPLL ----------------------------------------------------------------------
class DAX_EXPORT DAX_KORVEL_PLL_EXPERT {
public:
    explicit DAX_KORVEL_PLL_EXPERT(const KRB_ATOM_NODE* atom) : m_atom(atom) {}
    virtual ~DAX_KORVEL_PLL_EXPERT() = default;
    virtual int get_micro_tnode_block() const = 0;
    virtual int get_m_counter() const = 0;
    virtual int get_output_c_counter(const KRB_ATOM_OTERM* oterm) const = 0;
    virtual int get_bandwidth_mode() const = 0;
    virtual BIG_TIME get_vco_period() const = 0;
    virtual bool is_pll_clock_output(const KRB_ATOM_OTERM* oterm) const = 0;
    virtual bool is_pll_refclk_input(const KRB_ATOM_ITERM* iterm) const = 0;
    virtual bool is_fractional() const = 0;
    const KRB_ATOM_NODE* get_atom() const { return m_atom; }

protected:
    const KRB_ATOM_NODE* m_atom;
};

class DAX_EXPORT DAX_KORVEL_IOPLL_EXPERT : public DAX_KORVEL_PLL_EXPERT {
public:
    static constexpr int NUM_C_COUNTERS = 9;
    using DAX_KORVEL_PLL_EXPERT::DAX_KORVEL_PLL_EXPERT;
    int get_micro_tnode_block() const override;
    int get_m_counter() const override;
    int get_output_c_counter(const KRB_ATOM_OTERM* oterm) const override;
    int get_bandwidth_mode() const override;
    BIG_TIME get_vco_period() const override;
    bool is_pll_clock_output(const KRB_ATOM_OTERM* oterm) const override;
    bool is_pll_refclk_input(const KRB_ATOM_ITERM* iterm) const override;
    bool is_fractional() const override { return false; }
    int get_c_counter(int index) const;
};

struct DAX_KORVEL_IOPLL_JITTER {
    int m_spe = 0;
    int m_hfr = 0;
    int m_lfd = 0;
};

DAX_EXPORT void update_korvel_pll_timing_for_atom(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom, int corner);
DAX_EXPORT void add_iopll_jitter(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom,
                                 const DAX_KORVEL_IOPLL_EXPERT& expert);
DAX_EXPORT void add_tile_ctrl_jitter(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom);
DAX_EXPORT DAX_KORVEL_IOPLL_JITTER compute_iopll_jitter(DAX_ROZ_BUILDER_KORVEL* builder,
                                                        const DAX_KORVEL_PLL_EXPERT& expert);
// The board delay of the zero-delay buffer's pad (option 242 of its output
// terminal's instance name), in ps; 0 without it.
DAX_EXPORT int dax_korvel_zdb_board_delay_ps(const KRB_ATOM_NODE* pll);

// ---- tile control (clock phase alignment) ---------------------------------------------
DAX_EXPORT void update_korvel_tile_ctrl_timing_for_atom(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom,
                                                        int corner);
// The unbranched routing trunk from the output terminal for a corner index;
// its type-0 spreads (rise, fall) are added to `a`, its type-1 spreads to `b`.
DAX_EXPORT void dax_korvel_cpa_trunk_delays(DAX_ROZ_BUILDER_KORVEL* builder, const KRB_ATOM_OTERM* oterm,
                                            DAX_TRANSITION_DELAYS& delays, float a[2], float b[2], int corner);
// The summed type-0 and type-1 spreads (rise, fall) of the routing from the
// terminal's hop up to its route's root.
DAX_EXPORT std::pair<float, float> dax_korvel_route_spread_to_iterm(DAX_ROZ_BUILDER_KORVEL* builder,
                                                                    const KRB_ATOM_ITERM* iterm, int corner);
// The (input, output) register hops from the core clock output back to the
// CPA input, for 0, 1 or 2 stages.
DAX_EXPORT std::vector<std::pair<KRB_ATOM_ITERM*, KRB_ATOM_OTERM*>>
dax_korvel_core_to_cpa_register_path(KRB_ATOM_ITERM* cpa_in, KRB_ATOM_OTERM* core_out, int stages);
// The clock path the core registers of `core_atoms` share with the CPA's
// core clock; spreads of its routing are added to `a` (type 0) and `b`.
DAX_EXPORT void compute_cpa_common_portion(DAX_ROZ_BUILDER_KORVEL* builder, const std::set<KRB_ATOM_NODE*>& core_atoms,
                                           KRB_ATOM_OTERM* tile_out, KRB_ATOM_OTERM* core_out, KRB_ATOM_ITERM* core_in,
                                           DAX_TRANSITION_DELAYS& common, float a[2], float b[2], int corner, int stages);
DAX_EXPORT void dax_korvel_remove_common_clock_pessimism(DAX_TRANSITION_DELAYS& d, const DAX_TRANSITION_DELAYS& t,
                                                         const float a[2], const float b[2], bool full);

// ---- I/O 12-lane ------------------------------------------------------------------
DAX_EXPORT void update_korvel_io12lane_timing_for_atom(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom,
                                                       int corner);

// ---- transceivers (dax_roz_builder_korvel_hssi.cpp) ---------------------------------------
DAX_EXPORT void update_korvel_hssi_connections_to_refclk(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom,
                                                         int corner);
DAX_EXPORT void update_korvel_hssi_channel_connections(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom,
                                                       int corner);
DAX_EXPORT void add_plova_source_jitter_for_atom(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom);
DAX_EXPORT KRB_ATOM_ITERM* find_hssi_refclk_path(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* block,
                                                std::vector<KRB_ATOM_OTERM*>& path);
DAX_EXPORT ROZ_NODE* get_hssi_refclk_node(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* block,
                                          KRB_ATOM_ITERM* iterm);
DAX_EXPORT KRB_ATOM_OTERM* find_any_refclk_buffer(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom);
DAX_EXPORT KRB_ATOM_NODE* dax_korvel_fpll_pllcout_fanout(const KRB_ATOM_NODE* atom);
DAX_EXPORT bool dax_korvel_has_connected_pllcout(const KRB_ATOM_NODE* atom);
