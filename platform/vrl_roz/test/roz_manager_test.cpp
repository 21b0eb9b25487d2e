// The process's timing database: one netlist and one stored copy.
#include "vrl_roz/roz_manager.h"

#include "comp_zof_facade/cmp_facade.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

struct RozManagerTest : ::testing::Test {
    void SetUp() override { ROZ_MANAGER::reset(); }
    void TearDown() override { ROZ_MANAGER::reset(); }
};

namespace {

TEST_F(RozManagerTest, CreateGetAndReset)
{
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    EXPECT_EQ(manager, ROZ_MANAGER::get());
    EXPECT_EQ(manager->get_roz_netlist(), nullptr);

    CMP_FACADE cmp("proj", "/tmp", "rev");
    cmp.set_device(DEV_FAMILY_LORMA, DEV_FAMILY_TEPLOVGZ, DEV_PART_INVALID, "P1", DEV_DEVICE_INVALID);
    ROZ_NETLIST* netlist = manager->create_roz_netlist(&cmp);
    ASSERT_NE(netlist, nullptr);
    EXPECT_EQ(netlist->get_family_code(), static_cast<int>(DEV_FAMILY_TEPLOVGZ));
    EXPECT_EQ(manager->create_roz_netlist(nullptr), netlist); // the existing one
    EXPECT_EQ(manager->get_roz_netlist(), netlist);
    EXPECT_EQ(ROZ_TIMING_MODEL::create_default_timing_model(&cmp, DAT_SLOW_MODEL).get_part(), "P1");

    ASSERT_TRUE(manager->write_roz_netlist_to_disk());
    ROZ_MANAGER::reset();
    EXPECT_EQ(manager->get_roz_netlist(), nullptr);
    EXPECT_FALSE(manager->has_roz_netlist_on_disk());
    EXPECT_EQ(manager->create_roz_netlist(nullptr)->get_family_code(), 0);
}

TEST_F(RozManagerTest, WriteAndReadFromDisk)
{
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    EXPECT_FALSE(manager->write_roz_netlist_to_disk());
    EXPECT_FALSE(manager->read_roz_netlist_from_disk(true));

    ROZ_NETLIST* netlist = manager->create_roz_netlist(nullptr);
    ROZ_NODE* a = netlist->create_node("a");
    ROZ_NODE* b = netlist->create_node("b");
    const int delays[4] = {3, 4, 1, 2};
    netlist->create_edge(a, b, nullptr)->set_4_delays(delays);
    const std::string written = netlist->get_sorted_text();
    ASSERT_TRUE(manager->write_roz_netlist_to_disk());

    // Changes after the write are not in the stored copy.
    netlist->delete_edge(netlist->get_edge(0));
    const std::uint64_t generation = manager->get_roz_netlist_generation();
    ASSERT_TRUE(manager->read_roz_netlist_from_disk(true));
    EXPECT_NE(manager->get_roz_netlist_generation(), generation);
    EXPECT_EQ(manager->get_roz_netlist()->get_sorted_text(), written);
    EXPECT_TRUE(manager->has_roz_netlist_on_disk());

    // Reading again without keeping the copy uses it up.
    manager->delete_roz_netlist();
    EXPECT_EQ(manager->get_roz_netlist(), nullptr);
    ASSERT_TRUE(manager->read_roz_netlist_from_disk(false));
    EXPECT_EQ(manager->get_roz_netlist()->get_sorted_text(), written);
    EXPECT_FALSE(manager->has_roz_netlist_on_disk());
    EXPECT_FALSE(manager->read_roz_netlist_from_disk(true));
    EXPECT_EQ(manager->get_roz_netlist()->get_sorted_text(), written);
}

} // namespace
