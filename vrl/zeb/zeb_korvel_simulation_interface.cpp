/*
 * Turns the termination target of a configuration-bit pin into a pair of output calibration codes,
 * and gives the node order of such a pin's LVDS output wire. Calibration runs in a fixed order: a
 * pin copy and a search are prepared, the loads are set from the search's middle point, the search
 * yields raw codes, and scaling writes the caller's pair. The copy serves the search alone, while
 * the code limit and the scaling read the caller's own pin.
 */
#include "vrl/zeb/zeb_korvel_simulation_interface.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_kolv/kolv.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_simulation_setup.h"

#include <algorithm>
#include <string>

namespace {
const char* const ZEB_KORVEL_SIMULATION_INTERFACE_SOURCE = "vrl/zeb/zeb_korvel_simulation_interface";

// The largest first code a parallel termination settles to at the VCCIO
// level (DEV_VOLTAGE_ENUM value).
int parallel_code_limit(DEV_VOLTAGE_ENUM vccio)
{
    switch (static_cast<int>(vccio)) {
    case 24: return 46;
    case 25: return 45;
    case 27:
    case 29: return 44;
    case 30: return 43;
    default: break;
    }
    const char* name = kolv_get_debug_string(vccio);
    const std::string text =
        std::string("Error: Unrecognized VCCIO of ") + (name != nullptr ? name : std::to_string(vccio)) + " mV!";
    ZEB_INTERNAL_ERROR(text.c_str(), ZEB_KORVEL_SIMULATION_INTERFACE_SOURCE);
    return 0; // not reached: internal errors do not return
}
} // namespace

ZEB_KORVEL_SIMULATION_INTERFACE::ZEB_KORVEL_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache)
    : ZEB_FAMILY_SIMULATION_INTERFACE(cache, {ZEB_KORVEL_SIMULATION_INTERFACE_SOURCE, static_cast<DEV_DEVICE_ENUM>(0),
                                              "Simulating G10 single-ended buffer",
                                              "Simulating G10 differential buffer", false,
                                              cfg_is_on("zeb_use_eol_scaling", true), false})
{
}

std::vector<ZEB_MICRO_TNODES_ENUM> ZEB_KORVEL_SIMULATION_INTERFACE::differential_wire_path(
    const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell, ZEB_MICRO_TNODES_ENUM voltage, double&) const
{
    zeb_buffer::require_configuration_bit_model(pin, ZEB_KORVEL_SIMULATION_INTERFACE_SOURCE);
    return {cell, ZEB_MICRO_TNODES_LVDSOUT, voltage, ZEB_MICRO_TNODES_WIRE};
}

void ZEB_KORVEL_SIMULATION_INTERFACE::auto_calibrate_oct(PAK_INT_PAIR& codes, const ZEB_SIMULATION_SETUP* setup,
                                                         const PAK_PIN* pin)
{
    CALIBRATION_SEARCH search{};
    PIN_COPY copy = start_configuration_bit_calibration(setup, pin, search);
    // The two loads lie around the target by the ratio k = m / (1 - m), so the middle m must be
    // strictly between 0 and 1. With m = 0.6 and a target of 50, k is 1.5 and the loads are 75 and
    // about 33.3; m = 0.5 gives 50 for both.
    const double k = search.middle / (1.0 - search.middle);
    search.first_load = k * search.target;
    search.second_load = search.target / k;
    PAK_INT_PAIR raw = search_calibration_codes(copy.get(), search);
    // The limit applies to the raw first code, before scaling: at level 27 a raw 48 becomes 44,
    // while 40 stays.
    if (search.parallel && !search.pseudo_open_drain)
        raw.first = std::min(raw.first, parallel_code_limit(pin->get_io_voltage_enum()));
    copy.reset();
    scale_calibration_codes(codes, setup, pin, raw);
}

PAK_INT_PAIR& ZEB_KORVEL_SIMULATION_INTERFACE::scale_calibration_codes(PAK_INT_PAIR& scaled,
                                                                       const ZEB_SIMULATION_SETUP* setup,
                                                                       const PAK_PIN* pin, PAK_INT_PAIR codes)
{
    scaled = scale_codes(setup, pin, codes, true, 255);
    return scaled;
}
