/*
 * Keeps the chip-wide record of a design: named integer settings, values recorded per pin, pad,
 * SDM I/O or power region, and the routing handed over to it. One table of names and defaults
 * feeds the constructor and the name queries, and set_setting changes only names already present.
 * Lookups in the sparse maps answer a missing key with -1 or an empty text, whereas reading an
 * unknown setting is an internal error. Tile and netsounder records are created on first request
 * and stay owned by the entry.
 */
#include "db_krb_mgr/krb_chip_db_entry.h"

#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

namespace {

const char* const k_krb_chip_db_entry_source = "platform/db_krb_mgr/krb_chip_db_entry";

// The settings and their defaults. Reserved modes default to 5: the pin
// group is not reserved by the user.
const std::vector<std::pair<std::string, int>>& defaults()
{
    // Built on first use and never destroyed, so it stays usable during program shutdown. A new
    // setting needs just a row here. Names must be unique: emplace in the constructor ignores a
    // repeated name, while get_setting_names would list it twice.
    static const auto* table = new std::vector<std::pair<std::string, int>>{
        {"active_serial_clock", 0},
        {"auto_reserve_clkusr_for_calibration", 0},
        {"avst_clk_reserved_mode", 5},
        {"avst_data15to0_reserved_mode", 5},
        {"avst_data31to16_reserved_mode", 5},
        {"avst_valid_reserved_mode", 5},
        {"boot_sel", 0},
        {"configuration_vccio_level", -1},
        {"crc_clock_divisor", -1},
        {"crc_error", 0},
        {"crc_error_open_drain", 0},
        {"cvp_confdone", 0},
        {"cvp_confdone_open_drain", 0},
        {"data0_reserved_mode", 5},
        {"data15to8_reserved_mode", 5},
        {"data1_reserved_mode", 5},
        {"data31to16_reserved_mode", 5},
        {"data7to1_reserved_mode", 5},
        {"data7to2_reserved_mode", 5},
        {"dclk_reserved_mode", 5},
        {"default_io_standard", 0},
        {"dev_clr", 0},
        {"dev_oe", 0},
        {"enforce_configuration_vccio", 0},
        {"flash_nce_reserved_mode", 5},
        {"init_done", 0},
        {"init_done_open_drain", 0},
        {"initialization_clock", 0},
        {"jtag_pin_sharing", 0},
        {"major_configuration_pins", 0},
        {"max_junction_temperature", 85},
        {"min_junction_temperature", 0},
        {"nce", 0},
        {"nceo_reserved_mode", 5},
        {"nominal_core_voltage", 900},
        {"num_of_sdm_io", 0},
        {"nws_reserved_mode", 5},
        {"other_apf_reserved_mode", 5},
        {"pr_pins", 0},
        {"pr_pins_open_drain", 0},
        {"programming_mode", 0},
        {"rdynbusy_reserved_mode", 5},
        {"reserve_pr_pins", 0},
        {"sdo_reserved_mode", 5},
        {"spi_flash_mode", 0},
        {"tri_state_spi_pins", 0},
        {"update_mode", 0},
        {"user_start_up_clock", 0},
    };
    return *table;
}

// Lives at file level because get_sdm_io_usage returns a reference to it.
const std::string k_empty;

} // namespace

KRB_CHIP_DB_ENTRY::KRB_CHIP_DB_ENTRY()
{
    for (const auto& [name, value] : defaults()) m_settings.emplace(name, value);
}

// Defined here, where the included headers make the routing and netlist types complete, as
// deleting them through unique_ptr requires.
KRB_CHIP_DB_ENTRY::~KRB_CHIP_DB_ENTRY() = default;

// Any one of the three containers being filled is enough. The routing passed to adopt_routing is
// not consulted.
bool KRB_CHIP_DB_ENTRY::has_routing_information() const
{
    return !m_crf.empty() || !m_blc.empty() || !m_fcd.empty();
}

void KRB_CHIP_DB_ENTRY::set_power_region_voltage(int supply, int region, double voltage, int bank)
{
    // Supply, region and bank together form the key. A second voltage for the same three replaces
    // the first; the same supply and region with another bank gets an entry of its own.
    for (KRB_POWER_SUPPLY_VOLTAGE& v : m_voltages)
        if (v.supply == supply && v.region == region && v.bank == bank) {
            v.voltage = voltage;
            return;
        }
    m_voltages.push_back({supply, region, voltage, bank});
}

KRB_PWR_TILE_SETTING_INFO* KRB_CHIP_DB_ENTRY::init_pwr_tile_setting_info_if_needed(int num_tiles,
                                                                                   KRB_PWR_TILE_SETTING_ENUM initial)
{
    // The arguments count only on the first call: after a call with 10 tiles, one with 20 still
    // returns the 10-tile record.
    if (!m_tiles) m_tiles = std::make_unique<KRB_PWR_TILE_SETTING_INFO>(num_tiles, initial);
    return m_tiles.get();
}

void KRB_CHIP_DB_ENTRY::set_voltage_at_pin(int pin_index, int voltage)
{
    m_pin_voltages[pin_index] = voltage;
}

int KRB_CHIP_DB_ENTRY::get_voltage_at_pin(int pin_index) const
{
    auto it = m_pin_voltages.find(pin_index);
    // A stored -1 cannot be told from a pin that was never set.
    return it == m_pin_voltages.end() ? -1 : it->second;
}

void KRB_CHIP_DB_ENTRY::set_config_at_unused_pad(int pad_index, int configuration)
{
    m_unused_pad_configs[pad_index] = configuration;
}

int KRB_CHIP_DB_ENTRY::get_config_at_unused_pad(int pad_index) const
{
    auto it = m_unused_pad_configs.find(pad_index);
    return it == m_unused_pad_configs.end() ? -1 : it->second;
}

KRB_NETSOUNDER_INFO* KRB_CHIP_DB_ENTRY::initialize_netsounder_info()
{
    if (!m_netsounder) m_netsounder = std::make_unique<KRB_NETSOUNDER_INFO>();
    return m_netsounder.get();
}

bool KRB_CHIP_DB_ENTRY::is_known_setting(std::string_view name)
{
    const auto& table = defaults();
    return std::any_of(table.begin(), table.end(), [name](const auto& e) { return e.first == name; });
}

// Names come in the order of the defaults table.
const std::vector<std::string>& KRB_CHIP_DB_ENTRY::get_setting_names()
{
    static const auto* names = [] {
        auto* v = new std::vector<std::string>;
        for (const auto& e : defaults()) v->push_back(e.first);
        return v;
    }();
    return *names;
}

bool KRB_CHIP_DB_ENTRY::set_setting(std::string_view name, int value)
{
    auto it = m_settings.find(name);
    // An unknown name is refused, not added, and the value is stored without a range check.
    if (it == m_settings.end()) return false;
    it->second = value;
    return true;
}

int KRB_CHIP_DB_ENTRY::get_setting(std::string_view name) const
{
    auto it = m_settings.find(name);
    // The return below relies on report not coming back, since the iterator is at the end here.
    if (it == m_settings.end())
        MSG_INTERNAL_ERROR::report("Unknown chip setting " + std::string(name), "KRB", k_krb_chip_db_entry_source, __LINE__);
    return it->second;
}

void KRB_CHIP_DB_ENTRY::set_sdm_io_usage(int sdm_io, std::string usage)
{
    m_sdm_io_usage[sdm_io] = std::move(usage);
}

bool KRB_CHIP_DB_ENTRY::is_sdm_io_user_request(int sdm_io) const
{
    // Presence alone counts, so an I/O recorded with an empty usage is still a user request.
    return m_sdm_io_usage.count(sdm_io) != 0;
}

const std::string& KRB_CHIP_DB_ENTRY::get_sdm_io_usage(int sdm_io) const
{
    auto it = m_sdm_io_usage.find(sdm_io);
    return it == m_sdm_io_usage.end() ? k_empty : it->second;
}

void KRB_CHIP_DB_ENTRY::adopt_routing(std::unique_ptr<KRB_RE_ROUTING> routing, std::unique_ptr<KRB_RE_NETLIST> re_netlist)
{
    // The raw pointers are taken first because the moves below leave both arguments empty.
    m_routing = routing.get();
    m_re_netlist = re_netlist.get();
    // This assignment frees any routing owned before, while the netlist owned before still exists;
    // that one goes with the next line.
    m_owned_routing = std::move(routing);
    m_owned_re_netlist = std::move(re_netlist);
}
