#pragma once
// A device: one part of a family as a description defines it. It owns its
// basic information, pad table, package, power-supply information and
// operating conditions, and makes its die information on first request
// (dev_die_info.h). Devices are built by DEV_DESCRIPTION_READER and made
// current by YUST_UTILITY.
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_migration_info.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_dev/dev_power_supply_info.h"
#include "vlg_dev/dev_qx_info.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Timing corners a part offers and which of them a compile uses by default.
struct DEV_TIMING_CONDITIONS {
    std::vector<DEV_TIMING_MODEL_ENUM> timing_models;
    DEV_TIMING_MODEL_ENUM default_slow = DEV_TIMING_MODEL_INVALID;
    DEV_TIMING_MODEL_ENUM default_fast = DEV_TIMING_MODEL_INVALID;
    DEV_TIMING_MODEL_ENUM default_typical = DEV_TIMING_MODEL_INVALID;
    std::vector<DEV_SPEED_ENUM> speed_grades; // timing data exists for these
    DEV_GRADE_REVISION_ENUM grade_revision = DEV_GRADE_REVISION_GENERIC;
};

class DEV_DEVICE {
public:
    DEV_DEVICE(std::string part_name, std::unique_ptr<DEV_BASIC_INFO> basic_info,
               std::unique_ptr<DEV_PAD_INFO> pad_info, std::unique_ptr<DEV_PKG_INFO> pkg_info);
    ~DEV_DEVICE();
    DEV_DEVICE(const DEV_DEVICE&) = delete;
    DEV_DEVICE& operator=(const DEV_DEVICE&) = delete;

    const std::string& get_part_name() const { return m_part_name; }
    // The file the device was read from, or the name given to an in-memory
    // description.
    const std::string& get_source() const { return m_source; }
    void set_source(std::string source) { m_source = std::move(source); }

    const DEV_BASIC_INFO* get_basic_info() const { return m_basic_info.get(); }
    const DEV_PAD_INFO* get_pad_info() const { return m_pad_info.get(); }
    const DEV_PKG_INFO* get_pkg_info() const { return m_pkg_info.get(); }
    const DEV_POWER_SUPPLY_INFO* get_power_supply_info() const { return &m_power_supply_info; }
    DEV_POWER_SUPPLY_INFO* edit_power_supply_info() { return &m_power_supply_info; }
    // Null when the description names no parts to migrate to.
    const DEV_MIGRATION_INFO* get_migration_info() const { return m_migration_info.get(); }
    void set_migration_info(std::unique_ptr<DEV_MIGRATION_INFO> info) { m_migration_info = std::move(info); }
    // Made on first call through the installed factory; null without one.
    DEV_DIE_INFO* get_die_info() const;

    // The device's QX information (empty until filled).
    const DEV_QX_INFO* get_qx_info() const { return &m_qx_info; }
    DEV_QX_INFO* edit_qx_info() { return &m_qx_info; }
    const DEV_TIMING_CONDITIONS& get_timing_conditions() const { return m_timing; }
    void set_timing_conditions(DEV_TIMING_CONDITIONS timing) { m_timing = std::move(timing); }

    // Shortcuts into the basic information.
    DEV_FAMILY_ENUM get_family_enum() const { return m_basic_info->get_family_enum(); }
    DEV_PART_ENUM get_part_enum() const { return m_basic_info->get_part_enum(); }
    DEV_DEVICE_ENUM get_device_enum() const { return m_basic_info->get_device_enum(); }

private:
    std::string m_part_name;
    std::string m_source;
    std::unique_ptr<DEV_BASIC_INFO> m_basic_info;
    std::unique_ptr<DEV_PAD_INFO> m_pad_info;
    std::unique_ptr<DEV_PKG_INFO> m_pkg_info;
    DEV_POWER_SUPPLY_INFO m_power_supply_info;
    std::unique_ptr<DEV_MIGRATION_INFO> m_migration_info;
    DEV_TIMING_CONDITIONS m_timing;
    DEV_QX_INFO m_qx_info;
    mutable std::mutex m_die_mutex;
    mutable bool m_die_made = false;
    mutable std::unique_ptr<DEV_DIE_INFO> m_die_info;
};
