/*
 * Asks the configuration afresh on each call, keeping no state.
 */
#include "fitter_lumo/lumo_util.h"

#include "kfm_cfg_ini/cfg_ini.h"

bool LUMO_UTIL::tb2_enabled() { return cfg_is_on("tb2_enabled", false); }
