#pragma once
// A scratch placement of the atom netlist on the device grid: the location
// (x, y, third coordinate) of every atom and the atom at every occupied
// location. Filled from exactly locked constraints of one source when made,
// or from the fitter's final placement; changed by place and remove; can
// turn the placed atoms' locations into locked constraints of the design.
//
// Placing an atom on an occupied location does not move the previous
// occupant: its own record still names the location, so a lookup from it
// finds another atom there. That is how two atoms at one location are found.
//
// Out-of-range coordinates or ids, an atom without node and an
// incompatible location are internal errors.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_constraint_source.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_WORKING_PLACEMENT {
public:
    // Places every atom whose design constraint locks it exactly (for
    // SOURCE) at a location the device allows it, as fixed. With the switch
    // "vpr_route_allow_alm_swapping_for_hard_lock" on, logic cells and
    // registers are left out so that the router may still swap them.
    GANDE_WORKING_PLACEMENT(GANDE_ENV* env, const BOXAL_CONSTRAINT_SOURCE& source);
    ~GANDE_WORKING_PLACEMENT();
    GANDE_WORKING_PLACEMENT(const GANDE_WORKING_PLACEMENT&) = delete;
    GANDE_WORKING_PLACEMENT& operator=(const GANDE_WORKING_PLACEMENT&) = delete;

    // Moves the atom there (not fixed), freeing its previous location.
    void place_atom_at_loc(int x, int y, int z, int atom_id);
    // Unplaces the atom; its location is freed when the atom still holds it.
    void remove_atom_from_loc(int atom_id);
    // Unplaces the atom at the location, if any.
    void remove_atom_from_loc(int x, int y, int z);
    // The atom at the location; -1 when it is free.
    int get_atom_at_loc(int x, int y, int z) const;
    // -1 in all three when the atom is unplaced.
    void get_loc_of_atom(int atom_id, int* x, int* y, int* z) const;
    // Whether the atom was placed from an exact locked constraint.
    bool is_atom_constrained(int atom_id) const;
    // The fixed flag of the atom at the location; false when it is free.
    bool is_location_constrained(int x, int y, int z) const;

    // Adds a locked constraint at its location, with SOURCE, to every placed
    // atom that is not fixed.
    void apply_constraints_to_placed_atoms(const BOXAL_CONSTRAINT_SOURCE& source) const;
    // Places every atom the fitter placed: atoms of ordinary blocks at their
    // locations first, then atoms assigned only to a composite block in the
    // first free sub-locations of the block that take them.
    void load_post_fitter_placement();

private:
    struct LOCATION_KEY {
        std::int16_t x, y, z;
        bool operator==(const LOCATION_KEY& other) const = default;
    };
    struct LOCATION_HASH {
        std::size_t operator()(const LOCATION_KEY& k) const
        {
            return static_cast<std::uint32_t>(k.x * 173 + k.y * 37 + k.z);
        }
    };
    struct LOCATION_RECORD {
        std::uint16_t x = 0xFFFF, y = 0xFFFF, z = 0xFFFF;
        bool fixed = false;
        bool is_placed() const { return x != 0xFFFF && y != 0xFFFF && z != 0xFFFF; }
    };

    void check_xy(int x, int y) const;
    // The atom's record; internal error for an id the design does not know.
    // Atoms made after construction get a record on first use.
    LOCATION_RECORD& record(int atom_id);
    const LOCATION_RECORD& record(int atom_id) const;
    void unplace(LOCATION_RECORD& record);

    std::unordered_map<LOCATION_KEY, std::int32_t, LOCATION_HASH> m_location_map;
    std::vector<LOCATION_RECORD> m_atom_locations;
    int m_nx = -1;
    int m_ny = -1;
    BOXAL_CONSTRAINT_SOURCE m_constraint_source;
    GANDE_ENV* m_env;
};

// A pipelining register put back on a routing element: it holds no site of
// the placement grid.
GANDE_EXPORT bool gande_is_pipelining_register_in_routing(const KRB_ATOM_NODE* atom);
