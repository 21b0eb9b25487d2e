// GANDE_DESIGN: one Corral region for each group of atoms the placer keeps
// together, the messages about region assignments that change, and the
// export of the region assignments into the chip's floorplan result.
#include "fitter/gande/gande_design.h"

#include "db_krb/krb_dfp_result.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_flr_propagate_util.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "kfm_msg/msg_post.h"

#include <memory>

namespace {

// Brings the atoms of a carry chain, register cascade chain or DSP slice into one common region,
// and copies the regions into the floorplan result. set_atoms_to_common_zrg_id searches for the
// common region and then reports a conflict, leaves the group alone, moves its atoms, or strips
// their regions through remove_from_regions. Each outcome that changes or rejects assignments
// posts one message tree built from the getters below. Region id -1 stands for "no region"
// throughout. The constraints stored per atom are the shared state, so report_zrg_constraints
// exports whatever the earlier calls left there.
constexpr const char* GANDE_DESIGN_COMMON_REGIONS_SOURCE = "fitter/gande/gande_design";
constexpr const char* UNKNOWN_SOURCE = "Don't know how to handle that constraint source in gande";

using MSG_PTR = std::unique_ptr<MSG_POST>;

// Gives -1 when the atom has no region; callers test for that before they look up a region name.
int region_of(const BOXAL_LOCATION_CONSTRAINT& constraint)
{
    return constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
}

// A region part whose place inside the region is not fixed.
BOXAL_LOCATION_CONSTRAINT region_part(int region_id, int source)
{
    // With an empty locked constraint and no offsets, the part ties an atom to the region but to
    // no place in it. An id of -1 gives a part that names no region, as the hard atom case needs.
    const BOXAL_FLOATING_CONSTRAINT floating{region_id, BOXAL_FLOATING_CONSTRAINT::NO_OFFSET,
                                             BOXAL_FLOATING_CONSTRAINT::NO_OFFSET, -1};
    return BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), floating, source);
}

// Takes every atom of the group out of its region, under the warning that
// the group's regions were removed for atoms with locations. With a hard
// atom each atom also receives an empty region part of the group's source.
void remove_from_regions(GANDE_DESIGN& design, const std::vector<int>& atom_ids, int source, MSG_PTR parent,
                         bool for_hard_atom)
{
    // Holds the whole message tree. The parent and both lists are released into it, so it must be
    // complete before it is posted at the end.
    MSG_PTR warning(design.get_removed_zrg_for_locked_constraint_msg(source));
    if (parent != nullptr) warning->add_msg(parent.release());
    MSG_PTR locks(msg_IGANDE_GANDE_ZRG_REMOVED_SUBMSG_ATOMS_WITH_LOCKS());
    MSG_PTR removed(msg_IGANDE_GANDE_ZRG_INFO_REMOVED());
    GANDE_MSGR locator(design.get_env());
    bool need_to_post_msg = false;
    for (int atom_id : atom_ids) {
        const int region = region_of(design.get_atom_location_constraint(atom_id));
        if (region != -1) {
            removed->add_msg(design.get_atom_zrg_removed_msg(atom_id, region));
            need_to_post_msg = true;
            // Edited as a copy and written back whole, so the stored constraint changes in one
            // step.
            BOXAL_LOCATION_CONSTRAINT without_region = design.get_atom_location_constraint(atom_id);
            // The region's box goes with it, and so does the soft lock the
            // region gave the atom.
            without_region.clear_region_parts();
            without_region.clear_zrg_constraint();
            without_region.clear_softlocked_constraint();
            design.replace_this_atoms_constraints_in_a_dangerous_manner(atom_id, without_region);
            if (for_hard_atom) design.add_atom_location_constraint(atom_id, region_part(-1, source), source);
        }
        // Read again after the replacement, so the tests below see the stripped constraint, while
        // region still holds the value from before it.
        const BOXAL_LOCATION_CONSTRAINT& stored = design.get_atom_location_constraint(atom_id);
        // With a hard atom every atom with a user location is listed; after a
        // stopped move, every atom outside regions that has a location.
        const bool list_lock =
            for_hard_atom ? stored.has_source(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT)
                          : region == -1 && stored.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        if (!list_lock) continue;
        MSG_PTR lock(msg_IGANDE_GANDE_ZRG_REMOVED_SUBMSG_ATOM_WITH_LOCK(design.get_atom_name(atom_id),
                                                                        stored.get_location_string()));
        locator.add_atom_location_to_msg(lock.get(), design.get_krb_atom_node(atom_id));
        locks->add_msg(lock.release());
    }
    // Callers come here only with a common region found or a move begun, so at least one atom
    // should have had a region to lose.
    if (!need_to_post_msg) GANDE_INTERNAL_ERROR("need_to_post_msg == true", GANDE_DESIGN_COMMON_REGIONS_SOURCE);
    warning->add_msg(locks.release());
    warning->add_msg(removed.release());
    GANDE_MSGR::post_now(design.get_env(), warning.release());
}

} // namespace

// Heading for a successful move. This getter and the next two know the same three sources that
// set_atoms_to_common_zrg_id accepts; a new kind of group needs a case in each of them and in that
// check.
MSG_POST* GANDE_DESIGN::get_changed_zrg_constraint_msg(int source) const
{
    switch (source) {
    case CONSTRAINT_SOURCE_CARRY_CHAIN: return msg_IGANDE_GANDE_ZRG_CHANGED_FOR_CARRY_CHAIN();
    case CONSTRAINT_SOURCE_REGCASC_CHAIN: return msg_IGANDE_GANDE_ZRG_CHANGED_FOR_REGCASC_CHAIN();
    case CONSTRAINT_SOURCE_DSP_SLICE: return msg_IGANDE_GANDE_ZRG_CHANGED_FOR_DSP_SLICE();
    default: GANDE_INTERNAL_ERROR(UNKNOWN_SOURCE, GANDE_DESIGN_COMMON_REGIONS_SOURCE);
    }
}

// Error heading for a group whose regions have no common one.
MSG_POST* GANDE_DESIGN::get_nocommon_zrg_constraint_msg(int source) const
{
    switch (source) {
    case CONSTRAINT_SOURCE_CARRY_CHAIN: return msg_EGANDE_GANDE_ZRG_FAILED_FOR_CARRY_CHAIN();
    case CONSTRAINT_SOURCE_REGCASC_CHAIN: return msg_EGANDE_GANDE_ZRG_FAILED_FOR_REGCASC_CHAIN();
    case CONSTRAINT_SOURCE_DSP_SLICE: return msg_EGANDE_GANDE_ZRG_FAILED_FOR_DSP_SLICE();
    default: GANDE_INTERNAL_ERROR(UNKNOWN_SOURCE, GANDE_DESIGN_COMMON_REGIONS_SOURCE);
    }
}

// Warning heading used when the group's regions are dropped in favour of atom locations.
MSG_POST* GANDE_DESIGN::get_removed_zrg_for_locked_constraint_msg(int source) const
{
    switch (source) {
    case CONSTRAINT_SOURCE_CARRY_CHAIN: return msg_WGANDE_GANDE_ZRG_REMOVED_FOR_CARRY_CHAIN();
    case CONSTRAINT_SOURCE_REGCASC_CHAIN: return msg_WGANDE_GANDE_ZRG_REMOVED_FOR_REGCASC_CHAIN();
    case CONSTRAINT_SOURCE_DSP_SLICE: return msg_WGANDE_GANDE_ZRG_REMOVED_FOR_DSP_SLICE();
    default: GANDE_INTERNAL_ERROR(UNKNOWN_SOURCE, GANDE_DESIGN_COMMON_REGIONS_SOURCE);
    }
}

// An atom that had no region gets the variant naming only the new one, because -1 has no name to
// look up.
MSG_POST* GANDE_DESIGN::get_atom_zrg_changed_msg(int atom_id, int old_region_id, int new_region_id) const
{
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    MSG_POST* msg =
        old_region_id == -1
            ? msg_IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO2(get_atom_name(atom_id), regions->get_name(new_region_id))
            : msg_IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO1(get_atom_name(atom_id), regions->get_name(old_region_id),
                                                      regions->get_name(new_region_id));
    GANDE_MSGR(m_env).add_atom_location_to_msg(msg, get_krb_atom_node(atom_id));
    return msg;
}

// Needs a real region id, since the name is looked up directly; the conflict report skips atoms at
// -1.
MSG_POST* GANDE_DESIGN::get_atom_zrg_info_msg(int atom_id, int region_id) const
{
    MSG_POST* msg =
        msg_IGANDE_GANDE_ZRG_ATOM_INFO(get_atom_name(atom_id), m_env->get_burin_region_list()->get_name(region_id));
    GANDE_MSGR(m_env).add_atom_location_to_msg(msg, get_krb_atom_node(atom_id));
    return msg;
}

// Also needs a real region id; remove_from_regions calls it only for atoms that had one.
MSG_POST* GANDE_DESIGN::get_atom_zrg_removed_msg(int atom_id, int region_id) const
{
    MSG_POST* msg = msg_IGANDE_GANDE_ZRG_ATOM_REMOVED_INFO(get_atom_name(atom_id),
                                                           m_env->get_burin_region_list()->get_name(region_id));
    GANDE_MSGR(m_env).add_atom_location_to_msg(msg, get_krb_atom_node(atom_id));
    return msg;
}

// Tells whether a group needs set_atoms_to_common_zrg_id; the unnamed second argument has no
// influence. Regions 3, 3, 3 give false, and 3, -1, 3 give true. The answer matters, because a
// group already sharing one region, with no hard atom in it, would reach the internal error for
// "no atom moved" there.
bool GANDE_DESIGN::must_i_call_set_atoms_to_common_zrg_id(const std::vector<int>& atom_ids, int) const
{
    if (atom_ids.empty()) return false;
    const int first_region = region_of(get_atom_location_constraint(atom_ids.front()));
    for (int atom_id : atom_ids) {
        const BOXAL_LOCATION_CONSTRAINT& constraint = get_atom_location_constraint(atom_id);
        // A user location inside a shared region still needs handling, as the region is then
        // removed. If the first atom has no region, this test is skipped and only a differing
        // region counts.
        if (constraint.has_source(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT) && first_region != -1) return true;
        if (region_of(constraint) != first_region) return true;
    }
    return false;
}

// Returns false only for a region conflict that has been reported. True covers the rest: nothing
// to do, atoms moved, or regions removed.
bool GANDE_DESIGN::set_atoms_to_common_zrg_id(const std::vector<int>& atom_ids, int source, MSG_POST* parent_msg)
{
    // Takes ownership of the parent message at once. It ends up under whichever message is posted,
    // and is deleted on the paths that post none.
    MSG_PTR parent(parent_msg);
    if (source != CONSTRAINT_SOURCE_CARRY_CHAIN && source != CONSTRAINT_SOURCE_REGCASC_CHAIN &&
        source != CONSTRAINT_SOURCE_DSP_SLICE)
        GANDE_INTERNAL_ERROR("can't handle constraint source", GANDE_DESIGN_COMMON_REGIONS_SOURCE);
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    if (regions == nullptr) GANDE_INTERNAL_ERROR("xr_list", GANDE_DESIGN_COMMON_REGIONS_SOURCE);

    // The innermost region every atom's region encloses; a chain's first
    // atom only fills in a region when the others found none.
    int common = -1;
    bool search_holds = true;
    bool hard_atom = false;
    // Only the two chain sources treat their first atom separately; a DSP slice has all its atoms
    // in the main search.
    const bool chain = source != CONSTRAINT_SOURCE_DSP_SLICE && !atom_ids.empty();
    for (std::size_t i = chain ? 1 : 0; i < atom_ids.size(); ++i) {
        const BOXAL_LOCATION_CONSTRAINT& constraint = get_atom_location_constraint(atom_ids[i]);
        const int region = region_of(constraint);
        // An atom is hard when it has a user location, a placement lock, or a user region source
        // without an actual region. The scan goes on after the search has failed, because a hard
        // atom changes what a failure means.
        if (constraint.has_source(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT) ||
            constraint.has_source(CONSTRAINT_SOURCE_PLACEMENT_LOCK) ||
            (region == -1 && constraint.has_source(CONSTRAINT_SOURCE_USER_REGION)))
            hard_atom = true;
        // The region found so far goes in and the narrowed one comes out in the same variable.
        // After the first failure the call is skipped for the remaining atoms.
        if (search_holds) search_holds = regions->get_common_child_region(region, common, common);
    }
    if (chain) {
        const BOXAL_LOCATION_CONSTRAINT& constraint = get_atom_location_constraint(atom_ids.front());
        const int region = region_of(constraint);
        if (constraint.has_source(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT) ||
            (region == -1 && constraint.has_source(CONSTRAINT_SOURCE_USER_REGION)))
            hard_atom = true;
        // The first atom's region isn't compared with the others. If they agree on region 2 and
        // the first atom is in region 4, common stays 2 and the loop below moves the first atom
        // there.
        if (search_holds && common == -1) common = region;
    }

    // A failed search is an error only without hard atoms. With one, the function returns true
    // further down and leaves the assignments as they are.
    if (!search_holds && !hard_atom) {
        MSG_PTR error(get_nocommon_zrg_constraint_msg(source));
        if (parent != nullptr) error->add_msg(parent.release());
        MSG_PTR found(msg_IGANDE_GANDE_ZRG_INFO_FOUND());
        bool need_to_post_msg = false;
        for (int atom_id : atom_ids) {
            const int region = region_of(get_atom_location_constraint(atom_id));
            if (region == -1) continue;
            found->add_msg(get_atom_zrg_info_msg(atom_id, region));
            need_to_post_msg = true;
        }
        // Regions can only conflict if some atom has one, so an empty list here means the search
        // result is inconsistent.
        if (!need_to_post_msg) GANDE_INTERNAL_ERROR("need_to_post_msg == true", GANDE_DESIGN_COMMON_REGIONS_SOURCE);
        error->add_msg(found.release());
        GANDE_MSGR::post_now(m_env, error.release());
        return false;
    }
    // The atoms' own assignments stand: nothing to change.
    if (!search_holds || common == -1) return true;
    // A common region exists, but a hard atom keeps its own location, so the whole group loses its
    // regions instead of being moved.
    if (hard_atom) {
        remove_from_regions(*this, atom_ids, source, std::move(parent), true);
        return true;
    }

    MSG_PTR changed(msg_IGANDE_GANDE_ZRG_INFO_CHANGED());
    bool need_to_post_msg = false;
    bool stopped = false;
    for (int atom_id : atom_ids) {
        // Atoms are moved one at a time and the stored constraints change as the loop runs. A stop
        // halfway therefore leaves earlier atoms in the common region, which the removal below
        // undoes.
        const int region = region_of(get_atom_location_constraint(atom_id));
        if (region == common) continue;
        changed->add_msg(get_atom_zrg_changed_msg(atom_id, region, common));
        need_to_post_msg = true;
        // The old region is cleared before the common one is added, so that the new part doesn't
        // meet leftovers of the old.
        get_atom_loc_ptr(atom_id)->clear_zrg_constraint();
        add_atom_location_constraint(atom_id, region_part(common, source), source);
        const BOXAL_LOCATION_CONSTRAINT& stored = get_atom_location_constraint(atom_id);
        const BOXAL_LOCKED_CONSTRAINT locked = stored.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        // Without a location of its own the atom can't contradict the region, so the soft lock
        // check is skipped.
        if (locked.is_empty()) continue;
        BOXAL_LOCKED_CONSTRAINT soft_lock;
        // Works out the locations the atom may take now that it has the new region. They must
        // agree both with its stored soft locks and with its own location for the move to stand.
        m_flr_propagate_util->get_soft_locked_constraint_for_atom(atom_id, soft_lock);
        if (stored.check_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET, soft_lock) &&
            locked.check_constraint(soft_lock))
            continue;
        // The atom's own location lies outside the common region.
        get_atom_loc_ptr(atom_id)->clear_zrg_constraint();
        stopped = true;
        break;
    }
    if (!need_to_post_msg) GANDE_INTERNAL_ERROR("need_to_post_msg == true", GANDE_DESIGN_COMMON_REGIONS_SOURCE);
    if (stopped) {
        // The collected "changed" lines describe moves that are about to be taken back, so they
        // are dropped and the removal warning is posted instead.
        changed.reset();
        remove_from_regions(*this, atom_ids, source, std::move(parent), false);
        return true;
    }
    MSG_PTR group(get_changed_zrg_constraint_msg(source));
    if (parent != nullptr) group->add_msg(parent.release());
    group->add_msg(changed.release());
    GANDE_MSGR::post_now(m_env, group.release());
    return true;
}

// Does nothing when regions, chip result or region entries are missing, or when the result is
// already filled, so a second call adds no duplicates. It returns true in each case.
bool GANDE_DESIGN::report_zrg_constraints() const
{
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    KRB_DFP_RESULT* dfp_result = chip != nullptr ? chip->get_dfp_result() : nullptr;
    if (regions == nullptr || dfp_result == nullptr || dfp_result->has_results() || regions->get_num_regions() == 0)
        return true;

    for (int id = 0; id < regions->get_num_regions(); ++id) {
        if (!regions->is_marked_for_report(id)) continue;
        std::string parent;
        if (const int parent_id = regions->get_parent_id(id); parent_id != -1) {
            // A parent id other than -1 must be a valid index, because the parent is exported by
            // name.
            if (parent_id < 0 || parent_id >= regions->get_num_regions()) GANDE_INTERNAL_ERROR("parent_xr", GANDE_DESIGN_COMMON_REGIONS_SOURCE);
            parent = regions->get_name(parent_id);
        }
        // Only an absolutely locked region exports its real origin: x 12 and y 7 give "X12_Y7".
        // Others get "X0_Y0" as a placeholder.
        const bool locked = regions->is_xr_absolutely_locked(id);
        const std::string origin = locked ? printf_string_to_cstr("X%d_Y%d", regions->get_origin_x(id),
                                                                  regions->get_origin_y(id))
                                          : "X0_Y0";
        // One negative dimension makes the whole size automatic: width 10 with height -1 is
        // exported as -1 by -1, and the fixed size flag is false.
        const bool auto_size = regions->get_width(id) < 0 || regions->get_height(id) < 0;
        dfp_result->add_dfp_result_xr(KRB_DFP_RESULT::alloc_dfp_result_xr(
            regions->get_name(id), parent, origin, auto_size ? -1 : regions->get_width(id),
            auto_size ? -1 : regions->get_height(id), id, !auto_size, regions->is_reserved(id)));
    }
    if (const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist()) {
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            const int atom_id = atom->get_id();
            // Netlist atoms may lie beyond the vector or have an empty slot in it. They are still
            // exported, with -1 for no region, so the result has an entry for each atom visited.
            const bool has_record = atom_id >= 0 && atom_id < static_cast<int>(m_atom_information_vector.size()) &&
                                    m_atom_information_vector[atom_id] != nullptr;
            dfp_result->add_atom_zrg_id(atom_id,
                                        has_record ? region_of(m_atom_information_vector[atom_id]->location_constraint)
                                                   : -1);
        }
    }
    return true;
}
