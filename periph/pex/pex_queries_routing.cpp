// The core-connectivity walks on the device routing graph: block ports are
// found by the atom port type each carries in the device description, the
// bits of all ports of one type and direction counted in description order.
#include "periph/pex/pex_queries.h"

#include "kfm_msg/msg_internal_error.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

// Answers the core-connectivity walks from a die's route and placement data. A block id leads
// through its placement block to a physical implementation, whose port list turns a port type and
// bit index into a routing id and back. Both directions count bits in the same order, so a decoded
// port asked for again gives the same id. The overloads that take just a block id build such a
// view of the current device and pass it to the general walks. The view keeps a reference to the
// route information, which must outlive it.
PEX_MOLP_CORE_ROUTING::PEX_MOLP_CORE_ROUTING(const MOLP_ROUTE_INFO& route_info) : m_route(route_info) {}

const MOLP_PHYS_IMPL* PEX_MOLP_CORE_ROUTING::implementation_of(unsigned block_gid) const
{
    // Router ids and the illegal id name no placement block, so they give null, as does absent
    // placement data; both port lookups turn that null into their own failure value.
    if (molp_is_router_id(block_gid) || block_gid == MOLP_ILLEGAL_GID) return nullptr;
    const MOLP_PLACE_INFO* place = m_route.get_place_info();
    if (place == nullptr) return nullptr;
    const MOLP_PLACE_BLOCK* block = place->get_place_block(block_gid);
    return block != nullptr ? block->get_physical_implementation() : nullptr;
}

long long PEX_MOLP_CORE_ROUTING::get_block_port_gid(unsigned block_gid, bool output, int port_type, int index) const
{
    const MOLP_PHYS_IMPL* impl = implementation_of(block_gid);
    if (impl == nullptr || index < 0) return -1;
    const int direction = output ? MOLP_PORT_OUTPUT : MOLP_PORT_INPUT;
    // Counts down over the matching ports. With two of 4 and 8 bits, index 5 passes the first,
    // leaves 1 and gives the second port's first id plus 1; index 12 runs past both and gives -1.
    long long remaining = index;
    for (const MOLP_BLK_PORT_INFO& port : impl->get_port_infos()) {
        if (port.get_type() != direction || port.get_port_type_index() != port_type) continue;
        const MOLP_GID_RANGE range = port.get_gid_range(block_gid, &m_route);
        if (remaining < static_cast<long long>(range.size())) return static_cast<long long>(range.first()) + remaining;
        remaining -= range.size();
    }
    return -1;
}

bool PEX_MOLP_CORE_ROUTING::decode_block_port(unsigned gid, bool output, unsigned& block_gid, int& port_type,
                                              int& index) const
{
    if (!molp_is_router_id(gid)) return false;
    const MOLP_GID block = m_route.get_blc_place_block_gid(gid);
    const MOLP_PHYS_IMPL* impl = implementation_of(block);
    if (impl == nullptr) return false;
    const int direction = output ? MOLP_PORT_OUTPUT : MOLP_PORT_INPUT;
    const std::vector<MOLP_BLK_PORT_INFO>& ports = impl->get_port_infos();
    for (const MOLP_BLK_PORT_INFO& port : ports) {
        if (port.get_type() != direction) continue;
        const MOLP_GID_RANGE range = port.get_gid_range(block, &m_route);
        // An empty range is ruled out first, so that its bounds take no part in the match.
        if (range.empty() || gid < range.first() || gid > range.last()) continue;
        // Bits of earlier ports of the same type and direction come first.
        int offset = 0;
        // With earlier matching ports of 4 and 8 bits, this port's third bit gets index 4 + 8 + 2
        // = 14. The address comparison ends the count at the port itself, so both loops must walk
        // the same vector by reference.
        for (const MOLP_BLK_PORT_INFO& before : ports) {
            if (&before == &port) break;
            if (before.get_type() == direction && before.get_port_type_index() == port.get_port_type_index())
                offset += static_cast<int>(before.get_gid_range(block, &m_route).size());
        }
        // The outputs are written on success alone; on false the caller's values stay as they
        // were.
        block_gid = block;
        port_type = port.get_port_type_index();
        index = offset + static_cast<int>(gid - range.first());
        return true;
    }
    return false;
}

int PEX_MOLP_CORE_ROUTING::get_element_kind(unsigned gid) const
{
    return m_route.get_dev_element_from_gid(gid);
}

bool PEX_MOLP_CORE_ROUTING::is_core_routing(unsigned gid) const
{
    // A wire of the core data fabric: routing, no block's port.
    const MOLP_ROUTE_ELEMENT* element = m_route.get_route_element(gid);
    if (element == nullptr || m_route.get_blc_place_block_gid(gid) != MOLP_ILLEGAL_GID) return false;
    return m_route.get_graph_category(element->get_element_enum()) == MOLP_GRAPH_FCD;
}

void PEX_MOLP_CORE_ROUTING::neighbours(unsigned gid, bool fanout, std::vector<unsigned>& out) const
{
    if (fanout) out.assign(m_route.begin_fanout_gids(gid), m_route.end_fanout_gids(gid));
    else out.assign(m_route.begin_fanin_gids(gid), m_route.end_fanin_gids(gid));
}

namespace {

// The routing of the current device's die, its route data loaded on first
// need; a missing device or unloadable data is an internal error.
PEX_MOLP_CORE_ROUTING pex_current_core_routing()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr)
        MSG_INTERNAL_ERROR::report("No current device", "PEX", "periph/pex/pex_queries_routing", __LINE__);
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(device->get_part_name());
    // The order matters: the die must exist before its route data is asked for, loading is tried
    // when that data is not there yet, and the route information, dereferenced below, is checked
    // last.
    if (die == nullptr || (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE) && !die->load(MOLP_DIE_DATA_ROUTE, "")) ||
        die->get_route_info() == nullptr)
        MSG_INTERNAL_ERROR::report("The routing graph of the current device cannot be loaded", "PEX",
                                   "periph/pex/pex_queries_routing", __LINE__);
    return PEX_MOLP_CORE_ROUTING(*die->get_route_info());
}

} // namespace

bool PEX::fanout_reaches_core(unsigned block_gid)
{
    // The temporary view lives until the full expression ends, which covers the whole walk.
    return fanout_reaches_core(pex_current_core_routing(), block_gid);
}

bool PEX::fanout_reaches_core_or_block(unsigned block_gid)
{
    return fanout_reaches_core_or_block(pex_current_core_routing(), block_gid);
}

bool PEX::fanin_reached_from_core(unsigned block_gid)
{
    return fanin_reached_from_core(pex_current_core_routing(), block_gid);
}

bool PEX::fanin_reached_from_core_or_block(unsigned block_gid)
{
    return fanin_reached_from_core_or_block(pex_current_core_routing(), block_gid);
}
