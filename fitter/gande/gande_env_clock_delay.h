#pragma once
// Helpers of the estimated clock-delay annotation.
#include "fitter/gande/gande_export.h"

// A delay of the fast-delay model (single precision, seconds) in whole
// picoseconds, truncated toward zero as the delay the value stands for;
// 0 for a value that is not finite, clamped to the range of int.
GANDE_EXPORT int gande_seconds_to_ps(float seconds);
