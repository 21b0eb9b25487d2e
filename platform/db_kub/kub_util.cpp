/*
 * Makes report rows, cells, tables, folders and links, finds them by name in a folder, and merges
 * tables. The creators return raw pointers that the caller owns until a row, table or folder takes
 * them, whereas the lookups return objects the folder goes on owning. The lookups share one
 * pattern: return a match of the right kind, refuse when the name is taken by another kind, and
 * otherwise make the object if asked. The rest defines the fixed report texts.
 */
#include "db_kub/kub_util.h"

// The caller owns the table until add_object_to_list hands it to a folder, as
// kub_get_table_by_name does.
KUB_TABLE_OBJECT* kub_create_table(const std::string& name) { return new KUB_TABLE_OBJECT(name); }

KUB_TABLE_ROW* kub_create_row(const std::vector<std::string>& texts)
{
    auto* row = new KUB_TABLE_ROW();
    // An empty text still makes a cell, so the row has as many cells as there are texts.
    for (const std::string& t : texts) row->add_element(new KUB_TABLE_STRING_ELEMENT(t));
    return row;
}

KUB_TABLE_ROW* kub_create_row(std::initializer_list<const char*> texts)
{
    std::vector<std::string> list;
    for (const char* t : texts) {
        // The end mark is a null pointer, and a std::string must not be built from null, so the
        // loop has to stop before the append. An empty literal "" is not the mark and becomes a
        // blank cell: {"Node", "", KUB_ROW_END} gives two cells.
        if (t == KUB_ROW_END) break;
        list.emplace_back(t);
    }
    // The vector argument selects the other overload, so this is not a recursive call.
    return kub_create_row(list);
}

KUB_TABLE_ELEMENT* kub_create_table_element_from_iname(const ZAL_INSTANCE_NAME* name)
{
    // A null name is allowed: the cell then shows empty text and has name id 0.
    return new KUB_TABLE_INAME_ELEMENT(name);
}

bool kub_object_exists_in_folder(const KUB_FOLDER_OBJECT* folder, const std::string& name)
{
    // An object of whatever kind counts, so true does not promise that kub_get_table_by_name will
    // find a table. A null folder holds nothing.
    return folder && folder->find_object(name) != nullptr;
}

KUB_TABLE_OBJECT* kub_get_table_by_name(KUB_FOLDER_OBJECT* folder, const std::string& name, bool create)
{
    if (!folder) return nullptr;
    if (KUB_TABLE_OBJECT* t = dynamic_cast_to_KUB_TABLE_OBJECT(folder->find_object(name))) return t;
    // The cast above gives null both for a missing name and for an object of another kind. The
    // second lookup tells them apart: a new table added behind a folder or link of the same name
    // would be out of reach of find_object, which returns the first match.
    if (!create || folder->find_object(name)) return nullptr;
    KUB_TABLE_OBJECT* t = kub_create_table(name);
    // The folder owns the table from here on; the pointer returned is for use, not for deleting.
    folder->add_object_to_list(t);
    return t;
}

KUB_FOLDER_OBJECT* kub_get_folder_by_name(KUB_FOLDER_OBJECT* folder, const std::string& name, bool create)
{
    if (!folder) return nullptr;
    if (KUB_FOLDER_OBJECT* f = dynamic_cast_to_KUB_FOLDER_OBJECT(folder->find_object(name))) return f;
    // As for tables, a name already used by a table or link gives null even with create set. Only
    // one level is looked at, so nested folders are made by calling again with the folder
    // returned.
    if (!create || folder->find_object(name)) return nullptr;
    auto* f = new KUB_FOLDER_OBJECT(name);
    folder->add_object_to_list(f);
    return f;
}

bool kub_merge_tables(KUB_TABLE_OBJECT* into, KUB_TABLE_OBJECT* from)
{
    // A table cannot be merged into itself: take_rows would append to the very list it is walking
    // and then clear it.
    if (!into || !from || into == from) return false;
    // The header is dropped only when both tables have one and the cell texts agree in number,
    // order and spelling. A header with 2 rows merged with an equal header and 3 rows gives 6
    // rows; were the headers different, the second would stay as an ordinary row, making 7. An
    // empty target takes the header along with the rows.
    bool same_header = into->get_number_of_rows() > 0 && from->get_number_of_rows() > 0 &&
                       into->get_row(0)->get_texts() == from->get_row(0)->get_texts();
    into->take_rows(*from, same_header);
    return true;
}

bool kub_merge_tables(KUB_FOLDER_OBJECT* folder, KUB_TABLE_OBJECT* from)
{
    if (!folder || !from) return false;
    // A missing table, or an object of another kind under that name, becomes null here and the
    // other overload returns false, leaving the source rows where they are.
    return kub_merge_tables(dynamic_cast_to_KUB_TABLE_OBJECT(folder->find_object(from->get_name())), from);
}

KUB_LINK_OBJECT* kub_get_link_rpt_obj_by_name(KUB_FOLDER_OBJECT* folder, const std::string& name, bool create)
{
    if (!folder) return nullptr;
    if (auto* l = dynamic_cast<KUB_LINK_OBJECT*>(folder->find_object(name))) return l;
    if (!create || folder->find_object(name)) return nullptr;
    // A new link has a name but no target yet; kub_create_link_report fills that in.
    auto* l = new KUB_LINK_OBJECT(name);
    folder->add_object_to_list(l);
    return l;
}

void kub_create_link_report(KUB_LINK_OBJECT* link, const std::string& report_name, const std::string& report_type)
{
    // Null is ignored, so the result of kub_get_link_rpt_obj_by_name can be passed on unchecked.
    // Calling again replaces the earlier target.
    if (link) link->set_target(report_name, report_type);
}

// A const at namespace scope is local to its source file unless declared extern first, so these
// definitions depend on the header included above. Without its declaration a name would not link
// from other files.
const char* const KUB_NETLIST_OPTIMIZATIONS = "Netlist Optimizations";
const char* const KUB_NODE_COL = "Node";
const char* const KUB_ACTION_COL = "Action";
const char* const KUB_OPERATION_COL = "Operation";
const char* const KUB_REASON_COL = "Reason";
const char* const KUB_NODE_PORT_COL = "Node Port";
const char* const KUB_DEST_NODE_COL = "Destination Node";
const char* const KUB_DEST_NODE_PORT_COL = "Destination Port";
const char* const KUB_NODE_NAME_COL = "Node Name";
const char* const KUB_ZRG_COL = "Region";
const char* const KUB_LOCATION_COL = "Location";
const char* const KUB_LOC_SOURCE_COL = "Location Source";
const char* const KUB_ZRG_CONFLICT = "Region Conflicts";
// "Merged" also begins "Merged PLL" and "Merged Register", so tell the actions apart by the whole
// text, not by a prefix.
const char* const KUB_CREATED_ACTION = "Created";
const char* const KUB_DELETED_ACTION = "Deleted";
const char* const KUB_DUPLICATED_ACTION = "Duplicated";
const char* const KUB_INVERTED_ACTION = "Inverted";
const char* const KUB_MERGED_ACTION = "Merged";
const char* const KUB_MERGED_PLL_ACTION = "Merged PLL";
const char* const KUB_MERGED_REGISTER_ACTION = "Merged Register";
const char* const KUB_MODIFIED_ACTION = "Modified";
const char* const KUB_PACKED_REGISTER_ACTION = "Packed Register";
const char* const KUB_RETIMED_REGISTER_ACTION = "Retimed Register";
const char* const KUB_GLITCH_ABSORB_PIPELINE_ACTION = "Glitch-Absorbing Pipeline";
const char* const KUB_PIPELINED_ASYNCHRONOUS_SIGNAL_ACTION = "Pipelined Asynchronous Signal";
const char* const KUB_PLACEMENT = "Placement";
const char* const KUB_PHYSICAL_SYNTHESIS = "Physical Synthesis";
const char* const KUB_REGISTER_PACKING = "Register Packing";
const char* const KUB_PLL_MERGING = "PLL Merging";
const char* const KUB_IO_REGISTER_OPTIMIZATION = "I/O Register Optimization";
const char* const KUB_MANUAL_LOGIC_DUPLICATION = "Manual Logic Duplication";
const char* const KUB_LCELL_INSERTION_LOGIC_DUPLICATION = "Logic Cell Insertion - Logic Duplication";
const char* const KUB_OE_DUPLICATION = "Output Enable Duplication";
const char* const KUB_CARRY_CHAIN_LEGALIZATION_REASON = "Carry Chain Legalization";
const char* const KUB_FAST_INPUT_REGISTER_ASSIGNMENT_REASON = "Fast Input Register Assignment";
const char* const KUB_FAST_OCT_REGISTER_ASSIGNMENT_REASON = "Fast OCT Register Assignment";
const char* const KUB_FAST_OUTPUT_ENABLE_REGISTER_ASSIGNMENT_REASON = "Fast Output Enable Register Assignment";
const char* const KUB_FAST_OUTPUT_REGISTER_ASSIGNMENT_REASON = "Fast Output Register Assignment";
const char* const KUB_FITTER_PERIPHERY_PLACEMENT_REASON = "Fitter Periphery Placement";
const char* const KUB_LOCATION_ASSIGNMENT_REASON = "Location Assignment";
const char* const KUB_MANUAL_LOGIC_DUP_ASSIGNMENT_REASON = "Logic Duplication Assignment";
const char* const KUB_MIGRATION_REASON = "Device Migration";
const char* const KUB_PLL_USAGE_OPTIMIZATION_REASON = "PLL Usage Optimization";
const char* const KUB_ROUTABILITY_OPTIMIZATION_REASON = "Routability Optimization";
const char* const KUB_TIMING_OPTIMIZATION_REASON = "Timing Optimization";
// Tables are looked up by exact name, so a changed text must reach both the code that makes the
// table and the code that finds it, which sharing the constant ensures.
const char* const KUB_IGNORED_ASSIGNMENTS_TABLE = "Ignored Assignments";
const char* const KUB_IGNORED_ASSIGNMENTS_CONFLICTS_TABLE = "Ignored Assignment Conflicts";
const char* const KUB_IGNORED_ASSIGNMENTS_CONFLICTS_TABLE_NODE = "Ignored Assignment Conflicts by Node";
const char* const KUB_IGNORED_ASSIGNMENTS_NODE = "Node";
const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_NAME = "Name";
const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_ENTITY = "Ignored Entity";
const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_FROM = "Ignored From";
const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_TO = "Ignored To";
const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_VALUE = "Ignored Value";
const char* const KUB_IGNORED_ASSIGNMENTS_IGNORED_SOURCE = "Ignored Source";
const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_ENTITY = "Honored Entity";
const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_FROM = "Honored From";
const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_TO = "Honored To";
const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_VALUE = "Honored Value";
const char* const KUB_IGNORED_ASSIGNMENTS_HONORED_SOURCE = "Honored Source";
const char* const KUB_IGNORED_ASSIGNMENTS_SOURCE_COMPILER_OR_HDL = "Compiler or HDL Assignment";
const char* const KUB_IGNORED_ASSIGNMENTS_SOURCE_DEFAULT = "Default";
const char* const KUB_IGNORED_ASSIGNMENTS_SOURCE_WXB = "Settings File";
// The slash is harmless in a path lookup, since find_object_by_path splits at '|' only. A name
// holding '|' could not be reached that way.
const char* const KUB_IO_RULES_TABLE_NAME = "I/O Rules Details";
const char* const KUB_IO_RULES_SUMMARY_TABLE_NAME = "I/O Rules Summary";
const char* const KUB_IO_RULES_MATRIX_TABLE_NAME = "I/O Rules Matrix";
const char* const KUB_TBLHDR_IO_RULE_AREA = "Area";
const char* const KUB_TBLHDR_IO_RULE_CATEGORY = "Category";
const char* const KUB_TBLHDR_IO_RULE_DESCRIPTION = "Description";
const char* const KUB_TBLHDR_IO_RULE_DEVICE = "Device";
const char* const KUB_TBLHDR_IO_RULE_EXTRA_INFORMATION = "Extra Information";
const char* const KUB_TBLHDR_IO_RULE_ID = "ID";
const char* const KUB_TBLHDR_IO_RULE_INFORMATION = "Information";
const char* const KUB_TBLHDR_IO_RULE_SEVERITY = "Severity";
const char* const KUB_TBLHDR_IO_RULE_STATUS = "Status";
const char* const KUB_TBLHDR_IO_RULE_SUMMARY_COUNT = "Count";
const char* const KUB_TBLHDR_IO_RULE_SUMMARY_STATISTIC = "Statistic";
const char* const KUB_P2C_OPTIMIZATION_TABLE_NAME = "Periphery to Core Register Placement and Routing";
const char* const KUB_REC_FROM_HDR = "Source Register";
const char* const KUB_REC_TO_HDR = "Destination Register";
const char* const KUB_REC_STATUS_HDR = "Status";
const char* const KUB_REC_ADVANCED_FITTER_DATA_FOLDER = "Advanced Data - Fitter";
const char* const KUB_ULTRA_REGISTER_RESTRICTIONS_TABLE = "Register Retiming Restrictions";
const char* const KUB_WUD_CONFLICT_TABLE = "Incremental Compilation Assignment Conflicts";
const char* const KUB_WUD_CONFLICT_BAD_NAME = "Overridden Name";
const char* const KUB_WUD_CONFLICT_BAD_SETTING = "Overridden Setting";
const char* const KUB_WUD_CONFLICT_BAD_TYPE = "Overridden Type";
const char* const KUB_WUD_CONFLICT_BAD_VALUE = "Overridden Value";
const char* const KUB_WUD_CONFLICT_OK_NAME = "Honored Name";
const char* const KUB_WUD_CONFLICT_OK_SETTING = "Honored Setting";
const char* const KUB_WUD_CONFLICT_OK_TYPE = "Honored Type";
const char* const KUB_WUD_CONFLICT_OK_VALUE = "Honored Value";
