/*
 * Works out which PR region owns tile-local routing gids by spreading from seed wires.
 * Construction does all the work: for each seed whose driver tile lies in a region, walk() runs
 * once over fanins and once over fanouts, and mark() decides whether a gid is taken and whether
 * the walk goes on. One further kind is then entered by its driver tile alone. The results collect
 * in one map from gid to region, which lookup() reads afterwards.
 */
#include "fitter/gande/gande_pr_korvel_route_mask.h"

#include "db_krb_re/krb_re_pr_node_queries.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "vlg_molp/molp_route_info.h"

#include <vector>

namespace {
constexpr const char* MASK_SOURCE = "gande_pr_korvel_routing_network_analyzer";
constexpr MOLP_ELEMENT MASK_SEED_KINDS[] = {282, 283, 284};
constexpr MOLP_ELEMENT MASK_LINE_KIND = 279;
constexpr MOLP_ELEMENT MASK_LEAVING_KIND = 266;
constexpr MOLP_ELEMENT MASK_STOP_KIND = 310;
} // namespace

// Needs an owner whose grid size, driver locations and PR bit tables are ready, since all three
// are used before the constructor returns.
GANDE_PR_KORVEL_ROUTE_MASK::GANDE_PR_KORVEL_ROUTE_MASK(const MOLP_ROUTE_INFO* route_info,
                                                       const KRB_RE_PR_NODE_QUERIES* node_queries,
                                                       const GANDE_PR_BITS_UTILITY* owner)
    : m_stream_cache(cfg_is_on("gande_tuskarn_id_stream_cache", true)), m_route_info(route_info),
      m_node_queries(node_queries), m_owner(owner), m_nx(owner->get_nx()), m_ny(owner->get_ny())
{
    static const char* BIN = "GANDE_PR_KORVEL_ROUTE_MASK::GANDE_PR_KORVEL_ROUTE_MASK";
    GEN_PROFILE_BINS::open_with_tag("GANDE", BIN);
    const TUSKARN_PR_BITS_UTILITY* tables = owner->get_pr_bits();
    for (MOLP_ELEMENT kind : MASK_SEED_KINDS) {
        for (MOLP_GID gid : node_queries->gids(kind)) {
            if (node_queries->is_inter_block_gid(gid))
                GANDE_INTERNAL_ERROR("!m_node_queries->is_inter_block_gid(gid)", MASK_SOURCE);
            int x = -1, y = -1;
            driver(gid, &x, &y);
            const std::int32_t region = tables->get_block_region(x, y);
            // Seeds driven from a tile outside the regions start no walk, though their gids may
            // still be reached from another seed.
            if (region == -1) continue;
            walk(gid, region, x, y, true);
            walk(gid, region, x, y, false);
        }
    }
    for (MOLP_GID gid : node_queries->gids(MASK_LINE_KIND)) {
        if (node_queries->is_inter_block_gid(gid))
            GANDE_INTERNAL_ERROR("!m_node_queries->is_inter_block_gid(gid)", MASK_SOURCE);
        int x = -1, y = -1;
        driver(gid, &x, &y);
        const std::int32_t region = tables->get_block_region(x, y);
        // Runs after the walks, so for this kind the region of the driver tile replaces whatever a
        // walk entered.
        if (region != -1) m_masked[gid] = region;
    }
    GEN_PROFILE_BINS::close(BIN);
}

// Checks the driver tile against the grid before callers use it as an index into the region table
// or compare it with the tile of a walk.
void GANDE_PR_KORVEL_ROUTE_MASK::driver(std::uint32_t gid, int* x, int* y) const
{
    m_owner->get_driver_location(gid, x, y);
    if (!(*x >= 0 && *x < m_nx)) GANDE_INTERNAL_ERROR("xdriver >= 0 && xdriver < m_nx", MASK_SOURCE);
    if (!(*y >= 0 && *y < m_ny)) GANDE_INTERNAL_ERROR("ydriver >= 0 && ydriver < m_ny", MASK_SOURCE);
}

// Shared by mark() and lookup(), so a gid refused during the walks is also reported as having no
// region afterwards. The two must keep using the same test.
bool GANDE_PR_KORVEL_ROUTE_MASK::never_masked(std::uint32_t gid) const
{
    const MOLP_ELEMENT kind = m_node_queries->get_routing_element_enum(gid);
    if (kind == 280 || kind == 286 || kind == 287 || kind == 288) return true;
    const int category = m_node_queries->get_element_category(kind);
    return category == 4 || category == 5;
}

// Enters the gid if it is driven from the walk's current tile; x and y are both input and output.
// In a walk at (4,7), a gid driven from (4,7) is taken. One driven from (5,7) is taken only if it
// is of the leaving kind, and the walk then moves to (5,7) while keeping the seed's region. False
// ends this branch.
bool GANDE_PR_KORVEL_ROUTE_MASK::mark(std::uint32_t gid, std::int32_t region, int* x, int* y)
{
    const MOLP_ELEMENT kind = m_node_queries->get_routing_element_enum(gid);
    if (kind == MASK_STOP_KIND || never_masked(gid)) return false;
    int gx = -1, gy = -1;
    driver(gid, &gx, &gy);
    if (gx == *x && gy == *y) {
        m_masked[gid] = region;
        return true;
    }
    if (kind != MASK_LEAVING_KIND) return false;
    *x = gx;
    *y = gy;
    m_masked[gid] = region;
    return true;
}

void GANDE_PR_KORVEL_ROUTE_MASK::walk(std::uint32_t start, std::int32_t region, int x0, int y0, bool fanin)
{
    // Explicit stack: without the stream cache a long tile-local chain would
    // otherwise grow the call stack.
    struct STEP {
        std::uint32_t gid;
        int x, y;
    };
    // Without the stream cache each walk still keeps to the gids it has not
    // met yet: the tile-local graph has cycles (a wire and the wire it
    // turns into at the same tile), which an unguarded walk never leaves.
    std::unordered_set<std::uint32_t> own_walk;
    // With the cache the two directions keep separate sets across all seeds, so a gid taken once
    // is not expanded again in that direction for a later seed.
    std::unordered_set<std::uint32_t>& visited =
        m_stream_cache ? (fanin ? m_visited_fanin : m_visited_fanout) : own_walk;
    std::vector<STEP> stack{{start, x0, y0}};
    while (!stack.empty()) {
        STEP s = stack.back();
        stack.pop_back();
        ++m_steps;
        if (visited.count(s.gid)) continue;
        // A refused gid is not added to visited, so a walk that reaches it later from its own
        // driver tile can still take it.
        if (!mark(s.gid, region, &s.x, &s.y)) continue;
        visited.insert(s.gid);
        if (fanin) {
            // Neighbours inherit s.x and s.y as mark() left them, which is how a move to another
            // tile carries on along the walk.
            for (auto it = m_route_info->begin_fanin_gids(s.gid); it != m_route_info->end_fanin_gids(s.gid); ++it)
                stack.push_back({*it, s.x, s.y});
        } else {
            for (auto it = m_route_info->begin_fanout_gids(s.gid); it != m_route_info->end_fanout_gids(s.gid); ++it)
                stack.push_back({*it, s.x, s.y});
        }
    }
}

// True means the answer is settled: -1 for gids that are not masked by rule, otherwise the region
// found. False means that no walk reached the gid, and *region is left untouched.
bool GANDE_PR_KORVEL_ROUTE_MASK::lookup(std::uint32_t gid, std::int32_t* region) const
{
    if (never_masked(gid)) {
        *region = -1;
        return true;
    }
    auto it = m_masked.find(gid);
    if (it == m_masked.end()) return false;
    *region = it->second;
    return true;
}
