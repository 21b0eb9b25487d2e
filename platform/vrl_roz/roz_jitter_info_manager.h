#pragma once
// Clock jitter records of timing nodes: four values per node (0, the jitter
// type code, the late and the early uncertainty in ps).
#include <array>
#include <cstddef>
#include <algorithm>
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
    // Further records of a node beside the one above (a PLL input carries
    // several); a record equal to one the node has already is not added
    // again. False when it was there.
    bool add_jitter_for_node(std::size_t node_id, const RECORD& record)
    {
        std::vector<RECORD>& list = m_added[node_id];
        if (std::find(list.begin(), list.end(), record) != list.end()) return false;
        list.push_back(record);
        return true;
    }
    // The added records of a node, in the order added.
    std::vector<RECORD> get_added_jitters_for_node(std::size_t node_id) const
    {
        const auto found = m_added.find(node_id);
        return found != m_added.end() ? found->second : std::vector<RECORD>{};
    }
    std::size_t added_size() const
    {
        std::size_t n = 0;
        for (const auto& [node, list] : m_added) n += list.size();
        return n;
    }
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
