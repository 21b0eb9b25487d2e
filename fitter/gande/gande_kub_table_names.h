#pragma once
// Row labels of the netlist-modification report: the texts of its actions,
// tables (operations) and reasons, indexed by their enums. Filled when the
// library loads; the texts of the report database are copied in then.
#include "fitter/gande/gande_export.h"

// Actions; 1 to 12 are valid in a record, 0 and 13 are the bounds.
enum GANDE_KUB_TABLE_ACTION_ENUM : int {
    GANDE_KUB_NO_ACTION = 0,
    GANDE_KUB_MAX_ACTION = 13,
};

// Tables (operations); 0 "No Table" and 11 "Invalid Table" are the bounds.
enum e_GANDE_KUB_TABLE_LIST : int {
    GANDE_NO_TABLE = 0,
    GANDE_MAX_TABLE = 11,
};

// Reasons; 0 "No reason" and 19 "Invalid reason" are the bounds.
enum GANDE_KUB_TABLE_REASON_ENUM : int {
    GANDE_KUB_NO_REASON = 0,
    GANDE_KUB_MAX_REASON = 19,
};

GANDE_EXPORT extern const char* s_gande_kub_table_action_map[GANDE_KUB_MAX_ACTION + 1];
GANDE_EXPORT extern const char* s_gande_kub_table_type_map[GANDE_MAX_TABLE + 1];
GANDE_EXPORT extern const char* s_gande_kub_table_reason_map[GANDE_KUB_MAX_REASON + 1];
