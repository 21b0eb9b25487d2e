/*
 * Keeps one current device for the process, with a timing corner and a speed grade for each model
 * kind. Every change of device goes through install, which replaces the device, reloads the
 * defaults, raises the generation and publishes the pointer, all under one mutex. The creation
 * functions load the new device first and install it only on success, so a failure leaves the old
 * one in place. The timing setters accept only what the device offers, and the model lookups at
 * the end combine the loaded values into a search key.
 */
#include "vlg_yust/yust_utility.h"

#include "vlg_dev/dev_basic_info.h"

#include "vlg_biq/biq_node.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_messages.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_part_manager.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

const int MODEL_KINDS = 4; // slow, fast, fastest slow, typical

// The mutex guards device, model and speed. The two atomics are read without it; current mirrors
// the pointer that device owns.
struct STATE {
    std::mutex mutex;
    std::unique_ptr<DEV_DEVICE> device;
    std::atomic<DEV_DEVICE*> current{nullptr};
    std::atomic<unsigned long long> generation{0};
    DEV_TIMING_MODEL_ENUM model[MODEL_KINDS] = {};
    DEV_SPEED_ENUM speed[MODEL_KINDS] = {};
};

STATE& state()
{
    // Constructed on first use, which the language makes safe when several threads arrive at once.
    static STATE s_state;
    return s_state;
}

// The coldest corner the part offers, for the "fastest slow" kind.
DEV_TIMING_MODEL_ENUM fastest_slow(const DEV_TIMING_CONDITIONS& t)
{
    // The default slow corner stays when no offered corner yields a temperature.
    DEV_TIMING_MODEL_ENUM best = t.default_slow;
    int best_temperature = 1000;
    for (DEV_TIMING_MODEL_ENUM m : t.timing_models) {
        int temperature = 0;
        // The strict comparison keeps the first of equally cold corners: temperatures 100, 0, 0
        // select the second entry.
        if (DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(m, nullptr, &temperature) &&
            temperature < best_temperature) {
            best = m;
            best_temperature = temperature;
        }
    }
    return best;
}

// Caller holds the mutex.
void install(STATE& s, std::unique_ptr<DEV_DEVICE> device)
{
    // Cleared before the assignment below destroys the old device, so from here on the lock-free
    // getter no longer returns its address.
    s.current.store(nullptr);
    s.device = std::move(device);
    // Everything is invalidated first, so installing null leaves no corner or speed grade behind.
    for (int k = 0; k < MODEL_KINDS; ++k) {
        s.model[k] = DEV_TIMING_MODEL_INVALID;
        s.speed[k] = DEV_SPEED_INVALID;
    }
    if (s.device != nullptr) {
        const DEV_TIMING_CONDITIONS& t = s.device->get_timing_conditions();
        s.model[0] = t.default_slow;
        s.model[1] = t.default_fast;
        s.model[2] = fastest_slow(t);
        s.model[3] = t.default_typical;
        auto speed = static_cast<DEV_SPEED_ENUM>(
            s.device->get_basic_info()->get_int_data(DEV_BASIC_INFO_INT_SPEED_GRADE));
        // All kinds start at the part's own speed grade; load_timing_info_for_model can later move
        // one of them.
        for (int k = 0; k < MODEL_KINDS; ++k) s.speed[k] = speed;
    }
    // Raised before the pointer is published, so a thread that sees the new pointer also sees the
    // new number. Installing null counts as a change too.
    s.generation.fetch_add(1);
    s.current.store(s.device.get());
}

bool valid_kind(int model_kind) { return model_kind >= 0 && model_kind < MODEL_KINDS; }

} // namespace

DEV_DEVICE* YUST_UTILITY::get_current_device() { return state().current.load(); }

unsigned long long YUST_UTILITY::get_device_generation() { return state().generation.load(); }

bool YUST_UTILITY::create_device(DEV_PART_ENUM part)
{
    STATE& s = state();
    {
        // Held only for this check: loading a device below runs without the lock and does not
        // block the timing getters.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.device != nullptr && s.device->get_part_enum() == part && part != DEV_PART_INVALID) return true;
    }
    DEV_PART_MANAGER parts;
    if (parts.get_part_record(part) == nullptr) {
        dev_post_unknown_part(std::to_string(part), parts.get_part_names_text());
        return false;
    }
    // The old device is still current while this one loads, and remains so if loading fails.
    std::unique_ptr<DEV_DEVICE> device = parts.load_device(part);
    if (device == nullptr) return false;
    std::lock_guard<std::mutex> lock(s.mutex);
    install(s, std::move(device));
    return true;
}

bool YUST_UTILITY::create_typical_device(DEV_FAMILY_ENUM family)
{
    DEV_PART_ENUM part = DEV_FAMILY_MANAGER().get_typical_part_of(family);
    // Without a typical part the first part of the family serves; a family with no parts returns
    // false, with no message posted here.
    if (part == DEV_PART_INVALID) {
        std::vector<DEV_PART_ENUM> parts = DEV_PART_MANAGER().get_parts_of_family(family);
        if (parts.empty()) return false;
        part = parts.front();
    }
    return create_device(part);
}

bool YUST_UTILITY::create_device_from_file(const std::string& path)
{
    DEV_PART_ENUM part = DEV_PART_MANAGER().register_part_file(path);
    return part != DEV_PART_INVALID && create_device(part);
}

void YUST_UTILITY::set_current_device(std::unique_ptr<DEV_DEVICE> device)
{
    STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    install(s, std::move(device));
}

DEV_TIMING_MODEL_ENUM YUST_UTILITY::get_loaded_timing_model_enum(int model_kind)
{
    STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The range check comes before the index, so a kind such as -1 or 4 never reaches the array.
    return valid_kind(model_kind) ? s.model[model_kind] : DEV_TIMING_MODEL_INVALID;
}

bool YUST_UTILITY::set_loaded_timing_model_enum(int model_kind, DEV_TIMING_MODEL_ENUM corner)
{
    STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!valid_kind(model_kind) || s.device == nullptr) return false;
    const std::vector<DEV_TIMING_MODEL_ENUM>& offered = s.device->get_timing_conditions().timing_models;
    if (std::find(offered.begin(), offered.end(), corner) == offered.end()) return false;
    // Only the corner moves; the speed grade of this kind stays as it was.
    s.model[model_kind] = corner;
    return true;
}

DEV_SPEED_ENUM YUST_UTILITY::get_speed_enum_for_model(int model_kind)
{
    STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return valid_kind(model_kind) ? s.speed[model_kind] : DEV_SPEED_INVALID;
}

DEV_GRADE_REVISION_ENUM YUST_UTILITY::get_grade_revision_enum_for_model(int model_kind)
{
    STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The revision belongs to the part, so every valid kind gets the same answer.
    if (!valid_kind(model_kind) || s.device == nullptr) return DEV_GRADE_REVISION_INVALID;
    return s.device->get_timing_conditions().grade_revision;
}

bool YUST_UTILITY::load_timing_info_for_model(int model_kind, DEV_TIMING_MODEL_ENUM corner, DEV_SPEED_ENUM speed)
{
    STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!valid_kind(model_kind) || s.device == nullptr) return false;
    const DEV_TIMING_CONDITIONS& t = s.device->get_timing_conditions();
    // Both values are checked before either is stored, so a refusal cannot leave a new corner with
    // an old speed grade.
    if (std::find(t.timing_models.begin(), t.timing_models.end(), corner) == t.timing_models.end() ||
        std::find(t.speed_grades.begin(), t.speed_grades.end(), speed) == t.speed_grades.end())
        return false;
    s.model[model_kind] = corner;
    s.speed[model_kind] = speed;
    return true;
}

void YUST_UTILITY::reset_for_test()
{
    STATE& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    install(s, nullptr);
}

const BIQ_NODE* YUST_UTILITY::retrieve_biq_root_node(bool fast)
{
    return retrieve_biq_root_node_for_loaded_model(fast ? 1 : 0);
}

const BIQ_NODE* YUST_UTILITY::retrieve_biq_root_node_for_loaded_model(int model_kind)
{
    const DEV_DEVICE* device = get_current_device();
    const DEV_BASIC_INFO* info = device != nullptr ? device->get_basic_info() : nullptr;
    DEV_SPEED_ENUM speed = get_speed_enum_for_model(model_kind);
    // Models of the part's own grade are looked up under 0. For a part of grade 2, a loaded 2
    // becomes 0, while a loaded 3 is passed on as 3.
    if (info != nullptr && speed == info->get_int_data(DEV_BASIC_INFO_INT_SPEED_GRADE)) speed = static_cast<DEV_SPEED_ENUM>(0);
    return retrieve_biq_root_node_for_model(model_kind, get_loaded_timing_model_enum(model_kind), speed);
}

const BIQ_NODE* YUST_UTILITY::retrieve_biq_root_node_for_model(int model_kind, DEV_TIMING_MODEL_ENUM corner,
                                                               DEV_SPEED_ENUM speed)
{
    const DEV_DEVICE* device = get_current_device();
    if (device == nullptr) return nullptr;
    // The corner and speed grade are passed on as given, so a caller here must itself use 0 for
    // the part's own grade.
    return biq_find_model(device->get_part_name(), model_kind, corner, speed);
}
