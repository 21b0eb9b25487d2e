// The chip entry keeps what the compile stores in it.
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A setting can be reached by its name or by its own accessor, and both must see the same stored
// value. An unknown name is answered differently on the two sides: the setter returns false, the
// getter raises an internal error.
TEST(KrbChipDbEntry, SettingsHaveDefaultsAndKnownNamesOnly)
{
    KRB_CHIP_DB_ENTRY chip;
    EXPECT_EQ(chip.get_avst_clk_reserved_mode(), 5);
    EXPECT_FALSE(chip.is_pr_pins());
    EXPECT_TRUE(chip.set_setting("pr_pins", 1));
    EXPECT_TRUE(chip.set_setting("crc_error", 1));
    EXPECT_TRUE(chip.is_crc_error());
    chip.clear_crc_error();
    EXPECT_FALSE(chip.is_crc_error());
    EXPECT_TRUE(chip.is_pr_pins());
    chip.set_data0_reserved_mode(0);
    EXPECT_EQ(chip.get_data0_reserved_mode(), 0);
    EXPECT_FALSE(chip.set_setting("no_such_setting", 1));
    EXPECT_THROW(chip.get_setting("no_such_setting"), MSG_INTERNAL_ERROR_EXCEPTION);
    chip.set_sdm_io_usage(3, "SDM_IO3 as user I/O");
    EXPECT_TRUE(chip.is_sdm_io_user_request(3));
    EXPECT_FALSE(chip.is_sdm_io_user_request(-1));
    EXPECT_EQ(chip.get_sdm_io_usage(4), "");
}

TEST(KrbChipDbEntry, PowerVoltagesAndTiles)
{
    KRB_CHIP_DB_ENTRY chip;
    chip.set_power_region_voltage(2, 1, 0.9, -1);
    // Replaces the 0.9 recorded just before for the same region; with the record for 5 that leaves
    // two entries.
    chip.set_power_region_voltage(2, 1, 0.8, -1);
    chip.set_power_region_voltage(5, 0, 1.8, 3);
    ASSERT_EQ(chip.get_power_supply_voltages().size(), 2u);
    EXPECT_DOUBLE_EQ(chip.get_power_supply_voltages()[0].voltage, 0.8);

    // Pin voltages and unused-pad configurations are recorded by index; a
    // later record replaces an earlier one.
    chip.set_voltage_at_pin(12, 18);
    chip.set_voltage_at_pin(3, 24);
    chip.set_voltage_at_pin(12, 25);
    chip.set_config_at_unused_pad(7, 2);
    EXPECT_EQ(chip.get_voltages_at_pins(), (std::map<int, int>{{3, 24}, {12, 25}}));
    EXPECT_EQ(chip.get_voltage_at_pin(4), -1);
    EXPECT_EQ(chip.get_configs_at_unused_pads(), (std::map<int, int>{{7, 2}}));
    EXPECT_EQ(chip.get_config_at_unused_pad(8), -1);

    EXPECT_EQ(chip.get_pwr_tile_setting_info(), nullptr);
    KRB_PWR_TILE_SETTING_INFO* tiles = chip.init_pwr_tile_setting_info_if_needed(4);
    // The count matters only at the first call. Asking for 9 returns the existing object with 4
    // tiles, which is why tile 4 is out of range at the end of the test.
    EXPECT_EQ(chip.init_pwr_tile_setting_info_if_needed(9), tiles);
    tiles->set_tile_setting(1, KRB_PWR_TILE_SETTING_LOW_POWER);
    tiles->set_tile_constrained(1, true);
    tiles->set_tile_setting(1, KRB_PWR_TILE_SETTING_LOW_POWER);  // unchanged: allowed
    EXPECT_THROW(tiles->set_tile_setting(1, KRB_PWR_TILE_SETTING_MEDIUM), MSG_INTERNAL_ERROR_EXCEPTION);
    tiles->set_global_setting(KRB_PWR_TILE_SETTING_HIGH_SPEED);
    tiles->set_tile_setting(2, KRB_PWR_TILE_SETTING_MEDIUM);  // ignored while device-wide
    EXPECT_EQ(tiles->get_tile_setting(1), KRB_PWR_TILE_SETTING_HIGH_SPEED);
    // Lifting the device-wide setting shows the per-tile values kept beneath it. Tile 1 is
    // LOW_POWER again, while tile 2 has its initial HIGH_SPEED, because its MEDIUM request was
    // dropped and not deferred.
    tiles->set_global_setting(KRB_PWR_TILE_SETTING_INVALID);
    EXPECT_EQ(tiles->get_tile_setting(1), KRB_PWR_TILE_SETTING_LOW_POWER);
    EXPECT_EQ(tiles->get_tile_setting(2), KRB_PWR_TILE_SETTING_HIGH_SPEED);
    tiles->set_used_tiles({0, 3});
    EXPECT_EQ(tiles->get_num_used_tiles(), 2);
    EXPECT_THROW(tiles->set_used_tiles({4}), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(KrbChipDbEntry, RoutingNetworksAndEntriesByNamespace)
{
    KRB_CHIP_DB_ENTRY chip;
    EXPECT_FALSE(chip.has_routing_information());
    KRB_CHIP_DB_ENTRY::RE_NETWORK* blc = chip.get_blc_re_network();
    int root = blc->append_root(1200);
    blc->append_child(root, 1201);
    // One network with a node is enough; the crf network is still empty here.
    EXPECT_TRUE(chip.has_routing_information());
    EXPECT_EQ(chip.get_blc_re_network()->data(blc->first_child(root)), 1201);
    EXPECT_TRUE(chip.get_crf_re_network()->empty());

    // There is no ZAL_NAMESPACE object here: the address of the chip only serves as a key. The
    // test holds only while the entry functions compare this pointer and do not read through it.
    const auto* ns = reinterpret_cast<const ZAL_NAMESPACE*>(&chip);
    EXPECT_EQ(KRB_CMP_ENTRY::get_db_entries(ns), nullptr);
    KRB_DB_ENTRIES* entries = KRB_CMP_ENTRY::create_db_entries(ns);
    EXPECT_EQ(KRB_CMP_ENTRY::create_db_entries(ns), entries);
    EXPECT_EQ(KRB_CMP_ENTRY::get_db_entries_no_update(ns), entries);
    EXPECT_NE(entries->get_chip_db_entry(), nullptr);
    // After this call `entries` must not be used again; a lookup by the same key gives null.
    KRB_CMP_ENTRY::destroy_db_entries(ns);
    EXPECT_EQ(KRB_CMP_ENTRY::get_db_entries(ns), nullptr);

    EXPECT_EQ(chip.get_netsounder_info(), nullptr);
    KRB_NETSOUNDER_INFO* info = chip.initialize_netsounder_info();
    // A fresh info reports -1 and not 0 while no names have been saved.
    EXPECT_EQ(info->get_num_unused_pins(), -1);
    info->m_saved_unused_pin_names = {"p1", "p2"};
    info->set_unused_pins_saved(true);
    std::string names[3];
    // The array has room for 3 names but 2 are saved, and the result is the number delivered.
    EXPECT_EQ(info->get_unused_pins(3, names), 2);
    EXPECT_EQ(names[1], "p2");
    chip.clear_netsounder_info();
    EXPECT_EQ(chip.get_netsounder_info(), nullptr);
}

} // namespace
