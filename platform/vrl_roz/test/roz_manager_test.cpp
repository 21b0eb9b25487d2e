// The process's timing database: one netlist and one stored copy.
#include "vrl_roz/roz_manager.h"

#include "comp_zof_facade/cmp_facade.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <vector>

// The manager is shared by the whole process, so each test starts from a reset one and leaves no
// netlist or stored copy to the next.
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
    // The family code is the second family given to set_device, not the first.
    EXPECT_EQ(netlist->get_family_code(), static_cast<int>(DEV_FAMILY_TEPLOVGZ));
    EXPECT_EQ(manager->create_roz_netlist(nullptr), netlist); // the existing one
    EXPECT_EQ(manager->get_roz_netlist(), netlist);
    EXPECT_EQ(ROZ_TIMING_MODEL::create_default_timing_model(&cmp, DAT_SLOW_MODEL).get_part(), "P1");

    ASSERT_TRUE(manager->write_roz_netlist_to_disk());
    // Reset drops the stored copy as well as the current netlist. The manager itself stays, so the
    // pointer fetched earlier is used again afterwards.
    ROZ_MANAGER::reset();
    EXPECT_EQ(manager->get_roz_netlist(), nullptr);
    EXPECT_FALSE(manager->has_roz_netlist_on_disk());
    // Without a facade there is no device to ask, and the family code is 0.
    EXPECT_EQ(manager->create_roz_netlist(nullptr)->get_family_code(), 0);
}

TEST_F(RozManagerTest, WriteAndReadFromDisk)
{
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    // With no netlist there is nothing to write, and with nothing stored there is nothing to read;
    // both calls report it by returning false.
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
    // The generation is taken after the edge is deleted, so a difference later can only come from
    // the read replacing the netlist.
    const std::uint64_t generation = manager->get_roz_netlist_generation();
    ASSERT_TRUE(manager->read_roz_netlist_from_disk(true));
    EXPECT_NE(manager->get_roz_netlist_generation(), generation);
    // The edge deleted after the write is back, because the read brings in the stored state and
    // not the edited one.
    EXPECT_EQ(manager->get_roz_netlist()->get_sorted_text(), written);
    EXPECT_TRUE(manager->has_roz_netlist_on_disk());

    // Reading again without keeping the copy uses it up.
    manager->delete_roz_netlist();
    EXPECT_EQ(manager->get_roz_netlist(), nullptr);
    ASSERT_TRUE(manager->read_roz_netlist_from_disk(false));
    EXPECT_EQ(manager->get_roz_netlist()->get_sorted_text(), written);
    EXPECT_FALSE(manager->has_roz_netlist_on_disk());
    // The copy was used up, so this read fails, and the check below shows that a failed read
    // leaves the current netlist in place.
    EXPECT_FALSE(manager->read_roz_netlist_from_disk(true));
    EXPECT_EQ(manager->get_roz_netlist()->get_sorted_text(), written);
}

// The last write of a compile hands the netlist over: the stored one is the
// same object, replacing an earlier copy, and no netlist is current after it.
TEST_F(RozManagerTest, MoveToDisk)
{
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    EXPECT_FALSE(manager->move_roz_netlist_to_disk());
    EXPECT_FALSE(manager->has_roz_netlist_on_disk());

    ROZ_NETLIST* netlist = manager->create_roz_netlist(nullptr);
    netlist->create_node("old");
    // This earlier copy holds only the node "old". The move below must replace it with the netlist
    // that also has a, b and their edge.
    ASSERT_TRUE(manager->write_roz_netlist_to_disk());
    netlist->create_edge(netlist->create_node("a"), netlist->create_node("b"), nullptr);
    const std::string written = netlist->get_sorted_text();
    const std::uint64_t generation = manager->get_roz_netlist_generation();
    ASSERT_TRUE(manager->move_roz_netlist_to_disk());
    EXPECT_EQ(manager->get_roz_netlist(), nullptr);
    EXPECT_NE(manager->get_roz_netlist_generation(), generation);
    // The same pointer comes back from the store, so callers may go on using the object after the
    // move, though it is no longer the current netlist.
    EXPECT_EQ(manager->get_roz_netlist_on_disk(), netlist);
    EXPECT_EQ(netlist->get_sorted_text(), written);
    EXPECT_FALSE(manager->move_roz_netlist_to_disk()) << "nothing current to move";
    EXPECT_EQ(manager->get_roz_netlist_on_disk(), netlist);

    // Reading makes a netlist current again after a move, with the text it had when it was handed
    // over.
    ASSERT_TRUE(manager->read_roz_netlist_from_disk(true));
    EXPECT_EQ(manager->get_roz_netlist()->get_sorted_text(), written);
}

} // namespace

// Corner by corner: a corner's delays go into the stored copy, and the
// corner unloaded from memory comes back under its own internal corner.
TEST_F(RozManagerTest, CornersWrittenToDiskAndUnloaded)
{
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    ROZ_TIMING_MODEL slow(DAT_SLOW_MODEL, "P1");
    ROZ_TIMING_MODEL fast(DAT_FAST_MODEL, "P1");
    EXPECT_FALSE(manager->write_roz_corners_to_disk({slow})) << "no netlist";
    ROZ_NETLIST* netlist = manager->create_roz_netlist(nullptr);
    ROZ_CORNER_MANAGER* corners = netlist->get_corner_manager();
    const int s = corners->insert_corner(slow, netlist);
    ROZ_EDGE* edge = netlist->create_edge(netlist->create_node("a"), netlist->create_node("b"), nullptr);
    const int slow_delays[4] = {30, 40, 10, 20};
    edge->set_4_delays_for_corner(s, slow_delays);
    // A corner can only be added to a netlist that is already stored, so this fails although the
    // corner is loaded in memory.
    EXPECT_FALSE(manager->write_roz_corners_to_disk({slow})) << "nothing stored yet";
    ASSERT_TRUE(manager->write_roz_netlist_to_disk());

    // The fast corner is annotated after the netlist was stored.
    const int f = corners->insert_corner(fast, netlist);
    const int fast_delays[4] = {15, 16, 5, 6};
    edge->set_4_delays_for_corner(f, fast_delays);
    // The pointer is kept across the corner write below: the stored netlist is updated in place,
    // not replaced by a new one.
    const ROZ_NETLIST* stored = manager->get_roz_netlist_on_disk();
    EXPECT_FALSE(stored->get_corner_manager()->has_corner(fast));
    ASSERT_TRUE(manager->write_roz_corners_to_disk({fast}));
    // The number is looked up in the stored netlist's own corner manager. f belongs to the netlist
    // in memory and need not be the same number there.
    const int stored_fast = stored->get_corner_manager()->get_internal_corner(fast);
    ASSERT_GE(stored_fast, 0);
    int read[4];
    stored->get_edge(0)->get_4_delays_for_corner(stored_fast, read);
    EXPECT_EQ(std::vector<int>(read, read + 4), std::vector<int>(fast_delays, fast_delays + 4));

    // Unloading the current corner hands over to the next one still loaded.
    ASSERT_TRUE(corners->change_corner(fast));
    EXPECT_TRUE(corners->erase_corner(fast));
    // A corner already erased can be neither erased again nor made current, and the failed change
    // leaves s current.
    EXPECT_FALSE(corners->erase_corner(fast));
    EXPECT_FALSE(corners->has_corner(fast));
    EXPECT_FALSE(corners->change_corner(fast));
    EXPECT_EQ(corners->get_current_internal_corner(), s);
    EXPECT_EQ(corners->get_loaded_timing_models().size(), 1u);
    EXPECT_TRUE(manager->write_roz_corners_to_disk({fast})) << "an unloaded corner is skipped";
    EXPECT_TRUE(corners->erase_corner(slow));
    EXPECT_EQ(corners->get_current_model(), nullptr);
    // Both corners return in the opposite order to their first insertion and still get their old
    // numbers. Delays on the edges are filed by that number, so a new one would point at the wrong
    // corner's delays.
    EXPECT_EQ(corners->insert_corner(fast, netlist), f);
    EXPECT_EQ(corners->get_current_internal_corner(), f);
    EXPECT_EQ(corners->insert_corner(slow, netlist), s);
    EXPECT_EQ(corners->get_loaded_timing_models().size(), 2u);
}
