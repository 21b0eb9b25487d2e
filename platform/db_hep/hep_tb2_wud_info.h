#pragma once
// The regression-statistics record of an incremental compile: numbered
// integer items that a test bench reads after the fit. Present only when
// made (create_instance); null otherwise.
#include <cstddef>
#include <map>
#include <vector>

class HEP_TB2_WUD_INFO {
public:
    static HEP_TB2_WUD_INFO* get_instance();
    static HEP_TB2_WUD_INFO* create_instance();
    static void destroy();

    void set_int_data(int item, int value) { m_items[item] = value; }
    // FALLBACK when the item was never set.
    int get_int_data(int item, int fallback) const
    {
        const auto found = m_items.find(item);
        return found != m_items.end() ? found->second : fallback;
    }

    void set_bool_data(int item, bool value) { m_flags[item] = value; }
    bool get_bool_data(int item, bool fallback) const
    {
        const auto found = m_flags.find(item);
        return found != m_flags.end() ? found->second : fallback;
    }
    // The number of partitions the per-partition items are kept for; items
    // of partitions at or beyond it are dropped.
    void set_int_data_num_partition(int count)
    {
        m_partitions.assign(count > 0 ? static_cast<std::size_t>(count) : 0, {});
    }
    int get_int_data_num_partition() const { return static_cast<int>(m_partitions.size()); }
    void set_partition_data(int partition, int item, int value)
    {
        if (partition >= 0 && static_cast<std::size_t>(partition) < m_partitions.size())
            m_partitions[static_cast<std::size_t>(partition)][item] = value;
    }
    int get_partition_data(int partition, int item, int fallback) const
    {
        if (partition < 0 || static_cast<std::size_t>(partition) >= m_partitions.size()) return fallback;
        const std::map<int, int>& items = m_partitions[static_cast<std::size_t>(partition)];
        const auto found = items.find(item);
        return found != items.end() ? found->second : fallback;
    }

private:
    std::map<int, int> m_items;
    std::map<int, bool> m_flags;
    std::vector<std::map<int, int>> m_partitions;
};
