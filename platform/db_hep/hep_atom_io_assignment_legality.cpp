/*
 * Walks the sections of a project's assignment namespace and, for each assignment whose variable
 * is in a small table, first resolves the target to a pin atom and then tests the value text by
 * the kind the table gives. A target that resolves to no pin is reported and its value is not
 * looked at, so one assignment yields at most one error. The walk continues after an error, and
 * the result flag only ever goes from true to false.
 */
#include "db_hep/hep_atom_io_assignment_legality.h"

#include "h/veltrim_name_limit.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_legality_rule.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "kfm_msg/msg.h"
#include "vlg_kolv/kolv.h"

#include <charconv>
#include <string>
#include <vector>

namespace {

enum HEP_ASGN_VALUE_KIND {
    HEP_ASGN_IO_STANDARD,
    HEP_ASGN_STRENGTH,
    HEP_ASGN_TERMINATION,
    HEP_ASGN_ON_OFF,
    HEP_ASGN_PULL,
    HEP_ASGN_SLEW
};

struct HEP_ASGN_IO_VARIABLE {
    int variable;
    HEP_ASGN_VALUE_KIND kind;
};

// The check skips a variable without a row here. Each code should appear once, because the lookup
// does not stop at a match and a later row would win.
const HEP_ASGN_IO_VARIABLE k_hep_asgn_io_variables[] = {
    {839, HEP_ASGN_IO_STANDARD}, {814, HEP_ASGN_STRENGTH}, {985, HEP_ASGN_TERMINATION}, {986, HEP_ASGN_TERMINATION},
    {967, HEP_ASGN_PULL},        {968, HEP_ASGN_PULL},   {1104, HEP_ASGN_ON_OFF},     {2005, HEP_ASGN_SLEW},
};

// Changes only ASCII a to z, whatever the locale, so "On" and "on" both compare as "ON".
std::string hep_asgn_upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

bool hep_asgn_value_ok(HEP_ASGN_VALUE_KIND kind, const std::string& value)
{
    switch (kind) {
    case HEP_ASGN_IO_STANDARD: return kolv_exists_dev_io_standard_enum_by_string(value.c_str());
    case HEP_ASGN_STRENGTH: return kolv_exists_dev_current_strength_enum_by_string(value.c_str());
    case HEP_ASGN_TERMINATION: return kolv_exists_dev_oct_impedance_matching_enum_by_string(value.c_str());
    case HEP_ASGN_ON_OFF: {
        const std::string v = hep_asgn_upper(value);
        return v == "ON" || v == "OFF" || v == "TRUE" || v == "FALSE";
    }
    case HEP_ASGN_PULL: {
        // On or off, or the pad's bit-level drive strength: a string of 0s
        // and 1s whose length the periphery checks against the part.
        if (hep_asgn_value_ok(HEP_ASGN_ON_OFF, value)) return true;
        // "0110" passes and "012" fails. The empty test is needed because find_first_not_of also
        // returns npos for an empty string.
        return !value.empty() && value.find_first_not_of("01") == std::string::npos;
    }
    case HEP_ASGN_SLEW: {
        int slew = -1;
        const char* end = value.data() + value.size();
        // The parse stops at the first character that is not part of the number, so "2x" gives 2
        // with at short of end and is refused. "4" and "-1" parse completely and fail on the range
        // instead; an empty value sets error.
        auto [at, error] = std::from_chars(value.data(), end, slew);
        return error == std::errc() && at == end && slew >= 0 && slew <= 3;
    }
    }
    // Reached only by a kind without a case above, so a new kind refuses every value until it gets
    // one.
    return false;
}

void hep_asgn_post(unsigned id, const char* format, const std::string& a, const std::string& b, const std::string& c)
{
    MSG_E msg;
    msg.fill_args(format, a, b, c);
    msg.set_id(id);
    msg.post();
}

} // namespace

bool HEP_ATOM_IO_ASSIGNMENT_LEGALITY::check_legality(const CMP_FACADE* cmp, const KRB_ATOM_NETLIST* netlist)
{
    ZAL_NAMESPACE* ns = cmp != nullptr ? cmp->get_cap_inst() : nullptr;
    if (ns == nullptr || netlist == nullptr) return true;
    bool ok = true;
    // Sections nest; walk them without recursion.
    std::vector<const ZAL_SECTION*> pending;
    // The stack borrows raw pointers that the namespace's sections own, so the sections must stay
    // unchanged during the walk. The last section pushed is visited first, which sets the order of
    // the messages.
    for (const auto& section : ns->sections()) pending.push_back(section.get());
    while (!pending.empty()) {
        const ZAL_SECTION* section = pending.back();
        pending.pop_back();
        for (const auto& sub : section->sections()) pending.push_back(sub.get());
        for (const auto& assignment : section->assignments()) {
            const int variable = assignment->get_wob_type();
            const HEP_ASGN_IO_VARIABLE* io = nullptr;
            for (const HEP_ASGN_IO_VARIABLE& v : k_hep_asgn_io_variables)
                if (v.variable == variable) io = &v;
            if (io == nullptr) continue;
            const std::string& target = assignment->get_target_str();
            const std::string name = wob_get_variable_user_name(variable);
            // An empty target is passed over as well, without an error.
            if (target.empty() || target.find_first_of("*?") != std::string::npos) continue;
            // The pin the assignment names, or, for one whose options moved
            // onto a pin made for it, the pin its options now apply to.
            const auto is_pin = [](const KRB_ATOM_NODE* a) { return a != nullptr && (a->is_io_pad() || a->is_pin()); };
            const KRB_ATOM_NODE* atom = netlist->get_atom(target, KRB_TRAVERSE::FULL_HIERARCHICAL);
            // The pin test comes first in the loop, so a pin found by the target's own name is
            // never replaced, and the first option that leads to a pin ends the search. What the
            // last option gives is tested after the loop.
            for (const auto& option : assignment->options()) {
                if (is_pin(atom)) break;
                if (const ZAL_INSTANCE_NAME* applied = option->cast_target_to_iname())
                    atom = netlist->get_atom(applied->get_short_hpath(0), KRB_TRAVERSE::FULL_HIERARCHICAL);
            }
            if (!is_pin(atom)) {
                hep_asgn_post(HEP_MSG_ASSIGNMENT_NO_SUCH_PIN,
                              "Assignment %1!s! = \"%2!s!\" targets \"%3!s!\", which is not a pin of the "
                              "design/EHEP_IO_ASSIGNMENT_NO_SUCH_PIN",
                              name, veltrim_shown(assignment->get_value_str()), veltrim_shown(target));
                ok = false;
                continue;
            }
            if (!hep_asgn_value_ok(io->kind, assignment->get_value_str())) {
                // The arguments go in as name, value, target; the numbered placeholders let this
                // text show the target before the value.
                hep_asgn_post(HEP_MSG_ASSIGNMENT_BAD_VALUE,
                              "Assignment %1!s! of pin \"%3!s!\" has the value \"%2!s!\", which the variable does not "
                              "accept/EHEP_IO_ASSIGNMENT_BAD_VALUE",
                              name, veltrim_shown(assignment->get_value_str()), veltrim_shown(target));
                ok = false;
            }
        }
    }
    return ok;
}
