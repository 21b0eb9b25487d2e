/*
 * Carries the previous compile's results into a quickmend recompile and answers the fitter's
 * questions about what may still change. Placement enters through load_hints_if_required, which
 * either identifies changed nets or has apply_quickmend_hints turn the old locations into
 * constraints, after a check of the EMIF atoms. The delay-chain queries read a set that
 * cleanup_postfit_properties fills, so that method has to run first. The decision on timing
 * optimisation weighs changed assignments, new atoms and congestion, in that order. Results live
 * partly in the object and partly in static members of GANDE_QUICKMEND_UTILITY, which outlast it.
 */
#include "fitter/gande/gande_qm_utility.h"

#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_qm_hold_fixup_kwf_filter.h"
#include "fitter/gande/gande_quickmend_utility.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_jex/jex_qm_utility.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_hep/hep_util.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_omz/omz_database.h"
#include "db_omz/omz_variant.h"
#include "db_r9w/r9w_directives.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_ip.h"
#include "db_zal/zal_namespace.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_die_info.h"

#include <cstdio>
#include <map>
#include <set>

namespace {

constexpr const char* QM_SOURCE = "fitter/gande/gande_qm_utility";
constexpr int QM_SOURCE_HINT = CONSTRAINT_SOURCE_PREFERRED_LOCATION;  // 6
constexpr int QM_SOURCE_LOCKED = CONSTRAINT_SOURCE_PLACEMENT_LOCK;    // 13
// Not every atom has this bit, so bit_is_legal has to be asked before it is tested.
constexpr int QM_BIT_INCREMENTAL_TAP = 49;
constexpr int QM_SNAPSHOT_PLANNED = 6;

// An atom that is null or has no name gives an empty string, so debug lines can call this without
// a test of their own.
std::string qm_short_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

// The bit is read only where it is legal. An atom that cannot carry it counts as not post-fit.
bool qm_is_post_fit_atom(const KRB_ATOM_NODE* atom)
{
    return atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) && atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
}

// For the static methods, which have no m_env to use.
GANDE_ENV* qm_require_env()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QM_SOURCE);
    return env;
}

} // namespace

// Tells EMIF atoms apart: tile controllers, and atoms whose metadata under
// "QM_CLOUD" says "EMIF".
class GANDE_QM_EMIF_FILTER {
public:
    // Both BLIX values are made once with the filter, so the test of each atom needs only a
    // metadata lookup and a comparison.
    explicit GANDE_QM_EMIF_FILTER(R9W_INTERFACE* r9w)
        : m_r9w(r9w), m_value(BLIX::use(BLIX::VALUE(4), "EMIF")), m_key(BLIX::use(BLIX::VALUE(4), "QM_CLOUD"))
    {
    }
    bool is_emif(const KRB_ATOM_NODE* atom) const
    {
        // A tile controller counts without any metadata. When the interface is null, tile
        // controllers are the only atoms recognised.
        if (atom->is_tile_ctrl()) return true;
        return m_r9w != nullptr && m_r9w->get_atom_metadata(atom->get_id(), m_key) == m_value;
    }

private:
    // Borrowed; the filter does not delete it.
    R9W_INTERFACE* m_r9w;
    BLIX m_value;
    BLIX m_key;
};

GANDE_QM_UTILITY::GANDE_QM_UTILITY(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", QM_SOURCE);
    KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_SOURCE);
    // The flag is static and would otherwise carry over from an earlier compile in the same
    // process, letting later goal checks run before this compile's first one.
    s_goal_check_armed = false;
    // The connection records of an earlier compile in this process name
    // terminals of a netlist that is gone.
    if (LUZ_ATOM_MOD_MANAGER* manager = HEP_UTIL::get_atom_mod_manager()) manager->clear_iterm_info();
    // Demotions work on the merged netlist of a recompile. When a partition recompile is requested
    // they are left out.
    if (cfg_is_on("gande_qm_do_demotions", true) && JEX_QM_STATE_MANAGER::is_quickmend_enabled() &&
        !QUICKMEND_OP::is_recompile_requested_for_any_partition())
        JEX_QM_UTILITY::perform_post_merge_demotions(netlist);
}

GANDE_QM_UTILITY::~GANDE_QM_UTILITY() = default;

// ---- routing constraints and delay chains -------------------------------------------------

bool GANDE_QM_UTILITY::adjust_vpr_kwf()
{
    // Filters the routing constraints at most once per object. Every normal path returns true, so
    // the result does not tell whether anything was filtered.
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", QM_SOURCE);
    if (m_kwf_adjusted) return true;
    // Set before the wrapper and the flow are examined, so a call that finds nothing to do also
    // uses up the one attempt.
    m_kwf_adjusted = true;
    KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_get_kwf_wrapper_ptr();
    if (wrapper == nullptr) return true;
    if (!JEX_QM_UTILITY::is_fitter_quickmend_hold_fixup_flow_enabled()) return true;
    // Connections that failed hold lose their routing constraints.
    GANDE_QM_HOLD_FIXUP_KWF_FILTER filter(m_env);
    // The filter is a local object handed over by address, so it serves for the length of this
    // call.
    wrapper->filter(&filter, 0);
    return true;
}

// Asks the modification rules about one atom. Without a rule checker the answer is no, so a
// missing checker does not open up delay chains.
bool GANDE_QM_UTILITY::delay_chain_allowed_by_rules(const KRB_ATOM_NODE* atom) const
{
    GANDE_ATOM_MOD_DRC* drc = m_env->get_atom_mod_drc();
    return drc != nullptr && drc->atom_mod_allowed_for_operation(atom->get_id(), LUZ_ATOM_MOD_OP_DELAY_CHAIN, nullptr,
                                                                   nullptr, nullptr, false);
}

// The question for one connection. A post-fit terminal is allowed at once when the input buffer
// driving it also feeds logic that is not post-fit; all others go to the rules.
bool GANDE_QM_UTILITY::allowed_to_optimize_delay_chain(const KRB_ATOM_ITERM* iterm) const
{
    // A null terminal and a terminal without an atom end in the same internal error.
    const KRB_ATOM_NODE* atom = iterm != nullptr ? iterm->get_node() : nullptr;
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QM_SOURCE);
    if (qm_is_post_fit_atom(atom)) {
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
        // If a buffer drives two post-fit atoms and one new atom, the terminals on the two
        // post-fit atoms are allowed here without asking the rules.
        if (driver != nullptr && m_ibufs_with_post_synthesis_fanout.contains(driver->get_id())) return true;
    }
    // Also reached by a post-fit atom whose driver is not in the set. The overload for atoms
    // differs here: it refuses such an atom outright.
    return delay_chain_allowed_by_rules(atom);
}

bool GANDE_QM_UTILITY::allowed_to_optimize_delay_chain(const KRB_ATOM_NODE* node) const
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("atom", QM_SOURCE);
    // For a post-fit atom the set alone decides and the rules are not asked. The atom looked up is
    // the node itself, not its driver.
    if (qm_is_post_fit_atom(node)) return m_ibufs_with_post_synthesis_fanout.contains(node->get_id());
    return delay_chain_allowed_by_rules(node);
}

// ---- flow questions ---------------------------------------------------------------------

bool GANDE_QM_UTILITY::is_tov_post_route_fixup_flow()
{
    return QUICKMEND_OP::is_recompile_place_fixup_flow() || QUICKMEND_OP::is_recompile_hold_fixup_flow();
}

bool GANDE_QM_UTILITY::is_tov_post_route_fixup_placement_flow() { return QUICKMEND_OP::is_recompile_place_fixup_flow(); }

bool GANDE_QM_UTILITY::is_tov_qm_flow() { return GANDE_QUICKMEND_UTILITY::is_tov_quickmend_flow(); }

// Answers from s_changed_nets as it stands at the time of the call. While that set is empty, every
// net of a partition recompile is reported as preserved.
bool GANDE_QM_UTILITY::net_was_preserved(const KRB_ATOM_OTERM* oterm)
{
    // Outside a partition recompile no net counts as preserved, whatever the set holds.
    if (!QUICKMEND_OP::is_recompile_requested_for_any_partition()) return false;
    if (GANDE_QUICKMEND_UTILITY::s_changed_nets.empty()) return true;
    return !GANDE_QUICKMEND_UTILITY::s_changed_nets.contains(oterm);
}

// ---- per compile -----------------------------------------------------------------------------

bool GANDE_QM_UTILITY::is_recompile_flow() const { return JEX_QM_STATE_MANAGER::is_quickmend_enabled(); }

void GANDE_QM_UTILITY::register_atom_with_connections_to_changed_logic(int atom_id)
{
    // Stored by id. The near-critical check later restricts its search for the smallest slack
    // ratio to these atoms.
    m_atoms_with_connections_to_changed_logic.insert(atom_id);
}

bool GANDE_QM_UTILITY::ibuf_has_post_synthesis_fanout(int atom_id) const
{
    return m_ibufs_with_post_synthesis_fanout.contains(atom_id);
}

bool GANDE_QM_UTILITY::atom_has_connections_to_changed_logic(int atom_id) const
{
    return m_atoms_with_connections_to_changed_logic.contains(atom_id);
}

// Finds the input buffers whose fanout mixes post-fit atoms with others. The ids are added to the
// set without clearing it, so a repeated call can only extend it.
void GANDE_QM_UTILITY::cleanup_postfit_properties()
{
    const KRB_ATOM_NETLIST* netlist = m_env != nullptr ? m_env->get_atom_netlist() : nullptr;
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_SOURCE);
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QM_SOURCE);
        if (!atom->is_io_ibuf()) continue;
        const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
        // A buffer without an output terminal has no fanout to classify.
        if (oterm == nullptr) continue;
        bool post_fit = false;
        bool other = false;
        // Each fanout atom raises one of the two flags, and the walk does not stop early.
        for (auto it = oterm->begin_iterm_fanout(KRB_TRAVERSE::HIERARCHICAL); it != oterm->end_iterm_fanout(); ++it) {
            const KRB_ATOM_NODE* fanout = (*it)->get_node();
            if (fanout == nullptr) GANDE_INTERNAL_ERROR("fanout_node", QM_SOURCE);
            (qm_is_post_fit_atom(fanout) ? post_fit : other) = true;
        }
        // Both kinds are required: two post-fit fanouts and one new one put the buffer in the set,
        // whereas three new ones, three post-fit ones or no fanout at all do not.
        if (post_fit && other) m_ibufs_with_post_synthesis_fanout.insert(atom->get_id());
    }
    gande_debug_printf("QM: cleanup_postfit_properties: found %u IBUFs with post-synthesis fanout",
                       m_ibufs_with_post_synthesis_fanout.size());
}

// ---- placement hints ------------------------------------------------------------------------

bool GANDE_QM_UTILITY::load_hints_if_required()
{
    GEN_PROFILER bin("GANDE", "GANDE_QM_UTILITY::load_hints_if_required", "Quickmend");
    // Without a partition recompile there are no hints to load, which counts as success.
    if (!QUICKMEND_OP::is_recompile_requested_for_any_partition()) return true;
    // When changed routing resources are known, the changed nets are identified and no location
    // constraints are made. The two ways exclude each other.
    if (QUICKMEND_OP::get_changed_routing_resources() != nullptr) {
        GANDE_QUICKMEND_UTILITY::identify_changed_nets();
        return true;
    }
    return apply_quickmend_hints();
}

// Decides whether the recompile may go on with its EMIF atoms and collects the names of the IPs
// they belong to. On false an error has already been posted and the caller must stop.
bool GANDE_QM_UTILITY::check_emif_atoms(const GANDE_QM_EMIF_FILTER& filter, const KRB_ATOM_NETLIST* netlist,
                                        VEK_HASH_SET_LITE<const ZAL_INSTANCE_NAME*>& emif_inames)
{
    // Without a design no partition can be found, so no atom is counted as lying outside the top
    // partition.
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    bool outside_top = false;
    unsigned num_found = 0;
    unsigned num_preserved = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QM_SOURCE);
        if (!filter.is_emif(atom)) continue;
        const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
        if (iname == nullptr) GANDE_INTERNAL_ERROR("iname", QM_SOURCE);
        const ZAL_BASIC_IP_INFO ip = ZAL_IP::get_basic_ip_info(iname, false);
        // The name of the enclosing IP is collected, not that of the atom, so that
        // apply_quickmend_hints can recognise the other atoms of the same IP.
        if (ip.is_ip && ip.ip_iname != nullptr) {
            emif_inames.insert(ip.ip_iname);
            gande_debug_printf("Add emif_iname: %s", ip.ip_iname->get_short_hpath().c_str());
        }
        const TOV_PARTITION* partition = design != nullptr ? design->get_partition(iname) : nullptr;
        if (partition != nullptr && !partition->is_top()) outside_top = true;
        const QUICKMEND_PLACER_HINT* hint = QUICKMEND_OP::get_placer_hint(atom);
        // Preserved means that the hint comes from the post-fit netlist. A hint from elsewhere
        // counts as changed or new, just like no hint.
        const bool preserved = hint != nullptr && hint->is_from_pfit_netlist();
        gande_debug_printf(preserved ? "Found preserved EMIF atom %d %s" : "Found changed/new EMIF atom %d %s",
                           atom->get_id(), qm_short_name(atom).c_str());
        // Registers do not enter the two counts, so a changed register alone does not make the
        // EMIF partly changed. Their IP name and partition have already been taken into account
        // above.
        if (atom->is_ff()) continue;
        ++num_found;
        if (preserved) ++num_preserved;
    }
    gande_debug_printf("QM found %u EMIF atoms of which %u are preserved", num_found, num_preserved);

    GANDE_ENV* env = GANDE_ENV::get_env();
    // Ten atoms with seven preserved is a partial change. None preserved means a wholly new EMIF
    // and ten preserved an untouched one, and neither counts as partial.
    const bool partly_changed = num_found != num_preserved && num_preserved != 0;
    // This applies even if every EMIF atom is preserved; being outside the top partition is
    // enough.
    if (cfg_is_on("qm_require_top_partition_emif", true) && outside_top) {
        gande_debug_printf("Error: not supported changed EMIF on recompiles");
        GANDE_MSGR::post_now(env, msg_EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_NON_ROOT_PARTITION_EMIF());
        return false;
    }
    // Off by default. When on, it refuses a partial change in the top partition too.
    if (cfg_is_on("qm_require_fully_preserved_emif", false) && partly_changed) {
        gande_debug_printf("Error: not supported changed EMIF on recompiles");
        GANDE_MSGR::post_now(env, msg_EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_EMIF_CHANGE());
        return false;
    }
    // Takes effect only when qm_require_top_partition_emif is off, because with it on an EMIF
    // outside the top partition has already been refused.
    if (cfg_is_on("qm_require_fully_preserved_non_top_partition_emif", true) && outside_top && partly_changed) {
        gande_debug_printf("Error: not supported changed EMIF in partition on recompiles");
        GANDE_MSGR::post_now(env, msg_EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_EMIF_CHANGE());
        return false;
    }
    // With nothing preserved there is no old EMIF placement to hold on to. The empty set makes
    // apply_quickmend_hints skip its EMIF step for every atom.
    if (num_preserved == 0) emif_inames.clear();
    return true;
}

// Gives each atom that has a usable hint a location constraint at its old site. A false return can
// come after some atoms have been constrained, and those constraints are not taken back.
bool GANDE_QM_UTILITY::apply_quickmend_hints()
{
    GANDE_ENV* env = qm_require_env();
    GANDE_DESIGN* design = env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("design", QM_SOURCE);
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_SOURCE);
    const DEV_DIE_INFO* die = GANDE_QUICKMEND_UTILITY::current_die_info();
    const MOLP_DIE_INFO* molp = die->get_molp_die_info();
    if (molp == nullptr) GANDE_INTERNAL_ERROR("molp_di", QM_SOURCE);
    OMZ_DATABASE* omz = OMZ_DATABASE::get_instance();

    const bool demote_ram = cfg_is_on("quickmend_demote_ram_constraint", false);
    // The source used when no rule below asks for a lock. With the setting on even this default is
    // a lock, so the rules that fall back to it no longer loosen anything.
    const int default_source = cfg_is_on("quickmend_use_hints_as_hard_constraints", false) ? QM_SOURCE_LOCKED : QM_SOURCE_HINT;
    const DEV_LOCATION_ENUM third = GANDE_QUICKMEND_UTILITY::third_coordinate_kind(env);

    // The lookup is built for all partitions before the first hint is asked for, which already
    // happens in check_emif_atoms. A partition without a name is registered under the empty path.
    if (const TOV_DESIGN* tov = TOV_ROOT::get()->get_design(""))
        for (const TOV_PARTITION* partition : tov->get_partitions()) {
            const ZAL_INSTANCE_NAME* name = partition->get_instance_name();
            QUICKMEND_OP::build_placer_hint_id_lookup(partition->get_netlist(),
                                                      name != nullptr ? name->get_short_hpath() : std::string());
        }

    const int stage = GANDE_QUICKMEND_UTILITY::get_current_snapshot_stage();
    VEK_HASH_SET_LITE<const ZAL_INSTANCE_NAME*> emif_inames;
    // At any other stage, or with the setting off, emif_inames stays empty and no atom is placed
    // directly in the loop below.
    if (cfg_is_on("qm_preplace_emif_nodes", true) && stage == QM_SNAPSHOT_PLANNED) {
        const GANDE_QM_EMIF_FILTER filter(R9W_INTERFACE::get_or_create_instance());
        // Checked before the loop, so an unsupported EMIF change stops the recompile before any
        // constraint has been added.
        if (!check_emif_atoms(filter, netlist, emif_inames)) return false;
    }

    const bool utpl = HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), false);
    int num_hints = 0;
    int num_locked = 0;
    int num_previous = 0;
    unsigned num_gids_set = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QM_SOURCE);
        const QUICKMEND_PLACER_HINT* hint = QUICKMEND_OP::get_placer_hint(atom);
        if (hint == nullptr) continue;
        const std::uint32_t gid = hint->get_gid();
        // A hint on a routing element names no block site.
        if (gid == KRB_ATOM_NO_LOCATION || molp->is_route_element_id(gid)) continue;
        DEV_LOCATION location;
        // A location the die cannot resolve is no error; the atom is left without a constraint
        // from its hint.
        if (!die->get_location(gid, location)) continue;
        const int x = location.get_x();
        const int y = location.get_y();
        const int z = location.get_coordinate(third);
        // All three coordinates are needed to name a site, so a hint with one of them at -1 is
        // skipped.
        if (x == -1 || y == -1 || z == -1) continue;

        const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
        // Records the old location under the atom's name, whether or not a constraint follows. The
        // box has equal corners and so covers a single x, y position.
        if (omz != nullptr && iname != nullptr) {
            const std::string name = iname->get_short_hpath();
            omz->set_data(name, 6, 0, OMZ_VARIANT::make_box(x, y, x, y));
            char text[64];
            // x 12, y 34 and z 5 give "X12_Y34_N5". Three ints of up to 11 characters, five fixed
            // characters and the terminator make 39 bytes, which fits the buffer.
            std::snprintf(text, sizeof text, "X%d_Y%d_N%d", x, y, z);
            omz->set_data(name, 5, 1, OMZ_VARIANT::make_string(text));
        }

        int source = default_source;
        // The order of these three tests matters, as a later one overrides an earlier one. Full
        // strength asks for a lock, but a placement fixup and a LUTRAM whose hint is not from the
        // post-fit netlist return to the default.
        if (hint->get_strength() == 1.0f) source = QM_SOURCE_LOCKED;
        if (QUICKMEND_OP::is_recompile_place_fixup_flow()) source = default_source;
        if (atom->is_lutram() && !hint->is_from_pfit_netlist()) source = default_source;
        // An atom that already sits elsewhere must not be locked to its old site. It is passed
        // over entirely and is missing from the count of previous locations as well.
        if (source == QM_SOURCE_LOCKED && atom->get_location_index() != KRB_ATOM_NO_LOCATION &&
            atom->get_location_index() != gid)
            continue;

        const DEV_ELEMENT_DESC* desc = die->get_element_desc(gid);
        const int element = desc != nullptr ? static_cast<int>(desc->get_element_enum()) : 0;
        BOXAL_LOCKED_CONSTRAINT locked(element, x, y, z);
        // The region spans one x, y position and leaves out z, so the RAM keeps its tile but may
        // take another site within it.
        if (demote_ram && utpl && atom->is_ram()) locked = BOXAL_LOCKED_CONSTRAINT::make_region(element, x, y, x, y);
        const BOXAL_LOCATION_CONSTRAINT constraint(locked, source);

        bool added_locked = false;
        const BOXAL_LOCATION_CONSTRAINT& existing = design->get_atom_location_constraint(atom->get_id());
        GANDE_DESIGN::GANDE_FAILED_LOCATION_CONSTRAINT_REASON reason = GANDE_DESIGN::MAY_ADD;
        // An atom without constraints takes the new one directly. Otherwise the design decides
        // whether it may stand beside those already there.
        if (existing.get_sources().is_clear() ||
            design->may_add_atom_location_constraint(atom->get_id(), constraint, source, &reason)) {
            design->add_atom_location_constraint(atom->get_id(), constraint, source);
            // Set only when the constraint was really added, because the EMIF step below may place
            // an atom directly only under a lock that was accepted.
            added_locked = source == QM_SOURCE_LOCKED;
            ++(added_locked ? num_locked : num_hints);
            GANDE_QUICKMEND_UTILITY::s_placement_preserved_atoms.insert(atom->get_id());
        }
        // Counts refused constraints too. 80 hints and 15 locked out of 100 previous locations
        // mean that 5 atoms were refused.
        ++num_previous;
        if (hint->is_from_pfit_netlist()) GANDE_QUICKMEND_UTILITY::s_pfit_netlist_atoms.insert(atom->get_id());

        if (emif_inames.empty()) continue;
        const bool allow_unlocked = cfg_is_on("qm_allow_unlocked_emif_core_logic", true);
        const ZAL_BASIC_IP_INFO ip = ZAL_IP::get_basic_ip_info(iname, false);
        // From here on only atoms of an IP that contains a recognised EMIF atom are handled,
        // including those the filter itself did not recognise.
        if (!ip.is_ip || !emif_inames.contains(ip.ip_iname)) continue;
        if (added_locked && stage == QM_SNAPSHOT_PLANNED) {
            // The constraint above could do with element 0 when there was no description, but
            // setting the location needs the real element kind.
            if (desc == nullptr) GANDE_INTERNAL_ERROR("dev_element_desc", QM_SOURCE);
            // The atom is placed at once here, where other atoms only receive a constraint.
            atom->set_location(static_cast<int>(desc->get_element_enum()), gid);
            ++num_gids_set;
        } else if (!allow_unlocked || HEP_ATOM_UTIL::must_be_in_periphery(atom)) {
            // An EMIF atom that was not locked is tolerated in the core while the setting is on.
            // One that must be in the periphery ends the recompile.
            gande_debug_printf("Found unlocked node in EMIF IP: %d %s", atom->get_id(), qm_short_name(atom).c_str());
            GANDE_MSGR::post_now(env, msg_EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_EMIF_CHANGE());
            return false;
        }
    }
    gande_debug_printf("Quickmend Hints: Applied %d hints and %d locked of %d previous locations (num_gids_set=%u)",
                       num_hints, num_locked, num_previous, num_gids_set);
    return true;
}

// Fills the map from atom name to previous location. Hints are fetched per partition path and
// gathered first, then filtered for those that have a location.
void GANDE_QM_UTILITY::load_gids_from_previous_compilation_for_tov_quickmend(VEK_HASH_LITE<std::string, unsigned>& gids)
{
    GANDE_ENV* env = qm_require_env();
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_SOURCE);
    QUICKMEND_OP::NAME_TO_HINT hints;
    std::set<std::string> asked;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QM_SOURCE);
        const std::string path = GANDE_QUICKMEND_UTILITY::partition_path_of(atom);
        // The hint list is asked for once per partition path, although many atoms share one. The
        // namespace passed along is that of the first atom met on the path.
        if (!asked.insert(path).second) continue;
        const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
        QUICKMEND_OP::get_list_of_placer_hints_by_string_name(path, iname != nullptr ? iname->get_namespace() : nullptr,
                                                              hints);
    }
    for (const auto& [name, hint] : hints) {
        if (hint == nullptr) GANDE_INTERNAL_ERROR("hint", QM_SOURCE);
        // Hints without a location are left out, so a name absent from the map has no known
        // previous site.
        if (hint->get_gid() != KRB_ATOM_NO_LOCATION) gids.insert(name, hint->get_gid());
    }
    // The clock skew data is created only when the previous compile left routing networks.
    const auto* networks = QUICKMEND_OP::get_previous_routing_networks();
    if (networks != nullptr && !networks->empty()) GANDE_QUICKMEND_UTILITY::create_clk_skew_data();
}

const VEK_HASH_SET_LITE<VEK::POINT_2D<int>>& GANDE_QM_UTILITY::get_congested_labs()
{
    return GANDE_QUICKMEND_UTILITY::get_congested_labs();
}

// ---- timing-optimisation decision ----------------------------------------------------------------

bool GANDE_QM_UTILITY::recompiled_logic_needs_muv_optimization()
{
    // Ordinary compiles and the two fixup flows get optimisation without further analysis, and the
    // congestion list is not refreshed for them.
    if (!JEX_QM_STATE_MANAGER::is_quickmend_enabled() || QUICKMEND_OP::is_recompile_place_fixup_flow() ||
        QUICKMEND_OP::is_recompile_hold_fixup_flow())
        return true;
    GANDE_ENV* env = qm_require_env();
    if (HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), false)) return true;
    QUICKMEND_DIRECTOR* director = QUICKMEND_DIRECTOR::instance();
    if (director == nullptr) GANDE_INTERNAL_ERROR("qm_director", QM_SOURCE);
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    // The traits are derived from the netlist before any is read; the code below then corrects
    // them.
    director->set_recompile_traits_based_on_netlist(netlist, false);

    if (QUICKMEND_OP::is_recompile_requested_for_any_partition() && director->has_trait(QUICKMEND_TRAIT_ENUM(0))) {
        std::uint64_t placed = 0;
        std::uint64_t lab = 0;
        std::uint64_t full = 0;
        GANDE_QUICKMEND_UTILITY::count_placement_preservation(netlist, placed, lab, full);
        // The trait holds only if the full count equals the placed count. With 1000 placed atoms
        // and a full count of 998 it is withdrawn.
        if (full != placed) director->set_recompile_trait(QUICKMEND_TRAIT_ENUM(0), false, false);
    }

    // Optimisation is the default; it is dropped only if every condition below holds.
    bool needs_optimization = true;
    // The conditions run from left to right and stop at the first that fails. The congestion check
    // comes last, so its list of LABs is rebuilt only when all the others have passed.
    if (director->has_trait(QUICKMEND_TRAIT_ENUM(2)) &&
        no_changed_assignment_needs_optimization(QUICKMEND_ASSIGNMENT_MANAGER::get_added_assignments()) &&
        no_changed_assignment_needs_optimization(QUICKMEND_ASSIGNMENT_MANAGER::get_deleted_assignments()) &&
        no_changed_assignment_needs_optimization(QUICKMEND_ASSIGNMENT_MANAGER::get_changed_or_new_assignments()) &&
        all_non_pfit_atoms_are_allowed_tap_logic(netlist) && !have_congestion_near_labs_with_new_connections(netlist)) {
        needs_optimization = false;
        director->set_recompile_trait(QUICKMEND_TRAIT_ENUM(2), true, false);
    }
    // These overrides come last and leave the traits alone. If both are on, forcing MUV on wins.
    if (cfg_is_on("qm_force_muv_off", false)) needs_optimization = false;
    if (cfg_is_on("qm_force_muv_on", false)) needs_optimization = true;
    return needs_optimization;
}

// True for an empty list. The loop does not stop at the first assignment that matters, so that
// each one appears in the log.
bool GANDE_QM_UTILITY::no_changed_assignment_needs_optimization(const std::vector<QUICKMEND_ASSIGNMENT_INFO>& records)
{
    bool none_matters = true;
    for (const QUICKMEND_ASSIGNMENT_INFO& record : records) {
        // These two variables are passed over before their smart action is looked up.
        if (record.variable == 1451 || record.variable == 1453) continue;
        const std::string action = wob_get_variable_cmp_smart_action_string(record.variable);
        // Values from 15 upwards do not call for optimisation: 15 is skipped, while 14 makes the
        // result false.
        if (ZAL_NAMESPACE::string_to_smart_action(std::string_view(action)) >= 15) continue;
        gande_debug_printf("QM: found changed assignment %s = %s with smart_action=", record.name.c_str(),
                           record.value.c_str());
        none_matters = false;
    }
    return none_matters;
}

bool GANDE_QM_UTILITY::all_non_pfit_atoms_are_allowed_tap_logic(const KRB_ATOM_NETLIST* netlist)
{
    // A partition recompile is expected to bring new atoms, so it passes without a walk over the
    // netlist.
    if (QUICKMEND_OP::is_recompile_requested_for_any_partition()) return true;
    const bool allow_core = cfg_is_on("qm_allow_non_pfit_incr_tap_nodes", false);
    const bool allow_periph = cfg_is_on("qm_allow_non_pfit_incr_tap_periph", true);
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QM_SOURCE);
        // Atoms that cannot carry the post-fit bit are ignored, as are those that have it set.
        // What remains is known to be new.
        if (!atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) || atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM)) continue;
        gande_debug_printf("QM: found non-pfit node %d %s", atom->get_id(), qm_short_name(atom).c_str());
        const bool tap = atom->bit_is_legal(QM_BIT_INCREMENTAL_TAP) && atom->test_bit(QM_BIT_INCREMENTAL_TAP);
        // With the default settings a new tap atom is accepted in the periphery and not in the
        // core. One new atom that is no tap is enough for false.
        if (!(tap && (allow_core || (allow_periph && atom->is_peripheral())))) return false;
    }
    return true;
}

bool GANDE_QM_UTILITY::have_congestion_near_labs_with_new_connections(const KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_SOURCE);
    auto& congested = GANDE_QUICKMEND_UTILITY::s_congested_labs;
    // Cleared before the threshold is examined, so a run with the check switched off leaves no
    // LABs from an earlier call.
    congested.clear();
    const int threshold = cfg_get_int_value("qm_wvr_lab_congestion_threshold", -1);
    // The default -1 switches the check off, and no congestion is reported.
    if (threshold == -1) return false;
    const DEV_DIE_INFO* die = GANDE_QUICKMEND_UTILITY::current_die_info();

    // Atoms are grouped by x and y alone, so all sites of one LAB share an entry.
    std::map<std::pair<int, int>, std::vector<const KRB_ATOM_NODE*>> placement;
    std::set<std::pair<int, int>> wvr_labs;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QM_SOURCE);
        const std::uint32_t gid = atom->get_location_index();
        // An atom without a location belongs to no LAB and does not add to its inputs.
        if (gid == KRB_ATOM_NO_LOCATION) continue;
        DEV_LOCATION location;
        die->get_location(gid, location);
        const std::pair<int, int> lab(location.get_x(), location.get_y());
        placement[lab].push_back(atom);
        if (is_wvr_ff(atom)) {
            wvr_labs.insert(lab);
            gande_debug_printf("Found WVR FF %d at LAB %d,%d: %s", atom->get_id(), lab.first, lab.second,
                               qm_short_name(atom).c_str());
        }
    }
    bool result = false;
    for (const auto& lab : wvr_labs) {
        const auto find_it = placement.find(lab);
        // Each LAB in the set got its placement entry in the same step, so a miss means the two
        // containers have come apart.
        if (find_it == placement.end()) GANDE_INTERNAL_ERROR("find_it != placement.end()", QM_SOURCE);
        unsigned num_wvr_ffs = 0;
        // A set of drivers, so a signal feeding ten terminals of the LAB counts once. Drivers
        // inside the LAB are counted like those outside.
        std::set<const KRB_ATOM_OTERM*> drivers;
        for (const KRB_ATOM_NODE* atom : find_it->second) {
            if (is_wvr_ff(atom)) ++num_wvr_ffs;
            for (const KRB_ATOM_ITERM* iterm : atom->iterms())
                if (const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL)) drivers.insert(source);
        }
        const unsigned num_unique_inputs = static_cast<unsigned>(drivers.size());
        // Both conditions are needed. With a threshold of 40, two such registers and 41 distinct
        // inputs are congested; 40 inputs are not, nor is a single register with 60. The wider
        // type keeps a negative threshold from being converted to unsigned.
        if (num_wvr_ffs >= 2 && static_cast<long long>(num_unique_inputs) > threshold) {
            result = true;
            gande_debug_printf("LAB at %d,%d is congested! num_wvr_ffs=%u, num_unique_inputs=%u", lab.first, lab.second,
                               num_wvr_ffs, num_unique_inputs);
            congested.insert(VEK::POINT_2D<int>(lab.first, lab.second));
        }
    }
    gande_debug_printf("have_congestion_near_labs_with_new_connections: %d (affecting %u labs)", result ? 1 : 0,
                       congested.size());
    return result;
}

// True for a register whose boundary-port entry is of kind 2 and which has a boundary port on an
// input of one of two port usages. Both the entry and the input are needed.
bool GANDE_QM_UTILITY::is_wvr_ff(const KRB_ATOM_NODE* node)
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("node", QM_SOURCE);
    if (!node->is_ff()) return false;
    const GANDE_ENV* env = qm_require_env();
    const KSH_BOUNDARY_PORT_MANAGER* manager = env->get_boundary_port_manager();
    // Without a boundary port manager no register qualifies, so no LAB can be reported as
    // congested.
    if (manager == nullptr) return false;
    const std::uint32_t entry = manager->get_atom_entry(node);
    if (manager->get_entry_kind(entry) != 2) return false;
    for (const KRB_ATOM_ITERM* iterm : node->iterms()) {
        const DB_INPUT_PORT_TYPE usage = iterm->get_any_usage_as();
        if (static_cast<int>(usage) != 20 && static_cast<int>(usage) != 32) continue;
        // One input that is not open is enough. If all matching inputs are open, the register does
        // not count.
        if (manager->get_input_bp_index(iterm) != KSH_OPEN) return true;
    }
    return false;
}
