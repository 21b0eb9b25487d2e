#include "vrl/zeb/zeb_miradonte_simulation_interface.h"


namespace {
const char* const SOURCE = "vrl/zeb/zeb_miradonte_simulation_interface";
}

ZEB_MIRADONTE_SIMULATION_INTERFACE::ZEB_MIRADONTE_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache)
    : ZEB_FAMILY_SIMULATION_INTERFACE(cache, {SOURCE, static_cast<DEV_DEVICE_ENUM>(0),
                                              "Simulating E10 single-ended buffer",
                                              "Simulating E10 differential buffer", true, false, true})
{
}

std::vector<ZEB_MICRO_TNODES_ENUM> ZEB_MIRADONTE_SIMULATION_INTERFACE::differential_wire_path(
    const PAK_PIN*, ZEB_MICRO_TNODES_ENUM cell, ZEB_MICRO_TNODES_ENUM voltage, double& picoseconds) const
{
    picoseconds = 25.0;
    return {cell, ZEB_MICRO_TNODES_LVDS, voltage, ZEB_MICRO_TNODES_WIRE};
}
