/*
 * Works out which power tiles each partition uses and stores the result per partition. A run first
 * clears the old usage, then makes one tile record per partition, marks the tiles of placed atoms
 * and those of routing that reaches inputs in the driver's own partition, and finally saves and
 * commits. The tile records are shared by all steps and indexed by partition id, so they must be
 * allocated before any tile is recorded and saved before they are freed. The stitched network and
 * the atom map live only during the routing step.
 */
#include "fitter/gande/gande_wud_pwr_tile_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"

#include "db_jex/jex_pr_hslp_utility.h"
#include "db_jex/jex_stitched_network.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "db_krb_re/krb_re_netlist.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"

#include <tuple>

namespace {

constexpr const char* PWR_TILE_SOURCE = "fitter/gande/gande_wud_pwr_tile_utility";

using PWR_TILE_PORT_KEY = std::tuple<int, int, unsigned>;

} // namespace

GANDE_WUD_PWR_TILE_UTILITY::GANDE_WUD_PWR_TILE_UTILITY(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", PWR_TILE_SOURCE);
    // Not checked here, because work handles a null manager by returning early.
    m_bp_manager = m_env->get_boundary_port_manager();
    m_hslp = JEX_PR_HSLP_UTILITY::get_instance();
    m_device = YUST_UTILITY::get_current_device();
    m_chip = m_env->get_chip_db_entry();
    if (m_chip == nullptr) GANDE_INTERNAL_ERROR("m_chip", PWR_TILE_SOURCE);
    m_netlist = m_env->get_atom_netlist();
    if (m_netlist == nullptr) GANDE_INTERNAL_ERROR("m_netlist", PWR_TILE_SOURCE);
    // The tile info may be null, and work then skips the whole computation. The die info below may
    // be missing as well.
    m_chip_tiles = m_chip->get_pwr_tile_setting_info();
    const DEV_DIE_INFO* die = m_device != nullptr ? m_device->get_die_info() : nullptr;
    m_die = die != nullptr ? die->get_molp_die_info() : nullptr;
}

GANDE_WUD_PWR_TILE_UTILITY::~GANDE_WUD_PWR_TILE_UTILITY()
{
    // The registry instance fetched in the constructor is destroyed together with this object, so
    // a pointer to it must not be kept beyond that.
    JEX_PR_HSLP_UTILITY::destroy();
    m_tile_vec.clear();
}

bool GANDE_WUD_PWR_TILE_UTILITY::work()
{
    // This test has to come first, since every later step, the clearing included, calls the
    // manager.
    if (m_bp_manager == nullptr) {
        gen_hack_warning(PWR_TILE_SOURCE, __LINE__, "gande", 125935, "Replace GANDE_WUD_PWR_TILE_UTILITY for TOV");
        return true;
    }
    GEN_PROFILER bin("GANDE", "GANDE_WUD_PWR_TILE_UTILITY::work");
    // Runs even when the chip has no power tiles, so usage from an earlier run does not remain
    // with the partitions.
    clear_existing_tile_usage();
    if (m_chip_tiles != nullptr && m_chip_tiles->get_num_pwr_setting_tiles() > 0) {
        alloc_tile_vec();
        determine_used_tiles_for_logic_resources();
        determine_used_tiles_for_routing_resources();
        // The copies must be saved before free_tile_vec empties them, and the registry is
        // committed only after both the logic and the routing step have recorded their tiles.
        save_tile_usage();
        JEX_PR_HSLP_UTILITY::commit_data();
        free_tile_vec();
    }
    return true;
}

void GANDE_WUD_PWR_TILE_UTILITY::alloc_tile_vec()
{
    const int partitions = m_bp_manager->get_num_partitions();
    for (int pid = 0; pid < partitions; ++pid) {
        // Each partition starts from a copy of the chip's tile info with the usage cleared, so the
        // usage it ends up with comes from record_tile alone.
        auto copy = std::make_unique<KRB_PWR_TILE_SETTING_INFO>(*m_chip_tiles);
        copy->clear_usage();
        // Copies are appended in id order, which makes the vector index equal to the partition id;
        // get_partition_pwr_tile_setting_info and save_tile_usage rely on this.
        m_tile_vec.push_back(std::move(copy));
    }
}

void GANDE_WUD_PWR_TILE_UTILITY::clear_existing_tile_usage()
{
    const int partitions = m_bp_manager->get_num_partitions();
    for (int pid = 0; pid < partitions; ++pid)
        m_bp_manager->clear_partition_used_pwr_tiles(static_cast<std::uint32_t>(pid));
}

KRB_PWR_TILE_SETTING_INFO* GANDE_WUD_PWR_TILE_UTILITY::get_partition_pwr_tile_setting_info(std::uint32_t pid)
{
    if (pid == KSH_OPEN) GANDE_INTERNAL_ERROR("pid != KSH_OPEN", PWR_TILE_SOURCE);
    // A partition id past the manager's count has no copy either.
    KRB_PWR_TILE_SETTING_INFO* info = pid < m_tile_vec.size() ? m_tile_vec[pid].get() : nullptr;
    if (info == nullptr) GANDE_INTERNAL_ERROR("ti", PWR_TILE_SOURCE);
    return info;
}

int GANDE_WUD_PWR_TILE_UTILITY::record_tile(int tile, std::uint32_t pid)
{
    // The setting comes from the chip, not from the partition's copy. Tiles that two partitions
    // share therefore get the same setting in both. Recording a tile again just repeats the same
    // marks.
    const KRB_PWR_TILE_SETTING_ENUM setting = m_chip_tiles->get_tile_setting(tile);
    KRB_PWR_TILE_SETTING_INFO* info = get_partition_pwr_tile_setting_info(pid);
    info->set_tile_setting(tile, setting);
    info->add_used_tile(tile);
    return setting;
}

void GANDE_WUD_PWR_TILE_UTILITY::determine_used_tiles_for_logic_resources()
{
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // An atom whose location maps to no power tile gives -1 and is skipped before its
        // partition is checked, so such atoms need not belong to a partition.
        const int tile = molp_get_tile_id(m_die, static_cast<MOLP_GID>(atom->get_location_index()));
        if (tile == -1) continue;
        const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
        if (pid == KSH_OPEN) GANDE_INTERNAL_ERROR("pid != KSH_OPEN", PWR_TILE_SOURCE);
        const int setting = record_tile(tile, pid);
        m_hslp->record_partition_tile(pid, tile, setting);
    }
}

void GANDE_WUD_PWR_TILE_UTILITY::determine_used_tiles_for_routing_resources()
{
    // Both members are built for the recursive walk below and released at the end of this method,
    // so the walk can run only from here.
    m_network = jex_create_stitched_network(m_chip);
    m_atoms = gande_pr_atom_id_map(m_netlist);
    // The routed tree of every atom output the routing holds.
    std::map<PWR_TILE_PORT_KEY, int> roots;
    // Without a network the map stays empty, so no output is found below and no routing tile is
    // recorded.
    if (m_network != nullptr)
        for (int root = m_network->first_root(); root != KRB_RE_STITCHED_NETWORK::NONE;
             root = m_network->next_sibling(root)) {
            const KRB_RE_STITCHED_NETWORK_NODE& data = m_network->data(root);
            // An output is identified by atom id, port type and port index together, the same
            // three values the lookup below builds from the netlist. Should a key occur twice, the
            // first root is kept.
            if (data.is_atom_output_port())
                roots.emplace(PWR_TILE_PORT_KEY{data.get_atom_id(), data.get_output_port_type(), data.get_port_index()}, root);
        }
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            if (oterm == nullptr) continue;
            // The partition of the driving atom owns the whole walk. Routing that leads only to
            // other partitions is not recorded for it.
            const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
            // An output the routing does not hold drives no routing here: a
            // routing output terminal without fan-out.
            const auto found = roots.find(
                PWR_TILE_PORT_KEY{atom->get_id(), static_cast<int>(oterm->get_port_type()), oterm->get_literal_index()});
            if (found == roots.end()) continue;
            bool used = false;
            recursively_determine_used_tiles_for_routing_resources(found->second, pid, &used);
        }
    }
    m_network.reset();
    m_atoms.clear();
}

void GANDE_WUD_PWR_TILE_UTILITY::recursively_determine_used_tiles_for_routing_resources(int n, std::uint32_t pid,
                                                                                        bool* used)
{
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("m_bp_manager != 0", PWR_TILE_SOURCE);
    if (m_network == nullptr || n == KRB_RE_STITCHED_NETWORK::NONE) GANDE_INTERNAL_ERROR("re_oterm != 0", PWR_TILE_SOURCE);
    // The parent loop handles atom inputs itself, so a leaf reached by a call is not an input and
    // needs no tile.
    if (m_network->is_leaf(n)) {
        *used = false;
        return;
    }
    const KRB_RE_STITCHED_NETWORK_NODE& data = m_network->data(n);
    bool flag = false;
    // All children are visited even after one has set the flag, because each branch records its
    // own tiles. If element A drives an input of this partition and element B, and B leads only to
    // another partition, then A is recorded and B is not.
    for (int child = m_network->first_child(n); child != KRB_RE_STITCHED_NETWORK::NONE;
         child = m_network->next_sibling(child)) {
        const KRB_RE_STITCHED_NETWORK_NODE& sink = m_network->data(child);
        if (sink.is_atom_input_port()) {
            const auto atom = m_atoms.find(static_cast<std::uint32_t>(sink.get_atom_id()));
            const KRB_ATOM_ITERM* iterm =
                atom != m_atoms.end() && atom->second != nullptr
                    ? atom->second->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(sink.get_input_port_type()),
                                                           sink.get_port_index())
                    : nullptr;
            // The network and the netlist must describe the same design: an input port that cannot
            // be found in the netlist is an internal error.
            if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm != 0", PWR_TILE_SOURCE);
            if (m_bp_manager->get_partition_id(iterm->get_node()) == pid) flag = true;
            // The element at this node enters the input, so it is passed as the driver; -1 says
            // that the input is not fed by a routing element.
            determine_used_tiles_for_implicit_leims(
                iterm, pid, data.is_routing_element() ? static_cast<int>(data.low()) : -1);
        } else {
            bool below = false;
            recursively_determine_used_tiles_for_routing_resources(child, pid, &below);
            if (below) flag = true;
        }
    }
    *used = flag;
    // Recorded on the way back up, when it is known whether the branch reaches an input of the
    // partition. Nodes that are not routing elements pass the flag on but have no tile of their
    // own.
    if (flag && data.is_routing_element()) {
        const int tile = molp_get_tile_id(m_die, molp_router_gid(data.low()));
        if (tile != -1) {
            const int setting = record_tile(tile, pid);
            m_hslp->record_partition_tile(pid, tile, setting);
        }
    }
}

void GANDE_WUD_PWR_TILE_UTILITY::determine_used_tiles_for_implicit_leims(const KRB_ATOM_ITERM* iterm,
                                                                         std::uint32_t pid, int leim_driver)
{
    // Only inputs inside the driver's partition count, as for the explicit routing.
    if (m_bp_manager->get_partition_id(iterm->get_node()) != pid) return;
    const KRB_RE_NETLIST* re_netlist = m_chip->get_re_netlist();
    const int leim = re_netlist != nullptr ? re_netlist->get_implicit_leim_index(iterm) : -1;
    // No implicit interconnect in front of this input means there is nothing to record.
    if (leim == -1) return;
    const int tile = leim_driver < 0 ? -1 : molp_get_tile_id_of_implicit_leim(m_die, molp_router_gid(static_cast<std::uint32_t>(leim_driver)), leim);
    // Once an implicit interconnect exists, its tile must be found. This also means that the input
    // has to be entered from a routing element, since a driver of -1 leads here.
    if (tile == -1) GANDE_INTERNAL_ERROR("tile_id != -1", PWR_TILE_SOURCE);
    // The tile goes into the partition's copy only; unlike logic and routing tiles, it is not
    // reported to the registry.
    record_tile(tile, pid);
}

void GANDE_WUD_PWR_TILE_UTILITY::save_tile_usage()
{
    for (std::size_t pid = 0; pid < m_tile_vec.size(); ++pid)
        if (m_tile_vec[pid] != nullptr)
            m_bp_manager->store_partition_pwr_tile_setting_info(static_cast<std::uint32_t>(pid), *m_tile_vec[pid]);
}

void GANDE_WUD_PWR_TILE_UTILITY::free_tile_vec()
{
    // Empties the entries but keeps the vector's length. alloc_tile_vec appends, so the index
    // would no longer match the partition id in a second run; an object serves for one call of
    // work.
    for (auto& info : m_tile_vec) info.reset();
}
