/*
 * Keeps a timing view in step with the atom netlist, answers slack questions about single
 * connections and takes delay annotations for them. Construction runs one sequence: load the
 * netlist or annotate delays, build the view, then index the timed edges by input terminal.
 * Queries and per-connection annotations go through that index, which stores raw edge pointers and
 * so must be refilled after a rebuild. The analysis itself is delegated to the accessories, and
 * destruction resets or deletes its results. Switching the timing model and one-shot annotation
 * need no facade object.
 */
#include "fitter/gande/gande_muv_utility.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wif/wif_path.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <climits>

namespace {

constexpr const char* GANDE_MUV_UTILITY_SOURCE = "fitter/gande/gande_muv_utility";

// Project setting of the fitter's effort and its automatic value.
constexpr int VARIABLE_FITTER_EFFORT = 915;
// Counts only together with the family trait below; the value alone does not select auto fit.
constexpr int FITTER_EFFORT_AUTO_FIT = 262;
// Family traits the facade tests.
constexpr int GANDE_MUV_UTILITY_TRAIT_AUTO_FIT = 17;
// On a family with this trait, set-up leaves the annotated edge delays in place instead of zeroing
// them.
constexpr int TRAIT_KEEP_EDGE_DELAYS = 139;
// Edge flags of edges timing-driven compilation leaves alone.
constexpr std::uint32_t EDGE_FLAGS_NOT_TIMED = 0x2 | 0x30000;
// The required time of every path where the user gave none, in ps.
constexpr int DEFAULT_PERIOD_PS = 1000;

// One flag for the whole program, not per facade. GANDE_MUV_RETIMER_MODE objects save and restore
// it.
bool s_retimer_mode = false;

} // namespace

// The hub pointer is kept and read again by later queries, so the hub must outlive this object.
GANDE_MUV_UTILITY::GANDE_MUV_UTILITY(const GANDE_ENV* env, MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                     std::vector<ROZ_TIMING_MODEL> models, bool skip_dat, bool force_post_map_routing,
                                     bool force_utility_creation, bool perform_incremental_roz_netlist_rebuilds,
                                     bool condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
                                     bool allow_test_incremental_a2t_rebuilds,
                                     bool dump_cell_delays_in_test_incremental_a2t_rebuild, RE_FOREST* crf_network,
                                     bool load_roz_netlist_from_disk, bool reuse_loaded_timing, bool use_dem_res)
    : m_env(env)
{
    GEN_PROFILER bin("GANDE", "Creating GANDE_MUV_UTILITY", "ROZ");
    setup_muv_utility(invoke_mode, models, skip_dat, force_post_map_routing, force_utility_creation,
                      perform_incremental_roz_netlist_rebuilds,
                      condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
                      allow_test_incremental_a2t_rebuilds, dump_cell_delays_in_test_incremental_a2t_rebuild,
                      crf_network, load_roz_netlist_from_disk, reuse_loaded_timing, use_dem_res);
    // A new facade therefore deletes the analysis nodes at its end, unless
    // set_reset_roz_netlist_on_deletion(true) is called in between.
    m_reset_roz_netlist_on_deletion = false;
}

GANDE_MUV_UTILITY::~GANDE_MUV_UTILITY()
{
    // This runs even if set-up returned early with nothing built, so the clean-up itself tests
    // whether there is a view to remove.
    cleanup_muv_utility(m_reset_roz_netlist_on_deletion);
}

void GANDE_MUV_UTILITY::setup_muv_utility(MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                          const std::vector<ROZ_TIMING_MODEL>& models, bool skip_dat,
                                          bool force_post_map_routing, bool force_utility_creation,
                                          bool perform_incremental_roz_netlist_rebuilds,
                                          bool condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
                                          bool allow_test_incremental_a2t_rebuilds,
                                          bool dump_cell_delays_in_test_incremental_a2t_rebuild,
                                          RE_FOREST* crf_network, bool load_roz_netlist_from_disk,
                                          bool reuse_loaded_timing, bool use_dem_res)
{
    // After this return the map is empty and the init-error flag is still false, so "no errors"
    // does not prove that a view exists. Forced creation does build one, but the slack queries
    // still give their neutral answers while timing-driven compilation is off.
    if (!m_env->muv_is_on() && !force_utility_creation) return;
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    const DEV_FAMILY_ENUM family = m_env->get_internal_family_code();

    // Loading replaces annotation, so it is accepted only for the post-fitting mode, without
    // forced post-map routing and without an incremental rebuild. The other combinations are
    // internal errors.
    if (load_roz_netlist_from_disk) {
        if (force_post_map_routing) GANDE_INTERNAL_ERROR("!force_post_map_routing", GANDE_MUV_UTILITY_SOURCE);
        if (invoke_mode != MUV_ACCESSORIES::POST_FITTING)
            GANDE_INTERNAL_ERROR(
                "invoke_mode == MUV_ACCESSORIES::POST_FITTING || invoke_mode == MUV_ACCESSORIES::POST_FITTING",
                GANDE_MUV_UTILITY_SOURCE);
        if (perform_incremental_roz_netlist_rebuilds)
            GANDE_INTERNAL_ERROR("!perform_incremental_roz_netlist_rebuilds", GANDE_MUV_UTILITY_SOURCE);
        ROZ_MANAGER* roz_mgr = ROZ_MANAGER::get();
        if (roz_mgr == nullptr) GANDE_INTERNAL_ERROR("roz_mgr", GANDE_MUV_UTILITY_SOURCE);
        // The outcome of the load overrides the caller's skip_dat. A loaded netlist skips
        // annotation; a failed load falls back to full annotation, even if the caller had asked to
        // skip it.
        if (roz_mgr->read_roz_netlist_from_disk(true)) {
            skip_dat = true;
            // Recorded here for get_kevo_mode, because initialize_dat is not run on this path.
            m_invoke_mode = MUV_ACCESSORIES::POST_FITTING;
        } else {
            gande_debug_printf("Failed to load ROZ netlist from disk!");
            skip_dat = false;
        }
    }

    // Annotation comes before the view is built, so that the view is set up over a netlist that
    // already has its delays.
    if (!skip_dat)
        initialize_dat(invoke_mode, models, force_post_map_routing, perform_incremental_roz_netlist_rebuilds, false,
                       crf_network, reuse_loaded_timing, use_dem_res);

    const MUV_DEFAULT_CONSTRAINTS constraints = make_default_constraints();
    CMP_FACADE* cmp = m_env->get_cmp();
    bool built = false;
    if (perform_incremental_roz_netlist_rebuilds) {
        GEN_PROFILER bin("GANDE", "Incr Initialize ROZ netlist");
        const std::vector<int>& tainted = muv_get_atom_netlist_taint_manager()->get_vec_of_tainted_atom_ids();
        built = accessories->build_timing_view_incrementally(
            cmp, m_env->get_atom_netlist(), tainted, condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
            allow_test_incremental_a2t_rebuilds, dump_cell_delays_in_test_incremental_a2t_rebuild, constraints, 0);
    } else {
        GEN_PROFILER bin("GANDE", "Initialize ROZ netlist");
        // The last argument is false only for POST_FITTING_KEEP_DELAYS. The incremental call above
        // takes no such argument.
        built = accessories->build_timing_view(cmp, m_env->get_atom_netlist(), constraints, 0,
                                               invoke_mode != MUV_ACCESSORIES::POST_FITTING_KEEP_DELAYS);
    }
    // A failed build does not stop set-up. The steps below still run, and the caller has to ask
    // get_had_muv_init_errors to learn of it.
    m_had_muv_init_errors = !built;

    set_up_racad_timing(accessories, invoke_mode);

    if (cfg_is_on("GANDE_MUV_TEST_INCREMENTAL_DAT", false))
        test_incremental_dat(invoke_mode, models, force_post_map_routing, perform_incremental_roz_netlist_rebuilds,
                             condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
                             allow_test_incremental_a2t_rebuilds, dump_cell_delays_in_test_incremental_a2t_rebuild,
                             crf_network, load_roz_netlist_from_disk, reuse_loaded_timing, constraints);

    // Clears the delays of the netlist's edges so that connections start from zero until they are
    // annotated one by one. Delays survive when the mode asks to keep them, when annotation was
    // skipped (as after a successful load from disk) or when the family has the trait.
    if (invoke_mode != MUV_ACCESSORIES::POST_FITTING_KEEP_DELAYS && !skip_dat &&
        !GANDE_ENV::family_has_trait(family, TRAIT_KEEP_EDGE_DELAYS)) {
        if (ROZ_NETLIST* netlist = accessories->get_timing_netlist()) {
            // An id may have no edge behind it, so each slot is tested for null before use.
            for (std::size_t id = 0; id < netlist->get_num_edges(); ++id)
                if (ROZ_EDGE* edge = netlist->get_edge(id)) accessories->annotate_edge_delay(edge, 0, 0);
        }
    }

    // Must stay last: the map points straight at edges, so it is filled only after the builds
    // above have settled the netlist.
    rebuild_connection_map(accessories);
}

// Collects the constraints used where the user gave none, plus the clock periods found in the
// design. The default period of 1000 ps corresponds to a 1 GHz clock. The compile facade must not
// be null here, as it is dereferenced without a test.
MUV_DEFAULT_CONSTRAINTS GANDE_MUV_UTILITY::make_default_constraints() const
{
    MUV_DEFAULT_CONSTRAINTS constraints;
    constraints.default_period_ps = DEFAULT_PERIOD_PS;
    const CMP_FACADE* cmp = m_env->get_cmp();
    const auto* effort =
        ZAL_DERIVED_OPTION<6, 0>::get_single_option(cmp->get_option_interface(), VARIABLE_FITTER_EFFORT, true);
    // Both conditions are needed. Value 262 on a family with trait 17 gives auto_fit true, so
    // unrelated clock paths are not cut. Value 262 without the trait, another value, or no option
    // at all leaves them cut.
    const bool auto_fit = effort != nullptr && effort->get_value() == FITTER_EFFORT_AUTO_FIT &&
                          GANDE_ENV::family_has_trait(m_env->get_internal_family_code(), GANDE_MUV_UTILITY_TRAIT_AUTO_FIT);
    constraints.cut_unrelated_clock_paths = !auto_fit;
    // Unlike the period, these three get the illegal-delay marker instead of a number, the same
    // marker get_slack_of_connection refuses to return as a slack.
    constraints.default_input_delay = KRB_ILLEGAL_VRL_DELAY;
    constraints.default_output_delay = KRB_ILLEGAL_VRL_DELAY;
    constraints.default_hold_requirement = KRB_ILLEGAL_VRL_DELAY;
    // The design's clock periods, as written: the analysis checks them.
    if (ZAL_NAMESPACE* ns = cmp->get_cap_inst()) {
        // Walks the section tree with an explicit stack instead of recursion. Assignments are read
        // from the sections below the namespace, at any depth. With top sections A and B, the
        // periods of A and B come first, then those in B's children, then those in A's, so the
        // list need not follow the order in the file. Duplicates are kept.
        std::vector<const ZAL_SECTION_COL*> pending{ns};
        while (!pending.empty()) {
            const ZAL_SECTION_COL* col = pending.back();
            pending.pop_back();
            for (const auto& section : col->sections()) {
                for (const auto& assignment : section->assignments())
                    if (assignment->get_wob_type() == WOB_VARIABLE_MUV_CLOCK_PERIOD)
                        constraints.clock_periods.push_back({assignment->get_target_str(), assignment->get_value_str()});
                pending.push_back(section.get());
            }
        }
    }
    return constraints;
}

// Retiming-aware timing follows the mode on devices whose retimer is on,
// except in the final snapshot when that is asked to keep it.
void GANDE_MUV_UTILITY::set_up_racad_timing(MUV_ACCESSORIES* accessories,
                                            MUV_ACCESSORIES::INVOKE_MODE invoke_mode) const
{
    const CMP_FACADE* cmp = m_env->get_cmp();
    // The three tests run left to right and stop at the first that fails. On other devices neither
    // call below is made, so the accessories keep the state they had.
    const bool retiming_device = HEP_DEV_UTPL_UTIL::is_ultra_aware_optimize_timing_enabled() &&
                                 HEP_DEV_UTPL_UTIL::is_utpl_device(cmp, true) &&
                                 HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(cmp);
    if (!retiming_device) return;
    if (top_partition_snapshot() == TOV_STATE::FINAL && cfg_is_on("nub_disable_racad_timing_in_finalize", true))
        return;
    // The other modes switch it off explicitly rather than doing nothing, because the accessories
    // are not owned by this object and may still have it on from earlier.
    if (invoke_mode == MUV_ACCESSORIES::POST_SYNTHESIS) {
        accessories->set_up_racad_timing();
    } else {
        gande_debug_printf("RACAD is not enabled for this KEVO ivoke_mode %d", static_cast<int>(invoke_mode));
        accessories->disable_racad_timing();
    }
}

// Refills the index from the current netlist. Clearing comes before the null test, so without a
// netlist the map ends up empty and queries turn neutral instead of following pointers to old
// edges.
void GANDE_MUV_UTILITY::rebuild_connection_map(const MUV_ACCESSORIES* accessories)
{
    m_iterm_to_roz_edge_map.clear();
    const ROZ_NETLIST* netlist = accessories->get_timing_netlist();
    if (netlist == nullptr) return;
    // The edge count is an upper limit, since the loop leaves out the edges that are not timed.
    m_iterm_to_roz_edge_map.reserve(static_cast<std::uint32_t>(netlist->get_num_edges()));
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        ROZ_EDGE* edge = netlist->get_edge(id);
        // The mask is 0x30002, and one matching bit is enough to drop an edge: flags 0x10004 &
        // 0x30002 give 0x10000, so that edge is left out, while flags 0x4 give 0 and it stays.
        if (edge == nullptr || (edge->get_flags() & EDGE_FLAGS_NOT_TIMED) != 0 || !edge->is_for_muv()) continue;
        const KRB_ATOM_ITERM* iterm = edge->get_iterm();
        if (iterm == nullptr) continue;
        // A terminal may have at most one timed edge. With two, a slack query or an annotation
        // could reach only one of them, so a duplicate is an internal error.
        if (m_iterm_to_roz_edge_map.contains(iterm))
            GANDE_INTERNAL_ERROR("!m_iterm_to_roz_edge_map.exists(iterm)", GANDE_MUV_UTILITY_SOURCE);
        m_iterm_to_roz_edge_map.insert(iterm, edge);
    }
}

void GANDE_MUV_UTILITY::cleanup_muv_utility(bool reset)
{
    gande_debug_printf("MUV utility is being cleaned up...");
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    // A netlist the final write moved to the timing database is no longer
    // current: the results still go, and its edges stay as written (only a
    // current view's slacks are reset).
    if (accessories->get_timing_netlist() != nullptr || accessories->has_view_moved_to_disk()) {
        if (reset) {
            gande_debug_printf("MUV utility: resetting TVZ utility nodes and assignments");
            accessories->reset_analysis_nodes();
        } else {
            gande_debug_printf("MUV utility: deleting TVZ utility nodes and assignments");
            accessories->delete_analysis_nodes();
        }
        // The stored pointers must not be used once the results are gone. With the map empty,
        // find_edge answers null and the queries fall back to their neutral values.
        m_iterm_to_roz_edge_map.clear();
    }
    gande_debug_printf("Finished cleaning up MUV utility.");
}

// ---- per-connection queries and annotations ------------------------------------

ROZ_EDGE* GANDE_MUV_UTILITY::find_edge(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                       unsigned short index) const
{
    // A null node, an empty map, a missing terminal and an untimed connection all give null, so
    // callers cannot tell them apart. The empty test comes first to save the terminal lookup when
    // nothing was built.
    if (node == nullptr || m_iterm_to_roz_edge_map.empty()) return nullptr;
    const KRB_ATOM_ITERM* iterm = node->get_input_term_by_type(type, index);
    if (iterm == nullptr) return nullptr;
    auto it = m_iterm_to_roz_edge_map.find(iterm);
    return it == m_iterm_to_roz_edge_map.end() ? nullptr : it->second;
}

// Annotations on a connection that is not timed are dropped.
ROZ_EDGE* GANDE_MUV_UTILITY::edge_to_annotate(const MUV_ACCESSORIES* muv_accessories, const KRB_ATOM_NODE* node,
                                              DB_INPUT_PORT_TYPE type, unsigned short index) const
{
    if (muv_accessories == nullptr) GANDE_INTERNAL_ERROR("muv_accessories != 0", GANDE_MUV_UTILITY_SOURCE);
    const KRB_ATOM_ITERM* iterm = node != nullptr ? node->get_input_term_by_type(type, index) : nullptr;
    // A null terminal needs no test of its own: rebuild_connection_map leaves out edges without a
    // terminal, so looking up null finds nothing.
    auto it = m_iterm_to_roz_edge_map.find(iterm);
    if (it == m_iterm_to_roz_edge_map.end()) return nullptr;
    if (it->second == nullptr) GANDE_INTERNAL_ERROR("edge != 0", GANDE_MUV_UTILITY_SOURCE);
    return it->second;
}

// INT_MAX, the largest possible slack, stands for "not timed", so such a connection never looks
// critical. Callers should test for it before doing arithmetic, as adding to it overflows.
int GANDE_MUV_UTILITY::get_slack_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                               unsigned short index)
{
    if (!m_env->muv_is_on()) return INT_MAX;
    const ROZ_EDGE* edge = find_edge(node, type, index);
    if (edge == nullptr) return INT_MAX;
    // A mapped edge must already have a real slack. The marker is reported as an internal error
    // rather than passed on as if it were a delay.
    if (edge->get_wc_slack() == KRB_ILLEGAL_VRL_DELAY)
        GANDE_INTERNAL_ERROR("edge != nullptr && edge->get_wc_slack() != KRB_ILLEGAL_VRL_DELAY", GANDE_MUV_UTILITY_SOURCE);
    return edge->get_wc_slack();
}

double GANDE_MUV_UTILITY::get_slack_ratio_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                                        unsigned short index)
{
    if (!m_env->muv_is_on()) return 1.0;
    const ROZ_EDGE* edge = find_edge(node, type, index);
    if (edge == nullptr) return 1.0;
    // Written as a negated comparison so that NaN fails too: NaN >= 0.0 is false, which makes the
    // condition true. A plain "< 0.0" would let NaN through.
    if (!(edge->get_slack_ratio() >= 0.0))
        GANDE_INTERNAL_ERROR("edge != nullptr && edge->get_slack_ratio() >= 0.0", GANDE_MUV_UTILITY_SOURCE);
    // Caps the ratio at 1.0, which is also the answer for untimed connections: 1.7 becomes 1.0 and
    // 0.25 stays 0.25. Results therefore lie between 0 and 1.
    return static_cast<double>(std::min(edge->get_slack_ratio(), 1.0f));
}

// Goes from the clock terminal's edge to the node it ends at, and from there to the one edge
// leaving that node, whose earlier skew is returned. A terminal that is not in the map gives 0.
int GANDE_MUV_UTILITY::get_previous_adjusted_skew_for_clock_iterm(const KRB_ATOM_ITERM* iterm)
{
    if (!m_env->muv_is_on() || m_iterm_to_roz_edge_map.empty()) return 0;
    auto it = m_iterm_to_roz_edge_map.find(iterm);
    if (it == m_iterm_to_roz_edge_map.end()) return 0;
    const ROZ_EDGE* edge = it->second;
    if (edge == nullptr) GANDE_INTERNAL_ERROR("edge != nullptr", GANDE_MUV_UTILITY_SOURCE);
    const ROZ_NODE* node = edge->get_dst_node();
    if (node == nullptr) GANDE_INTERNAL_ERROR("node != nullptr", GANDE_MUV_UTILITY_SOURCE);
    // With no outgoing edge, or with several, there is no single edge to ask, so the answer is 0.
    if (node->fanout_edges_size() != 1) return 0;
    const ROZ_EDGE* internal_edge = node->get_fanout_edges().front();
    if (internal_edge == nullptr) GANDE_INTERNAL_ERROR("internal_edge != nullptr", GANDE_MUV_UTILITY_SOURCE);
    const MUV_ACCESSORIES* muv_accessories = muv_get_accessories();
    if (muv_accessories == nullptr) GANDE_INTERNAL_ERROR("muv_accessories != nullptr", GANDE_MUV_UTILITY_SOURCE);
    return muv_accessories->get_previous_adjusted_skew(internal_edge);
}

void GANDE_MUV_UTILITY::annotate_delay_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                                     unsigned short index, int delay)
{
    annotate_delays_of_connection(node, type, index, delay, delay);
}

// The pair is handed on in reverse: first 300 and second 500 reach the accessories as (edge, 500,
// 300). Nothing here tests whether timing-driven compilation is on; an empty map is what drops the
// annotation.
void GANDE_MUV_UTILITY::annotate_delays_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                                      unsigned short index, int first, int second)
{
    MUV_ACCESSORIES* muv_accessories = muv_get_accessories();
    if (ROZ_EDGE* edge = edge_to_annotate(muv_accessories, node, type, index))
        muv_accessories->annotate_edge_delay(edge, second, first);
}

// The four delays are passed on in the order given, unlike the pair above.
void GANDE_MUV_UTILITY::annotate_delays_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                                      unsigned short index, int a, int b, int c, int d)
{
    MUV_ACCESSORIES* muv_accessories = muv_get_accessories();
    if (ROZ_EDGE* edge = edge_to_annotate(muv_accessories, node, type, index))
        muv_accessories->annotate_edge_delays(edge, a, b, c, d, true);
}

// ---- analysis -------------------------------------------------------------------

int GANDE_MUV_UTILITY::get_figure_of_merit_from_tvz()
{
    if (!m_env->muv_is_on()) return 0;
    return muv_get_accessories()->get_figure_of_merit();
}

// The result says whether an analysis was started, not how it ended: false means timing-driven
// compilation is off. The check that the view matches the atom netlist comes first, so it applies
// even then.
bool GANDE_MUV_UTILITY::perform_timing_analysis(bool flag)
{
    if (!m_env->muv_utility_reflects_atom_netlist_exactly())
        GANDE_INTERNAL_ERROR("m_env->muv_utility_reflects_atom_netlist_exactly()", GANDE_MUV_UTILITY_SOURCE);
    if (!m_env->muv_is_on()) return false;
    muv_get_accessories()->run_timing_analysis(0, flag, 0, 1);
    return true;
}

// Has the same precondition as perform_timing_analysis, but passes 1 as the leading argument and
// does not tell the caller when it was skipped.
void GANDE_MUV_UTILITY::perform_min_timing_analysis()
{
    if (!m_env->muv_utility_reflects_atom_netlist_exactly())
        GANDE_INTERNAL_ERROR("m_env->muv_utility_reflects_atom_netlist_exactly()", GANDE_MUV_UTILITY_SOURCE);
    if (!m_env->muv_is_on()) return;
    muv_get_accessories()->run_timing_analysis(1, false, 0, 1);
}

// The leapahead step is an addition, made after the general preparation and only when the top
// partition is at that snapshot.
void GANDE_MUV_UTILITY::prepare_for_retiming()
{
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    accessories->prepare_retiming();
    if (top_partition_snapshot() == TOV_STATE::LEAPAHEAD) accessories->prepare_leapahead_retiming();
}

// Static: it changes the netlist held by the ROZ manager, not one facade's data. No analysis is
// started here, so the caller must run one to get slacks for the new corner.
void GANDE_MUV_UTILITY::switch_annotated_timing_model(const GANDE_ENV* /*env*/, const ROZ_TIMING_MODEL& model)
{
    ROZ_NETLIST* roz_netlist = ROZ_MANAGER::get()->get_roz_netlist();
    if (roz_netlist == nullptr) GANDE_INTERNAL_ERROR("roz_netlist", GANDE_MUV_UTILITY_SOURCE);
    // If change_corner answers false, the edges keep the delays they have.
    if (!roz_netlist->get_corner_manager()->change_corner(model)) return;
    // The edges' own delays are those of the current corner: analysis
    // reads them.
    const int corner = roz_netlist->get_corner_manager()->get_current_internal_corner();
    for (std::size_t id = 0; id < roz_netlist->get_num_edges(); ++id) {
        ROZ_EDGE* edge = roz_netlist->get_edge(id);
        // Edges without four delays for the new corner are passed over and keep their previous
        // ones.
        if (edge == nullptr || !edge->has_4_delays_for_corner(corner)) continue;
        int delays[4];
        edge->get_4_delays_for_corner(corner, delays);
        edge->set_4_delays(delays);
    }
}

// Rejects the invalid model before a ROZ model is created from it, then uses the overload above.
// Here the hub is needed, to supply the compile facade.
void GANDE_MUV_UTILITY::switch_annotated_timing_model(const GANDE_ENV* env, dat_timing_models timing_model)
{
    if (timing_model == DAT_INVALID_MODEL) GANDE_INTERNAL_ERROR("timing_model != DAT_INVALID_MODEL", GANDE_MUV_UTILITY_SOURCE);
    switch_annotated_timing_model(env, ROZ_TIMING_MODEL::create_default_timing_model(env->get_cmp(), timing_model));
}

// ---- helpers --------------------------------------------------------------------

int GANDE_MUV_UTILITY::top_partition_snapshot()
{
    return GANDE_ENV::get_current_snapshot();
}

// ---- retimer mode and one-shot annotation ------------------------------------------

GANDE_MUV_RETIMER_MODE::GANDE_MUV_RETIMER_MODE() : m_saved(s_retimer_mode)
{
    // m_saved was initialised before this body runs, so it holds the earlier value. With two
    // nested objects the outer saves false and the inner saves true; ending the inner leaves the
    // mode on, and ending the outer turns it off.
    s_retimer_mode = true;
    gande_debug_printf("Next MUV_UTILITY build will use retimer_mode!");
}

// Restores the saved value instead of plain false, so objects must end in the reverse order of
// their creation, as local variables do.
GANDE_MUV_RETIMER_MODE::~GANDE_MUV_RETIMER_MODE()
{
    s_retimer_mode = m_saved;
    gande_debug_printf("Next MUV_UTILITY build will use retimer_mode=%d", m_saved ? 1 : 0);
}

bool GANDE_MUV_RETIMER_MODE::is_on()
{
    return s_retimer_mode;
}

bool gande_re_annotate_delay_with_full_routing_information(GANDE_ENV* env, bool flag)
{
    return gande_re_annotate_delay_with_full_routing_information_for_given_model(env, DAT_SLOW_MODEL, flag);
}

// Uses its own annotator and touches neither the connection map nor the recorded mode of an
// existing facade. The hub must have a compile facade; null is an internal error.
bool gande_re_annotate_delay_with_full_routing_information_for_given_model(GANDE_ENV* env, dat_timing_models model,
                                                                          bool flag)
{
    CMP_FACADE* facade = env->get_cmp();
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade != 0", GANDE_MUV_UTILITY_SOURCE);
    DAX_DELAY_ANNOTATOR::INVOKE_MODE mode = DAX_DELAY_ANNOTATOR::POST_FITTING;
    // Post-fitting is the normal mode; this setting replaces it for the slow-model shorthand above
    // as well, since that calls this function.
    if (cfg_is_on("tvz_post_synthesis_timing", false)) {
        gande_debug_printf("Forcing DAT to use POST_SYNTHESIS timing");
        mode = DAX_DELAY_ANNOTATOR::POST_SYNTHESIS;
    }
    DAX_DELAY_ANNOTATOR annotator(facade);
    return annotator.start(mode, flag, ROZ_TIMING_MODEL::create_default_timing_model(facade, model), false);
}
