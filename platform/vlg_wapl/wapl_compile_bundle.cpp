#include "vlg_wapl/wapl_compile_bundle.h"

#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"

#include <memory>

WAPL_COMPILE_BUNDLE::WAPL_COMPILE_BUNDLE(const std::string& part_name)
{
    if (part_name.empty() || WAPL_BUNDLE_SINGLETON::get_bundle() != nullptr) return;
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device(part_name);
    if (device == nullptr) return;
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::get_instance();
    // Chips left by earlier work (a loaded snapshot) belong to no compile;
    // the compile's chip must be its design's layer 0, so the compile
    // starts a manager of its own, which frees them.
    if (manager == nullptr || manager->get_num_chips() > 0) {
        manager = WAPL_DB_MANAGER::create_instance("fit");
        m_made_manager = true;
    }
    WAPL_CHIP* chip = manager->create_chip(device);
    m_layer = chip->get_layer();
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip));
}

WAPL_COMPILE_BUNDLE::~WAPL_COMPILE_BUNDLE()
{
    if (m_layer < 0) return;
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    if (m_made_manager) {
        WAPL_DB_MANAGER::destroy_instance();
    } else if (WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::get_instance()) {
        manager->delete_chips_for_layer_and_above(m_layer);
    }
}
