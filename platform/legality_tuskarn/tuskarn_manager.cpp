#include "legality_tuskarn/tuskarn_manager.h"

namespace TUSKARN {

MANAGER* MANAGER::get()
{
    static MANAGER manager;
    return &manager;
}

int MANAGER::add_floating_region(int id, const std::string& name, const std::string& partition_name)
{
    m_floating_regions.emplace_back(id, name, partition_name);
    return static_cast<int>(m_floating_regions.size()) - 1;
}

} // namespace TUSKARN
