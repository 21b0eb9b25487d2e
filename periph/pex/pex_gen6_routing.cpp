// Routing nodes and pad lookups of the generation-6 module: port routing
// ids of placed blocks, the routing-node walks, pad order, the first I/O
// pad atom; and the symmetry-group clustering of locations.
#include "periph/pex/pex_gen6.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "kfm_gen/gen_profiler.h"
#include "periph/pex/pex_debug.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace {

// Finds routing elements, ports and pads for placed blocks, and groups locations that look alike.
// The routing walks share one engine, pex_walk_routing_nodes, which gets its neighbours, node
// creation and tests as callbacks in a PEX_RR_WALK; the fan-out and fan-in methods differ just in
// direction. Port and pad lookups go from a location through its global id or payload to the
// device data, and raise an error when a link in that chain is missing. Symmetry grouping builds a
// key for each location and hands groups of two or more to the device.
constexpr const char* PEX_GEN6_ROUTING_SOURCE = "periph/pex/pex_gen6";
constexpr int PEX_GEN6_MAX_WALK_LEVELS = 30;
constexpr int PEX_GEN6_OUTPUT_PORT_TYPE = 114;

// Adapters that let the key work in an unordered_map. Hash and equality must read the same fields,
// because equal keys with different hashes would be split into separate groups.
struct PEX_GEN6_SYMGROUP_HASH {
    std::size_t operator()(const PEX_SYMGROUP_KEY& key) const { return static_cast<std::size_t>(pex_hash_symgroup_key(key)); }
};
struct PEX_GEN6_SYMGROUP_EQUAL {
    bool operator()(const PEX_SYMGROUP_KEY& a, const PEX_SYMGROUP_KEY& b) const { return pex_symgroup_keys_equal(a, b); }
};

} // namespace

// ---- routing-node walks -------------------------------------------------------------------------

void pex_walk_routing_nodes(unsigned start, const PEX_RR_WALK& walk, bool forward, std::vector<ZUD_RR_NODE*>& out)
{
    // Searches breadth first from start, creating nodes and edges on the way, and collects the
    // nodes that match. The start is expanded without being tested first. Level 0 looks at
    // elements one edge away, so with 30 levels a match can be at most 30 edges from the start.
    out.clear();
    std::set<unsigned> current{start};
    std::set<unsigned> visited;
    for (int level = 0; level < PEX_GEN6_MAX_WALK_LEVELS && !current.empty(); ++level) {
        std::set<unsigned> next;
        for (unsigned g : current) {
            // An element is looked up when it is found and again when it is expanded. The callback
            // must return the same node both times, or the edges would not join up into one path.
            ZUD_RR_NODE* node_g = walk.node_of(g);
            if (node_g == nullptr) PEX_INTERNAL_ERROR("rr_node", PEX_GEN6_ROUTING_SOURCE);
            for (unsigned f : walk.neighbours(g)) {
                if (f == DEV_ILLEGAL_GLOBAL_ID) continue;
                // The stop test comes before node creation and before the match test: a stopped
                // element gets no node and no edge, and is not collected even if it would match.
                if (walk.stop(f)) {
                    visited.insert(f);
                    continue;
                }
                ZUD_RR_NODE* node_f = walk.node_of(f);
                if (node_f == nullptr) PEX_INTERNAL_ERROR("rr_node", PEX_GEN6_ROUTING_SOURCE);
                // Edges always run from driver to load. A backward walk goes from load to driver,
                // so the two ends are swapped.
                if (forward) node_g->add_fanout(node_f);
                else node_f->add_fanout(node_g);
                // The edge is added before this test, so a second path into a known element is
                // still recorded, while the element itself is not queued again. This also ends
                // loops in the routing.
                if (visited.count(f) != 0) continue;
                if (walk.match(f)) {
                    out.push_back(node_f);
                    // A match ends its branch and is not expanded. It is not marked as visited
                    // either, so a match reached from two elements appears in the result twice.
                    continue;
                }
                next.insert(f);
            }
            visited.insert(g);
        }
        current.swap(next);
    }
    // Callers may count on at least one match. Running out of neighbours or of levels without one
    // is an error, not an empty result.
    if (out.empty()) PEX_INTERNAL_ERROR("matching_rr_nodes.size()", PEX_GEN6_ROUTING_SOURCE);
}

namespace {

std::vector<unsigned> pex_gen6_neighbours(const MOLP_ROUTE_INFO* route, unsigned gid, bool fanout)
{
    std::vector<unsigned> out;
    // Without routing data an element has no neighbours, so a walk from it finds nothing and ends
    // in the walk's own error.
    if (route == nullptr) return out;
    if (fanout)
        for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) out.push_back(*it);
    else
        for (auto it = route->begin_fanin_gids(gid); it != route->end_fanin_gids(gid); ++it) out.push_back(*it);
    return out;
}

} // namespace

// Bundles the callbacks for one walk. The direction given here selects fan-out or fan-in
// neighbours and must equal the one passed to pex_walk_routing_nodes, which uses it to orient the
// edges.
PEX_RR_WALK PEX_GEN6::routing_walk(bool forward, const std::function<ZUD_RR_NODE*(unsigned)>& node_of,
                                   const std::function<bool(unsigned)>& stop,
                                   const std::function<bool(unsigned)>& match) const
{
    const MOLP_ROUTE_INFO* route = route_info();
    return PEX_RR_WALK{[route, forward](unsigned g) { return pex_gen6_neighbours(route, g, forward); }, node_of, stop,
                       match};
}

void PEX_GEN6::walk_routing_nodes_fanout(ZUD_LOCATION* location, unsigned start, const std::function<bool(unsigned)>& stop,
                                         const std::function<bool(unsigned)>& match, std::vector<ZUD_RR_NODE*>& out)
{
    pex_walk_routing_nodes(
        start, routing_walk(true, [this, location](unsigned g) { return create_rr_node_for_re(location, g); }, stop, match),
        true, out);
}

void PEX_GEN6::walk_routing_nodes_fanin(ZUD_LOCATION* location, unsigned start, const std::function<bool(unsigned)>& stop,
                                        const std::function<bool(unsigned)>& match, std::vector<ZUD_RR_NODE*>& out)
{
    pex_walk_routing_nodes(
        start, routing_walk(false, [this, location](unsigned g) { return create_rr_node_for_re(location, g); }, stop, match),
        false, out);
}

bool PEX_GEN6::is_dout_route_element(unsigned re_gid) const
{
    const MOLP_ROUTE_INFO* route = route_info();
    const MOLP_ROUTE_ELEMENT* re_elem = route != nullptr ? route->get_route_element(re_gid) : nullptr;
    if (re_elem == nullptr) PEX_INTERNAL_ERROR("re_elem", PEX_GEN6_ROUTING_SOURCE);
    // The element's name by kind and index: a port bit's name where the
    // element is one ("DOUT_T[3]").
    const std::string name = route->get_name(re_elem->get_element_enum(), re_elem->get_index());
    // Searching backwards from position 0 can match only at the start of the name, so this is a
    // prefix test: a name with DOUT_T[ further in does not count.
    return name.rfind("DOUT_T[", 0) == 0;
}

// Looks one step ahead: true if an element of kind 322 or 265 directly drives one of kind 2509.
// Other kinds, and missing routing data, give false instead of an error.
bool PEX_GEN6::feeds_element_2509(unsigned re_gid) const
{
    const MOLP_ROUTE_INFO* route = route_info();
    if (route == nullptr) return false;
    const unsigned kind = route->get_dev_element_from_gid(re_gid);
    if (kind != 322 && kind != 265) return false;
    for (unsigned f : pex_gen6_neighbours(route, re_gid, true))
        if (route->get_dev_element_from_gid(f) == 2509) return true;
    return false;
}

// The same one-step test as feeds_element_2509, but on the elements that drive this one.
bool PEX_GEN6::fed_by_element_2509(unsigned re_gid) const
{
    const MOLP_ROUTE_INFO* route = route_info();
    if (route == nullptr) return false;
    const unsigned kind = route->get_dev_element_from_gid(re_gid);
    if (kind != 322 && kind != 265) return false;
    for (unsigned f : pex_gen6_neighbours(route, re_gid, false))
        if (route->get_dev_element_from_gid(f) == 2509) return true;
    return false;
}

// ---- port routing ids ---------------------------------------------------------------------------

namespace {

// Finds the port with the given direction and type in the block's physical implementation, then
// turns it into the routing id it has at this location. For a port several bits wide the result is
// its first bit.
unsigned pex_gen6_block_port_gid(const MOLP_DIE_INFO* die, long long location_gid, int direction, int port_type)
{
    const MOLP_PLACE_INFO* place = die != nullptr ? die->get_place_info() : nullptr;
    const MOLP_ROUTE_INFO* route = die != nullptr ? die->get_route_info() : nullptr;
    // A location without a global id gives a negative value, which must not be cast to an unsigned
    // id; it becomes a null block and is reported below.
    const MOLP_PLACE_BLOCK* place_blk =
        place != nullptr && location_gid >= 0 ? place->get_place_block(static_cast<MOLP_GID>(location_gid)) : nullptr;
    if (place_blk == nullptr) PEX_INTERNAL_ERROR("place_blk != nullptr", PEX_GEN6_ROUTING_SOURCE);
    const MOLP_PHYS_IMPL* phys_impl = place_blk->get_physical_implementation();
    if (phys_impl == nullptr) PEX_INTERNAL_ERROR("phys_impl != nullptr", PEX_GEN6_ROUTING_SOURCE);
    const std::vector<MOLP_BLK_PORT_INFO>& port_infos = phys_impl->get_port_infos();
    auto found_port_iter = std::find_if(port_infos.begin(), port_infos.end(), [&](const MOLP_BLK_PORT_INFO& port) {
        return port.get_type() == direction && port.get_port_type_index() == port_type;
    });
    if (found_port_iter == port_infos.end()) PEX_INTERNAL_ERROR("found_port_iter != port_infos.end()", PEX_GEN6_ROUTING_SOURCE);
    MOLP_GID port_gid = MOLP_ILLEGAL_GID;
    if (route != nullptr) {
        const MOLP_GID_RANGE range = found_port_iter->get_gid_range(static_cast<MOLP_GID>(location_gid), route);
        // Missing routing data or an empty range leaves the illegal id in place, and the check
        // below reports both.
        if (!range.empty()) port_gid = range.first();
    }
    if (port_gid == DEV_ILLEGAL_GLOBAL_ID) PEX_INTERNAL_ERROR("port_gid != DEV_ILLEGAL_GLOBAL_ID", PEX_GEN6_ROUTING_SOURCE);
    return port_gid;
}

} // namespace

unsigned PEX_GEN6::get_block_output_port_gid(const ZUD_LOCATION* location) const
{
    return pex_gen6_block_port_gid(m_die_info, get_gid_from_zud_location(location), MOLP_PORT_OUTPUT,
                                   PEX_GEN6_OUTPUT_PORT_TYPE);
}

unsigned PEX_GEN6::get_block_input_port_gid(const ZUD_LOCATION* location, int port_type) const
{
    return pex_gen6_block_port_gid(m_die_info, get_gid_from_zud_location(location), MOLP_PORT_INPUT, port_type);
}

// ---- pads ---------------------------------------------------------------------------------------------

const DEV_PAD* PEX_GEN6::get_pad_of_location(const ZUD_LOCATION* location) const
{
    // The pad is held by the location's IO_PAD child, whose payload is the pad's global id. A
    // location without that child is an error, while missing pad information gives null, which
    // callers have to handle.
    const ZUD_LOCATION* pad_loc = location->child(IO_PAD);
    if (pad_loc == nullptr) PEX_INTERNAL_ERROR("pad_loc != nullptr", PEX_GEN6_ROUTING_SOURCE);
    const DEV_PAD_INFO* pads = pad_info();
    return pads != nullptr ? pads->get_pad_by_global_id(static_cast<unsigned>(pad_loc->payload())) : nullptr;
}

bool PEX_GEN6::pad_location_less(const ZUD_LOCATION* a, const ZUD_LOCATION* b) const
{
    auto key = [this](const ZUD_LOCATION* location) {
        const DEV_PAD* pad = get_pad_of_location(location);
        // A missing pad or value counts as -1, so such locations compare equal to each other and
        // come before pads with values of zero or more.
        return pad != nullptr && pad->is_valid_int_enum(32) ? pad->get_int_data(32) : -1;
    };
    return key(a) < key(b);
}

void PEX_GEN6::sort_pad_locations(std::vector<ZUD_LOCATION*>& locations) const
{
    // std::sort does not keep the order of equal elements, so locations with the same key may end
    // up in either order.
    std::sort(locations.begin(), locations.end(),
              [this](const ZUD_LOCATION* a, const ZUD_LOCATION* b) { return pad_location_less(a, b); });
}

// Returns end when no pad is found, so the result must be compared with end before it is
// dereferenced.
KRB_ATOM_ITERATOR PEX::find_first_io_pad(KRB_ATOM_ITERATOR begin, const KRB_ATOM_ITERATOR& end)
{
    for (; begin != end; ++begin)
        if ((*begin)->is_io_pad()) break;
    return begin;
}

KRB_ATOM_NODE* PEX_GEN6::find_io_pad_atom() const
{
    if (m_atom_netlist == nullptr) return nullptr;
    const KRB_ATOM_ITERATOR end = m_atom_netlist->end_node_list();
    const KRB_ATOM_ITERATOR found =
        PEX::find_first_io_pad(m_atom_netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL), end);
    // A netlist without an I/O pad gives null, just like a missing netlist, so callers cannot tell
    // the two apart.
    return found != end ? *found : nullptr;
}

// ---- symmetry groups ---------------------------------------------------------------------------

PEX_SYMGROUP_KEY pex_make_symgroup_key(const ZUD_LOCATION* location, const std::vector<ZUD_SYMBOL>& kinds)
{
    PEX_SYMGROUP_KEY key;
    for (const ZUD_SYMBOL& kind : kinds) {
        const ZUD_LOCATION* ancestor = location->ancestor(kind);
        // The ids stay in the order of kinds, with -1 for a missing ancestor, so that each
        // position refers to the same kind in all keys built from one list. Sorting them would mix
        // the kinds up.
        key.ancestor_ids.push_back(ancestor != nullptr ? ancestor->id() : -1);
    }
    key.location_symbols.push_back(location->type().id());
    for (const ZUD_RESOURCE* resource : location->resources(ZUD_SYMBOL::NULL_VALUE))
        key.resource_symbols.push_back(resource->name().id());
    std::sort(key.location_symbols.begin(), key.location_symbols.end());
    // Sorting makes the order of resources on a location irrelevant. Repeated names are kept, so a
    // location with two resources of one name differs from a location with one.
    std::sort(key.resource_symbols.begin(), key.resource_symbols.end());
    return key;
}

// Multiplies the ids within each list and combines the three products by exclusive or. Resources 3
// and 4, location symbol 7 and ancestor 5 give 12 ^ 7 ^ 5 = 14. An empty list counts as 1, and
// overflow simply wraps, as the arithmetic is unsigned.
std::uint64_t pex_hash_symgroup_key(const PEX_SYMGROUP_KEY& key)
{
    auto product = [](const std::vector<std::int32_t>& values) {
        std::uint64_t p = 1;
        // Different lists can share a product, such as 2 and 6 or 3 and 4, and so can the same
        // ancestors in another order. The equality test keeps such keys apart.
        for (std::int32_t v : values) p *= static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
        return p;
    };
    return product(key.resource_symbols) ^ product(key.location_symbols) ^ product(key.ancestor_ids);
}

bool pex_symgroup_keys_equal(const PEX_SYMGROUP_KEY& a, const PEX_SYMGROUP_KEY& b)
{
    return a.ancestor_ids == b.ancestor_ids && a.location_symbols == b.location_symbols &&
           a.resource_symbols == b.resource_symbols;
}

// Puts locations into one group when they have the same type, the same resource names and the same
// ancestors of the given kinds. Adding a kind to the list can split groups but never merge them.
void pex_cluster_symmetry_groups(ZUD_DEVICE* device, const std::vector<ZUD_LOCATION*>& locations,
                                 const std::vector<ZUD_SYMBOL>& kinds)
{
    GEN_PROFILER profiler("PEX", "Symgroup Clustering", 0x7FFFFEFF);
    pex_debug_printf("Clustering locationsymmetry groups.");
    std::unordered_map<PEX_SYMGROUP_KEY, std::vector<ZUD_LOCATION*>, PEX_GEN6_SYMGROUP_HASH, PEX_GEN6_SYMGROUP_EQUAL>
        groups;
    // Members keep the order of the input list, but the map is unordered, so the groups themselves
    // reach the device in no fixed order.
    for (ZUD_LOCATION* location : locations) groups[pex_make_symgroup_key(location, kinds)].push_back(location);
    for (const auto& [key, group] : groups)
        if (group.size() > 1) device->add_symmetry_group(group);
}
