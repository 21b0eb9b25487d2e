#pragma once
// String translator of the chip's power-tile settings: debug names
// "HIGH_SPEED", "MEDIUM", "LOW_POWER"; null for any other value. The
// by-string lookup answers KRB_PWR_TILE_SETTING_INVALID for a name it does
// not know.
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"

const char* piwe_get_debug_string(KRB_PWR_TILE_SETTING_ENUM value);
KRB_PWR_TILE_SETTING_ENUM piwe_get_krb_pwr_tile_setting_enum_by_string(const char* name);
