/*
 * Checks the design's I/O pins against the rules the device defines and writes the outcome as
 * three report tables. Device rules of a known kind become rule objects, which point back to the
 * collector and read the netlist, device and constraints through it. One shared pin list is then
 * passed to each rule, which stores a status per atom id and derives its own status and counts
 * from those. The report only reads these results, so rules must be built first, then evaluated,
 * then written.
 */
#include "periph/pex/pex_io_rule_rpt_collector.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_wob/wob_variable.h"
#include "db_narv/narv_translator.h"
#include "db_zal/zal.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_queries.h"
#include "periph/pex/pex_wob.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_region.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_migration_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <map>

namespace {

constexpr const char* PEX_IO_RULES_SOURCE = "periph/pex/pex_io_rule_rpt_collector";
constexpr int PEX_IO_RULES_VARIABLE_LOCATION = 189;
constexpr int PEX_IO_RULES_VARIABLE_BANK_VCCIO = 658;
constexpr int PEX_IO_RULES_VARIABLE_CURRENT_STRENGTH = 814;
constexpr int PEX_IO_RULES_SECTION_IO_BANK = 23;

bool g_pex_io_rules_banner_1 = false;
bool g_pex_io_rules_banner_2 = false;
bool g_pex_io_rules_banner_3 = false;

// The error carries just the condition text and the source name; the void cast only keeps the line
// argument from counting as unused.
void pex_io_rules_fail(const char* condition, int line) { PEX_INTERNAL_ERROR(condition, PEX_IO_RULES_SOURCE); (void)line; }

// Building a std::string from a null pointer is undefined, so text lookups that may give null pass
// through here and become an empty cell.
std::string pex_io_rules_text(const char* text) { return text != nullptr ? text : ""; }

// When the pad does not define the property, the result is false and the caller's value is left
// untouched, so a default set beforehand stands.
bool pex_io_rules_pad_bool(const DEV_PAD* pad, int item, bool* value)
{
    if (!pad->is_valid_bool_enum(item)) return false;
    *value = pad->get_bool_data(item);
    return true;
}

// ---- the six rules ---------------------------------------------------------

class PEX_NUM_PINS_NOT_EXCEED_LOC_AVAILABLE_INFO : public PEX_IO_RULE_INFO {
public:
    // The tallies are taken once, here, so the collector must already hold its netlist and device.
    // Pins are stored by atom id first and counted from that map, which counts an atom once even
    // if it is visited twice. Atoms 11 and 12 in bank 3 and atom 15 in bank 4 give two pins for
    // bank 3 and one for bank 4.
    PEX_NUM_PINS_NOT_EXCEED_LOC_AVAILABLE_INFO(const DEV_IO_RULE& rule, PEX_IO_RULE_RPT_COLLECTOR* collector)
        : PEX_IO_RULE_INFO(rule, collector)
    {
        PEX_BASE::walk_atoms(collector->get_netlist(), [&](KRB_ATOM_NODE* atom) {
            if (!atom->is_io_pad()) return;
            const int bank = collector->get_bank_id(atom);
            if (bank >= 0) m_pin_bank[atom->get_id()] = bank;
        });
        for (const auto& entry : m_pin_bank) ++m_bank_pins[entry.second];
        // The bank's usable locations: its pads that the device does not
        // mark unbonded.
        const DEV_PAD_INFO* pads = collector->get_device()->get_pad_info();
        for (unsigned int i = 0; i < pads->get_number_of_pads(); ++i) {
            const DEV_PAD* pad = pads->get_pad(i);
            if (pad == nullptr || !pad->is_valid_int_enum(2) || pad->get_int_data(2) < 0) continue;
            // Starts as true so that a pad without property 0 still counts as a location; only a
            // pad whose property reads false is left out.
            bool bonded = true;
            if (pex_io_rules_pad_bool(pad, 0, &bonded) && !bonded) continue;
            ++m_bank_locations[pad->get_int_data(2)];
        }
        if (pads->is_valid_vec_string_enum(0)) m_bank_names = pads->get_vec_string_data(0);
    }
    // Each bank that holds more pins than locations, with both counts.
    std::string get_extra_information() const override
    {
        std::string text;
        for (const auto& [bank, pins] : m_bank_pins) {
            const int locations = available(bank);
            // Equal counts are not listed, in line with check_pin. Five pins on the four locations
            // of a bank named 2A give "Bank 2A: 5 pins, 4 locations available".
            if (pins <= locations) continue;
            // A bank id past the end of the name list is printed as a number, which also covers a
            // device that offers no name list.
            const std::string name = bank < static_cast<int>(m_bank_names.size()) ? m_bank_names[bank]
                                                                                   : std::to_string(bank);
            if (!text.empty()) text += "; ";
            text += "Bank " + name + ": " + std::to_string(pins) + " pins, " + std::to_string(locations) +
                    " locations available";
        }
        return text;
    }
    std::string get_inapplicable_information() const override
    {
        return no_assignments_found(PEX_IO_RULES_VARIABLE_LOCATION);
    }
    // Only pins with a user location are judged, but the tally also holds pads whose bank came
    // from a bank assignment. A bank can therefore be overfull because of pins that are themselves
    // inapplicable.
    bool is_applicable(const KRB_ATOM_NODE* pin) override
    {
        return (pin->is_input() || pin->is_output() || pin->is_bidir()) &&
               m_io_rule_rpt_collector->has_user_location(pin) && m_pin_bank.count(pin->get_id()) != 0;
    }
    DEV_IO_RULE_STATUS_ENUM check_pin(const KRB_ATOM_NODE* pin) override
    {
        pex_hack_banner(g_pex_io_rules_banner_3, PEX_IO_RULES_SOURCE, __LINE__, 77016,
                        "Get number of usable pins from database");
        const auto bank = m_pin_bank.find(pin->get_id());
        if (bank == m_pin_bank.end()) return DEV_IO_RULE_STATUS_UNCHECKED;
        const auto count = m_bank_pins.find(bank->second);
        if (count == m_bank_pins.end()) return DEV_IO_RULE_STATUS_UNCHECKED;
        // The comparison uses bank totals, so the judged pins of one bank all get the same status.
        // With four locations, four pins pass, while a fifth makes every judged pin of that bank
        // fail, not just the last one.
        return count->second > available(bank->second) ? DEV_IO_RULE_STATUS_FAIL : DEV_IO_RULE_STATUS_PASS;
    }

private:
    // A bank without a counted location gives 0, so a single pin in it is enough to fail.
    int available(int bank) const
    {
        const auto it = m_bank_locations.find(bank);
        return it == m_bank_locations.end() ? 0 : it->second;
    }
    std::map<int, int> m_pin_bank;
    std::map<int, int> m_bank_pins;
    std::map<int, int> m_bank_locations;
    std::vector<std::string> m_bank_names;
};

class PEX_CHECK_UNAVAILABLE_LOC_INFO : public PEX_IO_RULE_INFO {
public:
    using PEX_IO_RULE_INFO::PEX_IO_RULE_INFO;
    std::string get_inapplicable_information() const override
    {
        return no_assignments_found(PEX_IO_RULES_VARIABLE_LOCATION);
    }
    // A user location that is not exact yields no global id, so such a pin is inapplicable here
    // rather than unchecked.
    bool is_applicable(const KRB_ATOM_NODE* pin) override
    {
        return (pin->is_input() || pin->is_output() || pin->is_bidir()) &&
               m_io_rule_rpt_collector->has_user_location(pin) && m_io_rule_rpt_collector->get_location_gid(pin) >= 0;
    }
    DEV_IO_RULE_STATUS_ENUM check_pin(const KRB_ATOM_NODE* pin) override
    {
        const DEV_PAD* pad = m_io_rule_rpt_collector->get_pad(pin);
        if (pad == nullptr) return DEV_IO_RULE_STATUS_UNCHECKED;
        bool available = false;
        // A pad that does not define property 0 fails this rule, although the bank tally above
        // counts such a pad as a location.
        if (!pex_io_rules_pad_bool(pad, 0, &available)) return DEV_IO_RULE_STATUS_FAIL;
        return available ? DEV_IO_RULE_STATUS_PASS : DEV_IO_RULE_STATUS_FAIL;
    }
};

class PEX_IO_BANK_SUPPORT_VCCIO_INFO : public PEX_IO_RULE_INFO {
public:
    using PEX_IO_RULE_INFO::PEX_IO_RULE_INFO;
    std::string get_inapplicable_information() const override
    {
        return no_assignments_found(PEX_IO_RULES_VARIABLE_BANK_VCCIO);
    }
    // The same answer for every pin: whether any bank has a VCCIO
    // assignment. Every such bank is judged: the voltage must be one the
    // device's standards use.
    bool is_applicable(const KRB_ATOM_NODE*) override
    {
        const DEV_PAD_INFO* pads = m_io_rule_rpt_collector->get_device()->get_pad_info();
        if (!pads->is_valid_int_enum(4)) pex_io_rules_fail("DEV_PAD_INFO_INT_IO_BANK_COUNT", __LINE__);
        if (!pads->is_valid_vec_string_enum(0)) pex_io_rules_fail("DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES", __LINE__);
        const int num_banks = pads->get_int_data(4);
        const std::vector<std::string>& bank_names = pads->get_vec_string_data(0);
        if (bank_names.size() != static_cast<unsigned int>(num_banks))
            pex_io_rules_fail("bank_names.size() == (unsigned int)num_banks", __LINE__);
        CMP_FACADE* cmp = m_io_rule_rpt_collector->get_env()->get_cmp();
        if (cmp == nullptr) pex_io_rules_fail("cmp_facade != NULL", __LINE__);
        const ZAL_NAMESPACE* cap = cmp->get_cap_inst();
        if (cap == nullptr) pex_io_rules_fail("cap_inst != NULL", __LINE__);
        bool found = false;
        // Starts as true and is combined with each bank's result, so one bad setting decides the
        // rule whatever the other banks hold.
        bool supported = true;
        for (const std::unique_ptr<ZAL_SECTION>& section : cap->sections()) {
            if (section->get_type() != PEX_IO_RULES_SECTION_IO_BANK) continue;
            const ZAL_ASSIGNMENT* assignment = section->find_assignment(PEX_IO_RULES_VARIABLE_BANK_VCCIO);
            if (assignment == nullptr) continue;
            found = true;
            const auto it = std::find(bank_names.begin(), bank_names.end(), section->get_name());
            const int index = it == bank_names.end() ? -1 : static_cast<int>(it - bank_names.begin());
            const std::string& text = assignment->get_value_str();
            const int voltage = kolv_get_dev_voltage_enum_by_string(text.c_str());
            pex_debug_printf("VCCIO voltage for BANK %s is %s", section->get_name().c_str(), text.c_str());
            // The bank name must be known to the device and the text must convert to a non-zero
            // voltage. These tests come first so that a failed conversion does not reach the
            // standards helper.
            const bool ok = index >= 0 && voltage != 0 &&
                            m_io_rule_rpt_collector->get_io_standard_util()->is_io_voltage_supported(
                                static_cast<DEV_VOLTAGE_ENUM>(voltage));
            supported = supported && ok;
        }
        // check_pin only reads this field, so it relies on is_applicable having run before it,
        // which evaluate ensures for each pin. With one good bank setting and one for an unknown
        // bank, found is true and supported is false, so every pin fails.
        m_supported = found && supported;
        return found;
    }
    DEV_IO_RULE_STATUS_ENUM check_pin(const KRB_ATOM_NODE*) override
    {
        return m_supported ? DEV_IO_RULE_STATUS_PASS : DEV_IO_RULE_STATUS_FAIL;
    }

private:
    bool m_supported = false;
};

class PEX_LOC_SUPPORT_IO_STD_INFO : public PEX_IO_RULE_INFO {
public:
    using PEX_IO_RULE_INFO::PEX_IO_RULE_INFO;
    // Pins without an exact location are not filtered out here but come back from check_pin as
    // unchecked. One such pin is enough to keep the whole rule from passing.
    bool is_applicable(const KRB_ATOM_NODE*) override { return true; }
    DEV_IO_RULE_STATUS_ENUM check_pin(const KRB_ATOM_NODE* pin) override
    {
        const DEV_PAD* pad = m_io_rule_rpt_collector->get_pad(pin);
        if (pad == nullptr) return DEV_IO_RULE_STATUS_UNCHECKED;
        if (pad->get_io_standard_descs().empty()) return DEV_IO_RULE_STATUS_FAIL;
        const DEV_IO_STANDARD_ENUM io_standard = HEP_ATOM_IO::get_atom_io_std_using_lof(pin);
        for (const DEV_IO_STANDARD_DESC* desc : pad->get_io_standard_descs())
            if (desc->get_io_standard_enum() == io_standard) return DEV_IO_RULE_STATUS_PASS;
        return DEV_IO_RULE_STATUS_FAIL;
    }
};

class PEX_LOC_SUPPORT_IO_DIR_INFO : public PEX_IO_RULE_INFO {
public:
    using PEX_IO_RULE_INFO::PEX_IO_RULE_INFO;
    bool is_applicable(const KRB_ATOM_NODE*) override { return true; }
    DEV_IO_RULE_STATUS_ENUM check_pin(const KRB_ATOM_NODE* pin) override
    {
        const DEV_PAD* pad = m_io_rule_rpt_collector->get_pad(pin);
        if (pad == nullptr) return DEV_IO_RULE_STATUS_UNCHECKED;
        // A bidirectional pin counts as both driving and receiving, so a block on either direction
        // fails it.
        const bool drives = pin->is_output() || pin->is_bidir();
        const bool receives = pin->is_input() || pin->is_bidir();
        bool supported = true;
        // Shared by the two pad tests below. If a property is missing the helper returns false and
        // the flag is not looked at, so a value left from the first test cannot affect the second.
        bool flag = false;
        if (drives && pex_io_rules_pad_bool(pad, 66, &flag) && flag) supported = false;
        if (receives && pex_io_rules_pad_bool(pad, 67, &flag) && flag) supported = false;
        // Descriptor properties 42 and 43 act like pad properties 66 and 67: true rules out
        // driving or receiving. If the pad has no descriptor for the pin's standard, the pad
        // properties alone decide, and the mismatch itself is left to PEX_LOC_SUPPORT_IO_STD_INFO.
        if (const DEV_IO_STANDARD_DESC* desc =
                pad->get_io_standard_desc_by_enum(HEP_ATOM_IO::get_atom_io_std_using_lof(pin))) {
            if (drives && desc->is_valid_bool_enum(42) && desc->get_bool_data(42)) supported = false;
            if (receives && desc->is_valid_bool_enum(43) && desc->get_bool_data(43)) return DEV_IO_RULE_STATUS_FAIL;
        }
        return supported ? DEV_IO_RULE_STATUS_PASS : DEV_IO_RULE_STATUS_FAIL;
    }
};

class PEX_LOC_SUPPORT_CURRENT_STRENGTH_INFO : public PEX_IO_RULE_INFO {
public:
    using PEX_IO_RULE_INFO::PEX_IO_RULE_INFO;
    std::string get_inapplicable_information() const override
    {
        return no_assignments_found(PEX_IO_RULES_VARIABLE_CURRENT_STRENGTH);
    }
    bool is_applicable(const KRB_ATOM_NODE* pin) override
    {
        if (!pin->is_input() && !pin->is_output() && !pin->is_bidir()) return false;
        const KRB_ATOM_OTERM* oterm = pin->get_preferred_oterm();
        if (oterm == nullptr) pex_io_rules_fail("oterm != NULL", __LINE__);
        // An assignment may sit on the output terminal's name or on the pin's own name, so both
        // are tried, one per query, and the first non-zero strength settles it. The user flag is
        // only there to receive the query's output and does not affect the answer.
        for (ZAL_INSTANCE_NAME* name : {oterm->get_instance_name(), pin->get_instance_name()}) {
            if (name == nullptr) continue;
            PEX_INAME_LIST names{name};
            DEV_CURRENT_STRENGTH_ENUM strength = DEV_CURRENT_STRENGTH_INVALID;
            bool user = false;
            PEX_WOB::get_current_strength_assignment_for_atom(pin, names, strength, nullptr, &user);
            if (strength != 0) return true;
        }
        return false;
    }
    DEV_IO_RULE_STATUS_ENUM check_pin(const KRB_ATOM_NODE* pin) override
    {
        const DEV_PAD* pad = m_io_rule_rpt_collector->get_pad(pin);
        if (pad == nullptr) return DEV_IO_RULE_STATUS_UNCHECKED;
        // Strength is compared only for pins that drive. An input pin with an assignment is thus
        // applicable but passes, provided its pad is known.
        if (!pin->is_output() && !pin->is_bidir()) return DEV_IO_RULE_STATUS_PASS;
        const int strength = m_io_rule_rpt_collector->get_hep_atom_io()->get_current_strength(pin);
        if (strength == DEV_CURRENT_STRENGTH_DEFAULT) return DEV_IO_RULE_STATUS_PASS;
        const DEV_IO_STANDARD_DESC* desc = pad->get_io_standard_desc_by_enum(HEP_ATOM_IO::get_atom_io_std_using_lof(pin));
        // Without a descriptor for the pin's standard there is no strength list to compare with,
        // so this rule passes and leaves the standard to its own rule.
        if (desc == nullptr) return DEV_IO_RULE_STATUS_PASS;
        const auto& set = desc->get_current_set();
        // A descriptor with an empty list accepts no explicit strength; the default strength has
        // already passed above.
        if (set.empty()) return DEV_IO_RULE_STATUS_FAIL;
        return std::find(set.begin(), set.end(), strength) != set.end() ? DEV_IO_RULE_STATUS_PASS
                                                                        : DEV_IO_RULE_STATUS_FAIL;
    }
};

} // namespace

// ---- the rule base -----------------------------------------------------------

PEX_IO_RULE_INFO::PEX_IO_RULE_INFO(const DEV_IO_RULE& rule, PEX_IO_RULE_RPT_COLLECTOR* collector)
    : m_io_rule_rpt_collector(collector), m_kind(rule.get_io_rule_enum())
{
    // A device rule need not define all of these properties. Each is read only if valid, and a
    // missing one leaves the member at its initial value.
    if (rule.is_valid_string_enum(0)) m_identifier = rule.get_string_data(0);
    if (rule.is_valid_string_enum(1)) m_description = rule.get_string_data(1);
    if (rule.is_valid_int_enum(1)) m_category = rule.get_int_data(1);
    if (rule.is_valid_int_enum(2)) m_severity = rule.get_int_data(2);
    if (rule.is_valid_int_enum(3)) m_area = rule.get_int_data(3);
}

PEX_IO_RULE_INFO::~PEX_IO_RULE_INFO() = default;

std::string PEX_IO_RULE_INFO::no_assignments_found(int variable) const
{
    // The qualified call runs the base version directly, for its status check alone. An
    // unqualified call would reach the override that called this method and recurse without end.
    PEX_IO_RULE_INFO::get_inapplicable_information();
    return "No " + wob_get_variable_ui_name_string(variable) + " assignments found.";
}

// May be called only once evaluate has settled on the inapplicable status; any other status is
// raised as an error. Overrides keep this rule by going through no_assignments_found.
std::string PEX_IO_RULE_INFO::get_inapplicable_information() const
{
    if (m_status != DEV_IO_RULE_STATUS_INAPPLICABLE) pex_io_rules_fail("m_status == DEV_IO_RULE_STATUS_INAPPLICABLE", __LINE__);
    return "";
}

// A rule that works with victims and attackers has to override this, because the base version
// raises an error for any real pin as well as for a rule that does not use them.
bool PEX_IO_RULE_INFO::is_victim(const KRB_ATOM_NODE* pin) const
{
    if (!is_victim_attacker_applicable()) pex_io_rules_fail("this->is_victim_attacker_applicable()", __LINE__);
    if (pin != nullptr) pex_io_rules_fail("io_atom == NULL", __LINE__);
    return false;
}

// By default the relation is symmetric: a pin that is a victim is also an attacker. A rule that
// tells the two apart must override both methods.
bool PEX_IO_RULE_INFO::is_attacker(const KRB_ATOM_NODE* pin) const { return is_victim(pin); }

bool PEX_IO_RULE_INFO::is_applicable(const KRB_ATOM_NODE* pin)
{
    if (pin == nullptr) pex_io_rules_fail("io_atom != NULL", __LINE__);
    if (!is_victim_attacker_applicable()) pex_io_rules_fail("this->is_victim_attacker_applicable()", __LINE__);
    // The scan runs once, on the first call, and its result is kept, so the collector's pin list
    // must be complete by then. It stops early once one pin of each sort has been found.
    if (!m_victims_known) {
        for (const KRB_ATOM_NODE* p : m_io_rule_rpt_collector->get_pins()) {
            m_has_victim = m_has_victim || is_victim(p);
            m_has_attacker = m_has_attacker || is_attacker(p);
            if (m_has_victim && m_has_attacker) break;
        }
        m_victims_known = true;
    }
    // A pin matters only if its counterpart exists somewhere in the design. One victim and no
    // attacker leaves that victim inapplicable, while a pin that is both counts as its own
    // counterpart.
    if (is_victim(pin)) return m_has_attacker;
    if (is_attacker(pin)) return m_has_victim;
    return false;
}

// The first loop gives each pin a status and the second turns the stored statuses into counts and
// one overall status. It is meant to run once per rule, since the counts are added to and not
// reset.
void PEX_IO_RULE_INFO::evaluate(const std::vector<KRB_ATOM_NODE*>& pins)
{
    before_pin_checks(pins);
    for (const KRB_ATOM_NODE* pin : pins) {
        // Applicability must be asked first: check_pin may use state that is_applicable sets up,
        // and it is skipped for pins the rule does not concern. The hook that follows runs for
        // those pins too.
        const DEV_IO_RULE_STATUS_ENUM status = is_applicable(pin) ? check_pin(pin) : DEV_IO_RULE_STATUS_INAPPLICABLE;
        after_pin_check(pin);
        // If an atom id appears twice, the first status is kept and the id enters the order list
        // once, so the counts stay in step with the map.
        if (m_io_rule_status_map.emplace(pin->get_id(), status).second) m_pin_order.push_back(pin->get_id());
    }
    if (m_io_rule_status_map.empty()) pex_io_rules_fail("!m_io_rule_status_map.empty()", __LINE__);
    bool any_fail = false, any_unchecked = false, any_pass = false;
    for (int id : m_pin_order) {
        const DEV_IO_RULE_STATUS_ENUM status = m_io_rule_status_map[id];
        if (status == DEV_IO_RULE_STATUS_INVALID) pex_io_rules_fail("pin_status != DEV_IO_RULE_STATUS_INVALID", __LINE__);
        switch (status) {
        case DEV_IO_RULE_STATUS_PASS: ++m_num_passed; any_pass = true; break;
        case DEV_IO_RULE_STATUS_FAIL: ++m_num_failed; any_fail = true; break;
        case DEV_IO_RULE_STATUS_UNCHECKED: ++m_num_unchecked; any_unchecked = true; break;
        case DEV_IO_RULE_STATUS_INAPPLICABLE: ++m_num_inapplicable; break;
        default: break;
        }
    }
    // The worst result wins, in the order fail, unchecked, pass. Three passes and one unchecked
    // pin give unchecked, and a single fail outweighs both. The rule is inapplicable only if no
    // pin produced any of the three.
    m_status = any_fail        ? DEV_IO_RULE_STATUS_FAIL
               : any_unchecked ? DEV_IO_RULE_STATUS_UNCHECKED
               : any_pass      ? DEV_IO_RULE_STATUS_PASS
                               : DEV_IO_RULE_STATUS_INAPPLICABLE;
}

// A pin that was not evaluated gives INVALID, which cannot be mistaken for a result because
// evaluate raises an error if a check returns it.
DEV_IO_RULE_STATUS_ENUM PEX_IO_RULE_INFO::get_pin_status(const KRB_ATOM_NODE* pin) const
{
    const auto it = m_io_rule_status_map.find(pin->get_id());
    return it == m_io_rule_status_map.end() ? DEV_IO_RULE_STATUS_INVALID : it->second;
}

// ---- the collector -----------------------------------------------------------

PEX_IO_RULE_RPT_COLLECTOR::PEX_IO_RULE_RPT_COLLECTOR()
{
    m_env = MARKU_ENV::exists() ? MARKU_ENV::get() : nullptr;
    if (m_env == nullptr) pex_io_rules_fail("marku_env != NULL", __LINE__);
    m_device = YUST_UTILITY::get_current_device();
    if (m_device == nullptr) pex_io_rules_fail("dev_device != NULL", __LINE__);
    m_netlist = m_env->get_netlist();
    // The helper is created for the base family of the device's family, and the member takes
    // ownership of the raw pointer returned.
    m_hep_atom_io.reset(
        HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_MANAGER().get_base_family_enum(m_device->get_family_enum()), false));
    m_io_standard_util = std::make_unique<PEX_IO_STANDARD_UTIL>();
}

PEX_IO_RULE_RPT_COLLECTOR::~PEX_IO_RULE_RPT_COLLECTOR() = default;

// The flags belong to the source file and not to a collector, so they outlast each instance and
// have to be cleared by hand between tests.
void PEX_IO_RULE_RPT_COLLECTOR::reset_for_test()
{
    g_pex_io_rules_banner_1 = g_pex_io_rules_banner_2 = g_pex_io_rules_banner_3 = false;
}

void PEX_IO_RULE_RPT_COLLECTOR::build_rules()
{
    for (const DEV_IO_RULE* rule : m_device->get_pad_info()->get_io_rules()) {
        // Rule kinds without a case here are dropped and appear in none of the tables. Each object
        // keeps the pointer to this collector, so the collector must outlive its rules and stay at
        // the same address.
        switch (static_cast<int>(rule->get_io_rule_enum())) {
        case 0: m_rules.push_back(std::make_unique<PEX_NUM_PINS_NOT_EXCEED_LOC_AVAILABLE_INFO>(*rule, this)); break;
        case 3: m_rules.push_back(std::make_unique<PEX_IO_BANK_SUPPORT_VCCIO_INFO>(*rule, this)); break;
        case 6: m_rules.push_back(std::make_unique<PEX_CHECK_UNAVAILABLE_LOC_INFO>(*rule, this)); break;
        case 8: m_rules.push_back(std::make_unique<PEX_LOC_SUPPORT_IO_STD_INFO>(*rule, this)); break;
        case 9: m_rules.push_back(std::make_unique<PEX_LOC_SUPPORT_IO_DIR_INFO>(*rule, this)); break;
        case 10: m_rules.push_back(std::make_unique<PEX_LOC_SUPPORT_CURRENT_STRENGTH_INFO>(*rule, this)); break;
        default: break;
        }
    }
    // Rules of one category keep their device order.
    std::stable_sort(m_rules.begin(), m_rules.end(),
                     [](const auto& a, const auto& b) { return a->get_category() < b->get_category(); });
}

void PEX_IO_RULE_RPT_COLLECTOR::collect_pins_and_evaluate()
{
    // This list fixes which pins are judged and the row order of the matrix. Reserved and
    // programming pins are left out here, though the bank tally and the disclaimer rows walk the
    // netlist with their own filters.
    PEX_BASE::walk_atoms(m_netlist, [&](KRB_ATOM_NODE* atom) {
        if (atom->is_pin() && !m_hep_atom_io->is_reserved_as(atom, 3) && !m_hep_atom_io->is_programming_io_atom(atom))
            m_pins.push_back(atom);
    });
    // Evaluating without pins would raise the empty-map error in evaluate, so a design with none
    // leaves the rules with no statuses or counts added.
    if (m_pins.empty()) return;
    // Done for all pins before the first rule runs, so an out-of-range standard is raised as an
    // error before a rule compares it with a pad's descriptors.
    for (const KRB_ATOM_NODE* pin : m_pins)
        if (HEP_ATOM_IO::get_atom_io_std_using_lof(pin) >= DEV_IO_STANDARD_MAX)
            pex_io_rules_fail("Illegal I/O standard found", __LINE__);
    pex_hack_banner(g_pex_io_rules_banner_1, PEX_IO_RULES_SOURCE, __LINE__, 66820,
                    "Need to implement callback to GANDE_CLOCK_REGION_CHECKER");
    for (const auto& rule : m_rules) rule->evaluate(m_pins);
    pex_hack_banner(g_pex_io_rules_banner_2, PEX_IO_RULES_SOURCE, __LINE__, 66820,
                    "Need to implement callback to GANDE_CLOCK_REGION_CHECKER");
}

// A device without migration data and one with an empty part list are treated alike. The answer
// decides whether the rules table has a device column, so header and rows must use the same one.
bool PEX_IO_RULE_RPT_COLLECTOR::has_migration_parts() const
{
    const DEV_MIGRATION_INFO* migration = m_device->get_migration_info();
    return migration != nullptr && !migration->get_migratable_part_names().empty();
}

bool PEX_IO_RULE_RPT_COLLECTOR::has_user_location(const KRB_ATOM_NODE* pin) const
{
    MARKU_LOCATION_CONSTRAINTS* constraints = m_env->location_constraints();
    return constraints != nullptr && constraints->has_user_hard_constraint(pin);
}

// Returns -1 when there is no exact user location. The signed 64-bit result keeps that apart from
// any 32-bit unsigned id: 3000000000 would turn negative in a 32-bit int but stays positive here.
long long PEX_IO_RULE_RPT_COLLECTOR::get_location_gid(const KRB_ATOM_NODE* pin) const
{
    MARKU_LOCATION_CONSTRAINTS* constraints = m_env->location_constraints();
    if (constraints == nullptr || !constraints->is_user_hard_constraint_exact(pin)) return -1;
    // The framework's location of the constraint carries the global id.
    ZUD_REGION_CONSTRAINT region;
    constraints->get_atom_region_constraint(pin, region);
    // A payload of zero or more is the id itself. Otherwise the id is worked out from the
    // coordinates below.
    if (region.location() != nullptr && region.location()->payload() >= 0) return region.location()->payload();
    int x = -1, y = -1, sub = -1;
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
    constraints->get_user_hard_location(pin, x, y, sub, element);
    // Coordinates are converted only for this element type; an exact location on any other element
    // counts as no location.
    if (element != 649) return -1;
    const DEV_DIE_INFO* die = m_device->get_die_info();
    if (die == nullptr) pex_io_rules_fail("molp_die_info != NULL", __LINE__);
    const unsigned int gid = die->get_global_id(DEV_LOCATION(x, y, DEV_LOCATION_SUB_LOC, sub), element);
    // The illegal id must become -1, since get_pad would otherwise take it as a real id and look
    // it up.
    return gid == DEV_ILLEGAL_GLOBAL_ID ? -1 : static_cast<long long>(gid);
}

// Null means that no exact location or no matching pad was found. The rules report that as
// unchecked, and get_bank_id falls back to the bank assignment.
const DEV_PAD* PEX_IO_RULE_RPT_COLLECTOR::get_pad(const KRB_ATOM_NODE* pin) const
{
    const long long gid = get_location_gid(pin);
    return gid < 0 ? nullptr : m_device->get_pad_info()->get_pad_by_global_id(static_cast<unsigned int>(gid));
}

// Tries three sources in turn: the bank of the pad at the pin's exact location, the translated
// bank assignment, and the assigned name's place in the device's name list. An exact location
// therefore outranks a bank assignment, and -1 means no bank.
int PEX_IO_RULE_RPT_COLLECTOR::get_bank_id(const KRB_ATOM_NODE* pin) const
{
    if (const DEV_PAD* pad = get_pad(pin))
        if (pad->is_valid_int_enum(2) && pad->get_int_data(2) >= 0) return pad->get_int_data(2);
    std::string bank_name;
    if (!PEX_WOB::get_iobank_location_assignment_for_atom(pin, bank_name, nullptr))
        pex_io_rules_fail("PEX_WOB::get_iobank_location_assignment_for_atom(atom, bank_name, NULL)", __LINE__);
    // An empty name after a successful query means that no bank is assigned, which is a normal
    // case and not an error.
    if (bank_name.empty()) return -1;
    // The bank's location ("IOBANK_2A") holds its id as first coordinate.
    NARV_LOCATION location;
    if (NARV_TRANSLATOR(*m_device).translate_location(bank_name, location) == NARV_STATUS_OK &&
        location.element == DEV_ELEMENT_IO_BANK && location.first.get_x() >= 0)
        return location.first.get_x();
    // When the translation gives no bank, the name's index serves as the id. A name found third in
    // the list gives 2, matching how the location rule turns an id back into a name.
    const DEV_PAD_INFO* pads = m_device->get_pad_info();
    if (!pads->is_valid_vec_string_enum(0)) return -1;
    const std::vector<std::string>& names = pads->get_vec_string_data(0);
    const auto it = std::find(names.begin(), names.end(), bank_name);
    if (it == names.end()) return -1;
    return static_cast<int>(it - names.begin());
}

// Takes over the raw table pointer, which callers release from their unique_ptr. After the call a
// caller must not use or delete the table.
void PEX_IO_RULE_RPT_COLLECTOR::replace_in_report(KUB_TABLE_OBJECT* table) const
{
    CMP_FACADE* cmp = m_env->get_cmp();
    KUB_REPORT* report = cmp != nullptr ? cmp->get_report() : nullptr;
    if (report == nullptr) {
        // The caller has already given up ownership, so the table is freed here before the error
        // is raised; otherwise it would leak.
        delete table;
        pex_io_rules_fail("cmp_facade != NULL", __LINE__);
    }
    KUB_FOLDER_OBJECT* folder = report->get_current_folder();
    // The entry of the same name is removed before the new one is added, so that a repeated run
    // replaces the table instead of adding a second one.
    folder->remove_object_from_list(table->get_name());
    folder->add_object_to_list(table);
}

// Adds up to four rows telling the reader about rule groups that have no rows of their own. One
// walk over the whole netlist gathers the flags, so atoms outside the judged pin list can also
// trigger a row.
void PEX_IO_RULE_RPT_COLLECTOR::add_disclaimer_rows(KUB_TABLE_OBJECT* table) const
{
    bool lvds = false, memory = false, oct = false, transceiver = false;
    PEX_BASE::walk_atoms(m_netlist, [&](KRB_ATOM_NODE* atom) {
        // Tested ahead of the pin filter so that an atom which is not a pin can still set it.
        if (atom->is_hssi()) transceiver = true;
        if (!atom->is_pin()) return;
        const DEV_IO_STANDARD_ENUM io_standard = HEP_ATOM_IO::get_atom_io_std_using_lof(atom);
        // The range test comes first so that the helper is asked only about standards between 0
        // and the maximum, both excluded.
        if (io_standard > 0 && io_standard < DEV_IO_STANDARD_MAX && m_io_standard_util->is_differential(io_standard))
            lvds = true;
        bool a = false, b = false;
        // Both properties have to be readable and at least one of them true.
        if (hep_lof_get_bool_data(atom, 111, &a) && hep_lof_get_bool_data(atom, 112, &b) && (a || b)) memory = true;
        const int in = m_hep_atom_io->get_input_oct_impedance(atom);
        const int out = m_hep_atom_io->get_output_oct_impedance(atom);
        // Zero, a negative value and the explicit OFF value all mean that no termination is in
        // use, so either direction needs a value beyond these to set the flag.
        if ((in > 0 && in != DEV_OCT_IMPEDANCE_MATCHING_OFF) || (out > 0 && out != DEV_OCT_IMPEDANCE_MATCHING_OFF))
            oct = true;
    });
    const bool migration = has_migration_parts();
    const auto row = [&](const char* description, int area) {
        std::vector<std::string> cells = {"", "", "Disclamer", description, "None", ""};
        // The optional device cell goes between information and area, the same place it takes in
        // the header built by write_report.
        if (migration) cells.push_back("ALL");
        cells.push_back(pex_io_rules_text(kolv_get_user_string(static_cast<DEV_IO_RULE_AREA_ENUM>(area))));
        table->add_row(kub_create_row(cells));
    };
    if (lvds) row("LVDS rules are checked but not reported.", 1);
    if (memory) row("Memory interface related rules are checked but not reported.", 2);
    if (oct) row("OCT rules are checked but not reported.", 3);
    if (transceiver) row("Transceiver block related rules are checked but not reported.", 4);
}

// Fills the rules table, the pin matrix and the summary in turn, handing each to the report before
// the next is begun. All three follow the order of m_rules, and nothing is evaluated here.
void PEX_IO_RULE_RPT_COLLECTOR::write_report()
{
    const bool migration = has_migration_parts();
    auto rules = std::make_unique<KUB_TABLE_OBJECT>(KUB_IO_RULES_TABLE_NAME);
    std::vector<std::string> header = {KUB_TBLHDR_IO_RULE_STATUS,      KUB_TBLHDR_IO_RULE_ID,
                                       KUB_TBLHDR_IO_RULE_CATEGORY,    KUB_TBLHDR_IO_RULE_DESCRIPTION,
                                       KUB_TBLHDR_IO_RULE_SEVERITY,    KUB_TBLHDR_IO_RULE_INFORMATION};
    if (migration) header.push_back(KUB_TBLHDR_IO_RULE_DEVICE);
    header.push_back(KUB_TBLHDR_IO_RULE_AREA);
    header.push_back(KUB_TBLHDR_IO_RULE_EXTRA_INFORMATION);
    rules->add_row(kub_create_row(header));
    for (const auto& rule : m_rules) {
        // The cells must stay in header order. The inapplicable text is fetched only for that
        // status, because asking for it in any other raises an error; otherwise the text gives the
        // number of failed pins, so a passing rule reads "0 such failures found."
        std::vector<std::string> cells = {
            pex_io_rules_text(kolv_get_debug_string(rule->get_status())), rule->get_identifier(),
            pex_io_rules_text(kolv_get_user_string(static_cast<DEV_IO_RULE_CATEGORY_ENUM>(rule->get_category()))),
            rule->get_description(),
            pex_io_rules_text(kolv_get_user_string(static_cast<DEV_IO_RULE_SEVERITY_ENUM>(rule->get_severity()))),
            rule->get_status() == DEV_IO_RULE_STATUS_INAPPLICABLE
                ? rule->get_inapplicable_information()
                : std::to_string(rule->get_num_failed()) + " such failures found."};
        // The cell is added even when it is blank, since leaving it out would shift the area and
        // extra information one column to the left.
        if (migration) cells.push_back(rule->get_status() == DEV_IO_RULE_STATUS_FAIL ? "ALL" : "");
        cells.push_back(pex_io_rules_text(kolv_get_user_string(static_cast<DEV_IO_RULE_AREA_ENUM>(rule->get_area()))));
        cells.push_back(rule->get_extra_information());
        rules->add_row(kub_create_row(cells));
    }
    // Added after the rules so that the disclaimers close the table, and before release, while the
    // pointer still owns it.
    add_disclaimer_rows(rules.get());
    replace_in_report(rules.release());

    auto matrix = std::make_unique<KUB_TABLE_OBJECT>(KUB_IO_RULES_MATRIX_TABLE_NAME);
    std::vector<std::string> top = {"Pin/Rules"};
    for (const auto& rule : m_rules) top.push_back(rule->get_identifier());
    matrix->add_row(kub_create_row(top));
    // The member pointer picks which counter fills the row. Cells run in m_rules order, the same
    // as the identifiers in the top row, so each total stands under its rule.
    const auto totals = [&](const char* label, int (PEX_IO_RULE_INFO::*count)() const) {
        std::vector<std::string> cells = {label};
        for (const auto& rule : m_rules) cells.push_back(std::to_string(((*rule).*count)()));
        matrix->add_row(kub_create_row(cells));
    };
    totals("Total Pass", &PEX_IO_RULE_INFO::get_num_passed);
    totals("Total Unchecked", &PEX_IO_RULE_INFO::get_num_unchecked);
    totals("Total Inapplicable", &PEX_IO_RULE_INFO::get_num_inapplicable);
    totals("Total Fail", &PEX_IO_RULE_INFO::get_num_failed);
    // One row per judged pin, in the order collected. Without pins the matrix holds just the
    // header and the four total rows.
    for (const KRB_ATOM_NODE* pin : m_pins) {
        std::vector<std::string> cells = {PEX::get_io_name_string(pin)};
        for (const auto& rule : m_rules) cells.push_back(pex_io_rules_text(kolv_get_user_string(rule->get_pin_status(pin))));
        matrix->add_row(kub_create_row(cells));
    }
    replace_in_report(matrix.release());

    auto summary = std::make_unique<KUB_TABLE_OBJECT>(KUB_IO_RULES_SUMMARY_TABLE_NAME);
    summary->add_row(kub_create_row({KUB_TBLHDR_IO_RULE_SUMMARY_STATISTIC, KUB_TBLHDR_IO_RULE_SUMMARY_COUNT}));
    // Counts rules by overall status, not pins. Six evaluated rules with four passed, one failed
    // and one unchecked give 6, 4, 1, 1 and 0; the last four add up to the first because evaluate
    // sets one of these four statuses.
    const auto count_status = [&](DEV_IO_RULE_STATUS_ENUM status) {
        return std::to_string(std::count_if(m_rules.begin(), m_rules.end(),
                                            [&](const auto& r) { return r->get_status() == status; }));
    };
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Total I/O Rules", std::to_string(m_rules.size())},
        {"Number of I/O Rules Passed", count_status(DEV_IO_RULE_STATUS_PASS)},
        {"Number of I/O Rules Failed", count_status(DEV_IO_RULE_STATUS_FAIL)},
        {"Number of I/O Rules Unchecked", count_status(DEV_IO_RULE_STATUS_UNCHECKED)},
        {"Number of I/O Rules Inapplicable", count_status(DEV_IO_RULE_STATUS_INAPPLICABLE)},
    };
    for (const auto& [label, value] : lines) summary->add_row(kub_create_row(std::vector<std::string>{label, value}));
    replace_in_report(summary.release());
}
