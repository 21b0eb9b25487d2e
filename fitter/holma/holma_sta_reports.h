#pragma once
// The timing-analysis summary panels made at the end of finalisation.
#include "fitter/holma/holma_export.h"

class CMP_FACADE;

// Links the compilation report of the current revision to its timing
// report ("Timing Analyzer", made by the timing analysis), has the timing
// analysis write its seven summary panels through Tcl in the current
// interpreter (clocks, fmax, setup, hold, recovery, removal and minimum
// pulse width), clears the compile's "fitter ran the delay annotation"
// flag and writes the compilation report.
HOLMA_EXPORT void holma_create_sta_reports(CMP_FACADE* cmp);
