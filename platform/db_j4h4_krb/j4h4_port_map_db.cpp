#include "db_j4h4_krb/j4h4_port_map_db.h"

namespace {

bool known(int map_type) { return map_type >= 0 && map_type < J4H4_PORT_MAP_NUM_TYPES; }

} // namespace

bool J4H4_PORT_MAP_DB::map(const KRB_ATOM_LOGICAL_PORT& port, const std::string& block_port, int map_type)
{
    if (block_port.empty() || !known(map_type)) return false;
    m_maps[map_type][port].push_back(block_port);
    return true;
}

const J4H4_PORT_MAP_DB::BLOCK_PORTS& J4H4_PORT_MAP_DB::get(const KRB_ATOM_LOGICAL_PORT& port, int map_type) const
{
    static const BLOCK_PORTS none;
    if (!known(map_type)) return none;
    const auto found = m_maps[map_type].find(port);
    return found != m_maps[map_type].end() ? found->second : none;
}

bool J4H4_PORT_MAP_DB::empty() const
{
    for (const auto& ports : m_maps)
        if (!ports.empty()) return false;
    return true;
}
