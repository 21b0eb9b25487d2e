/*
 * Keeps three parallel arrays indexed by tile (setting, constrained, used) and one device-wide
 * setting that hides the first array without overwriting it. A per-tile access first passes one
 * bounds check, which reports an internal error with the line of the calling method. The
 * constructor gives the arrays their common size.
 */
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

namespace {
const char* const k_source = "platform/db_krb_mgr/krb_pwr_tile_setting_info";
}

KRB_PWR_TILE_SETTING_INFO::KRB_PWR_TILE_SETTING_INFO(int num_tiles, KRB_PWR_TILE_SETTING_ENUM initial)
{
    // Tested before the casts, because -1 as size_t would ask for an enormous array.
    if (num_tiles < 0) MSG_INTERNAL_ERROR::report("num_tiles >= 0", "KRB", k_source, __LINE__);
    m_settings.assign(static_cast<size_t>(num_tiles), initial);
    m_constrained.assign(static_cast<size_t>(num_tiles), false);
    m_used.assign(static_cast<size_t>(num_tiles), false);
}

void KRB_PWR_TILE_SETTING_INFO::check(int tile, int line) const
{
    if (tile < 0 || tile >= get_num_pwr_setting_tiles())
        MSG_INTERNAL_ERROR::report("tile >= 0 && tile < get_num_pwr_setting_tiles()", "KRB", k_source, line);
}

KRB_PWR_TILE_SETTING_ENUM KRB_PWR_TILE_SETTING_INFO::get_tile_setting(int tile) const
{
    check(tile, __LINE__);
    return m_global != KRB_PWR_TILE_SETTING_INVALID ? m_global : m_settings[static_cast<size_t>(tile)];
}

void KRB_PWR_TILE_SETTING_INFO::set_tile_setting(int tile, KRB_PWR_TILE_SETTING_ENUM setting)
{
    check(tile, __LINE__);
    // Leaves before the constraint test, so under a device-wide setting even a conflicting request
    // for a constrained tile is dropped without an error.
    if (m_global != KRB_PWR_TILE_SETTING_INVALID) return;
    auto& current = m_settings[static_cast<size_t>(tile)];
    if (m_constrained[static_cast<size_t>(tile)] && current != setting)
        MSG_INTERNAL_ERROR::report("Can't change the setting of a constrained tile", "KRB", k_source, __LINE__);
    current = setting;
}

bool KRB_PWR_TILE_SETTING_INFO::is_tile_constrained(int tile) const
{
    check(tile, __LINE__);
    return m_constrained[static_cast<size_t>(tile)];
}

void KRB_PWR_TILE_SETTING_INFO::set_tile_constrained(int tile, bool constrained)
{
    check(tile, __LINE__);
    m_constrained[static_cast<size_t>(tile)] = constrained;
}

bool KRB_PWR_TILE_SETTING_INFO::is_tile_used(int tile) const
{
    check(tile, __LINE__);
    return m_used[static_cast<size_t>(tile)];
}

void KRB_PWR_TILE_SETTING_INFO::set_tile_used(int tile, bool used)
{
    check(tile, __LINE__);
    m_used[static_cast<size_t>(tile)] = used;
}

void KRB_PWR_TILE_SETTING_INFO::set_used_tiles(const std::vector<int>& tiles)
{
    // Clearing first makes the result the given set and not a union: {0, 3} after {1} leaves 0 and
    // 3.
    std::fill(m_used.begin(), m_used.end(), false);
    for (int tile : tiles) {
        check(tile, __LINE__);
        m_used[static_cast<size_t>(tile)] = true;
    }
}

int KRB_PWR_TILE_SETTING_INFO::get_num_used_tiles() const
{
    return static_cast<int>(std::count(m_used.begin(), m_used.end(), true));
}

void KRB_PWR_TILE_SETTING_INFO::add_used_tile(int tile)
{
    check(tile, __LINE__);
    m_used[static_cast<size_t>(tile)] = true;
}

void KRB_PWR_TILE_SETTING_INFO::clear_usage()
{
    // Sized from m_settings, so the arrays stay parallel.
    m_used.assign(m_settings.size(), false);
    m_constrained.assign(m_settings.size(), false);
}
