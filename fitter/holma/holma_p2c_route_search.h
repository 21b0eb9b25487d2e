#pragma once
// The route search of periphery/core transfers: the shortest route (in
// elements) from one routing element to another over routing graph 0 and
// the LABs' late edges, around blocked locations, and the per-part
// distance tables that steer it.
#include "fitter/holma/holma_export.h"
#include "vlg_molp/molp_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class MOLP_ROUTE_GRAPH;
class MOLP_ROUTE_INFO;

// Exact hop distances between every routing element and a few landmark
// elements, from each landmark (over fan-outs) and to it (over fan-ins),
// late edges included. Blocking elements only lengthens distances, so for
// any blocked set d(s, v) >= d(L, v) - d(L, s) and d(s, v) >= d(s, L) -
// d(v, L): a lower bound that changes by at most one along an edge, which
// the search uses to go straight for its goal. Built once per part (the
// breadth-first searches run in parallel on the caller's task arena) and
// shared, read only, by any number of searches.
class HOLMA_EXPORT HOLMA_P2C_ROUTE_LANDMARKS {
public:
    // Unreachable.
    static constexpr std::uint16_t FAR = 0xFFFF;

    // COUNT landmarks spread round the edge of the die (fewer on a graph
    // too small for them, or one whose distances exceed 16 bits).
    HOLMA_P2C_ROUTE_LANDMARKS(const MOLP_ROUTE_INFO* route_info, const MOLP_ROUTE_GRAPH* graph, int count = 4,
                              int goal_count = 48);
    HOLMA_P2C_ROUTE_LANDMARKS(const HOLMA_P2C_ROUTE_LANDMARKS&) = delete;
    HOLMA_P2C_ROUTE_LANDMARKS& operator=(const HOLMA_P2C_ROUTE_LANDMARKS&) = delete;

    int count() const { return int(m_landmarks.size()); }
    const std::vector<int>& landmarks() const { return m_landmarks; }
    std::uint32_t node_count() const { return m_nodes; }
    // The bytes the tables take.
    std::size_t bytes() const
    {
        return m_storage.capacity() * sizeof(std::uint16_t);
    }
    // Node NODE's distances: count() from the landmarks, then count() to
    // them (FAR when there is no path).
    const std::uint16_t* of(std::uint32_t node) const { return m_rows + std::size_t(node) * m_stride; }

    // Goal landmarks: sinks (elements with fan-ins and no fan-outs) spread
    // along the edge of the die, where the periphery's inputs lie, with
    // every element's distance to each (over fan-ins, late edges included).
    // A route to a goal near one of them takes nearly the same hops as a
    // route to that one, so d(v, G) - d(t, G) bounds d(v, t) closely all
    // the way, also where getting off the long wires near the end costs
    // hops that the landmarks above cancel.
    static constexpr std::uint8_t GOAL_FAR = 0xFF; // unreachable, or that far or further
    int goal_count() const { return int(m_goals.size()); }
    const std::vector<int>& goals() const { return m_goals; }
    // Node NODE's distances to the goal landmarks (GOAL_FAR: unreachable or
    // at least GOAL_FAR).
    const std::uint8_t* goal_distances_of(std::uint32_t node) const
    {
        return reinterpret_cast<const std::uint8_t*>(of(node) + 2 * m_landmarks.size());
    }

private:
    // Picks the goal landmarks; their distances, node-major.
    std::vector<std::uint8_t> build_goals(const MOLP_ROUTE_INFO* route_info, const MOLP_ROUTE_GRAPH* graph,
                                          const std::vector<std::uint8_t>& late, int goal_count);

    std::uint32_t m_nodes = 0;
    std::vector<int> m_landmarks;
    std::vector<int> m_goals;
    // The rows (m_stride half-words a node) start at m_rows, inside
    // m_storage.
    std::vector<std::uint16_t> m_storage;
    std::uint16_t* m_rows = nullptr;
    std::size_t m_stride = 0;
};

// A reusable route search over the fan-outs of routing graph 0, skipping
// every element whose location id is in BLOCKED and every element whose
// own (routing) gid is in BLOCKED. The path runs from SOURCE to DESTINATION
// (route node ids), both included; empty when the source is blocked or the
// destination is not reached.
//
// The search follows the graph's edges and its late edges (those of the
// LABs' late ports: a transfer's route may end at a register's LAB input).
// The path is the one a plain breadth-first search from the source finds
// (fan-outs in index order, each node reached first from the earliest
// queued node): `find` gets it without searching the whole graph. It grows
// the search from both ends, always the side with the smaller frontier,
// until the two meet; that fixes the length of the shortest paths. Then it
// goes on from the source's side, level by level in the plain search's
// order, through the nodes that lie on a shortest path (known from their
// distance to the destination). A node on a shortest path is always first
// reached from a node on a shortest path, so each such node gets the same
// predecessor as in the plain search, and so does the destination.
//
// Steered by the part's landmark tables, the search first takes the
// elements within a few hops of the destination (their distances, blocked
// elements not left out, are a bound; every other element is further) and
// picks the goal landmarks whose bound at the source is largest. It then
// dives from the source toward the destination (depth plus bound, a
// bounded number of steps) for the length of some path; both sides then
// leave out every node whose distance from its end plus bound to the other
// end exceeds that length: no such node lies on a shortest path, and
// leaving it out changes neither the meeting level nor the order of the
// nodes that do.
class HOLMA_EXPORT HOLMA_P2C_ROUTE_SEARCH {
public:
    // LANDMARKS: the part's distance tables (shared between searches); when
    // null, `find` builds them once it has searched PLAIN_FINDS times
    // without.
    HOLMA_P2C_ROUTE_SEARCH(const MOLP_ROUTE_INFO* route_info, const MOLP_ROUTE_GRAPH* graph,
                           std::shared_ptr<const HOLMA_P2C_ROUTE_LANDMARKS> landmarks = nullptr);
    // The blocked nodes are worked out once per set of locations: again
    // only when BLOCKED differs from the set of the last search.
    bool find(int source, int destination, const std::unordered_set<MOLP_GID>& blocked, std::vector<int>& path);
    // The plain one-sided breadth-first search from the source until the
    // destination is taken off the queue: the reference `find` agrees with.
    bool find_one_sided(int source, int destination, const std::unordered_set<MOLP_GID>& blocked,
                        std::vector<int>& path);
    // Whether the search would skip NODE for BLOCKED.
    bool is_blocked(int node, const std::unordered_set<MOLP_GID>& blocked);
    // Nodes whose edges the last search looked at.
    std::uint64_t last_visits() const { return m_last_visits; }
    // The distance tables `find` uses (null until it builds them when none
    // were given).
    const std::shared_ptr<const HOLMA_P2C_ROUTE_LANDMARKS>& landmarks() const { return m_landmarks; }

private:
    void refresh_mask(const std::unordered_set<MOLP_GID>& blocked);
    // Checks the ends and readies the per-node arrays for a new search;
    // false when there is nothing to search.
    bool start(int source, int destination, const std::unordered_set<MOLP_GID>& blocked, std::vector<int>& path);
    void trace_path(int destination, std::vector<int>& path) const;
    // The landmark lower bound on the distance from the current source to
    // NODE; -1 when the tables show NODE cannot be reached from it.
    int lower_bound_from_source(std::uint32_t node) const;
    // The same to the current destination.
    int lower_bound_to_destination(std::uint32_t node) const;
    // The part of it from the landmarks (not the goal landmarks), which
    // holds for every element, also those round the destination.
    int landmark_bound_to_destination(std::uint32_t node) const;
    // The length of some path from SOURCE to DESTINATION found by a short
    // goal-directed dive, or a length larger than any path's.
    int dive(int source, int destination);
    // Picks the goal landmarks that steer a search to DESTINATION.
    void choose_goals(int source, int destination, bool steered);
    void choose_goal_columns(int source);
    // END's stand-in distance in landmark column COLUMN (FANINS: END's
    // distance to the landmark, from its fan-ins) when it has none.
    std::uint16_t one_step_distance(std::uint32_t end, bool fanins, std::size_t column) const;

    const MOLP_ROUTE_INFO* m_route_info;
    const MOLP_ROUTE_GRAPH* m_graph;
    std::shared_ptr<const HOLMA_P2C_ROUTE_LANDMARKS> m_landmarks;
    // Per node, stamped with the search that set them (a new search needs
    // no clearing). What the searches read most lies together: the search
    // that reached the node from the source's side and the node it came
    // from; the search that worked out its bound to the destination, and
    // the bound. Then: the search that reached it from the destination's
    // side and its distance to the destination; the search that worked out
    // its bound from the source, and the bound; the search whose dive
    // queued it, and its depth there.
    // The bound is kept below 2^15 (smaller is still a bound). Beside them
    // lies whether the node is blocked (1) for the set of the last search.
    struct alignas(16) NODE {
        std::uint32_t reached_in = 0;
        std::uint32_t to_go_in = 0;
        int from = -1;
        std::int16_t to_go = 0;
        std::uint8_t blocked = 0;
    };
    std::vector<NODE> m_node;
    std::vector<std::uint32_t> m_back_reached_in;
    std::vector<int> m_back_distance;
    std::vector<std::uint32_t> m_come_in;
    std::vector<int> m_come;
    std::vector<std::uint32_t> m_dive_in;
    std::vector<int> m_dive_depth;
    std::vector<int> m_queue;
    std::vector<int> m_back_queue;
    std::vector<int> m_level;
    std::vector<int> m_next_level;
    // The dive's queue: bucket b holds elements whose bound to the
    // destination is b.
    std::vector<std::vector<int>> m_buckets;
    // The landmark distances of the current source and destination.
    std::vector<std::uint16_t> m_source_distances;
    std::vector<std::uint16_t> m_destination_distances;
    // The goal landmarks that bound the distance to the current destination
    // best, and the destination's distance (or a stand-in above it) to each.
    std::vector<std::uint32_t> m_goal_columns;
    std::vector<int> m_goal_offsets;
    // The elements within m_end_radius hops of the destination (blocked
    // elements not left out) by level (level b from m_end_levels[b]); their
    // distances start the bound's cache (NODE::to_go).
    std::vector<int> m_end_nodes;
    std::vector<std::size_t> m_end_levels;
    int m_end_radius = -1;
    // The levels round the destination stop at this radius, or before the
    // one that would pass this many elements.
    static constexpr int END_RADIUS = 6;
    static constexpr std::size_t END_NODES = 4096;
    int m_source = -1;
    // Searches made before the tables are built (when none were given):
    // building them costs about as much as 60 plain searches.
    static constexpr int PLAIN_FINDS = 64;
    // Goal landmarks that steer one search.
    static constexpr std::size_t GOAL_LANDMARKS_PER_SEARCH = 4;
    int m_plain_finds = 0;
    int m_destination = -1;
    std::uint32_t m_search = 0;
    std::uint64_t m_last_visits = 0;
    // Per node: whether it has late fan-outs (bit 0) or fan-ins (bit 1);
    // empty when the graph has no late edges.
    std::vector<std::uint8_t> m_late;
    // Whether m_mask_set is the set the nodes' blocked flags were made for.
    bool m_mask_ready = false;
    // The set the mask was made for.
    std::unordered_set<MOLP_GID> m_mask_set;
};
