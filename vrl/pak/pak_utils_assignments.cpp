// Assignment lookups of the pin oracle: user assignments of an I/O atom and
// project settings, read from the hierarchy database under the library's
// assignment mutex.
#include "vrl/pak/pak_utils.h"

#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_manager.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal.h"
#include "vlg_kolv/kolv.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_module.h"

#include <strings.h>

#include <cstdlib>

namespace {

// Looks up assignment variables for one I/O atom or for the whole project. The atom lookups try
// the atom's own name, then its output's name, then the board sections for the I/O standard, and
// stop at the first of these sources that has something. The project lookups read either an option
// on the current design's namespace or one unnamed section of the namespace from cap_instance().
// Lookups that walk sections hold the assignment mutex until they return. Qualified variables are
// first gathered in QUALIFIED_VALUES, and one value is picked at the end.
const char* const PAK_UTILS_ASSIGNMENTS_SOURCE = "pak_utils";

const int SECTION_KIND_BOARD = WOB_SECTION_TYPE_BOARD;       // 24: per I/O standard
const int SECTION_KIND_REVISION = WOB_SECTION_TYPE_REVISION; // 13

// The CAP instance: the current design's namespace while a project is open,
// else the name manager's.
ZAL_NAMESPACE* cap_instance()
{
    // The name manager has to exist even when a project is open and the design's namespace is the
    // one returned.
    ZAL_NAME_MGR* name_manager = zal_get_current_name_mgr();
    if (name_manager == nullptr) PAK_INTERNAL_ERROR("Can't find ZAL name manager", PAK_UTILS_ASSIGNMENTS_SOURCE);
    ZAL_NAMESPACE* cap_inst = nullptr;
    const WOB_MANAGER* wob = WOB_MANAGER::get_wob_manager();
    if (wob != nullptr && wob->is_project_open()) {
        const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
        // An open project without a design leaves the pointer null and so ends in the internal
        // error below; there is no fallback to the name manager's instance.
        cap_inst = design != nullptr ? design->get_namespace() : nullptr;
    } else {
        cap_inst = name_manager->get_cap_inst();
    }
    if (cap_inst == nullptr) PAK_INTERNAL_ERROR("Can't find CAP instance", PAK_UTILS_ASSIGNMENTS_SOURCE);
    return cap_inst;
}

ZAL_INSTANCE_NAME* atom_name(const KRB_ATOM_NODE* atom)
{
    PAK_ASSERT(atom != nullptr, PAK_UTILS_ASSIGNMENTS_SOURCE);
    ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
    PAK_ASSERT(iname != nullptr, PAK_UTILS_ASSIGNMENTS_SOURCE);
    return iname;
}

// Callers come here only after the atom's own name gave nothing, so the need for a named preferred
// output terminal applies only to those atoms.
ZAL_INSTANCE_NAME* output_name(const KRB_ATOM_NODE* atom)
{
    const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
    ZAL_INSTANCE_NAME* iname = oterm != nullptr ? oterm->get_instance_name() : nullptr;
    PAK_ASSERT(iname != 0, PAK_UTILS_ASSIGNMENTS_SOURCE);
    return iname;
}

// Whether a section name reads as the standard (debug or user name).
bool names_standard(const std::string& name, DEV_IO_STANDARD_ENUM io_standard)
{
    // The first test keeps an invalid standard from matching a section whose name the lookup also
    // turns into the invalid value.
    return io_standard != DEV_IO_STANDARD_INVALID &&
           kolv_get_dev_io_standard_enum_by_string(name.c_str()) == io_standard;
}

// An enumerated value text: a value name or its number.
int enum_value_of(const std::string& text)
{
    // Names win over numbers: the text is parsed as a number only when the name lookup does not
    // know it.
    int value = wob_string_to_enum_value(text);
    if (value != WOB_ENUM_VALUE_INVALID) return value;
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    // The whole text must be one non-negative decimal number. If no value name matches, "12" gives
    // 12, while "12x", "-3" and an empty text give WOB_ENUM_VALUE_INVALID.
    return end != text.c_str() && *end == '\0' && number >= 0 ? static_cast<int>(number) : WOB_ENUM_VALUE_INVALID;
}

// Values of a qualified variable: plain, first qualifier, second qualifier;
// later assignments overwrite earlier ones in each slot.
struct QUALIFIED_VALUES {
    // Set by every add(), even for an empty text, so "no assignment" and "assigned an empty text"
    // stay apart.
    bool any = false;
    // Kept apart from the text so that an empty plain value still wins in choose().
    bool has_plain = false;
    std::string plain;
    std::string first;
    std::string second;

    void add(const ZAL_ASSIGNMENT& assignment, const std::string& value)
    {
        any = true;
        const ZAL_ASGN_ARGUMENTS& arguments = assignment.get_arguments();
        // The first qualifier is tested first, so an assignment that carries both lands in `first`
        // alone.
        if (arguments.has_argument(WOB_ARGUMENT_TYPE_FIRST_QUALIFIER)) {
            first = value;
        } else if (arguments.has_argument(WOB_ARGUMENT_TYPE_SECOND_QUALIFIER)) {
            second = value;
        } else {
            plain = value;
            has_plain = true;
        }
    }
    // The pin's own values are read for use: none is an ignored assignment.
    void add_options(const ZAL_INSTANCE_NAME* name, int variable)
    {
        // Options without an assignment behind them are skipped, because the slot is chosen from
        // the assignment's arguments.
        for (const ZAL_OPTION* option : ZAL_OPTION::get_multi_options(name, variable, ZAL_PROCESSING_MARK_VISITED, false))
            if (option->get_assignment() != nullptr) add(*option->get_assignment(), option->get_value_str());
    }
    void add_assignments(const ZAL_SECTION& section, int variable)
    {
        for (const auto& assignment : section.assignments())
            if (assignment->get_wob_type() == variable) add(*assignment, assignment->get_value_str());
    }
    // A plain value makes the choice irrelevant. With only a second-qualifier value "7" stored,
    // choose(false) gives "7" but choose(true) gives an empty text, although `any` is set.
    std::string choose(bool first_choice) const { return has_plain ? plain : first_choice ? first : second; }
};

// The project-wide option of the open project; null without one.
const ZAL_OPTION* project_option(int variable)
{
    // A null result covers a missing manager, a closed project, a missing design or namespace, and
    // an option that is not set; callers treat them all alike.
    const WOB_MANAGER* wob = WOB_MANAGER::get_wob_manager();
    if (wob == nullptr || !wob->is_project_open()) return nullptr;
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    if (design == nullptr || design->get_namespace() == nullptr) return nullptr;
    return ZAL_OPTION::get_option(design->get_namespace(), variable, false);
}

} // namespace

bool PAK_UTILS::get_user_wob_assignment_as_string(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable,
                                                  DEV_IO_STANDARD_ENUM io_standard, std::string* out)
{
    // Held across both name lookups and the section walk, until return.
    THR_SCOPED_MUTEX lock(pak_get_assignment_mutex());
    const ZAL_OPTION* option = ZAL_OPTION::get_option(atom_name(atom), variable, false);
    if (option == nullptr) option = ZAL_OPTION::get_option(output_name(atom), variable, false);
    if (option != nullptr) {
        // `out` may be null when the caller only wants to know whether an assignment exists.
        if (out != nullptr) *out = option->get_value_str();
        return true;
    }
    bool found = false;
    for (const auto& section : cap_instance()->sections()) {
        // Sections are matched by the standard their name stands for, not by its spelling, so
        // several can match. That is why the loops run on without a break: if matching sections
        // hold "1.5k" and then "2.5k", the result is "2.5k".
        if (section->get_type() != SECTION_KIND_BOARD || !names_standard(section->get_name(), io_standard)) continue;
        for (const auto& assignment : section->assignments()) {
            if (assignment->get_wob_type() != variable) continue;
            found = true;
            if (out != nullptr) *out = assignment->get_value_str();
        }
    }
    return found;
}

bool PAK_UTILS::get_user_wob_assignment_as_enum(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable,
                                                DEV_IO_STANDARD_ENUM io_standard, int& out)
{
    THR_SCOPED_MUTEX lock(pak_get_assignment_mutex());
    const ZAL_OPTION* option = ZAL_OPTION::get_option(atom_name(atom), variable, false);
    if (option == nullptr) option = ZAL_OPTION::get_option(output_name(atom), variable, false);
    if (option != nullptr) {
        out = option->get_enum_value();
        return true;
    }
    const char* user_text = kolv_get_user_string(io_standard);
    if (user_text == nullptr) return false;
    // Asks for a single section by the standard's user text, where the string lookup compares the
    // name of each board section through names_standard().
    const ZAL_SECTION* section = cap_instance()->find_section(SECTION_KIND_BOARD, user_text);
    const ZAL_ASSIGNMENT* assignment = section != nullptr ? section->find_assignment(variable) : nullptr;
    if (assignment == nullptr) return false;
    // Being found and being valid are separate answers: a text that is neither a value name nor a
    // number still returns true, with WOB_ENUM_VALUE_INVALID in `out`.
    out = enum_value_of(assignment->get_value_str());
    return true;
}

bool PAK_UTILS::get_user_multi_wob_assignment_as_string(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable,
                                                        DEV_IO_STANDARD_ENUM io_standard, bool first,
                                                        std::string* out)
{
    THR_SCOPED_MUTEX lock(pak_get_assignment_mutex());
    QUALIFIED_VALUES values;
    values.add_options(atom_name(atom), variable);
    // The sources are not mixed. A single value on the atom's name, under either qualifier, hides
    // everything on the output's name and in the board sections.
    if (!values.any) values.add_options(output_name(atom), variable);
    if (!values.any) {
        for (const auto& section : cap_instance()->sections())
            if (section->get_type() == SECTION_KIND_BOARD && names_standard(section->get_name(), io_standard))
                values.add_assignments(*section, variable);
    }
    // Written even when nothing was found, which then gives an empty text; the single-value
    // lookups leave `out` alone in that case.
    if (out != nullptr) *out = values.choose(first);
    return values.any;
}

void PAK_UTILS::get_global_bool_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, bool& value)
{
    const ZAL_OPTION* option = project_option(variable);
    // Without an option neither output is touched, so the caller has to set both beforehand.
    if (option == nullptr) return;
    found = !option->get_value_str().empty();
    value = option->get_bool_value();
}

void PAK_UTILS::get_global_enum_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, int& value)
{
    const ZAL_OPTION* option = project_option(variable);
    if (option == nullptr) return;
    int enum_value = option->get_enum_value();
    // Zero doubles as "not set" here: an invalid value becomes 0, and an option whose value really
    // is 0 is reported as not found. A value of 3 gives 3 and found.
    value = enum_value == WOB_ENUM_VALUE_INVALID ? 0 : enum_value;
    found = value != 0;
}

void PAK_UTILS::get_global_string_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, std::string& value)
{
    const ZAL_OPTION* option = project_option(variable);
    if (option == nullptr) return;
    value = option->get_value_str();
    // An empty text counts as not found, but `value` has already been overwritten with it.
    found = !value.empty();
}

void PAK_UTILS::get_global_bool_setting_from_zal(WOB_VARIABLE_TYPE_ENUM variable, int section_kind, bool& found,
                                                 bool& value)
{
    THR_SCOPED_MUTEX lock(pak_get_assignment_mutex());
    const ZAL_SECTION* section = cap_instance()->find_section(section_kind, "");
    if (section == nullptr) return;
    const ZAL_ASSIGNMENT* assignment = section->find_assignment(variable);
    // Once the section exists both outputs are written: a missing assignment gives not found and
    // false, whereas a missing section changes nothing.
    found = assignment != nullptr;
    value = false;
    if (assignment != nullptr) {
        const std::string& text = assignment->get_value_str();
        // "ON", "True" and "1" read as true. Other texts, such as "yes", read as false while
        // `found` stays true.
        value = ::strcasecmp(text.c_str(), "on") == 0 || ::strcasecmp(text.c_str(), "true") == 0 || text == "1";
    }
}

void PAK_UTILS::get_global_enum_setting_from_zal(WOB_VARIABLE_TYPE_ENUM variable, int section_kind, bool& found,
                                                 int& value)
{
    THR_SCOPED_MUTEX lock(pak_get_assignment_mutex());
    const ZAL_SECTION* section = cap_instance()->find_section(section_kind, "");
    if (section == nullptr) return;
    const ZAL_ASSIGNMENT* assignment = section->find_assignment(variable);
    found = assignment != nullptr;
    value = 0;
    if (assignment != nullptr) {
        int enum_value = enum_value_of(assignment->get_value_str());
        // Unlike the project-option version, `found` reports only that the assignment is there:
        // "0" or an unreadable text gives 0 with `found` still true.
        value = enum_value == WOB_ENUM_VALUE_INVALID ? 0 : enum_value;
    }
}

void PAK_UTILS::get_global_multi_string_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool first, bool& found,
                                                         std::string& out)
{
    THR_SCOPED_MUTEX lock(pak_get_assignment_mutex());
    QUALIFIED_VALUES values;
    // Without a revision section the slots stay empty, so the outputs become false and an empty
    // text.
    if (const ZAL_SECTION* section = cap_instance()->find_section(SECTION_KIND_REVISION, ""))
        values.add_assignments(*section, variable);
    // True when any slot was filled, so `out` can still be empty if only the other qualifier has a
    // value.
    found = values.any;
    out = values.choose(first);
}
