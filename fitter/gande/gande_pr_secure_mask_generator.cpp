/*
 * Works out, for each routing element, which of its fan-outs lead into a different PR region.
 * Clock routing is exempt when the fan-out's region can reach it from its own spine taps and no
 * other tap in use drives it. compute_region_clock_masks prepares those exemptions from the routed
 * network and the partitions' global inputs, and compute_secure_masks then takes them with the
 * node-to-region table. check_global_inputs_reach_spine_taps posts a message for an input that
 * would otherwise end in an internal error in the first step. Device routing is read through a
 * wrapper, implemented at the end.
 */
#include "fitter/gande/gande_pr_secure_mask_generator.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_msg/msg_post.h"
#include "fitter/gande/gande_route_info_wrapper.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "h/vek_flat_hash_map.h"
#include "vlg_dev/dev_elements.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* SECURE_SOURCE = "gande_pr_secure_mask_generator";

constexpr std::uint16_t KIND_CLOCK_310 = 310;
constexpr std::uint16_t KIND_SCLK_311 = 311;
constexpr std::uint16_t KIND_SPINE_TAP = 318; // DEV_ELEMENT_SPINE_TAP_RE
constexpr std::uint16_t KIND_281 = 281;
constexpr std::uint16_t KIND_282 = 282;
constexpr std::uint16_t KIND_286 = 286;
constexpr std::uint16_t KIND_CHAIN = 287;
constexpr std::uint16_t KIND_UTPL_TARGET = 1931;
constexpr std::uint16_t KIND_QUIET_LEAF_A = 1929;
constexpr std::uint16_t KIND_QUIET_LEAF_B = 911;

using STITCHED = KRB_RE_STITCHED_NETWORK;

// Decides where the clock walks go on: they expand these three kinds and treat any other kind as a
// leaf.
bool is_clock_kind(std::uint16_t kind)
{
    return kind == KIND_CLOCK_310 || kind == KIND_SCLK_311 || kind == KIND_SPINE_TAP;
}

// The leaf rule of both clock collections: 282 is never collected; any
// other kind is, with a debug line unless it is one of the two expected
// leaves.
void collect_clock_leaf(std::uint16_t kind, std::uint32_t gid, GANDE_PR_SECURE_MASK_GENERATOR::GID_SET& out)
{
    if (kind == KIND_282) return;
    out.insert(gid);
    gande_debug_printf_if(kind != KIND_QUIET_LEAF_A && kind != KIND_QUIET_LEAF_B,
                          "Encounter unexpected routing type:%s gid:%u",
                          kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(kind)), gid);
}

// The low part of a network node's data is a routing node id, so it must be translated to a gid.
// The node has to be a routing element; the network also holds atom ports, which have no such id.
std::uint32_t node_gid(const GANDE_ROUTE_INFO_WRAPPER& wrapper, const STITCHED& network, int node)
{
    return wrapper.get_global_id(static_cast<std::int32_t>(network.data(node).low()));
}

// A table entry of -1 means no region was attributed, and the node then belongs to the root
// region. The gid must have a node id inside the table.
std::int32_t region_of(const GANDE_ROUTE_INFO_WRAPPER& wrapper, const std::vector<int>& node_region,
                       std::int32_t root_region, std::uint32_t gid)
{
    const int node = wrapper.get_node_id(gid);
    const int region = node_region[static_cast<std::size_t>(node)];
    return region == -1 ? root_region : region;
}

// The two gids are not interchangeable: B's region selects the mask, and A is looked up in it.
// With B in region 5, the answer is whether region 5's mask holds A. A region without a mask
// answers false.
bool is_in_region_clock_mask(const GANDE_ROUTE_INFO_WRAPPER& wrapper, const std::vector<int>& node_region,
                             std::int32_t root_region,
                             const GANDE_PR_SECURE_MASK_GENERATOR::REGION_CLOCK_MASKS& clock_masks, std::uint32_t a,
                             std::uint32_t b)
{
    const auto it = clock_masks.find(region_of(wrapper, node_region, root_region, b));
    return it != clock_masks.end() && it->second.count(a) != 0;
}

// The global inputs of the blackbox that holds a partition's netlist.
std::vector<const KRB_ATOM_ITERM*> global_inputs(const TOV_PARTITION* partition)
{
    const KRB_ATOM_NETLIST* netlist = partition->get_netlist();
    // The inputs hang on the blackbox that stands for the partition in its parent, so a partition
    // without a netlist or a parent box is an error here.
    const KRB_ATOM_NODE* bb = netlist != nullptr ? netlist->get_parent_blackbox() : nullptr;
    if (bb == nullptr) GANDE_INTERNAL_ERROR("bb", SECURE_SOURCE);
    std::vector<const KRB_ATOM_ITERM*> inputs;
    for (auto it = bb->cbegin_iterm(); it != bb->cend_iterm(); ++it) {
        const KRB_ATOM_ITERM* iterm = *it;
        if (iterm == nullptr) GANDE_INTERNAL_ERROR("*iterm", SECURE_SOURCE);
        if (iterm->is_global()) inputs.push_back(iterm);
    }
    return inputs;
}

// The root (with its taps) of the tree driven by an input's source.
std::map<int, GANDE_PR_SECURE_MASK_GENERATOR::NODE_SET>::const_iterator
find_source_root(const STITCHED& network, const std::map<int, GANDE_PR_SECURE_MASK_GENERATOR::NODE_SET>& taps_by_root,
                 const KRB_ATOM_ITERM* iterm)
{
    // An input without a source gives end(), the same answer as a source whose tree has no taps;
    // callers that must tell them apart ask for the source again.
    const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
    if (source == nullptr) return taps_by_root.end();
    for (auto root = taps_by_root.begin(); root != taps_by_root.end(); ++root) {
        // A root matches when it is the same output port: same atom, port type and index. Only the
        // low 16 bits of the literal index are compared, so literal index 0x10003 matches port
        // index 3.
        const KRB_RE_STITCHED_NETWORK_NODE& data = network.data(root->first);
        if (data.is_atom_output_port() && data.get_atom_id() == source->get_node()->get_id() &&
            data.get_output_port_type() == static_cast<int>(source->get_port_type()) &&
            data.get_port_index() == (source->get_literal_index() & 0xFFFFu))
            return root;
    }
    return taps_by_root.end();
}

// Each root of the network with the spine taps of its tree; roots without
// taps are left out.
std::map<int, GANDE_PR_SECURE_MASK_GENERATOR::NODE_SET> collect_taps_by_root(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                                            const STITCHED& network)
{
    std::map<int, GANDE_PR_SECURE_MASK_GENERATOR::NODE_SET> taps_by_root;
    for (int root = network.first_root(); root != STITCHED::NONE; root = network.next_sibling(root)) {
        // The collector only adds to the set it is given, so each root needs a fresh one.
        GANDE_PR_SECURE_MASK_GENERATOR::NODE_SET taps;
        GANDE_PR_SECURE_MASK_GENERATOR::collect_spine_taps(wrapper, network, root, taps);
        if (!taps.empty()) taps_by_root.emplace(root, std::move(taps));
    }
    return taps_by_root;
}

} // namespace

// Collects the parents of the kind-311 elements below NODE, as network node ids and not gids. For
// a path root, 310, 318, 311 the result is the 318 node. NODE itself is not tested, only what lies
// below it.
void GANDE_PR_SECURE_MASK_GENERATOR::collect_spine_taps(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                        const STITCHED& network, int node, NODE_SET& taps)
{
    // (parent, child) pairs still to look at; an explicit stack, since routed
    // trees can be deep.
    std::vector<std::pair<int, int>> work;
    // Children are pushed in reverse so that they come off the stack in sibling order.
    auto push_children = [&](int parent) {
        std::vector<std::pair<int, int>> children;
        for (int c = network.first_child(parent); c != STITCHED::NONE; c = network.next_sibling(c))
            children.emplace_back(parent, c);
        work.insert(work.end(), children.rbegin(), children.rend());
    };
    push_children(node);
    while (!work.empty()) {
        const auto [parent, child] = work.back();
        work.pop_back();
        // An atom port ends the branch. The test must come before node_gid, which is meaningful
        // only for routing elements.
        if (!network.data(child).is_routing_element()) continue;
        if (wrapper.get_element_type(node_gid(wrapper, network, child)) == KIND_SCLK_311) {
            // The parent can be the starting root, which may be an atom port, so it is tested
            // before its gid is asked for.
            if (!network.data(parent).is_routing_element() ||
                wrapper.get_element_type(node_gid(wrapper, network, parent)) != KIND_SPINE_TAP)
                GANDE_INTERNAL_ERROR("rt_info->get_type(sclk_node.get_global_id()) == DEV_ELEMENT_SPINE_TAP_RE",
                                     SECURE_SOURCE);
            // Several kind-311 children of one tap add it only once. The walk does not go below
            // them.
            taps.insert(parent);
            continue;
        }
        push_children(child);
    }
}

// Joins the taps of the trees that drive the partition's global inputs. A partition without global
// inputs gets an empty set; an input whose driver reaches no tap is an internal error.
GANDE_PR_SECURE_MASK_GENERATOR::NODE_SET
GANDE_PR_SECURE_MASK_GENERATOR::collect_partition_spine_taps(const TOV_PARTITION* partition, const STITCHED& network,
                                                             const std::map<int, NODE_SET>& taps_by_root)
{
    NODE_SET taps;
    for (const KRB_ATOM_ITERM* iterm : global_inputs(partition)) {
        const auto match = find_source_root(network, taps_by_root, iterm);
        if (match == taps_by_root.end()) GANDE_INTERNAL_ERROR("it != oterm_to_sclks.end()", SECURE_SOURCE);
        taps.insert(match->second.begin(), match->second.end());
    }
    return taps;
}

// Stops at the first input without a tap, so one call posts at most one message. Without a design
// there is nothing to check and the answer is true.
bool GANDE_PR_SECURE_MASK_GENERATOR::check_global_inputs_reach_spine_taps(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                                          const STITCHED& network)
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) return true;
    const std::map<int, NODE_SET> taps_by_root = collect_taps_by_root(wrapper, network);
    for (const TOV_PARTITION* partition : design->get_pr_partitions())
        for (const KRB_ATOM_ITERM* iterm : global_inputs(partition)) {
            if (find_source_root(network, taps_by_root, iterm) != taps_by_root.end()) continue;
            const KRB_ATOM_NODE* box = iterm->get_node();
            const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            // The cast to a blackbox holds because global_inputs takes its terminals from a
            // partition's parent blackbox.
            const std::string port =
                box->get_string_hpath() + "|" + static_cast<const KRB_ATOM_BLACKBOX*>(box)->get_port_by_index(
                                                    static_cast<const KRB_ATOM_BLACKBOX*>(box)->get_index(iterm));
            // The source may be null here, as a missing source is one of the two ways the lookup
            // fails. The message object belongs to this function and is deleted after posting.
            MSG_POST* error = msg_EGANDE_GANDE_PR_GLOBAL_INPUT_NOT_ON_CLOCK_SPINE(
                port, partition->get_name(), source != nullptr ? source->get_node()->get_string_hpath() : "{ null }");
            error->post();
            delete error;
            return false;
        }
    return true;
}

// Walks the routed network, so it finds only clock routing the design really uses. The starting
// node is collected as well.
void GANDE_PR_SECURE_MASK_GENERATOR::collect_used_clock_routing(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                                const STITCHED& network, int node, GID_SET& used)
{
    std::vector<int> work{node};
    while (!work.empty()) {
        const int at = work.back();
        work.pop_back();
        const std::uint32_t gid = node_gid(wrapper, network, at);
        const std::uint16_t kind = wrapper.get_element_type(gid);
        // A leaf ends the branch, even when it has children in the network.
        if (!is_clock_kind(kind)) {
            collect_clock_leaf(kind, gid, used);
            continue;
        }
        used.insert(gid);
        std::vector<int> children;
        for (int c = network.first_child(at); c != STITCHED::NONE; c = network.next_sibling(c)) children.push_back(c);
        work.insert(work.end(), children.rbegin(), children.rend());
    }
}

// Walks the device's fan-outs and not the routed nets, so it finds what the element could drive,
// used or not. Paths can meet again in this graph; VISITED keeps a clock element from being
// expanded twice. With a null VISITED it is expanded once per path, and the walk ends only if the
// clock elements form no cycle.
void GANDE_PR_SECURE_MASK_GENERATOR::collect_reachable_clock_routing(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                                     std::uint32_t gid, GID_SET& reachable,
                                                                     std::unordered_set<std::uint32_t>* visited)
{
    std::vector<std::uint32_t> work{gid};
    while (!work.empty()) {
        const std::uint32_t at = work.back();
        work.pop_back();
        const std::uint16_t kind = wrapper.get_element_type(at);
        if (!is_clock_kind(kind)) {
            collect_clock_leaf(kind, at, reachable);
            continue;
        }
        reachable.insert(at);
        // What lies below an element expanded before is in REACHABLE already.
        if (visited != nullptr && !visited->insert(at).second) continue;
        std::vector<std::uint32_t> fanouts;
        wrapper.for_each_fanout(at, [&fanouts](std::uint32_t f) { fanouts.push_back(f); });
        work.insert(work.end(), fanouts.rbegin(), fanouts.rend());
    }
}

// Only the kind of the starting element is checked; those further on may be of any kind. If 10
// drives only 11, 11 drives only 12, and 12 drives two elements, the result for 10 is 12. An
// element with no fan-out or several ends the chain, so X itself may be returned. The loop needs
// chains that do not close on themselves.
std::uint32_t GANDE_PR_SECURE_MASK_GENERATOR::follow_single_fanout_chain(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                                         std::uint16_t kind, std::uint32_t x)
{
    if (kind != KIND_CHAIN) return x;
    std::uint32_t y = x;
    for (;;) {
        int count = 0;
        std::uint32_t last = 0;
        wrapper.for_each_fanout(y, [&](std::uint32_t f) {
            ++count;
            last = f;
        });
        if (count != 1) return y;
        y = last;
    }
}

GANDE_PR_SECURE_MASK_GENERATOR::REGION_CLOCK_MASKS
GANDE_PR_SECURE_MASK_GENERATOR::compute_region_clock_masks(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                           const STITCHED& network)
{
    const std::map<int, NODE_SET> taps_by_root = collect_taps_by_root(wrapper, network);
    std::map<std::int32_t, NODE_SET> taps_by_region;
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_existing_instance();
    // Without a design or PR utility no region has taps, and the result is an empty map, which
    // exempts nothing.
    if (design != nullptr && pr_util != nullptr) {
        for (const TOV_PARTITION* partition : design->get_pr_partitions()) {
            const auto region = static_cast<std::int32_t>(
                pr_util->get_pr_region_of_partition(static_cast<std::uint32_t>(partition->get_id())));
            // Every partition's inputs are checked; the first partition of a
            // region supplies its taps.
            NODE_SET taps = collect_partition_spine_taps(partition, network, taps_by_root);
            taps_by_region.emplace(region, std::move(taps));
        }
    }
    return compute_masks_from_taps(wrapper, network, taps_by_root, taps_by_region);
}

// A region's mask is what its own taps can reach, minus what the remaining taps use. If its taps
// reach 20, 21 and 22 and another tap's routing uses 22, the mask is 20 and 21. MEMO changes only
// the amount of work, not the masks.
GANDE_PR_SECURE_MASK_GENERATOR::REGION_CLOCK_MASKS GANDE_PR_SECURE_MASK_GENERATOR::compute_masks_from_taps(
    const GANDE_ROUTE_INFO_WRAPPER& wrapper, const STITCHED& network, const std::map<int, NODE_SET>& taps_by_root,
    const std::map<std::int32_t, NODE_SET>& taps_by_region, bool memo)
{
    // Taps of roots that feed no PR region are in here too, so their routing is taken out of each
    // region's mask.
    NODE_SET all;
    for (const auto& [root, taps] : taps_by_root) all.insert(taps.begin(), taps.end());
    REGION_CLOCK_MASKS masks;
    for (const auto& [region, own] : taps_by_region) {
        NODE_SET others;
        // set_difference needs both ranges sorted alike, so NODE_SET and GID_SET have to be
        // ordered sets. With all taps 3, 5, 8 and own tap 5, the others are 3 and 8.
        std::set_difference(all.begin(), all.end(), own.begin(), own.end(), std::inserter(others, others.end()));
        GID_SET used;
        for (int tap : others) collect_used_clock_routing(wrapper, network, tap, used);
        GID_SET reachable;
        // Shared by the taps of one region but new for the next. Kept across regions, it would
        // stop the walk at elements already expanded while REACHABLE starts empty again, and
        // routing would be missing from later masks.
        std::unordered_set<std::uint32_t> visited;
        for (int tap : own)
            collect_reachable_clock_routing(wrapper, node_gid(wrapper, network, tap), reachable, memo ? &visited : nullptr);
        GID_SET mask;
        std::set_difference(reachable.begin(), reachable.end(), used.begin(), used.end(),
                            std::inserter(mask, mask.end()));
        masks.emplace(region, std::move(mask));
    }
    return masks;
}

// Adds to MASKS, under the gid of a driving element, the fan-outs that lie in another region.
// Existing content of MASKS is kept, except for the sets of chain ends, which are cleared before
// they are filled.
void GANDE_PR_SECURE_MASK_GENERATOR::compute_secure_masks(SECURE_MASKS& masks, const std::vector<int>& node_region,
                                                          std::int32_t root_region,
                                                          const REGION_CLOCK_MASKS& clock_masks,
                                                          const GANDE_ROUTE_INFO_WRAPPER& wrapper)
{
    // Kind-1931 elements paired in the utpl hash with a first element of kind 281 or 282.
    // Connections to them are left out further down, while those to other kind-1931 elements are
    // recorded.
    VEK_FLAT_HASH_SET utpl_targets;
    wrapper.for_each_utpl_hash_pair([&](std::uint32_t first, std::uint32_t second) {
        if (wrapper.get_element_type(second) != KIND_UTPL_TARGET) return;
        const std::uint16_t kind = wrapper.get_element_type(first);
        if (kind == KIND_281 || kind == KIND_282) utpl_targets.insert(second);
    });
    auto region = [&](std::uint32_t gid) { return region_of(wrapper, node_region, root_region, gid); };
    auto in_clock_mask = [&](std::uint32_t a, std::uint32_t b) {
        return is_in_region_clock_mask(wrapper, node_region, root_region, clock_masks, a, b);
    };
    // Ends of chains handled so far, so that the general case does not treat them again as sources
    // of their own.
    std::set<std::uint32_t> chain_ends;
    for (DEV_ELEMENT_ENUM element : dev_get_element_enums()) {
        const auto kind = static_cast<std::uint16_t>(element);
        if (kind == KIND_SCLK_311) {
            // Two fan-out levels below every kind-311 element; recorded under
            // the element between.
            wrapper.for_each_gid(kind, [&](std::uint32_t g) {
                const std::int32_t rg = region(g);
                wrapper.for_each_fanout(g, [&](std::uint32_t f) {
                    wrapper.for_each_fanout(f, [&](std::uint32_t h) {
                        // Kind 282 is left out here, as it is in the clock collections.
                        if (wrapper.get_element_type(h) == KIND_282) return;
                        // The region and the clock mask are tested for G, but the connection is
                        // stored under F. With G 10 in region 1, F 11 and H 12 in region 2,
                        // masks[11] gets 12 unless region 2's clock mask holds 10.
                        if (region(h) != rg && !in_clock_mask(g, h)) masks[f].insert(h);
                    });
                });
            });
            // The general case is skipped for kind 311, so its direct fan-outs are not recorded
            // under the element itself.
            continue;
        }
        // Elements of these two kinds are not taken as sources in their own right.
        if (kind == KIND_286 || kind == KIND_CLOCK_310) continue;
        wrapper.for_each_gid(kind, [&](std::uint32_t x) {
            // The kinds come in enumeration order, so an end may be met before or after its chain.
            // Met after, it is skipped here; met before, what it stored is cleared below. Either
            // way the chain start's connections remain.
            if (chain_ends.count(x)) return;
            const std::uint32_t y = follow_single_fanout_chain(wrapper, kind, x);
            // The indexing creates an entry for the chain end even if no connection is stored in
            // it later.
            if (y != x) {
                // A chain end holds the connections of the latest chain start.
                masks[y].clear();
                chain_ends.insert(y);
            }
            // The source region is that of the chain start X, though the fan-outs are those of the
            // end Y. For a chain from 10 in region 1 to 12, whose fan-outs 13 and 14 are in region
            // 2, masks[12] gets 13 and 14 unless region 2's clock mask holds 10.
            const std::int32_t rx = region(x);
            wrapper.for_each_fanout(y, [&](std::uint32_t h) {
                const std::uint16_t hk = wrapper.get_element_type(h);
                // Kinds 281 and 282 are not recorded as sinks, whatever their region.
                if ((hk == KIND_UTPL_TARGET && utpl_targets.contains(h)) || hk == KIND_281 || hk == KIND_282) return;
                if (rx != region(h) && !in_clock_mask(x, h)) masks[y].insert(h);
            });
        });
    }
}

// ---- the route-information wrapper over the die's routing information ------

void MOLP_ROUTE_INFO_WRAPPER::for_each_gid(std::uint16_t kind, GID_VISITOR visitor) const
{
    for (MOLP_GID gid : m_route_info->gids(static_cast<MOLP_ELEMENT>(kind))) visitor(gid);
}

void MOLP_ROUTE_INFO_WRAPPER::for_each_fanout(std::uint32_t gid, GID_VISITOR visitor) const
{
    for (auto it = m_route_info->begin_fanout_gids(gid); it != m_route_info->end_fanout_gids(gid); ++it) visitor(*it);
}

std::uint16_t MOLP_ROUTE_INFO_WRAPPER::get_element_type(std::uint32_t gid) const
{
    // A gid without a route element is an error, so callers can use the returned kind without a
    // test.
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(gid);
    if (element == nullptr) GANDE_INTERNAL_ERROR("route_element != NULL", "gande_pr_bits_utility");
    return static_cast<std::uint16_t>(element->get_element_enum());
}

std::int32_t MOLP_ROUTE_INFO_WRAPPER::get_node_id(std::uint32_t gid) const { return m_route_info->get_node_id(gid); }

// Passes key and value in that order. compute_secure_masks depends on it: it expects kind 281 or
// 282 first and kind 1931 second.
void MOLP_ROUTE_INFO_WRAPPER::for_each_utpl_hash_pair(PAIR_VISITOR visitor) const
{
    for (auto it = m_route_info->get_begin_itr_utpl_hash(); it != m_route_info->get_end_itr_utpl_hash(); ++it)
        visitor(it->first, it->second);
}

// Goes the opposite way to get_node_id: node_gid needs it to get from network data to a gid, and
// region_of uses the other to index the region table.
std::uint32_t MOLP_ROUTE_INFO_WRAPPER::get_global_id(std::int32_t node) const
{
    return m_route_info->get_global_id(node);
}
