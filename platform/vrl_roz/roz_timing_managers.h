#pragma once
// Two stores of the timing netlist: the design snapshots of blocks, by name,
// and per corner the detailed timing graph of timing edges, by edge id.
#include "vrl_roz/kevo_detailed_timing_graph.h"

#include <cstddef>
#include <string>
#include <unordered_map>

class ROZ_DESIGN_SNAPSHOT_MANAGER {
public:
    // Null when no snapshot of that name was inserted.
    const std::string* get_snapshot(const std::string& name) const
    {
        const auto it = m_snapshots.find(name);
        return it == m_snapshots.end() ? nullptr : &it->second;
    }
    // Inserts or replaces.
    void insert_snapshot(const std::string& name, const std::string& bytes) { m_snapshots[name] = bytes; }
    std::size_t size() const { return m_snapshots.size(); }

private:
    std::unordered_map<std::string, std::string> m_snapshots;
};

class ROZ_DETAILED_TIMING_MANAGER {
public:
    // Inserts or replaces the graph of the edge.
    void insert(std::size_t edge_id, const KEVO_DETAILED_TIMING_GRAPH& graph) { m_graphs[edge_id] = graph; }
    void erase(std::size_t edge_id) { m_graphs.erase(edge_id); }
    // Null when the edge has none.
    const KEVO_DETAILED_TIMING_GRAPH* find(std::size_t edge_id) const
    {
        const auto it = m_graphs.find(edge_id);
        return it == m_graphs.end() ? nullptr : &it->second;
    }
    std::size_t size() const { return m_graphs.size(); }

private:
    std::unordered_map<std::size_t, KEVO_DETAILED_TIMING_GRAPH> m_graphs;
};
