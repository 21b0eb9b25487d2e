#pragma once
// The compiled chip's database entry: the part and family, the atom netlist
// of the top partition, the three routing-element networks (forests whose
// node data are routing-element global ids), power-supply voltages and
// power-tile settings, the floorplan results, probing information, and the
// chip-wide configuration settings the project's assignments give (the
// programming scheme and the reserved modes of the configuration pins).
#include "db_krb/krb_dfp_result.h"
#include "db_krb/krb_netsounder_info.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "h/fom_forest.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_RE_NETLIST;
class KRB_RE_ROUTING;
class ZAL_CHIP;

// One power-supply voltage: supply and power region (device enumerations),
// the voltage in volts and the I/O bank (-1 for none).
struct KRB_POWER_SUPPLY_VOLTAGE {
    int supply;
    int region;
    double voltage;
    int bank;
};

class KRB_CHIP_DB_ENTRY {
public:
    using RE_NETWORK = FOM::FOREST<int, int>;

    KRB_CHIP_DB_ENTRY();
    ~KRB_CHIP_DB_ENTRY();
    KRB_CHIP_DB_ENTRY(const KRB_CHIP_DB_ENTRY&) = delete;
    KRB_CHIP_DB_ENTRY& operator=(const KRB_CHIP_DB_ENTRY&) = delete;

    // ---- part ---------------------------------------------------------------
    const std::string& get_device_name() const { return m_device_name; }
    void set_device_name(std::string name) { m_device_name = std::move(name); }
    int get_part_enum() const { return m_part; }
    void set_part_enum(int part) { m_part = part; }
    // The part whose timing is used; the part itself unless set.
    int get_part_enum_for_timing() const { return m_timing_part >= 0 ? m_timing_part : m_part; }
    void set_part_enum_for_timing(int part) { m_timing_part = part; }
    int get_base_family_enum() const { return m_base_family; }
    void set_base_family_enum(int family) { m_base_family = family; }
    // The family the user chose (the base family unless set).
    int get_user_family_enum() const { return m_user_family >= 0 ? m_user_family : m_base_family; }
    void set_user_family_enum(int family) { m_user_family = family; }

    // ---- netlists and routing --------------------------------------------------
    // Not owned.
    KRB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    void set_atom_netlist(KRB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    KRB_RE_NETLIST* get_re_netlist() const { return m_re_netlist; }
    void set_re_netlist(KRB_RE_NETLIST* re_netlist) { m_re_netlist = re_netlist; }
    KRB_RE_ROUTING* get_routing() const { return m_routing; }
    void set_routing(KRB_RE_ROUTING* routing) { m_routing = routing; }
    // Takes over a routing and its routing-element netlist (either may be
    // null), freeing those it owned before; both become the current ones.
    void adopt_routing(std::unique_ptr<KRB_RE_ROUTING> routing, std::unique_ptr<KRB_RE_NETLIST> re_netlist);

    RE_NETWORK* get_crf_re_network() { return &m_crf; }
    RE_NETWORK* get_blc_re_network() { return &m_blc; }
    RE_NETWORK* get_fcd_re_network() { return &m_fcd; }
    // Route nodes of the routing-constraint network the user marked hard.
    std::unordered_set<int>& get_crf_routing_constraint_nodes_explicitly_marked_as_hard() { return m_hard_nodes; }
    // True when any routing-element network has nodes.
    bool has_routing_information() const;

    // ---- power ----------------------------------------------------------------
    // Sets the voltage of (supply, region, bank), replacing an earlier one.
    void set_power_region_voltage(int supply, int region, double voltage, int bank);
    const std::vector<KRB_POWER_SUPPLY_VOLTAGE>& get_power_supply_voltages() const { return m_voltages; }
    // Null until made.
    KRB_PWR_TILE_SETTING_INFO* get_pwr_tile_setting_info() const { return m_tiles.get(); }
    // Makes the settings (all tiles `initial`) when there are none yet.
    KRB_PWR_TILE_SETTING_INFO* init_pwr_tile_setting_info_if_needed(int num_tiles,
                                                                    KRB_PWR_TILE_SETTING_ENUM initial =
                                                                        KRB_PWR_TILE_SETTING_HIGH_SPEED);
    // I/O voltages chosen for pins, by pin index; -1 when none was chosen.
    void set_voltage_at_pin(int pin_index, int voltage);
    int get_voltage_at_pin(int pin_index) const;
    // What an unused pad is configured to, by pad index; -1 when not set.
    void set_config_at_unused_pad(int pad_index, int configuration);
    int get_config_at_unused_pad(int pad_index) const;

    // ---- results ----------------------------------------------------------------
    KRB_DFP_RESULT* get_dfp_result() { return &m_dfp; }
    // Null until initialize_netsounder_info.
    KRB_NETSOUNDER_INFO* get_netsounder_info() const { return m_netsounder.get(); }
    KRB_NETSOUNDER_INFO* initialize_netsounder_info();
    void clear_netsounder_info() { m_netsounder.reset(); }

    // ---- chip-wide settings ------------------------------------------------------
    // The project's chip assignments as the tools read them. Each setting has
    // a name and a default; set_setting rejects names it does not know.
    ZAL_CHIP* get_chip() const { return m_chip; }
    void set_chip(ZAL_CHIP* chip) { m_chip = chip; }
    static bool is_known_setting(std::string_view name);
    static const std::vector<std::string>& get_setting_names();
    bool set_setting(std::string_view name, int value);
    int get_setting(std::string_view name) const;

    int get_programming_mode() const { return get_setting("programming_mode"); }
    int get_active_serial_clock() const { return get_setting("active_serial_clock"); }
    int get_initialization_clock() const { return get_setting("initialization_clock"); }
    bool get_auto_reserve_clkusr_for_calibration() const { return get_setting("auto_reserve_clkusr_for_calibration") != 0; }
    int get_default_io_standard() const { return get_setting("default_io_standard"); }
    int get_configuration_vccio_level() const { return get_setting("configuration_vccio_level"); }
    bool get_enforce_configuration_vccio() const { return get_setting("enforce_configuration_vccio") != 0; }
    int get_avst_clk_reserved_mode() const { return get_setting("avst_clk_reserved_mode"); }
    int get_avst_data15to0_reserved_mode() const { return get_setting("avst_data15to0_reserved_mode"); }
    int get_avst_data31to16_reserved_mode() const { return get_setting("avst_data31to16_reserved_mode"); }
    int get_avst_valid_reserved_mode() const { return get_setting("avst_valid_reserved_mode"); }
    int get_data7to1_reserved_mode() const { return get_setting("data7to1_reserved_mode"); }
    int get_data0_reserved_mode() const { return get_setting("data0_reserved_mode"); }
    int get_data15to8_reserved_mode() const { return get_setting("data15to8_reserved_mode"); }
    int get_data31to16_reserved_mode() const { return get_setting("data31to16_reserved_mode"); }
    void set_data0_reserved_mode(int mode) { set_setting("data0_reserved_mode", mode); }
    // The SCE pin's reserved mode.
    int get_sdo_reserved_mode() const { return get_setting("sdo_reserved_mode"); }
    void set_sdo_reserved_mode(int mode) { set_setting("sdo_reserved_mode", mode); }
    int get_nceo_reserved_mode() const { return get_setting("nceo_reserved_mode"); }
    int get_dclk_reserved_mode() const { return get_setting("dclk_reserved_mode"); }
    int get_spi_flash_mode() const { return get_setting("spi_flash_mode"); }
    void set_spi_flash_mode(int mode) { set_setting("spi_flash_mode", mode); }
    bool is_cvp_confdone() const { return get_setting("cvp_confdone") != 0; }
    bool is_cvp_confdone_open_drain() const { return get_setting("cvp_confdone_open_drain") != 0; }
    bool is_dev_clr() const { return get_setting("dev_clr") != 0; }
    bool is_dev_oe() const { return get_setting("dev_oe") != 0; }
    bool is_init_done() const { return get_setting("init_done") != 0; }
    bool is_init_done_open_drain() const { return get_setting("init_done_open_drain") != 0; }
    bool is_pr_pins() const { return get_setting("pr_pins") != 0; }
    bool is_pr_pins_open_drain() const { return get_setting("pr_pins_open_drain") != 0; }
    bool is_reserve_pr_pins() const { return get_setting("reserve_pr_pins") != 0; }
    bool is_tri_state_spi_pins() const { return get_setting("tri_state_spi_pins") != 0; }
    int get_num_of_sdm_io() const { return get_setting("num_of_sdm_io"); }
    // The CRC_ERROR pin: wanted, open-drain, and the CRC clock divisor (-1
    // until chosen: the device's default applies).
    bool is_crc_error() const { return get_setting("crc_error") != 0; }
    void clear_crc_error() { set_setting("crc_error", 0); }
    bool is_crc_error_open_drain() const { return get_setting("crc_error_open_drain") != 0; }
    int get_crc_clock_divisor() const { return get_setting("crc_clock_divisor"); }
    void set_crc_clock_divisor(int divisor) { set_setting("crc_clock_divisor", divisor); }
    // Operating conditions of the compile: junction temperatures in degrees
    // Celsius (defaults 85 and 0), core voltage in millivolts (default 900).
    int get_max_junction_temperature() const { return get_setting("max_junction_temperature"); }
    int get_min_junction_temperature() const { return get_setting("min_junction_temperature"); }
    int get_nominal_core_voltage() const { return get_setting("nominal_core_voltage"); }

    // The user's requests for SDM_IO pins, by SDM_IO number: the usage text.
    void set_sdm_io_usage(int sdm_io, std::string usage);
    bool is_sdm_io_user_request(int sdm_io) const;
    // "" when there is no request.
    const std::string& get_sdm_io_usage(int sdm_io) const;
    const std::map<int, std::string>& get_sdm_io_usages() const { return m_sdm_io_usage; }
    // What set_voltage_at_pin and set_config_at_unused_pad recorded, by index.
    const std::map<int, int>& get_voltages_at_pins() const { return m_pin_voltages; }

    // The periphery's check of the configuration voltage level for this
    // compile: the level it settled on (0 until it ran) and whether it
    // passed.
    void set_configuration_voltage_check(int level, bool passed)
    {
        m_checked_configuration_level = level;
        m_configuration_check_passed = passed;
    }
    int get_checked_configuration_voltage_level() const { return m_checked_configuration_level; }
    bool configuration_voltage_check_passed() const { return m_configuration_check_passed; }
    const std::map<int, int>& get_configs_at_unused_pads() const { return m_unused_pad_configs; }

private:
    std::string m_device_name;
    int m_part = -1;
    int m_timing_part = -1;
    int m_base_family = -1;
    int m_user_family = -1;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    KRB_RE_NETLIST* m_re_netlist = nullptr;
    KRB_RE_ROUTING* m_routing = nullptr;
    std::unique_ptr<KRB_RE_ROUTING> m_owned_routing;
    std::unique_ptr<KRB_RE_NETLIST> m_owned_re_netlist;
    ZAL_CHIP* m_chip = nullptr;
    RE_NETWORK m_crf;
    RE_NETWORK m_blc;
    RE_NETWORK m_fcd;
    std::unordered_set<int> m_hard_nodes;
    std::vector<KRB_POWER_SUPPLY_VOLTAGE> m_voltages;
    std::unique_ptr<KRB_PWR_TILE_SETTING_INFO> m_tiles;
    std::map<int, int> m_pin_voltages;
    int m_checked_configuration_level = 0;
    bool m_configuration_check_passed = false;
    std::map<int, int> m_unused_pad_configs;
    KRB_DFP_RESULT m_dfp;
    std::unique_ptr<KRB_NETSOUNDER_INFO> m_netsounder;
    std::map<std::string, int, std::less<>> m_settings;
    std::map<int, std::string> m_sdm_io_usage;
};
