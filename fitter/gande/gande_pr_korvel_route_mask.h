#pragma once
// The route mask of Korvel devices: spreads the region of each PR-owned
// tile over the routing elements that stay inside that tile, walking fan-ins
// and fan-outs from the tile's block outputs. Built completely by the
// constructor; lives for one routing attribution.
#include "fitter/gande/gande_pr_routing_analyzer.h"

#include <unordered_map>
#include <unordered_set>

class GANDE_EXPORT GANDE_PR_KORVEL_ROUTE_MASK : public GANDE_PR_ROUTE_MASK {
public:
    GANDE_PR_KORVEL_ROUTE_MASK(const MOLP_ROUTE_INFO* route_info, const KRB_RE_PR_NODE_QUERIES* node_queries,
                               const GANDE_PR_BITS_UTILITY* owner);
    // Kinds 280, 286-288 and categories 4 and 5: true with -1 (use the tile
    // tables); a masked gid: true with its region; any other: false.
    bool lookup(std::uint32_t gid, std::int32_t* region) const override;

    const std::unordered_map<std::uint32_t, std::int32_t>& get_masked_regions() const { return m_masked; }
    // Walk steps taken while building (for growth checks).
    std::size_t get_step_count() const { return m_steps; }

private:
    bool never_masked(std::uint32_t gid) const;
    // Marks GID for REGION when it lies in tile (X, Y) (kind 266 moves the
    // tile); false when the walk stops here.
    bool mark(std::uint32_t gid, std::int32_t region, int* x, int* y);
    void walk(std::uint32_t gid, std::int32_t region, int x, int y, bool fanin);
    void driver(std::uint32_t gid, int* x, int* y) const;

    std::unordered_map<std::uint32_t, std::int32_t> m_masked;
    bool m_stream_cache;
    std::unordered_set<std::uint32_t> m_visited_fanin;
    std::unordered_set<std::uint32_t> m_visited_fanout;
    const MOLP_ROUTE_INFO* m_route_info;
    const KRB_RE_PR_NODE_QUERIES* m_node_queries;
    const GANDE_PR_BITS_UTILITY* m_owner;
    int m_nx;
    int m_ny;
    std::size_t m_steps = 0;
};
