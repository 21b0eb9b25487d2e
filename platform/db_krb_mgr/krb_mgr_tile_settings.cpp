/*
 * Finds the power-tile setting that applies at a routing global id. The die is asked for the id's
 * tile, and the chip entry's tile table for that tile's setting. When a step gives no answer, the
 * device default is used, so a caller gets a setting and not an error. The same die query also
 * turns the routing netlist into the set of used tiles.
 */
#include "db_krb_mgr/krb_mgr_tile_settings.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"

namespace {

// The die's integer query for the power tile of a gid.
constexpr int DIE_INT_TILE = 1;

} // namespace

KRB_PWR_TILE_SETTING_ENUM krb_mgr_get_default_tile_setting(const DEV_DEVICE* device)
{
    return device != nullptr ? KRB_PWR_TILE_SETTING_HIGH_SPEED : KRB_PWR_TILE_SETTING_INVALID;
}

KRB_PWR_TILE_SETTING_ENUM krb_mgr_get_tile_setting(const KRB_CHIP_DB_ENTRY* chip, const DEV_DEVICE* device,
                                                   unsigned int gid)
{
    const KRB_PWR_TILE_SETTING_ENUM fallback = krb_mgr_get_default_tile_setting(device);
    const KRB_PWR_TILE_SETTING_INFO* info = chip != nullptr ? chip->get_pwr_tile_setting_info() : nullptr;
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    int tile = -1;
    // The range test must come before the table is read, since get_tile_setting reports an
    // internal error outside it. With 4 tiles, a die answer of 4 gives the default.
    if (info == nullptr || die == nullptr || !die->get_int_data(gid, DIE_INT_TILE, &tile) || tile < 0 ||
        tile >= info->get_num_pwr_setting_tiles())
        return fallback;
    return info->get_tile_setting(tile);
}

KRB_PWR_TILE_SETTING_ENUM krb_mgr_get_tile_setting(const KRB_CHIP_DB_ENTRY* chip, const DEV_DEVICE* device,
                                                   unsigned int gid, unsigned int /*sub_index*/)
{
    return krb_mgr_get_tile_setting(chip, device, gid);
}

void KRB_PWR_TILE_SETTING_INFO::set_used_tiles(const KRB_CHIP_DB_ENTRY* chip, const DEV_DEVICE* device)
{
    std::vector<int> tiles;
    const KRB_RE_NETLIST* re_netlist = chip != nullptr ? chip->get_re_netlist() : nullptr;
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (re_netlist != nullptr && die != nullptr) {
        for (const auto& [gid, node] : re_netlist->nodes()) {
            int tile = -1;
            if (die->get_int_data(gid, DIE_INT_TILE, &tile) && tile >= 0 && tile < get_num_pwr_setting_tiles())
                tiles.push_back(tile);
        }
    }
    // Also runs when the netlist or die is absent: the empty list then clears the earlier marks.
    set_used_tiles(tiles);
}
