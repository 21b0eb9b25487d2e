/*
 * Holds one process-wide manager that lives from create to destroy, with a table of block
 * coordinates indexed by atom id. The table must be sized before locations are stored, since
 * set_location never grows it.
 */
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"

#include <memory>

namespace {

std::unique_ptr<J4H4_CFG_DB_MANAGER>& instance()
{
    static std::unique_ptr<J4H4_CFG_DB_MANAGER> manager;
    return manager;
}

} // namespace

J4H4_CFG_DB_MANAGER* J4H4_CFG_DB_MANAGER::get() { return instance().get(); }

J4H4_CFG_DB_MANAGER* J4H4_CFG_DB_MANAGER::create()
{
    if (!instance()) instance() = std::make_unique<J4H4_CFG_DB_MANAGER>();
    return instance().get();
}

// Pointers handed out earlier are dead after this.
void J4H4_CFG_DB_MANAGER::destroy() { instance().reset(); }

void J4H4_CFG_DB_MANAGER::set_atom_netlist_size(std::uint32_t size) { m_locations.resize(size); }

bool J4H4_CFG_DB_MANAGER::set_location(std::uint32_t atom_id, const WAPL_COORDINATE& coordinate)
{
    if (atom_id >= m_locations.size()) return false;
    m_locations[atom_id] = coordinate;
    return true;
}

WAPL_COORDINATE J4H4_CFG_DB_MANAGER::get_location(std::uint32_t atom_id, bool /*only_stored*/) const
{
    // Gives the same default coordinate as an atom whose slot was never filled.
    if (atom_id >= m_locations.size()) return {};
    return m_locations[atom_id];
}
