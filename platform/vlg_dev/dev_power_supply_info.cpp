/*
 * Keeps supply facts in ordered maps that the builder calls fill and the getters search. Setting a
 * key again replaces its earlier value.
 */
#include "vlg_dev/dev_power_supply_info.h"

int DEV_POWER_SUPPLY_INFO::get_voltage_mv(DEV_POWER_SUPPLY_ENUM supply, DEV_POWER_REGION_ENUM region, int bank) const
{
    auto it = m_voltages.find({supply, region, bank});
    // The bank's own entry wins over the general one: with 1800 under bank -1 and 1200 under bank
    // 3, bank 3 gives 1200 and bank 5 gives 1800.
    if (it == m_voltages.end()) it = m_voltages.find({supply, region, -1});
    return it != m_voltages.end() ? it->second : -1;
}

const DEV_DATA* DEV_POWER_SUPPLY_INFO::get_supply_data(DEV_POWER_SUPPLY_ENUM supply) const
{
    auto it = m_supply_data.find(supply);
    return it != m_supply_data.end() ? &it->second : nullptr;
}

const std::vector<DEV_VOLTAGE_ENUM>& DEV_POWER_SUPPLY_INFO::get_configuration_voltages(int programming_mode) const
{
    // Static, because the function returns a reference.
    static const std::vector<DEV_VOLTAGE_ENUM> none;
    auto it = m_config_voltages.find(programming_mode);
    return it != m_config_voltages.end() ? it->second : none;
}

void DEV_POWER_SUPPLY_INFO::set_voltage_mv(DEV_POWER_SUPPLY_ENUM supply, DEV_POWER_REGION_ENUM region, int bank,
                                           int mv)
{
    m_voltages[{supply, region, bank}] = mv;
}

void DEV_POWER_SUPPLY_INFO::set_configuration_voltages(int programming_mode, std::vector<DEV_VOLTAGE_ENUM> voltages)
{
    m_config_voltages[programming_mode] = std::move(voltages);
}
