#include "vrl/dax/dax_edge_skip.h"

#include <cstring>

int dax_compare_with_cmu_prefix(const char* name)
{
    const int order = std::strncmp(name != nullptr ? name : "", "cmu_", 4);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
