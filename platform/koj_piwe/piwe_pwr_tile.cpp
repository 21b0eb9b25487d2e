/*
 * Turns a power-tile setting into its name by using the value as an array index, and back by an
 * exact, case-sensitive scan of that array.
 */
#include "koj_piwe/piwe_pwr_tile.h"

#include <cstring>

namespace {

// Position is the enumeration value, so entries must follow the order of
// KRB_PWR_TILE_SETTING_ENUM.
const char* const PIWE_PWR_TILE_NAMES[] = {"HIGH_SPEED", "MEDIUM", "LOW_POWER"};
constexpr int COUNT = static_cast<int>(sizeof(PIWE_PWR_TILE_NAMES) / sizeof(PIWE_PWR_TILE_NAMES[0]));

} // namespace

const char* piwe_get_debug_string(KRB_PWR_TILE_SETTING_ENUM value)
{
    const int v = static_cast<int>(value);
    return v >= 0 && v < COUNT ? PIWE_PWR_TILE_NAMES[v] : nullptr;
}

KRB_PWR_TILE_SETTING_ENUM piwe_get_krb_pwr_tile_setting_enum_by_string(const char* name)
{
    if (name == nullptr) return KRB_PWR_TILE_SETTING_INVALID;
    for (int v = 0; v < COUNT; ++v) {
        if (std::strcmp(name, PIWE_PWR_TILE_NAMES[v]) == 0) return static_cast<KRB_PWR_TILE_SETTING_ENUM>(v);
    }
    return KRB_PWR_TILE_SETTING_INVALID;
}
