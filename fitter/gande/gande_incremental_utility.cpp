/*
 * Gives the fitter one front door to incremental compilation and forwards its questions and
 * orders. Some calls go to the implementation object, some to a utility that the implementation
 * may hold in a slot (preservation, empty flow or quickmend), and some to functions that need no
 * instance. Where a slot is used here, it is fetched anew on the call and may be empty, so the
 * method supplies a neutral answer itself: steps that report success say true, most lookups say
 * false, null or 0, and notifications are dropped. Those fallbacks let a compile run with no
 * utility installed, so a change to one alters the plain flow.
 */
#include "fitter/gande/gande_incremental_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_family_expert.h"
#include "fitter/gande/gande_glor_utility.h"
#include "fitter/gande/gande_incremental_pin_queries.h"
#include "fitter/gande/gande_incremental_slots.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter/gande/gande_wud_pwr_tile_utility.h"
#include "db_jex/jex_empty_filter.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

namespace {
constexpr const char* GANDE_INCREMENTAL_UTILITY_SOURCE = "fitter/gande/gande_incremental_utility";
} // namespace

// The environment goes straight to the implementation, and get_env() reads it back from there.
GANDE_INCREMENTAL_UTILITY::GANDE_INCREMENTAL_UTILITY(GANDE_ENV* env)
    : m_impl(std::make_unique<GANDE_INCREMENTAL_UTILITY_IMPL>(env))
{
    if (m_impl == nullptr) GANDE_INTERNAL_ERROR("m_impl != 0", GANDE_INCREMENTAL_UTILITY_SOURCE);
}

// Defaulted here and not inline, because destroying the implementation needs its complete type,
// which this file includes.
GANDE_INCREMENTAL_UTILITY::~GANDE_INCREMENTAL_UTILITY() = default;

GANDE_ENV* GANDE_INCREMENTAL_UTILITY::get_env() const { return m_impl->get_env(); }

// ---- routing constraints ---------------------------------------------------------

bool GANDE_INCREMENTAL_UTILITY::adjust_kwf_for_ram_split(std::vector<KRB_ATOM_NODE*>* rams)
{
    return m_impl->adjust_kwf_for_ram_split(rams);
}
bool GANDE_INCREMENTAL_UTILITY::adjust_kwf_port_names() { return m_impl->adjust_kwf_port_names(); }
bool GANDE_INCREMENTAL_UTILITY::create_postfit_kwf() { return m_impl->create_postfit_kwf(); }
bool GANDE_INCREMENTAL_UTILITY::re_to_kwf(bool after_routing) { return m_impl->re_to_kwf(after_routing); }
bool GANDE_INCREMENTAL_UTILITY::save_kwf_for_retry() { return m_impl->save_kwf_for_retry(); }
bool GANDE_INCREMENTAL_UTILITY::load_kwf_for_retry() { return m_impl->load_kwf_for_retry(); }
void GANDE_INCREMENTAL_UTILITY::remove_kwf_for_retry() { m_impl->remove_kwf_for_retry(); }
bool GANDE_INCREMENTAL_UTILITY::remove_router_created_atom(KRB_ATOM_NODE* node)
{
    // Needs no state of this object: the call names the class and does not go through m_impl.
    return GANDE_INCREMENTAL_UTILITY_IMPL::remove_router_created_atom(node);
}
bool GANDE_INCREMENTAL_UTILITY::has_routing_constraints() const { return m_impl->has_routing_constraints(); }

// Unlike the overload without arguments, which asks the implementation, this one asks the
// preservation utility about a single input. With no utility the input counts as unconstrained; a
// null input is an error even then.
bool GANDE_INCREMENTAL_UTILITY::has_routing_constraints(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", GANDE_INCREMENTAL_UTILITY_SOURCE);
    GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    return wud != nullptr && wud->has_routing_constraints(iterm);
}

bool GANDE_INCREMENTAL_UTILITY::filter_re_kwf(KWF_FILTER* filter)
{
    GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    // True with an empty slot means that the step succeeded with nothing to filter; the filter is
    // then left as the caller passed it.
    return empty == nullptr || empty->filter_re_kwf(filter);
}

void GANDE_INCREMENTAL_UTILITY::register_kwf(KWF_INTERFACE_WRAPPER* map, KWF_INTERFACE_WRAPPER* current)
{
    // With no empty-flow utility both wrappers are ignored, and nothing is remembered for one
    // installed later.
    if (GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility()) empty->register_kwf(map, current);
}

const KWF_INTERFACE_WRAPPER* GANDE_INCREMENTAL_UTILITY::get_raw_kwf() const
{
    const GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // Callers must allow for null, which is the answer whenever no preservation utility is
    // installed.
    return wud != nullptr ? wud->get_map_kwf() : nullptr;
}

JEX_KWF_UTIL* GANDE_INCREMENTAL_UTILITY::get_kwf_util(bool create)
{
    GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // CREATE matters only when the slot is filled; with no preservation utility the result is null
    // even if creation was asked for.
    return wud != nullptr ? wud->get_kwf_util(create) : nullptr;
}

int GANDE_INCREMENTAL_UTILITY::get_kwf_row_clock_capacity_reduction(int x, int y) const
{
    const GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // A reduction of 0 leaves the row clock capacity at (x, y) as it is, which suits a compile
    // that preserves nothing.
    return wud != nullptr ? wud->get_kwf_row_clock_capacity_reduction(x, y) : 0;
}

void GANDE_INCREMENTAL_UTILITY::update_iterm_routing_preservation_info(KRB_ATOM_ITERM* from, KRB_ATOM_ITERM* to)
{
    if (GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility()) wud->update_iterm_routing_preservation_info(from, to);
}

bool GANDE_INCREMENTAL_UTILITY::has_postfit_fanout(const KRB_ATOM_OTERM* oterm) const
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm", GANDE_INCREMENTAL_UTILITY_SOURCE);
    const GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // The question about fan-out is answered by whether the routing of this output should be
    // preserved; the fan-outs themselves are not counted here.
    return wud != nullptr && wud->should_preserve_routing(oterm);
}

bool GANDE_INCREMENTAL_UTILITY::partition_preserves_routing(int partition) const
{
    const GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // Partition -1 stands for no partition and is answered with false before the utility sees it,
    // so the utility is never handed -1 from here.
    return wud != nullptr && partition != -1 && wud->partition_preserves_routing(partition);
}

bool GANDE_INCREMENTAL_UTILITY::does_clock_routing_match_previous_compile(const std::string& name, unsigned index)
{
    GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // With no preservation utility there is nothing to conflict with, so the answer is true. A
    // caller cannot read true as proof that a previous compile was compared.
    return wud == nullptr || wud->node_can_preserve_routing(name, index);
}

bool GANDE_INCREMENTAL_UTILITY::does_clock_routing_match_previous_compile(const KRB_ATOM_OTERM* oterm, unsigned index)
{
    GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // A null output is not an error here, unlike in has_postfit_fanout(): it is turned into a null
    // node, and the utility decides what that means. Without a utility the output is not looked
    // at.
    return wud == nullptr || wud->node_can_preserve_routing(oterm != nullptr ? oterm->get_node() : nullptr, index);
}

void GANDE_INCREMENTAL_UTILITY::clear_re_network(bool keep_placements) { m_impl->clear_re_network(keep_placements); }

void GANDE_INCREMENTAL_UTILITY::set_constrained_route_stats(int nets, int constrained_nets)
{
    m_impl->set_constrained_route_stats(nets, constrained_nets);
}

void GANDE_INCREMENTAL_UTILITY::set_partition_constrained_route_stats(int nets, int constrained_nets,
                                                                      int* partition_nets,
                                                                      int* partition_constrained_nets)
{
    m_impl->set_partition_constrained_route_stats(nets, constrained_nets, partition_nets, partition_constrained_nets);
}

bool GANDE_INCREMENTAL_UTILITY::should_run_incremental_dat() { return m_impl->should_run_incremental_dat(); }

// ---- previous compile --------------------------------------------------------------

bool GANDE_INCREMENTAL_UTILITY::load_gids_from_previous_compilation(std::unordered_map<std::string, unsigned>& gids)
{
    return m_impl->load_gids_from_previous_compilation(gids);
}

bool GANDE_INCREMENTAL_UTILITY::get_name_at_gid_from_previous_compilation(unsigned gid, std::string& name)
{
    GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // NAME is not touched when the slot is empty, so it may be read only after a true result.
    return wud != nullptr && wud->get_name_at_gid(gid, name);
}

LUZ_ITERM_INFO* GANDE_INCREMENTAL_UTILITY::get_previous_compilation_connection_info(const KRB_ATOM_ITERM* iterm)
{
    return m_impl->get_previous_compilation_connection_info(iterm);
}

int GANDE_INCREMENTAL_UTILITY::get_previous_compilation_slack(const KRB_ATOM_ITERM* iterm, bool second)
{
    return m_impl->get_previous_compilation_slack(iterm, second);
}

bool GANDE_INCREMENTAL_UTILITY::have_previous_compilation_connection_info() const
{
    return m_impl->have_previous_compilation_connection_info();
}

bool GANDE_INCREMENTAL_UTILITY::get_previous_compile_tile_setting_was_low_power(int tile) const
{
    const GANDE_WUD_UTILITY* wud = m_impl->get_preservation_utility();
    // A tile with no known history, because no utility is installed, is reported as not low power.
    return wud != nullptr && wud->get_previous_compile_tile_setting_was_low_power(tile);
}

void GANDE_INCREMENTAL_UTILITY::compute_per_partition_used_tiles()
{
    // The helper lives for this one call and depends on the environment, not on a slot, so the
    // work is done even when no utility is installed.
    GANDE_WUD_PWR_TILE_UTILITY tiles(get_env());
    tiles.work();
}

bool GANDE_INCREMENTAL_UTILITY::cache_postfit_gids()
{
    GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    // An empty slot counts as success although nothing is cached; a later has_cached_postfit_gid()
    // then answers false for every node.
    return empty == nullptr || empty->cache_postfit_gids();
}

bool GANDE_INCREMENTAL_UTILITY::has_cached_postfit_gid(const KRB_ATOM_NODE* node, unsigned& gid) const
{
    const GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    // The utility writes through a pointer to a 32-bit value, so a local takes the result. GID is
    // assigned only on success and keeps the caller's value when the answer is false.
    std::uint32_t cached = 0;
    if (empty == nullptr || !empty->has_cached_postfit_gid(node, &cached)) return false;
    gid = cached;
    return true;
}

bool GANDE_INCREMENTAL_UTILITY::using_post_fit_netlists() const { return m_impl->using_post_fit_netlists(); }
bool GANDE_INCREMENTAL_UTILITY::prepare_postfit_nodes_for_refit() { return true; }

// ---- empty flow --------------------------------------------------------------------

bool GANDE_INCREMENTAL_UTILITY::is_empty_flow_enabled() const
{
    const GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    // This needs both an installed utility and its consent, so filling the slot does not by itself
    // turn the flow on.
    return empty != nullptr && empty->is_empty_flow_enabled();
}

bool GANDE_INCREMENTAL_UTILITY::determine_hide_set(JEX_EMPTY_FILTER* filter)
{
    // Takes ownership of FILTER at once, so it is deleted on return when there is no utility to
    // receive it. The caller must not use or delete it after this call.
    std::unique_ptr<JEX_EMPTY_FILTER> owned(filter);
    GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    // The null test runs first, so release() happens only when there is a utility to take the
    // pointer. Calling release() earlier would leak the filter on the path with an empty slot.
    return empty == nullptr || empty->determine_hide_set(owned.release());
}

// The filter has no influence on what is hidden: the utility is called without it. What it needs
// from a filter reaches it through determine_hide_set(), which therefore belongs before this call.
bool GANDE_INCREMENTAL_UTILITY::hide_locked_nodes(const JEX_EMPTY_FILTER* /*filter*/)
{
    GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    return empty == nullptr || empty->hide_locked_nodes();
}

// The empty-flow utility puts hidden atoms back; after a failed fit it also
// has the family redo its post-fit RAM step.
bool GANDE_INCREMENTAL_UTILITY::show_locked_nodes(bool fit_succeeded, bool called_from_hide)
{
    GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    // With an empty slot no atoms were hidden through this class, so there is nothing to put back
    // and the result is true whatever the two flags say.
    return empty == nullptr || empty->show_locked_nodes(fit_succeeded, called_from_hide);
}

bool GANDE_INCREMENTAL_UTILITY::has_locked_nodes() const
{
    const GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    // The fallback here is true, whereas is_empty_flow_enabled() and is_empty_node() fall back to
    // false. A true answer therefore does not show that the empty flow is in use.
    return empty == nullptr || empty->has_locked_nodes();
}

bool GANDE_INCREMENTAL_UTILITY::is_empty_node(const KRB_ATOM_NODE* node) const
{
    const GANDE_EMPTY_UTILITY* empty = m_impl->get_empty_utility();
    // Without a utility no node counts as empty, and NODE is passed on unchecked when there is
    // one.
    return empty != nullptr && empty->is_empty_node(node);
}

// ---- quickmend and timing ------------------------------------------------------------

bool GANDE_INCREMENTAL_UTILITY::allowed_to_optimize_delay_chain(const KRB_ATOM_ITERM* iterm)
{
    return m_impl->allowed_to_optimize_delay_chain(iterm);
}

bool GANDE_INCREMENTAL_UTILITY::allowed_to_optimize_delay_chain(const KRB_ATOM_NODE* node)
{
    return m_impl->allowed_to_optimize_delay_chain(node);
}

bool GANDE_INCREMENTAL_UTILITY::any_optimizable_delay_chains() { return m_impl->any_optimizable_delay_chains(); }

bool GANDE_INCREMENTAL_UTILITY::has_recompile_already_met_timing_goal(bool flag) const
{
    return m_impl->has_recompile_already_met_timing_goal(flag);
}

bool GANDE_INCREMENTAL_UTILITY::quickmend_says_net_was_preserved(const KRB_ATOM_OTERM* oterm) const
{
    // Does not consult the quickmend slot that the following methods use, so the answer does not
    // depend on whether that slot is filled.
    return GANDE_QM_UTILITY::net_was_preserved(oterm);
}

void GANDE_INCREMENTAL_UTILITY::clear_saved_connection_delay_budgets()
{
    // Does nothing when the quickmend slot is empty; the save method below drops its data in the
    // same case, so the two stay in step.
    if (GANDE_QM_SLOT_UTILITY* qm = m_impl->get_quickmend_utility()) qm->clear_saved_connection_delay_budgets();
}

void GANDE_INCREMENTAL_UTILITY::save_connection_delay_budgets(KRB_ATOM_ITERM* iterm, float min_budget, float max_budget)
{
    // Budgets given while the slot is empty are lost, not queued, so a quickmend utility has to be
    // installed before the budgets are computed if it is to see them.
    if (GANDE_QM_SLOT_UTILITY* qm = m_impl->get_quickmend_utility())
        qm->save_connection_delay_budgets(iterm, min_budget, max_budget);
}

void GANDE_INCREMENTAL_UTILITY::save_extra_fitter_info()
{
    if (GANDE_QM_SLOT_UTILITY* qm = m_impl->get_quickmend_utility()) qm->save_extra_fitter_info();
}

void GANDE_INCREMENTAL_UTILITY::register_atom_with_connections_to_changed_logic(int atom_id)
{
    if (GANDE_QM_SLOT_UTILITY* qm = m_impl->get_quickmend_utility())
        qm->register_atom_with_connections_to_changed_logic(atom_id);
}

// ---- pins of signal probing ------------------------------------------------------------

std::string GANDE_INCREMENTAL_UTILITY::is_pin_needed_for_programming(const DEV_PAD* pad) const
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // Both traits stay false when there is no current device. The two table rows that need a trait
    // then answer "usable": a pad with mark 135 and other_apf_reserved_mode at 0 is usable without
    // a device, but kept for parallel flash on a part with trait 25.
    bool trait_24 = false;
    bool trait_25 = false;
    if (device != nullptr) {
        const DEV_PART_MANAGER parts;
        trait_24 = parts.test_part_trait_of(device->get_part_enum(), static_cast<DEV_PART_TRAIT_ENUM>(24));
        trait_25 = parts.test_part_trait_of(device->get_part_enum(), static_cast<DEV_PART_TRAIT_ENUM>(25));
    }
    // The chip entry is read from the environment on each call, so it must be set by then: the
    // query treats a null entry, like a null pad, as an internal error.
    return gande_pin_needed_for_programming(get_env()->get_chip_db_entry(), pad, trait_24, trait_25);
}

bool GANDE_INCREMENTAL_UTILITY::is_hssi_pin(const KRB_ATOM_NODE* atom) const
{
    // The query's preconditions pass through to the caller: the atom must be non-null and a pin.
    // The same holds for is_differential_neg_pin().
    return gande_is_hssi_pin(atom);
}

bool GANDE_INCREMENTAL_UTILITY::is_differential_neg_pin(const KRB_ATOM_NODE* atom) const
{
    return gande_is_differential_neg_pin(atom);
}

bool GANDE_INCREMENTAL_UTILITY::does_oterm_feed_pll(const KRB_ATOM_OTERM* oterm) const
{
    return gande_does_oterm_feed_pll(oterm);
}

bool GANDE_INCREMENTAL_UTILITY::is_atom_fed_by_pll(const KRB_ATOM_NODE* atom) const
{
    // Looks at the atom's inputs, whereas does_oterm_feed_pll() looks at an output's single
    // fan-out, so the two cover opposite sides of a PLL. A null atom is an internal error.
    return gande_is_atom_fed_by_pll(atom);
}

// ---- post-fit debug taps ----------------------------------------------------------

bool GANDE_INCREMENTAL_UTILITY::process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed,
                                                                                   bool* periphery_changed)
{
    // Both flags are handed on as pointers for the callee to report through; nothing is
    // initialised or tested here.
    return GANDE_GLOR_UTILITY::process_postfit_wavetrap_assignments_if_necessary(netlist_changed, periphery_changed);
}

void GANDE_INCREMENTAL_UTILITY::set_has_unrouted_postfit_wavetrap_connections(bool value)
{
    // No instance is involved in setting or reading this flag, so it is not tied to one
    // incremental utility: a value set through one object is what
    // has_unrouted_postfit_wavetrap_connections() asks for through another.
    GANDE_GLOR_UTILITY::set_has_unrouted_postfit_wavetrap_connections(value);
}

bool GANDE_INCREMENTAL_UTILITY::has_unrouted_postfit_wavetrap_connections() const
{
    return GANDE_GLOR_UTILITY::has_unrouted_postfit_wavetrap_connections();
}
