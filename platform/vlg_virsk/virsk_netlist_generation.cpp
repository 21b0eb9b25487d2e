// Netlists of a block type made from its registered prototype.
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"

#include <map>
#include <mutex>

namespace {

// The mutex guards the map only. The prototypes are const and shared, so a generator can go on
// reading one after letting go of the lock.
struct VIRSK_PROTOTYPE_REGISTRY {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const VIRSK_NETLIST_PROTOTYPE>> prototypes;
};

VIRSK_PROTOTYPE_REGISTRY& virsk_prototype_registry()
{
    // A function-local static is built on first use, so registering works even during static
    // initialisation of other files.
    static VIRSK_PROTOTYPE_REGISTRY registry;
    return registry;
}

} // namespace

void VIRSK_TIMING_NETLIST_MANAGER::register_netlist_prototype(const std::string& netlist_type,
                                                              std::shared_ptr<const VIRSK_NETLIST_PROTOTYPE> prototype)
{
    VIRSK_PROTOTYPE_REGISTRY& registry = virsk_prototype_registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Registering a type again replaces its prototype, and a null one removes the type.
    if (prototype) registry.prototypes[netlist_type] = std::move(prototype);
    else registry.prototypes.erase(netlist_type);
}

std::unique_ptr<VIRSK_TIMING_NETLIST> VIRSK_TIMING_NETLIST_MANAGER::generate_netlist(const std::string& netlist_type,
                                                                                      const std::string& name) const
{
    // The shared pointer is copied under the lock and the netlist built outside it, so a
    // concurrent replacement cannot destroy the prototype midway.
    std::shared_ptr<const VIRSK_NETLIST_PROTOTYPE> prototype;
    {
        VIRSK_PROTOTYPE_REGISTRY& registry = virsk_prototype_registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.prototypes.find(netlist_type);
        if (found != registry.prototypes.end()) prototype = found->second;
    }
    if (!prototype || !prototype->modules) return nullptr;
    auto netlist =
        std::make_unique<VIRSK_TIMING_NETLIST>(name, netlist_type, prototype->modules.get(), m_models.size());
    for (const VIRSK_TIMING_ARC& arc : prototype->arcs) netlist->add_arc(arc);
    // The netlist was given a raw pointer to the prototype's modules, so it also receives a share
    // of their owner.
    netlist->keep_alive(prototype);
    return netlist;
}
