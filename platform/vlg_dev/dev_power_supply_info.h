#pragma once
// What a part's description says of its supplies: the voltage of each
// (supply, power region, bank) the part defines, the typed data of each
// supply (boolean 0: the supply may be shared with another one), and the
// configuration supply levels each programming mode accepts.
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_enums.h"

#include <map>
#include <tuple>
#include <vector>

class DEV_POWER_SUPPLY_INFO {
public:
    explicit DEV_POWER_SUPPLY_INFO(DEV_PART_ENUM part) : m_part(part) {}
    DEV_PART_ENUM get_part() const { return m_part; }

    // Millivolts of the supply in that region and bank; a voltage given
    // without a bank holds for every bank. -1 when the part defines none.
    int get_voltage_mv(DEV_POWER_SUPPLY_ENUM supply, DEV_POWER_REGION_ENUM region, int bank) const;
    // Every defined voltage, ordered by (supply, region, bank); bank -1
    // stands for every bank.
    const std::map<std::tuple<int, int, int>, int>& get_voltages() const { return m_voltages; }

    // Typed data of one supply; null when the description says nothing of it.
    const DEV_DATA* get_supply_data(DEV_POWER_SUPPLY_ENUM supply) const;

    // The configuration supply levels the programming mode accepts; empty
    // when the part names none for it.
    const std::vector<DEV_VOLTAGE_ENUM>& get_configuration_voltages(int programming_mode) const;
    bool has_configuration_voltages() const { return !m_config_voltages.empty(); }
    // Every programming mode's levels, by mode.
    const std::map<int, std::vector<DEV_VOLTAGE_ENUM>>& get_all_configuration_voltages() const
    {
        return m_config_voltages;
    }

    // Builder side.
    void set_voltage_mv(DEV_POWER_SUPPLY_ENUM supply, DEV_POWER_REGION_ENUM region, int bank, int mv);
    DEV_DATA* edit_supply_data(DEV_POWER_SUPPLY_ENUM supply) { return &m_supply_data[supply]; }
    void set_configuration_voltages(int programming_mode, std::vector<DEV_VOLTAGE_ENUM> voltages);

private:
    DEV_PART_ENUM m_part;
    std::map<std::tuple<int, int, int>, int> m_voltages;
    std::map<int, DEV_DATA> m_supply_data;
    std::map<int, std::vector<DEV_VOLTAGE_ENUM>> m_config_voltages;
};
