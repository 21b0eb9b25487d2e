/*
 * Defines the destructor out of line; it frees neither held pointer.
 */
#include "fitter/gande/gande_nub_env.h"

GANDE_NUB_ENV::~GANDE_NUB_ENV() = default;
