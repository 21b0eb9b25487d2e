/*
 * Searches the clock trees below the LPCLK buffers and removes the parts that lead nowhere. Lookup
 * maps tie global ids to tree nodes of the BLC and FCD networks, and a set holds the ids that BLC
 * and CRF share. From each port id a depth-first search goes through both trees and records a node
 * when nothing below it is live and it is not shared itself. The recorded list then drives the
 * deletion and the marking of the netlist. Lookups must be built before an id is checked, and
 * deletion comes last because the search reads the same networks.
 */
#include "fitter/holma/holma_dangling_clock_routing_deletion.h"

#include "db_hep/hep_clkbuf_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_port_translation_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr const char* DANGLING_SOURCE = "fitter/holma/holma_dangling_clock_routing_deletion";
constexpr std::uint32_t DANGLING_ILLEGAL = 0xFFFFFFFFu;

// Four spaces a level: depth 3 gives 12 spaces, and depth 300 gives 1020, the same as depth 255.
std::string dangling_indent(int depth)
{
    // Room for 255 levels, as the verbose lines have; deeper ones indent no
    // further.
    return std::string(static_cast<std::size_t>(std::min(depth, 255)) * 4, ' ');
}

} // namespace

HOLMA_DANGLING_CLOCK_ROUTING_DELETION::HOLMA_DANGLING_CLOCK_ROUTING_DELETION(GANDE_ENV* env)
    : m_verbose(cfg_is_on("holma_verbose_dangling_routing_cleanup", false)), m_env(env)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // Null is passed along these lookups, so a missing device or die ends in the one check below.
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    if (molp == nullptr) HOLMA_INTERNAL_ERROR("m_die_info", DANGLING_SOURCE);
    m_route_info = molp->get_route_info();
    m_place_info = molp->get_place_info();
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("WAPL chip must be loaded before dangling clock routing removal!", DANGLING_SOURCE);
    m_device = bundle->get_device();
    m_port_map = bundle->get_port_map_db();
    m_chip_db_entry = env->get_chip_db_entry();
    if (m_chip_db_entry == nullptr) HOLMA_INTERNAL_ERROR("m_chip_db_entry", DANGLING_SOURCE);
}

HOLMA_DANGLING_CLOCK_ROUTING_DELETION::~HOLMA_DANGLING_CLOCK_ROUTING_DELETION() = default;

std::uint32_t HOLMA_DANGLING_CLOCK_ROUTING_DELETION::get_place_block_gid(std::uint32_t instance_id) const
{
    return HOLMA_PORT_TRANSLATION_UTIL(m_env).get_place_block_gid(instance_id);
}

void HOLMA_DANGLING_CLOCK_ROUTING_DELETION::run()
{
    // Must come first: with empty lookups an id would appear to have no children and no shared
    // node, and would be recorded as dangling.
    build_lookups();
    HOLMA_PORT_TRANSLATION_UTIL ports(m_env);
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        const KRB_ATOM_NODE* atom = *it;
        if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != 0", DANGLING_SOURCE);
        if (!(atom->get_id() >= 0 && atom->get_id() < KRB_ATOM_NODE::get_next_id()))
            HOLMA_INTERNAL_ERROR("(atom->get_id()>=0) && (atom->get_id()<KRB_ATOM_NODE::get_next_id())", DANGLING_SOURCE);
        if (!atom->is_clkbuf() || HEP_CLKBUF_UTIL::get_clock_type(atom) != HEP_CLKBUF_UTIL::CLOCK_TYPE_LPCLK) continue;
        if (m_verbose) holma_debug_printf("Processing LPCLK CLKBUF atom: %d", atom->get_id());
        const KRB_ATOM_OTERM* out = atom->get_preferred_oterm();
        // A buffer whose output is unconnected or has no fanout starts no search.
        if (out == nullptr || !krb_is_connected(out, KRB_TRAVERSE::HIERARCHICAL) ||
            !out->has_fanout(KRB_TRAVERSE::HIERARCHICAL))
            continue;
        for (std::uint32_t gid : ports.get_port_gids_of(out, m_verbose)) check_port_gid(gid);
    }
    finish();
}

void HOLMA_DANGLING_CLOCK_ROUTING_DELETION::finish()
{
    delete_dangling_routing();
    // The mark depends on what the search recorded, not on how many nodes the deletion erased.
    if (!m_dangling.empty()) m_env->indicate_that_atom_netlist_is_modified();
}

void HOLMA_DANGLING_CLOCK_ROUTING_DELETION::build_lookups()
{
    // The graph number, 3 for FCD and 1 for BLC, is the index into m_lookup, and
    // children_are_dangling uses the same numbers.
    auto fill = [this](KRB_CHIP_DB_ENTRY::RE_NETWORK* network, int graph, const char* name,
                       std::set<std::uint32_t>* gids) {
        for (std::size_t id = 0; id < network->num_node_ids(); ++id) {
            const auto node = static_cast<int>(id);
            // Freed slots keep their place in the id range but hold no node, so their data must
            // not be read.
            if (network->is_free(node)) continue;
            const std::uint32_t gid = m_route_info->get_global_id(0, network->data(node));
            // When two nodes of one network have the same global id, the one with the higher node
            // id is kept.
            if (graph != 2) m_lookup[graph][gid] = node;
            if (gids != nullptr) gids->insert(gid);
            if (m_verbose) holma_debug_printf("\t- ====Adding lookup==== %s: GID %u -> TREE ID %zu", name, gid, id);
        }
    };
    if (m_verbose) holma_debug_printf("FCD nodes");
    fill(m_chip_db_entry->get_fcd_re_network(), 3, "FCD", nullptr);
    if (m_verbose) holma_debug_printf("BLC nodes");
    std::set<std::uint32_t> blc_gids;
    fill(m_chip_db_entry->get_blc_re_network(), 1, "BLC", &blc_gids);
    if (m_verbose) holma_debug_printf("CRF nodes");
    KRB_CHIP_DB_ENTRY::RE_NETWORK* crf = m_chip_db_entry->get_crf_re_network();
    for (std::size_t id = 0; id < crf->num_node_ids(); ++id) {
        const auto node = static_cast<int>(id);
        if (crf->is_free(node)) continue;
        const std::uint32_t gid = m_route_info->get_global_id(0, crf->data(node));
        // Keeps ids found in both networks, which is why the BLC pass has to come before this
        // loop. With BLC ids 10 and 11 and CRF ids 11 and 12, the set ends up holding 11 alone.
        if (blc_gids.count(gid) == 0) continue;
        if (m_verbose) holma_debug_printf("\t- ====Adding lookup==== CRF: GID %u -> TREE ID %zu", gid, id);
        m_shared_crf_nodes.insert(gid);
    }
}

// Children are recorded before their parent. If 10 has the one child 11 and 11 is shared, 11 is
// live and so is 10; if neither is shared, the list grows by 11 and then 10. The BLC side is
// searched first, and a live node there ends the test before the FCD side is searched.
bool HOLMA_DANGLING_CLOCK_ROUTING_DELETION::is_dangling(std::uint32_t gid, int depth)
{
    if (m_verbose) holma_debug_printf("%sChecking if %u is dangling", dangling_indent(depth).c_str(), gid);
    if (!children_are_dangling(gid, 1, depth + 1)) return false;
    if (!children_are_dangling(gid, 3, depth + 1)) return false;
    // Tested after the children, so dangling branches below a shared node are still recorded
    // although the node itself stays.
    if (m_shared_crf_nodes.count(gid) != 0) return false;
    if (m_verbose) holma_debug_printf("%sNode %u is dangling", dangling_indent(depth).c_str(), gid);
    m_dangling.push_back(gid);
    return true;
}

bool HOLMA_DANGLING_CLOCK_ROUTING_DELETION::children_are_dangling(std::uint32_t gid, int graph, int depth)
{
    KRB_CHIP_DB_ENTRY::RE_NETWORK* network = nullptr;
    if (graph == 3)
        network = m_chip_db_entry->get_fcd_re_network();
    else if (graph == 1)
        network = m_chip_db_entry->get_blc_re_network();
    else
        HOLMA_INTERNAL_ERROR("Invalid graph type (not FCD, BLC, or CRF)", DANGLING_SOURCE);
    const auto found = m_lookup[graph].find(gid);
    // An id that is absent from this network has no children in it and so nothing live; one absent
    // from both is recorded unless it is shared.
    if (found == m_lookup[graph].end()) return true;
    bool all = true;
    for (int child = network->first_child(found->second); child != KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE;
         child = network->next_sibling(child)) {
        const std::uint32_t child_gid = m_route_info->get_global_id(0, network->data(child));
        // A child with the illegal id is passed over: it does not keep its parent alive, and its
        // own subtree is not entered.
        if (child_gid == DANGLING_ILLEGAL) continue;
        // The call stands to the left of && so that the remaining children are searched even after
        // one proved live; the other order would leave dangling siblings unrecorded.
        all = is_dangling(child_gid, depth) && all;
    }
    return all;
}

void HOLMA_DANGLING_CLOCK_ROUTING_DELETION::delete_dangling_routing()
{
    if (KRB_RE_ROUTING_INI::use_krb_re_routing()) {
        KRB_RE_ROUTING* routing = m_env->get_chip_db_entry()->get_routing();
        if (routing == nullptr) return;
        KRB_RE_ROUTING_MODIFIER modifier(routing, "holma_mz_dangling_clock_cleanup");
        const std::unordered_set<std::uint32_t> dangling(m_dangling.begin(), m_dangling.end());
        // The matching nodes are copied out first, so that erasing does not disturb the collection
        // being walked.
        std::vector<KRB_RE_ROUTING_NODE> doomed;
        for (const KRB_RE_ROUTING_NODE& node : routing->nodes())
            if (node.is_routing_element() && dangling.count(node.get_global_id()) != 0) doomed.push_back(node);
        for (const KRB_RE_ROUTING_NODE& node : doomed) routing->erase(node);
        return;
    }
    // A gid recorded twice has its subtree gone at its second turn: each is
    // erased once (erasing a freed slot again would corrupt the forest).
    std::unordered_set<std::uint32_t> erased;
    for (std::uint32_t gid : m_dangling) {
        if (!erased.insert(gid).second) continue;
        // The same id can have a node in each network, so both are tried.
        for (int graph : {1, 3}) {
            KRB_CHIP_DB_ENTRY::RE_NETWORK* network =
                graph == 1 ? m_chip_db_entry->get_blc_re_network() : m_chip_db_entry->get_fcd_re_network();
            const auto found = m_lookup[graph].find(gid);
            // The node may already be gone with the subtree of an earlier entry, for example when
            // a port id was recorded before an id below it was checked on its own.
            if (found == m_lookup[graph].end() || network->is_free(found->second)) continue;
            network->erase_subtree(found->second);
        }
    }
}
