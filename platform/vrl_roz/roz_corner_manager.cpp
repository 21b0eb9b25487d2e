/*
 * Keeps timing models in a vector whose index is the internal corner number, with a parallel flag
 * marking erased slots. Lookup, listing and switching skip flagged slots, and erasing only sets
 * the flag, so the numbers of other corners never shift.
 */
#include "vrl_roz/roz_corner_manager.h"

int ROZ_CORNER_MANAGER::insert_corner(const ROZ_TIMING_MODEL& model, ROZ_NETLIST*)
{
    const int existing = get_internal_corner(model);
    if (existing >= 0) return existing;
    for (std::size_t i = 0; i < m_models.size(); ++i) {
        // An erased slot is revived before a new one is appended: insert A (0) and B (1), erase A,
        // insert A again, and it gets 0, not 2.
        if (!m_erased[i] || !(m_models[i] == model)) continue;
        m_erased[i] = false;
        if (m_current < 0) m_current = static_cast<int>(i);
        return static_cast<int>(i);
    }
    m_models.push_back(model);
    m_erased.push_back(false);
    const int corner = static_cast<int>(m_models.size()) - 1;
    if (m_current < 0) m_current = corner;
    return corner;
}

int ROZ_CORNER_MANAGER::get_internal_corner(const ROZ_TIMING_MODEL& model) const
{
    for (std::size_t i = 0; i < m_models.size(); ++i)
        if (!m_erased[i] && m_models[i] == model) return static_cast<int>(i);
    return -1;
}

std::vector<ROZ_TIMING_MODEL> ROZ_CORNER_MANAGER::get_loaded_timing_models() const
{
    std::vector<ROZ_TIMING_MODEL> loaded;
    for (std::size_t i = 0; i < m_models.size(); ++i)
        if (!m_erased[i]) loaded.push_back(m_models[i]);
    return loaded;
}

bool ROZ_CORNER_MANAGER::erase_corner(const ROZ_TIMING_MODEL& model)
{
    const int corner = get_internal_corner(model);
    if (corner < 0) return false;
    m_erased[static_cast<std::size_t>(corner)] = true;
    if (m_current == corner) {
        m_current = -1;
        // Scans from the lowest slot: with 0, 1 and 2 loaded and 1 current, erasing 1 makes 0
        // current.
        for (std::size_t i = 0; i < m_models.size() && m_current < 0; ++i)
            if (!m_erased[i]) m_current = static_cast<int>(i);
    }
    return true;
}

bool ROZ_CORNER_MANAGER::change_corner(const ROZ_TIMING_MODEL& model)
{
    const int corner = get_internal_corner(model);
    if (corner < 0) return false;
    m_current = corner;
    return true;
}

const ROZ_TIMING_MODEL* ROZ_CORNER_MANAGER::get_current_model() const
{
    // Points into the vector, so a later insert_corner that appends may invalidate it.
    return m_current >= 0 ? &m_models[static_cast<std::size_t>(m_current)] : nullptr;
}
