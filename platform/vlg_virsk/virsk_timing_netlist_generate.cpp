// Netlist generation of the manager: a new, empty timing netlist of one block
// type, named by a process-wide count so that every netlist has its own id.
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"

#include <atomic>

std::unique_ptr<VIRSK_TIMING_NETLIST> VIRSK_TIMING_NETLIST_MANAGER::generate_netlist(const std::string& netlist_type,
                                                                                     int version) const
{
    static std::atomic<unsigned long long> virsk_generated_netlists{0};
    const VIRSK_TIMING_MODULES_INTERFACE* modules = get_timing_modules_interface(netlist_type);
    if (modules == nullptr) return nullptr;
    const unsigned long long n = virsk_generated_netlists.fetch_add(1);
    auto netlist = std::make_unique<VIRSK_TIMING_NETLIST>(netlist_type + "#" + std::to_string(n), netlist_type,
                                                          modules, m_models.size());
    netlist->set_version(version);
    return netlist;
}
