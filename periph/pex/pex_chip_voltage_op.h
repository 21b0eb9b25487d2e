#pragma once
// Writes the voltage of every power pin of the package into the compiled
// chip's entry once the periphery placement has fixed the banks' supply
// voltages, and checks that the project's configuration voltage level
// suits the configuration scheme and the banks of the configuration pins.
// The check's result belongs to the chip entry: it runs once per compile
// when it passes, and again whenever it failed.
#include "periph/pex/pex_export.h"
#include "periph_zud/zud_symbol.h"
#include "vlg_dev/dev_enums.h"

#include <array>
#include <cstdarg>
#include <map>
#include <memory>

class CMP_FACADE;
class DEV_BASIC_INFO;
class DEV_PAD_INFO;
class DEV_PKG_INFO;
class HEP_MSGR;
class KRB_CHIP_DB_ENTRY;
class PEX_IO_STANDARD_UTIL;
class ZUD_DESIGN;
class ZUD_DEVICE;
class ZUD_LOCATION;

class PEX_EXPORT PEX_CHIP_VOLTAGE_OP {
public:
    PEX_CHIP_VOLTAGE_OP(CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip, ZUD_DESIGN* design, ZUD_DEVICE* device);
    ~PEX_CHIP_VOLTAGE_OP();
    PEX_CHIP_VOLTAGE_OP(const PEX_CHIP_VOLTAGE_OP&) = delete;
    PEX_CHIP_VOLTAGE_OP& operator=(const PEX_CHIP_VOLTAGE_OP&) = delete;

    // The whole pass; true when every check passed.
    bool work();
    // Messages go to the messenger when one is given.
    bool check_configuration_voltage(HEP_MSGR* msgr);
    // Whether this compile's check already passed.
    bool configuration_voltage_checked() const;
    bool set_vccio_pin_voltages();
    bool set_vccio3v_pin_voltages();
    bool check_no_vccpd_pins();
    bool set_vref_pin_voltages();
    bool check_no_clkin_supply_pins();
    DEV_VOLTAGE_ENUM get_power_pin_voltage(unsigned int pin);
    bool find_migration_voltage(unsigned int pin, int* millivolts);

private:
    std::vector<int> banks_of_pin(unsigned int pin) const;
    ZUD_LOCATION* bank_location(int bank_id) const;
    bool set_bank_fed_pin_voltages(int pin_flag, bool vref);

    CMP_FACADE* m_facade = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    const DEV_BASIC_INFO* m_dev_basic_info = nullptr;
    const DEV_PAD_INFO* m_dev_pad_info = nullptr;
    const DEV_PKG_INFO* m_dev_pkg_info = nullptr;
    ZUD_DESIGN* m_design = nullptr;
    ZUD_DEVICE* m_device = nullptr;
    unsigned int m_pin_count = 0;
    unsigned int m_pad_count = 0;
    unsigned int m_bank_count = 0;
    std::unique_ptr<PEX_IO_STANDARD_UTIL> m_io_standard_util;
    std::map<int, ZUD_LOCATION*> m_bank_id_to_loc_map;
    DEV_VOLTAGE_ENUM m_default_vccio_voltage = DEV_VOLTAGE_INVALID;
    std::array<ZUD_SYMBOL, DEV_VOLTAGE_MAX> m_voltage_symbols{};
};

// Debug output of module PEX at the level.
PEX_EXPORT void pex_debug_printf_level(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
