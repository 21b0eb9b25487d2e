#pragma once
// Secure masks of reconfiguration regions: the routing connections through
// which logic of one region could reach routing owned by another. Two
// steps: the clock routing each region may own (from the spine taps that
// feed its partition's global inputs), then, for every routing element that
// drives routing of another region, those fan-outs, unless the driver lies
// in the destination region's clock mask. No state of its own.
#include "db_krb_re/krb_re_stitched_network.h"
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GANDE_ROUTE_INFO_WRAPPER;
class TOV_PARTITION;

class GANDE_EXPORT GANDE_PR_SECURE_MASK_GENERATOR {
public:
    // Driver gid -> fan-out gids reaching another region.
    using SECURE_MASKS = std::unordered_map<std::uint32_t, std::unordered_set<std::uint32_t>>;
    // Region id -> clock-routing gids the region may own.
    using REGION_CLOCK_MASKS = std::map<std::int32_t, std::set<std::uint32_t>>;
    using NODE_SET = std::set<int>;
    using GID_SET = std::set<std::uint32_t>;

    static REGION_CLOCK_MASKS compute_region_clock_masks(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                         const KRB_RE_STITCHED_NETWORK& network);
    // Posts the user error naming the first global input of a
    // reconfigurable partition whose net the routing took over no spine
    // tap, and answers false; true when every such input has its taps.
    static bool check_global_inputs_reach_spine_taps(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                     const KRB_RE_STITCHED_NETWORK& network);
    // The masks from the spine taps of every root and of every region: a
    // region's mask is the clock routing its own taps reach less the clock
    // routing the other regions' taps use. MEMO expands each clock element
    // once per region (same result; without it a reconvergent clock graph
    // is walked once per path).
    static REGION_CLOCK_MASKS compute_masks_from_taps(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                                      const KRB_RE_STITCHED_NETWORK& network,
                                                      const std::map<int, NODE_SET>& taps_by_root,
                                                      const std::map<std::int32_t, NODE_SET>& taps_by_region,
                                                      bool memo = true);
    static void compute_secure_masks(SECURE_MASKS& masks, const std::vector<int>& node_region,
                                     std::int32_t root_region, const REGION_CLOCK_MASKS& clock_masks,
                                     const GANDE_ROUTE_INFO_WRAPPER& wrapper);

    // The spine taps (network nodes) of the tree below NODE: the parents of
    // its kind-311 routing nodes.
    static void collect_spine_taps(const GANDE_ROUTE_INFO_WRAPPER& wrapper, const KRB_RE_STITCHED_NETWORK& network,
                                   int node, NODE_SET& taps);
    // The taps feeding a partition's global inputs, from the taps by root.
    static NODE_SET collect_partition_spine_taps(const TOV_PARTITION* partition,
                                                 const KRB_RE_STITCHED_NETWORK& network,
                                                 const std::map<int, NODE_SET>& taps_by_root);
    // The clock routing used below a network node.
    static void collect_used_clock_routing(const GANDE_ROUTE_INFO_WRAPPER& wrapper,
                                           const KRB_RE_STITCHED_NETWORK& network, int node, GID_SET& used);
    // The clock routing reachable in the device graph from GID. With VISITED
    // an element already expanded (during this or an earlier call sharing
    // the set) is not expanded again: the result is the same, but a
    // reconvergent clock graph is walked once instead of once per path.
    static void collect_reachable_clock_routing(const GANDE_ROUTE_INFO_WRAPPER& wrapper, std::uint32_t gid,
                                                GID_SET& reachable, std::unordered_set<std::uint32_t>* visited);
    // The end of the single-fan-out chain starting at X (kind 287 only).
    static std::uint32_t follow_single_fanout_chain(const GANDE_ROUTE_INFO_WRAPPER& wrapper, std::uint16_t kind,
                                                    std::uint32_t x);
};
