// The one place where a routing gid is attributed to a PR region, and the
// walks the PR routing analysers share.
#include "fitter/gande/gande_pr_routing_analyzer.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_jex/jex_stitched_network.h"
#include "db_jex/jex_stitched_re_network_analyzer.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_elements.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* COMMON_SOURCE = "gande_pr_routing_network_analyzer_common";
// An element of kind 1931 is attributed only when its fan-ins are all of kind 1929; the fan-in
// loop in attribute_routing_gids_for_all_regions_common applies this.
constexpr std::uint32_t COMMON_PMUX_KIND = 1929;
constexpr std::uint32_t COMMON_KIND_1931 = 1931;

// Finds the slot of a gid in the region table, which is indexed by node id and not by gid. The
// result is a reference into the caller's vector, so a write through it changes the table at once,
// and it must not be kept across a resize.
int& region_entry(const MOLP_ROUTE_INFO* route_info, std::vector<int>* table, std::uint32_t gid)
{
    // Null route information becomes node -1, so the one check below rejects it together with gids
    // that have no node.
    const int node = route_info != nullptr ? route_info->get_node_id(gid) : -1;
    if (node < 0 || static_cast<std::size_t>(node) >= table->size())
        GANDE_INTERNAL_ERROR("gid has a node of the region table", COMMON_SOURCE);
    return (*table)[static_cast<std::size_t>(node)];
}

// The lower bound must allow REGION below CURRENT; CURRENT stays.
void require_lower_bound(GANDE_PR_LOWER_BOUND_MAP* map, std::uint32_t gid, std::int32_t current, std::int32_t region,
                         int& entry)
{
    if (map == nullptr) GANDE_INTERNAL_ERROR("cant_be_lower_than_map_or_null != NULL", COMMON_SOURCE);
    auto it = map->find(gid);
    // Without a recorded bound no earlier merge of unrelated regions holds the node up, so it
    // moves down to the descendant.
    if (it == map->end() || it->second == TUSKARN::INVALID_ID) {
        entry = region;
        return;
    }
    // A bound means that unrelated regions met at this node. If 5 and 7 met at their ancestor 2, a
    // later 5 must not move the entry down to 5, since that would drop 7. The function therefore
    // returns from here with the entry unwritten.
    const std::int32_t bound = it->second;
    if (!TUSKARN::UTIL::region_is_descendant_of(bound, current))
        GANDE_INTERNAL_ERROR("cant_be_lower_than_id == -1 || "
                             "TUSKARN::UTIL::region_is_descendant_of(cant_be_lower_than_id, used_region_id)",
                             COMMON_SOURCE);
    if (!TUSKARN::UTIL::region_is_descendant_of(region, bound))
        GANDE_INTERNAL_ERROR("cant_be_lower_than_id == -1", COMMON_SOURCE);
}

} // namespace

std::string get_gid_name(std::uint32_t gid)
{
    // A missing die is an error, but missing routing information only gives an empty name.
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (die == nullptr) GANDE_INTERNAL_ERROR("die_info", COMMON_SOURCE);
    const MOLP_DIE_INFO* molp = die->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = molp != nullptr ? molp->get_route_info() : nullptr;
    return route != nullptr ? route->get_name(gid) : std::string();
}

void report_gid_region_conflict(std::uint32_t gid, std::int32_t region, std::int32_t used_region)
{
    // snprintf cuts the message to fit, so long gid or region names lose their tail instead of
    // overrunning the buffer.
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer,
                  "GANDE::add_node_gid_to_region failed to add gid (%u %s) to region (%d %s) because it's already "
                  "added to another incompatible region (%d %s)",
                  gid, get_gid_name(gid).c_str(), region, TUSKARN::UTIL::get_region_name(region).c_str(), used_region,
                  TUSKARN::UTIL::get_region_name(used_region).c_str());
    // Control must not come back from this error: the __builtin_unreachable after it makes a
    // return undefined behaviour.
    GANDE_INTERNAL_ERROR(buffer, COMMON_SOURCE);
    __builtin_unreachable();
}

// Merges REGION into the node's entry by how the two regions relate. Related rule 0 rejects
// ancestors and descendants; 1 accepts only a descendant arriving at a root entry; 2 ends at the
// higher region; 3 ends at the lower one, subject to the bound map. Unrelated rule 0 rejects, and
// 1 moves the entry to the lowest common ancestor. With region 2 above region 5 and no bound
// recorded, rule 2 ends at 2 and rule 3 at 5, whichever comes first.
void add_node_gid_to_region(GANDE_PR_LOWER_BOUND_MAP* map, GANDE_PR_BITS_UTILITY* owner,
                            const MOLP_ROUTE_INFO* route_info, std::vector<int>* node_region, std::int32_t root_region,
                            std::uint32_t gid, std::int32_t region, const GANDE_PR_ATTRIBUTION_RULES* rules)
{
    if (region == TUSKARN::INVALID_ID) GANDE_INTERNAL_ERROR("region_id != TUSKARN::INVALID_ID", COMMON_SOURCE);
    int& entry = region_entry(route_info, node_region, gid);
    const std::int32_t current = entry;
    // The rules are checked before the entry is used, so a bad rule fails even on a node's first
    // attribution, where no rule is consulted.
    if (rules->related_rule < 0 || rules->related_rule > 3 || rules->unrelated_rule < 0 || rules->unrelated_rule > 1)
        GANDE_INTERNAL_ERROR("unhandled", COMMON_SOURCE);
    if (current == TUSKARN::INVALID_ID) {
        entry = region;
    } else if (current == region) {
        // nothing changes
    } else if (TUSKARN::UTIL::region_is_descendant_of(current, region)) {
        // The new region is an ancestor.
        if (rules->related_rule <= 1) report_gid_region_conflict(gid, region, current);
        // Rule 3 leaves the entry alone here, as it already holds the lower region.
        if (rules->related_rule == 2) entry = region;
    } else if (TUSKARN::UTIL::region_is_descendant_of(region, current)) {
        // The new region is a descendant.
        if (rules->related_rule == 0) report_gid_region_conflict(gid, region, current);
        // Under rule 1 a root entry stays the root: the descendant is accepted but not stored.
        if (rules->related_rule == 1 && current != root_region) report_gid_region_conflict(gid, region, current);
        if (rules->related_rule == 3) require_lower_bound(map, gid, current, region, entry);
    } else {
        if (rules->unrelated_rule == 0) report_gid_region_conflict(gid, region, current);
        const std::int32_t lca = TUSKARN::UTIL::get_lowest_common_ancestor_pr_region(current, region);
        // The ancestor is stored twice, as the entry and as a bound, so that a later descendant
        // under rule 3 cannot pull the node below it. The null check comes before either write.
        if (map == nullptr) GANDE_INTERNAL_ERROR("cant_be_lower_than_map_or_null != NULL", COMMON_SOURCE);
        entry = lca;
        (*map)[gid] = lca;
    }
    // Reached on each path that ends without an error, including those that leave the entry as it
    // was, so this runs once per accepted call and not once per distinct gid.
    owner->add_to_gid_count();
}

// Attributes routing by element kind, without looking at nets. The region comes from MASK where it
// names one, otherwise from the tile of the gid's driver. A null MASK admits each gid; a given
// MASK drops the gids it does not find.
void attribute_routing_gids_for_all_regions_common(KRB_RE_PR_NODE_QUERIES* node_queries, GANDE_PR_BITS_UTILITY* owner,
                                                   GANDE_PR_ROUTING_ANALYZER* analyzer, const GANDE_PR_ROUTE_MASK* mask,
                                                   const GANDE_PR_ATTRIBUTION_RULES* rules)
{
    // The bin is closed at the end of the function, so the loops skip with continue; an early
    // return would leave it open.
    GEN_PROFILE_BINS::open_with_tag(
        "GANDE", "GANDE_PR_ROUTING_NETWORK_ANALYZER_COMMON::attribute_routing_gids_for_all_regions_common");
    const int nx = owner->get_nx();
    const int ny = owner->get_ny();
    const MOLP_ROUTE_INFO* route_info = owner->get_route_info();
    const TUSKARN_PR_BITS_UTILITY* tables = owner->get_pr_bits();
    for (DEV_ELEMENT_ENUM kind : dev_get_element_enums()) {
        const auto element = static_cast<MOLP_ELEMENT>(kind);
        const int count = node_queries->get_num_element(element);
        if (count == 0) continue;
        // Kind 1931 is let in whatever its category; other kinds must be routing elements and not
        // block ports.
        if (kind != COMMON_KIND_1931 &&
            !(node_queries->is_routing_element_kind(element) && !node_queries->is_block_port_kind(element)))
            continue;
        gande_debug_printf("Element %s is a routing element with %d members because its category is %s",
                           kolv_get_debug_string(kind), count,
                           std::to_string(node_queries->get_element_category(element)).c_str());
        for (MOLP_GID gid : node_queries->gids(element)) {
            if (kind == COMMON_KIND_1931) {
                // An element without fan-ins keeps this true and is attributed. Fan-ins of kinds
                // 1929 and 1929 also keep it, while 1929 and 911 skip it. A fan-in without a route
                // element counts against it, and is tested first so that its kind is not asked
                // for.
                bool all_pmux = true;
                for (auto it = node_queries->begin_fanin_gids(gid); it != node_queries->end_fanin_gids(gid); ++it)
                    if (route_info->get_route_element(*it) == nullptr ||
                        node_queries->get_routing_element_enum(*it) != COMMON_PMUX_KIND)
                        all_pmux = false;
                if (!all_pmux) continue;
            }
            // Starting from the invalid id sends two cases to the tile lookup below: no mask at
            // all, and a mask that finds the gid but names no region.
            std::int32_t region = TUSKARN::INVALID_ID;
            if (mask != nullptr && !mask->lookup(gid, &region)) continue;
            if (region == TUSKARN::INVALID_ID) {
                const bool inter_block = node_queries->is_inter_block_gid(gid);
                // The -1 start values make the range checks fail if the call leaves a coordinate
                // unset.
                int x = -1, y = -1;
                owner->get_driver_location(gid, &x, &y);
                if (!(x >= 0 && x < nx)) GANDE_INTERNAL_ERROR("xdriver >= 0 && xdriver < nx", COMMON_SOURCE);
                if (!(y >= 0 && y < ny)) GANDE_INTERNAL_ERROR("ydriver >= 0 && ydriver < ny", COMMON_SOURCE);
                // Routing between blocks and routing inside a block have separate tables, so one
                // tile can give two different regions.
                region = inter_block ? tables->get_inter_block_region(x, y) : tables->get_block_region(x, y);
                // A tile without a region is skipped here because add_node_gid_to_region treats
                // the invalid id as an error.
                if (region == TUSKARN::INVALID_ID) continue;
            }
            analyzer->add_node_gid_to_region(gid, region, rules);
        }
    }
    GEN_PROFILE_BINS::close("GANDE_PR_ROUTING_NETWORK_ANALYZER_COMMON::attribute_routing_gids_for_all_regions_common");
}

// Gives REGION to the routing at and below NODE. No visited set is kept, as a node of a forest has
// a single parent and so is reached once.
void attribute_routing_tree(KRB_RE_PR_NODE_QUERIES* node_queries, const FOM::FOREST<int, int>* network,
                            const JEX_MOLP_INTERFACE* adapter, GANDE_PR_ROUTING_ANALYZER* analyzer, int node,
                            std::uint32_t net_kind, std::int32_t region, const GANDE_PR_ATTRIBUTION_RULES* rules)
{
    // Depth-first with an explicit stack: routed trees can be deep.
    std::vector<int> stack{node};
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const std::uint32_t gid = adapter->get_gid(network->data(at));
        // Under utpl rule 1 a global gid ends the branch: the continue comes before the children
        // are pushed, so nothing below it is attributed either. Only net kind 0 may meet one.
        if (rules->utpl_rule == 1 && node_queries->is_global_gid(gid)) {
            if (net_kind != 0) GANDE_INTERNAL_ERROR("type == STATIC_NETS", COMMON_SOURCE);
            continue;
        }
        analyzer->add_node_gid_to_region(gid, region, rules);
        std::vector<int> children;
        for (int c = network->first_child(at); c != FOM::FOREST<int, int>::NONE; c = network->next_sibling(c))
            children.push_back(c);
        // Pushing in reverse makes the first child come off the stack first: children 4, 5, 6 go
        // on as 6, 5, 4, and 4 is visited next.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

// Goes from a root's gid to its stitched node, then by atom id to the atom. Each failed step is an
// error, so callers need not test the result for null.
KRB_ATOM_NODE* get_driver_atom_of_root(std::uint32_t gid, const JEX_STITCHED_RE_NETWORK_ANALYZER* stitched,
                                       const std::map<std::uint32_t, KRB_ATOM_NODE*>& atom_map)
{
    const KRB_RE_STITCHED_NETWORK_NODE* stitched_node = stitched->get_stitched_node(gid);
    if (stitched_node == nullptr) GANDE_INTERNAL_ERROR("stitched_node", COMMON_SOURCE);
    if (!stitched_node->is_atom_output_port())
        GANDE_INTERNAL_ERROR("stitched_node->is_output_atom_port()", COMMON_SOURCE);
    auto it = atom_map.find(static_cast<std::uint32_t>(stitched_node->get_atom_id()));
    if (it == atom_map.end() || it->second == nullptr) GANDE_INTERNAL_ERROR("node", COMMON_SOURCE);
    return it->second;
}

std::int32_t get_atom_port_region(std::int32_t root_region, const KRB_RE_STITCHED_NETWORK_NODE& port)
{
    if (!port.is_atom_input_port()) GANDE_INTERNAL_ERROR("stitched_node.is_input_atom_port()", COMMON_SOURCE);
    const GANDE_ENV* env = GANDE_ENV::get_env();
    const GANDE_DESIGN* design = env != nullptr ? env->get_design() : nullptr;
    const KRB_ATOM_NODE* atom = design != nullptr ? design->get_krb_atom_node(port.get_atom_id()) : nullptr;
    // ATOM is null here when the environment or the design is absent.
    const int region = TUSKARN::UTIL::get_pr_tuskarn_id_for_atom(atom);
    // An atom outside the PR regions counts as the root region, so combine_atom_port_regions does
    // not mistake it for a region not yet set.
    return region == TUSKARN::INVALID_ID ? root_region : region;
}

std::int32_t combine_atom_port_regions(std::int32_t root_region, const std::vector<KRB_RE_STITCHED_NETWORK_NODE>& ports,
                                       bool flag)
{
    // The fold starts from the invalid id, and an empty port list returns it unchanged, so callers
    // must expect it.
    std::int32_t region = TUSKARN::INVALID_ID;
    for (const KRB_RE_STITCHED_NETWORK_NODE& port : ports)
        region = TUSKARN::UTIL::combine_region_ids_of_nodes(root_region, region, get_atom_port_region(root_region, port),
                                                            flag);
    return region;
}

std::int32_t get_region_zij_id(const GANDE_PR_BITS_UTILITY* owner, std::int32_t root_region, std::int32_t region)
{
    // The root region is number 0 by definition and is answered before the owner's table is asked.
    if (region == root_region) return 0;
    const std::int32_t zij_id = owner->get_zij_region_id(region);
    if (zij_id == ZIJ_ILLEGAL_REGION_ID) GANDE_INTERNAL_ERROR("zij_id != ZIJ_ILLEGAL_REGION_ID", COMMON_SOURCE);
    return zij_id;
}

std::int32_t get_partition_zij_id(const GANDE_PR_BITS_UTILITY* owner, const TOV_PARTITION* partition)
{
    // The top partition answers 0 before the PR utility is needed, so it works when no utility
    // instance exists.
    if (partition->is_top()) return 0;
    const GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_existing_instance();
    const std::uint32_t region =
        pr_util != nullptr ? pr_util->get_pr_region_of_partition(static_cast<std::uint32_t>(partition->get_id()))
                           : static_cast<std::uint32_t>(TUSKARN::INVALID_ID);
    // A missing utility and a partition without a region both arrive here as the invalid id. The
    // casts carry that id through the unsigned type and back for the comparison.
    if (static_cast<std::int32_t>(region) == TUSKARN::INVALID_ID)
        GANDE_INTERNAL_ERROR("region_id != TUSKARN::INVALID_ID", COMMON_SOURCE);
    const std::int32_t zij_id = owner->get_zij_region_id(static_cast<std::int32_t>(region));
    if (zij_id == ZIJ_ILLEGAL_REGION_ID) GANDE_INTERNAL_ERROR("zij_id != ZIJ_ILLEGAL_REGION_ID", COMMON_SOURCE);
    return zij_id;
}

void set_zij_region_access(const GANDE_PR_BITS_UTILITY* owner, ZIJ_SCRIBE_INTERFACE* scribe)
{
    // When set, this option unlocks the regions of the top and PR partitions alike, whatever their
    // netlists say.
    const bool force = cfg_is_on("force_zij_write", false);
    if (force) gande_debug_printf("Forcing on ZIJ writing");
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) return;
    for (const TOV_PARTITION* partition : design->get_partitions()) {
        // Other partitions are passed over, since get_partition_zij_id raises an error for a
        // partition that is not top and has no PR region.
        if (!partition->is_top() && !partition->is_pr_partition()) continue;
        const std::int32_t zij_id = get_partition_zij_id(owner, partition);
        const KRB_ATOM_NETLIST* netlist = partition->get_netlist();
        // A region is locked only when its netlist exists and cannot be modified; a partition
        // without a netlist stays unlocked.
        const bool locked = force ? false : (netlist != nullptr && !netlist->is_modifiable());
        scribe->set_region_access(locked, zij_id);
    }
}

// ---- the analyser base ------------------------------------------------------

GANDE_PR_ROUTING_ANALYZER::GANDE_PR_ROUTING_ANALYZER(GANDE_PR_BITS_UTILITY* owner, KRB_RE_PR_NODE_QUERIES* node_queries,
                                                     ZIJ_SCRIBE_INTERFACE* scribe, std::vector<int>* node_region)
    : m_owner(owner), m_node_queries(node_queries), m_scribe(scribe), m_node_region(node_region),
      m_cant_be_lower_than(new GANDE_PR_LOWER_BOUND_MAP()), m_chip_db_entry(nullptr)
{
    // Only the chip database entry is fetched here, and it stays null without a design. The
    // networks are built later by set_up_networks, which reads this entry.
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    m_chip_db_entry = design != nullptr ? design->get_chip_db_entry() : nullptr;
}

// The bound map is the one raw pointer deleted here; the owner, node queries, scribe and region
// table passed to the constructor are left to the caller.
GANDE_PR_ROUTING_ANALYZER::~GANDE_PR_ROUTING_ANALYZER() { delete m_cant_be_lower_than; }

// Builds the members in order of dependence: the route information goes into the networks and the
// adapter, and the adapter and stitched network go into the stitched analyser. SOURCE names the
// caller in the error below.
void GANDE_PR_ROUTING_ANALYZER::set_up_networks(const char* source)
{
    m_route_info = m_owner->get_route_info();
    m_stitched_network = jex_create_stitched_network(m_chip_db_entry);
    m_networks = std::make_unique<GANDE_ROUTING_NETWORKS>(m_chip_db_entry, m_route_info);
    m_crf = m_chip_db_entry != nullptr ? m_networks->crf() : nullptr;
    m_adapter = std::make_unique<JEX_MOLP_INTERFACE>();
    m_adapter->set_route_info(m_route_info);
    // The analyser receives raw pointers to the stitched network and the adapter, so both must be
    // created before it and not replaced on their own afterwards.
    m_stitched_analyzer =
        std::make_unique<JEX_STITCHED_RE_NETWORK_ANALYZER>(m_stitched_network.get(), m_adapter.get(), 2, 0);
    m_atom_map = std::make_unique<std::map<std::uint32_t, KRB_ATOM_NODE*>>(
        gande_pr_atom_id_map(m_chip_db_entry != nullptr ? m_chip_db_entry->get_atom_netlist() : nullptr));
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    m_num_pr_regions = design != nullptr ? static_cast<std::int32_t>(design->get_pr_partitions().size()) : 0;
    m_root_region = TUSKARN::MANAGER::get()->get_root_region_id();
    // A design without PR partitions may lack a root region; m_root_region then stays at the
    // invalid id.
    if (m_num_pr_regions != 0 && m_root_region == TUSKARN::INVALID_ID)
        GANDE_INTERNAL_ERROR("No root region found. PR partitions must have a corresponding reserved place region.",
                             source);
}

// The base has no tile knowledge and answers "no region" for any gid.
std::int32_t GANDE_PR_ROUTING_ANALYZER::get_gid_tile_region(std::uint32_t) { return TUSKARN::INVALID_ID; }
