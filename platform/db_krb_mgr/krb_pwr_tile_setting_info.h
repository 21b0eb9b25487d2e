#pragma once
// Power-tile settings of the chip: one setting per tile, a set of tiles the
// user constrained (their setting may not change) and the tiles the routing
// uses. A device-wide setting, when in force, overrides every tile and
// freezes the per-tile settings.
#include <vector>

enum KRB_PWR_TILE_SETTING_ENUM : int {
    KRB_PWR_TILE_SETTING_INVALID = -1,
    KRB_PWR_TILE_SETTING_HIGH_SPEED = 0,
    KRB_PWR_TILE_SETTING_MEDIUM = 1,
    KRB_PWR_TILE_SETTING_LOW_POWER = 2,
};

class KRB_PWR_TILE_SETTING_INFO {
public:
    KRB_PWR_TILE_SETTING_INFO(int num_tiles, KRB_PWR_TILE_SETTING_ENUM initial);

    int get_num_pwr_setting_tiles() const { return static_cast<int>(m_settings.size()); }
    bool empty() const { return m_settings.empty(); }

    // The device-wide setting, or INVALID in per-tile mode.
    KRB_PWR_TILE_SETTING_ENUM get_global_setting() const { return m_global; }
    void set_global_setting(KRB_PWR_TILE_SETTING_ENUM setting) { m_global = setting; }

    // The tile's setting: the device-wide one when in force.
    KRB_PWR_TILE_SETTING_ENUM get_tile_setting(int tile) const;
    // Only in per-tile mode (otherwise nothing happens); changing the setting
    // of a constrained tile is an internal error.
    void set_tile_setting(int tile, KRB_PWR_TILE_SETTING_ENUM setting);

    bool is_tile_constrained(int tile) const;
    void set_tile_constrained(int tile, bool constrained);

    bool is_tile_used(int tile) const;
    void set_tile_used(int tile, bool used);
    // Marks exactly these tiles as used by the routing.
    void set_used_tiles(const std::vector<int>& tiles);
    // Marks exactly the tiles that the chip's routing-element netlist
    // passes through (the die's tile of each element) as used.
    void set_used_tiles(const class KRB_CHIP_DB_ENTRY* chip, const class DEV_DEVICE* device);
    int get_num_used_tiles() const;
    // Adds one tile to the used tiles (the others stay as they are).
    void add_used_tile(int tile);
    // Forgets every used and every constrained tile; the settings and the
    // device-wide setting stay. A per-partition copy starts this way.
    void clear_usage();

private:
    void check(int tile, int line) const;

    std::vector<KRB_PWR_TILE_SETTING_ENUM> m_settings;
    std::vector<bool> m_constrained;
    std::vector<bool> m_used;
    KRB_PWR_TILE_SETTING_ENUM m_global = KRB_PWR_TILE_SETTING_INVALID;
};
