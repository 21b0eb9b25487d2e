/*
 * Owns the parts of a device and makes its die information lazily, under a mutex, on the first
 * call that finds a factory installed.
 */
#include "vlg_dev/dev_device.h"

#include "kfm_msg/msg_internal_error.h"

DEV_DEVICE::DEV_DEVICE(std::string part_name, std::unique_ptr<DEV_BASIC_INFO> basic_info,
                       std::unique_ptr<DEV_PAD_INFO> pad_info, std::unique_ptr<DEV_PKG_INFO> pkg_info)
    : m_part_name(std::move(part_name)), m_basic_info(std::move(basic_info)), m_pad_info(std::move(pad_info)),
      m_pkg_info(std::move(pkg_info)),
      m_power_supply_info(m_basic_info != nullptr ? m_basic_info->get_part_enum() : DEV_PART_INVALID)
{
    // The initialiser of m_power_supply_info runs before this check, so it tests m_basic_info
    // itself.
    if (m_basic_info == nullptr || m_pad_info == nullptr || m_pkg_info == nullptr)
        MSG_INTERNAL_ERROR::report("basic_info != nullptr && pad_info != nullptr && pkg_info != nullptr", "DEV",
                                   "platform/vlg_dev/dev_device", __LINE__);
}

DEV_DEVICE::~DEV_DEVICE() = default;

DEV_DIE_INFO* DEV_DEVICE::get_die_info() const
{
    // Held while the factory and load_data run, so neither may call get_die_info on this device:
    // one thread cannot lock a std::mutex twice.
    std::lock_guard<std::mutex> lock(m_die_mutex);
    if (!m_die_made) {
        DEV_DIE_INFO_FACTORY factory = dev_get_die_info_factory();
        if (factory == nullptr) return nullptr; // a factory installed later still gets its turn
        m_die_info = factory(*this);
        // Set even when the factory answered null, so such a device is not tried again.
        m_die_made = true;
        // Pads learn their global ids from the die's placement.
        if (m_die_info != nullptr && m_pad_info->get_number_of_pads() > 0 &&
            (m_die_info->is_data_loaded(DEV_DIE_DATA_PLACE) || m_die_info->load_data(DEV_DIE_DATA_PLACE, "")))
            m_pad_info->bind_global_ids(*m_die_info);
    }
    return m_die_info.get();
}
