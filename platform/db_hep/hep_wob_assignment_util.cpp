/*
 * Collects the enumeration values that a variable's options give a terminal's name, and pairs each
 * with the terminal it applies to. Results are appended, so entries already in the list stay.
 */
#include "db_hep/hep_wob_assignment_util.h"

#include "db_krb_atom/krb_atom_oterm.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal.h"

void HEP_WOB_ASSIGNMENT_UTIL::get_wob_assignments(WOB_VARIABLE_TYPE_ENUM variable, bool inherit,
                                                  const std::vector<const KRB_ATOM_OTERM*>& candidates,
                                                  const KRB_ATOM_OTERM* terminal, HEP_WOB_ASSIGNMENT_LIST& out)
{
    const ZAL_INSTANCE_NAME* name = terminal != nullptr ? terminal->get_instance_name() : nullptr;
    if (name == nullptr) return;
    for (const ZAL_OPTION* option : ZAL_OPTION::get_multi_options(name, variable, ZAL_PROCESSING_NONE, inherit)) {
        int value = option->get_enum_value();
        if (value == WOB_ENUM_VALUE_INVALID) continue;
        const ZAL_OPTION_TARGET* from = option->get_from_target();
        if (from == nullptr) {
            out.emplace_back(terminal, value);
            continue;
        }
        for (const KRB_ATOM_OTERM* candidate : candidates) {
            // Names match by object identity, not by text. The first match ends the search, so a
            // candidate listed twice gives one pair, and an option without a match adds nothing.
            if (candidate != nullptr && candidate->get_instance_name() == from) {
                out.emplace_back(candidate, value);
                break;
            }
        }
    }
}
