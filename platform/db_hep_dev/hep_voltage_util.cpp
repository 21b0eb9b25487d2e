/*
 * Reads a supply voltage in millivolts for the compile's part, the current device or an explicitly
 * named part. Each path ends in the power supply data of one device, and -1 means that no device
 * was available.
 */
#include "db_hep_dev/hep_voltage_util.h"

#include "comp_zof_facade/cmp_facade.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <memory>

namespace {

// The current device answers for its own part; another part is read from
// its description.
int hep_voltage_of_part(DEV_PART_ENUM part, DEV_POWER_SUPPLY_ENUM supply, DEV_POWER_REGION_ENUM region, int bank)
{
    const DEV_DEVICE* current = YUST_UTILITY::get_current_device();
    // Using the current device when the part matches avoids loading a second description of it.
    if (current != nullptr && current->get_part_enum() == part)
        return current->get_power_supply_info()->get_voltage_mv(supply, region, bank);
    // The loaded device lives only for this call; just the number leaves the function.
    std::unique_ptr<DEV_DEVICE> device = DEV_PART_MANAGER().load_device(part);
    return device != nullptr ? device->get_power_supply_info()->get_voltage_mv(supply, region, bank) : -1;
}

} // namespace

int HEP_VOLTAGE_UTIL::get_voltage(const CMP_FACADE* facade, DEV_POWER_SUPPLY_ENUM supply,
                                  DEV_POWER_REGION_ENUM region, int bank)
{
    // A valid part in the facade takes precedence, and if it cannot be loaded the result is -1,
    // not the current device's voltage.
    if (facade != nullptr && facade->get_part() != DEV_PART_INVALID)
        return hep_voltage_of_part(facade->get_part(), supply, region, bank);
    const DEV_DEVICE* current = YUST_UTILITY::get_current_device();
    return current != nullptr ? current->get_power_supply_info()->get_voltage_mv(supply, region, bank) : -1;
}

int HEP_VOLTAGE_UTIL::get_voltage_for_migration_device(DEV_PART_ENUM part, DEV_POWER_SUPPLY_ENUM supply,
                                                       DEV_POWER_REGION_ENUM region, int bank)
{
    return hep_voltage_of_part(part, supply, region, bank);
}
