#pragma once
// Readers of the user's I/O assignments of one atom. An atom is reached
// through several instance names (its own, its pad's and buffers', names
// kept from synthesis), and the user may have assigned a variable to more
// than one of them, from the project's own settings and from defaults. A
// reader picks the option that governs the atom:
//  - strings, integers, locations: the first user option in list order,
//    else the first default option (assignment flag 9 marks defaults);
//  - booleans: by the section that holds the assignment and flag 9, in the
//    order section 38 user, section 12 user, section 38 default, section 12
//    default; any other section is an internal error;
//  - enumerated values: the last user option in list order, else the first
//    default one.
// The governing assignment is marked used (flag 14), except by the location
// lookup, whose caller marks what it accepts. Options whose values differ
// from the governing one are reported as one warning (11696) with an
// information (11697) per assignment, when the values differ other than in
// letter case. Invalid values are errors for the caller's messenger; the
// caller posts them.
#include "db_zal/zal_option.h"
#include "periph/pex/pex_export.h"
#include "vlg_dev/dev_enums.h"

#include <list>
#include <string>
#include <vector>

class HEP_MSGR;
class KRB_ATOM_NODE;
class ZAL_INSTANCE_NAME;

using PEX_BOOL_OPTION = ZAL_DERIVED_OPTION<1, 0>;
using PEX_STRING_OPTION = ZAL_DERIVED_OPTION<2, 0>;
using PEX_INT_OPTION = ZAL_DERIVED_OPTION<4, 0>;
using PEX_ENUM_OPTION = ZAL_DERIVED_OPTION<6, 0>;
using PEX_INAME_LIST = std::list<ZAL_INSTANCE_NAME*>;

// Assignment variables the readers read themselves.
enum PEX_WOB_VARIABLE : int {
    PEX_WOB_VARIABLE_LOCATION = 189,
    PEX_WOB_VARIABLE_CURRENT_STRENGTH = 814,
    PEX_WOB_VARIABLE_IO_STANDARD = 839,
    PEX_WOB_VARIABLE_PULLUP_BITS = 967,
    PEX_WOB_VARIABLE_PULLDOWN_BITS = 968,
    PEX_WOB_VARIABLE_INPUT_TERMINATION = 985,
    PEX_WOB_VARIABLE_OUTPUT_TERMINATION = 986,
};

namespace PEX_WOB {

// The atom's I/O standard assignment; NONE without one. False (error 11702
// in the messenger) when the text names no I/O standard.
PEX_EXPORT bool get_io_standard_assignment_for_atom(const KRB_ATOM_NODE* atom, DEV_IO_STANDARD_ENUM& io_standard,
                                                    HEP_MSGR* msgr);
// 0 without an assignment; false (error 12355) for an unknown name. `user`,
// when given, is set when an assignment was found: whether it is a user one.
PEX_EXPORT bool get_current_strength_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                         DEV_CURRENT_STRENGTH_ENUM& current_strength, HEP_MSGR* msgr,
                                                         bool* user = nullptr);
// The pull-up (or pull-down) drive-strength bits as a number, first
// character most significant; -1 without an assignment and after an error
// (12508: not `expected_count` characters of 0 and 1; 12509: all zeros).
PEX_EXPORT bool get_drive_strength_bits_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                            bool pull_up, int expected_count, int& value,
                                                            HEP_MSGR* msgr, bool* user = nullptr);
// The input (or output) termination; 0 without one; false (error 12356) for
// an unknown name.
PEX_EXPORT bool get_oct_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames, bool input,
                                            DEV_OCT_IMPEDANCE_MATCHING_ENUM& oct, HEP_MSGR* msgr,
                                            bool* user = nullptr);
// The bank a pad's location assignment names ("IOBANK_..."), marking the
// assignment used; empty when it names no bank. Always true.
PEX_EXPORT bool get_iobank_location_assignment_for_atom(const KRB_ATOM_NODE* pad, std::string& bank_name,
                                                        HEP_MSGR* msgr);
PEX_EXPORT const PEX_INT_OPTION* get_int_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                             int variable, HEP_MSGR* msgr);
PEX_EXPORT const PEX_ENUM_OPTION* get_enum_assignment_for_atom(const KRB_ATOM_NODE* atom,
                                                               const PEX_INAME_LIST& inames, int variable,
                                                               HEP_MSGR* msgr);
PEX_EXPORT const PEX_STRING_OPTION* get_string_assignment_for_atom(const KRB_ATOM_NODE* atom,
                                                                   const PEX_INAME_LIST& inames, int variable,
                                                                   HEP_MSGR* msgr);

// The governing option of the distinct names; `duplicate` is set (when an
// option was found) to whether its precedence class holds more than one.
PEX_EXPORT const PEX_STRING_OPTION* find_main_string_option(const PEX_INAME_LIST& inames, int variable,
                                                            bool& duplicate);
PEX_EXPORT const PEX_INT_OPTION* find_main_int_option(const PEX_INAME_LIST& inames, int variable, bool& duplicate);
PEX_EXPORT const PEX_BOOL_OPTION* find_main_bool_option(const PEX_INAME_LIST& inames, int variable, bool& duplicate);
PEX_EXPORT const ZAL_OPTION* find_main_location_option(const PEX_INAME_LIST& inames, int variable, bool& duplicate);

// Warning 11696 with an information per listed entry (instance name and
// value text), when more than one is listed and the values differ other
// than in letter case.
PEX_EXPORT void report_duplicate_assignments(const KRB_ATOM_NODE* atom, int variable, HEP_MSGR* msgr,
                                             const ZAL_INSTANCE_NAME* main_iname,
                                             const std::vector<const ZAL_INSTANCE_NAME*>& inames,
                                             const std::vector<std::string>& values);
// The name messages give the atom: a pad's pin name, else the short path of
// its preferred output's instance name.
PEX_EXPORT std::string get_atom_display_name(const KRB_ATOM_NODE* atom);

} // namespace PEX_WOB

namespace PEX {
// The governing boolean option, or null (precedence by section, see above).
PEX_EXPORT const PEX_BOOL_OPTION* get_bool_assignment_for_atom(const KRB_ATOM_NODE* atom, const PEX_INAME_LIST& inames,
                                                               int variable, HEP_MSGR* msgr);
} // namespace PEX
