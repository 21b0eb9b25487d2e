#pragma once
// Why the periphery placement rejected a location for an I/O atom, and the
// English text the fitter's messages and reports show for it.
#include "fitter/gande/gande_export.h"

enum GANDE_FAIL_REASON_ENUM : int {
    GANDE_FAIL_REASON_NONE = 0,
    GANDE_FAIL_REASON_ENUM_COUNT = 105,
};

// The text of a reason, owned by a constant table (never freed). A value
// outside 0..GANDE_FAIL_REASON_ENUM_COUNT is an internal error.
GANDE_EXPORT const char* gande_get_fail_reason_string(GANDE_FAIL_REASON_ENUM fail_reason);
