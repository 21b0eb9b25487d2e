/*
 * Gives the supply pins of the current device's package their voltages and writes them into the
 * chip database entry. The constructor gathers the device data and maps each bank id to its
 * location, which the later steps depend on. work() first sees to the configuration voltage, then
 * takes the VCCIO, 3 V I/O and VREF pins from the state of their banks, and last fills other pins
 * from the configuration level or the voltage database. A pin that carries no supply gets its
 * voltage by comparing the parts the design may migrate to.
 */
#include "periph/pex/pex_chip_voltage_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_hep/hep_util.h"
#include "db_hep_dev/hep_dev_resource_util.h"
#include "db_hep_dev/hep_voltage_util.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_wob/wob_variable.h"
#include "kfm_msg/msg_debug.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_queries.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr const char* PEX_CV_SOURCE = "periph/pex/pex_chip_voltage_op";

#define PEX_CV_CHECK(condition)                                                                                     \
    do {                                                                                                            \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "PEX", PEX_CV_SOURCE, __LINE__);                   \
    } while (0)

constexpr int PEX_CV_VARIABLE_CONFIGURATION_VOLTAGE = 1017;
constexpr int PEX_CV_BASIC_BOOL_UNSUPPORTED_LEVEL_IS_ERROR = 144;
constexpr int PEX_CV_SUPPLY_VCCPGM = 16;
constexpr int PEX_CV_SUPPLY_VCCCLKIN = 17;
constexpr int PEX_CV_DEBUG_LEVEL = 4;

std::string pex_cv_voltage_text(int voltage)
{
    const char* text = kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(voltage));
    return text != nullptr ? text : std::to_string(voltage);
}

// The configuration scheme as the messages name it.
std::string pex_cv_scheme_text(int programming_mode)
{
    return HEP_UTIL::get_user_string(static_cast<KRB_MGR_PROGRAMMING_MODE_ENUM>(programming_mode));
}

// Separates an actual level from the invalid, none and automatic codes. A true answer also keeps v
// inside an array of DEV_VOLTAGE_MAX entries, which check_configuration_voltage needs when it
// indexes supported.
bool pex_cv_real_voltage(int v)
{
    return v != DEV_VOLTAGE_INVALID && v != DEV_VOLTAGE_NONE && v != DEV_VOLTAGE_AUTO && v > 0 && v < DEV_VOLTAGE_MAX;
}

} // namespace

void pex_debug_printf_level(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg_local_vdebug("PEX", level, format, args);
    va_end(args);
}

// Collects the device data once and checks with internal errors that it fits together: a bank
// count that matches the names, one location per bank, a valid default VCCIO and no shared VREF
// pins. The per-pin steps go by pin number and bank id and do not repeat these checks.
PEX_CHIP_VOLTAGE_OP::PEX_CHIP_VOLTAGE_OP(CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip, ZUD_DESIGN* design,
                                         ZUD_DEVICE* device)
    : m_facade(facade), m_chip(chip), m_design(design), m_device(device)
{
    PEX_CV_CHECK(m_chip != NULL);
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    PEX_CV_CHECK(dev_device != NULL);
    m_dev_basic_info = dev_device->get_basic_info();
    m_dev_pad_info = dev_device->get_pad_info();
    m_dev_pkg_info = dev_device->get_pkg_info();
    m_family = m_dev_basic_info->get_family_enum();
    for (int v = 1; v < DEV_VOLTAGE_MAX - 1; ++v) {
        const char* text = kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(v));
        if (text != nullptr && *text != '\0') m_voltage_symbols[v] = ZUD_SYMBOL::use(text);
    }
    // Without package data the count is 0, so the loops over pins do nothing and do not touch the
    // null pointer.
    m_pin_count = m_dev_pkg_info != nullptr ? m_dev_pkg_info->get_number_of_pins() : 0;
    PEX_CV_CHECK(m_dev_pad_info != NULL);
    m_pad_count = m_dev_pad_info->get_number_of_pads();

    PEX_CV_CHECK(m_dev_pad_info->is_valid_int_enum(DEV_PAD_INFO_INT_IO_BANK_COUNT));
    PEX_CV_CHECK(m_dev_pad_info->is_valid_vec_string_enum(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES));
    m_bank_count = static_cast<unsigned int>(m_dev_pad_info->get_int_data(DEV_PAD_INFO_INT_IO_BANK_COUNT));
    const std::vector<std::string>& bank_names = m_dev_pad_info->get_vec_string_data(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES);
    PEX_CV_CHECK(bank_names.size() == m_bank_count);

    m_io_standard_util = std::make_unique<PEX_IO_STANDARD_UTIL>();

    if (m_device != nullptr) {
        const ZUD_SYMBOL io_bank = ZUD_SYMBOL::use("IO_BANK");
        for (ZUD_LOCATION* location : m_device->get_locations(io_bank)) {
            PEX_CV_CHECK(location->type() == io_bank);
            const auto found = std::find(bank_names.begin(), bank_names.end(), location->name());
            // A bank id is a position in the name list: with names {A, B, C}, the location called
            // B gets id 1. A location whose name is not listed, or a second one with the same
            // name, is an internal error.
            const int bank_id = found == bank_names.end() ? -1 : static_cast<int>(found - bank_names.begin());
            PEX_CV_CHECK(bank_id != -1);
            PEX_CV_CHECK(m_bank_id_to_loc_map.count(bank_id) == 0);
            m_bank_id_to_loc_map[bank_id] = location;
        }
    }
    // The ids are distinct and in range by now, so equal sizes prove that each bank has its
    // location. A null m_device leaves the map empty and fails here unless the device has no
    // banks.
    PEX_CV_CHECK(m_bank_id_to_loc_map.size() == m_bank_count);

    m_default_vccio_voltage =
        m_io_standard_util->get_vccio_voltage(static_cast<DEV_IO_STANDARD_ENUM>(m_chip->get_default_io_standard()));
    PEX_CV_CHECK(m_default_vccio_voltage != DEV_VOLTAGE_INVALID);

    // Shared VREF pins are not supported.
    const bool a = m_dev_pad_info->is_valid_bool_enum(2) && m_dev_pad_info->get_bool_data(2);
    const bool b = m_dev_pad_info->is_valid_bool_enum(3) && m_dev_pad_info->get_bool_data(3);
    bool no_shared_vref = a && !b;
    // The two device booleans decide first: 3 set means shared pins, 2 set without 3 means none.
    // With neither set, a single pad that has boolean 18 and lacks boolean 6 is enough to rule
    // sharing out.
    if (!no_shared_vref && !b)
        for (unsigned int i = 0; i < m_pad_count && !no_shared_vref; ++i) {
            const DEV_PAD* pad = m_dev_pad_info->get_pad(i);
            if (pad->is_valid_bool_enum(18) && pad->get_bool_data(18) && !(pad->is_valid_bool_enum(6) && pad->get_bool_data(6)))
                no_shared_vref = true;
        }
    if (!no_shared_vref) MSG_INTERNAL_ERROR::report("This family has IO_SHARED_VREFs.", "PEX", PEX_CV_SOURCE, __LINE__);
    pex_debug_printf_level(PEX_CV_DEBUG_LEVEL, "This family does NOT have IO_SHARED_VREFs.\n");
}

// Defined here because destroying m_io_standard_util needs its complete type, which this file
// includes.
PEX_CHIP_VOLTAGE_OP::~PEX_CHIP_VOLTAGE_OP() = default;

bool PEX_CHIP_VOLTAGE_OP::configuration_voltage_checked() const
{
    return m_chip->configuration_voltage_check_passed();
}

// The list form is preferred, as a pin may serve several banks; a single bank id is wrapped into a
// list of one. An empty list means that the package names no bank for the pin, which the callers
// treat as an internal error.
std::vector<int> PEX_CHIP_VOLTAGE_OP::banks_of_pin(unsigned int pin) const
{
    if (m_dev_pkg_info->is_valid_pin_vec_int_enum(pin, DEV_PIN_VEC_INT_IO_BANK_IDS))
        return m_dev_pkg_info->get_pin_vec_int_data(pin, DEV_PIN_VEC_INT_IO_BANK_IDS);
    if (m_dev_pkg_info->is_valid_pin_int_enum(pin, DEV_PIN_INT_IO_BANK_ID))
        return {m_dev_pkg_info->get_pin_int_data(pin, DEV_PIN_INT_IO_BANK_ID)};
    return {};
}

// An unknown bank id is an internal error and not a null result, so callers use the location
// without testing it.
ZUD_LOCATION* PEX_CHIP_VOLTAGE_OP::bank_location(int bank_id) const
{
    const auto found = m_bank_id_to_loc_map.find(bank_id);
    PEX_CV_CHECK(found != m_bank_id_to_loc_map.end());
    return found->second;
}

// Gives each flagged pin the voltage its banks agree on. -1 stands for no bank seen yet: the first
// bank sets the value and each further one must repeat it. If two banks both give code 20 the pin
// gets 20; if the second gives 25 the check fails, because one pin cannot carry two levels.
// vref_pins selects whether the banks are asked for VREF or VCCIO.
bool PEX_CHIP_VOLTAGE_OP::set_bank_fed_pin_voltages(int pin_flag, bool vref_pins)
{
    for (unsigned int pin = 0; pin < m_pin_count; ++pin) {
        const auto flag = static_cast<DEV_PIN_BOOL_DATA_ENUM>(pin_flag);
        if (!m_dev_pkg_info->is_valid_pin_bool_enum(pin, flag) || !m_dev_pkg_info->get_pin_bool_data(pin, flag)) continue;
        const std::vector<int> banks = banks_of_pin(pin);
        PEX_CV_CHECK(!banks.empty());
        int voltage = -1;
        for (int bank : banks) {
            const ZUD_LOCATION* location = bank_location(bank);
            if (vref_pins) {
                const int bank_vref = PEX::get_bank_vref_voltage(location);
                int vref = voltage == -1 ? bank_vref : voltage;
                PEX_CV_CHECK(vref == bank_vref);
                voltage = vref;
            } else {
                const int bank_vccio = PEX::get_bank_vccio_voltage(location, m_default_vccio_voltage);
                int vccio = voltage == -1 ? bank_vccio : voltage;
                PEX_CV_CHECK(vccio == bank_vccio);
                voltage = vccio;
            }
        }
        m_chip->set_voltage_at_pin(static_cast<int>(pin), voltage);
    }
    return true;
}

bool PEX_CHIP_VOLTAGE_OP::set_vccio_pin_voltages() { return set_bank_fed_pin_voltages(DEV_PIN_BOOL_IS_VCCIO, false); }
bool PEX_CHIP_VOLTAGE_OP::set_vref_pin_voltages() { return set_bank_fed_pin_voltages(DEV_PIN_BOOL_IS_VREF, true); }

// Unlike in set_bank_fed_pin_voltages, several banks need not agree here. Banks that
// bank_vccio_has_single_value turns down are passed over and the largest code among the rest wins:
// 20 and 30 beside such a bank give 30. If all are passed over, the default stays. A pin with one
// bank takes that bank's voltage without this test.
bool PEX_CHIP_VOLTAGE_OP::set_vccio3v_pin_voltages()
{
    for (unsigned int pin = 0; pin < m_pin_count; ++pin) {
        if (!m_dev_pkg_info->is_valid_pin_bool_enum(pin, DEV_PIN_BOOL_IS_VCCIO3V_IO) ||
            !m_dev_pkg_info->get_pin_bool_data(pin, DEV_PIN_BOOL_IS_VCCIO3V_IO))
            continue;
        const std::vector<int> banks = banks_of_pin(pin);
        PEX_CV_CHECK(!banks.empty());
        int voltage = m_default_vccio_voltage;
        if (banks.size() == 1) {
            voltage = PEX::get_bank_vccio_voltage(bank_location(banks.front()), m_default_vccio_voltage);
        } else {
            int largest = -1;
            for (int bank : banks) {
                const ZUD_LOCATION* location = bank_location(bank);
                if (!PEX::bank_vccio_has_single_value(location)) continue;
                largest = std::max<int>(largest, PEX::get_bank_vccio_voltage(location, m_default_vccio_voltage));
            }
            if (largest != -1) voltage = largest;
        }
        m_chip->set_voltage_at_pin(static_cast<int>(pin), voltage);
    }
    return true;
}

// Assigns nothing: a VCCPD pin in the package is an internal error, and the result is true so that
// the call fits into work()'s chain of steps.
bool PEX_CHIP_VOLTAGE_OP::check_no_vccpd_pins()
{
    for (unsigned int pin = 0; pin < m_pin_count; ++pin)
        if (m_dev_pkg_info->is_valid_pin_bool_enum(pin, DEV_PIN_BOOL_IS_VCCPD) &&
            m_dev_pkg_info->get_pin_bool_data(pin, DEV_PIN_BOOL_IS_VCCPD))
            MSG_INTERNAL_ERROR::report("VCCPD is not supported in MZ", "PEX", PEX_CV_SOURCE, __LINE__);
    return true;
}

// Looks for supply type 17, which the switch in work() passes over, so a pin of that type is
// noticed only here.
bool PEX_CHIP_VOLTAGE_OP::check_no_clkin_supply_pins()
{
    for (unsigned int pin = 0; pin < m_pin_count; ++pin)
        if (m_dev_pkg_info->is_valid_pin_int_enum(pin, DEV_PIN_INT_SUPPLY_TYPE) &&
            m_dev_pkg_info->get_pin_int_data(pin, DEV_PIN_INT_SUPPLY_TYPE) == PEX_CV_SUPPLY_VCCCLKIN)
            MSG_INTERNAL_ERROR::report("VCCCLKIN is not supported in MZ", "PEX", PEX_CV_SOURCE, __LINE__);
    return true;
}

namespace {

bool pex_cv_is_bank_fed(const DEV_PKG_INFO* pkg, unsigned int pin)
{
    for (const auto flag : {DEV_PIN_BOOL_IS_VCCIO, DEV_PIN_BOOL_IS_VCCIO3V_IO, DEV_PIN_BOOL_IS_VREF})
        if (pkg->is_valid_pin_bool_enum(pin, flag) && pkg->get_pin_bool_data(pin, flag)) return true;
    return false;
}

} // namespace

// The configuration check comes first because it records the level that the VCCPGM pins read
// further down. Each later step runs even after a failure, since &= does not short-circuit.
bool PEX_CHIP_VOLTAGE_OP::work()
{
    // The null messenger makes the check silent here; it is skipped if the chip already records a
    // passed check.
    bool result = configuration_voltage_checked() ? true : check_configuration_voltage(nullptr);
    result &= set_vccio_pin_voltages();
    result &= set_vccio3v_pin_voltages();
    result &= check_no_vccpd_pins();
    result &= set_vref_pin_voltages();
    result &= check_no_clkin_supply_pins();
    std::unique_ptr<HEP_ATOM_IO> vccpgm_io;
    for (unsigned int pin = 0; pin < m_pin_count; ++pin) {
        const int supply = m_dev_pkg_info->is_valid_pin_int_enum(pin, DEV_PIN_INT_SUPPLY_TYPE)
                               ? m_dev_pkg_info->get_pin_int_data(pin, DEV_PIN_INT_SUPPLY_TYPE)
                               : -1;
        if (supply != -1)
            pex_debug_printf_level(PEX_CV_DEBUG_LEVEL, "%d, %s:%s:%d\n", static_cast<int>(pin),
                                   m_dev_pkg_info->get_pin_name(pin).c_str(),
                                   m_dev_pkg_info->is_valid_pin_string_enum(pin, DEV_PIN_STRING_TYPE_NAME)
                                       ? m_dev_pkg_info->get_pin_string_data(pin, DEV_PIN_STRING_TYPE_NAME).c_str()
                                       : "",
                                   supply);
        // A VCCIO, 3 V I/O or VREF pin took the voltage of its banks above;
        // the voltage database does not overwrite it.
        if (pex_cv_is_bank_fed(m_dev_pkg_info, pin)) continue;
        switch (supply) {
        case -1: case 1: case 2: case 15: case 17: case 84:
            break;
        case 10: case 19: case 20: case 21: case 22: case 23: case 24:
            // Family 45 leaves these supplies alone; for other families they are handled like the
            // default case.
            if (m_family == 45) break;
            m_chip->set_voltage_at_pin(static_cast<int>(pin), get_power_pin_voltage(pin));
            break;
        case PEX_CV_SUPPLY_VCCPGM: {
            // The level the configuration check settled on, else the project's.
            int level = m_chip->get_checked_configuration_voltage_level();
            // A 0 is taken as no checked level, and the project's own setting is used instead.
            if (level == 0) level = m_chip->get_configuration_vccio_level();
            // A project that sets no level leaves it automatic, as the
            // configuration check reads it.
            if (level <= DEV_VOLTAGE_INVALID || level >= DEV_VOLTAGE_MAX) level = DEV_VOLTAGE_AUTO;
            if (level != DEV_VOLTAGE_AUTO) {
                // The level must be one the package's configuration supply
                // can take when the part names its levels.
                if (!vccpgm_io) vccpgm_io.reset(HEP_ATOM_IO::create_util(nullptr, m_family, false));
                bool vccpgm_supported[DEV_VOLTAGE_MAX] = {};
                // The supported list is tested only if get_power_supply_voltage returns true. An
                // automatic level skips the test and is written to the pin as it is.
                if (vccpgm_io &&
                    vccpgm_io->get_power_supply_voltage(m_dev_pkg_info, DEV_POWER_SUPPLY_VCCPGM, vccpgm_supported) &&
                    (level <= DEV_VOLTAGE_INVALID || level >= DEV_VOLTAGE_MAX || !vccpgm_supported[level]))
                    MSG_INTERNAL_ERROR::report("vccpgm_supported[volt]", "PEX", PEX_CV_SOURCE, __LINE__);
            }
            m_chip->set_voltage_at_pin(static_cast<int>(pin), level);
            break;
        }
        default:
            m_chip->set_voltage_at_pin(static_cast<int>(pin), get_power_pin_voltage(pin));
        }
    }
    return result;
}

// Asks the voltage database for millivolts by supply, power region and bank, and converts them to
// a code. A pin that carries no supply goes through find_migration_voltage instead. A pin with a
// supply must have a power region, while a missing bank becomes 0. A missing voltage, or one
// without a code, is an internal error.
DEV_VOLTAGE_ENUM PEX_CHIP_VOLTAGE_OP::get_power_pin_voltage(unsigned int pin)
{
    const int supply = m_dev_pkg_info->is_valid_pin_int_enum(pin, DEV_PIN_INT_CARRIED_SUPPLY)
                           ? m_dev_pkg_info->get_pin_int_data(pin, DEV_PIN_INT_CARRIED_SUPPLY)
                           : -1;
    int millivolts = -1;
    if (supply == -1) {
        if (!find_migration_voltage(pin, &millivolts))
            MSG_INTERNAL_ERROR::report("Inconsistent power supply voltage value across migration", "PEX", PEX_CV_SOURCE,
                                       __LINE__);
    } else {
        const int pin_power_region = m_dev_pkg_info->is_valid_pin_int_enum(pin, DEV_PIN_INT_POWER_REGION)
                                         ? m_dev_pkg_info->get_pin_int_data(pin, DEV_PIN_INT_POWER_REGION)
                                         : DEV_POWER_REGION_INVALID;
        PEX_CV_CHECK(DEV_POWER_REGION_INVALID != pin_power_region);
        const int bank = m_dev_pkg_info->is_valid_pin_int_enum(pin, DEV_PIN_INT_IO_BANK_ID)
                             ? m_dev_pkg_info->get_pin_int_data(pin, DEV_PIN_INT_IO_BANK_ID)
                             : 0;
        millivolts = HEP_VOLTAGE_UTIL::get_voltage(m_facade, static_cast<DEV_POWER_SUPPLY_ENUM>(supply),
                                                   static_cast<DEV_POWER_REGION_ENUM>(pin_power_region), bank);
    }
    if (millivolts == -1)
        MSG_INTERNAL_ERROR::report("power supply voltage value is not defined in Voltage db", "PEX", PEX_CV_SOURCE,
                                   __LINE__);
    const DEV_VOLTAGE_ENUM voltage = DEV_OPERATING_CONDITIONS::voltage_mv_to_enum(millivolts);
    PEX_CV_CHECK(voltage != DEV_VOLTAGE_INVALID);
    pex_debug_printf_level(PEX_CV_DEBUG_LEVEL, "new voltage code %d %s\n", supply, pex_cv_voltage_text(voltage).c_str());
    return voltage;
}

namespace {

// Whether a part's description says that supply 11 may not be shared with
// another one (boolean 0 of the supply present and false): the case in
// which families 59 and 7 let a pin carry supply 0 on one part and supply
// 11 on another.
bool pex_cv_supply_11_unshared(const DEV_DEVICE& device)
{
    const DEV_DATA* data = device.get_power_supply_info()->get_supply_data(static_cast<DEV_POWER_SUPPLY_ENUM>(11));
    return data != nullptr && data->is_valid_bool_enum(0) && !data->get_bool_data(0);
}

bool pex_cv_family_59_or_7(int family) { return family == 59 || family == 7; }

std::string pex_cv_pin_name(const DEV_PKG_INFO& pkg, unsigned int pin) { return pkg.get_pin_name(pin); }

} // namespace

// Maps the pin to the package of each part the design may migrate to, finds the supply there and
// queries its voltage. The result is true if the parts agree. *millivolts is written in both
// cases: the current part's own value is preferred, then the first one found, and -1 means that no
// part had one.
bool PEX_CHIP_VOLTAGE_OP::find_migration_voltage(unsigned int pin, int* millivolts)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const int own_supply_type = m_dev_pkg_info->is_valid_pin_int_enum(pin, DEV_PIN_INT_SUPPLY_TYPE)
                                    ? m_dev_pkg_info->get_pin_int_data(pin, DEV_PIN_INT_SUPPLY_TYPE)
                                    : -1;
    pex_debug_printf_level(PEX_CV_DEBUG_LEVEL, "Find voltage for vertical migration start on pin %s - %d\n",
                           pex_cv_pin_name(*m_dev_pkg_info, pin).c_str(), own_supply_type);
    const DEV_MIGRATION_INFO* migration = device->get_migration_info();
    if (migration == nullptr)
        MSG_INTERNAL_ERROR::report("DEV_POWER_SUPPLY information is missing for the power pin", "PEX", PEX_CV_SOURCE,
                                   __LINE__);
    bool consistent = true;
    int recorded_supply = -1;
    int recorded_mv = -1;
    int own_mv = -1;
    DEV_PART_MANAGER parts;
    for (DEV_PART_ENUM part : migration->get_migratable_parts()) {
        std::unique_ptr<DEV_DEVICE> loaded;
        const DEV_DEVICE* part_device = device;
        // The current part uses the device at hand; another is loaded for one turn of the loop.
        // loaded owns it, so part_device and pkg must not be kept beyond that turn.
        if (part != device->get_part_enum()) {
            loaded = parts.load_device(part);
            part_device = loaded.get();
        }
        const DEV_PKG_INFO* pkg = part_device != nullptr ? part_device->get_pkg_info() : nullptr;
        if (part_device == device) pkg = m_dev_pkg_info;
        PEX_CV_CHECK(pkg != NULL);
        const char* part_text = parts.get_part_name(part);
        const std::string part_name = part_text != nullptr ? part_text : std::to_string(static_cast<int>(part));
        const int mig_pin = DEV_MIGRATION_INFO::get_pin_mapping(*m_dev_pkg_info, pin, *pkg);
        if (mig_pin == -1) {
            if (migration->is_non_socket_migration())
                pex_debug_printf_level(PEX_CV_DEBUG_LEVEL, "Skip %s for %s due to non-socket migration\n",
                                       part_name.c_str(), pex_cv_pin_name(*m_dev_pkg_info, pin).c_str());
            continue;
        }
        const auto mp = static_cast<unsigned int>(mig_pin);
        const int supply = pkg->is_valid_pin_int_enum(mp, DEV_PIN_INT_CARRIED_SUPPLY)
                               ? pkg->get_pin_int_data(mp, DEV_PIN_INT_CARRIED_SUPPLY)
                               : -1;
        // A part that names no supply for the pin neither sets the record nor counts as a
        // disagreement.
        if (supply == -1) continue;
        // recorded_supply is what the parts so far have settled on. A different supply is an
        // internal error unless it is one of the accepted pairs.
        if (recorded_supply != -1 && supply != recorded_supply) {
            pex_debug_printf_level(PEX_CV_DEBUG_LEVEL, "%s (%s) (supply %d, recorded supply %d)\n",
                                   pex_cv_pin_name(*pkg, mp).c_str(), part_name.c_str(), supply, recorded_supply);
            // The accepted differences: supply 11 on this part's own device
            // against 0 on the migration part, or the other way round, for
            // families 59 and 7 when the part's supply 11 is not shared; and
            // supplies 20 and 22 on family 8.
            const bool case_a = pex_cv_family_59_or_7(m_family) && recorded_supply == 11 && supply == 0 &&
                                pex_cv_supply_11_unshared(*device);
            const bool case_b = part_device != nullptr &&
                                pex_cv_family_59_or_7(part_device->get_family_enum()) && recorded_supply == 0 &&
                                supply == 11 && pex_cv_supply_11_unshared(*part_device);
            const bool case_c = m_family == 8 && (supply == 20 || supply == 22) && (recorded_supply == 20 || recorded_supply == 22);
            if (!case_a && !case_b && !case_c)
                MSG_INTERNAL_ERROR::report("Inconsistent pin power supply across migration", "PEX", PEX_CV_SOURCE, __LINE__);
            // Supply 0 names no supply: after it, the pin's supply is 11,
            // whose voltage the parts define.
            if (case_b) recorded_supply = supply;
        } else {
            recorded_supply = supply;
        }
        const int mig_pin_power_region = pkg->is_valid_pin_int_enum(mp, DEV_PIN_INT_POWER_REGION)
                                             ? pkg->get_pin_int_data(mp, DEV_PIN_INT_POWER_REGION)
                                             : DEV_POWER_REGION_INVALID;
        PEX_CV_CHECK(DEV_POWER_REGION_INVALID != mig_pin_power_region);
        const int bank = pkg->is_valid_pin_int_enum(mp, DEV_PIN_INT_IO_BANK_ID) ? pkg->get_pin_int_data(mp, DEV_PIN_INT_IO_BANK_ID) : 0;
        // The query uses recorded_supply and not the part's own: a part with supply 0 met after 11
        // is asked for the voltage of 11.
        const int mv = HEP_VOLTAGE_UTIL::get_voltage_for_migration_device(
            part, static_cast<DEV_POWER_SUPPLY_ENUM>(recorded_supply), static_cast<DEV_POWER_REGION_ENUM>(mig_pin_power_region),
            bank);
        if (part == device->get_part_enum()) own_mv = mv;
        // 900 and 900 are consistent; 900 and then 950 clears the flag and keeps 900. The walk
        // goes on after that, so the current part's own value is still found if it comes later.
        if (recorded_mv != -1 && recorded_mv != mv)
            consistent = false;
        else
            recorded_mv = mv;
        pex_debug_printf_level(PEX_CV_DEBUG_LEVEL, "%s %s %d %d %d\n", pex_cv_pin_name(*pkg, mp).c_str(),
                               part_name.c_str(), recorded_supply, mig_pin_power_region, mv);
    }
    *millivolts = own_mv != -1 ? own_mv : recorded_mv;
    return consistent;
}

// Settles the configuration voltage level, tests it against what the configuration scheme supports
// and, if the project enforces it, against the banks that hold configuration pads. msgr may be
// null: the checks and the record in the chip are the same, only the messages are left out. A
// family without the variable passes with nothing recorded.
bool PEX_CHIP_VOLTAGE_OP::check_configuration_voltage(HEP_MSGR* msgr)
{
    if (!wob_variable_includes_family(PEX_CV_VARIABLE_CONFIGURATION_VOLTAGE, m_family)) return true;
    const int programming_mode = m_chip->get_programming_mode();
    bool supported[DEV_VOLTAGE_MAX] = {};
    const bool found_support_voltage =
        HEP_DEV_RESOURCE_UTIL::find_configuration_device_support_voltage(programming_mode, supported, m_dev_pad_info);
    if (!found_support_voltage) {
        // The project's configuration scheme is one the part cannot be
        // configured with.
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        if (msgr != nullptr)
            msgr->add(pex_make_error(PEX_MSG_CONFIGURATION_SCHEME_NOT_SUPPORTED, pex_cv_scheme_text(programming_mode),
                                     device != nullptr ? device->get_part_name() : std::string()));
        return false;
    }

    int level = m_chip->get_configuration_vccio_level();
    const bool enforce = m_chip->get_enforce_configuration_vccio();
    if (level <= DEV_VOLTAGE_INVALID || level >= DEV_VOLTAGE_MAX) level = DEV_VOLTAGE_AUTO;
    // If the scheme supports one level only, automatic turns into it: with only code 20 supported,
    // level becomes 20. With 20 and 30 both supported it stays automatic, and both tests below are
    // skipped, as pex_cv_real_voltage refuses it.
    if (level == DEV_VOLTAGE_AUTO) {
        int voltage_count = 0;
        int only = DEV_VOLTAGE_AUTO;
        for (int v = 0; v < DEV_VOLTAGE_MAX; ++v)
            if (supported[v]) {
                ++voltage_count;
                only = v;
            }
        PEX_CV_CHECK(voltage_count > 0);
        if (voltage_count == 1) level = only;
    }

    bool result = true;
    // The device decides how grave an unsupported level is. Without the boolean it is only a
    // message, and the check goes on and may still pass; with it the check ends with false.
    if (pex_cv_real_voltage(level) && !supported[level]) {
        const bool is_error = m_dev_basic_info->is_valid_bool_enum(PEX_CV_BASIC_BOOL_UNSUPPORTED_LEVEL_IS_ERROR) &&
                              m_dev_basic_info->get_bool_data(PEX_CV_BASIC_BOOL_UNSUPPORTED_LEVEL_IS_ERROR);
        if (!is_error) {
            if (msgr != nullptr)
                msgr->add(pex_make_msg(12904, pex_cv_voltage_text(level), pex_cv_scheme_text(programming_mode)));
        } else {
            // The record comes before the test for a messenger, so a silent call leaves the same
            // trace.
            m_chip->set_configuration_voltage_check(level, false);
            if (msgr == nullptr) return false;
            const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
            DEV_PART_ENUM part = device->get_part_enum();
            // The message names the first part of the migration list, or the current part if that
            // list is missing or empty.
            if (const DEV_MIGRATION_INFO* migration = device->get_migration_info()) {
                const std::vector<DEV_PART_ENUM> parts = migration->get_migratable_parts();
                if (!parts.empty()) part = parts.front();
            }
            const char* part_name = DEV_PART_MANAGER().get_part_name(part);
            MSG_E* error = pex_make_error(12903, pex_cv_voltage_text(level), pex_cv_scheme_text(programming_mode));
            HEP_MSGR sub(0);
            sub.add(pex_msg_migration_device_name_sub(part_name != nullptr ? part_name : device->get_part_name()));
            sub.transfer_to(error);
            msgr->add(error);
            return false;
        }
    }

    // Enforcing concerns the banks with at least one VCCIO-powered pad of the current
    // configuration scheme. They are found through the package's VCCIO pins, collected first and
    // compared with the level afterwards.
    if (enforce && pex_cv_real_voltage(level)) {
        std::vector<int> collected;
        for (unsigned int pin = 0; pin < m_pin_count; ++pin) {
            if (!m_dev_pkg_info->is_valid_pin_bool_enum(pin, DEV_PIN_BOOL_IS_VCCIO) ||
                !m_dev_pkg_info->get_pin_bool_data(pin, DEV_PIN_BOOL_IS_VCCIO))
                continue;
            std::vector<int> banks = banks_of_pin(pin);
            if (banks.empty()) MSG_INTERNAL_ERROR::report("No IO bank associated with VCCN pin", "PEX", PEX_CV_SOURCE, __LINE__);
            std::sort(banks.begin(), banks.end());
            for (int bank : banks) {
                const ZUD_LOCATION* location = bank_location(bank);
                std::vector<ZUD_LOCATION*> pads;
                location->get_descendants(pads, ZUD_SYMBOL::use("IO_PAD"));
                for (const ZUD_LOCATION* pad_location : pads) {
                    // The location's payload serves as the global pad id, and a negative one means
                    // that there is no pad to look up.
                    const DEV_PAD* pad = pad_location->payload() >= 0
                                             ? m_dev_pad_info->get_pad_by_global_id(static_cast<unsigned>(pad_location->payload()))
                                             : nullptr;
                    if (pad != nullptr &&
                        HEP_ATOM_IO::is_current_configuration_pad(pad, m_dev_pad_info, m_family, programming_mode) &&
                        HEP_ATOM_IO::is_vccio_powered(pad)) {
                        collected.push_back(bank);
                        break;
                    }
                }
            }
        }
        for (int bank : collected) {
            const ZUD_LOCATION* location = bank_location(bank);
            if (msgr != nullptr)
                msgr->add(pex_msg_io_bank_vccio_set_for_configuration(pex_cv_voltage_text(level), location->name()));
            // A mismatch does not end the loop, so each bank that differs gets its message. The
            // message before it is added for matching banks too.
            if (PEX::get_bank_vccio_voltage(location, m_default_vccio_voltage) != level) {
                result = false;
                if (msgr != nullptr)
                    msgr->add(pex_msg_configuration_voltage_level_not_supported_by_bank(pex_cv_voltage_text(level),
                                                                                       location->name()));
            }
        }
    }
    // An automatic level is recorded too. work() reads the recorded level for the VCCPGM pins, and
    // a recorded pass lets it skip a second check.
    m_chip->set_configuration_voltage_check(level, result);
    return result;
}

#undef PEX_CV_CHECK
