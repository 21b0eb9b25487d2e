// The voltage database and the device-resource questions, answered from
// the shipped part descriptions.
#include "db_hep_dev/hep_dev_resource_util.h"
#include "db_hep_dev/hep_voltage_util.h"

#include "comp_zof_facade/cmp_facade.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

namespace {

class HepDevSupply : public ::testing::Test {
protected:
    void TearDown() override { YUST_UTILITY::set_current_device(nullptr); }

    static DEV_PART_ENUM part(const char* name) { return DEV_PART_MANAGER().find_part(name); }
};

TEST_F(HepDevSupply, VoltageTableOfBothFamiliesAndTheirMigrationParts)
{
    const auto VCC = DEV_POWER_SUPPLY_VCC;
    const auto S6 = static_cast<DEV_POWER_SUPPLY_ENUM>(6), S7 = static_cast<DEV_POWER_SUPPLY_ENUM>(7),
               S8 = static_cast<DEV_POWER_SUPPLY_ENUM>(8), S9 = static_cast<DEV_POWER_SUPPLY_ENUM>(9);
    const auto CORE = DEV_POWER_REGION_CORE, IO = DEV_POWER_REGION_IO;
    struct CASE {
        const char* part;
        DEV_POWER_SUPPLY_ENUM supply;
        DEV_POWER_REGION_ENUM region;
        int bank;
        int mv;
    } cases[] = {
        {"KVS10", VCC, CORE, 0, 900},  {"KVS10", S6, CORE, 2, 1800},  {"KVS10", S8, IO, 0, 1800},
        {"KVS10", S8, IO, 3, 2500},     // bank 3B has a level of its own
        {"KVS10", VCC, IO, 0, -1},      // no such region for the supply
        {"KVS10", S9, IO, 0, -1},       // a supply the part does not define
        {"MDS20", VCC, CORE, 0, 850},  {"MDS20", S9, IO, 4, 1800},   {"MDS20", S9, IO, 0, -1},
        // The supply that differs by part within each migration pair.
        {"KVS10", S7, CORE, 0, 900},   {"KVS12", S7, CORE, 0, 950},  {"MDS20", S7, CORE, 0, 850},
        {"MDS24", S7, CORE, 0, 900},   {"KVS12", VCC, CORE, 0, 900},
    };
    for (const CASE& c : cases) {
        DEV_PART_ENUM p = part(c.part);
        ASSERT_NE(p, DEV_PART_INVALID) << c.part;
        std::string label = std::string(c.part) + " supply " + std::to_string(c.supply) + " bank " + std::to_string(c.bank);
        EXPECT_EQ(HEP_VOLTAGE_UTIL::get_voltage_for_migration_device(p, c.supply, c.region, c.bank), c.mv) << label;
        // The compile's own part answers alike, by facade or as the current device.
        CMP_FACADE facade("p", ".", "r");
        facade.set_device(DEV_PART_MANAGER().get_family_of(p), DEV_PART_MANAGER().get_family_of(p), p, c.part,
                          DEV_PART_MANAGER().get_device_of(p));
        EXPECT_EQ(HEP_VOLTAGE_UTIL::get_voltage(&facade, c.supply, c.region, c.bank), c.mv) << label;
        ASSERT_TRUE(YUST_UTILITY::create_device(p));
        EXPECT_EQ(HEP_VOLTAGE_UTIL::get_voltage(nullptr, c.supply, c.region, c.bank), c.mv) << label;
    }
    EXPECT_EQ(HEP_VOLTAGE_UTIL::get_voltage_for_migration_device(static_cast<DEV_PART_ENUM>(3), VCC, CORE, 0), -1);
    YUST_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(HEP_VOLTAGE_UTIL::get_voltage(nullptr, VCC, CORE, 0), -1);
}

TEST_F(HepDevSupply, ConfigurationLevelsAndDefaultStandards)
{
    bool supported[DEV_VOLTAGE_MAX];
    EXPECT_FALSE(HEP_DEV_RESOURCE_UTIL::find_configuration_device_support_voltage(1, supported)); // no device
    ASSERT_TRUE(YUST_UTILITY::create_device(part("KVS10")));
    ASSERT_TRUE(HEP_DEV_RESOURCE_UTIL::find_configuration_device_support_voltage(2, supported));
    for (int v = 0; v < DEV_VOLTAGE_MAX; ++v)
        EXPECT_EQ(supported[v], v == DEV_VOLTAGE_1_8V || v == DEV_VOLTAGE_3_0V) << v;
    EXPECT_FALSE(HEP_DEV_RESOURCE_UTIL::find_configuration_device_support_voltage(7, supported)); // unknown mode

    const DEV_PAD_INFO* pads = YUST_UTILITY::get_current_device()->get_pad_info();
    int by_voltage[DEV_VOLTAGE_MAX];
    for (int& s : by_voltage) s = 1;
    ASSERT_TRUE(HEP_DEV_RESOURCE_UTIL::read_default_iostd_for_voltage(pads, by_voltage));
    EXPECT_EQ(by_voltage[DEV_VOLTAGE_1_8V], 12);
    EXPECT_EQ(by_voltage[DEV_VOLTAGE_3_0V], 5);
    EXPECT_EQ(by_voltage[DEV_VOLTAGE_3_3V], 1); // left alone
    EXPECT_FALSE(HEP_DEV_RESOURCE_UTIL::read_default_iostd_for_voltage(nullptr, by_voltage));
}

TEST_F(HepDevSupply, TwoDimensionalFeatureOfDefaultDescriptors)
{
    // A small pad table: two descriptors of one standard, the default one
    // with a feature row, and a second standard without it.
    DEV_PAD_INFO pads;
    DEV_IO_STANDARD_DESC* def = pads.add_io_standard_desc("A", static_cast<DEV_IO_STANDARD_ENUM>(12));
    def->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, true);
    def->set_2d_int_data(11, {{3, 1}});
    DEV_IO_STANDARD_DESC* variant = pads.add_io_standard_desc("A2", static_cast<DEV_IO_STANDARD_ENUM>(12));
    variant->set_2d_int_data(11, {{3}, {4}}); // not a default: its shape is not checked
    DEV_IO_STANDARD_DESC* other = pads.add_io_standard_desc("B", static_cast<DEV_IO_STANDARD_ENUM>(14));
    other->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, true);
    pads.finish();

    EXPECT_TRUE(HEP_DEV_RESOURCE_UTIL::is_2d_int_enum_defined_in_some_io_standard(&pads, 11));
    EXPECT_FALSE(HEP_DEV_RESOURCE_UTIL::is_2d_int_enum_defined_in_some_io_standard(&pads, 10));

    int table[DEV_IO_STANDARD_MAX];
    ASSERT_TRUE(HEP_DEV_RESOURCE_UTIL::get_iostd_2d_int_valid_array_default_feature(&pads, 4, table, 11, 1));
    EXPECT_EQ(table[12], 3);
    EXPECT_EQ(table[14], -1);
    // A default row longer than allowed is refused.
    EXPECT_FALSE(HEP_DEV_RESOURCE_UTIL::get_iostd_2d_int_valid_array_default_feature(&pads, 1, table, 11, 1));
}

} // namespace
