#pragma once
// The pin oracle's Tcl package "::veltrim::pak" 1.0. A program linked with
// the library finds it as the static package "Oracle" (`load {} Oracle`); a
// tclsh loads it from the library file.
#include "vrl/pak/pak_export.h"

#include <tcl.h>

extern "C" PAK_EXPORT int Oracle_Init(Tcl_Interp* interp);

// Registers the package's commands in the current interpreter and provides
// the package there.
int pak_register_tcl(Tcl_Interp* interp);
