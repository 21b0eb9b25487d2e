#pragma once
// Soft locks of atoms in floating Corral regions: a region without a fixed
// place of its own lends its atoms the rectangle of the closest region at
// or above it that has one (or, once the placer has placed the region, the
// place it chose).
#include "fitter/gande/gande_export.h"

class BOXAL_LOCATION_CONSTRAINT;
class BOXAL_LOCKED_CONSTRAINT;
class GANDE_ENV;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_FLR_PROPAGATE_UTIL {
public:
    // The hub is not owned.
    explicit GANDE_FLR_PROPAGATE_UTIL(GANDE_ENV* env) : m_env(env) {}
    ~GANDE_FLR_PROPAGATE_UTIL() = default;
    GANDE_FLR_PROPAGATE_UTIL(const GANDE_FLR_PROPAGATE_UTIL&) = delete;
    GANDE_FLR_PROPAGATE_UTIL& operator=(const GANDE_FLR_PROPAGATE_UTIL&) = delete;

    // The rectangle of the closest absolutely locked region at or above
    // `region_id`; -1 empties `bounds`. Without such a region `bounds` keeps
    // what it held, or becomes the core of the device when regions float on
    // the core only.
    void get_region_bounds(int region_id, BOXAL_LOCKED_CONSTRAINT& bounds) const;
    // The soft lock of an atom whose constraint is `constraint`.
    void get_soft_locked_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint,
                                    BOXAL_LOCKED_CONSTRAINT& soft_lock) const;
    // The same with the atom's stored constraint.
    void get_soft_locked_constraint_for_atom(int atom_id, BOXAL_LOCKED_CONSTRAINT& soft_lock) const;

private:
    // A DSP atom's soft lock covers whole DSP blocks.
    void expand_for_dsp(const KRB_ATOM_NODE* atom, BOXAL_LOCKED_CONSTRAINT& soft_lock) const;
    // Grows `soft_lock` over every top-level block at its point.
    void cover_blocks_at(BOXAL_LOCKED_CONSTRAINT& soft_lock) const;

    GANDE_ENV* m_env;
};
