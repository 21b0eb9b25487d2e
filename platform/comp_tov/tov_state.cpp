/*
 * Translates between snapshot state numbers and their names through one table.
 */
#include "comp_tov/tov_state.h"

namespace {
// The state value is the index, so the order here must match TYPE_BASE.
const char* const NAMES[TOV_STATE::NUM_TYPES] = {
    "none",   "source",  "elaborated", "partitioned", "wysiwyg", "synthesized", "planned", "early_placed",
    "placed", "routed",  "retimed",    "leapahead",   "final",   "_all",        "legacy",  "invalid",
};
} // namespace

const char* TOV_STATE::to_string(int state)
{
    return state >= 0 && state < NUM_TYPES ? NAMES[state] : "";
}

bool TOV_STATE::from_string(const std::string& name, int* state)
{
    for (int i = 0; i < NUM_TYPES; ++i)
        if (name == NAMES[i]) {
            *state = i;
            return true;
        }
    *state = INVALID;
    // The name "invalid" also stores INVALID but returns true, so only the return value reveals an
    // unknown name.
    return false;
}
