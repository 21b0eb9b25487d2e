/*
 * Raises a flow step by step until the sink can no longer be reached through edges with room.
 * max_flow alternates with find_augmenting_path: the search leaves the edges of one path in
 * m_parent, and max_flow takes the smallest room on them and changes the caller's flow vector by
 * that amount. The next search reads those new values, so the vector is both input and result. The
 * visited marks are renewed by a generation number, which spares clearing them for every search.
 */
#pragma once
// Maximum flow from a source to a sink of a FOM_ADJACENCY_LIST, by
// depth-first augmenting paths. The network borrows the graph and the
// caller's flow vector (one value per edge id) for one max_flow call.
#include "h/fom_adjacency_list.h"
#include "h/vek_hash_lite.h"
#include "h/vek_internal_error.h"

#include <cstdint>
#include <deque>
#include <vector>

// Every edge carries one unit.
struct FOM_UNIT_CAPACITY {
    int operator()(int /*edge_id*/) const { return 1; }
};

template <typename VALUE, typename EDGE_VALUE, typename CAPACITY = FOM_UNIT_CAPACITY>
class FOM_FLOW_NETWORK {
public:
    FOM_FLOW_NETWORK(const FOM_ADJACENCY_LIST<VALUE, EDGE_VALUE>* graph, int source, int sink, std::vector<int>* edge_flow,
                     CAPACITY capacity = CAPACITY())
        : m_graph(graph), m_source_node(source), m_sink_node(sink), m_edge_flow(edge_flow), m_capacity(capacity)
    {
        using ID = int;
        if (!(m_graph != 0LL)) VEK_TEMPLATE_INTERNAL_ERROR("m_graph != 0LL", SOURCE);
        if (!(m_edge_flow != 0LL)) VEK_TEMPLATE_INTERNAL_ERROR("m_edge_flow != 0LL", SOURCE);
        // Flow values are later indexed by edge id with no further bounds check, so the sizes must
        // match here.
        if (!(static_cast<ID>(m_edge_flow->size()) == m_graph->get_num_edge_ids()))
            VEK_TEMPLATE_INTERNAL_ERROR("static_cast<ID>(m_edge_flow->size()) == m_graph->get_num_edge_ids()", SOURCE);
        if (!m_graph->is_valid_node_id(m_source_node))
            VEK_TEMPLATE_INTERNAL_ERROR("m_graph->is_valid_node_id(m_source_node)", SOURCE);
        if (!m_graph->is_valid_node_id(m_sink_node))
            VEK_TEMPLATE_INTERNAL_ERROR("m_graph->is_valid_node_id(m_sink_node)", SOURCE);
        m_num_node_ids = m_graph->get_num_node_ids();
        // Rounds up to whole words: 70 node ids need (70 + 31) / 32 = 3. The size is fixed here,
        // so the graph must not gain node ids afterwards.
        m_visited.assign((std::size_t(m_num_node_ids) + 31) / 32, 0);
    }

    // The total flow from source to sink once no augmenting path is left.
    int max_flow()
    {
        std::vector<int>& flow = *m_edge_flow;
        int total = 0;
        // Flow already in the vector is kept and counted: source edges carrying 1 and 0 start the
        // total at 1.
        for (int e = m_graph->first_out_edge(m_source_node); e != -1; e = m_graph->next_out_edge(e)) total += flow[std::size_t(e)];
        while (find_augmenting_path()) {
            int bottleneck = -1;
            // The map holds just the edges of the found path, so its order doesn't matter for the
            // minimum or the update.
            for (const auto& [node, step] : m_parent) {
                (void)node;
                // A backward step can cancel at most the flow the edge carries; a forward step can
                // add what its capacity leaves.
                int room = step.backward ? flow[std::size_t(step.edge)] : m_capacity(step.edge) - flow[std::size_t(step.edge)];
                if (bottleneck < 0 || room < bottleneck) bottleneck = room;
            }
            if (!(bottleneck > 0)) VEK_TEMPLATE_INTERNAL_ERROR("flow > 0", SOURCE);
            total += bottleneck;
            for (const auto& [node, step] : m_parent) {
                (void)node;
                flow[std::size_t(step.edge)] += step.backward ? -bottleneck : bottleneck;
            }
        }
        return total;
    }

private:
    static constexpr const char* SOURCE = "fom_flow_network_detail_sys";

    // How the path enters a node; backward means the edge is walked from destination to source.
    struct STEP {
        int edge;
        bool backward;
    };

    // Iterative depth-first search keeping the current path on the stack and
    // its edges in the parent map. Each node is entered at most once.
    bool find_augmenting_path()
    {
        const std::vector<int>& flow = *m_edge_flow;
        next_generation();
        m_parent.clear();
        m_stack.clear();
        m_stack.push_back(m_source_node);
        mark_visited(m_source_node);
        while (!m_stack.empty()) {
            int n = m_stack.back();
            if (n == m_sink_node) return true;
            int next = -1;
            STEP step{-1, false};
            // The scan restarts at the first edge whenever a node is on top again; the visited
            // marks skip neighbours already tried.
            for (int e = m_graph->first_out_edge(n); e != -1 && next == -1; e = m_graph->next_out_edge(e)) {
                int d = m_graph->destination(e);
                if (!is_visited(d) && m_capacity(e) - flow[std::size_t(e)] > 0) {
                    next = d;
                    step = STEP{e, false};
                }
            }
            for (int e = m_graph->first_in_edge(n); e != -1 && next == -1; e = m_graph->next_in_edge(e)) {
                int s = m_graph->source(e);
                if (!is_visited(s) && flow[std::size_t(e)] > 0) {
                    next = s;
                    step = STEP{e, true};
                }
            }
            if (next == -1) {
                m_stack.pop_back();
                // Dropping a dead end's entry keeps m_parent equal to the path on the stack. Its
                // visited mark stays, so this search won't enter it again.
                m_parent.erase(n);
                continue;
            }
            mark_visited(next);
            m_parent[next] = step;
            m_stack.push_back(next);
        }
        return false;
    }

    // Visited marks: per 32 node ids one word of {generation; 32 bits}; a
    // word of an older generation reads as all clear.
    void next_generation()
    {
        // After wrap-around, old words could match a reused generation, so all are zeroed.
        // Counting resumes at 1 because 0 is the tag of zeroed words.
        if (++m_generation == 0) {
            for (std::uint64_t& w : m_visited) w = 0;
            m_generation = 1;
        }
    }
    bool is_visited(int node) const
    {
        std::uint64_t w = m_visited[std::size_t(node) / 32];
        if (std::uint32_t(w >> 32) != m_generation) return false;
        return (w >> (node % 32)) & 1u;
    }
    void mark_visited(int node)
    {
        std::uint64_t& w = m_visited[std::size_t(node) / 32];
        // A stale word must lose its old bits before it gets the new tag, or earlier visits would
        // count again.
        if (std::uint32_t(w >> 32) != m_generation) w = std::uint64_t(m_generation) << 32;
        // Node 37 is bit 5 of word 1; the shift stays below 32, clear of the generation half.
        w |= std::uint64_t(1) << (node % 32);
    }

    const FOM_ADJACENCY_LIST<VALUE, EDGE_VALUE>* m_graph;
    int m_source_node;
    int m_sink_node;
    VEK_HASH_LITE<int, STEP> m_parent;
    std::vector<int>* m_edge_flow;
    CAPACITY m_capacity;
    std::deque<int> m_stack;
    std::vector<std::uint64_t> m_visited;
    std::uint32_t m_generation = 0;
    int m_num_node_ids = 0;
};
