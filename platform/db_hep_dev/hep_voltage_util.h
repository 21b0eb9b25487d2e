#pragma once
// The voltage database of the device descriptions: millivolts of a supply
// in a power region and bank, for the compile's part or for a part its
// package migrates to. -1 when the part defines no such voltage.
#include "vlg_dev/dev_enums.h"

class CMP_FACADE;

class HEP_VOLTAGE_UTIL {
public:
    // The compile's part (the facade's; the current device's without a facade).
    static int get_voltage(const CMP_FACADE* facade, DEV_POWER_SUPPLY_ENUM supply, DEV_POWER_REGION_ENUM region,
                           int bank);
    // Another part, read from the part catalog (-1 for a part it cannot load).
    static int get_voltage_for_migration_device(DEV_PART_ENUM part, DEV_POWER_SUPPLY_ENUM supply,
                                                DEV_POWER_REGION_ENUM region, int bank);
};
