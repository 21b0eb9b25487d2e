/*
 * Translates a block-level clock tile name to its column-level name for the current device. Names
 * installed at run time are tried first and take precedence over the built-in table of the
 * device's die.
 */
#include "vrl/dax/dax_mz_generic_names.h"

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace {

struct DAX_MZ_EXTRA_NAMES {
    std::shared_mutex mutex;
    std::map<std::string, std::string> names;
    // Lets lookups skip the lock while no names are installed. It is changed only under the
    // exclusive lock, after the map.
    std::atomic<bool> any{false};
};

DAX_MZ_EXTRA_NAMES& dax_mz_extra_names()
{
    static DAX_MZ_EXTRA_NAMES t;
    return t;
}

} // namespace

bool dax_mz_translate_generic_name(const std::string& block_name, std::string& column_name)
{
    DAX_MZ_EXTRA_NAMES& extra = dax_mz_extra_names();
    if (extra.any.load(std::memory_order_acquire)) {
        std::shared_lock lock(extra.mutex);
        const auto found = extra.names.find(block_name);
        if (found != extra.names.end()) {
            column_name = found->second;
            return true;
        }
    }
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device != NULL", "vrl/dax/dax_mz_generic_atom_translator");
    if (device->get_basic_info() == nullptr)
        DAX_INTERNAL_ERROR("device_basic_info != NULL", "vrl/dax/dax_mz_generic_atom_translator");
    DEV_DEVICE_ENUM code = DEV_PART_MANAGER().get_base_device_of(device->get_device_enum());
    // Without a base device, the device's own code selects the die.
    if (code == DEV_DEVICE_INVALID) code = device->get_device_enum();
    return dax_mz_translate_generic_name_on_die(dax_mz_die_of(static_cast<int>(code)), block_name, column_name);
}

void dax_mz_set_generic_names(std::map<std::string, std::string> names)
{
    DAX_MZ_EXTRA_NAMES& extra = dax_mz_extra_names();
    std::unique_lock lock(extra.mutex);
    // Replaces the whole set instead of merging; an empty map brings back the built-in table
    // alone.
    extra.names = std::move(names);
    extra.any.store(!extra.names.empty(), std::memory_order_release);
}
