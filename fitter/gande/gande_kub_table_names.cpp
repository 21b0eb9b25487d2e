/*
 * Defines the three label arrays and fills them while the library's static objects are
 * initialized. Each fill function lists its labels in a local array, so the texts are read when
 * the function runs, and copies them over by index; the order of a list is therefore the numbering
 * of its enum. The constants at the end exist to trigger the fills, and a lookup made before they
 * run finds null in the entries still to be filled.
 */
#include "fitter/gande/gande_kub_table_names.h"

#include "db_kub/kub_util.h"

// Entry 0 of the table and reason names is part of the data; everything else
// is copied in when the library loads, after the message registration.
const char* s_gande_kub_table_action_map[GANDE_KUB_MAX_ACTION + 1];
const char* s_gande_kub_table_type_map[GANDE_MAX_TABLE + 1] = {"No Table"};
const char* s_gande_kub_table_reason_map[GANDE_KUB_MAX_REASON + 1] = {"No reason"};

namespace {

// Entries 0 and 3 carry the same text, so a label alone does not identify its action. The upper
// bound 13 gets an empty string, not null.
bool fill_action_names()
{
    const char* names[GANDE_KUB_MAX_ACTION + 1] = {
        KUB_MODIFIED_ACTION,
        KUB_CREATED_ACTION,
        KUB_DELETED_ACTION,
        KUB_MODIFIED_ACTION,
        KUB_DUPLICATED_ACTION,
        KUB_INVERTED_ACTION,
        KUB_PACKED_REGISTER_ACTION,
        KUB_RETIMED_REGISTER_ACTION,
        KUB_PIPELINED_ASYNCHRONOUS_SIGNAL_ACTION,
        KUB_MERGED_REGISTER_ACTION,
        KUB_GLITCH_ABSORB_PIPELINE_ACTION,
        KUB_MERGED_PLL_ACTION,
        KUB_MERGED_ACTION,
        "",
    };
    for (int i = 0; i <= GANDE_KUB_MAX_ACTION; ++i) s_gande_kub_table_action_map[i] = names[i];
    return true;
}

bool fill_reason_names()
{
    // Position decides the meaning: "Invalid reason" stands at 11 as well as at the bound 19,
    // which keeps the migration text at 12.
    const char* names[GANDE_KUB_MAX_REASON + 1] = {
        nullptr,
        KUB_LOCATION_ASSIGNMENT_REASON,
        KUB_FAST_INPUT_REGISTER_ASSIGNMENT_REASON,
        KUB_FAST_OUTPUT_REGISTER_ASSIGNMENT_REASON,
        KUB_FAST_OUTPUT_ENABLE_REGISTER_ASSIGNMENT_REASON,
        KUB_FAST_OCT_REGISTER_ASSIGNMENT_REASON,
        KUB_TIMING_OPTIMIZATION_REASON,
        KUB_ROUTABILITY_OPTIMIZATION_REASON,
        KUB_CARRY_CHAIN_LEGALIZATION_REASON,
        KUB_MANUAL_LOGIC_DUP_ASSIGNMENT_REASON,
        "Netsounder register pipelining",
        "Invalid reason",
        KUB_MIGRATION_REASON,
        "Power reduction",
        "PLL Source Synchronous assignment",
        "Area optimization",
        KUB_PLL_USAGE_OPTIMIZATION_REASON,
        KUB_FITTER_PERIPHERY_PLACEMENT_REASON,
        "Fitter optimization for Ultra-Retiming",
        "Invalid reason",
    };
    // Starts at 1 because slot 0 of the local list is null and would overwrite "No reason".
    for (int i = 1; i <= GANDE_KUB_MAX_REASON; ++i) s_gande_kub_table_reason_map[i] = names[i];
    return true;
}

bool fill_table_names()
{
    const char* names[GANDE_MAX_TABLE + 1] = {
        nullptr,
        KUB_OE_DUPLICATION,
        KUB_PHYSICAL_SYNTHESIS,
        KUB_REGISTER_PACKING,
        KUB_LCELL_INSERTION_LOGIC_DUPLICATION,
        KUB_PLACEMENT,
        KUB_MANUAL_LOGIC_DUPLICATION,
        KUB_IO_REGISTER_OPTIMIZATION,
        "Netsounder",
        "Power Optimization",
        KUB_PLL_MERGING,
        "Invalid Table",
    };
    // Index 0 is skipped here too, which keeps "No Table" in place.
    for (int i = 1; i <= GANDE_MAX_TABLE; ++i) s_gande_kub_table_type_map[i] = names[i];
    return true;
}

const bool s_action_names_filled = fill_action_names();
const bool s_reason_names_filled = fill_reason_names();
const bool s_table_names_filled = fill_table_names();

} // namespace
