#pragma once
// The one way placement code changes the working location constraints of
// atoms while a placement is under way. Every change is tried against the
// working constraints (a region working placement the director owns), then
// offered to the registered placement managers; a change that a manager
// refuses is undone in all managers. Restoring a saved snapshot moves the
// atoms whose constraints changed: every manager unplaces them and places
// them again under their restored constraints.
//
// A process-wide singleton, made and destroyed by its users. Managers are
// not owned and must be removed before they are destroyed.
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_fail_reason.h"

class BOXAL_CONSTRAINT_SOURCE;
class BOXAL_LOCATION_CONSTRAINT;
class GANDE_ENV;
class GANDE_MSGR;
class GANDE_PLACEMENT_DIRECTOR_IMPL;
class KRB_ATOM_OTERM;

// A listener that keeps a placement of its own in step with the working
// constraints.
class GANDE_EXPORT GANDE_PLACEMENT_MANAGER {
public:
    GANDE_PLACEMENT_MANAGER() = default;
    virtual ~GANDE_PLACEMENT_MANAGER();

    virtual bool may_apply_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                               GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr) = 0;
    virtual bool is_netlist_legal(GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr) = 0;
    // Whether the manager accepts (and places) the atom under the constraint.
    virtual bool apply_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                           GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr) = 0;

protected:
    friend class GANDE_PLACEMENT_DIRECTOR;
    friend class GANDE_PLACEMENT_DIRECTOR_IMPL;
    // Snapshot id -1: not for a snapshot restore.
    virtual void unplace_atom(int atom_id, int snapshot_id);
    virtual void unplace_atom_impl(int atom_id, int snapshot_id) = 0;

public:
    virtual void atom_was_deleted_from_netlist(int atom_id) = 0;
    virtual bool atom_was_added_to_netlist(int atom_id, GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr) = 0;

protected:
    // No objection (GANDE_FAIL_REASON_NONE) and nothing to undo by default.
    virtual GANDE_FAIL_REASON_ENUM merge_fanouts(const KRB_ATOM_OTERM* oterm1, const KRB_ATOM_OTERM* oterm2,
                                                 GANDE_MSGR* msgr);
    virtual void unmerge_fanouts(const KRB_ATOM_OTERM* oterm);
};

class GANDE_EXPORT GANDE_PLACEMENT_DIRECTOR {
public:
    // A second director while one exists is an internal error.
    static void create_director(GANDE_ENV* env);
    // Null when none exists.
    static GANDE_PLACEMENT_DIRECTOR* get_director();
    static void destroy_director();

    // Appended at the end; the same manager may be added twice.
    void add_placement_manager(GANDE_PLACEMENT_MANAGER* manager);
    // Removes every occurrence.
    void remove_placement_manager(GANDE_PLACEMENT_MANAGER* manager);
    void remove_all_placement_managers();

    // Merges the constraint into the atom's working one when it is
    // compatible and every manager accepts the merge; false otherwise, with
    // the managers brought back to the atom's old constraint.
    bool add_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                 const BOXAL_CONSTRAINT_SOURCE* source, GANDE_FAIL_REASON_ENUM* fail_reason,
                                 GANDE_MSGR* msgr);
    bool may_add_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                     const BOXAL_CONSTRAINT_SOURCE* source, GANDE_FAIL_REASON_ENUM* fail_reason,
                                     GANDE_MSGR* msgr) const;
    void clear_location_constraint(int atom_id);
    const BOXAL_LOCATION_CONSTRAINT* get_location_constraint(int atom_id) const;
    void apply_current_constraints_to_atoms_permanently();

    bool indicate_atom_was_added_to_netlist(int atom_id, GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr);
    void indicate_atom_was_deleted_from_netlist(int atom_id);
    bool is_netlist_legal(GANDE_FAIL_REASON_ENUM* fail_reason, GANDE_MSGR* msgr) const;
    // The first objection of a manager, or GANDE_FAIL_REASON_NONE.
    GANDE_FAIL_REASON_ENUM merge_fanouts(const KRB_ATOM_OTERM* oterm1, const KRB_ATOM_OTERM* oterm2,
                                         GANDE_MSGR* msgr);
    void unmerge_fanouts(const KRB_ATOM_OTERM* oterm);

    // Snapshots of the working constraints (see GANDE_REGION_WORKING_PLACEMENT).
    int save_snapshot_onto_stack();
    int save_snapshot_in_bucket();
    void pop_snapshot_from_stack(int snapshot_id);
    void restore_snapshot_from_stack(int snapshot_id);
    void remove_snapshot_from_bucket(int snapshot_id);
    void remove_snapshot_stack_and_restore_snapshot_from_bucket(int snapshot_id);
    void restore_atom_constraint_from_snapshot(int snapshot_id, int atom_id);
    // Rebuilds the working constraints from the design and places every
    // atom again; false when a manager refused one (the others are placed).
    bool remove_all_snapshots_and_refresh_constraints_from_netlist(GANDE_FAIL_REASON_ENUM* fail_reason,
                                                                  GANDE_MSGR* msgr);

    void dump_placement(const char* dump_name) const;

private:
    explicit GANDE_PLACEMENT_DIRECTOR(GANDE_ENV* env);
    ~GANDE_PLACEMENT_DIRECTOR();
    GANDE_PLACEMENT_DIRECTOR(const GANDE_PLACEMENT_DIRECTOR&) = delete;
    GANDE_PLACEMENT_DIRECTOR& operator=(const GANDE_PLACEMENT_DIRECTOR&) = delete;

    GANDE_PLACEMENT_DIRECTOR_IMPL* m_impl;
};
