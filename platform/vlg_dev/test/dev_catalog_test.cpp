// The part catalog, the family table and the operating conditions, over the
// shipped descriptions.
#include "dev_test_support.h"

#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_operating_conditions.h"

namespace {

using CatalogTest = DEV_TEST;

// Pins the catalog to exact facts of the shipped descriptions, so adding a part or changing its
// header means updating the expected values here.
TEST_F(CatalogTest, ListsTheShippedPartsWithTheirFacts)
{
    DEV_PART_MANAGER parts;
    std::vector<DEV_PART_ENUM> all = parts.get_parts();
    // The large parts are written by the build (platform/data/CMakeLists.txt).
    ASSERT_EQ(all.size(), 7u);
    // Names sort as text, not by number: KVS160 follows KVS12 because '6' is above '2', and MDS200
    // precedes MDS24 because '0' is below '4'. The size assertion before this keeps the loop below
    // inside the array.
    const char* names[] = {"KVS10", "KVS10P", "KVS12", "KVS160", "MDS20", "MDS200", "MDS24"};
    for (size_t i = 0; i < all.size(); ++i) EXPECT_STREQ(parts.get_part_name(all[i]), names[i]);
    // They share the timing data of the small part they were made from.
    EXPECT_EQ(parts.get_base_device_of(parts.get_device_of(parts.find_part("KVS160"))), 460);
    EXPECT_EQ(parts.get_base_device_of(parts.get_device_of(parts.find_part("MDS200"))), 602);

    struct CASE {
        const char* name;
        DEV_FAMILY_ENUM family;
        int device;
        DEV_SPEED_ENUM speed;
        DEV_TEMPERATURE_ENUM temperature;
        int pins;
        DEV_TIMING_MODEL_ENUM slow, fast;
    } cases[] = {
        {"KVS10", DEV_FAMILY_KORVEL, 460, DEV_SPEED_2, DEV_TEMPERATURE_EXTENDED, 75,
         DEV_TIMING_MODEL_900MV_100C, DEV_TIMING_MODEL_900MV_0C},
        {"MDS20", DEV_FAMILY_MIRADONTE, 602, DEV_SPEED_1, DEV_TEMPERATURE_INDUSTRIAL, 77,
         DEV_TIMING_MODEL_850MV_100C, DEV_TIMING_MODEL_850MV_0C},
    };
    // The two small parts are checked in full. Both default corners of a part are expected at one
    // voltage, the slow one hot and the fast one at 0 degrees: 900 mV for KVS10, 850 mV for MDS20.
    for (const CASE& c : cases) {
        DEV_PART_ENUM part = parts.find_part(c.name);
        // An assertion, since the remaining checks mean nothing for an unknown part; failing here
        // ends the whole test, including later rows.
        ASSERT_NE(part, DEV_PART_INVALID) << c.name;
        EXPECT_EQ(parts.get_family_of(part), c.family) << c.name;
        EXPECT_EQ(parts.get_device_of(part), c.device) << c.name;
        EXPECT_STREQ(parts.get_device_name(parts.get_device_of(part)), c.name);
        EXPECT_EQ(parts.get_speed_of(part), c.speed) << c.name;
        EXPECT_EQ(parts.get_marketing_speed_of(part, false), c.speed) << c.name;
        EXPECT_EQ(parts.get_temperature_grade_of(part), c.temperature) << c.name;
        EXPECT_EQ(parts.get_pin_count_of(part), c.pins) << c.name;
        EXPECT_EQ(DEV_OPERATING_CONDITIONS::get_default_slow_timing_corner(part), c.slow) << c.name;
        EXPECT_EQ(DEV_OPERATING_CONDITIONS::get_default_fast_timing_corner(part), c.fast) << c.name;
        // These devices are the base that the large parts refer to, so they report no base of
        // their own.
        EXPECT_EQ(parts.get_base_device_of(parts.get_device_of(part)), DEV_DEVICE_INVALID) << c.name;
    }
    // Lookup is case sensitive, so the lower-case spelling must miss.
    EXPECT_EQ(parts.find_part("kvs10"), DEV_PART_INVALID);
    // A number that belongs to no part must give the invalid family.
    EXPECT_EQ(parts.get_family_of(static_cast<DEV_PART_ENUM>(1)), DEV_FAMILY_INVALID);
    EXPECT_EQ(parts.get_part_names_text(), "KVS10, KVS10P, KVS12, KVS160, MDS20, MDS200, MDS24");
}

// Checks both answers of the trait queries, and that unknown families, devices and trait numbers
// give false.
TEST_F(CatalogTest, TraitsOfFamiliesDevicesAndParts)
{
    DEV_FAMILY_MANAGER families;
    DEV_PART_MANAGER parts;
    DEV_PART_ENUM kvs = parts.find_part("KVS10");
    DEV_PART_ENUM mds = parts.find_part("MDS20");
    // The queries run while this array is being initialised, before the loop compares anything.
    // The what text is therefore the only thing that tells which row failed.
    struct CASE {
        const char* what;
        bool actual;
        bool expected;
    } cases[] = {
        {"KORVEL pre fitter zud", families.test_trait_of(DEV_FAMILY_KORVEL, DEV_FAMILY_TRAIT_HAS_PRE_FITTER_ZUD_SUPPORT),
         true},
        {"MIRADONTE pre fitter zud",
         families.test_trait_of(DEV_FAMILY_MIRADONTE, DEV_FAMILY_TRAIT_HAS_PRE_FITTER_ZUD_SUPPORT), true},
        {"KORVEL split I/O atom", families.test_trait_of(DEV_FAMILY_KORVEL, static_cast<DEV_FAMILY_TRAIT_ENUM>(126)),
         true},
        {"MIRADONTE split I/O atom",
         families.test_trait_of(DEV_FAMILY_MIRADONTE, static_cast<DEV_FAMILY_TRAIT_ENUM>(126)), false},
        {"KORVEL technology migration",
         families.test_trait_of(DEV_FAMILY_KORVEL, DEV_FAMILY_TRAIT_HAS_TECHNOLOGY_MIGRATION_SUPPORT), false},
        {"undescribed family", families.test_trait_of(DEV_FAMILY_LORMA, DEV_FAMILY_TRAIT_HAS_PRE_FITTER_ZUD_SUPPORT),
         false},
        {"trait out of range", families.test_trait_of(DEV_FAMILY_KORVEL, static_cast<DEV_FAMILY_TRAIT_ENUM>(9999)),
         false},
        {"KVS10 device trait 38", parts.test_device_trait_of(parts.get_device_of(kvs), static_cast<DEV_DEVICE_TRAIT_ENUM>(38)),
         true},
        {"KVS10 device trait 34", parts.test_device_trait_of(parts.get_device_of(kvs), static_cast<DEV_DEVICE_TRAIT_ENUM>(34)),
         false},
        {"MDS20 part trait 39", parts.test_part_trait_of(mds, static_cast<DEV_PART_TRAIT_ENUM>(39)), true},
        {"KVS10 part trait 39", parts.test_part_trait_of(kvs, static_cast<DEV_PART_TRAIT_ENUM>(39)), false},
        {"unknown device", parts.test_device_trait_of(static_cast<DEV_DEVICE_ENUM>(77), static_cast<DEV_DEVICE_TRAIT_ENUM>(38)),
         false},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

    // A family without a different base answers with itself, and that includes LORMA, which has no
    // description, and the invalid value.
    EXPECT_EQ(families.get_base_family_enum(DEV_FAMILY_KORVEL), DEV_FAMILY_KORVEL);
    EXPECT_EQ(families.get_base_family_enum(DEV_FAMILY_LORMA), DEV_FAMILY_LORMA);
    EXPECT_EQ(families.get_base_family_enum(DEV_FAMILY_INVALID), DEV_FAMILY_INVALID);
    // KORVELA leads to KORVEL here although KORVEL's own migration trait is false above; the two
    // questions are separate.
    EXPECT_EQ(families.get_tech_migration_families_of(DEV_FAMILY_KORVELA),
              std::vector<DEV_FAMILY_ENUM>{DEV_FAMILY_KORVEL});
    EXPECT_EQ(families.get_typical_part_of(DEV_FAMILY_MIRADONTE), mds);
    // KORVELA has no typical part, which must come back as the invalid part.
    EXPECT_EQ(families.get_typical_part_of(DEV_FAMILY_KORVELA), DEV_PART_INVALID);
    EXPECT_EQ(families.get_vlg_fullpath_of(DEV_FAMILY_KORVEL), dev_test_data_dir() + "/korvel/korvel.yem");
}

// Covers the conversion between voltage levels and millivolts in both directions, then the
// splitting of a timing model into voltage and temperature.
TEST_F(CatalogTest, VoltagesAndCorners)
{
    struct CASE {
        DEV_VOLTAGE_ENUM voltage;
        int millivolts;
    } cases[] = {{DEV_VOLTAGE_1_0V, 1000},     {DEV_VOLTAGE_1_2V, 1200},  {DEV_VOLTAGE_1_25V, 1250},
                 {DEV_VOLTAGE_1_35V, 1350},    {DEV_VOLTAGE_1_5V, 1500},  {DEV_VOLTAGE_1_8V, 1800},
                 {DEV_VOLTAGE_2_1V, 2100},     {DEV_VOLTAGE_2_5V, 2500},  {DEV_VOLTAGE_3_0V, 3000},
                 {DEV_VOLTAGE_3_3V, 3300},     {DEV_VOLTAGE_AUTO, -1},    {DEV_VOLTAGE_VCCIO, -1},
                 {DEV_VOLTAGE_INVALID, -1},    {static_cast<DEV_VOLTAGE_ENUM>(99), -1}};
    for (const CASE& c : cases) {
        EXPECT_EQ(DEV_OPERATING_CONDITIONS::voltage_enum_to_mv(c.voltage), c.millivolts) << c.voltage;
        // Only levels with a real voltage are converted back. AUTO, VCCIO, the invalid value and
        // the unknown 99 all give -1, so that number cannot identify one of them.
        if (c.millivolts > 0) {
            EXPECT_EQ(DEV_OPERATING_CONDITIONS::voltage_mv_to_enum(c.millivolts), c.voltage);
        }
    }
    // The plain level wins over the VID level of the same value.
    EXPECT_EQ(DEV_OPERATING_CONDITIONS::voltage_mv_to_enum(800), static_cast<DEV_VOLTAGE_ENUM>(10));
    // 1234 lies between the 1200 and 1250 levels; the conversion needs an exact match and does not
    // round to the nearest.
    EXPECT_EQ(DEV_OPERATING_CONDITIONS::voltage_mv_to_enum(1234), DEV_VOLTAGE_INVALID);

    DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_INVALID;
    int temperature = 0;
    // Asserted because the two outputs are read next and would otherwise still hold their starting
    // values.
    ASSERT_TRUE(DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(DEV_TIMING_MODEL_900MV_N40C, &voltage,
                                                                        &temperature));
    EXPECT_EQ(voltage, DEV_VOLTAGE_900MV);
    EXPECT_EQ(temperature, -40);
    EXPECT_FALSE(DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(DEV_TIMING_MODEL_INVALID, &voltage,
                                                                         &temperature));
    // The outputs still hold 900 mV and -40 from the first call, so the checks below pass only if
    // this call writes both.
    ASSERT_TRUE(DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(DEV_TIMING_MODEL_VID3A_100C, &voltage,
                                                                        &temperature));
    EXPECT_EQ(voltage, static_cast<DEV_VOLTAGE_ENUM>(41)); // VID3_LOW
    EXPECT_EQ(temperature, 100);
}

// Ties each termination code to its two names and to the boolean that says a standard supports it.
// In these rows the boolean is the code plus 64 for names ending in WITH_CALIBRATION or
// WITHOUT_CALIBRATION (14 gives 78) and plus 2 for those ending in CAL (21 gives 23).
TEST_F(CatalogTest, TerminationSettingsAndTheirDescriptorBooleansHaveNames)
{
    // Descriptions name a termination and a standard's support for it; the
    // names read back to the codes the pin simulations key on.
    struct CASE {
        int oct;
        const char* debug;
        const char* user;
        int desc_bool;
    } cases[] = {
        {14, "SERIES_34_OHM_WITH_CALIBRATION", "Series 34 Ohm with Calibration", 78},
        {19, "SERIES_120_OHM_WITH_CALIBRATION", "Series 120 Ohm with Calibration", 83},
        {21, "SERIES_25_OHM_CAL", "Series 25 Ohm with Calibration", 23},
        {22, "SERIES_50_OHM_CAL", "Series 50 Ohm with Calibration", 24},
        {23, "PARALLEL_50_OHM_CAL", "Parallel 50 Ohm with Calibration", 25},
        {29, "SERIES_60_OHM_WITHOUT_CALIBRATION", "Series 60 Ohm without Calibration", 93},
        {38, "PARALLEL_20_OHM_WITH_CALIBRATION", "Parallel 20 Ohm with Calibration", 102},
        {45, "PARALLEL_240_OHM_WITH_CALIBRATION", "Parallel 240 Ohm with Calibration", 109},
        {34, "OCT_34", "OCT_34", -1},
    };
    const DEV_ENUM_TABLE& octs = dev_enum_table(DEV_ENUM_OCT_IMPEDANCE_MATCHING);
    const DEV_ENUM_TABLE& bools = dev_enum_table(DEV_ENUM_IO_STANDARD_DESC_BOOL);
    for (const CASE& c : cases) {
        EXPECT_STREQ(octs.get_debug_string(c.oct), c.debug) << c.oct;
        EXPECT_STREQ(octs.get_user_string(c.oct), c.user) << c.oct;
        // Either spelling must lead back to the same code, so a description may use the debug name
        // or the user name.
        EXPECT_EQ(octs.find(c.debug), c.oct);
        EXPECT_EQ(octs.find(c.user), c.oct);
        // A negative desc_bool marks a row without a support boolean to check: code 34, whose two
        // names are both the plain OCT_34.
        if (c.desc_bool < 0) continue;
        // The boolean's name is built from the debug name: SERIES_25_OHM_CAL becomes
        // SUPPORTS_SERIES_25_OHM_CAL_OCT, which must be found as 23. Renaming a termination in one
        // table without the other breaks this link.
        const std::string support = std::string("SUPPORTS_") + c.debug + "_OCT";
        EXPECT_EQ(bools.find(support), c.desc_bool) << support;
        EXPECT_TRUE(bools.is_named(c.desc_bool)) << support;
    }
}

} // namespace
