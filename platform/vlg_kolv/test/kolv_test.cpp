// The device enum translators, both ways.
#include "vlg_kolv/kolv.h"

#include "vlg_dev/dev_part_manager.h"

#include <gtest/gtest.h>

#include <string>
#include "h/veltrim_source_dir.h"

namespace {

// Constructing a std::string from a null pointer is undefined, so a null answer becomes "(null)"
// and can be compared and printed like a name.
std::string text(const char* s) { return s != nullptr ? s : "(null)"; }

TEST(KolvTranslator, NamesAndValuesBothWays)
{
    // The way back has columns of its own because a value outside the enumeration doesn't return
    // to itself: 68 has no name, and its row expects 0 from both lookups.
    struct CASE {
        std::string debug;
        std::string user;
        int value;
        int back;          // what the debug name translates back to
        int back_from_user;
    };
    // The getters are overloaded on the enumeration type, so each call passes lambdas that cast
    // the plain int and so pick the overload; the auto parameters accept every set of lambdas.
    auto check = [](const char* what, const std::vector<CASE>& cases, auto get_debug, auto get_user,
                    auto by_string) {
        for (const CASE& c : cases) {
            EXPECT_EQ(text(get_debug(c.value)), c.debug) << what << " " << c.value;
            EXPECT_EQ(text(get_user(c.value)), c.user) << what << " " << c.value;
            EXPECT_EQ(static_cast<int>(by_string(c.debug.c_str())), c.back) << what << " " << c.debug;
            EXPECT_EQ(static_cast<int>(by_string(c.user.c_str())), c.back_from_user) << what << " " << c.user;
        }
    };
    // For 68 both getters answer null, text() makes that "(null)", and looking up that literal
    // text finds no family, hence 0.
    check("family",
          {{"KORVEL", "Korvel", 45, 45, 45}, {"MIRADONTE", "Miradonte", 47, 47, 47},
           {"KORVELA", "Korvel A", 25, 25, 25}, {"MIRADONTEA", "Miradonte A", 15, 15, 15},
           {"FAMILY_30", "FAMILY_30", 30, 30, 30}, {"(null)", "(null)", 68, 0, 0}},
          [](int v) { return kolv_get_debug_string(static_cast<DEV_FAMILY_ENUM>(v)); },
          [](int v) { return kolv_get_user_string(static_cast<DEV_FAMILY_ENUM>(v)); },
          [](const char* s) { return kolv_get_dev_family_enum_by_string(s); });
    // "1.8 V" means 12 here but 30 among the voltages below: a name is resolved only within its
    // own enumeration.
    check("io standard",
          {{"LVDS", "LVDS", 54, 54, 54}, {"LVCMOS_1_8V", "1.8 V", 12, 12, 12},
           {"SSTL_2_CLASS_I", "SSTL-2 Class I", 15, 15, 15}, {"NONE", "NONE", 1, 1, 1}},
          [](int v) { return kolv_get_debug_string(static_cast<DEV_IO_STANDARD_ENUM>(v)); },
          [](int v) { return kolv_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(v)); },
          [](const char* s) { return kolv_get_dev_io_standard_enum_by_string(s); });
    check("voltage",
          {{"1_8V", "1.8 V", 30, 30, 30}, {"AUTO", "Auto", 45, 45, 45}, {"VID2", "VID (0.8 V)", 39, 39, 39}},
          [](int v) { return kolv_get_debug_string(static_cast<DEV_VOLTAGE_ENUM>(v)); },
          [](int v) { return kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(v)); },
          [](const char* s) { return kolv_get_dev_voltage_enum_by_string(s); });
    // "register" and "FF" share no spelling, yet both must lead to 643, so a lookup has to know
    // both sets of names.
    check("element",
          {{"IO", "I/O block", 162, 162, 162}, {"FF", "register", 643, 643, 643},
           {"SPINE_TAP_RE", "spine tap", 318, 318, 318}, {"ELEMENT_1000", "ELEMENT_1000", 1000, 1000, 1000}},
          [](int v) { return kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(v)); },
          [](int v) { return kolv_get_user_string(static_cast<DEV_ELEMENT_ENUM>(v)); },
          [](const char* s) { return kolv_get_dev_element_enum_by_string(s); });
    // The two spellings of value 7 differ only in the case of one letter.
    check("current strength",
          {{"12MA", "12mA", 7, 7, 7}, {"DEFAULT", "Default", 1, 1, 1}},
          [](int v) { return kolv_get_debug_string(static_cast<DEV_CURRENT_STRENGTH_ENUM>(v)); },
          [](int v) { return kolv_get_user_string(static_cast<DEV_CURRENT_STRENGTH_ENUM>(v)); },
          [](const char* s) { return kolv_get_dev_current_strength_enum_by_string(s); });
    check("timing model",
          {{"900MV_100C", "900mV 100C Model", 1, 1, 1}},
          [](int v) { return kolv_get_debug_string(static_cast<DEV_TIMING_MODEL_ENUM>(v)); },
          [](int v) { return kolv_get_user_string(static_cast<DEV_TIMING_MODEL_ENUM>(v)); },
          [](const char* s) { return kolv_get_dev_timing_model_enum_by_string(s); });
}

TEST(KolvTranslator, LookupsOfUnknownNames)
{
    // "lvds" is found although the debug name is in capitals, and "54" is read as a number. A
    // number alone isn't enough: 123 is no value of the enumeration, so it is refused like the
    // misspelled "LVDX". Empty and null names count as unknown.
    struct CASE {
        const char* name;
        bool exists;
        int value;
    } cases[] = {{"lvds", true, 54}, {"54", true, 54}, {"123", false, 0}, {"LVDX", false, 0}, {"", false, 0},
                 {nullptr, false, 0}};
    for (const CASE& c : cases) {
        // The message goes through text() because the last row's name is null.
        EXPECT_EQ(kolv_exists_dev_io_standard_enum_by_string(c.name), c.exists) << text(c.name);
        EXPECT_EQ(kolv_get_dev_io_standard_enum_by_string(c.name), c.value) << text(c.name);
    }
    EXPECT_TRUE(kolv_is_valid_dev_oct_impedance_matching_enum(DEV_OCT_IMPEDANCE_MATCHING_OFF));
    EXPECT_FALSE(kolv_is_valid_dev_oct_impedance_matching_enum(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(47)));
    // The shared object forwards to the free functions, so it must accept a debug name and refuse
    // "3.4 V", which is spelled like a user name but belongs to no voltage.
    EXPECT_TRUE(KOLV_TRANSLATOR::get_instance()->exists_dev_voltage_enum_by_string("3_3V"));
    EXPECT_FALSE(KOLV_TRANSLATOR::get_instance()->exists_dev_voltage_enum_by_string("3.4 V"));
}

TEST(KolvTranslator, PartsAndDevicesComeFromTheCatalog)
{
    // Part and device names come from the descriptions in this directory, so it is set before the
    // first lookup.
    DEV_PART_MANAGER::set_description_dir(veltrim_source_dir() + "/platform/data/devices");
    DEV_PART_ENUM kvs = kolv_get_dev_part_enum_by_string("KVS10");
    // The checks further down use this value, so the test stops here when the catalog doesn't
    // supply the part.
    ASSERT_NE(kvs, DEV_PART_INVALID);
    EXPECT_TRUE(kolv_exists_dev_part_enum_by_string("MDS20"));
    EXPECT_FALSE(kolv_exists_dev_part_enum_by_string("KVS11"));
    EXPECT_EQ(kolv_get_dev_part_enum_by_string("KVS11"), DEV_PART_INVALID);
    EXPECT_EQ(text(kolv_get_debug_string(kvs)), "KVS10");
    EXPECT_TRUE(kolv_is_valid_dev_part_enum(kvs));
    // The same name is also looked up as a part above; parts and devices are separate
    // enumerations, and 602 is the device's value.
    DEV_DEVICE_ENUM device = kolv_get_dev_device_enum_by_string("MDS20");
    EXPECT_EQ(device, 602);
    EXPECT_EQ(text(kolv_get_user_string(device)), "MDS20");
    // Compared with nullptr directly, since text() would hide the difference between a null and a
    // device named "(null)".
    EXPECT_EQ(kolv_get_debug_string(static_cast<DEV_DEVICE_ENUM>(1)), nullptr);
}

} // namespace
