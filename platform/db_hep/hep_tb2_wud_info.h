#pragma once
// The regression-statistics record of an incremental compile: numbered
// integer items that a test bench reads after the fit. Present only when
// made (create_instance); null otherwise.
#include <map>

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

private:
    std::map<int, int> m_items;
};
