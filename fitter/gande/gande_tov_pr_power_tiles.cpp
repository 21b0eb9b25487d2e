// The power tiles each partial-reconfiguration region uses, recorded in the
// power-tile registry once per fit: the tiles of placed atoms and of the
// routing, counting only tiles whose power setting is 0.
#include "fitter/gande/gande_routing_networks.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_jex/jex_pr_hslp_utility.h"
#include "db_jex/jex_stitched_network.h"
#include "db_jex/jex_stitched_re_network_analyzer.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "periph_tren/tren.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <functional>
#include <memory>

namespace {

constexpr const char* PR_TILES_SOURCE = "fitter/gande/gande_tov_pr_utility";
// Cast to DEV_FAMILY_TRAIT_ENUM in compute_pr_power_tile_usage; for a family that fails this trait
// test, nothing is recorded or committed.
constexpr int TRAIT_POWER_TILES = 144;

// Callers hand in tile numbers unfiltered, including the -1 that stands for no tile, so the range
// is checked before the setting is read. With 10 setting tiles, tile 9 is looked up while 10 and
// -1 are refused. Null info means that no tile counts.
bool tile_counts(const KRB_PWR_TILE_SETTING_INFO* info, int tile)
{
    if (tile < 0 || info == nullptr || tile >= info->get_num_pwr_setting_tiles()) return false;
    return info->get_tile_setting(tile) == 0;
}

// Null as soon as the device or its die info is missing, so record_routing_power_tiles tests the
// result before asking it for route info.
const MOLP_DIE_INFO* current_die_graph()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    return die != nullptr ? die->get_molp_die_info() : nullptr;
}

// The walk of one routed tree of the chip's routing forest, with the
// stitched network's analyser answering which atom ports an element reaches.
struct ROUTING_TREE_WALK {
    // The walker only borrows these objects; the locals in record_routing_power_tiles have to
    // outlive every walk.
    const KRB_CHIP_DB_ENTRY::RE_NETWORK& forest;
    const JEX_MOLP_INTERFACE& adapter;
    const JEX_STITCHED_RE_NETWORK_ANALYZER& analyzer;
    const MOLP_DIE_INFO* die;
    const KRB_PWR_TILE_SETTING_INFO* tiles;
    // Bound to get_atom_pr_region. Its ids can be compared with the region given to walk because
    // both are either the root region or a result of TUSKARN::UTIL::get_pr_tuskarn_id.
    std::function<std::uint32_t(const KRB_ATOM_NODE*)> region_of;

    // Whether the node or one below it is marked; records the tiles of
    // marked nodes. `parent_gid` is the routing element above the node, or
    // MOLP_ILLEGAL_GID at a root.
    bool walk(int n, std::uint32_t kind, std::uint32_t region, bool f, MOLP_GID parent_gid) const
    {
        const MOLP_GID gid = adapter.get_gid(forest.data(n));
        // The flag f is inherited from above and starts as true at a root. For kind 0 it stays
        // true all the way down, so the whole tree is marked. Only kind 2 can clear it, and from
        // there an element has to earn its mark.
        bool mark = f;
        bool child_flag = f;
        // The element that needs PR routing is itself marked, but its children start unmarked.
        // Below it, a branch counts only if it reaches an atom of the region or meets another such
        // element.
        if (kind == 2 && TREN::pr_is_routing_required(gid, false)) {
            child_flag = false;
            mark = true;
        }
        // Only a leaf of the tree is asked for its atom ports. An inner element learns of matching
        // sinks through the results of its children.
        if (forest.first_child(n) == KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE) {
            std::vector<KRB_RE_STITCHED_NETWORK_NODE> ports;
            analyzer.get_sink_atom_ports(gid, 1, ports);
            for (const KRB_RE_STITCHED_NETWORK_NODE& port : ports) {
                if (!port.is_atom_input_port()) GANDE_INTERNAL_ERROR("iter->is_input_atom_port()", PR_TILES_SOURCE);
                const KRB_ATOM_NODE* atom = GANDE_ENV::get_env()->get_design()->get_krb_atom_node(port.get_atom_id());
                if (atom != nullptr && region_of(atom) == region) mark = true;
            }
        }
        bool child_marked = false;
        // There is no early exit after the first marked child, because each call also records the
        // tiles of its own branch.
        for (int c = forest.first_child(n); c != KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE; c = forest.next_sibling(c))
            if (walk(c, kind, region, child_flag, gid)) child_marked = true;
        // Children are finished first, so an unmarked element still counts when something below it
        // does. In a chain A, B, C where only C reaches the region, all three are kept, while a
        // sibling of C that reaches nothing is dropped.
        if (!mark && !child_marked) return false;
        // An element without a tile has nothing to record but still reports true; otherwise the
        // elements above it would lose their link to the marked sink.
        if (!has_tile(gid)) return true;
        // Below another element with a tile, only the part of the element
        // that the route enters from it counts.
        const std::vector<int> tile_ids = parent_gid == MOLP_ILLEGAL_GID || !has_tile(parent_gid)
                                              ? molp_get_tile_ids(die, gid)
                                              : molp_get_tile_ids(die, parent_gid, gid, -1);
        // The tiles go to the region passed down from the root of the tree, which comes from the
        // driving atom and stays the same for all branches.
        for (int t : tile_ids)
            if (tile_counts(tiles, t)) JEX_PR_HSLP_UTILITY::get_instance()->record(region, t, 0);
        return true;
    }
    // The die's tile test of an element: whether it lies in a power tile.
    bool has_tile(MOLP_GID gid) const { return molp_get_tile_id(die, gid) != -1; }
};

} // namespace

// Goes from atom to PR partition id, then to that partition's region, then through the TUSKARN
// mapping. An atom outside the PR partitions, or a region without a mapping, ends up in the root
// region.
std::uint32_t GANDE_TOV_PR_UTILITY_IMPL::get_atom_pr_region(const KRB_ATOM_NODE* atom) const
{
    const int root = TUSKARN::MANAGER::get()->get_root_region_id();
    std::uint32_t pid = 0;
    if (!get_pr_pid_of_node(atom, pid)) return static_cast<std::uint32_t>(root);
    const std::uint32_t region = get_pr_region_of_partition(pid);
    // The id just found comes from the PR partition set, and each insertion into that set is
    // paired with one into the region map. A miss here therefore means that the two have drifted
    // apart.
    if (region == static_cast<std::uint32_t>(TUSKARN::INVALID_ID))
        GANDE_INTERNAL_ERROR("pr_tuskarn_id != TUSKARN::INVALID_ID", PR_TILES_SOURCE);
    const int mapped = TUSKARN::UTIL::get_pr_tuskarn_id(static_cast<int>(region));
    return static_cast<std::uint32_t>(mapped == TUSKARN::INVALID_ID ? root : mapped);
}

void GANDE_TOV_PR_UTILITY_IMPL::compute_pr_power_tile_usage()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    // The order of the tests matters: env is dereferenced for the family code only once it is
    // known not to be null.
    if (env == nullptr ||
        !DEV_FAMILY_MANAGER().test_trait_of(env->get_internal_family_code(),
                                            static_cast<DEV_FAMILY_TRAIT_ENUM>(TRAIT_POWER_TILES)) ||
        !TOV_UTILS::has_any_non_cots_pr_partitions(design))
        return;
    const KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    const KRB_PWR_TILE_SETTING_INFO* tiles = chip != nullptr ? chip->get_pwr_tile_setting_info() : nullptr;
    const MOLP_DIE_INFO* die = current_die_graph();
    JEX_PR_HSLP_UTILITY* registry = JEX_PR_HSLP_UTILITY::get_instance();
    for (const TOV_PARTITION* partition : design->get_top_partition()->walk_tree()) {
        if (partition->get_netlist() == nullptr) continue;
        // The outer loop already visits the partitions of the tree, so each netlist is asked only
        // for its LOCAL nodes.
        for (const KRB_ATOM_NODE* atom : partition->get_netlist()->nodes(KRB_TRAVERSE::LOCAL)) {
            // The location index read below doubles as the routing element id for the tile lookup,
            // so it is taken only from placed atoms that are neither boxes nor ports.
            if (atom->is_box() || atom->is_port() || !atom->is_placed()) continue;
            const int tile = molp_get_tile_id(die, static_cast<MOLP_GID>(atom->get_location_index()));
            if (tile_counts(tiles, tile)) registry->record(get_atom_pr_region(atom), tile, 0);
        }
    }
    // The routing adds to the same registry as the atoms above, so it has to run before
    // commit_data.
    record_routing_power_tiles();
    JEX_PR_HSLP_UTILITY::commit_data();
}

void GANDE_TOV_PR_UTILITY_IMPL::record_routing_power_tiles() const
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> network = jex_create_stitched_network(chip);
    // Without a stitched network only the routing part is skipped; the caller still commits the
    // tiles of the atoms.
    if (network == nullptr) return;
    const MOLP_DIE_INFO* die = current_die_graph();
    JEX_MOLP_INTERFACE adapter;
    adapter.set_route_info(die != nullptr ? die->get_route_info() : nullptr);
    // The analyser receives raw pointers to the network and the adapter, so both are declared
    // before it and are destroyed after it.
    const JEX_STITCHED_RE_NETWORK_ANALYZER analyzer(network.get(), &adapter, 2, false);
    const std::map<std::uint32_t, KRB_ATOM_NODE*> atoms = gande_pr_atom_id_map(env->get_atom_netlist());
    GANDE_ROUTING_NETWORKS networks(chip, die != nullptr ? die->get_route_info() : nullptr);
    const KRB_CHIP_DB_ENTRY::RE_NETWORK& forest = *networks.crf();
    const ROUTING_TREE_WALK walker{forest, adapter, analyzer, die, chip->get_pwr_tile_setting_info(),
                                   [this](const KRB_ATOM_NODE* atom) { return get_atom_pr_region(atom); }};
    // Each root has to be the output port of a known atom, since that driver decides the region
    // and kind for its whole tree. Anything else is an internal error.
    for (int root = forest.first_root(); root != KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE; root = forest.next_sibling(root)) {
        const KRB_RE_STITCHED_NETWORK_NODE* stitched_node = analyzer.get_stitched_node(adapter.get_gid(forest.data(root)));
        if (stitched_node == nullptr) GANDE_INTERNAL_ERROR("stitched_node", PR_TILES_SOURCE);
        if (!stitched_node->is_atom_output_port())
            GANDE_INTERNAL_ERROR("stitched_node->is_output_atom_port()", PR_TILES_SOURCE);
        auto it = atoms.find(static_cast<std::uint32_t>(stitched_node->get_atom_id()));
        if (it == atoms.end() || it->second == nullptr) GANDE_INTERNAL_ERROR("node", PR_TILES_SOURCE);
        std::uint32_t region = 0;
        const std::uint32_t kind = get_pr_region_of_atom(it->second, region);
        // Only clock buffers, kind 2, come back with the invalid region. Their routing is charged
        // to the root region, and the sinks are compared with that region too.
        if (region == static_cast<std::uint32_t>(TUSKARN::INVALID_ID))
            region = static_cast<std::uint32_t>(TUSKARN::MANAGER::get()->get_root_region_id());
        // Trees driven from a leaf PR partition, kind 1, are not walked. Kind 0 records the whole
        // tree, and kind 2 prunes it as described in walk.
        if (kind != 1) walker.walk(root, kind, region, true, MOLP_ILLEGAL_GID);
    }
}
