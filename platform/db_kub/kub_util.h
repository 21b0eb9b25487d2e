/*
 * Offers shortcuts for building and looking up report content, together with the shared texts that
 * label it. A typical use gets a table by name from a folder, adds a header row made from the
 * column constants, then adds one row for each entry. Ownership moves with the objects: cells go
 * to a row, rows to a table, tables and links to a folder, and after each step the receiver frees
 * them. Lookups accept a null folder and return null.
 */
#pragma once
// Helpers over report objects, and the texts of the report's named tables
// and columns.
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_table_object.h"

#include <initializer_list>
#include <string>
#include <vector>

// Ends the lists given to kub_create_row.
inline constexpr const char* KUB_ROW_END = nullptr;

// Gives an empty table that belongs to no folder yet; the caller must add it to one or delete it.
// No check is made for an existing table of that name.
KUB_TABLE_OBJECT* kub_create_table(const std::string& name);
// A row of string cells; the caller owns it until a table takes it.
KUB_TABLE_ROW* kub_create_row(const std::vector<std::string>& texts);
// The texts up to KUB_ROW_END.
KUB_TABLE_ROW* kub_create_row(std::initializer_list<const char*> texts);
// The caller owns the cell until it is handed to a row, by add_element or in the cell list of the
// row's constructor.
KUB_TABLE_ELEMENT* kub_create_table_element_from_iname(const ZAL_INSTANCE_NAME* name);

// True for an object of whatever kind directly in the folder; folders further down are not
// searched. False for a null folder.
bool kub_object_exists_in_folder(const KUB_FOLDER_OBJECT* folder, const std::string& name);
// The table of that name in the folder; with `create`, made (empty) and
// added when missing.
KUB_TABLE_OBJECT* kub_get_table_by_name(KUB_FOLDER_OBJECT* folder, const std::string& name, bool create = false);
// Works like the table lookup, on direct children only. Null comes back when the folder is missing
// and create is false, when the name belongs to an object that is not a folder, or when the given
// folder is null.
KUB_FOLDER_OBJECT* kub_get_folder_by_name(KUB_FOLDER_OBJECT* folder, const std::string& name, bool create = false);
// Appends the rows of `from` to the table of the same name in the folder
// (without `from`'s header row when it equals the folder table's); false
// when the folder has no such table. `from` is left empty.
bool kub_merge_tables(KUB_FOLDER_OBJECT* folder, KUB_TABLE_OBJECT* from);
// Does the merge for the overload above, without comparing the table names. False, with nothing
// moved, when either table is null or both are the same one. On success the source is emptied but
// still belongs to its owner.
bool kub_merge_tables(KUB_TABLE_OBJECT* into, KUB_TABLE_OBJECT* from);

// Links to other reports.
KUB_LINK_OBJECT* kub_get_link_rpt_obj_by_name(KUB_FOLDER_OBJECT* folder, const std::string& name, bool create);
// Sets the target of an existing link rather than making one, so get the link first from
// kub_get_link_rpt_obj_by_name. The type is free text shown as given, such as the result of
// kub_report_type_to_string.
void kub_create_link_report(KUB_LINK_OBJECT* link, const std::string& report_name, const std::string& report_type);

// Names of tables, folders and columns.
extern const char* const KUB_NETLIST_OPTIMIZATIONS;
// These can go straight into a row list: kub_create_row({KUB_NODE_COL, KUB_ACTION_COL,
// KUB_ROW_END}) makes a row with the cells "Node" and "Action".
extern const char* const KUB_NODE_COL;
extern const char* const KUB_ACTION_COL;
extern const char* const KUB_OPERATION_COL;
extern const char* const KUB_REASON_COL;
extern const char* const KUB_NODE_PORT_COL;
extern const char* const KUB_DEST_NODE_COL;
extern const char* const KUB_DEST_NODE_PORT_COL;
extern const char* const KUB_NODE_NAME_COL;
extern const char* const KUB_ZRG_COL;
extern const char* const KUB_LOCATION_COL;
extern const char* const KUB_LOC_SOURCE_COL;
extern const char* const KUB_ZRG_CONFLICT;
// Compare a cell with these through std::string, as in get_text() == KUB_CREATED_ACTION. Comparing
// two of the pointers with == compares addresses, not texts.
extern const char* const KUB_CREATED_ACTION;
extern const char* const KUB_DELETED_ACTION;
extern const char* const KUB_DUPLICATED_ACTION;
extern const char* const KUB_INVERTED_ACTION;
extern const char* const KUB_MERGED_ACTION;
extern const char* const KUB_MERGED_PLL_ACTION;
extern const char* const KUB_MERGED_REGISTER_ACTION;
extern const char* const KUB_MODIFIED_ACTION;
extern const char* const KUB_PACKED_REGISTER_ACTION;
extern const char* const KUB_RETIMED_REGISTER_ACTION;
extern const char* const KUB_GLITCH_ABSORB_PIPELINE_ACTION;
extern const char* const KUB_PIPELINED_ASYNCHRONOUS_SIGNAL_ACTION;
extern const char* const KUB_PLACEMENT;
extern const char* const KUB_PHYSICAL_SYNTHESIS;
extern const char* const KUB_REGISTER_PACKING;
extern const char* const KUB_PLL_MERGING;
extern const char* const KUB_IO_REGISTER_OPTIMIZATION;
extern const char* const KUB_MANUAL_LOGIC_DUPLICATION;
extern const char* const KUB_LCELL_INSERTION_LOGIC_DUPLICATION;
extern const char* const KUB_OE_DUPLICATION;
extern const char* const KUB_CARRY_CHAIN_LEGALIZATION_REASON;
extern const char* const KUB_FAST_INPUT_REGISTER_ASSIGNMENT_REASON;
extern const char* const KUB_FAST_OCT_REGISTER_ASSIGNMENT_REASON;
extern const char* const KUB_FAST_OUTPUT_ENABLE_REGISTER_ASSIGNMENT_REASON;
extern const char* const KUB_FAST_OUTPUT_REGISTER_ASSIGNMENT_REASON;
extern const char* const KUB_FITTER_PERIPHERY_PLACEMENT_REASON;
extern const char* const KUB_LOCATION_ASSIGNMENT_REASON;
extern const char* const KUB_MANUAL_LOGIC_DUP_ASSIGNMENT_REASON;
extern const char* const KUB_MIGRATION_REASON;
extern const char* const KUB_PLL_USAGE_OPTIMIZATION_REASON;
extern const char* const KUB_ROUTABILITY_OPTIMIZATION_REASON;
extern const char* const KUB_TIMING_OPTIMIZATION_REASON;
extern const char* const KUB_IGNORED_ASSIGNMENTS_TABLE;
extern const char* const KUB_IGNORED_ASSIGNMENTS_CONFLICTS_TABLE;
extern const char* const KUB_IGNORED_ASSIGNMENTS_CONFLICTS_TABLE_NODE;
// Has the same text as KUB_NODE_COL, "Node"; the two are separate constants, so changing one
// leaves the other as it was.
extern const char* const KUB_IGNORED_ASSIGNMENTS_NODE;
// Reads just "Name", while the entity, from, to, value and source texts that follow begin with
// "Ignored".
extern const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_NAME;
extern const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_ENTITY;
extern const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_FROM;
extern const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_TO;
extern const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_VALUE;
extern const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_SOURCE;
extern const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_ENTITY;
extern const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_FROM;
extern const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_TO;
extern const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_VALUE;
extern const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_SOURCE;
extern const char* const KUB_IGNORED_ASSIGNMENTS_SOURCE_COMPILER_OR_HDL;
extern const char* const KUB_IGNORED_ASSIGNMENTS_SOURCE_DEFAULT;
extern const char* const KUB_IGNORED_ASSIGNMENTS_SOURCE_WXB;
extern const char* const KUB_IO_RULES_TABLE_NAME;
extern const char* const KUB_IO_RULES_SUMMARY_TABLE_NAME;
extern const char* const KUB_IO_RULES_MATRIX_TABLE_NAME;
extern const char* const KUB_TBLHDR_IO_RULE_AREA;
extern const char* const KUB_TBLHDR_IO_RULE_CATEGORY;
extern const char* const KUB_TBLHDR_IO_RULE_DESCRIPTION;
extern const char* const KUB_TBLHDR_IO_RULE_DEVICE;
extern const char* const KUB_TBLHDR_IO_RULE_EXTRA_INFORMATION;
extern const char* const KUB_TBLHDR_IO_RULE_ID;
extern const char* const KUB_TBLHDR_IO_RULE_INFORMATION;
extern const char* const KUB_TBLHDR_IO_RULE_SEVERITY;
extern const char* const KUB_TBLHDR_IO_RULE_STATUS;
extern const char* const KUB_TBLHDR_IO_RULE_SUMMARY_COUNT;
extern const char* const KUB_TBLHDR_IO_RULE_SUMMARY_STATISTIC;
extern const char* const KUB_P2C_OPTIMIZATION_TABLE_NAME;
extern const char* const KUB_REC_FROM_HDR;
extern const char* const KUB_REC_TO_HDR;
extern const char* const KUB_REC_STATUS_HDR;
// Names a folder, so it goes with kub_get_folder_by_name; a folder under this name makes
// kub_get_table_by_name return null.
extern const char* const KUB_REC_ADVANCED_FITTER_DATA_FOLDER;
extern const char* const KUB_ULTRA_REGISTER_RESTRICTIONS_TABLE;
extern const char* const KUB_WUD_CONFLICT_TABLE;
extern const char* const KUB_WUD_CONFLICT_BAD_NAME;
extern const char* const KUB_WUD_CONFLICT_BAD_SETTING;
extern const char* const KUB_WUD_CONFLICT_BAD_TYPE;
extern const char* const KUB_WUD_CONFLICT_BAD_VALUE;
extern const char* const KUB_WUD_CONFLICT_OK_NAME;
extern const char* const KUB_WUD_CONFLICT_OK_SETTING;
extern const char* const KUB_WUD_CONFLICT_OK_TYPE;
// Shares its text "Honored Value" with KUB_IGNORED_ASSIGNMENTS_HONORED_VALUE, so the text alone
// does not tell which table a column belongs to.
extern const char* const KUB_WUD_CONFLICT_OK_VALUE;
