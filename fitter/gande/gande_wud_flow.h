#pragma once
// How a fit reaches the preservation utility and the incremental utility's
// post-fit work: before placement the preservation utility is made (when a
// partition comes from a previous fit), weighs the previous placement
// against the user's and hands the preserved routing to the router; after
// routing the fit's own routing is saved for the next compile, and the
// quickmend records and the per-partition power tiles are kept.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;
class GANDE_INCREMENTAL_UTILITY;

// Before placement: gives the incremental utility a preservation utility
// when a partition comes from a previous fit, puts moved regions back,
// turns the kept placement into location constraints and forgets the
// previous compile's floorplan results. True when nothing was to be done;
// false when a preserved placement blocks the fit.
GANDE_EXPORT bool gande_wud_prepare_preservation(GANDE_ENV* env, GANDE_INCREMENTAL_UTILITY* incremental);
// After the preserved routing constraints were built: clears what post-fit
// atoms brought along that no longer holds, and the previous routing
// network. Nothing without a preservation utility.
GANDE_EXPORT void gande_wud_finish_preservation(GANDE_ENV* env, GANDE_INCREMENTAL_UTILITY* incremental);
// The incremental part of the post-fit operations: the quickmend
// utility's timing records, then, when the chip carries power-tile
// settings and routing, the used tiles and each partition's share of them.
GANDE_EXPORT void gande_incremental_post_operations(GANDE_ENV* env);
