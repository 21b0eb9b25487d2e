/*
 * Collects setting conflicts in memory and, on flush, turns them into rows of one report table.
 * GANDE_WUD_CONFLICT is a thin front whose overloads reduce an atom, an atom attribute or an
 * assignment to plain text and pass it to GANDE_WUD_CONFLICT_IMPL, which holds the state. Opening
 * a conflict returns an id, the index of its honoured side in m_entries and of its overridden
 * sides in m_conflicts, so a conflict has to be opened before sides can be added. A flush joins
 * both lists, places the table in a report folder and restarts the ids at 0, so earlier ids are
 * void.
 */
#include "fitter/gande/gande_wud_conflict.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_jex/jex_postfit_compare_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "koj_piwe/piwe_lof.h"

#include <cstdio>
#include <vector>

// One side of a conflict.
struct GANDE_WUD_CONFLICT_ENTRY {
    int id;
    std::string name;
    std::string setting;
    std::string value;
    e_GANDE_WUD_CONFLICT_ENTRY_TYPE type;
    e_GANDE_WUD_CONFLICT_ENTRY_STATUS status;
};

namespace {

constexpr const char* WUD_CONFLICT_SOURCE = "fitter/gande/gande_wud_conflict";


// A value outside the three cases gives an empty text and so a blank type cell; a new enum value
// needs its own case here.
const char* type_text(e_GANDE_WUD_CONFLICT_ENTRY_TYPE type)
{
    switch (type) {
    case GANDE_WUD_CONFLICT_POST_FIT_PROPERTY: return "Post-Fit Property";
    case GANDE_WUD_CONFLICT_WXB_ASSIGNMENT: return "WXB Assignment";
    case GANDE_WUD_CONFLICT_HDL_ASSIGNMENT: return "HDL Assignment";
    }
    return "";
}

// Prefers the short path of the instance name and falls back to the atom's own path string when
// there is no instance name. flush later looks this text up below the root instance, so it decides
// whether the name cell can be tied to an instance. The atom must not be null.
std::string conflict_atom_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath() : atom->get_string_hpath();
}

// Takes long long so that an int and the full range of an unsigned 32-bit value both fit without a
// change of sign. The longest text, the lowest 64-bit number, needs 20 characters and the
// terminator, which the 32 of the buffer can hold.
std::string format_int(long long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

constexpr int ZAL_FLAG_HDL = 5;

// An assignment without the HDL flag counts as a WXB one, so the post-fit property type can't come
// from here.
e_GANDE_WUD_CONFLICT_ENTRY_TYPE assignment_type(const ZAL_ASSIGNMENT* assignment)
{
    return assignment->test_flag(ZAL_FLAG_HDL) ? GANDE_WUD_CONFLICT_HDL_ASSIGNMENT : GANDE_WUD_CONFLICT_WXB_ASSIGNMENT;
}

} // namespace

class GANDE_WUD_CONFLICT_IMPL {
public:
    // The interface is fetched before the self-test because test_me reads attribute values through
    // it. The test flushes what it recorded, so ids still begin at 0 for the first real caller.
    GANDE_WUD_CONFLICT_IMPL()
    {
        m_lof_interface = lof_current_interface();
        if (m_lof_interface == nullptr) GANDE_INTERNAL_ERROR("m_lof_interface", WUD_CONFLICT_SOURCE);
        if (cfg_is_on("gande_wud_conflict_test", false)) test_me();
    }

    // Appends the honoured side and an empty list for its overridden sides together, which keeps
    // the id and both vectors in step: after two calls the ids 0 and 1 are out, both vectors have
    // size 2 and m_next_id is 2. flush indexes both vectors up to m_next_id and relies on this.
    int create(const KRB_ATOM_NODE* atom, const std::string& setting, const std::string& value,
               e_GANDE_WUD_CONFLICT_ENTRY_TYPE type)
    {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("n", WUD_CONFLICT_SOURCE);
        const int id = m_next_id++;
        m_entries.push_back(GANDE_WUD_CONFLICT_ENTRY{id, conflict_atom_name(atom), setting, value, type, GANDE_WUD_CONFLICT_HONOURED});
        m_conflicts.emplace_back();
        return id;
    }

    // An id is valid from the create that returned it until the next flush that writes: with two
    // conflicts open, 0 and 1 pass, while -1 and 2 raise the internal error. The entry's own id is
    // overwritten with the checked one, so the two can't disagree.
    void add(int id, GANDE_WUD_CONFLICT_ENTRY entry)
    {
        if (id < 0 || static_cast<std::size_t>(id) >= m_conflicts.size()) GANDE_INTERNAL_ERROR("fc", WUD_CONFLICT_SOURCE);
        entry.id = id;
        m_conflicts[static_cast<std::size_t>(id)].push_back(std::move(entry));
    }

    // The value texts of the attribute forms; empty when the atom has none.
    std::string enum_value(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM attribute) const
    {
        int value = 0;
        if (!m_lof_interface->get_enum_data(atom, attribute, &value)) return "";
        return piwe_get_enum_data_debug_string(attribute, value);
    }
    std::string int_value(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute) const
    {
        int value = 0;
        if (!m_lof_interface->get_int_data(atom, attribute, &value)) return "";
        return format_int(value);
    }
    // The honoured side writes an unsigned value as a signed one, an
    // overridden side as unsigned.
    std::string uint_value(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM attribute, bool as_signed) const
    {
        std::uint32_t value = 0;
        if (!m_lof_interface->get_uint_data(atom, attribute, &value)) return "";
        // The same 32 bits read in two ways: 4294967295 becomes -1 with as_signed and stays
        // 4294967295 without it, because the unsigned value is widened to long long before it is
        // printed.
        return as_signed ? format_int(static_cast<std::int32_t>(value)) : format_int(value);
    }

    bool flush(const char* table_name);

    int m_next_id = 0;
    // Honoured sides, one per conflict; the position equals the id.
    std::vector<GANDE_WUD_CONFLICT_ENTRY> m_entries;
    // Overridden sides by conflict id. An inner list may be empty, and such a conflict adds no row
    // to the table.
    std::vector<std::vector<GANDE_WUD_CONFLICT_ENTRY>> m_conflicts;
    LOF_INTERFACE* m_lof_interface = nullptr;

private:
    void test_me();
};

// Finds the compile's report folder, builds the whole table and then places it. The collector is
// cleared last, once the table has been handed over. A return is true on each path; failures go
// through GANDE_INTERNAL_ERROR instead.
bool GANDE_WUD_CONFLICT_IMPL::flush(const char* table_name)
{
    const std::string table_title = table_name != nullptr ? table_name : KUB_WUD_CONFLICT_TABLE;
    // Tested before the environment is looked up, so flushing an empty collector works even when
    // there is no compile or report.
    if (m_entries.empty()) return true;

    const GANDE_ENV* env = GANDE_ENV::get_env();
    CMP_FACADE* cmp = env != nullptr ? env->get_cmp() : nullptr;
    KUB_REPORT* report = cmp != nullptr ? cmp->get_report() : nullptr;
    KUB_FOLDER_OBJECT* results_folder = report != nullptr ? report->get_current_folder() : nullptr;
    if (results_folder == nullptr) GANDE_INTERNAL_ERROR("results_folder != NULL", WUD_CONFLICT_SOURCE);
    const ZAL_INSTANCE_NAME* root =
        cmp->get_cap_inst() != nullptr ? cmp->get_cap_inst()->get_rooted_at() : nullptr;

    // The name is built from the compile's current folder even if the table ends up in the
    // incremental report's folder below. With a folder named Fitter and the title T it is "Fitter
    // T", and the test for an existing table uses this same name.
    const std::string full_name = results_folder->get_name() + " " + table_title;
    KUB_TABLE_OBJECT* table = kub_create_table(full_name);
    if (table == nullptr) GANDE_INTERNAL_ERROR("table_object", WUD_CONFLICT_SOURCE);
    // The overridden side takes the first four columns and the honoured side the last four; the
    // rows built below have to keep this order of cells.
    table->add_row(kub_create_row({KUB_WUD_CONFLICT_BAD_NAME, KUB_WUD_CONFLICT_BAD_SETTING, KUB_WUD_CONFLICT_BAD_VALUE,
                                   KUB_WUD_CONFLICT_BAD_TYPE, KUB_WUD_CONFLICT_OK_NAME, KUB_WUD_CONFLICT_OK_SETTING,
                                   KUB_WUD_CONFLICT_OK_VALUE, KUB_WUD_CONFLICT_OK_TYPE, KUB_ROW_END}));
    // A name found below the root becomes an element made from that instance. A name that isn't
    // found, or a missing root, leaves a plain string cell.
    auto name_cell = [root](const std::string& name) -> KUB_TABLE_ELEMENT* {
        const ZAL_INSTANCE_NAME* found = root != nullptr ? root->find_in_descendants(name) : nullptr;
        if (found != nullptr) return kub_create_table_element_from_iname(found);
        return new KUB_TABLE_STRING_ELEMENT(name);
    };
    int rows = 0;
    // Each overridden side gets its own row with the honoured side repeated in it, so a conflict
    // with three overridden sides gives three rows and one without gives none.
    for (int id = 0; id < m_next_id; ++id) {
        const GANDE_WUD_CONFLICT_ENTRY& ok = m_entries[static_cast<std::size_t>(id)];
        for (const GANDE_WUD_CONFLICT_ENTRY& bad : m_conflicts[static_cast<std::size_t>(id)]) {
            table->add_row(std::vector<KUB_TABLE_ELEMENT*>{
                name_cell(bad.name), new KUB_TABLE_STRING_ELEMENT(bad.setting), new KUB_TABLE_STRING_ELEMENT(bad.value),
                new KUB_TABLE_STRING_ELEMENT(type_text(bad.type)), name_cell(ok.name),
                new KUB_TABLE_STRING_ELEMENT(ok.setting), new KUB_TABLE_STRING_ELEMENT(ok.value),
                new KUB_TABLE_STRING_ELEMENT(type_text(ok.type))});
            ++rows;
        }
    }
    // Entries exist at this point, so zero rows means that not one of the open conflicts was given
    // an overridden side. The table is in no folder yet and has to be deleted here.
    if (rows <= 0) {
        delete table;
        GANDE_INTERNAL_ERROR("n > 0", WUD_CONFLICT_SOURCE);
    }

    KUB_FOLDER_OBJECT* target_folder = results_folder;
    // The incremental report's folder takes precedence when there is one. The table still belongs
    // to this method, hence the delete before the error.
    if (const JEX_WUD_RPT* wud = JEX_WUD_RPT::get_wud_report(); wud != nullptr && wud->has_report_folder()) {
        target_folder = wud->get_report_folder(1);
        if (target_folder == nullptr) {
            delete table;
            GANDE_INTERNAL_ERROR("target_folder", WUD_CONFLICT_SOURCE);
        }
    }
    // Ownership of the table depends on the branch: after a merge this copy is no longer needed
    // and is deleted, while a table added to the folder's list is left to the folder.
    if (kub_object_exists_in_folder(target_folder, full_name)) {
        kub_merge_tables(target_folder, table);
        delete table;
    } else {
        target_folder->add_object_to_list(table);
    }
    // These three are reset together. If m_next_id kept a value of 2, the next create would return
    // 2 while its entry sat at position 0, and add would refuse the id.
    m_entries.clear();
    m_conflicts.clear();
    m_next_id = 0;
    return true;
}

// Opens one conflict for each pin atom, gives it two made-up overridden sides and flushes, so four
// pins write eight rows. A netlist without pins passes as well, since flush then returns true at
// once and both vectors are still empty.
void GANDE_WUD_CONFLICT_IMPL::test_me()
{
    gande_debug_printf("GANDE_WUD_CONFLICT_IMPL::test_me()");
    if (!m_entries.empty()) GANDE_INTERNAL_ERROR("m_entries.empty()", WUD_CONFLICT_SOURCE);
    if (!m_conflicts.empty()) GANDE_INTERNAL_ERROR("m_conflicts.empty()", WUD_CONFLICT_SOURCE);
    const GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", WUD_CONFLICT_SOURCE);
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", WUD_CONFLICT_SOURCE);
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_pin()) continue;
        const int id = create(atom, piwe_get_debug_string(static_cast<LOF_ENUM_DATA_ENUM>(15)),
                              enum_value(atom, static_cast<LOF_ENUM_DATA_ENUM>(15)), GANDE_WUD_CONFLICT_POST_FIT_PROPERTY);
        add(id, GANDE_WUD_CONFLICT_ENTRY{id, "abc", "def", "ghi", GANDE_WUD_CONFLICT_WXB_ASSIGNMENT, GANDE_WUD_CONFLICT_OVERRIDDEN});
        add(id, GANDE_WUD_CONFLICT_ENTRY{id, "zyx", "wvu", "tsr", GANDE_WUD_CONFLICT_HDL_ASSIGNMENT, GANDE_WUD_CONFLICT_OVERRIDDEN});
    }
    if (!flush("GANDE_WUD_CONFLICT_TEST")) GANDE_INTERNAL_ERROR("ok", WUD_CONFLICT_SOURCE);
    if (!m_entries.empty()) GANDE_INTERNAL_ERROR("m_entries.empty()", WUD_CONFLICT_SOURCE);
    if (!m_conflicts.empty()) GANDE_INTERNAL_ERROR("m_conflicts.empty()", WUD_CONFLICT_SOURCE);
}

GANDE_WUD_CONFLICT::GANDE_WUD_CONFLICT() : m_impl(std::make_unique<GANDE_WUD_CONFLICT_IMPL>()) {}

GANDE_WUD_CONFLICT::~GANDE_WUD_CONFLICT() = default;

int GANDE_WUD_CONFLICT::create_new_conflict(const KRB_ATOM_NODE* atom, const std::string& setting,
                                            const std::string& value, e_GANDE_WUD_CONFLICT_ENTRY_TYPE type)
{
    return m_impl->create(atom, setting, value, type);
}

// The side's name comes from the atom, and the setting and value from the assignment. add_conflict
// for an assignment differs: it has no atom and takes the assignment's target text as the name.
int GANDE_WUD_CONFLICT::create_new_conflict(const KRB_ATOM_NODE* atom, const ZAL_ASSIGNMENT* assignment)
{
    if (assignment == nullptr) GANDE_INTERNAL_ERROR("h", WUD_CONFLICT_SOURCE);
    return m_impl->create(atom, wob_get_variable_user_name(assignment->get_wob_type()), assignment->get_value_str(),
                          assignment_type(assignment));
}

int GANDE_WUD_CONFLICT::create_new_conflict(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM attribute)
{
    // Tested here although create tests it too, because the arguments, among them enum_value on
    // this atom, are evaluated before create is entered.
    if (atom == nullptr) GANDE_INTERNAL_ERROR("n", WUD_CONFLICT_SOURCE);
    return m_impl->create(atom, piwe_get_debug_string(attribute), m_impl->enum_value(atom, attribute),
                          GANDE_WUD_CONFLICT_POST_FIT_PROPERTY);
}

int GANDE_WUD_CONFLICT::create_new_conflict(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("n", WUD_CONFLICT_SOURCE);
    return m_impl->create(atom, piwe_get_debug_string(attribute), m_impl->int_value(atom, attribute),
                          GANDE_WUD_CONFLICT_POST_FIT_PROPERTY);
}

int GANDE_WUD_CONFLICT::create_new_conflict(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM attribute)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("n", WUD_CONFLICT_SOURCE);
    return m_impl->create(atom, piwe_get_debug_string(attribute), m_impl->uint_value(atom, attribute, true),
                          GANDE_WUD_CONFLICT_POST_FIT_PROPERTY);
}

// The status is stored as given but has no effect on the table: an entry lands in the overridden
// columns because it was added here.
void GANDE_WUD_CONFLICT::add_conflict(int id, const std::string& name, const std::string& setting,
                                      const std::string& value, e_GANDE_WUD_CONFLICT_ENTRY_TYPE type,
                                      e_GANDE_WUD_CONFLICT_ENTRY_STATUS status)
{
    m_impl->add(id, GANDE_WUD_CONFLICT_ENTRY{id, name, setting, value, type, status});
}

void GANDE_WUD_CONFLICT::add_conflict(int id, const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM attribute)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("n", WUD_CONFLICT_SOURCE);
    m_impl->add(id, GANDE_WUD_CONFLICT_ENTRY{id, conflict_atom_name(atom), piwe_get_debug_string(attribute), m_impl->enum_value(atom, attribute),
                          GANDE_WUD_CONFLICT_POST_FIT_PROPERTY, GANDE_WUD_CONFLICT_OVERRIDDEN});
}

void GANDE_WUD_CONFLICT::add_conflict(int id, const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("n", WUD_CONFLICT_SOURCE);
    m_impl->add(id, GANDE_WUD_CONFLICT_ENTRY{id, conflict_atom_name(atom), piwe_get_debug_string(attribute), m_impl->int_value(atom, attribute),
                          GANDE_WUD_CONFLICT_POST_FIT_PROPERTY, GANDE_WUD_CONFLICT_OVERRIDDEN});
}

void GANDE_WUD_CONFLICT::add_conflict(int id, const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM attribute)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("n", WUD_CONFLICT_SOURCE);
    m_impl->add(id, GANDE_WUD_CONFLICT_ENTRY{id, conflict_atom_name(atom), piwe_get_debug_string(attribute),
                          m_impl->uint_value(atom, attribute, false), GANDE_WUD_CONFLICT_POST_FIT_PROPERTY,
                          GANDE_WUD_CONFLICT_OVERRIDDEN});
}

// The target text serves as the name, and flush tries to find it among the instances below the
// root just as it does for an atom's path.
void GANDE_WUD_CONFLICT::add_conflict(int id, const ZAL_ASSIGNMENT* assignment)
{
    if (assignment == nullptr) GANDE_INTERNAL_ERROR("h", WUD_CONFLICT_SOURCE);
    m_impl->add(id, GANDE_WUD_CONFLICT_ENTRY{id, assignment->get_target_str(), wob_get_variable_user_name(assignment->get_wob_type()),
                          assignment->get_value_str(), assignment_type(assignment), GANDE_WUD_CONFLICT_OVERRIDDEN});
}

bool GANDE_WUD_CONFLICT::flush(const char* table_name) { return m_impl->flush(table_name); }
