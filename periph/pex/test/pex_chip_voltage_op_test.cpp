// The chip voltage operation: voltages of the bank-fed power pins and the
// check of the configuration voltage level.
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_io_entry_points.h"
#include "periph/pex/pex_chip_voltage_op.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "pex_io_test_world.h"
#include "h/veltrim_source_dir.h"
#include "vlg_dev/dev_migration_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace {

constexpr int PEX_TV_MODE = 9;  // "AS x4"
constexpr int PEX_TV_OTHER_MODE = 8;
constexpr int PEX_TV_SE = 5;  // the chip's default standard, VCCIO 12

std::string pex_tv_voltage(int v) { return kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(v)); }

// Banks named "B0", "B1", ... with the VCCIO values given (one value: the
// bank's VCCIO is set), and package pins fed by them.
struct PEX_CV_WORLD : PEX_IO_TEST_WORLD {
    KRB_CHIP_DB_ENTRY chip;
    ZUD_DEVICE zud;

    explicit PEX_CV_WORLD(const std::vector<std::vector<int>>& banks, DEV_FAMILY_ENUM family = DEV_FAMILY_KORVEL)
        : PEX_IO_TEST_WORLD(family)
    {
        device.add_standard(PEX_TV_SE, 12);
        std::vector<std::string> names;
        for (size_t i = 0; i < banks.size(); ++i) {
            names.push_back("B" + std::to_string(i));
            ZUD_LOCATION* bank = zud.create_location(ZUD_SYMBOL::use("IO_BANK"), names.back());
            std::vector<ZUD_SYMBOL> values;
            for (int v : banks[i]) values.push_back(ZUD_SYMBOL::use(pex_tv_voltage(v)));
            bank->add_resource(ZUD_RESOURCE::create_option(ZUD_SYMBOL::use("VCCIO"), values, 0), true);
        }
        device.pads().set_bool_data(2, true); // no shared VREF pins
        device.pads().set_int_data(DEV_PAD_INFO_INT_IO_BANK_COUNT, static_cast<int>(banks.size()));
        device.pads().set_vec_string_data(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES, names);
        chip.set_setting("default_io_standard", PEX_TV_SE);
        chip.set_setting("programming_mode", PEX_TV_MODE);
    }
    // A package pin with the flag (or the supply type, flag < 0) over the banks.
    void add_pin(int flag, const std::vector<int>& banks, int supply = -1)
    {
        DEV_DATA* pin = device.pkg().add_pin("P" + std::to_string(device.pkg().get_number_of_pins()), {});
        if (flag >= 0) pin->set_bool_data(flag, true);
        if (supply >= 0) pin->set_int_data(DEV_PIN_INT_SUPPLY_TYPE, supply);
        if (banks.size() == 1) pin->set_int_data(DEV_PIN_INT_IO_BANK_ID, banks.front());
        if (banks.size() > 1) pin->set_vec_int_data(DEV_PIN_VEC_INT_IO_BANK_IDS, banks);
    }
    // The levels of the chip's configuration scheme and of another scheme
    // of the part (together what the configuration supply can take).
    void install(std::vector<DEV_VOLTAGE_ENUM> configuration_levels,
                 std::vector<DEV_VOLTAGE_ENUM> other_levels = {static_cast<DEV_VOLTAGE_ENUM>(16)})
    {
        device.install();
        DEV_POWER_SUPPLY_INFO* supplies = YUST_UTILITY::get_current_device()->edit_power_supply_info();
        supplies->set_configuration_voltages(PEX_TV_MODE, configuration_levels);
        if (!other_levels.empty()) supplies->set_configuration_voltages(PEX_TV_OTHER_MODE, other_levels);
    }
};

DEV_VOLTAGE_ENUM pex_tv(int v) { return static_cast<DEV_VOLTAGE_ENUM>(v); }

} // namespace

TEST(PexChipVoltage, BankFedPinVoltages)
{
    // Banks: two at 12, one at 10, two not yet set ({14, 16}).
    PEX_CV_WORLD w({{12}, {12}, {10}, {14, 16}, {14, 16}});
    w.add_pin(DEV_PIN_BOOL_IS_VCCIO, {0, 1});          // 12
    w.add_pin(DEV_PIN_BOOL_IS_VCCIO3V_IO, {2, 0, 3});  // the larger of the set ones: 12
    w.add_pin(DEV_PIN_BOOL_IS_VCCIO3V_IO, {3});        // its own bank: 16
    w.add_pin(DEV_PIN_BOOL_IS_VCCIO3V_IO, {3, 4});     // none set: the default VCCIO 12
    w.add_pin(-1, {}, 16);                             // the configuration supply
    // A VCCIO pin that also names its supply type keeps its bank's voltage
    // (the voltage database has none for it).
    w.add_pin(DEV_PIN_BOOL_IS_VCCIO, {2}, DEV_POWER_SUPPLY_VCCIO); // 10
    w.chip.set_setting("configuration_vccio_level", DEV_VOLTAGE_AUTO);
    w.install({pex_tv(12)});
    PEX_CHIP_VOLTAGE_OP op(nullptr, &w.chip, nullptr, &w.zud);
    EXPECT_TRUE(op.work());
    const std::map<int, int> expected{{0, 12}, {1, 12}, {2, 16}, {3, 12}, {4, 12}, {5, 10}};
    EXPECT_EQ(w.chip.get_voltages_at_pins(), expected);
}

TEST(PexChipVoltage, VccioPinOverBanksOfDifferentVoltages)
{
    PEX_CV_WORLD w({{12}, {10}});
    w.add_pin(DEV_PIN_BOOL_IS_VCCIO, {0, 1});
    w.install({pex_tv(12)});
    PEX_CHIP_VOLTAGE_OP op(nullptr, &w.chip, nullptr, &w.zud);
    EXPECT_EQ(internal_error_of([&] { op.set_vccio_pin_voltages(); }), "vccio == bank_vccio");
}

TEST(PexChipVoltage, ConfigurationVoltageLevel)
{
    struct CASE {
        int level;
        std::vector<DEV_VOLTAGE_ENUM> supported;
        bool strict;  // basic-information property 144
        bool ok;
        std::vector<int> messages;
        int settled;
    };
    const CASE cases[] = {
        {DEV_VOLTAGE_AUTO, {pex_tv(12)}, false, true, {}, 12},
        {DEV_VOLTAGE_AUTO, {pex_tv(12), pex_tv(16)}, false, true, {}, DEV_VOLTAGE_AUTO},
        {16, {pex_tv(12)}, false, true, {12904}, 16},
        {16, {pex_tv(12)}, true, false, {12903, 12902}, 16},
        {12, {pex_tv(12)}, true, true, {}, 12},
    };
    for (const CASE& c : cases) {
        PEX_CV_WORLD w(std::vector<std::vector<int>>{{12}});
        w.add_pin(-1, {}, 16);
        if (c.strict) w.device.basic().set_bool_data(144, true);
        w.chip.set_setting("configuration_vccio_level", c.level);
        w.install(c.supported);
        PEX_CHIP_VOLTAGE_OP op(nullptr, &w.chip, nullptr, &w.zud);
        EXPECT_EQ(op.check_configuration_voltage(&w.msgr), c.ok) << c.level;
        EXPECT_EQ(w.ids(w.msgr), c.messages) << c.level;
        EXPECT_EQ(op.configuration_voltage_checked(), c.ok) << c.level;
        if (c.strict && !c.ok) {
            EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
                      "Configuration voltage level '" + pex_tv_voltage(16) +
                          "' is not supported by the configuration scheme (AS x4)");
            EXPECT_EQ(w.msgr.get_queue().front()->get_sub_msg(0)->get_text(), "Device PEX_TEST");
            // It fails again, with or without a messenger.
            EXPECT_FALSE(op.check_configuration_voltage(nullptr));
            EXPECT_FALSE(op.work());
            continue;
        }
        // The configuration supply pin carries the settled level.
        EXPECT_TRUE(op.work());
        EXPECT_EQ(w.chip.get_voltage_at_pin(0), c.settled) << c.level;
    }
}

TEST(PexChipVoltage, ProjectLevelStepChecksOncePerCompile)
{
    for (int compile = 0; compile < 2; ++compile) {
        PEX_CV_WORLD w(std::vector<std::vector<int>>{{12}});
        w.chip.set_setting("configuration_vccio_level", 16);
        w.install({pex_tv(12)});
        PEX_CHIP_VOLTAGE_OP op(nullptr, &w.chip, nullptr, &w.zud);
        // Each compile warns once: a passed check is not run again.
        EXPECT_TRUE(op.check_configuration_voltage(&w.msgr));
        EXPECT_TRUE(op.configuration_voltage_checked());
        EXPECT_EQ(w.ids(w.msgr), std::vector<int>{12904}) << compile;
    }
}

// The configuration supply pin takes only a level the part's configuration
// schemes accept; the chip's own scheme may refuse it (a warning then).
TEST(PexChipVoltage, ConfigurationSupplyLevelMustBeSupported)
{
    struct CASE {
        int level;
        std::vector<DEV_VOLTAGE_ENUM> other_levels;
        const char* internal_error;  // null: the pin reads the level
    };
    const CASE cases[] = {
        {16, {pex_tv(16)}, nullptr},
        {16, {}, "vccpgm_supported[volt]"},
        {DEV_VOLTAGE_AUTO, {}, nullptr},
    };
    for (const CASE& c : cases) {
        PEX_CV_WORLD w(std::vector<std::vector<int>>{{12}});
        w.add_pin(-1, {}, 16);
        w.chip.set_setting("configuration_vccio_level", c.level);
        w.install({pex_tv(12), pex_tv(14)}, c.other_levels);
        PEX_CHIP_VOLTAGE_OP op(nullptr, &w.chip, nullptr, &w.zud);
        if (c.internal_error != nullptr) {
            EXPECT_EQ(internal_error_of([&] { op.work(); }), c.internal_error) << c.level;
            continue;
        }
        EXPECT_TRUE(op.work()) << c.level;
        EXPECT_EQ(w.chip.get_voltage_at_pin(0), c.level);
    }
}

TEST(PexChipVoltage, ExportedEntryPointChecksTheConfigurationVoltageOncePerCompile)
{
    // A level the strict part refuses fails the pass...
    {
        PEX_CV_WORLD w(std::vector<std::vector<int>>{{12}});
        w.add_pin(-1, {}, 16);
        w.device.basic().set_bool_data(144, true);
        w.chip.set_setting("configuration_vccio_level", 16);
        w.install({pex_tv(12)});
        EXPECT_FALSE(PEX::update_chip_voltage(nullptr, &w.chip, nullptr, &w.zud));
    }
    // ...but once a compile's check has passed, a second pass does not
    // check again.
    PEX_CV_WORLD w(std::vector<std::vector<int>>{{12}});
    w.add_pin(-1, {}, 16);
    w.device.basic().set_bool_data(144, true);
    w.chip.set_setting("configuration_vccio_level", 12);
    w.install({pex_tv(12)});
    EXPECT_TRUE(PEX::update_chip_voltage(nullptr, &w.chip, nullptr, &w.zud));
    w.chip.set_setting("configuration_vccio_level", 16);
    EXPECT_TRUE(PEX::update_chip_voltage(nullptr, &w.chip, nullptr, &w.zud));
}

namespace {

// A migration part made from the KVS12 description: its power pin J5
// carries `supply` (millivolts defined for supplies 11, 20 and 22), the part is
// of `family`, and its supply 11 is marked as not shared with another.
DEV_PART_ENUM pex_cv_migration_part(const std::string& name, int enum_value, int family, int supply)
{
    std::ifstream file(veltrim_source_dir() + "/platform/data/devices/KVS12.json");
    nlohmann::json d = nlohmann::json::parse(file);
    d["part"]["name"] = name;
    d["part"]["enum"] = enum_value;
    d["part"]["family"] = family;
    d["device"]["name"] = name + "_DIE";
    d["device"]["enum"] = enum_value;
    for (nlohmann::json& pin : d["supply"]["pins"])
        if (pin["name"] == "J5") pin["int"]["CARRIED_SUPPLY"] = supply;
    for (int s : {11, 20, 22})
        d["supply"]["voltages"].push_back({{"supply", s}, {"region", "CORE"}, {"mv", 1800}});
    d["supply"]["supplies"].push_back({{"supply", 11}, {"bool", {{"0", false}}}});
    return DEV_PART_MANAGER().register_description(d, "memory:" + name);
}

} // namespace

// A power pin whose supply the device leaves open takes its voltage from
// the migration parts; a supply that differs between them is accepted only
// in the three known cases, and any other difference stops the compile.
TEST(PexChipVoltage, SupplyDifferencesAcrossMigrationParts)
{
    const DEV_PART_ENUM a11 = pex_cv_migration_part("PEXMIG_A11", 9511, 59, 11);
    const DEV_PART_ENUM a0 = pex_cv_migration_part("PEXMIG_A0", 9512, 45, 0);
    const DEV_PART_ENUM b11 = pex_cv_migration_part("PEXMIG_B11", 9513, 7, 11);
    const DEV_PART_ENUM c20 = pex_cv_migration_part("PEXMIG_C20", 9514, 45, 20);
    const DEV_PART_ENUM c22 = pex_cv_migration_part("PEXMIG_C22", 9515, 45, 22);
    for (DEV_PART_ENUM part : {a11, a0, b11, c20, c22}) ASSERT_NE(part, DEV_PART_INVALID);
    struct CASE {
        const char* what;
        int family;                      // of the operation's device
        bool own_supply_11_unshared;     // the device's own description of supply 11
        std::vector<std::string> parts;  // migration parts, in order
        const char* error;               // "" when accepted
    };
    const CASE cases[] = {
        {"(a) family 59, supply 11 then 0, unshared on the device", 59, true, {"PEXMIG_A11", "PEXMIG_A0"}, ""},
        {"(a) without the device's mark", 59, false, {"PEXMIG_A11", "PEXMIG_A0"},
         "Inconsistent pin power supply across migration"},
        {"(a) on another family", 17, true, {"PEXMIG_A11", "PEXMIG_A0"}, "Inconsistent pin power supply across migration"},
        {"(b) 0 then 11 on a family-7 part marked unshared", 17, false, {"PEXMIG_A0", "PEXMIG_B11"}, ""},
        {"(b) 0 then 11 on a family-59 part", 45, false, {"PEXMIG_A0", "PEXMIG_A11"}, ""},
        {"(c) family 8, supplies 20 and 22", 8, false, {"PEXMIG_C20", "PEXMIG_C22"}, ""},
        {"(c) on another family", 45, false, {"PEXMIG_C20", "PEXMIG_C22"}, "Inconsistent pin power supply across migration"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PEX_CV_WORLD w({{12}}, static_cast<DEV_FAMILY_ENUM>(c.family));
        DEV_DATA* pin = w.device.pkg().add_pin("J5", {});
        pin->set_int_data(DEV_PIN_INT_SUPPLY_TYPE, 6);
        pin->set_int_data(DEV_PIN_INT_POWER_REGION, DEV_POWER_REGION_CORE);
        w.install({pex_tv(12)});
        DEV_DEVICE* device = const_cast<DEV_DEVICE*>(YUST_UTILITY::get_current_device());
        device->set_migration_info(std::make_unique<DEV_MIGRATION_INFO>(c.parts, false));
        if (c.own_supply_11_unshared)
            device->edit_power_supply_info()->edit_supply_data(static_cast<DEV_POWER_SUPPLY_ENUM>(11))->set_bool_data(0, false);
        PEX_CHIP_VOLTAGE_OP op(nullptr, &w.chip, nullptr, &w.zud);
        MSG_CAPTURE capture;
        int millivolts = 0;
        EXPECT_EQ(internal_error_of([&] { EXPECT_TRUE(op.find_migration_voltage(0, &millivolts)); }), c.error)
            << (capture.messages.empty() ? std::string() : capture.messages.front().text);
        if (*c.error != '\0') continue;
        EXPECT_EQ(millivolts, 1800);
        // Where the trace is on, it names the pin and the accepted difference.
        if (capture.has_debug("Find voltage for vertical migration start on pin J5")) {
            EXPECT_TRUE(capture.has_debug("recorded supply")) << ::testing::PrintToString(capture.debug_lines);
        }
    }
}
