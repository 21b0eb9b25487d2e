#pragma once
// Name tests of the edge-skip code of cell annotation.
#include "vrl/dax/dax_export.h"

// 0 when the name starts with "cmu_", otherwise the sign (-1 or 1) of the
// comparison of its first characters with "cmu_"; a shorter name that
// matches as far as it goes ("cmu") compares as smaller. A null name is
// treated as empty.
DAX_EXPORT int dax_compare_with_cmu_prefix(const char* name);
