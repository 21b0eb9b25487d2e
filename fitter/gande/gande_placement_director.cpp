/*
 * Keeps the working location constraints and the placements held by registered managers in step. A
 * new constraint is first merged on trial, then offered to the managers in registration order, and
 * committed to the working placement only once they have all accepted. Snapshot restores go the
 * other way: the working placement changes first, and the affected atoms are then unplaced and
 * offered again. The state sits in an implementation object behind a process-wide singleton, which
 * must be created before use.
 */
#include "fitter/gande/gande_placement_director.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_region_working_placement.h"

#include "fitter_boxal/boxal_location_constraint.h"

#include <algorithm>
#include <list>
#include <vector>

namespace {

const char* const GANDE_PLACEMENT_DIRECTOR_SOURCE = "fitter/gande/gande_placement_director";

} // namespace

GANDE_PLACEMENT_MANAGER::~GANDE_PLACEMENT_MANAGER() = default;

// By default this passes straight to the pure virtual implementation. The director calls this
// outer method, so a manager can override it to add work around the removal.
void GANDE_PLACEMENT_MANAGER::unplace_atom(int atom_id, int snapshot_id)
{
    unplace_atom_impl(atom_id, snapshot_id);
}

GANDE_FAIL_REASON_ENUM GANDE_PLACEMENT_MANAGER::merge_fanouts(const KRB_ATOM_OTERM*, const KRB_ATOM_OTERM*, GANDE_MSGR*)
{
    return GANDE_FAIL_REASON_NONE;
}

void GANDE_PLACEMENT_MANAGER::unmerge_fanouts(const KRB_ATOM_OTERM*) {}

// State behind the director: the manager list, the working placement and the singleton pointer.
// The helpers here read the working placement but do not change it; they bring the managers into
// line with it. They can be const because the list holds pointers, so the managers themselves
// remain modifiable.
class GANDE_PLACEMENT_DIRECTOR_IMPL {
public:
    explicit GANDE_PLACEMENT_DIRECTOR_IMPL(GANDE_ENV* env) : m_env(env), m_working_placement(env) {}

    // Slot 3 on each manager in order, stopping at the first refusal.
    bool offer(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint, GANDE_FAIL_REASON_ENUM* fail_reason,
               GANDE_MSGR* msgr) const
    {
        for (GANDE_PLACEMENT_MANAGER* manager : m_managers) {
            // Each manager gets its own copy, so the pointer it receives does not lead into the
            // working placement, where the reference from current() may point.
            const BOXAL_LOCATION_CONSTRAINT copy = constraint;
            // Managers before the refusing one have already applied the constraint and are not
            // rolled back here; undoing that is left to the caller.
            if (!manager->apply_location_constraint(atom_id, &copy, fail_reason, msgr)) return false;
        }
        return true;
    }

    void unplace_in_all(int atom_id, int snapshot_id) const
    {
        for (GANDE_PLACEMENT_MANAGER* manager : m_managers) manager->unplace_atom(atom_id, snapshot_id);
    }

    // Gives a reference to the working placement's constraint, not a copy. Take a copy if it has
    // to outlast a change.
    const BOXAL_LOCATION_CONSTRAINT& current(int atom_id) const
    {
        return *m_working_placement.get_location_constraint(atom_id);
    }

    void re_place_atoms(const std::list<int>* atom_list) const
    {
        if (atom_list == nullptr) GANDE_INTERNAL_ERROR("atom_list != 0", GANDE_PLACEMENT_DIRECTOR_SOURCE);
        // All atoms are unplaced before the first is placed again. If atoms 4 and 9 swap
        // locations, placing 4 while 9 still holds its old spot could be refused.
        for (int atom_id : *atom_list) unplace_in_all(atom_id, -1);
        // These constraints come from a saved state, so a refusal is treated as an internal error.
        // Managers are given null for both the reason and the messenger and have to cope with
        // that.
        for (int atom_id : *atom_list)
            if (!offer(atom_id, current(atom_id), nullptr, nullptr))
                GANDE_INTERNAL_ERROR("Failed placing atom during re_place_atoms()", GANDE_PLACEMENT_DIRECTOR_SOURCE);
    }

    static GANDE_PLACEMENT_DIRECTOR* m_placement_director;

    GANDE_ENV* m_env;
    std::vector<GANDE_PLACEMENT_MANAGER*> m_managers;
    GANDE_REGION_WORKING_PLACEMENT m_working_placement;
};

GANDE_PLACEMENT_DIRECTOR* GANDE_PLACEMENT_DIRECTOR_IMPL::m_placement_director = nullptr;

GANDE_PLACEMENT_DIRECTOR::GANDE_PLACEMENT_DIRECTOR(GANDE_ENV* env) : m_impl(new GANDE_PLACEMENT_DIRECTOR_IMPL(env)) {}

// Private, so that the singleton is deleted through destroy_director().
GANDE_PLACEMENT_DIRECTOR::~GANDE_PLACEMENT_DIRECTOR()
{
    delete m_impl;
}

void GANDE_PLACEMENT_DIRECTOR::create_director(GANDE_ENV* env)
{
    gande_debug_printf("Create placement director singleton");
    if (GANDE_PLACEMENT_DIRECTOR_IMPL::m_placement_director != nullptr)
        GANDE_INTERNAL_ERROR("GANDE_PLACEMENT_DIRECTOR_IMPL::m_placement_director == 0", GANDE_PLACEMENT_DIRECTOR_SOURCE);
    GANDE_PLACEMENT_DIRECTOR_IMPL::m_placement_director = new GANDE_PLACEMENT_DIRECTOR(env);
}

GANDE_PLACEMENT_DIRECTOR* GANDE_PLACEMENT_DIRECTOR::get_director()
{
    return GANDE_PLACEMENT_DIRECTOR_IMPL::m_placement_director;
}

void GANDE_PLACEMENT_DIRECTOR::destroy_director()
{
    gande_debug_printf("Destroy placement director singleton");
    // Deleting null does nothing, so a call without a director is harmless. Resetting the pointer
    // afterwards lets create_director() be called again.
    delete GANDE_PLACEMENT_DIRECTOR_IMPL::m_placement_director;
    GANDE_PLACEMENT_DIRECTOR_IMPL::m_placement_director = nullptr;
}

void GANDE_PLACEMENT_DIRECTOR::add_placement_manager(GANDE_PLACEMENT_MANAGER* manager)
{
    // Nothing is offered to the new manager at this point. It hears of atoms through later
    // changes, or of all of them at once through
    // remove_all_snapshots_and_refresh_constraints_from_netlist().
    m_impl->m_managers.push_back(manager);
}

void GANDE_PLACEMENT_DIRECTOR::remove_placement_manager(GANDE_PLACEMENT_MANAGER* manager)
{
    // The manager gets no unplace calls on removal; its own placement is left as it was.
    std::erase(m_impl->m_managers, manager);
}

void GANDE_PLACEMENT_DIRECTOR::remove_all_placement_managers()
{
    m_impl->m_managers.clear();
}

// The working placement is committed last. Until then current() still returns the old constraint,
// which the rollback depends on.
bool GANDE_PLACEMENT_DIRECTOR::add_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                                       const BOXAL_CONSTRAINT_SOURCE* source,
                                                       GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr)
{
    GANDE_REGION_WORKING_PLACEMENT& working = m_impl->m_working_placement;
    BOXAL_LOCATION_CONSTRAINT merged;
    // A trial merge that fills "merged" and leaves the working placement as it was. A refusal here
    // comes before any manager is called, and just the messenger is given to it.
    if (!working.may_add_location_constraint(atom_id, constraint, source, &merged, msgr)) return false;
    if (m_impl->offer(atom_id, merged, fail_reason, msgr)) {
        // The original constraint is passed, not the merged one, as the working placement does the
        // merge itself. The trial has already succeeded, so a failure now would leave the managers
        // ahead of the working placement and is an internal error.
        if (!working.add_location_constraint(atom_id, constraint, source, nullptr))
            GANDE_INTERNAL_ERROR("Failed applying working_placement constraint in add_location_constraint()", GANDE_PLACEMENT_DIRECTOR_SOURCE);
        return true;
    }
    const BOXAL_LOCATION_CONSTRAINT original = m_impl->current(atom_id);
    // Every manager is unplaced, not just those that accepted. If the third of three managers
    // refuses, the first two hold the merged constraint and the third may still hold the old one;
    // clearing all three lets the old constraint be offered from a common start. Null arguments
    // keep the reason and messages of the refusal from being overwritten.
    m_impl->unplace_in_all(atom_id, -1);
    if (!m_impl->offer(atom_id, original, nullptr, nullptr))
        GANDE_INTERNAL_ERROR("Failed restoring original atom location in add_location_constraint()", GANDE_PLACEMENT_DIRECTOR_SOURCE);
    return false;
}

// Goes through the same two stages as add_location_constraint(), but asks the managers instead of
// applying, so there is nothing to commit or restore.
bool GANDE_PLACEMENT_DIRECTOR::may_add_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                                           const BOXAL_CONSTRAINT_SOURCE* source,
                                                           GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr) const
{
    BOXAL_LOCATION_CONSTRAINT merged;
    if (!m_impl->m_working_placement.may_add_location_constraint(atom_id, constraint, source, &merged, msgr))
        return false;
    for (GANDE_PLACEMENT_MANAGER* manager : m_impl->m_managers)
        if (!manager->may_apply_location_constraint(atom_id, &merged, fail_reason, msgr)) return false;
    return true;
}

void GANDE_PLACEMENT_DIRECTOR::clear_location_constraint(int atom_id)
{
    m_impl->m_working_placement.clear_location_constraint(atom_id);
}

const BOXAL_LOCATION_CONSTRAINT* GANDE_PLACEMENT_DIRECTOR::get_location_constraint(int atom_id) const
{
    return m_impl->m_working_placement.get_location_constraint(atom_id);
}

void GANDE_PLACEMENT_DIRECTOR::apply_current_constraints_to_atoms_permanently()
{
    m_impl->m_working_placement.apply_current_constraints_to_atoms_permanently();
}

bool GANDE_PLACEMENT_DIRECTOR::indicate_atom_was_added_to_netlist(int atom_id, GANDE_FAIL_REASON_ENUM* fail_reason,
                                                                  GANDE_MSGR* msgr)
{
    // The working placement must know the atom before its constraint is read for the offer below.
    // All managers are told of the atom before the first one is asked to place it.
    m_impl->m_working_placement.indicate_atom_was_added_to_netlist(atom_id);
    for (GANDE_PLACEMENT_MANAGER* manager : m_impl->m_managers)
        if (!manager->atom_was_added_to_netlist(atom_id, fail_reason, msgr)) return false;
    return m_impl->offer(atom_id, m_impl->current(atom_id), fail_reason, msgr);
}

void GANDE_PLACEMENT_DIRECTOR::indicate_atom_was_deleted_from_netlist(int atom_id)
{
    m_impl->m_working_placement.indicate_atom_was_deleted_from_netlist(atom_id);
    // No unplace_atom() call is sent, so a manager that holds the atom has to drop it in this
    // handler.
    for (GANDE_PLACEMENT_MANAGER* manager : m_impl->m_managers) manager->atom_was_deleted_from_netlist(atom_id);
}

// Stops at the first manager that objects; with no managers registered the netlist counts as
// legal.
bool GANDE_PLACEMENT_DIRECTOR::is_netlist_legal(GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr) const
{
    for (GANDE_PLACEMENT_MANAGER* manager : m_impl->m_managers)
        if (!manager->is_netlist_legal(fail_reason, msgr)) return false;
    return true;
}

GANDE_FAIL_REASON_ENUM GANDE_PLACEMENT_DIRECTOR::merge_fanouts(const KRB_ATOM_OTERM* oterm1,
                                                               const KRB_ATOM_OTERM* oterm2, GANDE_MSGR* msgr)
{
    // An objection ends the loop without undoing the managers that already agreed. The caller does
    // that with unmerge_fanouts(), which reaches all managers, including those that were never
    // asked to merge.
    for (GANDE_PLACEMENT_MANAGER* manager : m_impl->m_managers) {
        const GANDE_FAIL_REASON_ENUM reason = manager->merge_fanouts(oterm1, oterm2, msgr);
        if (reason != GANDE_FAIL_REASON_NONE) return reason;
    }
    return GANDE_FAIL_REASON_NONE;
}

void GANDE_PLACEMENT_DIRECTOR::unmerge_fanouts(const KRB_ATOM_OTERM* oterm)
{
    for (GANDE_PLACEMENT_MANAGER* manager : m_impl->m_managers) manager->unmerge_fanouts(oterm);
}

// Saving, popping and removing snapshots concern the working placement alone. Managers are
// involved only when a snapshot is restored.
int GANDE_PLACEMENT_DIRECTOR::save_snapshot_onto_stack()
{
    return m_impl->m_working_placement.save_snapshot_onto_stack();
}

int GANDE_PLACEMENT_DIRECTOR::save_snapshot_in_bucket()
{
    return m_impl->m_working_placement.save_snapshot_in_bucket();
}

void GANDE_PLACEMENT_DIRECTOR::pop_snapshot_from_stack(int snapshot_id)
{
    m_impl->m_working_placement.pop_snapshot_from_stack(snapshot_id);
}

void GANDE_PLACEMENT_DIRECTOR::remove_snapshot_from_bucket(int snapshot_id)
{
    m_impl->m_working_placement.remove_snapshot_from_bucket(snapshot_id);
}

void GANDE_PLACEMENT_DIRECTOR::restore_snapshot_from_stack(int snapshot_id)
{
    std::list<int> changed;
    // The working placement lists the atoms whose constraints differ after the restore, so the
    // others keep their places in the managers.
    m_impl->m_working_placement.restore_snapshot_from_stack(snapshot_id, &changed);
    m_impl->re_place_atoms(&changed);
}

void GANDE_PLACEMENT_DIRECTOR::remove_snapshot_stack_and_restore_snapshot_from_bucket(int snapshot_id)
{
    std::list<int> changed;
    m_impl->m_working_placement.remove_snapshot_stack_and_restore_snapshot_from_bucket(snapshot_id, &changed);
    m_impl->re_place_atoms(&changed);
}

void GANDE_PLACEMENT_DIRECTOR::restore_atom_constraint_from_snapshot(int snapshot_id, int atom_id)
{
    // When the working placement reports false, the managers are left alone. Otherwise the one
    // atom is moved, and here the managers receive the snapshot's id instead of -1.
    if (!m_impl->m_working_placement.restore_atom_constraint_from_snapshot(snapshot_id, atom_id)) return;
    m_impl->unplace_in_all(atom_id, snapshot_id);
    if (!m_impl->offer(atom_id, m_impl->current(atom_id), nullptr, nullptr))
        GANDE_INTERNAL_ERROR("Failed re-placing atom during restore_atom_constraint_from_snapshot()", GANDE_PLACEMENT_DIRECTOR_SOURCE);
}

bool GANDE_PLACEMENT_DIRECTOR::remove_all_snapshots_and_refresh_constraints_from_netlist(
    GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr)
{
    m_impl->m_working_placement.remove_all_snapshots_and_refresh_constraints_from_netlist();
    const GANDE_DESIGN* design = m_impl->m_env->get_design();
    const int max_id = design->get_max_atom_id(false);
    // A negative highest id means there are no atoms, so nothing can be refused.
    if (max_id < 0) return true;
    // Ids may have gaps, hence the null check. As in re_place_atoms(), everything is unplaced
    // before anything is offered again.
    for (int id = 0; id <= max_id; ++id)
        if (design->get_krb_atom_node(id) != nullptr) m_impl->unplace_in_all(id, -1);
    bool all_placed = true;
    // A refusal is remembered but does not stop the loop. With ids 0 to 3, id 1 unused and atom 2
    // refused, atoms 0, 2 and 3 are all offered and the result is false.
    for (int id = 0; id <= max_id; ++id)
        if (design->get_krb_atom_node(id) != nullptr && !m_impl->offer(id, m_impl->current(id), fail_reason, msgr))
            all_placed = false;
    return all_placed;
}

void GANDE_PLACEMENT_DIRECTOR::dump_placement(const char* dump_name) const
{
    m_impl->m_working_placement.dump(dump_name);
}
