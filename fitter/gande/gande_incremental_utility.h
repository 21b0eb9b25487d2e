#pragma once
// The incremental-compile facade of a compile: what the previous compile
// left (its routing, its connection data, its placement ids), the routing
// constraints the router honours, and the incremental state of this one.
// The hub makes one and deletes it with itself; the facade forwards every
// call to its implementation (GANDE_INCREMENTAL_UTILITY_IMPL). The
// operations the fitter expert calls around a fit are virtual so that a
// test can record them.
#include "fitter/gande/gande_export.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DEV_PAD;
class GANDE_EMPTY_UTILITY;
class GANDE_ENV;
class GANDE_INCREMENTAL_UTILITY_IMPL;
class GANDE_QM_SLOT_UTILITY;
class GANDE_WUD_UTILITY;
class JEX_EMPTY_FILTER;
class JEX_KWF_UTIL;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KWF_FILTER;
class KWF_INTERFACE_WRAPPER;
struct LUZ_ITERM_INFO;

class GANDE_EXPORT GANDE_INCREMENTAL_UTILITY {
public:
    explicit GANDE_INCREMENTAL_UTILITY(GANDE_ENV* env);
    virtual ~GANDE_INCREMENTAL_UTILITY();
    GANDE_INCREMENTAL_UTILITY(const GANDE_INCREMENTAL_UTILITY&) = delete;
    GANDE_INCREMENTAL_UTILITY& operator=(const GANDE_INCREMENTAL_UTILITY&) = delete;

    GANDE_ENV* get_env() const;
    GANDE_INCREMENTAL_UTILITY_IMPL* get_impl() const { return m_impl.get(); }

    // ---- routing constraints ----------------------------------------------------
    bool adjust_kwf_for_ram_split(std::vector<KRB_ATOM_NODE*>* rams);
    bool adjust_kwf_port_names();
    virtual bool create_postfit_kwf();
    // Turns the routing of the previous compile (the chip entry's
    // routing-element netlist) into the current routing constraints, unless
    // constraints are current already; true when they hold nets. A routed
    // netlist is accepted in a fast fit or a compile from the post-fit
    // netlist, and after routing (`after_routing`: the compile's own
    // routing); before the fit elsewhere it is an internal error.
    bool re_to_kwf(bool after_routing = false);
    // The current constraints kept for a retry of the fit (replacing an
    // older copy; without constraints the older copy just goes), and got
    // back when none are current.
    virtual bool save_kwf_for_retry();
    bool load_kwf_for_retry();
    // The save for a retry is only of use while the fit runs: a fit that
    // ends removes it.
    void remove_kwf_for_retry();
    // Rewires the netlist around an atom the router made (a wire or a
    // constant cell) so that the caller can drop it; false when it can't.
    static bool remove_router_created_atom(KRB_ATOM_NODE* node);
    bool has_routing_constraints() const;
    bool has_routing_constraints(const KRB_ATOM_ITERM* iterm);
    bool filter_re_kwf(KWF_FILTER* filter);
    void register_kwf(KWF_INTERFACE_WRAPPER* map, KWF_INTERFACE_WRAPPER* current);
    const KWF_INTERFACE_WRAPPER* get_raw_kwf() const;
    JEX_KWF_UTIL* get_kwf_util(bool create);
    int get_kwf_row_clock_capacity_reduction(int x, int y) const;
    void update_iterm_routing_preservation_info(KRB_ATOM_ITERM* from, KRB_ATOM_ITERM* to);
    bool has_postfit_fanout(const KRB_ATOM_OTERM* oterm) const;
    bool partition_preserves_routing(int partition) const;
    bool does_clock_routing_match_previous_compile(const std::string& name, unsigned index);
    bool does_clock_routing_match_previous_compile(const KRB_ATOM_OTERM* oterm, unsigned index);
    // Forgets the previous routing; without KEEP_PLACEMENTS the atoms'
    // placements go too.
    void clear_re_network(bool keep_placements);
    void set_constrained_route_stats(int nets, int constrained_nets);
    void set_partition_constrained_route_stats(int nets, int constrained_nets, int* partition_nets,
                                               int* partition_constrained_nets);
    // Whether enough nets keep their routing for an incremental timing
    // update ("gande_wud_idat" percent, default 90).
    bool should_run_incremental_dat();

    // ---- previous compile -----------------------------------------------------
    bool load_gids_from_previous_compilation(std::unordered_map<std::string, unsigned>& gids);
    bool get_name_at_gid_from_previous_compilation(unsigned gid, std::string& name);
    LUZ_ITERM_INFO* get_previous_compilation_connection_info(const KRB_ATOM_ITERM* iterm);
    int get_previous_compilation_slack(const KRB_ATOM_ITERM* iterm, bool second);
    bool have_previous_compilation_connection_info() const;
    bool get_previous_compile_tile_setting_was_low_power(int tile) const;
    virtual void compute_per_partition_used_tiles();
    bool cache_postfit_gids();
    bool has_cached_postfit_gid(const KRB_ATOM_NODE* node, unsigned& gid) const;
    virtual bool using_post_fit_netlists() const;
    bool prepare_postfit_nodes_for_refit();

    // ---- empty flow -----------------------------------------------------------
    virtual bool is_empty_flow_enabled() const;
    // FILTER (may be null) is the empty-flow utility's from now on.
    bool determine_hide_set(JEX_EMPTY_FILTER* filter);
    // FILTER is unused: the filter is chosen by determine_hide_set.
    virtual bool hide_locked_nodes(const JEX_EMPTY_FILTER* filter);
    virtual bool show_locked_nodes(bool fit_succeeded, bool called_from_hide);
    bool has_locked_nodes() const;
    bool is_empty_node(const KRB_ATOM_NODE* node) const;

    // ---- quickmend and timing -------------------------------------------------
    bool allowed_to_optimize_delay_chain(const KRB_ATOM_ITERM* iterm);
    bool allowed_to_optimize_delay_chain(const KRB_ATOM_NODE* node);
    bool any_optimizable_delay_chains();
    bool has_recompile_already_met_timing_goal(bool flag) const;
    bool quickmend_says_net_was_preserved(const KRB_ATOM_OTERM* oterm) const;
    void clear_saved_connection_delay_budgets();
    void save_connection_delay_budgets(KRB_ATOM_ITERM* iterm, float min_budget, float max_budget);
    virtual void save_extra_fitter_info();
    void register_atom_with_connections_to_changed_logic(int atom_id);

    // ---- pins of signal probing -------------------------------------------------
    // "usable" when the compile's programming settings leave PAD free, else
    // what keeps it.
    std::string is_pin_needed_for_programming(const DEV_PAD* pad) const;
    bool is_hssi_pin(const KRB_ATOM_NODE* atom) const;
    bool is_differential_neg_pin(const KRB_ATOM_NODE* atom) const;
    bool does_oterm_feed_pll(const KRB_ATOM_OTERM* oterm) const;
    bool is_atom_fed_by_pll(const KRB_ATOM_NODE* atom) const;

    // ---- post-fit debug taps (GANDE_GLOR_UTILITY) -------------------------------
    virtual bool process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed, bool* periphery_changed);
    void set_has_unrouted_postfit_wavetrap_connections(bool value);
    bool has_unrouted_postfit_wavetrap_connections() const;

private:
    std::unique_ptr<GANDE_INCREMENTAL_UTILITY_IMPL> m_impl;
};
