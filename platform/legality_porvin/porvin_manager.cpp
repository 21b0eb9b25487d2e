/*
 * Provides one process-wide manager that remembers the netlist last passed to it, null included.
 */
#include "legality_porvin/porvin_manager.h"

namespace PORVIN {

MANAGER* MANAGER::get()
{
    static MANAGER manager;
    return &manager;
}

bool MANAGER::initialize(KRB_ATOM_NETLIST* netlist)
{
    m_netlist = netlist;
    return netlist != nullptr;
}

} // namespace PORVIN
