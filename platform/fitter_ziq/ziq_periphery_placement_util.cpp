/*
 * Defines the utility's destructor out of line; its behavior is inherited from
 * GANDE_PERIPHERY_FLOW.
 */
#include "fitter_ziq/ziq_periphery_placement_util.h"

ZIQ_PERIPHERY_PLACEMENT_UTIL::~ZIQ_PERIPHERY_PLACEMENT_UTIL() = default;
