#include "fitter/gande/gande_post_fit_directives_cache.h"

GANDE_POST_FIT_DIRECTIVES_CACHE::~GANDE_POST_FIT_DIRECTIVES_CACHE() = default;
