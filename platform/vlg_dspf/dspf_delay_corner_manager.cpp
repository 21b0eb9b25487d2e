#include "vlg_dspf/dspf_delay_corner_manager.h"

DSPF_DELAY_CORNER_MANAGER* DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()
{
    static DSPF_DELAY_CORNER_MANAGER manager;
    return &manager;
}

void DSPF_DELAY_CORNER_MANAGER::load_corner(int corner, bool common)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corners.emplace(corner, common);
}

bool DSPF_DELAY_CORNER_MANAGER::is_corner_loaded(int corner) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_corners.count(corner) != 0;
}

std::size_t DSPF_DELAY_CORNER_MANAGER::get_num_loaded_corners() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_corners.size();
}

void DSPF_DELAY_CORNER_MANAGER::clear_loaded_corners(bool keep_common)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_corners.begin(); it != m_corners.end();) {
        if (keep_common && it->second) ++it;
        else it = m_corners.erase(it);
    }
}
