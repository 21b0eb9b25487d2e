// The transient-flow cache: measured values by netlist key.
#include "vrl/zeb/zeb_simulation_cache.h"

// A set-up that saves waveforms always simulates; hits are profiled and
// announced before their keys are compared; successful copies are
// finalized.
#define TRANSIENT_FLOW                                                                                               \
    FLOW { false, true, true, "AIOT Cache Hit!", "AIOT Cache miss!", true, "vrl/zeb/zeb_wavsim_simulation_cache" }

ZEB_WAVSIM_SIMULATION_CACHE::~ZEB_WAVSIM_SIMULATION_CACHE() = default;
ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE::~ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE() = default;

ZEB_SIMULATION_RESULTS* ZEB_WAVSIM_SIMULATION_CACHE::get_simulation_results(const ZEB_SIMULATION_SETUP* setup,
                                                                            const PAK_PIN* pin)
{
    return get_results(TRANSIENT_FLOW, setup, pin);
}

ZEB_SIMULATION_RESULTS* ZEB_WAVSIM_SIMULATION_CACHE::get_cached_results(const ZEB_SIMULATION_SETUP* setup,
                                                                        const PAK_PIN* pin)
{
    return get_stored_results(TRANSIENT_FLOW, setup, pin);
}

bool ZEB_WAVSIM_SIMULATION_CACHE::add_aiot_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist,
                                                   ZEB_SIMULATION_RESULTS* results)
{
    return add_results(netlist, results);
}
