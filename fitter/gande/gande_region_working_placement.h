#pragma once
// A working copy of one location constraint per atom, beside the design's
// own, with the sources that were added to each, so that placement code can
// try constraints out and take them back. The state worked on is the
// current snapshot; saved snapshots sit on a stack (nested tentative
// changes) or in a bucket (states that outlive a clean-up of the stack).
// A constraint is merged into the atom's current one when the two are
// compatible; otherwise the messenger, when given, learns why not. At the
// end the current constraints can be written into the design.
//
// Misuse (an unknown snapshot, an empty stack, a bad atom id, a clear
// source) is an internal error.
#include "fitter/gande/gande_export.h"

#include <list>

class BOXAL_CONSTRAINT_SOURCE;
class BOXAL_LOCATION_CONSTRAINT;
class GANDE_ENV;
class GANDE_MSGR;
class GANDE_REGION_WORKING_PLACEMENT_IMPL;

class GANDE_EXPORT GANDE_REGION_WORKING_PLACEMENT {
public:
    // Builds the first current snapshot from the design.
    explicit GANDE_REGION_WORKING_PLACEMENT(GANDE_ENV* env);
    ~GANDE_REGION_WORKING_PLACEMENT();
    GANDE_REGION_WORKING_PLACEMENT(const GANDE_REGION_WORKING_PLACEMENT&) = delete;
    GANDE_REGION_WORKING_PLACEMENT& operator=(const GANDE_REGION_WORKING_PLACEMENT&) = delete;

    // Merges CONSTRAINT into the atom's current constraint and adds SOURCE
    // to its sources when the two are compatible; false (nothing changed,
    // MSGR told why when given) otherwise.
    bool add_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                 const BOXAL_CONSTRAINT_SOURCE* source, GANDE_MSGR* msgr);
    // The same test; MERGED (when given) receives the merged constraint.
    // Nothing changes.
    bool may_add_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                     const BOXAL_CONSTRAINT_SOURCE* source, BOXAL_LOCATION_CONSTRAINT* merged,
                                     GANDE_MSGR* msgr) const;
    const BOXAL_LOCATION_CONSTRAINT* get_location_constraint(int atom_id) const;
    // Clears the atom's current constraint; its sources stay.
    void clear_location_constraint(int atom_id);
    // Not decided yet: says so and answers true.
    bool are_atom_constraints_mergeable(const std::list<int>* atom_ids, const BOXAL_CONSTRAINT_SOURCE* source,
                                        const BOXAL_LOCATION_CONSTRAINT* constraint, GANDE_MSGR* msgr) const;
    // Writes every current constraint that has sources of its own into the
    // design, with those sources.
    void apply_current_constraints_to_atoms_permanently();

    // The current snapshot is saved (on top of the stack, or at the end of
    // the bucket) and a copy of it becomes current; returns the saved id.
    int save_snapshot_onto_stack();
    int save_snapshot_in_bucket();
    // Deletes the stack snapshots down to and including the id; the
    // current constraints stay.
    void pop_snapshot_from_stack(int snapshot_id);
    // Deletes the stack snapshots above the id and makes the current
    // constraints a copy of it; it stays on the stack. CHANGED_ATOMS (when
    // given) receives the atoms whose constraint this changes.
    void restore_snapshot_from_stack(int snapshot_id, std::list<int>* changed_atoms);
    // Deletes the whole stack, then makes the current constraints a copy of
    // the bucket snapshot, which stays in the bucket.
    void remove_snapshot_stack_and_restore_snapshot_from_bucket(int snapshot_id, std::list<int>* changed_atoms);
    void remove_snapshot_from_bucket(int snapshot_id);
    // The atom's constraint and source from the top of the stack, which
    // must have the id; true when the constraint changed.
    bool restore_atom_constraint_from_snapshot(int snapshot_id, int atom_id);
    // Drops every snapshot and rebuilds the current one from the design.
    void remove_all_snapshots_and_refresh_constraints_from_netlist();

    // The design's constraint of a new atom enters every snapshot; a
    // deleted atom becomes unconstrained in every snapshot.
    void indicate_atom_was_added_to_netlist(int atom_id);
    void indicate_atom_was_deleted_from_netlist(int atom_id);

    // Appends a dump of every snapshot to "<project>.working_placement"; the
    // first dump of the process starts the file afresh. A symbolic link at
    // that name is not followed (the dump is then not written).
    void dump(const char* dump_name) const;
    // For tests: the next dump starts the file afresh again.
    static void reset_dump_counter_for_test();

private:
    GANDE_REGION_WORKING_PLACEMENT_IMPL* m_impl;
};
