/*
 * Deleting an implementation through the base pointer reaches its own destructor.
 */
#include "fitter/gande/gande_lcell_atom_util.h"

GANDE_LCELL_ATOM_UTIL::~GANDE_LCELL_ATOM_UTIL() {}
