#pragma once
// Clock jitter records of timing nodes: four values per node (0, the jitter
// type code, the late and the early uncertainty in ps).
#include <array>
#include <cstddef>
#include <unordered_map>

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
    void erase_jitter_for_node(std::size_t node_id) { m_records.erase(node_id); }
    std::size_t size() const { return m_records.size(); }

private:
    std::unordered_map<std::size_t, RECORD> m_records;
};
