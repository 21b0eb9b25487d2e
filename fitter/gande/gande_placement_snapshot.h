#pragma once
// One state of the region working placement: per atom id a working location
// constraint and the sources added to it through the working placement. A
// clear source means the constraint was taken over from the design. Every
// snapshot made gets a new id from a process-wide counter (first id 1).
#include "fitter_boxal/boxal_constraint_source.h"
#include "fitter_boxal/boxal_location_constraint.h"

#include <iosfwd>
#include <list>
#include <vector>

class GANDE_ENV;

class GANDE_PLACEMENT_SNAPSHOT {
public:
    // Empty; takes the next id.
    explicit GANDE_PLACEMENT_SNAPSHOT(GANDE_ENV* env);
    GANDE_PLACEMENT_SNAPSHOT(const GANDE_PLACEMENT_SNAPSHOT&) = delete;
    GANDE_PLACEMENT_SNAPSHOT& operator=(const GANDE_PLACEMENT_SNAPSHOT&) = delete;

    int get_snapshot_id() const { return m_snapshot_id; }
    int size() const { return static_cast<int>(m_constraints.size()); }

    // Sizes both tables to the design's largest atom id + 1 and copies the
    // design's constraint of every atom that has a node; sources clear.
    void build_from_netlist();
    // Takes both tables of OTHER.
    void copy_from(const GANDE_PLACEMENT_SNAPSHOT& other);

    // Internal error for an id outside the tables, saying why.
    void validate_atom_id(int atom_id) const;
    // Validated access.
    BOXAL_LOCATION_CONSTRAINT& constraint(int atom_id);
    const BOXAL_LOCATION_CONSTRAINT& constraint(int atom_id) const;
    BOXAL_CONSTRAINT_SOURCE& source(int atom_id);
    const BOXAL_CONSTRAINT_SOURCE& source(int atom_id) const;

    // Grows the tables to cover the id (new entries unconstrained, sources
    // clear) and takes the design's constraint of the atom; its source stays.
    void take_design_constraint(int atom_id);
    // Unconstrains the atom and clears its source.
    void forget_atom(int atom_id);

    // Appends, in ascending order, every atom id with a node whose
    // constraint differs here and in OTHER or that only one of the two covers.
    void list_changed_atoms(const GANDE_PLACEMENT_SNAPSHOT& other, std::list<int>* changed) const;

    // "  Snapshot N:", "  {", the atoms with a node, "  } // Snapshot N".
    void write(std::ostream& out) const;

    // Whether the snapshot texts are printed ("gande_region_working_placement_debug").
    static bool debug();

private:
    int m_snapshot_id;
    std::vector<BOXAL_LOCATION_CONSTRAINT> m_constraints;
    std::vector<BOXAL_CONSTRAINT_SOURCE> m_sources;
    GANDE_ENV* m_env;
};
