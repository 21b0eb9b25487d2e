// Preservation utility: which atoms keep their previous routing, and the
// output terminals whose routing should be preserved.
#include "fitter/gande/gande_wud_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_quickmend_utility.h"
#include "fitter/gande/gande_wud_kwf_filter.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_tb2_wud_info.h"
#include "db_hep/hep_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_jex/jex_strict_preservation_util.h"
#include "db_kez/kez_partition_manager.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "db_narv/narv_translator.h"
#include "vlg_dev/dev_location.h"
#include "vlg_yust/yust_utility.h"

#include <vector>

namespace {

// Decides for which atoms the earlier routing constraints are kept, and hands the names of those
// atoms to a filter. One pass over the netlist finds a location for each atom, compares it with
// the location in the constraints, applies the partition rules and then passes kept atoms on
// together with the buffers around pads and, if configured, PLLs. Two further passes take out
// names of imported partitions and input connections in congested LABs. Separately, the outputs
// that feed preserved atoms are collected in a member set, which should_preserve_routing queries,
// so that set has to be filled before the query can return true.
constexpr const char* WUD_SELECTION_SOURCE = "fitter/gande/gande_wud_utility";
// Also the exclusive upper bound of the source scan in locked_part, which therefore tries sources
// 0 to 13.
constexpr int CONSTRAINT_SOURCE_ALL = 14;
constexpr int CONSTRAINT_SOURCE_FITTER_LOCK = 13;
constexpr int CONSTRAINT_SOURCE_USER_LOCATION = 7;
constexpr int CONSTRAINT_SOURCE_HINT = 6;
// Atom bit of atoms from a post-fit netlist.
constexpr int KRB_ATOM_BIT_POST_FIT = 46;
// Marks an atom whose location has not been found yet. Zero is not used for this, so a gid of 0
// counts as a real location in the tests below.
constexpr std::uint32_t NO_GID = 0xFFFFFFFFu;

// Families whose compiles keep routing constraints (device-family traits
// 38 or 39).
bool family_supports_kwf(DEV_FAMILY_ENUM family)
{
    return DEV_FAMILY_MANAGER().test_trait_of(family, static_cast<DEV_FAMILY_TRAIT_ENUM>(38)) ||
           DEV_FAMILY_MANAGER().test_trait_of(family, static_cast<DEV_FAMILY_TRAIT_ENUM>(39));
}

bool post_fit_bit(const KRB_ATOM_NODE* atom)
{
    // The legality test has to come first: the short circuit keeps test_bit from being called for
    // a bit that the atom does not have.
    return atom->bit_is_legal(KRB_ATOM_BIT_POST_FIT) && atom->test_bit(KRB_ATOM_BIT_POST_FIT);
}

// The locked part of an atom's constraint: its set 1 when that is set, else
// the lock of the fitter (13) or of the user (7), else of another source
// that is no placement hint.
BOXAL_LOCKED_CONSTRAINT locked_part(const BOXAL_LOCATION_CONSTRAINT& constraint)
{
    const BOXAL_LOCKED_CONSTRAINT& set = constraint.get_locked_for_set(1);
    if (!set.is_empty()) return set;
    for (int source : {CONSTRAINT_SOURCE_FITTER_LOCK, CONSTRAINT_SOURCE_USER_LOCATION})
        if (constraint.has_locked_constraint(source)) return constraint.get_locked_constraint(source);
    // The lowest numbered source wins, so with locks from sources 2 and 9 the one from 2 is
    // returned. Sources 13 and 7 come up again here but have already failed the same test above.
    for (int source = 0; source < CONSTRAINT_SOURCE_ALL; ++source)
        if (source != CONSTRAINT_SOURCE_HINT && constraint.has_locked_constraint(source))
            return constraint.get_locked_constraint(source);
    // An empty constraint is the answer for an atom with no lock, and the caller tests is_empty()
    // before it uses any coordinate. An atom that has just a placement hint ends up here too.
    return BOXAL_LOCKED_CONSTRAINT();
}

// Counters for one selection pass. The vectors are indexed by partition id and are sized before
// the pass starts; the scalar counters cover the whole netlist.
struct SELECTION_STATS {
    int total = 0, plls = 0, clkbufs = 0;
    int moved = 0, moved_plls = 0, moved_clkbufs = 0;
    int unkept = 0, unkept_plls = 0, unkept_clkbufs = 0;
    int hints = 0, bad_hints = 0;
    bool hard_block_seen = false;
    std::vector<int> nodes, placed, les, macs, rams;
};

} // namespace

bool GANDE_WUD_UTILITY::should_preserve_routing(const KRB_ATOM_OTERM* oterm) const
{
    // The set stays empty until cache_oterms_that_should_preserve_routing finds something to
    // preserve, so until then the answer is false for every output.
    if (m_routing_oterms.empty()) return false;
    return m_routing_oterms.find(oterm) != m_routing_oterms.end();
}

// Adds or removes the names of one atom and of the buffers tied to it. The same walk serves both
// directions, so a removal reaches the same buffers as an addition on an unchanged netlist. There
// is no visited set: only pads and PLLs are expanded, and only buffers are pushed for them.
void GANDE_WUD_UTILITY::add_names_for_routing(KRB_ATOM_NODE* node, GANDE_WUD_KWF_FILTER* filter, bool remove)
{
    // Being static, the setting is read on the first call and holds for the rest of the process; a
    // later change of the configuration has no effect here.
    static const bool keep_pll_clkbufs = cfg_is_on("wud_force_keep_routing_for_pll_clkbufs", false);
    // An explicit stack: chains of buffers are as long as the netlist says.
    std::vector<KRB_ATOM_NODE*> stack{node};
    while (!stack.empty()) {
        KRB_ATOM_NODE* atom = stack.back();
        stack.pop_back();
        filter->update_names(atom, remove);
        // A pad is tied to its buffers on both sides: input buffers are found through the fanout
        // of its outputs, output buffers through the sources of its inputs.
        if (atom->is_io_pad()) {
            std::vector<KRB_ATOM_NODE*> buffers;
            for (const KRB_ATOM_OTERM* oterm : atom->oterms())
                for (const KRB_ATOM_ITERM* iterm : oterm->fanout()) {
                    KRB_ATOM_NODE* fanout_node = iterm != nullptr ? iterm->get_node() : nullptr;
                    if (fanout_node == nullptr) GANDE_INTERNAL_ERROR("fanout_node", WUD_SELECTION_SOURCE);
                    if (fanout_node->is_io_ibuf()) buffers.push_back(fanout_node);
                }
            for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
                const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
                // An unconnected input has no source and is skipped, unlike an input terminal
                // without a node, which is reported as an internal error.
                if (source == nullptr) continue;
                KRB_ATOM_NODE* src_node = source->get_node();
                if (src_node == nullptr) GANDE_INTERNAL_ERROR("src_node", WUD_SELECTION_SOURCE);
                if (src_node->is_io_obuf()) buffers.push_back(src_node);
            }
            // Handled in the order found.
            stack.insert(stack.end(), buffers.rbegin(), buffers.rend());
        }
        if (keep_pll_clkbufs && atom->is_pll()) {
            std::vector<KRB_ATOM_NODE*> buffers;
            for (const KRB_ATOM_OTERM* oterm : atom->oterms())
                for (const KRB_ATOM_ITERM* iterm : oterm->fanout()) {
                    KRB_ATOM_NODE* fanout_node = iterm != nullptr ? iterm->get_node() : nullptr;
                    // A fanout without a node is passed over here, whereas the pad branch above
                    // reports it as an error.
                    if (fanout_node != nullptr && fanout_node->is_clkbuf()) buffers.push_back(fanout_node);
                }
            // Reverse iteration makes the stack behave like a queue for this group: buffers found
            // as A, B are pushed as B, A, so A is popped first.
            stack.insert(stack.end(), buffers.rbegin(), buffers.rend());
        }
    }
}

// Runs the selection for the whole netlist. For each atom it settles a location first, then
// compares it with the constraints, then lets the partition rules veto or restore the result, and
// only then updates the filter. The order matters because each step reads the keep flag left by
// the one before.
void GANDE_WUD_UTILITY::add_all_locked_nodes_for_routing(const KWF_INTERFACE_WRAPPER* constraints,
                                                         GANDE_WUD_KWF_FILTER* filter, bool collect_statistics)
{
    GEN_PROFILER bin("GANDE", "GANDE_WUD_UTILITY::add_locked_names_for_routing");
    if (constraints == nullptr) GANDE_INTERNAL_ERROR("kwf", WUD_SELECTION_SOURCE);
    if (filter == nullptr) GANDE_INTERNAL_ERROR("kwf_filter", WUD_SELECTION_SOURCE);
    if (m_netlist == nullptr) GANDE_INTERNAL_ERROR("m_netlist", WUD_SELECTION_SOURCE);
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("design", WUD_SELECTION_SOURCE);
    const GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device", WUD_SELECTION_SOURCE);
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    if (dev_device == nullptr) GANDE_INTERNAL_ERROR("dev_device", WUD_SELECTION_SOURCE);
    const DEV_DIE_INFO* die_info = dev_device->get_die_info();
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("die_info", WUD_SELECTION_SOURCE);

    const bool keep_post_synth = cfg_is_on("wud_keep_post_synth_routing", true);
    const bool keep_all_locked = cfg_is_on("wud_keep_all_locked_routing", true);
    const bool keep_auto = cfg_is_on("wud_keep_auto_partition_routing", true);
    const bool keep_hardblock = cfg_is_on("wud_keep_hardblock_routing", true);
    const bool quickmend = JEX_QM_STATE_MANAGER::is_quickmend_enabled();
    // Defaults to the quickmend state, but the device family must support the constraints even
    // when the setting is switched on explicitly.
    const bool qm_filter = cfg_is_on("qm_enable_postplace_kwf_filter", quickmend) &&
                           family_supports_kwf(m_env->get_base_family_code());
    // This and the next setting follow qm_filter unless configured, so in a plain compile neither
    // the current placement nor the hints are used as a source of locations by default.
    const bool by_current = cfg_is_on("wud_keep_routing_based_on_current_placement", qm_filter);
    const bool by_preferred = cfg_is_on("wud_keep_routing_based_on_preferred_locations", qm_filter);
    const bool hint_debug = cfg_is_on("qm_prefit_kwf_debug", false);

    GANDE_INCREMENTAL_UTILITY* incremental = m_env->get_netlist_reuse_utility();
    const JEX_STRICT_PRESERVATION_UTIL strict(m_facade, m_netlist, m_bp_manager);
    // Stays null without statistics, and the per-partition count of placed nodes checks for that.
    LUZ_ATOM_MOD_MANAGER* mod_manager = collect_statistics ? HEP_UTIL::get_atom_mod_manager() : nullptr;
    const int num_partitions = m_bp_manager != nullptr ? m_bp_manager->get_num_partitions() : 0;
    SELECTION_STATS stats;
    // The vectors are sized here because the loop indexes them directly by partition id. The clamp
    // to zero keeps a negative count from turning into a huge unsigned size.
    for (std::vector<int>* v : {&stats.nodes, &stats.placed, &stats.les, &stats.macs, &stats.rams})
        v->assign(static_cast<std::size_t>(std::max(0, num_partitions)), 0);
    // Without partition information the veto further down is skipped and the location result
    // stands.
    const bool partition_info = !m_partition_info.empty();

    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) continue;
        bool keep = false, lock = false;
        std::uint32_t gid = NO_GID;
        // The id stays KSH_OPEN when there is no partition manager. Later code relies on this:
        // testing pid against KSH_OPEN also guards its use of m_bp_manager.
        std::uint32_t pid = KSH_OPEN;
        bool partition_keeps = false;
        if (m_bp_manager != nullptr) {
            pid = m_bp_manager->get_partition_id(atom);
            if (keep_auto || keep_hardblock) {
                const int kind = m_bp_manager->get_partition_kind(pid);
                if (kind == 6) stats.hard_block_seen = true;
                // With keep_auto on, any nonzero kind counts, including 6. With only
                // keep_hardblock on, kind 6 alone counts: kind 3 gives true in the first case and
                // false in the second.
                partition_keeps = keep_auto ? kind != 0 : kind == 6;
            }
        }
        const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(atom->get_id());
        const BOXAL_LOCKED_CONSTRAINT locked = locked_part(constraint);
        if (constraint.has_any_constraint(CONSTRAINT_SOURCE_ALL) && !locked.is_empty()) {
            // A fitter lock keeps the atom without looking up a gid. A gid may still come from the
            // sources below, and if it then disagrees with the constraints the atom is counted as
            // moved, but that comparison does not clear the keep flag.
            if (constraint.has_source(CONSTRAINT_SOURCE_FITTER_LOCK)) {
                keep = lock = true;
            } else if (locked.is_specified_exactly() &&
                       (partition_keeps || keep_all_locked || constraint.has_source(CONSTRAINT_SOURCE_USER_LOCATION))) {
                // A lock that is illegal for this atom type yields no gid, so the atom falls
                // through to the cached, current and hinted locations.
                if (device->can_atom_type_and_mode_be_placed_at_location(static_cast<int>(atom->get_wysiwyg_type()), 0,
                                                                         locked.get_x(), locked.get_y(),
                                                                         locked.get_sub_location())) {
                    gid = device->get_gid_for_atom(atom, locked.get_x(), locked.get_y(), locked.get_sub_location());
                    lock = true;
                }
            }
        }
        unsigned cached = 0;
        // From here the sources are tried in falling priority: exact lock, cached post-fit
        // location, current placement, hint. Each test for NO_GID keeps a weaker source from
        // overwriting a stronger one.
        if (gid == NO_GID && incremental != nullptr && incremental->has_cached_postfit_gid(atom, cached)) gid = cached;
        if (gid == NO_GID && by_current && atom->is_placed()) gid = atom->get_location_index();
        const bool has_hint = constraint.has_locked_constraint(CONSTRAINT_SOURCE_HINT);
        if (gid == NO_GID && by_preferred && has_hint) {
            const BOXAL_LOCKED_CONSTRAINT hint = constraint.get_locked_constraint(CONSTRAINT_SOURCE_HINT);
            if (hint.is_specified_exactly()) {
                // RAM atoms take the hinted location even when the placement check refuses it;
                // other atoms need the check to pass.
                if (device->can_atom_type_and_mode_be_placed_at_location(static_cast<int>(atom->get_wysiwyg_type()), 0,
                                                                         hint.get_x(), hint.get_y(),
                                                                         hint.get_sub_location()) ||
                    atom->is_ram())
                    gid = device->get_gid_for_atom(atom, hint.get_x(), hint.get_y(), hint.get_sub_location());
            } else {
                // An inexact hint gives no gid, so the constraints are not compared. It suffices
                // if the region is a single grid position: x 12 to 12 with y 5 to 5 keeps the
                // atom, x 12 to 13 does not.
                keep = hint.get_xmin() == hint.get_xmax() && hint.get_ymin() == hint.get_ymax();
            }
        }
        if (gid != NO_GID) {
            // The deciding test: routing is reusable only if the atom sits where the constraints
            // recorded it under the same name.
            if (constraints->location_matches(gande_wud_kwf_name(atom), gid)) {
                keep = true;
            } else {
                ++stats.moved;
                if (atom->is_pll()) ++stats.moved_plls;
                if (atom->is_clkbuf()) ++stats.moved_clkbufs;
                gande_debug_printf("WUD_MOVED_NODE: Node %d locked to %u doesn't match KWF", atom->get_id(), gid);
            }
        }
        // The partition can veto a match when it does not ask for its routing to be preserved. The
        // bounds check covers partition ids beyond the stored information.
        if (keep && partition_info && pid != KSH_OPEN && pid < m_partition_info.size() &&
            !m_partition_info[pid].preserve_routing) {
            if (!keep_post_synth) {
                keep = false;
            } else {
                const int source = m_bp_manager->get_partition_source(pid);
                // Sources 1 and 2 leave the decision unchanged. For other sources the partition
                // setting decides, and a value of 1 drops the routing.
                if (source != 1 && source != 2) keep = m_bp_manager->get_partition_setting(pid) != 1;
            }
        }
        // Comes after the veto on purpose of order: a clock buffer dropped so far is kept again if
        // at least one of its fanouts lies in a partition with strict preservation.
        if (strict.any_safe_partition() && !keep && atom->is_clkbuf()) {
            KEZ_PARTITION_MANAGER* kez = KEZ_PARTITION_MANAGER::get_instance();
            for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
                for (const KRB_ATOM_ITERM* iterm : oterm->fanout()) {
                    const KRB_ATOM_NODE* dest_node = iterm != nullptr ? iterm->get_node() : nullptr;
                    if (dest_node == nullptr) GANDE_INTERNAL_ERROR("dest_node", WUD_SELECTION_SOURCE);
                    if (kez == nullptr) GANDE_INTERNAL_ERROR("mgr != NULL", WUD_SELECTION_SOURCE);
                    const std::uint32_t dest_pid = m_bp_manager->get_partition_id(dest_node);
                    const KEZ_PARTITION* p = kez->get_partition_by_name(m_bp_manager->get_partition_name(dest_pid));
                    if (p == nullptr) GANDE_INTERNAL_ERROR("p", WUD_SELECTION_SOURCE);
                    if (p->get_strict_preservation()) {
                        keep = true;
                        gande_debug_printf("SP GANDE KWF: keep clkbuf %s since it feeds safe partition",
                                           gande_wud_kwf_name(atom).c_str());
                        break;
                    }
                }
                // The inner break leaves just the fanout loop, so this one is needed to stop
                // looking at further outputs.
                if (keep) break;
            }
        }
        // Records the location as a hint for kept atoms in a quickmend compile. Atoms that already
        // have a hint or a lock are left out, so existing constraints are not overlaid.
        if (keep && quickmend && gid != NO_GID && !has_hint && !lock) {
            DEV_LOCATION location;
            die_info->get_location(gid, location);
            // The 13 and 14 here select the x and y coordinates of a location and have nothing to
            // do with the constraint source numbers.
            const int x = location.get_coordinate(static_cast<DEV_LOCATION_ENUM>(13));
            const int y = location.get_coordinate(static_cast<DEV_LOCATION_ENUM>(14));
            const int third = device->get_loc_device() != nullptr
                                  ? location.get_coordinate(device->get_loc_device()->get_third_coordinate_enum())
                                  : 0;
            BOXAL_LOCATION_CONSTRAINT hint_constraint(
                BOXAL_LOCKED_CONSTRAINT(atom->get_default_dev_element(), x, y, third), CONSTRAINT_SOURCE_HINT);
            design->add_atom_location_constraint(atom->get_id(), hint_constraint, CONSTRAINT_SOURCE_HINT);
            ++stats.hints;
            gande_debug_printf_if(hint_debug, "QM_OK: create hint for node %d to %d,%d,%d (%s)", atom->get_id(), x, y,
                                  third, gande_wud_kwf_name(atom).c_str());
        }
        // This block only counts and reports; the decision is final by now. A hint on an unkept
        // atom counts as bad, whatever made the atom fail.
        if (!keep) {
            if (has_hint) {
                ++stats.bad_hints;
                gande_debug_printf("QM_BAD: node %d (%s) in partition %d has invalid hint", atom->get_id(),
                                   gande_wud_kwf_name(atom).c_str(), static_cast<int>(pid));
            } else if (partition_info && m_bp_manager != nullptr && pid != KSH_OPEN && pid < m_partition_info.size() &&
                       !quickmend && m_partition_info[pid].preserve_routing) {
                gande_debug_printf("WUD_BAD: node %d (%s) in partition %d should preserve routing!", atom->get_id(),
                                   gande_wud_kwf_name(atom).c_str(), static_cast<int>(pid));
            }
        }
        ++stats.total;
        if (atom->is_pll()) ++stats.plls;
        if (atom->is_clkbuf()) ++stats.clkbufs;
        if (keep) {
            add_names_for_routing(atom, filter, false);
        } else {
            ++stats.unkept;
            if (atom->is_pll()) ++stats.unkept_plls;
            if (atom->is_clkbuf()) ++stats.unkept_clkbufs;
        }
        if (collect_statistics && pid != KSH_OPEN && static_cast<int>(pid) < num_partitions) {
            ++stats.nodes[pid];
            if (mod_manager != nullptr && mod_manager->get_preserve_level(atom) != 0) ++stats.placed[pid];
            // The chain puts an atom in at most one resource class. An atom that fits none still
            // counts in the nodes of its partition, so the classes need not add up to that number.
            if (atom->is_lcell() || atom->is_lcell_comb() || (atom->is_ff() && atom->get_mode() == 392)) ++stats.les[pid];
            else if (atom->is_mac_out() || atom->is_mac_mult()) ++stats.macs[pid];
            else if (atom->is_ram() || atom->is_lutram()) ++stats.rams[pid];
        }
    }
    if (quickmend) gande_debug_printf("QM_HINTS: Created %d hints and found %d bad hints!", stats.hints, stats.bad_hints);
    gande_debug_printf("WUD_MOVED_NODES: %d of %d nodes, %d of %d PLLs, %d of %d CLKBUFs", stats.moved, stats.total,
                       stats.moved_plls, stats.plls, stats.moved_clkbufs, stats.clkbufs);
    gande_debug_printf("WUD_NONKWF_NODES: %d of %d nodes, %d of %d PLLs, %d of %d CLKBUFs", stats.unkept, stats.total,
                       stats.unkept_plls, stats.plls, stats.unkept_clkbufs, stats.clkbufs);
    HEP_TB2_WUD_INFO* tb2 = collect_statistics ? HEP_TB2_WUD_INFO::get_instance() : nullptr;
    if (tb2 != nullptr) {
        tb2->set_bool_data(0, stats.hard_block_seen);
        tb2->set_int_data(5, stats.clkbufs);
        tb2->set_int_data(7, stats.moved_clkbufs);
        tb2->set_int_data(4, stats.plls);
        tb2->set_int_data(6, stats.moved_plls);
        tb2->set_int_data_num_partition(num_partitions);
        for (int p = 0; p < num_partitions; ++p) {
            // The position in the array is the item number passed on: 0 nodes, 1 placed, 2 les, 3
            // macs, 4 rams. Reordering the entries would mislabel the data.
            const int values[] = {stats.nodes[p], stats.placed[p], stats.les[p], stats.macs[p], stats.rams[p]};
            for (int item = 0; item < 5; ++item) tb2->set_partition_data(p, item, values[item]);
            gande_debug_printf("WUD_PARTITIONS_STATS (PID:%d): %d nodes %d nodes_w_placement %d les %d macs %d rams", p,
                               stats.nodes[p], stats.placed[p], stats.les[p], stats.macs[p], stats.rams[p]);
        }
    }
}

// Takes the atoms of imported partitions back out of the filter. It first marks the imported
// partitions, then walks the netlist once, and skips that walk if none is marked.
void GANDE_WUD_UTILITY::remove_imported_partition_names(GANDE_WUD_KWF_FILTER* filter)
{
    GEN_PROFILER bin("GANDE", "GANDE_WUD_UTILITY::remove_imported_partition_names");
    if (filter == nullptr) GANDE_INTERNAL_ERROR("kwf_filter", WUD_SELECTION_SOURCE);
    if (m_netlist == nullptr) GANDE_INTERNAL_ERROR("m_netlist", WUD_SELECTION_SOURCE);
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("bp_manager", WUD_SELECTION_SOURCE);
    if (cfg_is_on("wud_empty_support_bottom_up", false)) return;
    const int n = m_bp_manager->get_num_partitions();
    std::vector<bool> imported(static_cast<std::size_t>(std::max(0, n)), false);
    KEZ_PARTITION_MANAGER* kez = KEZ_PARTITION_MANAGER::get_instance();
    bool any = false;
    for (int pid = 0; pid < n; ++pid) {
        const KEZ_PARTITION* partition = kez != nullptr ? kez->get_partition(pid) : nullptr;
        if (partition == nullptr) GANDE_INTERNAL_ERROR("ip", WUD_SELECTION_SOURCE);
        // Either record is enough: the stored partition information, which may be shorter than the
        // partition list, or the partition itself.
        const bool is_imported = (static_cast<std::size_t>(pid) < m_partition_info.size() &&
                                  m_partition_info[static_cast<std::size_t>(pid)].is_imported) ||
                                 partition->get_is_imported();
        if (!is_imported) continue;
        imported[static_cast<std::size_t>(pid)] = any = true;
        gande_debug_printf("Partition %d (%s) is using an imported KWF", pid,
                           m_bp_manager->get_partition_name(static_cast<std::uint32_t>(pid)).c_str());
    }
    int removed = 0;
    if (any)
        for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (atom == nullptr) continue;
            const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
            // An atom without a partition is an error here, while the selection pass above accepts
            // it.
            if (pid == KSH_OPEN) GANDE_INTERNAL_ERROR("pid != KSH_OPEN", WUD_SELECTION_SOURCE);
            if (pid >= imported.size() || !imported[pid]) continue;
            // The walk also removes buffers tied to a pad or PLL, without checking which partition
            // those buffers are in. The counter below covers the starting atoms alone.
            add_names_for_routing(atom, filter, true);
            ++removed;
        }
    gande_debug_printf("WUD_EMPTY: removed names for %d imported nodes from KWF name set", removed);
}

// Drops the routing constraints of connections that end in a congested LAB, judged by the cached
// post-fit location of the receiving atom. A missing device, environment or filter makes it return
// quietly.
void GANDE_WUD_UTILITY::remove_connections_in_congested_labs(GANDE_WUD_KWF_FILTER* filter)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    GANDE_ENV* env = GANDE_ENV::get_env();
    GANDE_INCREMENTAL_UTILITY* incremental = env != nullptr ? env->get_netlist_reuse_utility() : nullptr;
    if (die == nullptr || incremental == nullptr || filter == nullptr) return;
    const auto& labs = GANDE_QUICKMEND_UTILITY::get_congested_labs();
    unsigned removed = 0;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        unsigned gid = 0;
        // Atoms without a cached location cannot be matched to a LAB and keep their connections.
        if (atom == nullptr || !incremental->has_cached_postfit_gid(atom, gid)) continue;
        DEV_LOCATION location;
        if (!die->get_location(gid, location)) continue;
        // The lookup uses x and y alone, so all atoms at a listed grid position are affected,
        // whatever their sub-location.
        if (labs.find(VEK::POINT_2D<int>(location.get_coordinate(static_cast<DEV_LOCATION_ENUM>(13)),
                                         location.get_coordinate(static_cast<DEV_LOCATION_ENUM>(14)))) == labs.end())
            continue;
        // Only inputs are visited, so each connection is handled once, at its receiving end. A net
        // from a congested LAB to another LAB keeps its constraint unless the other one is listed
        // too.
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm != nullptr && iterm->get_source() != nullptr) {
                filter->remove_connection(iterm, false);
                ++removed;
            }
    }
    gande_debug_printf("Removed %u connection constraints due to QM-identified congested LABs", removed);
}

// Collects the outputs that drive preserved atoms, following clock buffers back towards their
// source. The set is not cleared first, so a repeated call adds to it.
void GANDE_WUD_UTILITY::cache_oterms_that_should_preserve_routing()
{
    GEN_PROFILER bin("GANDE", "cache_oterms_that_should_preserve_routing");
    if (m_bp_manager == nullptr) return;
    const int n = m_bp_manager->get_num_partitions();
    bool any = false;
    // Looks for one partition that wants preservation, from source 3 or from its stored flag, and
    // stops at the first. Without one the netlist walk is skipped.
    for (int pid = 0; pid < n && !any; ++pid)
        any = m_bp_manager->get_partition_source(static_cast<std::uint32_t>(pid)) == 3 ||
              (static_cast<std::size_t>(pid) < m_partition_info.size() &&
               m_partition_info[static_cast<std::size_t>(pid)].preserve_routing);
    if (!any) return;
    std::vector<const KRB_ATOM_NODE*> stack;
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) continue;
        // An atom qualifies as a starting point through its post-fit bit or through a partition of
        // nonzero kind; either is enough.
        if (!post_fit_bit(atom) && m_bp_manager->get_partition_kind(m_bp_manager->get_partition_id(atom)) == 0) continue;
        stack.push_back(atom);
        while (!stack.empty()) {
            const KRB_ATOM_NODE* node = stack.back();
            stack.pop_back();
            if (node == nullptr) GANDE_INTERNAL_ERROR("node", WUD_SELECTION_SOURCE);
            for (const KRB_ATOM_ITERM* iterm : node->iterms()) {
                const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
                if (source == nullptr) continue;
                const KRB_ATOM_NODE* src_node = source->get_node();
                if (src_node == nullptr) GANDE_INTERNAL_ERROR("src_node", WUD_SELECTION_SOURCE);
                // A source already in the set is not followed again. This avoids repeated work on
                // shared nets and also ends the walk if clock buffers form a loop.
                if (!m_routing_oterms.insert(source)) continue;
                // Only clock buffers are walked through. For a PLL feeding buffer B1, then B2,
                // then a register, the register adds the output of B2, B2 adds that of B1, and B1
                // adds that of the PLL, where the walk stops.
                if (src_node->is_clkbuf()) stack.push_back(src_node);
            }
        }
    }
    gande_debug_printf("Found %u oterms that should try to preserve routing", m_routing_oterms.size());
}
