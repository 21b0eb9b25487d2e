#pragma once
// What the retiming operations share: making the retiming module's utility,
// the timing facade they require, and the per-atom retiming metadata.
#include "kfm_blix/blix.h"

#include <optional>

class GANDE_ENV;
class GANDE_KUB_TABLE;
class HOLMA_NUB_ENV;
class NUB_UTILITY;
class R9W_INTERFACE;

// The module's utility for NUB_ENV, recording its netlist changes in TABLE
// (may be null); a null utility is the internal error "nub_util".
NUB_UTILITY* holma_retimer_create_nub_utility(HOLMA_NUB_ENV* nub_env, GANDE_KUB_TABLE* table, const char* source);
// The slow-model timing facade; none is the internal error "muv_utility".
void holma_retimer_require_muv(GANDE_ENV* env, const char* source);
// The metadata store; none is the internal error TEXT.
R9W_INTERFACE* holma_retimer_r9w(const char* text, const char* source);
// Symbols of the retiming metadata ("RETIMER_NO_TOUCH", "LOCKED", ...).
BLIX holma_retimer_symbol(const char* text);

// The once-per-process switch values of each file, forgotten (tests only).
void holma_retimer_reset_switches_for_test();
void holma_retimer_early_reset_switches_for_test();
void holma_retimer_repopulation_reset_switches_for_test();
void holma_dedicated_repopulation_reset_switches_for_test();

// A switch read once per process into SLOT (cfg_is_on with FALLBACK).
bool holma_retimer_switch_once(std::optional<bool>& slot, const char* key, bool fallback);
