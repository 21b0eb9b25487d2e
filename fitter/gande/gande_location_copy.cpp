// GANDE_DESIGN: copying stored constraints from one atom to another, and
// whether the constraints of several atoms can be merged into one.
#include "fitter/gande/gande_design.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "kfm_cfg_ini/cfg_ini.h"

namespace {

constexpr const char* GANDE_LOCATION_COPY_SOURCE = "fitter/gande/gande_design";

// A region membership whose place inside the region is not fixed.
constexpr int UNFIXED_OFFSET = -32768;

// The sources a copy works on: the user region, with the placement lock
// when the atom copied from carries one.
struct COPY_SOURCES {
    // Taken from the atom copied from, and applied unchanged when the destination's constraint is
    // examined.
    bool with_placement_lock;

    // Starts from the user region's locked part and takes in the placement lock's only when the
    // flag is set.
    BOXAL_LOCKED_CONSTRAINT locked_of(const BOXAL_LOCATION_CONSTRAINT& constraint) const
    {
        BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_USER_REGION);
        if (with_placement_lock) locked.add_constraint(constraint.get_locked_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
        return locked;
    }
    // One locked part among the considered sources is enough. A placement lock on the examined
    // atom goes unnoticed when the atom copied from has none.
    bool has_locked(const BOXAL_LOCATION_CONSTRAINT& constraint) const
    {
        return constraint.has_locked_constraint(CONSTRAINT_SOURCE_USER_REGION) ||
               (with_placement_lock && constraint.has_locked_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
    }
    bool has_floating(const BOXAL_LOCATION_CONSTRAINT& constraint) const
    {
        return constraint.has_floating_constraint(CONSTRAINT_SOURCE_USER_REGION) ||
               (with_placement_lock && constraint.has_floating_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
    }
};

// The id comes from the floating part under assignment checking; the copy below treats -1 as no
// region.
int gande_location_copy_region_id_of(const BOXAL_LOCATION_CONSTRAINT& constraint)
{
    return constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
}

} // namespace

// With region_only, just the region membership is passed on, and true means it was added.
// Otherwise the whole constraint is tested against the destination first: false means it was
// refused, while true means it was compatible, which includes the cases where the destination is
// deliberately left as it was. Callers must not read true as proof of a change.
bool GANDE_DESIGN::copy_atom_location_constraints(KRB_ATOM_NODE* from, KRB_ATOM_NODE* to, bool region_only,
                                                  bool allow_exact)
{
    if (from == nullptr || to == nullptr) GANDE_INTERNAL_ERROR("from_atom != 0 && to_atom != 0", GANDE_LOCATION_COPY_SOURCE);
    const int to_id = to->get_id();
    // Held by value, so adding to the destination cannot alter it midway. The destination below is
    // a reference and is read only before the add calls.
    const BOXAL_LOCATION_CONSTRAINT source = get_atom_location_constraint(from->get_id());
    const BOXAL_LOCATION_CONSTRAINT& dest = get_atom_location_constraint(to_id);
    const COPY_SOURCES cs{source.has_source(CONSTRAINT_SOURCE_PLACEMENT_LOCK)};
    const BOXAL_LOCKED_CONSTRAINT source_locked = cs.locked_of(source);
    const int region_id = gande_location_copy_region_id_of(source);
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();

    if (region_only) {
        // Nothing to do when the source has no region or both atoms already share it, so repeating
        // a region copy returns false.
        if (region_id == -1 || region_id == gande_location_copy_region_id_of(dest)) return false;
        // A region-only copy expects a destination without a user region of its own, and without a
        // placement lock if the source has one.
        if (cs.has_locked(dest)) GANDE_INTERNAL_ERROR("!dest_loc.has_locked_constraint(cs)", GANDE_LOCATION_COPY_SOURCE);
        if (cs.has_floating(dest)) GANDE_INTERNAL_ERROR("!dest_loc.has_floating_constraint(cs)", GANDE_LOCATION_COPY_SOURCE);
        // Without a region list this test is skipped and the membership is added unchecked.
        if (regions != nullptr && !regions->atom_allowed_in_zrg(to, region_id)) return false;
        // Names the region but no place in it: both offsets carry the unfixed marker.
        const BOXAL_FLOATING_CONSTRAINT membership{region_id, UNFIXED_OFFSET, UNFIXED_OFFSET, -1};
        add_atom_location_constraint(
            to_id, BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), membership, CONSTRAINT_SOURCE_USER_REGION),
            CONSTRAINT_SOURCE_USER_REGION);
        return true;
    }

    // The device must accept the destination's type inside the source's locked area. The question
    // is skipped when nothing is locked or when both atoms are RAM.
    if (!source_locked.is_empty() && !(from->is_ram() && to->is_ram()) &&
        !m_env->get_device()->is_atom_type_and_mode_valid_for_packing_in_region(to->get_wysiwyg_type(), 0,
                                                                               &source_locked, nullptr))
        return false;
    // An exact location is copied only on request, since it would put both atoms on the same spot.
    if (source_locked.is_specified_exactly() && !allow_exact) return false;
    if (!dest.check_constraint(source, CONSTRAINT_SOURCE_USER_REGION, nullptr)) return false;

    // Only an atom free to move inside an area takes the copy.
    if (dest.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).is_specified_exactly()) return true;
    // A region closed to this atom is not an error here, unlike in the region-only branch: the
    // copy is left out and true is returned.
    if (region_id >= 0 && regions != nullptr && !regions->atom_allowed_in_zrg(to, region_id)) return true;
    if (GANDE_QM_UTILITY::is_tov_qm_flow() &&
        source.get_locked_constraint(CONSTRAINT_SOURCE_PREFERRED_LOCATION).is_specified_exactly()) {
        // The preferred location of the previous placement stays with its atom.
        const BOXAL_LOCATION_CONSTRAINT parts(
            source_locked, source.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
            CONSTRAINT_SOURCE_USER_REGION);
        // Only the locked and floating parts are handed over, rebuilt as a user region constraint,
        // so the preferred location is not among them.
        add_atom_location_constraint(to_id, parts, CONSTRAINT_SOURCE_USER_REGION);
    } else {
        add_atom_location_constraint(to_id, source, CONSTRAINT_SOURCE_USER_REGION);
    }
    return true;
}

// Walks the pairs of original and duplicate output terminals and gives each duplicate's atom the
// constraints of the original's atom. Refused copies are not reported, and the result is true
// regardless.
bool GANDE_DESIGN::copy_user_constraints_based_on_created_from()
{
    const bool debug = cfg_is_on("GANDE_CREATED_FROM_DEBUG", false);
    if (debug) gande_debug_printf("copy_user_constraints_based_on_created_from()...");
    std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>> pairs;
    m_env->get_atom_netlist()->build_list_of_duplicate_oterms(pairs);
    if (debug) gande_debug_printf("build_list_of_duplicate_oterms: %d", static_cast<int>(pairs.size()));
    for (const auto& [original, created] : pairs) {
        // An original without a surviving duplicate has no atom to copy to.
        if (created == nullptr) continue;
        KRB_ATOM_NODE* from = original->get_node();
        KRB_ATOM_NODE* to = created->get_node();
        if (debug)
            gande_debug_printf("atom %d (%s) was CREATED_FROM atom %d (%s) on a previous compile; copying assignments",
                               to->get_id(), get_atom_name(to->get_id()).c_str(), from->get_id(),
                               get_atom_name(from->get_id()).c_str());
        // Full copy, but exact locations are refused. The result is ignored so that one refusal
        // does not stop the remaining pairs. Constraints are read afresh for each pair, so a
        // duplicate that is itself an original later in the list can pass on what it just
        // received.
        copy_atom_location_constraints(from, to, false, false);
    }
    if (debug) gande_debug_printf("finished copying assignments: %d", 0);
    return true;
}

// Gives only the verdict: the reason, merged constraint and messages are optional outputs,
// switched off here by null.
bool GANDE_DESIGN::are_atoms_mergeable(unsigned num_atoms, const std::vector<int>* atom_ids, int source) const
{
    return are_atom_location_constraints_mergeable(num_atoms, atom_ids, source, nullptr, nullptr, nullptr);
}

// Folds the constraints from left to right. For atoms A, B and C, the running constraint starts as
// A's, is checked against B's and narrowed by it, and the result is then checked against C's. If C
// clashes, the loop ends and the running constraint still holds A with B. No atoms gives true with
// a default constraint; one atom gives true with its own.
bool GANDE_DESIGN::are_atom_location_constraints_mergeable(unsigned num_old_atoms,
                                                           const std::vector<int>* old_atom_ids, int source,
                                                           GANDE_FAILED_LOCATION_CONSTRAINT_REASON* reason,
                                                           BOXAL_LOCATION_CONSTRAINT* merged, GANDE_MSGR* msgr) const
{
    if (old_atom_ids == nullptr || num_old_atoms != old_atom_ids->size())
        GANDE_INTERNAL_ERROR("num_old_atoms == old_atom_ids->size()", GANDE_LOCATION_COPY_SOURCE);
    BOXAL_LOCATION_CONSTRAINT running;
    bool mergeable = true;
    if (num_old_atoms > 0) get_pre_or_post_fit_location_constraint((*old_atom_ids)[0], running);
    for (unsigned i = 1; i < num_old_atoms && mergeable; ++i) {
        BOXAL_LOCATION_CONSTRAINT next;
        get_pre_or_post_fit_location_constraint((*old_atom_ids)[i], next);
        // Checked against the accumulated constraint, not just the previous atom's, and before
        // adding, so an incompatible constraint never enters the running one.
        mergeable = running.check_constraint(next, source, nullptr);
        if (mergeable) running.add_constraint(next, source);
    }
    if (reason != nullptr) *reason = mergeable ? MAY_ADD : MAY_NOT_ADD;
    // The running constraint goes back also after a failure: what the atoms
    // before the incompatible one had in common.
    if (merged != nullptr) *merged = running;
    if (!mergeable && msgr != nullptr) {
        // Messages are gathered in a local collector, so combining them does not involve what the
        // caller's messenger already holds; they are spliced over afterwards.
        GANDE_MSGR collected(m_env);
        for (unsigned i = 1; i < num_old_atoms; ++i) {
            const int atom_id = (*old_atom_ids)[i];
            collected.add_msg(get_msg_for_atom_location_constraint_and_sources(atom_id), get_krb_atom_node(atom_id),
                              nullptr);
        }
        collected.combine_msgs(msg_IGANDE_CANNOT_MERGE_BECAUSE_MERGED_LOCATION_CONSTRAINT_IS_EMPTY(), nullptr, nullptr);
        msgr->splice(&collected);
    }
    return mergeable;
}
