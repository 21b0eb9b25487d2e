#pragma once
// The parasitic (DSPF) data's delay corners loaded for annotation. Corners
// marked common serve every part and may be kept when the others are
// cleared. One manager per process.
#include <cstddef>
#include <map>
#include <mutex>

class DSPF_DELAY_CORNER_MANAGER {
public:
    static DSPF_DELAY_CORNER_MANAGER* get_dspf_delay_corner_manager();

    // Loading a corner that is loaded already changes nothing.
    void load_corner(int corner, bool common);
    bool is_corner_loaded(int corner) const;
    std::size_t get_num_loaded_corners() const;
    // Drops every corner, or every corner but the common ones.
    void clear_loaded_corners(bool keep_common);

private:
    mutable std::mutex m_mutex;
    std::map<int, bool> m_corners; // corner -> common
};
