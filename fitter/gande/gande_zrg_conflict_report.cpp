/*
 * Collects conflict entries in an ordered set and turns them into rows of a report table. Entries
 * come in through add_conflict and leave through flush, which builds a fresh table with a header
 * row and one row per entry, then merges it into the table of that name in the current report
 * folder or adds it there as a new object. A flush also drops the set, and the next add allocates
 * another. The destructor flushes too, so while entries are held the environment and its report
 * folder must outlive the report.
 */
#include "fitter/gande/gande_zrg_conflict_report.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "kfm_tst/tst_regtest.h"

#include <cstdint>
#include <new>

namespace {

constexpr const char* GANDE_ZRG_CONFLICT_REPORT_SOURCE = "fitter/gande/gande_zrg_conflict_report";
constexpr const char* GENERAL_SECTION = "General Section";

void post_without_atoms(GANDE_ENV* env, MSG_POST* msg)
{
    GANDE_MSGR msgr(env);
    msgr.add_msg(msg, nullptr, nullptr);
    msgr.post();
}

// A regression value that the test set to "ON" receives the number of rows.
void set_row_count_if_asked(const char* key, int rows)
{
    std::string value;
    // The count is written under the key that was read and replaces "ON", so a later flush leaves
    // the first answer in place until the test sets "ON" again.
    if (tst_get_value(GENERAL_SECTION, key, value) && value == "ON")
        tst_set_value(GENERAL_SECTION, key, std::to_string(rows));
}

} // namespace

int GANDE_ZRG_CONFLICT_ENTRY::s_next_sequence = 0;

GANDE_ZRG_CONFLICT_ENTRY::GANDE_ZRG_CONFLICT_ENTRY(ZAL_INSTANCE_NAME* node_name, std::string zrg_str,
                                                   std::string loc_str, std::string source_str)
    : m_node_name(node_name), m_zrg_str(std::move(zrg_str)), m_loc_str(std::move(loc_str)),
      m_source_str(std::move(source_str)), m_sequence(0)
{
    if (node_name == nullptr) GANDE_INTERNAL_ERROR("node_name != NULL", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    // Copying an entry does not run this line, so the copy held by the set compares equal to the
    // entry it came from.
    m_sequence = s_next_sequence++;
}

ZAL_INSTANCE_NAME* GANDE_ZRG_CONFLICT_ENTRY::get_node_name() const
{
    if (m_node_name == nullptr) GANDE_INTERNAL_ERROR("m_node_name != 0", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    return m_node_name;
}

void GANDE_ZRG_CONFLICT_ENTRY::get_zrg_str(std::string* zrg_str) const
{
    if (zrg_str == nullptr) GANDE_INTERNAL_ERROR("zrg_str != 0", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    zrg_str->clear();
    if (!m_zrg_str.empty()) *zrg_str = m_zrg_str;
}

void GANDE_ZRG_CONFLICT_ENTRY::get_loc_str(std::string* loc_str) const
{
    if (loc_str == nullptr) GANDE_INTERNAL_ERROR("loc_str != 0", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    loc_str->clear();
    if (!m_loc_str.empty()) *loc_str = m_loc_str;
}

void GANDE_ZRG_CONFLICT_ENTRY::get_source_str(std::string* source_str) const
{
    if (source_str == nullptr) GANDE_INTERNAL_ERROR("source_str != 0", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    source_str->clear();
    if (!m_source_str.empty()) *source_str = m_source_str;
}

bool GANDE_ZRG_CONFLICT_ENTRY::operator<(const GANDE_ZRG_CONFLICT_ENTRY& other) const
{
    if (m_node_name == nullptr || other.m_node_name == nullptr) GANDE_INTERNAL_ERROR("m_node_name != 0", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    // Compared as integers because < on pointers to unrelated objects has no specified result,
    // while a set needs a strict order. The order of the nodes therefore follows their addresses
    // and can differ between runs.
    const auto mine = reinterpret_cast<std::uintptr_t>(m_node_name);
    const auto theirs = reinterpret_cast<std::uintptr_t>(other.m_node_name);
    if (mine != theirs) return mine < theirs;
    // Two clashes of one node numbered 4 and 9 come out as 4, then 9. Without this tie-break the
    // set would take the second for a duplicate and drop it.
    return m_sequence < other.m_sequence;
}

GANDE_ZRG_CONFLICT_REPORT::GANDE_ZRG_CONFLICT_REPORT() : m_conflict_entries(nullptr)
{
    setup_conflict_entries();
}

GANDE_ZRG_CONFLICT_REPORT::~GANDE_ZRG_CONFLICT_REPORT()
{
    gande_debug_printf("gande zrg conflict report is being destroyed");
    flush();
}

void GANDE_ZRG_CONFLICT_REPORT::setup_conflict_entries()
{
    gande_debug_printf("Setting up the report table!");
    // The pointer must be null here, since the assignment below would otherwise lose the old set.
    if (m_conflict_entries != nullptr) GANDE_INTERNAL_ERROR("m_conflict_entries == 0", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    // The nothrow form reports a failed allocation as null, which the next check turns into an
    // internal error.
    m_conflict_entries = new (std::nothrow) std::set<GANDE_ZRG_CONFLICT_ENTRY>();
    if (m_conflict_entries == nullptr) GANDE_INTERNAL_ERROR("m_conflict_entries != 0", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
}

void GANDE_ZRG_CONFLICT_REPORT::clear_conflict_entries()
{
    delete m_conflict_entries;
    m_conflict_entries = nullptr;
}

void GANDE_ZRG_CONFLICT_REPORT::add_conflict(const GANDE_ZRG_CONFLICT_ENTRY& entry)
{
    // A flush leaves the pointer null, so the first entry after it needs a new set.
    if (m_conflict_entries == nullptr) setup_conflict_entries();
    m_conflict_entries->insert(entry);
}

void GANDE_ZRG_CONFLICT_REPORT::flush()
{
    const bool regtest = tst_is_regtest_mode();
    // This path returns before the environment is looked up, so an empty report can be flushed or
    // destroyed without one.
    if (m_conflict_entries == nullptr || m_conflict_entries->empty()) {
        gande_debug_printf("gande zrg conflict report has run, but not done anything!");
        clear_conflict_entries();
        return;
    }
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr || env->get_cmp() == nullptr) GANDE_INTERNAL_ERROR("gande_env != NULL", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    KUB_REPORT* report = env->get_cmp()->get_report();
    KUB_FOLDER_OBJECT* results_folder = report != nullptr ? report->get_current_folder() : nullptr;
    if (results_folder == nullptr) GANDE_INTERNAL_ERROR("results_folder != NULL", GANDE_ZRG_CONFLICT_REPORT_SOURCE);

    const std::string table_name = results_folder->get_name() + " " + KUB_ZRG_CONFLICT;
    KUB_TABLE_OBJECT* table_object = kub_create_table(table_name);
    if (table_object == nullptr) GANDE_INTERNAL_ERROR("table_object", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    KUB_TABLE_ROW* table_row =
        kub_create_row({KUB_NODE_NAME_COL, KUB_ZRG_COL, KUB_LOCATION_COL, KUB_LOC_SOURCE_COL, KUB_ROW_END});
    if (table_row == nullptr) GANDE_INTERNAL_ERROR("table_row != NULL", GANDE_ZRG_CONFLICT_REPORT_SOURCE);
    table_object->add_row(table_row);

    for (const GANDE_ZRG_CONFLICT_ENTRY& entry : *m_conflict_entries) {
        std::string zrg, loc, source;
        entry.get_zrg_str(&zrg);
        entry.get_loc_str(&loc);
        entry.get_source_str(&source);
        KUB_TABLE_ROW* row = new KUB_TABLE_ROW();
        // The elements must follow the column order of the header row above.
        row->add_element(kub_create_table_element_from_iname(entry.get_node_name()));
        row->add_element(new KUB_TABLE_STRING_ELEMENT(zrg));
        row->add_element(new KUB_TABLE_STRING_ELEMENT(loc));
        row->add_element(new KUB_TABLE_STRING_ELEMENT(source));
        table_object->add_row(row);
        if (regtest)
            post_without_atoms(env, msg_IGANDE_GANDE_ZRG_REPORT_PANEL_ROW_ADDED(entry.get_node_name()->get_short_hpath(0),
                                                                                zrg, loc, source));
    }

    if (kub_object_exists_in_folder(results_folder, table_name)) {
        // The header counts as a row and is taken off: three entries make four rows and report 3.
        // The number is read before the merge, so it covers this flush alone.
        if (regtest) set_row_count_if_asked("ZRG_CONFLICT_REPORT_ROWS", table_object->get_number_of_rows() - 1);
        kub_merge_tables(results_folder, table_object);
        delete table_object;
    } else {
        post_without_atoms(env, msg_WGANDE_GANDE_ESF_AND_CSF_ASGN_CONFLICT());
        if (regtest) set_row_count_if_asked("ZRG_CONFLICT_REPORT_NEW", table_object->get_number_of_rows() - 1);
        // The folder's list now refers to the table, so unlike the merge branch this one must not
        // delete it.
        results_folder->add_object_to_list(table_object);
    }
    // With the set gone, the flush in the destructor finds nothing and writes no row twice.
    clear_conflict_entries();
}
