#pragma once
// The quickmend (a fast recompile on top of the previous fit): its flow
// questions, the placement hints of the previous compile, the EMIF check,
// the timing-optimisation decision, and the per-compile utility that the
// incremental utility holds in its quickmend slot.
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_incremental_slots.h"

#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"
#include "h/vek_point_2d.h"

#include <cstdint>
#include <string>
#include <vector>

class GANDE_ENV;
class GANDE_QM_EMIF_FILTER;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ZAL_INSTANCE_NAME;
struct QUICKMEND_ASSIGNMENT_INFO;

class GANDE_EXPORT GANDE_QM_UTILITY : public GANDE_QM_SLOT_UTILITY {
public:
    explicit GANDE_QM_UTILITY(GANDE_ENV* env);
    ~GANDE_QM_UTILITY() override;
    GANDE_QM_UTILITY(const GANDE_QM_UTILITY&) = delete;
    GANDE_QM_UTILITY& operator=(const GANDE_QM_UTILITY&) = delete;

    // ---- flow questions ----
    // The place or the hold fix-up flow of a recompile.
    static bool is_tov_post_route_fixup_flow();
    static bool is_tov_post_route_fixup_placement_flow();
    // A recompile is requested for some partition.
    static bool is_tov_qm_flow();
    // Whether the routing of the net that OTERM drives is kept: false
    // without a quickmend request, true while no changed net is known,
    // else whether the driver is not among the changed nets.
    static bool net_was_preserved(const KRB_ATOM_OTERM* oterm);

    // ---- placement hints ----
    // Turns the previous compile's placement into location constraints (or,
    // when the request reports changed routing resources, finds the changed
    // nets). True without a quickmend request; false when EMIF logic forbids
    // the quickmend.
    static bool load_hints_if_required();
    // The previous compile's gids by atom name (names already in the map
    // keep theirs); takes the clock-skew snapshot when previous routing
    // exists.
    static void load_gids_from_previous_compilation_for_tov_quickmend(VEK_HASH_LITE<std::string, unsigned>& gids);

    // LABs that new tap registers crowd.
    static const VEK_HASH_SET_LITE<VEK::POINT_2D<int>>& get_congested_labs();

    // ---- timing-optimisation decision ----
    // Whether the recompiled logic needs timing-driven optimisation.
    static bool recompiled_logic_needs_muv_optimization();

    // ---- per compile ----
    // The first call in the hold fix-up flow frees the routing of the
    // connections that failed hold in the previous compile; later calls do
    // nothing. Always true.
    bool adjust_vpr_kwf();
    bool create_postfit_kwf() override { return adjust_vpr_kwf(); }
    // Whether the I/O delay chain serving the terminal or atom may be
    // optimised again.
    bool allowed_to_optimize_delay_chain(const KRB_ATOM_ITERM* iterm) const override;
    bool allowed_to_optimize_delay_chain(const KRB_ATOM_NODE* node) const override;

    // ---- timing of the previous compile ----
    // Whether the recompile meets its timing goal: the changed logic is far
    // from critical (first check only) or no clock domain got worse than in
    // the base compile. A later check answers false until a first one ran
    // since the last construction.
    bool has_recompile_already_met_timing_goal(bool first_check) const;
    bool has_recompile_already_met_timing_goal(bool flag, bool /*answer*/) const override
    {
        return has_recompile_already_met_timing_goal(flag);
    }
    // A terminal keeps its first budgets until they are cleared.
    void save_connection_delay_budgets(KRB_ATOM_ITERM* iterm, float min_budget, float max_budget) override;
    void clear_saved_connection_delay_budgets() override;
    // Saves the per-domain worst slacks and the per-connection records for
    // the next recompile.
    void save_extra_fitter_timing_info();
    void save_extra_fitter_info() override { save_extra_fitter_timing_info(); }
    std::size_t get_num_saved_delay_budgets() const { return m_min_delay_budgets.size(); }

    bool is_recompile_flow() const override;
    // Records the input buffers whose fan-out holds both post-fit atoms and
    // other atoms.
    void cleanup_postfit_properties();
    void register_atom_with_connections_to_changed_logic(int atom_id) override;
    bool ibuf_has_post_synthesis_fanout(int atom_id) const;
    bool atom_has_connections_to_changed_logic(int atom_id) const;

private:
    static bool apply_quickmend_hints();
    static bool check_emif_atoms(const GANDE_QM_EMIF_FILTER& filter, const KRB_ATOM_NETLIST* netlist,
                                 VEK_HASH_SET_LITE<const ZAL_INSTANCE_NAME*>& emif_inames);
    static bool no_changed_assignment_needs_optimization(const std::vector<QUICKMEND_ASSIGNMENT_INFO>& records);
    static bool all_non_pfit_atoms_are_allowed_tap_logic(const KRB_ATOM_NETLIST* netlist);
    static bool have_congestion_near_labs_with_new_connections(const KRB_ATOM_NETLIST* netlist);
    static bool is_wvr_ff(const KRB_ATOM_NODE* node);

    bool check_is_design_change_near_critical() const;
    bool check_is_per_domain_wc_slack_preserved() const;
    bool perform_unfiltered_setup_timing_analysis_at_slow_corner(bool flag) const;
    bool delay_chain_allowed_by_rules(const KRB_ATOM_NODE* atom) const;

    // Set by a first goal check, cleared by every construction: a later
    // check means something only after a first one.
    static bool s_goal_check_armed;

    GANDE_ENV* m_env;
    VEK_HASH_LITE<KRB_ATOM_ITERM*, float> m_min_delay_budgets;
    VEK_HASH_LITE<KRB_ATOM_ITERM*, float> m_max_delay_budgets;
    VEK_HASH_SET_LITE<int> m_ibufs_with_post_synthesis_fanout;
    VEK_HASH_SET_LITE<int> m_atoms_with_connections_to_changed_logic;
    bool m_kwf_adjusted = false;
};
