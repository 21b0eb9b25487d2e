/*
 * Assigns routing trees to the partitions that drive them and copies each partition's share out.
 * One helper walks the trees of the chip's attached routing and finds each one's owner; the
 * element-to-owner map and the per-partition routing copy are both built on it. The network
 * splitter uses that map to sort whole trees of its three networks into per-partition shares at
 * construction, and later calls only copy or drop those shares. The tile step reads the networks
 * held by a routing model, so they must be in the model before it runs.
 */
#include "comp_tov/tov_re_network_splitter.h"

#include "comp_tov/tov_design.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_routing_model.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"

#include <utility>

void tov_copy_tree(FOM::FOREST<int, int>& to, const FOM::FOREST<int, int>& from, int root)
{
    using FOREST = FOM::FOREST<int, int>;
    // (node of FROM, its copy's parent in TO) pairs still to copy; no
    // recursion, so a long chain of elements cannot exhaust the stack.
    std::vector<std::pair<int, int>> work{{root, FOREST::NONE}};
    while (!work.empty()) {
        // The pair is copied, not bound by reference, because pop_back destroys the entry on the
        // stack.
        const auto [id, parent] = work.back();
        work.pop_back();
        // A node is copied before its children are pushed, as each child's entry carries the id of
        // this copy as its parent.
        const int copy = parent == FOREST::NONE ? to.append_root(from.data(id)) : to.append_child(parent, from.data(id));
        // Pushed last child first, so children keep their order.
        for (int child = from.last_child(id); child != FOREST::NONE; child = from.prev_sibling(child))
            work.emplace_back(child, copy);
    }
}

namespace {

// Each routing tree's driver partition, by root node of the routing.
template <typename VISIT>
void for_each_driven_tree(const TOV_DESIGN* design, VISIT visit)
{
    // A null design, chip, routing or netlist ends the walk before any visit, so callers see no
    // trees and not an error.
    const KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    const KRB_RE_ROUTING* routing = chip != nullptr ? chip->get_routing() : nullptr;
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    if (routing == nullptr || netlist == nullptr) return;
    // Indexing the atoms once by id spares a search of the netlist for each terminal. The
    // traversal is hierarchical because a driver may sit in a netlist below the top one.
    std::unordered_map<int, const KRB_ATOM_NODE*> atoms;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) atoms.emplace(atom->get_id(), atom);
    for (const KRB_RE_ROUTING_NODE& root : routing->get_roots()) {
        const TOV_PARTITION* owner = design->get_top_partition();
        // The first output terminal whose atom is in the index decides the owner. Terminals with
        // an unknown atom are passed over, but once an atom is found the search stops, even if its
        // netlist belongs to no partition; the tree then stays with the top partition.
        for (const KRB_RE_TERM_REF& term : routing->get_terms(root)) {
            if (!term.is_output) continue;
            const auto found = atoms.find(term.atom_id);
            if (found == atoms.end()) continue;
            if (const TOV_PARTITION* p = design->get_partition_of_netlist(found->second->get_parent_netlist()))
                owner = p;
            break;
        }
        // Each root is visited exactly once, also when no driver was found.
        visit(*routing, root, owner);
    }
}

} // namespace

std::unordered_map<int, const TOV_PARTITION*> TOV_ROUTING_SPLITTER::owners_by_element(const TOV_DESIGN* design)
{
    std::unordered_map<int, const TOV_PARTITION*> owners;
    for_each_driven_tree(design, [&](const KRB_RE_ROUTING& routing, const KRB_RE_ROUTING_NODE& root,
                                     const TOV_PARTITION* owner) {
        std::vector<KRB_RE_ROUTING_NODE> work{root};
        while (!work.empty()) {
            const KRB_RE_ROUTING_NODE node = work.back();
            work.pop_back();
            // emplace keeps the entry already present, so an element that occurs more than once
            // stays with the owner met first, in the order of the roots.
            owners.emplace(node.get_route_graph_id(), owner);
            for (const KRB_RE_ROUTING_NODE& child : routing.get_children(node)) work.push_back(child);
        }
    });
    return owners;
}

std::unique_ptr<KRB_RE_ROUTING> TOV_ROUTING_SPLITTER::get_routing_for_partition(const KRB_CHIP_DB_ENTRY* chip,
                                                                                const TOV_PARTITION* partition)
{
    // Null means there was nothing to split. A partition that drives no tree gets a routing
    // without trees, so callers have to tell the two results apart.
    if (chip == nullptr || chip->get_routing() == nullptr || partition == nullptr) return nullptr;
    auto share = std::make_unique<KRB_RE_ROUTING>();
    KRB_RE_ROUTING_MODIFIER modifier(share.get(), "partition_split");
    for_each_driven_tree(partition->get_design(), [&](const KRB_RE_ROUTING& routing,
                                                      const KRB_RE_ROUTING_NODE& root, const TOV_PARTITION* owner) {
        if (owner != partition) return;
        // A default-constructed node stands for "no parent" and marks the entry whose copy becomes
        // a root. The explicit stack keeps deep trees from using up the call stack.
        std::vector<std::pair<KRB_RE_ROUTING_NODE, KRB_RE_ROUTING_NODE>> work{{root, KRB_RE_ROUTING_NODE()}};
        while (!work.empty()) {
            const auto [node, parent] = work.back();
            work.pop_back();
            const KRB_RE_ROUTING_NODE copy = parent.is_valid()
                                                 ? modifier.append_child(parent, node.get_route_graph_id())
                                                 : modifier.append_root(node.get_route_graph_id());
            for (const KRB_RE_TERM_REF& term : routing.get_terms(node)) modifier.attach_term(copy, term);
            const std::vector<KRB_RE_ROUTING_NODE> children = routing.get_children(node);
            // Children go on the stack in reverse so that they come off in their own order: c1,
            // c2, c3 are pushed as c3, c2, c1, and c1 is appended to the copy first.
            for (auto it = children.rbegin(); it != children.rend(); ++it) work.emplace_back(*it, copy);
        }
    });
    return share;
}

void TOV_ROUTING_SPLITTER::split_hslp_tiles(KRB_ROUTING_MODEL* model, const TOV_PARTITION* /*partition*/,
                                            const KRB_ATOM_NETLIST* netlist, const KRB_CHIP_DB_ENTRY* chip,
                                            int /*state*/)
{
    const KRB_PWR_TILE_SETTING_INFO* info = chip != nullptr ? chip->get_pwr_tile_setting_info() : nullptr;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die_info = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* die = die_info != nullptr ? die_info->get_molp_die_info() : nullptr;
    // Leaving here keeps the tile data already in the model as it was; both setters are reached
    // only when all of these inputs exist.
    if (model == nullptr || info == nullptr || info->empty() || die == nullptr) return;
    const int num_tiles = info->get_num_pwr_setting_tiles();
    std::vector<int> settings(std::size_t(num_tiles), 0);
    for (int tile = 0; tile < num_tiles; ++tile) settings[std::size_t(tile)] = info->get_tile_setting(tile);
    std::vector<bool> used(std::size_t(num_tiles), false);
    // Tile ids outside 0 to num_tiles - 1 are dropped here, so the lookups below may pass on their
    // results unchecked without indexing past the vector.
    auto use = [&](int tile) {
        if (tile >= 0 && tile < num_tiles) used[std::size_t(tile)] = true;
    };
    // Only atoms of the partition's own netlist count, since the traversal is local. Ports, boxes
    // and unplaced atoms are left out, and a null netlist just leaves the usage to the routing
    // elements.
    if (netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
            if (!atom->is_box() && !atom->is_port() && atom->is_placed())
                use(molp_get_tile_id(die, static_cast<MOLP_GID>(atom->get_location_index())));
    for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS; ++kind) {
        const KRB_ROUTING_MODEL::NETWORK* network = model->get_network(kind);
        if (network == nullptr) continue;
        // One routing element can touch several tiles, and each of them is marked. Marking a tile
        // twice has no further effect.
        for (int id : *network)
            for (int tile : molp_get_tile_ids(die, molp_router_gid(static_cast<std::uint32_t>(network->data(id)))))
                use(tile);
    }
    // Settings are handed over for every tile, used or not; the usage flags are what tell the
    // partition's own tiles apart.
    model->set_tile_settings(settings);
    model->set_tile_usage(used);
}

TOV_RE_NETWORK_SPLITTER::TOV_RE_NETWORK_SPLITTER(std::string state_name, const NETWORK* crf, const NETWORK* blc,
                                                 const NETWORK* fcd, const TOV_DESIGN* design, int family)
    : m_state_name(std::move(state_name)), m_family(family)
{
    // Without a design no share is made, and every later query returns three empty networks.
    if (design == nullptr) return;
    const std::unordered_map<int, const TOV_PARTITION*> owners = TOV_ROUTING_SPLITTER::owners_by_element(design);
    const TOV_PARTITION* top = design->get_top_partition();
    // In the order of a routing model's networks: blc, crf, fcd.
    const NETWORK* networks[3] = {blc, crf, fcd};
    for (int k = 0; k < 3; ++k) {
        const NETWORK* network = networks[k];
        if (network == nullptr) continue;
        for (int root = network->first_root(); root != NETWORK::NONE; root = network->next_sibling(root)) {
            // The tree's owner: that of the first of its elements the
            // attached routing knows, in tree order.
            const TOV_PARTITION* owner = top;
            std::vector<int> work{root};
            while (!work.empty()) {
                const int id = work.back();
                work.pop_back();
                // The search goes parent before child and first child before its siblings, and
                // stops at the first known element. If the root is unknown but its first child
                // belongs to P, the whole tree goes to P, whatever its other elements map to. A
                // tree with no known element stays with the top partition.
                if (const auto found = owners.find(network->data(id)); found != owners.end()) {
                    owner = found->second;
                    break;
                }
                for (int child = network->last_child(id); child != NETWORK::NONE; child = network->prev_sibling(child))
                    work.push_back(child);
            }
            // The subscript creates the partition's three empty networks when its first tree
            // arrives, so m_shares has entries only for owners of at least one tree.
            tov_copy_tree(m_shares[owner][std::size_t(k)], *network, root);
        }
    }
}

// The networks returned are fresh copies owned by the caller, so changing them leaves the stored
// share alone and the call can be repeated until the share is cleared.
std::vector<std::unique_ptr<TOV_RE_NETWORK_SPLITTER::NETWORK>>
TOV_RE_NETWORK_SPLITTER::get_re_networks_for_partition(const TOV_PARTITION* partition) const
{
    std::vector<std::unique_ptr<NETWORK>> result;
    const auto found = m_shares.find(partition);
    for (std::size_t k = 0; k < 3; ++k)
        result.push_back(found != m_shares.end() ? std::make_unique<NETWORK>(found->second[k])
                                                 : std::make_unique<NETWORK>());
    return result;
}

// Clearing a partition without a share does nothing, and a query after clearing yields three empty
// networks.
void TOV_RE_NETWORK_SPLITTER::clear_partition(const TOV_PARTITION* partition) { m_shares.erase(partition); }
