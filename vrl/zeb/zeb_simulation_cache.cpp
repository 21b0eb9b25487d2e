// Result caches and results.
#include "vrl/zeb/zeb_simulation_cache.h"

#include <mutex>

ZEB_SIMULATION_CACHE::~ZEB_SIMULATION_CACHE() = default;
ZEB_WAVSIM_SIMULATION_CACHE::~ZEB_WAVSIM_SIMULATION_CACHE() = default;
ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE::~ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE() = default;

void ZEB_WAVSIM_SIMULATION_CACHE::add_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist,
                                              const ZEB_SIMULATION_RESULTS_BODY& results)
{
    auto copy = std::make_unique<ZEB_SIMULATION_RESULTS_BODY>(results);
    const std::uint32_t hash = netlist.get_hash();
    std::unique_lock<std::shared_mutex> lock(m_lock);
    auto range = m_results_hash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.first == netlist) {
            it->second.second = std::move(copy);
            return;
        }
    }
    m_results_hash.emplace(hash, ENTRY(netlist, std::move(copy)));
}

ZEB_SIMULATION_RESULTS_BODY* ZEB_WAVSIM_SIMULATION_CACHE::find_results(
    const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto range = m_results_hash.equal_range(netlist.get_hash());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.first == netlist && it->second.second != nullptr)
            return new ZEB_SIMULATION_RESULTS_BODY(*it->second.second);
    }
    return nullptr;
}

std::size_t ZEB_WAVSIM_SIMULATION_CACHE::get_number_of_results() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_results_hash.size();
}
