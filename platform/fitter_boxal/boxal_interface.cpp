/*
 * Default answers for the queries a fitter may leave unimplemented.
 */
#include "fitter_boxal/boxal_interface.h"

BOXAL_INTERFACE::~BOXAL_INTERFACE() = default;

// Leaves the constraint untouched, so callers must check the result before reading it.
bool BOXAL_INTERFACE::get_atom_location_constraint(const KRB_ATOM_NODE*, BOXAL_LOCATION_CONSTRAINT&) const
{
    return false;
}

bool BOXAL_INTERFACE::gande_device_can_atom_type_be_placed_at_location(int, int, int, int) const { return false; }

void BOXAL_INTERFACE::gande_device_place_atom_at_sub_location(int, int, int, const KRB_ATOM_NODE*) {}

void BOXAL_INTERFACE::gande_device_clear_atom_location(const KRB_ATOM_NODE*) {}

// True lets the placer carry on, as false would mean that no common region exists.
bool BOXAL_INTERFACE::legalise_group_regions(const std::vector<const KRB_ATOM_NODE*>&, int) { return true; }
