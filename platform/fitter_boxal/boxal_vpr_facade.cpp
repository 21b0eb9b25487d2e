/*
 * Gives the abstract facade's virtual destructor its single out-of-line definition.
 */
#include "fitter_boxal/boxal_vpr_facade.h"

BOXAL_VPR_FACADE::~BOXAL_VPR_FACADE() = default;
