/*
 * Keeps two snapshots of where atoms are placed, a current and a previous one, each made of a
 * location table indexed by atom id and a map from top-level block to the atoms in it. Refreshing
 * rebuilds the current snapshot from the hub's netlist and leaves the previous one alone;
 * synchronising then overwrites the previous one. A comparison of the two therefore has to happen
 * after refresh and before synchronise.
 */
#include "fitter/gande/gande_atom_netlist_state.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>

namespace {

constexpr const char* GANDE_ATOM_NETLIST_STATE_SOURCE = "fitter/gande/gande_env";

const MOLP_PLACE_BLOCK_HIERARCHY_INFO* current_hierarchy()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    const MOLP_PLACE_INFO* place = molp != nullptr ? molp->get_place_info() : nullptr;
    return place != nullptr ? place->get_hierarchy_info() : nullptr;
}

} // namespace

GANDE_ATOM_NETLIST_STATE::GANDE_ATOM_NETLIST_STATE(GANDE_ENV* owner)
    : m_owner(owner), m_hierarchy(current_hierarchy()), m_current_block_map(60), m_previous_block_map(60)
{
}

std::uint32_t GANDE_ATOM_NETLIST_STATE::get_block(std::uint32_t location) const
{
    // NO_LOCATION is -1 when read as signed, so it comes back unchanged and the hierarchy is not
    // asked about it.
    if (m_hierarchy == nullptr || static_cast<std::int32_t>(location) < 0) return location;
    if (m_hierarchy->get_parent(location) == MOLP_ILLEGAL_GID) return location;
    return m_hierarchy->get_top_level_parent(location);
}

void GANDE_ATOM_NETLIST_STATE::refresh(std::size_t table_size)
{
    const KRB_ATOM_NETLIST* netlist = m_owner->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist != NULL", GANDE_ATOM_NETLIST_STATE_SOURCE);
    // The table does not shrink: a request for 100 with tables of 120 and 110 gives 120, so an id
    // valid in the previous table can also index the current one.
    const std::size_t size = std::max({table_size, m_current_locations.size(), m_previous_locations.size()});
    m_current_locations.assign(size, NO_LOCATION);
    m_current_block_map.clear();
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        const int id = atom->get_id();
        // An atom whose id lies beyond the table is left out of both structures, so table_size
        // must exceed the highest id of interest.
        if (id < 0 || static_cast<std::size_t>(id) >= size) continue;
        const std::uint32_t location = atom->get_location_index();
        m_current_locations[id] = location;
        if (location != NO_LOCATION) m_current_block_map[get_block(location)].insert(id);
    }
}

void GANDE_ATOM_NETLIST_STATE::synchronise()
{
    m_previous_locations = m_current_locations;
    m_previous_block_map = m_current_block_map;
}
