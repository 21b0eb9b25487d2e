/*
 * Passes load, unload and query requests for a data set to the current device's die, looked up
 * afresh on each call so that a device change takes effect at once.
 */
#include "fitter_boxal/boxal_device_data_loader.h"

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_yust/yust_utility.h"

namespace {

DEV_DIE_INFO* current_die()
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr ? device->get_die_info() : nullptr;
}

} // namespace

bool BOXAL_DEVICE_DATA_LOADER::load_data(int data_part)
{
    DEV_DIE_INFO* die = current_die();
    return die != nullptr && die->load_data(data_part, "");
}

void BOXAL_DEVICE_DATA_LOADER::destroy_data(int data_part)
{
    // Unloads only a loaded set, so a repeated call or a missing device does nothing.
    if (DEV_DIE_INFO* die = current_die(); die != nullptr && die->is_data_loaded(data_part)) die->unload_data(data_part);
}

bool BOXAL_DEVICE_DATA_LOADER::is_data_loaded(int data_part)
{
    const DEV_DIE_INFO* die = current_die();
    return die != nullptr && die->is_data_loaded(data_part);
}

