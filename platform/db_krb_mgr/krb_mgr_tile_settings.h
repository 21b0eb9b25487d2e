#pragma once
// Power-tile settings as the timing code asks for them: the device's
// default and the setting of the tile a global id lies in.
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"

class DEV_DEVICE;
class KRB_CHIP_DB_ENTRY;

// High speed on every device with power tiles; INVALID without a device.
KRB_PWR_TILE_SETTING_ENUM krb_mgr_get_default_tile_setting(const DEV_DEVICE* device);
// The setting of the gid's tile (sub_index picks the tile of a gid's
// sub-location; this device model has one tile per gid). The default when
// the chip has no tile settings or the gid no tile.
KRB_PWR_TILE_SETTING_ENUM krb_mgr_get_tile_setting(const KRB_CHIP_DB_ENTRY* chip, const DEV_DEVICE* device,
                                                   unsigned int gid);
KRB_PWR_TILE_SETTING_ENUM krb_mgr_get_tile_setting(const KRB_CHIP_DB_ENTRY* chip, const DEV_DEVICE* device,
                                                   unsigned int gid, unsigned int sub_index);
