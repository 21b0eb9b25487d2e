// Programming pins of the devices configured through a secure device
// manager (SDM): MSEL pads, the SDM_IO pins the user asked for, the
// OSC_CLK_1 pad and the pads of the configuration scheme (AS x1, AS x4,
// AVST x8, x16, x32).
#include "periph/pex/pex_reserve_pin_op.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_values.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_factory.h"
#include "kfm_msg/msg_registrar.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_msg.h"
#include "periph_marku/marku_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_yust/yust_utility.h"

#include <memory>

namespace {

constexpr const char* PEX_RPG_SOURCE = "periph/pex/pex_reserve_pin_op_gen2";
constexpr const char* PEX_RPG_SUMMARY = "RESERVE_PROGRAMMING_PINS:       ";
constexpr unsigned PEX_RPG_NAME_FLAG_INTERNAL = 0x10000000u;

// The ids and types are matched by position, and the registrar is given their length as the
// literal 2. A new message needs an entry in both arrays and a higher count.
constexpr unsigned int PEX_RPG_MSG_IDS[] = {12628, 12629};
constexpr MSG_POST_TYPE PEX_RPG_MSG_TYPES[] = {MSG_POST_ERROR, MSG_POST_ERROR};
const MSG_ID_REGISTRAR s_pex_rpg_registrar(PEX_RPG_MSG_IDS, PEX_RPG_MSG_TYPES, 2, "PEX");

// A flag that is not valid for the pad reads as false; the validity test has to come before the
// value is fetched.
bool pex_rpg_flag(const DEV_PAD* pad, int flag) { return pad->is_valid_bool_enum(flag) && pad->get_bool_data(flag); }

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool pex_rpg_starts(const std::string& t, const std::string& k) { return t.rfind(k, 0) == 0; }
// The text at the fourth character, after a three-character prefix such as
// "F1_".
bool pex_rpg_at3(const std::string& t, const std::string& k) { return t.size() >= k.size() + 3 && t.compare(3, k.size(), k) == 0; }
bool pex_rpg_has(const std::string& t, const std::string& k) { return t.find(k) != std::string::npos; }
// Accepts both plain and prefixed names: for "MSEL" both "MSEL0" and "F1_MSEL0" match. The three
// characters in front are not checked.
bool pex_rpg_starts_or_at3(const std::string& t, const char* k) { return pex_rpg_starts(t, k) || pex_rpg_at3(t, k); }
bool pex_rpg_is_avst_ready(const std::string& t)
{
    // The whole name must match, unlike the prefix tests above. The length 13 is three prefix
    // characters plus the ten of "AVST_READY", so a longer name with a suffix is refused.
    return t == "AVST_READY" || (t.size() == 13 && t.compare(3, std::string::npos, "AVST_READY") == 0);
}

} // namespace

MSG_E* pex_msg_reserve_pin_no_pad_for_function(const std::string& pin)
{
    return msg_make_error(12628, "Can't reserve pin %1!s! because the device has no pad for it/"
                                 "EPEX_RESERVE_PIN_NO_PAD_FOR_FUNCTION",
                          pin);
}

MSG_E* pex_msg_reserve_pin_in_unreserved_avst_group(const std::string& pin)
{
    return msg_make_error(12629, "Can't reserve pin %1!s! because its pad belongs to an AVST pin group that is not "
                                 "reserved/EPEX_RESERVE_PIN_IN_UNRESERVED_AVST_GROUP",
                          pin);
}

// Carries the state of one reservation run between the pad loop and reserve_sdm_pin. The first
// part lasts for the run; the per-pad part is reset at the top of the loop, before the rules fill
// it in.
struct PEX_RESERVE_PIN_OP::SDM_PASS {
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    const DEV_PAD_INFO* pad_info = nullptr;
    DEV_DIE_INFO* die_info = nullptr;
    const DEV_PKG_INFO* pkg_info = nullptr;
    KRB_ATOM_NETLIST* netlist = nullptr;
    std::unique_ptr<HEP_ATOM_IO> hep_io;
    // Receives what post_reserved_pin_location reports, apart from the errors that go to m_msgr.
    std::unique_ptr<HEP_MSGR> local_msgr;
    DEV_FAMILY_ENUM family = DEV_FAMILY_INVALID;
    int scheme = 0;
    bool has_pr_partition = false, skip_avst = false;
    bool osc_needed = false, osc_reserved = false;
    int data15to0_count = 0, data31to16_count = 0;
    int reserved = 0;
    // Of those, the pads reserved as mode-select pins alone: no pins of the
    // configuration scheme.
    int msel_only = 0;
    bool success = true;
    std::vector<std::string> summary;
    int cell_mode = CELL_INPUT; // of the last selecting rule
    // Per pad.
    bool selected = false, msel = false, user_request = false, in_range = false;
    FUNCTION_PREDICATE function = nullptr;
    FUNCTION_PREDICATE msel_predicate = nullptr;
    // The value 8 means that no reserved mode applies and cell_mode decides the direction.
    int reserved_mode = 8;
    std::string pin_text;
    int sdm_io = -1;
};

// The first parameter is unused by these name tests; it is there so that they share one signature
// and can be stored as a FUNCTION_PREDICATE and passed to make_programming_pin_name.
bool PEX_RESERVE_PIN_OP::is_osc_clk_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return t == "OSC_CLK_1" || t == "F1_OSC_CLK_1" || t == "F2_OSC_CLK_1" || pex_rpg_has(t, "MIG_OSC_CLK_1");
}
bool PEX_RESERVE_PIN_OP::is_as_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return pex_rpg_starts_or_at3(t, "AS_DATA") || pex_rpg_starts_or_at3(t, "AS_CLK") ||
           pex_rpg_starts_or_at3(t, "AS_NCSO") || (pex_rpg_has(t, "NCSO") && pex_rpg_has(t, "_MIG_SDM_IO")) ||
           pex_rpg_has(t, "DCLK_MIG_SDM_IO");
}
// The ready pin has the same name in the x8 and the wider schemes, so both AVST predicates accept
// it. The other names do not overlap, because "AVSTX8_DATA" does not start with "AVST_DATA".
bool PEX_RESERVE_PIN_OP::is_avst_x8_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return pex_rpg_starts_or_at3(t, "AVSTX8_DATA") || pex_rpg_starts_or_at3(t, "AVSTX8_VALID") ||
           pex_rpg_starts_or_at3(t, "AVSTX8_CLK") || pex_rpg_is_avst_ready(t);
}
bool PEX_RESERVE_PIN_OP::is_msel_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return pex_rpg_starts_or_at3(t, "MSEL");
}
bool PEX_RESERVE_PIN_OP::is_avst_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return pex_rpg_starts_or_at3(t, "AVST_DATA") || pex_rpg_starts_or_at3(t, "AVST_VALID") ||
           pex_rpg_starts_or_at3(t, "AVST_CLK") || pex_rpg_is_avst_ready(t);
}
bool PEX_RESERVE_PIN_OP::is_sdm_io_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return pex_rpg_starts_or_at3(t, "SDM_IO") || pex_rpg_has(t, "MIG_SDM_IO");
}

// Returns the number at the end of the pad's SDM_IO name, or -1 when there is no pad, no function
// text or no final digit.
int PEX_RESERVE_PIN_OP::get_sdm_io_index(const DEV_PAD* pad, DEV_FAMILY_ENUM family)
{
    if (pad == nullptr || !pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)) return -1;
    const std::string name = make_programming_pin_name(
        family, pad->get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME), is_sdm_io_function_name);
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name.back()))) return -1;
    int value = 0;
    // A non-digit resets the value, so only the last run of digits remains: "F1_SDM_IO12" gives 1,
    // then 0 again, then 1 and 12.
    for (char c : name) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Testing before the multiplication keeps the int from overflowing: the largest value
            // let through gives 100000000 * 10 + 9, which still fits in 32 bits.
            if (value > 100000000) return -1; // no SDM_IO number is that long
            value = value * 10 + (c - '0');
        } else {
            value = 0;
        }
    }
    return value;
}

// Walks the pads once. For each pad the MSEL, user, oscillator and scheme rules record their
// choice in the pass, and reserve_sdm_pin then creates or finds the pin. Locations are only
// collected during the walk and are applied together at the end, after the pin count has been
// checked. The first failure stops the walk, and the locations are then not applied.
bool PEX_RESERVE_PIN_OP::reserve_sdm_programming_pins()
{
    if (m_env == nullptr) PEX_INTERNAL_ERROR("m_env != 0", PEX_RPG_SOURCE);
    pex_debug_printf("RESERVE_PROGRAMMING_PINS: Starting... SDM_RESERVE_PROGRAMMING_PINS\n");
    SDM_PASS pass;
    pass.netlist = m_env->get_netlist();
    const bool modifiable = pass.netlist != nullptr && pass.netlist->is_modifiable();
    TOV_ROOT* root = TOV_ROOT::get();
    TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr;
    // Without a root or a design the run goes on as if there were no PR partition.
    pass.has_pr_partition = design != nullptr && design->has_pr_partition();
    pass.skip_avst = cfg_is_on("skip_avst_pin_reservation", false);

    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    pass.chip = m_env->get_chip();
    if (device == nullptr || pass.chip == nullptr) PEX_INTERNAL_ERROR("device != 0 && chip != 0", PEX_RPG_SOURCE);
    pass.pad_info = device->get_pad_info();
    pass.die_info = device->get_die_info();
    pass.pkg_info = device->get_pkg_info();
    if (pass.pad_info == nullptr || pass.die_info == nullptr)
        PEX_INTERNAL_ERROR("pad_info != 0 && die_info != 0", PEX_RPG_SOURCE);
    pass.family = static_cast<DEV_FAMILY_ENUM>(pass.chip->get_base_family_enum());
    pass.hep_io.reset(HEP_ATOM_IO::create_util(nullptr, pass.family, false));
    if (pass.hep_io == nullptr) PEX_INTERNAL_ERROR("hep_io != NULL", PEX_RPG_SOURCE);

    pass.scheme = pass.chip->get_programming_mode();
    const std::string scheme_text = HEP_UTIL::get_user_string(static_cast<KRB_MGR_PROGRAMMING_MODE_ENUM>(pass.scheme));
    pex_debug_printf("GEN2: configuration_scheme is %s\n", scheme_text.c_str());
    if (pass.has_pr_partition) pex_debug_printf("Gen2: design contains PR partition\n");
    if (pass.skip_avst) pex_debug_printf("skip_avst_pin_reservation INI is turned on\n");
    // A netlist that is missing or cannot be changed is not an error: nothing is reserved and the
    // result is true.
    if (!modifiable) {
        pex_debug_printf("RESERVE_PROGRAMMING_PINS: Ending Early Netlist Is NOT Modifiable!\n");
        return true;
    }
    // The family must be covered by variable 711 before the initialization clock is read from the
    // chip.
    if (!wob_variable_includes_family(711, static_cast<int>(pass.family)))
        PEX_INTERNAL_ERROR("Unknown wob variable for device initialization clock source.", PEX_RPG_SOURCE);
    const int init_clock = pass.chip->get_initialization_clock();
    // Clock settings 3, 4 and 5 call for an OSC_CLK_1 pin; this also adds one to the expected
    // count below.
    pass.osc_needed = init_clock == 3 || init_clock == 4 || init_clock == 5;
    pass.local_msgr = std::make_unique<HEP_MSGR>(0);

    for (unsigned i = 0; i < pass.pad_info->get_number_of_pads() && pass.success; ++i) {
        const DEV_PAD* pad = pass.pad_info->get_pad(i);
        if (pad == nullptr) PEX_INTERNAL_ERROR("this_pad != 0", PEX_RPG_SOURCE);
        // Per-pad state must be cleared here, or one pad's choice would leak into the next.
        // cell_mode is not cleared: a rule that selects a pad either sets it or supplies a
        // reserved mode that replaces it.
        pass.selected = pass.msel = pass.user_request = pass.in_range = false;
        pass.function = pass.msel_predicate = nullptr;
        pass.reserved_mode = 8;
        pass.pin_text.clear();
        pass.sdm_io = -1;

        if (pex_rpg_flag(pad, DEV_PAD_BOOL_MSEL)) {
            pass.selected = pass.msel = true;
            // The MSEL test is kept apart from function, because one pad can be both a mode-select
            // and a configuration pin and then needs both names.
            pass.msel_predicate = is_msel_function_name;
            pass.cell_mode = CELL_INPUT;
            pex_debug_printf("GEN2: pad:%d is a MSEL\n", static_cast<int>(i));
        }
        // Pads without the SDM flag get -1, and the user-request question is asked with that value
        // too.
        pass.sdm_io = pex_rpg_flag(pad, DEV_PAD_BOOL_SDM) ? get_sdm_io_index(pad, pass.family) : -1;
        if (pass.chip->is_sdm_io_user_request(pass.sdm_io)) {
            pass.selected = pass.user_request = true;
            pex_debug_printf("GEN2: pad:%d is a user request\n", static_cast<int>(i));
            pass.cell_mode = CELL_OUTPUT;
            // The user's text goes in first; reserve_sdm_pin later puts the MSEL and scheme names
            // in front of it.
            pass.pin_text = pass.chip->get_sdm_io_usage(pass.sdm_io);
            pex_debug_printf("GEN2: user pin_name is %s\n", pass.pin_text.c_str());
        }
        // A pad that the MSEL or user rule chose and that sits in an AVST
        // group nobody reserved.
        bool unreserved_group = false;
        // Only the first OSC_CLK_1 pad is taken, and only if the clock setting needs it. A pad
        // with this flag never reaches the scheme rules in the else branch.
        if (pex_rpg_flag(pad, DEV_PAD_BOOL_OSC_CLK_1)) {
            if (pass.osc_needed && !pass.osc_reserved) {
                pass.osc_reserved = true;
                pass.selected = true;
                pass.function = is_osc_clk_function_name;
                pass.cell_mode = CELL_INPUT;
                pex_debug_printf("GEN2: pad:%d is OSC_clk_1\n", static_cast<int>(i));
            }
        } else if (HEP_ATOM_IO::is_current_configuration_pad(pad, pass.pad_info, static_cast<int>(pass.family),
                                                              pass.scheme)) {
            // True only for a pad of the current scheme with a valid SDM_IO number, so a user
            // request on the same pad can be traced as a conflict below.
            pass.in_range = pass.sdm_io >= 0 && pass.sdm_io < pass.chip->get_num_of_sdm_io();
            switch (pass.scheme) {
            case 8:
                if (pex_rpg_flag(pad, DEV_PAD_BOOL_AS_X1_CLK) || pex_rpg_flag(pad, DEV_PAD_BOOL_AS_X1_DATA0) ||
                    pex_rpg_flag(pad, DEV_PAD_BOOL_AS_X1_NCSO)) {
                    pass.selected = true;
                    pass.function = is_as_function_name;
                    pass.cell_mode = CELL_INPUT;
                    pex_debug_printf("GEN2: pad:%d is for AS1\n", static_cast<int>(i));
                }
                break;
            case 9:
                pass.selected = true;
                pass.function = is_as_function_name;
                pass.cell_mode = CELL_INPUT;
                pex_debug_printf("GEN2: pad:%d is part of AS4\n", static_cast<int>(i));
                break;
            case 15:
                pass.selected = true;
                pex_debug_printf("GEN2: pad:%d is for AVST_X8\n", static_cast<int>(i));
                pass.function = is_avst_x8_function_name;
                pass.cell_mode = pex_rpg_flag(pad, DEV_PAD_BOOL_AVST_READY) ? CELL_OUTPUT : CELL_INPUT;
                break;
            case 16:
            case 17: {
                // The skip setting turns off only the PR rule; groups the user reserved are still
                // handled.
                const bool pr_input = pass.has_pr_partition && !pass.skip_avst;
                // One AVST group rule: by the user's reserved mode, or as a PR
                // input when the group is left to the design's PR partition.
                // The debug line says "pad:<i> is <by_user or for_pr>", with
                // the pin's bit in a counted group.
                auto group = [&](int mode, const char* by_user, const char* for_pr, int* counter, const char* too_many) {
                    // Remembers whether the MSEL or user rule had already chosen the pad, since
                    // the branches below set selected themselves. The count before the increment
                    // serves as the bit number in the trace, so the first pad of a group is bit 0.
                    const bool was_selected = pass.selected;
                    const int before = counter != nullptr ? *counter : 0;
                    const auto say = [&](const char* what) {
                        if (counter != nullptr) pex_debug_printf("GEN2: pad:%d is %s bit:%d\n", static_cast<int>(i), what, before);
                        else pex_debug_printf("GEN2: pad:%d is %s\n", static_cast<int>(i), what);
                    };
                    // Mode 5 is treated as "not reserved". Any other mode selects the pad. With
                    // mode 5 a PR input takes mode 0, which reserve_sdm_pin turns into an input;
                    // without PR, a pad chosen earlier is flagged as an error and an unchosen one
                    // is left alone.
                    if (mode != 5) {
                        pass.selected = true;
                        say(by_user);
                    } else if (pr_input) {
                        pass.selected = true;
                        mode = 0;
                        say(for_pr);
                    } else if (was_selected) {
                        unreserved_group = true;
                        return;
                    }
                    if (!pass.selected) return;
                    // The null test comes first so that groups without a counter skip the
                    // increment. The 17th pad of a 16-bit half raises the internal error.
                    if (counter != nullptr && ++*counter > 16) PEX_INTERNAL_ERROR(too_many, PEX_RPG_SOURCE);
                    pass.function = is_avst_function_name;
                    pass.reserved_mode = mode;
                };
                // Ready does not go through the group rule: it is reserved as an output whatever
                // the reserved modes say.
                if (pex_rpg_flag(pad, DEV_PAD_BOOL_AVST_READY)) {
                    pex_debug_printf("GEN2: pad:%d is AVSTX8_ready in AVSTx16 or x32 scheme\n", static_cast<int>(i));
                    pass.selected = true;
                    pass.function = is_avst_function_name;
                    pass.cell_mode = CELL_OUTPUT;
                } else if (pex_rpg_flag(pad, DEV_PAD_BOOL_AVST_DATA15TO0)) {
                    group(pass.chip->get_avst_data15to0_reserved_mode(),
                          "reserved by user as AVST_DATA_15_0", "reserved for PR input as AVST_DATA_15_0", &pass.data15to0_count,
                          "Too many AVST_DATA[15..0] pins in this device");
                } else if (pex_rpg_flag(pad, DEV_PAD_BOOL_AVST_CLK)) {
                    group(pass.chip->get_avst_clk_reserved_mode(), "reserved by user as avst_clk",
                          "reserved for PR input as avst_clk", nullptr, "");
                } else if (pex_rpg_flag(pad, DEV_PAD_BOOL_AVST_VALID)) {
                    group(pass.chip->get_avst_valid_reserved_mode(), "reserved as avst_valid",
                          "reserved for PR input as avst_valid", nullptr, "");
                }
                // The upper data half belongs to scheme 17 alone and has its own mode and counter,
                // so it can be reserved independently of the lower half.
                if (pass.scheme == 17 && pex_rpg_flag(pad, DEV_PAD_BOOL_AVST_DATA31TO16))
                    group(pass.chip->get_avst_data31to16_reserved_mode(),
                          "reserved by user as AVST_DATA_31_16", "reserved for PR input as AVST_DATA_31_16",
                          &pass.data31to16_count,
                          "Too many AVST_DATA[31..16] pins in this device");
                break;
            }
            default: break;
            }
        }
        if (pass.user_request && pass.in_range)
            pex_debug_printf("  GEN2: Conflicting usage on the SDM_IO%d: user's WOB assignment (%s) vs configuration "
                             "scheme requirement\n",
                             pass.sdm_io, pass.pin_text.c_str());
        if (pass.msel) {
            if (pass.in_range) {
                pex_debug_printf("  GEN2: PAD:%d is used as MSEL and configuration\n", static_cast<int>(i));
            } else if (pass.user_request) {
                // The pad is read as a mode select and driven by the user's output, so it needs
                // both directions.
                pex_debug_printf("  GEN2: PAD:%d is used as MSEL and user output\n", static_cast<int>(i));
                pass.cell_mode = CELL_BIDIR;
            } else {
                pex_debug_printf("  GEN2: PAD:%d is used as MSEL only\n", static_cast<int>(i));
            }
        }
        if (unreserved_group) {
            // The message names the pad by its function text if it has one, otherwise by the pad
            // name.
            const std::string text = pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)
                                         ? pad->get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)
                                         : pad->get_name();
            m_msgr->add_msg(pex_msg_reserve_pin_in_unreserved_avst_group(text), nullptr);
            pass.success = false;
            break;
        }
        if (!pass.selected) continue;
        const int before = pass.reserved;
        if (!reserve_sdm_pin(pass, i, pad)) pass.success = false;
        // A null function means that neither the oscillator rule nor a scheme rule claimed the
        // pad. The difference is added, not 1, because a failed reservation leaves the total
        // unchanged.
        if (pass.msel && pass.function == nullptr) pass.msel_only += pass.reserved - before;
    }

    pex_debug_printf("# of programming pins actually reserved = %d\n", pass.reserved);
    if (pass.success) {
        // The number of pins the scheme must have. For scheme 8 it is 3, matching the clock, data
        // 0 and chip-select flags tested above. For 16 and 17 it is 1, since ready is the one pin
        // reserved there regardless of the reserved modes. The value -1 marks a scheme that is not
        // handled and becomes an error.
        int scheme_count = -1;
        switch (pass.scheme) {
        case 8: scheme_count = 3; break;
        case 9: scheme_count = 9; break;
        case 15: scheme_count = 11; break;
        case 16:
        case 17: scheme_count = 1; break;
        default: break;
        }
        int expected = pass.osc_needed ? 1 : 0;
        if (scheme_count < 0) {
            m_msgr->add_msg(pex_msg_invalid_configuration_scheme(scheme_text), nullptr);
            pass.success = false;
        } else {
            expected += scheme_count;
        }
        pex_debug_printf("# of programming pins need to be reserved = %d\n", expected);
        pex_debug_printf("# of programming pins actually created = %d\n", pass.reserved);
        if (expected != pass.reserved)
            pex_debug_printf("RESERVE_PROGRAMMING_PINS: error: num_pins_need_created(%d) != "
                             "num_pins_actually_created(%d)\n",
                             expected, pass.reserved);
        // Fewer pins than the scheme needs: the device may not configure, so
        // the user hears of it (more than needed is the partial
        // reconfiguration's own and stays in the trace).
        // The mode-select pads reserved on their own count for no scheme pin.
        const int scheme_reserved = pass.reserved - pass.msel_only;
        // The trace above compares the full total, the user message only the scheme's share. With
        // three MSEL pads and three AS x1 pins the total is 6 against an expected 3, which is
        // traced, but 6 - 3 = 3 is enough and no message is posted.
        if (scheme_count >= 0 && scheme_reserved < expected)
            m_msgr->add_msg(pex_make_msg(12563, scheme_reserved, expected, scheme_text), nullptr);
        pex_debug_printf("RESERVE_PROGRAMMING_PINS: Summary list of programming pins reserved:\n");
        for (const std::string& line : pass.summary) pex_debug_printf("%s\n", line.c_str());
        pex_debug_printf("RESERVE_PROGRAMMING_PINS: End of reserved pin summary list.\n");
        // The new pins are already in the netlist at this point; this step gives them their
        // places. It is skipped if the scheme was rejected just above.
        if (pass.success && !m_programming_pin_locations.empty()) {
            pex_debug_printf("RESERVE_PROGRAMMING_PINS: Now refresh netlist & add location assignments to the new IO "
                             "atoms...\n");
            pass.success = apply_pin_locations(m_programming_pin_locations);
        }
    }
    if (!pass.success) pex_debug_printf("RESERVE_PROGRAMMING_PINS: Process failed.\n");
    pex_debug_printf("RESERVE_PROGRAMMING_PINS: Done.\n");
    return pass.success;
}

// Works out direction and name for one selected pad, then creates the pin or reuses the one
// already there, and records its location. The pad must be bonded. It returns false only for a
// name conflict, before anything is counted or recorded.
bool PEX_RESERVE_PIN_OP::reserve_sdm_pin(SDM_PASS& pass, unsigned pad_index, const DEV_PAD* pad)
{
    if (!pex_rpg_flag(pad, DEV_PAD_BOOL_IS_BONDED)) PEX_INTERNAL_ERROR("is_pad_bonded", PEX_RPG_SOURCE);
    int cell_mode = pass.cell_mode;
    bool drive_vcc = false;
    // Modes 0, 1, 2 and 7 override the direction chosen by the rules, and 7 also has the new pin
    // drive VCC. Mode 5 does not get here, because the group rule either turns it into 0 or leaves
    // reserved_mode alone.
    switch (pass.reserved_mode) {
    case 0: cell_mode = CELL_INPUT; break;
    case 1:
    case 2: cell_mode = CELL_OUTPUT; break;
    case 7:
        cell_mode = CELL_OUTPUT;
        drive_vcc = true;
        break;
    case 8: break;
    default:
        pex_debug_printf("%d\n", static_cast<int>(pad_index));
        PEX_INTERNAL_ERROR("Invalid parameter", PEX_RPG_SOURCE);
    }
    const bool has_text = pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME);
    // Either the user's text or the pad's function text must be present, as the pin name is built
    // from them.
    if (pass.pin_text.empty() && !has_text)
        PEX_INTERNAL_ERROR("this_pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)", PEX_RPG_SOURCE);
    const std::string function_text = has_text ? pad->get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME) : "";
    // Puts each new part in front, so the last one added is read first. User text "LED", then
    // "MSEL0", then "AS_CLK" gives "AS_CLK,MSEL0,LED".
    auto prepend = [&](const std::string& part) { pass.pin_text = pass.pin_text.empty() ? part : part + "," + pass.pin_text; };
    if (pass.msel_predicate != nullptr && has_text) {
        pex_debug_printf("  GEN2:extract MSEL from AUX_FUNCTION_NAME of the pad: %s\n", function_text.c_str());
        std::string msel = make_programming_pin_name(pass.family, function_text, is_msel_function_name);
        // "BRONEK" is the answer for a text in which no MSEL name was found. The three pad texts
        // below do not have "MSEL" where is_msel_function_name looks for it, so their names are
        // set by hand. For any other text the name stays as it is and only a trace line is
        // written.
        if (msel == "BRONEK") {
            pex_debug_printf("  GEN2: MSEL name not found in AUX_FUNCTION_NAME of the pad: %s\n", function_text.c_str());
            if (function_text == "nCSO2_MIG_SDM_IO7")
                msel = "BRONEK_MSEL1";
            else if (function_text == "nCSO1_MIG_SDM_IO9")
                msel = "BRONEK_MSEL2";
            else if (function_text == "nCSO0_MIG_SDM_IO5")
                msel = "BRONEK_MSEL0";
            else
                pex_debug_printf("  Error:GEN2: could not identify MSEL name for the claimed MSEL_PAD\n");
        }
        prepend(msel);
    }
    if (pass.function != nullptr && has_text) {
        pex_debug_printf("  GEN2:tmp_pin_name from the AUX_FUNCTION_NAME of the pad: %s\n", function_text.c_str());
        prepend(make_programming_pin_name(pass.family, function_text, pass.function));
    }
    std::string summary = PEX_RPG_SUMMARY + pass.pin_text;
    const std::string pin_name = "~" + pass.pin_text + "~";
    const std::string location_name = pad_location_name(pass.die_info, pad, PEX_RPG_SOURCE);
    const unsigned gid = static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    summary += " at " + location_name;
    ZAL_INSTANCE_NAME* inst_name = top_level_pin_name(pass.netlist, pin_name, PEX_RPG_SOURCE);
    pex_debug_printf("  GEN2:pin_name %s to create for the pad\n", pin_name.c_str());
    // Looks for a reserved pin of this name and direction before creating one, so that a pin
    // already in the netlist is not made twice.
    KRB_ATOM_NODE* atom = find_reserved_pin(inst_name, cell_mode, pass.hep_io.get(), RESERVED_PROGRAMMING);
    PEX_TRANSLATED_LOCATION location;
    location.kind = 1;
    location.element = DEV_ELEMENT_IO;
    pass.die_info->get_location(gid, location.first);
    // Both ends of the location are the same point, so it covers a single place.
    location.second = location.first;
    PEX_PIN_LOCATION record;
    if (atom == nullptr) {
        // The name must be checked before create_io_atom, while the netlist is still unchanged for
        // this pad.
        if (inst_name->get_flags().test_flag(PEX_RPG_NAME_FLAG_INTERNAL) || is_name_in_use(inst_name)) {
            // Reported against the node that bears the name when there is
            // one; a conflict is never silent.
            m_msgr->add_msg(pex_msg_node_name_conflict(pin_name), HEP_UTIL::find_atom_by_name(pass.netlist, pin_name));
            return false;
        }
        atom = create_io_atom(inst_name, pin_name, cell_mode, pass.hep_io.get(), RESERVED_PROGRAMMING, drive_vcc,
                              false);
        make_pin_location(atom, location_name, location, record, pad_index);
        m_programming_pin_locations.push_back(record);
        pass.summary.push_back(summary);
        // Only a newly created pin gets its I/O standard from the pad; one that was found keeps
        // what it has.
        set_io_standard_from_pad(atom, pad);
    } else {
        pex_debug_printf("  Error: GEN2:pin_name already exit\n");
        pass.summary.push_back(PEX_RPG_SUMMARY + pin_name + " already exists in netlist");
        pass.summary.push_back(summary);
        // A pin that was found gets a location record as well, so it is placed on the pad along
        // with the new ones.
        make_pin_location(atom, location_name, location, record, pad_index);
        m_programming_pin_locations.push_back(record);
    }
    // New and found pins both count, so finding the pins already present does not look like a
    // shortage to the caller.
    ++pass.reserved;
    post_reserved_pin_location(pass.pkg_info, *pass.local_msgr, atom, pad, pin_name, PEX_RPG_SOURCE);
    return true;
}
