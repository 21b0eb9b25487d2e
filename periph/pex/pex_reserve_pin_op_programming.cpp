// Programming pins of the families configured through dedicated and
// dual-purpose configuration pins: one walk over the device's pads decides
// by each pad's function flags whether the configuration scheme, the chip
// settings or the design need a pin there, names it after the pad's
// function text and reserves it; the SPI-timing pins of the active-serial
// block come first when SPI timing is on.
#include "periph/pex/pex_reserve_pin_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_msgr.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_config_block_types.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_values.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_msg.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_region.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

constexpr const char* PEX_RPP_SOURCE = "periph/pex/pex_reserve_pin_op";
constexpr const char* PEX_RPP_SUMMARY = "RESERVE_PROGRAMMING_PINS:       ";
// Bit tested on an instance name before an atom is created for it; reserve_programming_pin treats
// a name that carries it as a conflict.
constexpr unsigned PEX_RPP_NAME_FLAG_INTERNAL = 0x10000000u;
// These three pad flags are given by number, yet go through pex_rpp_flag exactly like the
// DEV_PAD_BOOL_ enumerators.
constexpr int PEX_RPP_FLAG_CVP_CONFDONE = 142;
constexpr int PEX_RPP_FLAG_DATA15TO8 = 137;
constexpr int PEX_RPP_FLAG_DATA31TO16 = 138;

// Set once and not cleared in this file, so the Korvel banner is printed at most once in a process
// however many passes run.
bool pex_rpp_korvel_banner_printed = false;

// The validity test has to come first: a pad that does not define the flag then simply counts as
// not having it, and its data is not read.
bool pex_rpp_flag(const DEV_PAD* pad, int flag) { return pad->is_valid_bool_enum(flag) && pad->get_bool_data(flag); }

// Searching backwards from position 0 can only match at the start, so this is a prefix test:
// "DATA12" starts with "DATA", while "AS_DATA0" does not.
bool pex_rpp_starts(const std::string& token, const char* prefix) { return token.rfind(prefix, 0) == 0; }

} // namespace

// One run of the programming-pin pass.
struct PEX_RESERVE_PIN_OP::PROGRAMMING_PASS {
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    const DEV_DEVICE* device = nullptr;
    const DEV_PAD_INFO* pad_info = nullptr;
    DEV_DIE_INFO* die_info = nullptr;
    const DEV_BASIC_INFO* basic_info = nullptr;
    const DEV_PKG_INFO* pkg_info = nullptr;
    KRB_ATOM_NETLIST* netlist = nullptr;
    // Owned by the pass; the helpers that find and create atoms borrow it as a raw pointer, so it
    // must be set before any pin is reserved.
    std::unique_ptr<HEP_ATOM_IO> hep_io;
    // Created only just before the pad scan. post_reserved_pin_location dereferences it, whereas
    // the SPI-timing step, which runs earlier, does not use it.
    std::unique_ptr<HEP_MSGR> local_msgr;
    DEV_FAMILY_ENUM family = DEV_FAMILY_INVALID;
    int programming_mode = 0;
    bool allow_fix = true;
    bool dev_clr = false, dev_oe = false, init_done = false;
    // Mode 5 means that no pin is reserved for the function: the pass compares with 5 wherever it
    // asks whether one is wanted. These are copies of the chip settings, so changing one does not
    // change the chip entry unless the setter is called too.
    int data7to1_mode = 5, data0_mode = 5, sce_mode = 5, nceo_mode = 5, dclk_mode = 5;
    bool clkusr_needed = false;
    bool cvp_open_drain = true, init_done_open_drain = true, pr_open_drain = false;
    bool crc_wanted = false, crc_open_drain = false;
    bool pr_reserved = false;
    int pr_width = 32;
    // The has_ marks are set when a pad is picked, before its atom exists. They keep a second pad
    // from being taken for the same function, or report it, and expected_programming_pin_count
    // later checks them against what was wanted.
    bool has_dev_clrn = false, has_dev_oe = false, has_clkusr = false, has_init_done = false;
    bool has_pr_request = false, has_pr_ready = false, has_pr_error = false, has_pr_done = false;
    bool has_cvp_confdone = false, has_crc = false, has_data0 = false, has_sce = false, has_dclk = false;
    // Records that a pad with the SCE flag exists that is not a dedicated programming pad, whether
    // or not it was taken, so that the final count asks for the pin only where one was possible.
    bool has_pr_dclk = false, has_nceo = false, sce_seen = false;
    // A DCLK pad the design may reserve (not a dedicated programming pad).
    bool dclk_seen = false;
    int pr_data_count = 0, data15to8_count = 0, data31to16_count = 0, data7to1_count = 0;
    // Counts pins from the pad scan, both created and already present. Pins of the SPI-timing step
    // are left out here and in the expected count alike.
    int reserved = 0;
    // Cell mode of the pad chosen last, which reserved mode 8 repeats; it starts as input for the
    // case where no pad came before.
    int last_cell_mode = CELL_INPUT;
    // Shared verdict of the pass. Once false, the pad scan stops and no locations are applied.
    bool success = true;
    std::vector<std::string> summary;
    KRB_ATOM_NODE* remote_update = nullptr;
    KRB_ATOM_NODE* asmi = nullptr;
    KRB_ATOM_NODE* pr_block = nullptr;
};

// ---- pin names ---------------------------------------------------------------------

std::string PEX_RESERVE_PIN_OP::make_programming_pin_name(DEV_FAMILY_ENUM family, std::string function_text,
                                                          FUNCTION_PREDICATE predicate)
{
    // Splits the function text at blanks, commas, slashes and tabs and keeps the tokens the
    // predicate accepts. With is_data_function_name, the text "IO, DATA3/CLKUSR" keeps only DATA3
    // and gives "BRONEK_DATA3".
    std::vector<std::string> kept;
    static const std::string separators = " ,/\t";
    size_t pos = 0;
    while (pos < function_text.size()) {
        const size_t start = function_text.find_first_not_of(separators, pos);
        // Only separators are left, for instance after a trailing comma, so there is no further
        // token.
        if (start == std::string::npos) break;
        size_t end = function_text.find_first_of(separators, start);
        if (end == std::string::npos) end = function_text.size();
        const std::string token = function_text.substr(start, end - start);
        std::string upper = token;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The predicate sees the upper-case form, but the token is kept as written, so "nCEO"
        // matches "NCEO" and still appears as "nCEO" in the pin name.
        if (predicate(family, upper)) kept.push_back(token);
        pos = end;
    }
    // Sorting makes the name independent of the order in which the pad's text lists its functions.
    // A later search by name relies on getting the same name for the same pad.
    std::sort(kept.begin(), kept.end());
    // If no token is accepted, the result is this bare prefix.
    std::string name = "BRONEK";
    for (const std::string& token : kept) name += "_" + token;
    return name;
}

// Accepts DATA and DCLK besides the PR_ names because, with partial reconfiguration reserved,
// those pads are taken for it as well. Like the predicates below, it compares with upper-case text
// and so depends on the caller having converted the token.
bool PEX_RESERVE_PIN_OP::is_pr_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return pex_rpp_starts(t, "PR_") || pex_rpp_starts(t, "DATA") || t == "DCLK";
}
bool PEX_RESERVE_PIN_OP::is_cvp_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return pex_rpp_starts(t, "CVP_") || pex_rpp_starts(t, "CVPCIE_");
}
// Any DATA token is accepted whatever its number, so a pad whose text lists two of them carries
// both in its name.
bool PEX_RESERVE_PIN_OP::is_data_function_name(DEV_FAMILY_ENUM, const std::string& t) { return pex_rpp_starts(t, "DATA"); }
bool PEX_RESERVE_PIN_OP::is_dev_clrn_function_name(DEV_FAMILY_ENUM, const std::string& t) { return t == "DEV_CLRN"; }
bool PEX_RESERVE_PIN_OP::is_dev_oe_function_name(DEV_FAMILY_ENUM, const std::string& t) { return t == "DEV_OE"; }
bool PEX_RESERVE_PIN_OP::is_clkusr_function_name(DEV_FAMILY_ENUM, const std::string& t) { return t == "CLKUSR"; }
bool PEX_RESERVE_PIN_OP::is_init_done_function_name(DEV_FAMILY_ENUM, const std::string& t) { return t == "INIT_DONE"; }
bool PEX_RESERVE_PIN_OP::is_crc_function_name(DEV_FAMILY_ENUM, const std::string& t) { return pex_rpp_starts(t, "CRC"); }
bool PEX_RESERVE_PIN_OP::is_sce_function_name(DEV_FAMILY_ENUM, const std::string& t)
{
    return t == "FLASH_NCE" || t == "NCSO";
}
bool PEX_RESERVE_PIN_OP::is_dclk_function_name(DEV_FAMILY_ENUM, const std::string& t) { return t == "DCLK"; }
bool PEX_RESERVE_PIN_OP::is_nceo_function_name(DEV_FAMILY_ENUM, const std::string& t) { return t == "NCEO"; }

// ---- CLKUSR for calibration ------------------------------------------------------------

bool PEX_RESERVE_PIN_OP::design_needs_clkusr_for_calibration()
{
    // Decides by family first, then by user constraints, and only then by the netlist. Without a
    // device the family is -1, which matches none of the special cases, so the netlist check
    // decides.
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const int family = device != nullptr ? static_cast<int>(device->get_basic_info()->get_family_enum()) : -1;
    // These families answer no before anything is searched or reported.
    if (family == 8 || family == 19 || family == 56) return false;
    if (family == DEV_FAMILY_KORVEL) {
        if (!pex_rpp_korvel_banner_printed) {
            pex_rpp_korvel_banner_printed = true;
            pex_debug_printf("****** HACK WARNING ******\n");
            pex_debug_printf("\t%s(%d) contains a hack by %s and is tracked by case %d\n", PEX_RPP_SOURCE, __LINE__,
                             "pex", 309954);
            pex_debug_printf("\tDescription: %s.\n", "Do not reserve CLKUSR pin for Korvel. This will eventually be fixed.");
            pex_debug_printf("**** END HACK WARNING ****\n");
        }
        return false;
    }
    // For these two families a user pin constrained to the CLKUSR pad wins over the automatic
    // reservation. The family test stands first because the search also issues a message, which
    // the other families must not get.
    if ((family == 15 || family == 47) && report_user_pin_at_clkusr()) return false;
    return HEP_ATOM_UTIL::design_has_hssi_or_IOs_that_require_calibration(m_env->get_netlist());
}

bool PEX_RESERVE_PIN_OP::report_user_pin_at_clkusr()
{
    // Looks through the whole hierarchy for an IO pad the user has constrained to a CLKUSR pad. It
    // stops at the first one, so at most one such pin is reported per call.
    KRB_ATOM_NETLIST* netlist = m_env->get_netlist();
    if (netlist == nullptr) return false;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_io_pad()) continue;
        const DEV_PAD* pad = get_constrained_pad(atom);
        // A null pad means the atom has no usable location constraint, so it cannot be holding
        // CLKUSR.
        if (pad == nullptr || !pex_rpp_flag(pad, DEV_PAD_BOOL_CLKUSR)) continue;
        m_msgr->add_msg(pex_msg_design_pin_assigned_to_clkusr_location(atom->get_string_hpath(), pad->get_name()),
                        atom);
        pex_debug_printf("(PEX_RESERVE_PIN_OP) Found IO pad %s with location constraint to CLKUSR pin in the "
                         "netlist.\n",
                         atom->get_string_hpath().c_str());
        return true;
    }
    return false;
}

const DEV_PAD* PEX_RESERVE_PIN_OP::get_constrained_pad(const KRB_ATOM_NODE* atom) const
{
    // Turns the atom's location constraint into a pad by reading the location's payload as the pad
    // element's global id. Null comes back when the atom is unconstrained, the region has no
    // location or no device is current.
    ZUD_REGION_CONSTRAINT region;
    m_env->location_constraints()->get_atom_region_constraint(atom, region);
    if (region.is_unconstrained() || region.location() == nullptr) return nullptr;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return nullptr;
    return device->get_pad_info()->get_pad_by_global_id(static_cast<unsigned>(region.location()->payload()));
}

// ---- the pass -------------------------------------------------------------------------

bool PEX_RESERVE_PIN_OP::reserve_programming_pins()
{
    // Runs in a fixed order: read the settings, check CRC and partial reconfiguration, settle the
    // modes and the need for CLKUSR, find the special blocks, reserve pins, compare the counts,
    // and finally apply the locations. The scan relies on all modes being settled before it
    // starts.
    if (m_env == nullptr) PEX_INTERNAL_ERROR("m_env!=0", PEX_RPP_SOURCE);
    pex_debug_printf("RESERVE_PROGRAMMING_PINS: Starting...\n");
    PROGRAMMING_PASS pass;
    pass.netlist = m_env->get_netlist();
    // A missing netlist counts as not modifiable, so the early return below covers that case too.
    const bool modifiable = pass.netlist != nullptr && pass.netlist->is_modifiable();
    // With this switch on, partial reconfiguration takes the pads of all its data groups whatever
    // the width of the PR block; with it off, only the groups the width calls for.
    pass.allow_fix = cfg_is_on("pex_allow_fix_pr_reserved_data", true);

    pass.device = YUST_UTILITY::get_current_device();
    pass.chip = m_env->get_chip();
    if (pass.device == nullptr || pass.chip == nullptr) PEX_INTERNAL_ERROR("device!=0 && chip!=0", PEX_RPP_SOURCE);
    pass.pad_info = pass.device->get_pad_info();
    pass.die_info = pass.device->get_die_info();
    pass.basic_info = pass.device->get_basic_info();
    pass.pkg_info = pass.device->get_pkg_info();
    if (pass.pad_info == nullptr || pass.die_info == nullptr)
        PEX_INTERNAL_ERROR("pad_info!=0 && die_info!=0", PEX_RPP_SOURCE);
    KRB_CHIP_DB_ENTRY* chip = pass.chip;
    // The base family, not the device's own, is what the variable lookups and the IO utility below
    // are given.
    pass.family = static_cast<DEV_FAMILY_ENUM>(chip->get_base_family_enum());
    pass.hep_io.reset(HEP_ATOM_IO::create_util(nullptr, pass.family, false));
    if (pass.hep_io == nullptr) PEX_INTERNAL_ERROR("hep_io != NULL", PEX_RPP_SOURCE);

    pass.dev_clr = chip->is_dev_clr();
    pass.dev_oe = chip->is_dev_oe();
    pass.init_done = chip->is_init_done();
    pass.data7to1_mode = chip->get_data7to1_reserved_mode();
    pass.data0_mode = chip->get_data0_reserved_mode();
    pass.sce_mode = chip->get_sdo_reserved_mode();
    pass.nceo_mode = chip->get_nceo_reserved_mode();
    pass.dclk_mode = chip->get_dclk_reserved_mode();
    pass.programming_mode = chip->get_programming_mode();

    // Besides checking, these two calls fill in whether CRC_ERROR and the PR pins are wanted,
    // which the scan needs. They stand ahead of the early return, so their checks also run on a
    // netlist that may not be changed.
    pass.success = check_crc_block(m_msgr.get(), &pass.crc_wanted, &pass.crc_open_drain);
    // The call stands to the left of && so that the PR check runs, and fills its result, even when
    // the CRC check has failed.
    pass.success = check_pr_pins(m_msgr.get(), &pass.pr_reserved) && pass.success;
    if (!modifiable) {
        pex_debug_printf("RESERVE_PROGRAMMING_PINS: Ending Early Netlist Is NOT Modifiable!\n");
        return pass.success;
    }
    // The scan's mode switch has no case for 6, so DATA0 is handled as mode 0, an input. Only the
    // pass's copy changes; the chip entry keeps its 6.
    if (pass.data0_mode == 6) pass.data0_mode = 0;

    const int family = static_cast<int>(pass.family);
    if (!wob_variable_includes_family(711, family))
        PEX_INTERNAL_ERROR("Unknown wob variable for device initialization clock source.", PEX_RPP_SOURCE);
    // Kept apart from clkusr_needed, because the calibration step below must know whether device
    // initialization itself uses the pin or something else asked for it.
    const bool init_from_clkusr = chip->get_initialization_clock() == 2;
    pass.clkusr_needed = init_from_clkusr;

    if (pass.programming_mode == 6) {
        // Tri-stated SPI pins turn DATA0 into an input where the family has the setting. Copy and
        // chip entry are changed together so that later readers of either agree.
        if (wob_variable_includes_family(1058, family) && chip->is_tri_state_spi_pins()) {
            if (wob_variable_includes_family(726, family)) {
                pass.data0_mode = 0;
                chip->set_data0_reserved_mode(0);
            }
            chip->set_spi_flash_mode(0);
        }
        // In this programming mode SCE is not left without a pin: "none" (5) becomes an input (0).
        // Any other mode the user chose stays.
        if (pass.sce_mode == 5) {
            pass.sce_mode = 0;
            chip->set_sdo_reserved_mode(0);
        }
    }
    if (wob_variable_includes_family(1035, family) && pass.basic_info->is_valid_2d_int_enum(22)) {
        // The single row lists programming modes. If the current one is among them and the
        // active-serial clock setting is 2, CLKUSR is needed even though initialization does not
        // use it.
        const auto& rows = pass.basic_info->get_2d_int_data(22);
        if (rows.size() != 1) PEX_INTERNAL_ERROR("1 == array_size", PEX_RPP_SOURCE);
        const auto& schemes = rows.front();
        if (std::find(schemes.begin(), schemes.end(), pass.programming_mode) != schemes.end() &&
            chip->get_active_serial_clock() == 2)
            pass.clkusr_needed = true;
    }
    // Both switches are read for each compile.
    if (cfg_is_on("teplo10_reserve_CLKUSR_pin_for_transciever_calibration", true) &&
        chip->get_auto_reserve_clkusr_for_calibration() && design_needs_clkusr_for_calibration()) {
        // Initialization already uses CLKUSR, so the pin is wanted in any case; the switch only
        // decides whether sharing it with calibration is allowed.
        if (init_from_clkusr) {
            if (!cfg_is_on("teplo10_allow_CLKUSR_for_both_device_init_and_transciever_calibration", true)) {
                // The pass does not return here. The remaining checks still run, but the pad scan
                // will take no pad.
                pass.success = false;
                m_msgr->add_msg(pex_msg_clkusr_cannot_be_used_for_calibration_and_device_init(), nullptr);
            }
        } else if (!pass.clkusr_needed) {
            // Reached only when calibration is the sole reason for the pin, so the user is told
            // about the clock it needs. If the active-serial clock already asked for CLKUSR,
            // neither the message nor the assignment is needed.
            m_msgr->add_msg(pex_msg_assign_clkusr_to_100_125_mhz_clock(), nullptr);
            pass.clkusr_needed = true;
        }
    }
    // A family that lacks one of these settings gets a fixed value: open drain for CVP_CONFDONE
    // and INIT_DONE, a plain output for the PR pins.
    pass.cvp_open_drain = wob_variable_includes_family(749, family) ? chip->is_cvp_confdone_open_drain() : true;
    pass.init_done_open_drain = wob_variable_includes_family(720, family) ? chip->is_init_done_open_drain() : true;
    pass.pr_open_drain = wob_variable_includes_family(1055, family) ? chip->is_pr_pins_open_drain() : false;
    // Must follow the changes to data0_mode above: a mode that was 5 but has been turned into 0 by
    // the tri-state rule no longer draws this message. The message does not fail the pass.
    if (device_has_pad_feature(DEV_PAD_BOOL_DATA0) && !device_has_pad_with_both_features() && pass.data0_mode == 5)
        m_msgr->add_msg(pex_msg_reserve_pin_no_data0(), nullptr);

    if (pass.netlist == nullptr) PEX_INTERNAL_ERROR("my_netlist != NULL", PEX_RPP_SOURCE);
    // Each match overwrites the one before, so if a netlist holds several blocks of one kind, the
    // last one visited is used.
    for (KRB_ATOM_NODE* atom : pass.netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (krb_is_remote_update_block(atom))
            pass.remote_update = atom;
        else if (krb_is_asmi_block(atom))
            pass.asmi = atom;
        else if (krb_is_pr_block(atom))
            pass.pr_block = atom;
    }
    // Also called when there is no PR block, in which case the argument is null.
    pass.pr_width = get_pr_data_width(pass.pr_block);

    // A remote update block works only with the programming modes in this list. Here a mode
    // missing from the list is the error, while in the CLKUSR list above being present is what
    // counts. Devices without the list are not checked.
    if (pass.success && pass.remote_update != nullptr && pass.basic_info->is_valid_2d_int_enum(21)) {
        const auto& rows = pass.basic_info->get_2d_int_data(21);
        if (rows.size() != 1) PEX_INTERNAL_ERROR("1 == array_size", PEX_RPP_SOURCE);
        const auto& schemes = rows.front();
        if (std::find(schemes.begin(), schemes.end(), pass.programming_mode) == schemes.end()) {
            pass.success = false;
            m_msgr->add_msg(pex_make_error(12624, pass.remote_update->get_string_hpath(),
                                           HEP_UTIL::get_user_string(
                                               static_cast<KRB_MGR_PROGRAMMING_MODE_ENUM>(pass.programming_mode))),
                            pass.remote_update);
        }
    }
    // Separate from pass.success because a failure in the SPI-timing step skips the scan, the
    // counts and the locations altogether, whereas other failures still run through them.
    bool stop = false;
    if (pass.success && pass.asmi != nullptr && cfg_is_on("fiomgr_enable_spi_timing", false))
        stop = !reserve_spi_timing_pins(pass, pass.asmi);

    if (!stop) {
        // Has to exist before the scan, since each reserved pin posts its location through it.
        pass.local_msgr = std::make_unique<HEP_MSGR>(0);
        // The return value can be ignored because the scan leaves the same verdict in
        // pass.success. If an earlier step has already failed, the scan's loop does not run at
        // all.
        scan_programming_pads(pass);
        pex_debug_printf("# of programming pins actually reserved = %d\n", pass.reserved);
        // A configuration pin the user enabled that the device has no pad for.
        const struct {
            bool wanted, made;
            int flag;
            const char* name;
        } enabled[] = {{pass.dev_clr, pass.has_dev_clrn, DEV_PAD_BOOL_DEV_CLRN, "DEV_CLRn"},
                       {pass.dev_oe, pass.has_dev_oe, DEV_PAD_BOOL_DEV_OE, "DEV_OE"},
                       {pass.clkusr_needed, pass.has_clkusr, DEV_PAD_BOOL_CLKUSR, "CLKUSR"},
                       {pass.init_done, pass.has_init_done, DEV_PAD_BOOL_INIT_DONE, "INIT_DONE"}};
        // Must come before the expected count. A wanted pin without any pad on the device gets a
        // user message here; if a pad exists but no pin was made, the count below raises an
        // internal error instead. The first missing pin ends the checks, so only one is reported.
        for (const auto& pin : enabled)
            if (pass.success && pin.wanted && !pin.made && !device_has_pad_feature(pin.flag)) {
                m_msgr->add_msg(pex_msg_reserve_pin_no_pad_for_function(pin.name), nullptr);
                pass.success = false;
            }
        if (pass.success) {
            const int expected = expected_programming_pin_count(pass);
            pex_debug_printf("# of programming pins need to be reserved = %d\n", expected);
            // The project's settings can ask for more pins than the part has
            // pads for (partial-reconfiguration pins of a width its pads
            // lack): the user hears how many were reserved, as on the parts
            // with a secure device manager, and the fit goes on.
            if (expected != pass.reserved)
                pex_debug_printf("RESERVE_PROGRAMMING_PINS: error: num_pins_need_created(%d) != "
                                 "num_pins_actually_created(%d)\n",
                                 expected, pass.reserved);
            // A shortfall is only reported and leaves pass.success alone. With 37 pins expected
            // for partial reconfiguration and pads for only 16 data bits, the scan reserves 16 + 5
            // = 21, and the message gives 21 and 37.
            if (pass.reserved < expected)
                m_msgr->add_msg(pex_make_msg(12563, pass.reserved, expected,
                                             HEP_UTIL::get_user_string(static_cast<KRB_MGR_PROGRAMMING_MODE_ENUM>(
                                                 pass.programming_mode))),
                                nullptr);
            pex_debug_printf("RESERVE_PROGRAMMING_PINS: Summary list of programming pins reserved:\n");
            for (const std::string& line : pass.summary) pex_debug_printf("%s\n", line.c_str());
            pex_debug_printf("RESERVE_PROGRAMMING_PINS: End of reserved pin summary list.\n");
            // The records come from both the SPI-timing step and the scan. They are applied only
            // now, after all checks have passed, and the outcome becomes the result of the pass.
            if (!m_programming_pin_locations.empty()) {
                pex_debug_printf("RESERVE_PROGRAMMING_PINS: Now refresh netlist & add location assignments to the new "
                                 "IO atoms...\n");
                pass.success = apply_pin_locations(m_programming_pin_locations);
            }
        }
    } else {
        pass.success = false;
    }
    if (!pass.success) pex_debug_printf("RESERVE_PROGRAMMING_PINS: Process failed.\n");
    pex_debug_printf("RESERVE_PROGRAMMING_PINS: Done.\n");
    return pass.success;
}

bool PEX_RESERVE_PIN_OP::scan_programming_pads(PROGRAMMING_PASS& pass)
{
    KRB_CHIP_DB_ENTRY* chip = pass.chip;
    const int family = static_cast<int>(pass.family);
    // In this mode without an ASMI block, newly created DATA0 and SCE pins get a weak pull-up.
    const bool no_asmi_spi = pass.programming_mode == 6 && pass.asmi == nullptr;
    // The success test in the condition ends the scan right after the first pad that could not be
    // reserved.
    for (unsigned i = 0; i < pass.pad_info->get_number_of_pads() && pass.success; ++i) {
        const DEV_PAD* pad = pass.pad_info->get_pad(i);
        if (pad == nullptr) PEX_INTERNAL_ERROR("this_pad!=0", PEX_RPP_SOURCE);
        // Marks a dedicated programming pad. DATA0, SCE and DCLK are not reserved on such a pad
        // for ordinary configuration, but partial reconfiguration still takes DATA0 and DCLK
        // there.
        const bool excluded = pex_rpp_flag(pad, DEV_PAD_BOOL_PROGRAMMING);
        bool crc_marker = false;

        int mode = -1; // a reserved mode, or -1 with a cell mode already chosen
        int cell_mode = CELL_INPUT;
        bool weak_pull_up = false;
        // Chooses which of the pad's functions go into the pin name. Every branch that sets chosen
        // must set this as well, because the name builder calls it without a check.
        FUNCTION_PREDICATE predicate = nullptr;
        // Partial reconfiguration pins may be taken only if the chip settings ask for them, so
        // that pr_reserved and the chip entry cannot disagree unnoticed.
        auto pr_check = [&] {
            if (!chip->is_pr_pins() && !chip->is_reserve_pr_pins())
                PEX_INTERNAL_ERROR("chip->is_pr_pins() || chip->is_reserve_pr_pins()", PEX_RPP_SOURCE);
        };
        // Takes one data pad for partial reconfiguration, as an input. The groups DATA0, 7..1,
        // 15..8 and 31..16 share one counter, 1 + 7 + 8 + 16 = 32, so a 33rd pad is an internal
        // error.
        auto pr_data = [&] {
            pr_check();
            if (++pass.pr_data_count > 32)
                PEX_INTERNAL_ERROR("Too many PR DATA[31..0] pins on this device", PEX_RPP_SOURCE);
            predicate = is_pr_function_name;
            cell_mode = CELL_INPUT;
        };
        // For functions that need one pin: the first pad carrying the flag is taken, and further
        // ones are passed over without a message.
        auto single = [&](bool wanted, bool& has, FUNCTION_PREDICATE p, int cm) {
            if (!wanted || has) return false;
            has = true;
            predicate = p;
            cell_mode = cm;
            return true;
        };
        // Unlike single, a second pad with the same PR function is an internal error here, since a
        // device should offer only one.
        auto pr_single = [&](bool& has, const char* second, int cm) {
            if (!pass.pr_reserved) return false;
            pr_check();
            if (has) PEX_INTERNAL_ERROR(second, PEX_RPP_SOURCE);
            has = true;
            predicate = is_pr_function_name;
            cell_mode = cm;
            return true;
        };
        const int pr_out = pass.pr_open_drain ? CELL_OPEN_DRAIN : CELL_OUTPUT;
        bool chosen = false;
        // A pad is judged by the first flag in this chain that it carries. If it has both the
        // DEV_OE and the DATA[15..8] flag and DEV_OE is not wanted, it is passed over and its data
        // function is not considered. Reordering the branches therefore changes which pads are
        // taken.
        if (pex_rpp_flag(pad, DEV_PAD_BOOL_DEV_CLRN)) {
            chosen = single(pass.dev_clr, pass.has_dev_clrn, is_dev_clrn_function_name, CELL_INPUT);
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_DEV_OE)) {
            chosen = single(pass.dev_oe, pass.has_dev_oe, is_dev_oe_function_name, CELL_INPUT);
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_CLKUSR)) {
            chosen = single(pass.clkusr_needed, pass.has_clkusr, is_clkusr_function_name, CELL_INPUT);
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_INIT_DONE)) {
            chosen = single(pass.init_done, pass.has_init_done, is_init_done_function_name,
                            pass.init_done_open_drain ? CELL_OPEN_DRAIN : CELL_OUTPUT);
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_PR_REQUEST)) {
            chosen = pr_single(pass.has_pr_request, "!has_pr_request", CELL_INPUT);
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_PR_READY)) {
            chosen = pr_single(pass.has_pr_ready, "!has_pr_ready", pr_out);
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_PR_ERROR)) {
            chosen = pr_single(pass.has_pr_error, "!has_pr_error", pr_out);
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_PR_DONE)) {
            chosen = pr_single(pass.has_pr_done, "!has_pr_done", pr_out);
        } else if (pex_rpp_flag(pad, PEX_RPP_FLAG_CVP_CONFDONE)) {
            if (chip->is_cvp_confdone()) {
                // Checked ahead of single, which would quietly skip a second pad; for CVP_CONFDONE
                // a duplicate is an internal error.
                if (pass.has_cvp_confdone) PEX_INTERNAL_ERROR("!has_cvp_confdone", PEX_RPP_SOURCE);
                chosen = single(true, pass.has_cvp_confdone, is_cvp_function_name,
                                pass.cvp_open_drain ? CELL_OPEN_DRAIN : CELL_OUTPUT);
            }
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_CRC_ERROR)) {
            // Tells create_io_atom that this is the CRC pin. It is set even if the pad is not
            // taken, which does no harm because it is read only for chosen pads.
            crc_marker = true;
            chosen = single(pass.crc_wanted, pass.has_crc, is_crc_function_name,
                            pass.crc_open_drain ? CELL_OPEN_DRAIN : CELL_OUTPUT);
        } else if (pex_rpp_flag(pad, PEX_RPP_FLAG_DATA15TO8)) {
            // A PR width of 16 or 32 needs this group; a width of 8 leaves it to the ordinary
            // DATA[15..8] setting unless allow_fix is on.
            if (pass.pr_reserved && (pass.pr_width >= 16 || pass.allow_fix)) {
                pr_data();
                chosen = true;
            } else if (wob_variable_includes_family(724, family) && chip->get_data15to8_reserved_mode() != 5) {
                if (++pass.data15to8_count > 8)
                    PEX_INTERNAL_ERROR("Too many DATA[15..8] pins in this device", PEX_RPP_SOURCE);
                // Setting mode instead of cell_mode leaves the direction to the switch after the
                // chain.
                mode = chip->get_data15to8_reserved_mode();
                predicate = is_data_function_name;
                chosen = true;
            }
        } else if (pex_rpp_flag(pad, PEX_RPP_FLAG_DATA31TO16)) {
            if (pass.pr_reserved && (pass.pr_width == 32 || pass.allow_fix)) {
                pr_data();
                chosen = true;
            } else if (wob_variable_includes_family(723, family) && chip->get_data31to16_reserved_mode() != 5) {
                if (++pass.data31to16_count > 16)
                    PEX_INTERNAL_ERROR("Too many DATA[31..16] pins in this device", PEX_RPP_SOURCE);
                mode = chip->get_data31to16_reserved_mode();
                predicate = is_data_function_name;
                chosen = true;
            }
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_DATA0)) {
            // Bit 0 is part of every PR width, so neither the width nor allow_fix is asked, and a
            // dedicated pad is accepted too.
            if (pass.pr_reserved) {
                pr_data();
                chosen = true;
            } else if (pass.data0_mode != 5 && !pass.has_data0 && !excluded && !chip->is_pr_pins()) {
                // Taken once, from a pad that is not dedicated, and only while the chip's PR pins
                // are off. expected_programming_pin_count repeats the PR conditions, so the two
                // must be changed together.
                pass.has_data0 = true;
                mode = pass.data0_mode;
                predicate = is_data_function_name;
                weak_pull_up = no_asmi_spi;
                chosen = true;
            }
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_DATA7TO1)) {
            if (pass.pr_reserved && (pass.pr_width >= 8 || pass.allow_fix)) {
                pr_data();
                chosen = true;
            } else if (pass.data7to1_mode != 5 && pass.data7to1_count < 7) {
                // Pads beyond the seventh are passed over, whereas a surplus in the two higher
                // groups is an internal error.
                ++pass.data7to1_count;
                mode = pass.data7to1_mode;
                predicate = is_data_function_name;
                chosen = true;
            }
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_SCE)) {
            if (!excluded) {
                // Noted before the choice is made, so the count can tell "no usable pad" from
                // "usable pad not taken".
                pass.sce_seen = true;
                // With an ASMI block every SCE pad that is not dedicated is taken; without one,
                // only the first, and only if a mode is set.
                if (pass.asmi != nullptr) {
                    if (pass.sce_mode == 5) {
                        m_msgr->add_msg(pex_msg_spi_block_in_design_but_sce_or_sdo_not_reserved("nCSO"), nullptr);
                        // The pin is needed by the block, so "none" is replaced by input. Since
                        // the copy now holds 0, the message above is not repeated for further SCE
                        // pads.
                        pass.sce_mode = 0;
                    }
                    chosen = true;
                } else if (pass.sce_mode != 5 && !pass.has_sce) {
                    chosen = true;
                }
                if (chosen) {
                    pex_debug_printf("Creating pin for SPI Flash mode: SCE\n");
                    pass.has_sce = true;
                    mode = pass.sce_mode;
                    predicate = is_sce_function_name;
                    weak_pull_up = no_asmi_spi;
                }
            }
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_DCLK)) {
            if (!excluded) pass.dclk_seen = true;
            if (pass.pr_reserved) {
                // For partial reconfiguration a second DCLK pad is an internal error; for ordinary
                // configuration, below, it is passed over.
                if (pass.has_pr_dclk) PEX_INTERNAL_ERROR("Too many DCLK pins on this device", PEX_RPP_SOURCE);
                pass.has_pr_dclk = true;
                predicate = is_pr_function_name;
                cell_mode = CELL_INPUT;
                chosen = true;
            } else if (pass.dclk_mode != 5 && !pass.has_dclk && !excluded) {
                pass.has_dclk = true;
                mode = pass.dclk_mode;
                predicate = is_dclk_function_name;
                chosen = true;
            }
        } else if (pex_rpp_flag(pad, DEV_PAD_BOOL_NCEO)) {
            if (pass.nceo_mode != 5 && !pass.has_nceo) {
                pass.has_nceo = true;
                mode = pass.nceo_mode;
                predicate = is_nceo_function_name;
                chosen = true;
            }
        }
        // A skipped pad leaves last_cell_mode as it was, so mode 8 follows the last reserved pad
        // and not merely the previous one.
        if (!chosen) continue;

        bool drive_vcc = false;
        if (mode >= 0) {
            // Mode 5 does not get here, as the branches above filter or replace it. Modes 1 and 2
            // lead to the same output cell, and 7 adds the drive to VCC.
            switch (mode) {
            case 0: cell_mode = CELL_INPUT; break;
            case 1:
            case 2: cell_mode = CELL_OUTPUT; break;
            case 7:
                cell_mode = CELL_OUTPUT;
                drive_vcc = true;
                break;
            // Repeats the direction of the pad chosen before: after an open-drain INIT_DONE pad, a
            // data pad in mode 8 becomes open drain too. The result thus depends on the device's
            // pad order.
            case 8: cell_mode = pass.last_cell_mode; break;
            default:
                pex_debug_printf("%d\n", static_cast<int>(i));
                PEX_INTERNAL_ERROR("Invalid parameter", PEX_RPP_SOURCE);
            }
        }
        // Updated for all chosen pads, including those that picked their cell mode directly.
        pass.last_cell_mode = cell_mode;
        if (!reserve_programming_pin(pass, i, pad, cell_mode, drive_vcc, crc_marker, weak_pull_up, predicate))
            pass.success = false;
    }
    return pass.success;
}

bool PEX_RESERVE_PIN_OP::reserve_programming_pin(PROGRAMMING_PASS& pass, unsigned pad_index, const DEV_PAD* pad,
                                                 int cell_mode, bool drive_vcc, bool crc_marker, bool weak_pull_up,
                                                 FUNCTION_PREDICATE predicate)
{
    // A pad not bonded to a package pin cannot carry a reserved pin, and without function text no
    // name can be built.
    if (!pex_rpp_flag(pad, DEV_PAD_BOOL_IS_BONDED)) PEX_INTERNAL_ERROR("is_pad_bonded", PEX_RPP_SOURCE);
    if (!pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME))
        PEX_INTERNAL_ERROR("this_pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)", PEX_RPP_SOURCE);
    const std::string built =
        make_programming_pin_name(pass.family, pad->get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME), predicate);
    std::string summary = PEX_RPP_SUMMARY + built;
    // The atom's name is wrapped in tildes, such as "~BRONEK_DATA3~", while the summary line shows
    // the unwrapped form.
    const std::string pin_name = "~" + built + "~";
    // Also checks that the pad has a global element id, so it must run before the id is read on
    // the next line.
    const std::string location_name = pad_location_name(pass.die_info, pad, PEX_RPP_SOURCE);
    const unsigned gid = static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    summary += " at " + location_name;
    ZAL_INSTANCE_NAME* inst_name = top_level_pin_name(pass.netlist, pin_name, PEX_RPP_SOURCE);
    // A pin already in the netlist under this name with the same direction is reused, so no second
    // atom is made for it.
    KRB_ATOM_NODE* atom = find_reserved_pin(inst_name, cell_mode, pass.hep_io.get(), RESERVED_PROGRAMMING);
    PEX_TRANSLATED_LOCATION location;
    location.kind = 1;
    location.element = DEV_ELEMENT_IO;
    pass.die_info->get_location(gid, location.first);
    // Both parts are equal because the pin is held to one place.
    location.second = location.first;
    if (atom == nullptr) {
        // No matching reserved pin was found, so anything else that bears the name is a conflict.
        // This must be known before create_io_atom puts a new atom under it.
        if (inst_name->get_flags().test_flag(PEX_RPP_NAME_FLAG_INTERNAL) || is_name_in_use(inst_name)) {
            // Reported against the node that bears the name when there is
            // one; a conflict is never silent.
            m_msgr->add_msg(pex_msg_node_name_conflict(pin_name), HEP_UTIL::find_atom_by_name(pass.netlist, pin_name));
            return false;
        }
        pex_debug_printf("IS_CRC: %d\n", crc_marker ? 1 : 0);
        atom = create_io_atom(inst_name, pin_name, cell_mode, pass.hep_io.get(), RESERVED_PROGRAMMING, drive_vcc,
                              crc_marker);
        // Pull-up and, further down, IO standard are set only on an atom created here; one found
        // in the netlist keeps what it has.
        if (weak_pull_up) pass.hep_io->set_weak_pull_up(atom, true);
        PEX_PIN_LOCATION record;
        make_pin_location(atom, location_name, location, record, pad_index);
        m_programming_pin_locations.push_back(record);
        pass.summary.push_back(summary);
        set_io_standard_from_pad(atom, pad);
    } else {
        // An existing pin still gets a location record, so it is placed on the pad just like a new
        // one.
        pass.summary.push_back(PEX_RPP_SUMMARY + pin_name + " already exists in netlist");
        pass.summary.push_back(summary);
        PEX_PIN_LOCATION record;
        make_pin_location(atom, location_name, location, record, pad_index);
        m_programming_pin_locations.push_back(record);
    }
    // Found pins count too, otherwise a netlist that already holds the pins would be reported as
    // having too few.
    ++pass.reserved;
    post_reserved_pin_location(pass.pkg_info, *pass.local_msgr, atom, pad, pin_name, PEX_RPP_SOURCE);
    return true;
}

int PEX_RESERVE_PIN_OP::expected_programming_pin_count(PROGRAMMING_PASS& pass)
{
    // Adds up the pins the settings call for and checks on the way that the scan made them. It
    // must run after the scan, as it uses the scan's marks, counters and adjusted modes.
    KRB_CHIP_DB_ENTRY* chip = pass.chip;
    int expected = 0;
    // An unwanted function adds nothing and is not checked, so its has_ mark may have any value.
    auto need = [&](bool condition, int count, bool made, const char* missing) {
        if (!condition) return;
        expected += count;
        if (!made) PEX_INTERNAL_ERROR(missing, PEX_RPP_SOURCE);
    };
    need(pass.dev_clr, 1, pass.has_dev_clrn, "Didn't create a DEV_CLRn pin but should have");
    need(pass.dev_oe, 1, pass.has_dev_oe, "Didn't create a DEV_OE pin but should have");
    need(pass.clkusr_needed, 1, pass.has_clkusr, "Didn't create a CLKUSR pin but should have");
    need(pass.init_done, 1, pass.has_init_done, "Didn't create an INIT_DONE pin but should have");
    if (pass.pr_reserved) {
        // The 5 are DCLK, PR_REQUEST, PR_READY, PR_ERROR and PR_DONE. With allow_fix the total is
        // 32 + 5 = 37; otherwise a width of 16 gives 21. Missing data pins raise no error here and
        // show up only as a difference in the totals.
        expected += pass.allow_fix ? 37 : pass.pr_width + 5;
        if (!pass.has_pr_dclk) PEX_INTERNAL_ERROR("Didn't create a DCLK pin but should have", PEX_RPP_SOURCE);
        if (!pass.has_pr_error) PEX_INTERNAL_ERROR("Didn't create a PR_ERROR pin but should have", PEX_RPP_SOURCE);
        if (!pass.has_pr_ready) PEX_INTERNAL_ERROR("Didn't create a PR_READY pin but should have", PEX_RPP_SOURCE);
        if (!pass.has_pr_request) PEX_INTERNAL_ERROR("Didn't create a PR_REQUEST pin but should have", PEX_RPP_SOURCE);
        if (!pass.has_pr_done) PEX_INTERNAL_ERROR("Didn't create a PR_DONE pin but should have", PEX_RPP_SOURCE);
    }
    need(chip->is_cvp_confdone(), 1, pass.has_cvp_confdone, "Didn't create a CVP_CONFDONE pin but should have");
    // With partial reconfiguration reserved, these pads are already covered by the PR total and
    // must not be counted twice. The same holds for the other data groups and DCLK.
    need(chip->get_data31to16_reserved_mode() != 5 && !pass.pr_reserved, 16, pass.data31to16_count == 16,
         "Didn't create all of data[31..16] pins but should have");
    need(chip->get_data15to8_reserved_mode() != 5 && !pass.pr_reserved, 8, pass.data15to8_count == 8,
         "Didn't create all of data[15..8] pins but should have");
    need(pass.crc_wanted, 1, pass.has_crc, "Didn't create a CRC_ERROR pin but should have");
    // Uses the pass's copy of the mode, which the scan may have changed from 5 to 0 for an ASMI
    // block.
    need(pass.sce_mode != 5 && device_has_pad_feature(DEV_PAD_BOOL_SCE) && pass.sce_seen, 1, pass.has_sce,
         "Didn't create a SCE pin but should have");
    // Counted only if it was made: a DATA0 pin that is wanted but has no usable pad is no internal
    // error, unlike the other data pins.
    if (pass.has_data0 && pass.data0_mode != 5 && !pass.pr_reserved && !chip->is_pr_pins()) expected += 1;
    // As for SCE: a part whose DCLK pad is a dedicated programming pad has
    // no DCLK pin to reserve.
    need(pass.dclk_mode != 5 && !pass.pr_reserved && pass.dclk_seen, 1, pass.has_dclk,
         "Didn't create a DCLK pin but should have");
    need(pass.data7to1_mode != 5 && !pass.pr_reserved, 7, pass.data7to1_count == 7,
         "Didn't create all of data[7..1] pins but should have");
    need(pass.nceo_mode != 5, 1, pass.has_nceo, "Didn't create a nCEO pin but should have");
    return expected;
}

// ---- SPI-timing pins ----------------------------------------------------------------------

bool PEX_RESERVE_PIN_OP::reserve_spi_timing_pins(PROGRAMMING_PASS& pass, KRB_ATOM_NODE* asmi)
{
    // Ties a pad function to the ASMI port and bit it is wired to. The name serves both to find
    // the pad and to name the pin.
    struct ENTRY {
        int flag;
        const char* name;
        int port;
        int index;
        int cell_mode;
    };
    // Several entries share a flag, three for SCE and two for AS_DATA2_3, so the flag alone does
    // not identify the pin and the pad's function text must settle it.
    static const ENTRY entries[] = {
        {DEV_PAD_BOOL_DCLK, "DCLK", 4825, 0, CELL_OUTPUT},       {DEV_PAD_BOOL_SCE, "NCSO0", 4824, 0, CELL_OUTPUT},
        {DEV_PAD_BOOL_SCE, "NCSO1", 4824, 1, CELL_OUTPUT},       {DEV_PAD_BOOL_SCE, "NCSO2", 4824, 2, CELL_OUTPUT},
        {DEV_PAD_BOOL_AS_DATA0, "AS_DATA0", 4823, 0, CELL_BIDIR}, {DEV_PAD_BOOL_AS_DATA1, "AS_DATA1", 4823, 1, CELL_BIDIR},
        {DEV_PAD_BOOL_AS_DATA2_3, "AS_DATA2", 4823, 2, CELL_BIDIR},
        {DEV_PAD_BOOL_AS_DATA2_3, "AS_DATA3", 4823, 3, CELL_BIDIR},
    };
    auto implements_out = [&](int port) { return asmi->implements(static_cast<DB_OUTPUT_PORT_TYPE>(port)); };
    // The block uses none of the three output ports, so there is nothing to reserve, and that
    // counts as success.
    if (!implements_out(4825) && !implements_out(4824) && !implements_out(4823)) return true;

    for (unsigned i = 0; i < pass.pad_info->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pass.pad_info->get_pad(i);
        if (pad == nullptr) PEX_INTERNAL_ERROR("NULL != this_pad", PEX_RPP_SOURCE);
        // Without a global id the pad has no location to assign, so it is skipped here rather than
        // treated as an error.
        if (!pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) continue;
        const char* first_on_pad = nullptr;
        // The loop does not stop at a match, since it must still find out whether a second entry
        // fits the same pad.
        for (const ENTRY& entry : entries) {
            if (!pex_rpp_flag(pad, entry.flag) || !pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME))
                continue;
            std::string text = pad->get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME);
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // A pad flagged AS_DATA2_3 with the text "AS_DATA3" fails for the AS_DATA2 entry here
            // and matches the next one. The text was converted to upper case so that "nCSO0" finds
            // "NCSO0".
            if (text.find(entry.name) == std::string::npos) continue;
            // One pad takes one pin: a second function on it would put two
            // atoms on one place, which no placement can keep.
            if (first_on_pad != nullptr) {
                m_msgr->add_msg(pex_make_error(12564, std::string(first_on_pad), std::string(entry.name),
                                               pad_location_name(pass.die_info, pad, PEX_RPP_SOURCE)),
                                nullptr);
                return false;
            }
            first_on_pad = entry.name;

            ZAL_NAMESPACE* name_space = pass.netlist->get_namespace();
            if (name_space == nullptr) PEX_INTERNAL_ERROR("name_space", PEX_RPP_SOURCE);
            ZAL_INSTANCE_NAME* inst_name = create_top_level_name(entry.name, name_space);
            // These pins get the plain table name, without the tildes and prefix of the scan's
            // pins.
            KRB_ATOM_NODE* atom = create_io_atom(inst_name, entry.name, entry.cell_mode, pass.hep_io.get(),
                                                 RESERVED_PROGRAMMING, true, false);
            const unsigned gid = static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
            std::string location_name;
            pass.die_info->get_string_data(gid, DEV_DIE_INFO_STRING_NAME, &location_name);
            PEX_TRANSLATED_LOCATION location;
            location.kind = 1;
            location.element = DEV_ELEMENT_IO;
            pass.die_info->get_location(gid, location.first);
            location.second = location.first;
            PEX_PIN_LOCATION record;
            make_pin_location(atom, location_name, location, record, i);
            m_programming_pin_locations.push_back(record);
            pass.hep_io->set_reserved_as(atom, RESERVED_PROGRAMMING);

            // The pin stays reserved and located even if the block does not use this port; only
            // the wiring below is left out.
            if (!implements_out(entry.port)) continue;
            // Walks back from the pad to the buffer that drives it and connects the ASMI output to
            // that buffer's input. This relies on create_io_atom having built the buffer already.
            KRB_ATOM_ITERM* pad_iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(25));
            if (pad_iterm == nullptr) PEX_INTERNAL_ERROR("pad_iterm != NULL", PEX_RPP_SOURCE);
            KRB_ATOM_OTERM* obuf_oterm = pad_iterm->get_source();
            if (obuf_oterm == nullptr) PEX_INTERNAL_ERROR("obuf_oterm != NULL", PEX_RPP_SOURCE);
            KRB_ATOM_NODE* obuf = obuf_oterm->get_node();
            if (obuf == nullptr) PEX_INTERNAL_ERROR("obuf != NULL", PEX_RPP_SOURCE);
            KRB_ATOM_ITERM* obuf_iterm = obuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(9));
            if (obuf_iterm == nullptr) PEX_INTERNAL_ERROR("obuf_iterm != NULL", PEX_RPP_SOURCE);
            // The index selects the bit, so NCSO1 is wired to bit 1 of port 4824.
            KRB_ATOM_OTERM* asmi_out = asmi->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(entry.port),
                                                                   static_cast<unsigned>(entry.index));
            asmi_out->insert_fanout(obuf_iterm);
            // Clock and chip selects only go out and are finished here. The data pins are
            // bidirectional and also need a path back into the block.
            if (entry.port != 4823) continue;
            // A buffer without this terminal is accepted, unlike the other terminals looked up
            // here, whose absence is an internal error.
            if (KRB_ATOM_ITERM* oe = obuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(22)))
                oe->disconnect_from_source(static_cast<KRB_NET_ITERM::CONNECT_STATE>(2));
            // The way back runs from the pad through its first fanout, the input buffer, to the
            // ASMI input with the same bit number: AS_DATA2 leaves by bit 2 of port 4823 and
            // returns on bit 2 of port 3656.
            KRB_ATOM_OTERM* pad_oterm = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(116));
            if (pad_oterm == nullptr) PEX_INTERNAL_ERROR("pad_oterm != NULL", PEX_RPP_SOURCE);
            auto fanout = pad_oterm->begin_iterm_fanout();
            if (fanout == pad_oterm->end_iterm_fanout())
                PEX_INTERNAL_ERROR("fanout_it != pad_oterm->end_iterm_fanout()", PEX_RPP_SOURCE);
            // Ends the step with a failure, which makes the caller skip the scan and fail the
            // pass.
            if (*fanout == nullptr) return false;
            KRB_ATOM_NODE* ibuf = (*fanout)->get_node();
            if (ibuf == nullptr) PEX_INTERNAL_ERROR("ibuf != NULL", PEX_RPP_SOURCE);
            KRB_ATOM_OTERM* ibuf_oterm = ibuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(114));
            if (ibuf_oterm == nullptr) PEX_INTERNAL_ERROR("ibuf_oterm != NULL", PEX_RPP_SOURCE);
            KRB_ATOM_ITERM* iterm = asmi->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(3656),
                                                               static_cast<unsigned>(entry.index));
            if (iterm == nullptr) PEX_INTERNAL_ERROR("iterm != NULL", PEX_RPP_SOURCE);
            ibuf_oterm->insert_fanout(iterm);
            iterm->set_special_asm_iterm(true);
        }
    }
    return true;
}

void PEX_RESERVE_PIN_OP::post_reserved_pin_location(const DEV_PKG_INFO* pkg_info, HEP_MSGR& msgr, KRB_ATOM_NODE* atom,
                                                    const DEV_PAD* pad, const std::string& pin_name, const char* source)
{
    // Reports the reserved pin under the package pin name that users know. The pad's pin id has to
    // be valid before it can be used to look up that name.
    if (!pad->is_valid_int_enum(DEV_PAD_INT_PIN_ID))
        PEX_INTERNAL_ERROR("this_pad->is_valid_int_enum(DEV_PAD_INT_PIN_ID)", source);
    const unsigned pin_id = static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_PIN_ID));
    if (pkg_info == nullptr || !pkg_info->is_valid_pin_string_enum(pin_id, DEV_PIN_STRING_USER_PIN_NAME))
        PEX_INTERNAL_ERROR("pkg_info->is_valid_pin_string_enum(pin_id, DEV_PIN_STRING_USER_PIN_NAME)", source);
    pex_debug_printf("Pin is reserved at location\n");
    msgr.add_msg(pex_msg_reserved_pin_with_location_sub(pin_name,
                                                        pkg_info->get_pin_string_data(pin_id, DEV_PIN_STRING_USER_PIN_NAME)),
                 atom);
    // Posted once per pin, right after the message is added, so the report does not wait for the
    // outcome of the whole pass.
    msgr.post();
}

std::string PEX_RESERVE_PIN_OP::pad_location_name(DEV_DIE_INFO* die_info, const DEV_PAD* pad, const char* source)
{
    // Callers rely on this check: reserve_programming_pin reads the same id afterwards without
    // testing it again.
    if (!pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID))
        PEX_INTERNAL_ERROR("this_pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)", source);
    const unsigned gid = static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    // Filled through the pointer below; it stays empty if that call writes nothing.
    std::string location_name;
    die_info->get_string_data(gid, DEV_DIE_INFO_STRING_NAME, &location_name);
    return location_name;
}

ZAL_INSTANCE_NAME* PEX_RESERVE_PIN_OP::top_level_pin_name(KRB_ATOM_NETLIST* netlist, const std::string& pin_name,
                                                          const char* source)
{
    // The name is created in the netlist's own namespace, so a netlist without one is an internal
    // error.
    ZAL_NAMESPACE* name_space = netlist->get_namespace();
    if (name_space == nullptr) PEX_INTERNAL_ERROR("name_space", source);
    return create_top_level_name(pin_name, name_space);
}
