/*
 * Supplies the revision-A specifics on top of the family simulation interface: the device to
 * simulate, the lookup path of the LVDS output wire, and the search for output termination codes.
 * The calibration prepares a pin copy and a search record, tunes the record for the termination
 * type, then converts the codes found.
 */
#include "vrl/zeb/zeb_korvel_reva_simulation_interface.h"

#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"

namespace {
const char* const ZEB_KORVEL_REVA_SIMULATION_INTERFACE_SOURCE = "vrl/zeb/zeb_korvel_reva_simulation_interface";
// The revision-A device that the revision-A caches simulate.
const auto REVA_DEVICE = static_cast<DEV_DEVICE_ENUM>(435);
} // namespace

ZEB_KORVEL_REVA_SIMULATION_INTERFACE::ZEB_KORVEL_REVA_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache)
    : ZEB_FAMILY_SIMULATION_INTERFACE(cache, {ZEB_KORVEL_REVA_SIMULATION_INTERFACE_SOURCE, REVA_DEVICE, "Simulating G10 RevA single-ended buffer",
                                              "Simulating G10 RevA differential buffer", false, false, false})
{
}

std::vector<ZEB_MICRO_TNODES_ENUM> ZEB_KORVEL_REVA_SIMULATION_INTERFACE::differential_wire_path(
    const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell, ZEB_MICRO_TNODES_ENUM voltage, double& picoseconds) const
{
    // This path leaves picoseconds as the caller set it; only the voltage-based path below assigns
    // the 25 ps.
    if (pin->is_veltrim_bcm_pin())
        return {cell,
                ZEB_MICRO_TNODES_LVDS,
                ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP,
                zeb_get_micro_tnode_enum_for_preemphasis_select(pin->get_preemphasis()),
                ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD,
                zeb_get_micro_tnode_enum_for_vod_select(pin->get_vod()),
                ZEB_MICRO_TNODES_WIRE};
    picoseconds = 25.0;
    return {cell, ZEB_MICRO_TNODES_LVDS, voltage, ZEB_MICRO_TNODES_WIRE};
}

void ZEB_KORVEL_REVA_SIMULATION_INTERFACE::auto_calibrate_oct(PAK_INT_PAIR& codes, const ZEB_SIMULATION_SETUP* setup,
                                                             const PAK_PIN* pin)
{
    CALIBRATION_SEARCH search{};
    // This call must come first, as the lines below read the termination type and target from the
    // record.
    PIN_COPY copy = start_configuration_bit_calibration(setup, pin, search);
    const bool pseudo_open_drain = search.pseudo_open_drain;
    // Scaling precedes the load assignment, so both loads take the scaled value: a parallel target
    // of 50 becomes 200 with pseudo open drain, otherwise 100.
    if (search.parallel) search.target *= pseudo_open_drain ? 4 : 2;
    search.first_load = search.second_load = search.target;
    search.vbias_setter = search.parallel && !pseudo_open_drain;
    const PAK_INT_PAIR raw = search_calibration_codes(copy.get(), search);
    // For pseudo open drain output termination, raw codes {20, 5} become {5, 20}.
    const int shift = pseudo_open_drain && !search.parallel ? 2 : 0;
    codes = {raw.first >> shift, raw.second << shift};
}
