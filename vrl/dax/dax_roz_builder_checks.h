#pragma once
// Checks of the timing the builder produced for one atom.
#include "vrl/dax/dax_export.h"

class KRB_ATOM_NODE;

// A block atom ended up without timing arcs and no rule allows that: the
// message "FOUND ATOM WITH ZERO TIMING ARCS ..." stops the run, unless
// "bypass_ie_on_timing_checks" is on or, outside the MIRADONTE family, the
// atom's type is one of the KORVEL types that are known to lack arcs (those
// print a once-only banner and the message as a debug line).
DAX_EXPORT void dax_report_zero_timing_arcs(const KRB_ATOM_NODE* atom, bool miradonte);
