/*
 * Finds the assignment that applies to an atom among all the instance names that may carry one,
 * and turns its text into a typed value. The find_main functions sort candidates into precedence
 * classes and take the first of the best class; the get functions on top of them also report names
 * whose values disagree, yet still return the winner. The typed readers return true with an empty
 * or invalid value when nothing is assigned, and false only for text they cannot use. Messages go
 * to the caller's HEP_MSGR, or are dropped when it is null.
 */
#include "periph/pex/pex_wob.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_narv/narv_translator.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_section.h"
#include "h/veltrim_name_limit.h"
#include "kfm_msg/msg_internal_error.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_queries.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* PEX_WOB_SOURCE = "periph/pex/pex_wob";

#define PEX_WOB_CHECK(condition)                                                                                    \
    do {                                                                                                            \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "PEX", PEX_WOB_SOURCE, __LINE__);                  \
    } while (0)

// Section types that hold boolean I/O assignments, in precedence order.
constexpr int PEX_WOB_SECTION_FIRST = 38;
constexpr int PEX_WOB_SECTION_SECOND = 12;

// Removes nulls and repeated pointers but keeps the order, which later decides between equals. The
// list A, null, B, A becomes A, B; without this, A's one option would be counted twice and look
// like a duplicate.
std::vector<ZAL_INSTANCE_NAME*> pex_wob_distinct(const PEX_INAME_LIST& inames)
{
    std::vector<ZAL_INSTANCE_NAME*> out;
    for (ZAL_INSTANCE_NAME* iname : inames)
        if (iname != nullptr && std::find(out.begin(), out.end(), iname) == out.end()) out.push_back(iname);
    return out;
}

// An option with no assignment behind it counts as the user's, so it ranks with explicit settings
// and above defaults.
bool pex_wob_is_user(const ZAL_OPTION* option)
{
    return option->get_assignment() == nullptr || !option->get_assignment()->is_default();
}

// Accepts null because the find_main functions pass on their result without testing whether
// anything was found.
void pex_wob_mark_used(const ZAL_OPTION* option)
{
    if (option != nullptr && option->get_assignment() != nullptr)
        option->get_assignment()->set_flag(ZAL_ASSIGNMENT::FLAG_USED);
}

// Options found on the distinct names, by precedence class (class 0 first).
template <typename OPT, typename LOOKUP, typename CLASS_OF>
const OPT* pex_wob_find_main(const PEX_INAME_LIST& inames, int num_classes, LOOKUP lookup, CLASS_OF class_of,
                             bool& duplicate)
{
    // class_of must return a value from 0 to num_classes - 1, since it is used as an index without
    // a check.
    std::vector<std::vector<const OPT*>> classes(static_cast<size_t>(num_classes));
    for (ZAL_INSTANCE_NAME* iname : pex_wob_distinct(inames)) {
        const OPT* option = lookup(iname);
        if (option != nullptr) classes[static_cast<size_t>(class_of(option))].push_back(option);
    }
    // Only the best class that has any option counts, both for the winner and for duplicate. One
    // user option beside two defaults gives a class 0 of size 1, so the user option wins and
    // duplicate is false. If nothing is found, duplicate is not written, so callers must start it
    // at false.
    for (const std::vector<const OPT*>& found : classes) {
        if (found.empty()) continue;
        duplicate = found.size() > 1;
        return found.front();
    }
    return nullptr;
}

int pex_wob_user_or_default(const ZAL_OPTION* option)
{
    return pex_wob_is_user(option) ? 0 : 1;
}

// Lists the names whose options differ from the main one (and the main one
// itself) and reports them.
template <typename OPT, typename SAME, typename TEXT>
void pex_wob_report_listed(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames, int variable, HEP_MSGR* msgr,
                           const OPT* main_option, bool main_by_target, SAME same, TEXT text)
{
    // Callers get here only when duplicate was set, which implies that a main option was found.
    PEX_WOB_CHECK(NULL != main_option);
    std::vector<const ZAL_INSTANCE_NAME*> listed;
    std::vector<std::string> values;
    const ZAL_INSTANCE_NAME* main_iname = nullptr;
    // Goes over the names again without regard to precedence classes, so a default that differs
    // from the winning user option is listed too. Options equal to the main one are left out: with
    // 8, 8 and 12, where the first 8 is the main one, the list holds 8 and 12. If all agree, only
    // the main option remains and report_duplicate_assignments returns at once.
    for (ZAL_INSTANCE_NAME* iname : pex_wob_distinct(inames)) {
        const OPT* option = OPT::get_single_option(iname, variable, false);
        if (option == nullptr) continue;
        if (option != main_option && same(option, main_option)) continue;
        // The main option is recognised by its pointer, so the lookup has to return the same
        // object as it did in the find_main pass.
        if (option == main_option) main_iname = iname;
        listed.push_back(iname);
        values.push_back(text(option));
    }
    // Here the name comes from the option's own target and replaces the one found in the walk.
    // String options use this way; integer and boolean options rely on the walk.
    if (main_by_target) {
        main_iname = main_option->cast_target_to_iname();
        PEX_WOB_CHECK(NULL != main_iname);
    }
    PEX_WOB_CHECK(NULL != main_iname);
    PEX_WOB::report_duplicate_assignments(atom, variable, msgr, main_iname, listed, values);
}

bool pex_wob_equal_ignoring_case(const std::string& a, const std::string& b)
{
    // The size test comes first because std::equal takes only the start of b and would read past a
    // shorter one. The casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Takes over the message in either case: it goes to the messenger, or is deleted if there is none.
// Callers can therefore build a message without testing msgr, and must not use it afterwards.
void pex_wob_add(HEP_MSGR* msgr, MSG_POST* msg, const KRB_ATOM_NODE* atom)
{
    if (msgr != nullptr) msgr->add_msg(msg, atom);
    else delete msg;
}

// *user is written only when an option is found, so a caller that passes a pointer has to give it
// a starting value.
const PEX_STRING_OPTION* pex_wob_read_string(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames, int variable,
                                             HEP_MSGR* msgr, bool* user)
{
    const PEX_STRING_OPTION* option = PEX_WOB::get_string_assignment_for_atom(atom, inames, variable, msgr);
    if (option != nullptr && user != nullptr) *user = pex_wob_is_user(option);
    return option;
}

} // namespace

namespace PEX_WOB {

// The winner is marked as used at this point, before its text is examined, so an assignment later
// rejected as unreadable still carries the mark.
const PEX_STRING_OPTION* find_main_string_option(const PEX_INAME_LIST& inames, int variable, bool& duplicate)
{
    const PEX_STRING_OPTION* main = pex_wob_find_main<PEX_STRING_OPTION>(
        inames, 2, [variable](ZAL_INSTANCE_NAME* n) { return PEX_STRING_OPTION::get_single_option(n, variable, false); },
        pex_wob_user_or_default, duplicate);
    pex_wob_mark_used(main);
    return main;
}

const PEX_INT_OPTION* find_main_int_option(const PEX_INAME_LIST& inames, int variable, bool& duplicate)
{
    const PEX_INT_OPTION* main = pex_wob_find_main<PEX_INT_OPTION>(
        inames, 2, [variable](ZAL_INSTANCE_NAME* n) { return PEX_INT_OPTION::get_single_option(n, variable, false); },
        pex_wob_user_or_default, duplicate);
    pex_wob_mark_used(main);
    return main;
}

const PEX_BOOL_OPTION* find_main_bool_option(const PEX_INAME_LIST& inames, int variable, bool& duplicate)
{
    // Four classes, in which user settings outrank defaults and the section type decides within
    // each group. A user option from the second section type gets 0 + 1 = 1 and beats a default
    // from the first type with 2 + 0 = 2.
    auto class_of = [](const PEX_BOOL_OPTION* option) {
        // An option without an assignment or section has type -1 and so ends in the internal error
        // below.
        const ZAL_ASSIGNMENT* assignment = option->get_assignment();
        const int type = assignment != nullptr && assignment->get_section() != nullptr
                             ? assignment->get_section()->get_type()
                             : -1;
        if (type != PEX_WOB_SECTION_FIRST && type != PEX_WOB_SECTION_SECOND)
            MSG_INTERNAL_ERROR::report("Unknown section type for boolean option", "PEX", PEX_WOB_SOURCE, __LINE__);
        return (pex_wob_is_user(option) ? 0 : 2) + (type == PEX_WOB_SECTION_FIRST ? 0 : 1);
    };
    const PEX_BOOL_OPTION* main = pex_wob_find_main<PEX_BOOL_OPTION>(
        inames, 4, [variable](ZAL_INSTANCE_NAME* n) { return PEX_BOOL_OPTION::get_single_option(n, variable, false); },
        class_of, duplicate);
    pex_wob_mark_used(main);
    return main;
}

const ZAL_OPTION* find_main_location_option(const PEX_INAME_LIST& inames, int variable, bool& duplicate)
{
    // The lookup does not mark what it finds: the caller marks the
    // location it accepts.
    return pex_wob_find_main<ZAL_OPTION>(
        inames, 2,
        [variable](ZAL_INSTANCE_NAME* n) -> const ZAL_OPTION* {
            return ZAL_OPTION::generic_placement_resolution(n, variable, false, ZAL_PROCESSING_NONE);
        },
        pex_wob_user_or_default, duplicate);
}

// Disagreement is only reported. The winner is returned either way, and a null result means that
// no name carries the assignment.
const PEX_STRING_OPTION* get_string_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                        int variable, HEP_MSGR* msgr)
{
    bool duplicate = false;
    const PEX_STRING_OPTION* main = find_main_string_option(inames, variable, duplicate);
    if (!duplicate) return main;
    pex_wob_report_listed(
        atom, inames, variable, msgr, main, true,
        [](const PEX_STRING_OPTION* a, const PEX_STRING_OPTION* b) { return a->get_value() == b->get_value(); },
        [](const PEX_STRING_OPTION* o) { return o->get_value(); });
    return main;
}

const PEX_INT_OPTION* get_int_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                  int variable, HEP_MSGR* msgr)
{
    bool duplicate = false;
    const PEX_INT_OPTION* main = find_main_int_option(inames, variable, duplicate);
    if (!duplicate) return main;
    // Integer values are compared by their text and not as numbers, so "8" and "08" count as
    // different.
    pex_wob_report_listed(
        atom, inames, variable, msgr, main, false,
        [](const PEX_INT_OPTION* a, const PEX_INT_OPTION* b) { return a->get_value_str() == b->get_value_str(); },
        [](const PEX_INT_OPTION* o) { return o->get_value_str(); });
    return main;
}

// Makes its own choice instead of using the precedence classes: the first option found stands
// until a user option replaces it, and each further user option replaces the one before. For
// default D followed by user options U1 and U2, the main option goes from D to U1 to U2, so the
// last user option wins, where the other lookups take the first.
const PEX_ENUM_OPTION* get_enum_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                    int variable, HEP_MSGR* msgr)
{
    std::vector<const ZAL_INSTANCE_NAME*> found_inames;
    std::vector<std::string> values;
    const PEX_ENUM_OPTION* main = nullptr;
    const ZAL_INSTANCE_NAME* main_iname = nullptr;
    int user_count = 0;
    for (ZAL_INSTANCE_NAME* iname : inames) {
        if (iname == nullptr) continue;
        const PEX_ENUM_OPTION* option = PEX_ENUM_OPTION::get_single_option(iname, variable, false);
        if (option == nullptr) continue;
        // A value without a known enum name is shown by the option's raw text.
        std::string text = wob_enum_type_to_string(option->get_value());
        found_inames.push_back(iname);
        values.push_back(text.empty() ? option->get_value_str() : text);
        const bool user = pex_wob_is_user(option);
        if (user) ++user_count;
        if (main == nullptr || user) {
            main = option;
            main_iname = iname;
        }
    }
    if (main == nullptr) return nullptr;
    // All options found are passed on, defaults included, but only when more than one is the
    // user's. Names are not made distinct here, so a name listed twice counts twice; if its value
    // is the only one, the comparison in the report keeps it quiet.
    if (user_count > 1) report_duplicate_assignments(atom, variable, msgr, main_iname, found_inames, values);
    pex_wob_mark_used(main);
    return main;
}

void report_duplicate_assignments(const KRB_ATOM_NODE* atom, int variable, HEP_MSGR* msgr,
                                  const ZAL_INSTANCE_NAME* main_iname,
                                  const std::vector<const ZAL_INSTANCE_NAME*>& inames,
                                  const std::vector<std::string>& values)
{
    // The two lists run in parallel, with values[i] belonging to inames[i]. Lists of unequal
    // length or with fewer than two entries produce no report.
    if (values.size() <= 1 || inames.size() != values.size()) return;
    bool differ = false;
    // Comparing with the first value is enough, as any disagreement shows up against it. "ON" and
    // "on" are the same here, so such a pair is not reported.
    for (const std::string& value : values)
        if (!pex_wob_equal_ignoring_case(value, values.front())) differ = true;
    if (!differ) return;
    PEX_WOB_CHECK(NULL != main_iname);
    const std::string ui_name = wob_get_variable_ui_name_string(variable);
    MSG_POST* warning = pex_make_msg(11696, ui_name, get_atom_display_name(atom), static_cast<int>(values.size()),
                                     main_iname->get_short_hpath());
    // Each name and value becomes a sub-message, and these are moved into the warning before it is
    // handed over. The order is needed because pex_wob_add may delete the warning.
    HEP_MSGR sub_messages(0);
    for (size_t i = 0; i < values.size(); ++i)
        sub_messages.add(pex_make_msg(11697, ui_name, inames[i]->get_short_hpath(), veltrim_cut_text(values[i])));
    sub_messages.transfer_to(warning);
    pex_wob_add(msgr, warning, atom);
}

std::string get_atom_display_name(const KRB_ATOM_NODE* atom)
{
    PEX_WOB_CHECK(atom);
    return PEX::get_io_name_string(atom);
}

// No assignment is a normal case: the result is true and io_standard is DEV_IO_STANDARD_NONE.
// False means there was text that names no usable standard, and an error was added for it.
bool get_io_standard_assignment_for_atom(const KRB_ATOM_NODE* atom, DEV_IO_STANDARD_ENUM& io_standard, HEP_MSGR* msgr)
{
    io_standard = DEV_IO_STANDARD_NONE;
    PEX_INAME_LIST inames;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(atom, inames, false, false, false);
    const PEX_STRING_OPTION* option = get_string_assignment_for_atom(atom, inames, PEX_WOB_VARIABLE_IO_STANDARD, msgr);
    if (option == nullptr) return true;
    const std::string text = option->get_value();
    if (kolv_exists_dev_io_standard_enum_by_string(text.c_str()))
        io_standard = kolv_get_dev_io_standard_enum_by_string(text.c_str());
    // A text the translation knows can still map to NONE or INVALID. That is treated like an
    // unknown text, and the output is set back to NONE so callers never see INVALID.
    if (io_standard != DEV_IO_STANDARD_NONE && io_standard != DEV_IO_STANDARD_INVALID) return true;
    io_standard = DEV_IO_STANDARD_NONE;
    pex_wob_add(msgr, pex_make_error(11702, veltrim_cut_text(text), get_atom_display_name(atom)), atom);
    return false;
}

// On both true and false the output can be DEV_CURRENT_STRENGTH_INVALID, so the return value is
// what separates a missing assignment from an unreadable one.
bool get_current_strength_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                              DEV_CURRENT_STRENGTH_ENUM& current_strength, HEP_MSGR* msgr, bool* user)
{
    current_strength = DEV_CURRENT_STRENGTH_INVALID;
    const PEX_STRING_OPTION* option = pex_wob_read_string(atom, inames, PEX_WOB_VARIABLE_CURRENT_STRENGTH, msgr, user);
    if (option == nullptr) return true;
    const std::string text = option->get_value();
    if (kolv_exists_dev_current_strength_enum_by_string(text.c_str())) {
        current_strength = kolv_get_dev_current_strength_enum_by_string(text.c_str());
        return true;
    }
    pex_wob_add(msgr, pex_make_error(12355, veltrim_cut_text(text), get_atom_display_name(atom)), atom);
    return false;
}

// The input flag picks between the input and output termination variables. As with the strength,
// an unassigned pin gives true with INVALID and an unknown text gives false.
bool get_oct_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames, bool input,
                                 DEV_OCT_IMPEDANCE_MATCHING_ENUM& oct, HEP_MSGR* msgr, bool* user)
{
    oct = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    const int variable = input ? PEX_WOB_VARIABLE_INPUT_TERMINATION : PEX_WOB_VARIABLE_OUTPUT_TERMINATION;
    const PEX_STRING_OPTION* option = pex_wob_read_string(atom, inames, variable, msgr, user);
    if (option == nullptr) return true;
    const std::string text = option->get_value();
    if (kolv_exists_dev_oct_impedance_matching_enum_by_string(text.c_str())) {
        oct = kolv_get_dev_oct_impedance_matching_enum_by_string(text.c_str());
        return true;
    }
    pex_wob_add(msgr, pex_make_error(12356, veltrim_cut_text(text), get_atom_display_name(atom)), atom);
    return false;
}

// Reads a string of 0s and 1s, highest bit first, which must have exactly expected_count
// characters. For "0110" and a count of 4 the value grows 0, 1, 3, 6, so the result is 6. Value
// stays at -1 when nothing is assigned or the text is rejected.
bool get_drive_strength_bits_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                 bool pull_up, int expected_count, int& value, HEP_MSGR* msgr,
                                                 bool* user)
{
    value = -1;
    // The value is built in an int: wider bit strings are a caller's fault.
    PEX_WOB_CHECK(expected_count >= 0 && expected_count < 31);
    const int variable = pull_up ? PEX_WOB_VARIABLE_PULLUP_BITS : PEX_WOB_VARIABLE_PULLDOWN_BITS;
    const PEX_STRING_OPTION* option = pex_wob_read_string(atom, inames, variable, msgr, user);
    if (option == nullptr) return true;
    const std::string text = option->get_value();
    // Checking the length before the loop also protects the shift: a text that is too long is
    // malformed from the start, so no bits are collected and the int cannot overflow.
    bool well_formed = text.size() == static_cast<size_t>(expected_count);
    int bits = 0;
    for (char c : text) {
        if (c != '0' && c != '1') well_formed = false;
        if (well_formed) bits = (bits << 1) | (c == '1' ? 1 : 0);
    }
    if (!well_formed) {
        pex_wob_add(msgr, pex_make_error(12508, get_atom_display_name(atom), veltrim_cut_text(text), expected_count), atom);
        return false;
    }
    // Zero is refused even if well formed, as in "0000". An expected count of 0 with an empty text
    // ends here as well.
    if (bits == 0) {
        pex_wob_add(msgr, pex_make_error(12509, get_atom_display_name(atom), veltrim_cut_text(text)), atom);
        return false;
    }
    value = bits;
    return true;
}

// Returns true in every case, so the result has to be read from bank_name, which is empty unless
// the winning location is an I/O bank. The messenger is not used, and several competing locations
// bring no report.
bool get_iobank_location_assignment_for_atom(const KRB_ATOM_NODE* pad, std::string& bank_name, HEP_MSGR*)
{
    PEX_WOB_CHECK(pad != NULL && pad->is_io_pad());
    bank_name.clear();
    PEX_INAME_LIST inames;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(pad, inames, false, false, false);
    bool duplicate = false;
    const ZAL_OPTION* option = find_main_location_option(inames, PEX_WOB_VARIABLE_LOCATION, duplicate);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (option == nullptr || device == nullptr) return true;
    NARV_LOCATION location;
    // Only a location that translates to an I/O bank is accepted and marked as used. One that
    // names some other element is left unmarked by this function.
    if (NARV_TRANSLATOR(*device).translate_location(option->get_value_str(), location) == NARV_STATUS_OK &&
        location.element == DEV_ELEMENT_IO_BANK) {
        pex_wob_mark_used(option);
        bank_name = option->get_value_str();
    }
    return true;
}

} // namespace PEX_WOB

// Works like the integer lookup, with the winner chosen by user setting and section type. Values
// are compared as booleans and shown as ON or OFF in the report.
const PEX_BOOL_OPTION* PEX::get_bool_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                         int variable, HEP_MSGR* msgr)
{
    bool duplicate = false;
    const PEX_BOOL_OPTION* main = PEX_WOB::find_main_bool_option(inames, variable, duplicate);
    if (!duplicate) return main;
    pex_wob_report_listed(
        atom, inames, variable, msgr, main, false,
        [](const PEX_BOOL_OPTION* a, const PEX_BOOL_OPTION* b) { return a->get_value() == b->get_value(); },
        [](const PEX_BOOL_OPTION* o) { return std::string(o->get_value() ? "ON" : "OFF"); });
    return main;
}

#undef PEX_WOB_CHECK
