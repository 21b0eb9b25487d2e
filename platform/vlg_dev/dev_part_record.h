#pragma once
// What the part catalog knows of a part without loading its device: the
// header of its description.
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_enums.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

struct DEV_PART_RECORD {
    std::string name;
    DEV_PART_ENUM part = DEV_PART_INVALID;
    DEV_FAMILY_ENUM family = DEV_FAMILY_INVALID;
    std::string device_name;
    DEV_DEVICE_ENUM device = DEV_DEVICE_INVALID;
    DEV_DEVICE_ENUM base_device = DEV_DEVICE_INVALID; // invalid: the device is its own base
    std::vector<int> device_traits;                   // ascending
    std::vector<int> part_traits;                     // ascending
    DEV_SPEED_ENUM speed = DEV_SPEED_INVALID;
    DEV_SPEED_ENUM marketing_speed = DEV_SPEED_INVALID;
    DEV_TEMPERATURE_ENUM temperature_grade = DEV_TEMPERATURE_INVALID;
    DEV_GRADE_REVISION_ENUM grade_revision = DEV_GRADE_REVISION_INVALID;
    DEV_TIMING_CONDITIONS timing;
    std::string package_name;
    int pin_count = 0;
    int pad_count = 0;
    int bank_count = 0;
    // A file's path, or the name given to a description held in memory.
    std::string source;
    // The description itself when it was registered from memory.
    std::shared_ptr<const nlohmann::json> document;
};
