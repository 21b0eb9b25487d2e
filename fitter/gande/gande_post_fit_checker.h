#pragma once
// Proof that the fitter's placement is complete and legal: every placeable
// atom has a location, no two atoms share one, no atom sits in a disabled,
// unsuitable or out-of-grid location, every constrained atom lies in (or
// touches) its region and every placed child region lies inside its placed
// parent. It also counts the atoms that got their preferred location. Every
// violation is an internal error, after debug lines naming the atom or
// region; nothing is repaired. Made on the stack for one run.
#include "fitter/gande/gande_export.h"

class BOXAL_LOCATION_CONSTRAINT;
class DEV_DIE_INFO;
class GANDE_DESIGN;
class GANDE_ENV;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_POST_FIT_CHECKER {
public:
    // A missing environment, design or die information is an internal error.
    explicit GANDE_POST_FIT_CHECKER(GANDE_ENV* env);
    ~GANDE_POST_FIT_CHECKER();
    GANDE_POST_FIT_CHECKER(const GANDE_POST_FIT_CHECKER&) = delete;
    GANDE_POST_FIT_CHECKER& operator=(const GANDE_POST_FIT_CHECKER&) = delete;

    // Every atom placed always; unless "gande_skip_post_fit_placement_validation"
    // is on, also physical possibility and the user constraints; last the
    // latch sanity of the netlist.
    void run_legality_checks();

    // False when the region is not placed (*xmin and *ymin are still
    // written); else its corners. An id outside the region list is an
    // internal error.
    bool get_region_corners_for_region(int region_id, int* xmin, int* ymin, int* xmax, int* ymax) const;
    // The corners of the region a location constraint's floating part (query
    // source) names, grown to whole DSP or I/O blocks for such atoms; false
    // when it names none or the region has no place.
    bool get_region_corners_for_zrg_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& constraint,
                                               int* xmin, int* ymin, int* xmax, int* ymax) const;
    // The corners the region-bounds check holds an atom to: its locked set
    // part, its placed region, or both combined. False, with nothing
    // written, when it has neither.
    bool get_region_corners_for_location_constraint(const KRB_ATOM_NODE* atom,
                                                    const BOXAL_LOCATION_CONSTRAINT& constraint, int* xmin, int* ymin,
                                                    int* xmax, int* ymax) const;

private:
    void check_all_atoms_placed() const;
    void check_placement_physically_possible() const;
    void check_user_constraints_satisfied() const;
    void check_atom_is_within_region_bounds(const BOXAL_LOCATION_CONSTRAINT& constraint, unsigned int location_index,
                                            int atom_id) const;
    void check_child_region_placements_are_acceptable() const;

    GANDE_ENV* m_env = nullptr;
    GANDE_DESIGN* m_design = nullptr;
    DEV_DIE_INFO* m_dev_die_info = nullptr;
};

