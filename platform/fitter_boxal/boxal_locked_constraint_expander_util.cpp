/*
 * Gives the expander's virtual destructor its single out-of-line definition.
 */
#include "fitter_boxal/boxal_locked_constraint_expander_util.h"

BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL::~BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL() = default;
