#pragma once
// Fixtures of the simulation library's tests: parts made current by name
// (the catalog's, the variants folder's, or small ones of any family built
// in memory), and a check of internal errors by their text.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_index.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "db_yem/yem_segment.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "h/veltrim_source_dir.h"

// A part of FAMILY (device-library name) held in memory; PITCH in
// micrometres, -1 for none.
inline DEV_PART_ENUM zeb_register_part(const std::string& name, int number, const std::string& family, int device,
                                       const std::vector<int>& device_traits, int pitch = -1,
                                       const std::string& speed = "1")
{
    nlohmann::json d;
    d["part"] = {{"name", name}, {"enum", number}, {"family", family}, {"speed_grade", speed}};
    d["device"] = {{"name", name + "_DIE"}, {"enum", device}, {"traits", device_traits}};
    d["timing"] = {{"models", {"900MV_100C"}}, {"default_slow", "900MV_100C"}, {"default_fast", "900MV_100C"}};
    if (pitch >= 0) d["pad_info"] = {{"int", {{"IO_PITCH", pitch}}}};
    return DEV_PART_MANAGER().register_description(d, "memory:" + name);
}

inline DEV_PART_ENUM zeb_register_variant(const std::string& file)
{
    return DEV_PART_MANAGER().register_part_file(veltrim_source_dir() + "/platform/data/devices/variants/" +
                                                 file);
}

inline void zeb_make_current(DEV_PART_ENUM part)
{
    ASSERT_NE(part, DEV_PART_INVALID);
    ASSERT_TRUE(YUST_UTILITY::create_device(part));
}

inline void zeb_make_current(const std::string& catalog_part) { zeb_make_current(DEV_PART_MANAGER().find_part(catalog_part)); }

// The condition text of the internal error RUN ends in ("" when none).
inline std::string zeb_internal_error_of(const std::function<void()>& run)
{
    try {
        run();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "";
}

// Leaves devices, catalog, switches, suppressions and the facade as it
// found them.
class ZebTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        YUST_UTILITY::reset_for_test();
        DEV_PART_MANAGER::reset_for_test();
        cfg_reset_for_test();
        MSG_INDEX::get_default_index()->clear_suppressions();
        ZEB_VALUE_UTILS::set_facade(nullptr);
    }
};

// The text dump of results (values or waveforms by their kind).
inline std::string zeb_dump_of(const ZEB_SIMULATION_RESULTS_DATA& results)
{
    std::ostringstream out;
    results.dump(out);
    return out.str();
}

// A persistent object written into a segment and read back (null when the
// segment cannot be read); the caller owns the copy.
template <typename T>
T* zeb_round_trip(T* object)
{
    YEM_SEGMENT out;
    out.stream_ptr(object);
    YEM_SEGMENT in(out.get_bytes());
    T* read = nullptr;
    in.stream_ptr(read);
    in.finish();
    return read;
}
