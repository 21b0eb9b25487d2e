#include "vrl/zeb/zeb_korvel_simulation_interface.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"

namespace {
const char* const SOURCE = "vrl/zeb/zeb_korvel_simulation_interface";
}

ZEB_KORVEL_SIMULATION_INTERFACE::ZEB_KORVEL_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache)
    : ZEB_FAMILY_SIMULATION_INTERFACE(cache, {SOURCE, static_cast<DEV_DEVICE_ENUM>(0),
                                              "Simulating G10 single-ended buffer",
                                              "Simulating G10 differential buffer", false,
                                              cfg_is_on("zeb_use_eol_scaling", true), false})
{
}

std::vector<ZEB_MICRO_TNODES_ENUM> ZEB_KORVEL_SIMULATION_INTERFACE::differential_wire_path(
    const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell, ZEB_MICRO_TNODES_ENUM voltage, double&) const
{
    zeb_buffer::require_configuration_bit_model(pin, SOURCE);
    return {cell, ZEB_MICRO_TNODES_LVDSOUT, voltage, ZEB_MICRO_TNODES_WIRE};
}
