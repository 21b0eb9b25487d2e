// The IBIS-flow cache: waveform sets by netlist key.
#include "vrl/zeb/zeb_simulation_cache.h"

// Every request may be served from the cache; hits are announced once their
// keys compared equal; copies are handed out as stored.
#define IBIS_FLOW                                                                                                    \
    FLOW { true, false, false, "Cache Hit!", "Cache Miss!", false, "vrl/zeb/zeb_wavsim_ibis_simulation_cache" }

ZEB_WAVSIM_IBIS_SIMULATION_CACHE::~ZEB_WAVSIM_IBIS_SIMULATION_CACHE() = default;
ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE::~ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE() = default;

ZEB_SIMULATION_RESULTS* ZEB_WAVSIM_IBIS_SIMULATION_CACHE::get_simulation_results(const ZEB_SIMULATION_SETUP* setup,
                                                                                 const PAK_PIN* pin)
{
    return get_results(IBIS_FLOW, setup, pin);
}

ZEB_SIMULATION_RESULTS* ZEB_WAVSIM_IBIS_SIMULATION_CACHE::get_cached_results(const ZEB_SIMULATION_SETUP* setup,
                                                                             const PAK_PIN* pin)
{
    return get_stored_results(IBIS_FLOW, setup, pin);
}

bool ZEB_WAVSIM_IBIS_SIMULATION_CACHE::add_ibis_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist,
                                                        ZEB_SIMULATION_RESULTS* results)
{
    return add_results(netlist, results);
}
