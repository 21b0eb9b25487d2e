/*
 * Checks the value utilities in two groups. The first turns numbers and words into circuit values
 * and back, and needs no device. The second asks for properties of the chip, the current part and
 * the configuration, so its tests first check the error given when nothing is set and then supply
 * a facade or a current device. Errors are compared by their text, which for a failed check is the
 * condition itself, so rewording a check in the utilities breaks these tests.
 */
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "vrl/zeb/zeb_korvel_process_model.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "zeb_test_support.h"

#include <cmath>

// The suffix is chosen so that the number before it stays at least 1 and below 1000: 1500 gives
// 1.5k and -0.02 gives -20m. Million is written meg, because m already means milli. Below the
// smallest suffix, a, the plain exponent form is used, as for 5e-20.
TEST(ZebValueUtils, NumberToSpice)
{
    struct CASE {
        double x;
        const char* text;
    } cases[] = {{1.0, "1"},      {999.0, "999"}, {1500.0, "1.5k"},   {2.5e-12, "2.5p"},  {3e6, "3meg"},
                 {-0.02, "-20m"}, {0.0, "0"},     {5e-20, "5e-20"},   {2e-18, "2a"},      {4.7e-9, "4.7n"},
                 {1e12, "1t"},    {2e9, "2g"},    {3.3e-6, "3.3u"},   {1e-15, "1f"},
                 {HUGE_VAL, "inf"}, {-HUGE_VAL, "-inf"}, {std::nan(""), "nan"}};
    for (const CASE& c : cases) EXPECT_EQ(ZEB_VALUE_UTILS::number_to_spice(c.x), c.text) << c.x;
}

TEST(ZebValueUtils, Translate)
{
    // A number may carry one scale suffix in either case, but no unit: "7F" is 7 femto, "10mil" is
    // 10 times 25.4e-6, and "5 ohm" is refused. The range is checked after scaling as well, so
    // "1e308t" is invalid although 1e308 itself fits, and a number too small for a double is
    // invalid rather than 0.
    struct CASE {
        const char* text;
        // The numeric value of the kind: -1 is invalid, 0 open, 1 short, 2 a number, and 3 to 6
        // are the words that follow another quantity.
        int kind;
        double number;
    } cases[] = {
        {"  50  ", 2, 50},  {"1.5k", 2, 1500},  {"3MEG", 2, 3e6},     {"3x", 2, 3e6},     {"10mil", 2, 2.54e-4},
        {"1e-3", 2, 0.001}, {"-2", 2, -2},      {"+4.5E+2", 2, 450},  {"2a", 2, 2e-18},   {"7F", 2, 7e-15},
        {"Half VCCIO", 3, 0}, {"vccio", 4, 0}, {"OPEN", 0, 0},        {"short", 1, 0},    {"half signal swing", 5, 0},
        {"drive strength", 6, 0},
        {"", -1, 0},        {"abc", -1, 0},     {"1q", -1, 0},        {"1.2.3", -1, 0},   {"1e", -1, 0},
        {"5 ohm", -1, 0},   {"--1", -1, 0},     {"1..5", -1, 0},      {"e5", -1, 0},
        // Out of the range of a double.
        {"1e400", -1, 0},   {"-1e400", -1, 0},  {"1e308t", -1, 0},    {"1e-400", -1, 0},
    };
    for (const CASE& c : cases) {
        const ZEB_VALUE v = ZEB_VALUE_UTILS::translate(c.text);
        EXPECT_EQ(v.get_type(), c.kind) << c.text;
        // The number is compared only for the numeric kind, with a relative tolerance, since
        // applying a suffix can round.
        if (c.kind == 2) {
            EXPECT_NEAR(double(v), c.number, std::fabs(c.number) * 1e-12) << c.text;
        }
    }
    // Every number the SPICE form prints reads back.
    for (double x : {2e-18, 4.7e-9, 1500.0, -0.02, 3e6})
        EXPECT_NEAR(double(ZEB_VALUE_UTILS::translate(ZEB_VALUE_UTILS::number_to_spice(x))), x, std::fabs(x) * 1e-5);
}

TEST(ZebValueUtils, Stringify)
{
    struct CASE {
        ZEB_VALUE value;
        const char* text;
    } cases[] = {{ZEB_VALUE(1500.0), "1.5k"},
                 {ZEB_VALUE(ZEB_VALUE::TRACK_HALF_SIGNAL_SWING), "HALF SIGNAL SWING"},
                 {ZEB_VALUE(ZEB_VALUE::TRACK_HALF_VCCIO), "HALF VCCIO"},
                 {ZEB_VALUE(ZEB_VALUE::TRACK_FULL_VCCIO), "VCCIO"},
                 {ZEB_VALUE(ZEB_VALUE::OPEN), "OPEN"},
                 {ZEB_VALUE(ZEB_VALUE::SHORT), "SHORT"},
                 {ZEB_VALUE(), "INVALID"}};
    for (const CASE& c : cases) EXPECT_EQ(c.value.stringify(), c.text);
    // An invalid value prints as a word, but drive strength matching has no text form and ends in
    // an internal error.
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_VALUE(ZEB_VALUE::DRIVE_STRENGTH_MATCHING).stringify(); }),
              "Illegal value for circuit element");
}

TEST_F(ZebTest, FacadeQueries)
{
    EXPECT_EQ(ZEB_VALUE_UTILS::get_facade(), nullptr);
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_VALUE_UTILS::get_max_junction_temperature(); }),
              "Cannot get maximum junction temperature");
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_VALUE_UTILS::get_min_junction_temperature(); }),
              "Cannot get minimum junction temperature");
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_VALUE_UTILS::get_nominal_core_voltage(); }),
              "Cannot get nominal core voltage");
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_VALUE_UTILS::get_chip_entry(nullptr); }), "facade != NULL");

    // A guard whose destructor removes the fake environment even when an ASSERT leaves the test
    // early. It is declared before the environment is made, so it covers a failed creation too.
    struct ENVIRONMENT {
        ~ENVIRONMENT() { zof_destroy_fake_fitter_environment(); }
    } environment;
    CMP_FACADE* facade = zof_create_fake_fitter_environment("KVS10", nullptr);
    ASSERT_NE(facade, nullptr);
    // The temperature and voltage queries that failed above take the chip from this facade.
    ZEB_VALUE_UTILS::set_facade(facade);
    KRB_CHIP_DB_ENTRY* chip = ZEB_VALUE_UTILS::get_chip_entry(facade);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_atom_netlist(facade), chip->get_atom_netlist());
    EXPECT_EQ(ZEB_VALUE_UTILS::get_max_junction_temperature(), 85);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_min_junction_temperature(), 0);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_nominal_core_voltage(), 900);
    chip->set_setting("max_junction_temperature", 100);

    // With a facade the model reads the chip entry's junction temperature,
    // unless the timing part differs from the part.
    zeb_make_current("KVS10");
    const ZEB_KORVEL_PROCESS_MODEL model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    // The model was built for 85 degrees but answers 100, the value just written to the chip
    // entry.
    EXPECT_EQ(model.get_max_junction_temperature(), ZEB_TEMPERATURE_100C);
    chip->set_setting("max_junction_temperature", 70);
    // The model answers with one of its fixed temperatures, and 70 matches none of them.
    EXPECT_EQ(zeb_internal_error_of([&] { model.get_max_junction_temperature(); }), "Temperature is not defined");
    chip->set_part_enum_for_timing(DEV_PART_MANAGER().find_part("MDS20"));
    EXPECT_EQ(model.get_max_junction_temperature(), ZEB_TEMPERATURE_100C); // MDS20 is industrial
}

TEST_F(ZebTest, DeviceQueries)
{
    // Must come before any part is made current.
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_VALUE_UTILS::get_family(); }), "current_device != nullptr");
    zeb_make_current("MDS20");
    EXPECT_EQ(ZEB_VALUE_UTILS::get_family(), DEV_FAMILY_MIRADONTE);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_speed(), DEV_SPEED_1);
    // The package sits between the device name and the speed grade.
    zeb_make_current(zeb_register_variant("KVR10F39I1.json"));
    // Taking the device name KVR10 and the grade I1 off the part name leaves F39.
    EXPECT_EQ(ZEB_VALUE_UTILS::get_package_name(), "F39");
    zeb_make_current(zeb_register_variant("KVX435F39C1.json"));
    EXPECT_EQ(ZEB_VALUE_UTILS::get_package_name(), "F39");
    // No grade letter after the device name.
    zeb_make_current("KVS10");
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_VALUE_UTILS::get_package_name(); }), "speedgrade_location >= 0");

    EXPECT_FALSE(ZEB_VALUE_UTILS::is_customer_release());
    cfg_set_value("zeb_customer_release", "on");
    // The second call sees the new value, so this switch is read on each call and no reset is
    // needed.
    EXPECT_TRUE(ZEB_VALUE_UTILS::is_customer_release());
}

TEST_F(ZebTest, PackageNameCases)
{
    // Parts whose device names the cases choose.
    const auto part = [](const std::string& name, int number, const std::string& device) {
        // Registers a small part description from memory, with only what the test needs, and
        // returns the part to make current. The names of part and device are set separately, which
        // lets a case pair them freely.
        nlohmann::json d;
        d["part"] = {{"name", name}, {"enum", number}, {"family", "KORVEL"}, {"speed_grade", "1"}};
        d["device"] = {{"name", device}, {"enum", 900 + number % 100}, {"traits", nlohmann::json::array()}};
        d["timing"] = {{"models", {"900MV_100C"}}, {"default_slow", "900MV_100C"}, {"default_fast", "900MV_100C"}};
        return DEV_PART_MANAGER().register_description(d, "memory:" + name);
    };
    struct CASE {
        const char* part;
        const char* device;
        const char* package;
    } cases[] = {
        {"KV1F39C2", "KV1", "F39"},   // last "C"
        {"KV1C3I2", "KV1", "C3"},     // a "C" at index 0 only: the first "I"
        {"KV1F17A2", "KV1", "F17"},   // no "C", no "I": the first "A"
        {"KVXF39C1", "KVX", "XF39"},  // a device name without a final digit is not searched for
    };
    int number = 9301;
    for (const CASE& c : cases) {
        // The counter gives each case its own part number, and the device number made from its
        // last two digits, 901 to 904, stays distinct as well.
        zeb_make_current(part(c.part, number++, c.device));
        EXPECT_EQ(ZEB_VALUE_UTILS::get_package_name(), c.package) << c.part;
        // The device's own name is left as it was.
        EXPECT_EQ(YUST_UTILITY::get_current_device()->get_basic_info()->get_string_data(DEV_BASIC_INFO_STRING_DEVICE_NAME),
                  c.device);
    }
}
