/*
 * Gives the abstract duplication interface its out-of-line, empty virtual destructor.
 */
#include "fitter/gande/gande_atom_dup_utility.h"

GANDE_ATOM_DUP_UTILITY::~GANDE_ATOM_DUP_UTILITY() {}
