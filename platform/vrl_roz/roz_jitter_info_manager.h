#pragma once
// Clock jitter records of timing nodes: four values per node (0, the jitter
// type code, the late and the early uncertainty in ps).
#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

class ROZ_JITTER_INFO_MANAGER {
public:
    using RECORD = std::array<int, 4>;
    // A later record of the node replaces the earlier one.
    void insert_jitter_for_node(std::size_t node_id, const RECORD& record) { m_records[node_id] = record; }
    // False when the node has none.
    bool get_jitter_for_node(std::size_t node_id, RECORD& record) const
    {
        const auto found = m_records.find(node_id);
        if (found == m_records.end()) return false;
        record = found->second;
        return true;
    }
    void erase_jitter_for_node(std::size_t node_id)
    {
        m_records.erase(node_id);
        m_added.erase(node_id);
    }
    std::size_t size() const { return m_records.size(); }

private:
    std::unordered_map<std::size_t, RECORD> m_records;

public:
    // Further records of a node (name code, type code, late, early): a node
    // may carry several, kept in the order added.
    void add_jitter_for_node(std::size_t node_id, const RECORD& record) { m_added[node_id].push_back(record); }
    // Every record of the node: the replaced one first, then those added.
    std::vector<RECORD> get_jitters_for_node(std::size_t node_id) const
    {
        std::vector<RECORD> all;
        RECORD first{};
        if (get_jitter_for_node(node_id, first)) all.push_back(first);
        const auto added = m_added.find(node_id);
        if (added != m_added.end()) all.insert(all.end(), added->second.begin(), added->second.end());
        return all;
    }
    std::size_t get_jitter_count_for_node(std::size_t node_id) const
    {
        const auto added = m_added.find(node_id);
        return (m_records.count(node_id) != 0 ? 1 : 0) + (added != m_added.end() ? added->second.size() : 0);
    }

private:
    std::unordered_map<std::size_t, std::vector<RECORD>> m_added;
};
