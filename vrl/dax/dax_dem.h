#pragma once
// The delay estimation model's interface as far as it is built: the
// instance index, the default options with their standard body, and the
// path and lookahead types. The model's queries and bodies come with the
// delay estimation model.
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <vector>

class DAX_EXPORT DAX_DEM {
public:
    using DELAY_FUNCTION = void (*)(int dx, int dy, float* min_rise, float* min_fall, float* max_rise,
                                    float* max_fall, int);
    struct OPTIONS {
        DELAY_FUNCTION delay_function = nullptr;
        bool ignore_spine_crossing = false;
        bool use_spine_crossing_penalty = true;
        bool use_precise_clock_tree_delay = false;
        bool use_gou_for_ic_delays = false;
        bool signoff_extraction_mode = false;
        bool use_j4h4_to_map_inputs = false;
        bool flag = true;
    };

    DAX_DEM() = default;
    DAX_DEM(const DAX_DEM&) = default;
    DAX_DEM& operator=(const DAX_DEM&) = default;
    virtual ~DAX_DEM();

    int get_instance_index() const { return m_instance_index; }
    // The body's default options (the standard body's unless a body gives
    // its own).
    OPTIONS get_default_dem_options() const { return get_default_options(); }

protected:
    // The standard body: traces "Generating default options for
    // DAX_DEM_BODY" and answers the defaults, "dax_use_j4h4_to_map_inputs"
    // (default off) read at each call.
    virtual OPTIONS get_default_options() const;

private:
    int m_instance_index = -1;
};

class DAX_EXPORT DAX_DEM_PATH {
public:
    struct ENTRY {
        std::int16_t m_element = 0;
        std::uint32_t m_re_hop = 0;
        std::int32_t m_x = 0;
        std::int32_t m_y = 0;
    };
    using iterator = std::vector<ENTRY>::iterator;
    using const_iterator = std::vector<ENTRY>::const_iterator;

    void append(const ENTRY& entry) { m_entries.push_back(entry); }
    // Empties the path (its capacity is kept).
    void clear() { m_entries.clear(); }
    int size() const { return static_cast<int>(m_entries.size()); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    std::vector<ENTRY> m_entries;
};

// The lookahead of the delay estimation model; holds no data until loaded.
class DAX_EXPORT DAX_DEM_LOOKAHEAD {
public:
    DAX_DEM_LOOKAHEAD() = default;
};
