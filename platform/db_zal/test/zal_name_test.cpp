/*
 * Checks that one name is reached by path, by id and through the name manager, that bus bits share
 * a group, and that a namespace takes its names with it when it goes. Each test builds its own
 * ZAL_FIXTURE, but the name manager is process-wide. That is why results can still be asked of it
 * after a fixture has been destroyed. The last test needs a child process, because what it checks
 * happens during exit.
 */
#include "zal_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ZalInstanceName, PathsDepthsAndLookups)
{
    ZAL_FIXTURE f;
    ZAL_INSTANCE_NAME* root = f.ns->get_root();
    struct CASE {
        ZAL_INSTANCE_NAME* name;
        const char* short_path;
        const char* full_path;
        int depth;
    } cases[] = {
        {root, "top", "top", 0},
        {f.cnt, "cnt", "top|cnt", 1},
        {f.q[3], "cnt|q[3]", "top|cnt|q[3]", 2},
        {f.pin_a, "io|pin_a", "top|io|pin_a", 2},
    };
    // A short path leaves out the root, so "cnt|q[3]" stands for "top|cnt|q[3]"; the root alone
    // keeps its own name.
    for (const CASE& c : cases) {
        EXPECT_EQ(c.name->get_short_hpath(), c.short_path);
        EXPECT_EQ(c.name->get_hierarchy_path(), c.full_path);
        EXPECT_EQ(c.name->get_hierarchy_depth(), c.depth);
        EXPECT_EQ(f.ns->get_instance_name(c.short_path), c.name);
        EXPECT_EQ(f.ns->get_instance_name(c.name->get_id()), c.name);
        EXPECT_EQ(zal_get_current_name_mgr()->get_iname(c.name->get_id()), c.name);
    }
    // A path can be taken relative to an enclosing name; passing true keeps that name in front.
    EXPECT_EQ(f.q[3]->get_hierarchy_path(f.cnt), "q[3]");
    EXPECT_EQ(f.q[3]->get_hierarchy_path(f.cnt, true), "cnt|q[3]");
    EXPECT_EQ(root->find_in_descendants("top|io|pin_a"), f.pin_a);
    EXPECT_EQ(f.cnt->find_in_descendants("q[1]"), f.q[1]);
    EXPECT_EQ(root->find_in_descendants("io|nothing"), nullptr);
    EXPECT_EQ(ZAL_HPATH::remove_base_hpath("top|io|pin_a", "top|io"), "pin_a");
    // A base is removed at whole levels only: "top|io" matches the first characters of
    // "top|iox|pin_a", yet the path comes back unchanged.
    EXPECT_EQ(ZAL_HPATH::remove_base_hpath("top|iox|pin_a", "top|io"), "top|iox|pin_a");
}

TEST(ZalInstanceName, BusGroupsFlagsAndSynthesizedNames)
{
    ZAL_FIXTURE f;
    // The fixture never asks for "cnt|q"; making the bits brought the group into being.
    ZAL_INSTANCE_NAME* group = f.q[2]->get_group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group, f.q[0]->get_group());
    EXPECT_EQ(f.q[2]->get_bus_index(), 2);
    EXPECT_EQ(group->get_short_hpath(), "cnt|q");
    EXPECT_EQ(f.ns->get_instance_name("cnt|q"), group);
    EXPECT_EQ(f.cnt->get_group(), nullptr);
    EXPECT_EQ(f.cnt->get_children().size(), 4u); // the group is not a child

    ZAL_INSTANCE_NAME_FLAG flag;
    flag.set_flag(ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN);
    // The two pin directions exclude each other, so setting input clears the output flag set just
    // before.
    flag.set_input_pin(true);
    EXPECT_TRUE(flag.test_flag(ZAL_INSTANCE_NAME_FLAG::INPUT_PIN));
    EXPECT_FALSE(flag.test_flag(ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN));

    ZAL_INSTANCE_NAME* inv = f.q[0]->create_synthesized_name("_INV");
    EXPECT_TRUE(inv->check_flag(ZAL_INSTANCE_NAME_FLAG::SYNTHESIZED));
    EXPECT_EQ(f.q[0]->find_synthesized_name("_INV"), inv);
    EXPECT_EQ(f.q[0]->create_synthesized_name("_INV"), inv);
    // Passing true asks for a new name even though "_INV" is taken, and a number is added to keep
    // the two apart.
    ZAL_INSTANCE_NAME* fresh = f.q[0]->create_synthesized_name("_INV", true);
    EXPECT_EQ(fresh->get_name(), "_INV~1");
    // Each name counts its numbered variants on its own.
    EXPECT_EQ(inv->get_next_index(), 1);
    EXPECT_EQ(inv->get_next_index(), 2);
    EXPECT_EQ(fresh->get_next_index(), 1);
    EXPECT_LT(f.cnt->compare(f.io), 0);
    EXPECT_GT(f.q[1]->compare(f.q[0]), 0);
    EXPECT_EQ(f.q[1]->compare(f.q[1]), 0);

    // The flag is set on io but asked of pin_a, so the answer takes enclosing levels into account.
    f.io->set_flag(ZAL_INSTANCE_NAME_FLAG::EXPORTED_PARTITION);
    EXPECT_TRUE(zal_is_zlp_instance(f.pin_a));
    EXPECT_FALSE(zal_is_zlp_instance(f.q[0]));
}

TEST(ZalNamespace, NameManagerAndCapInstance)
{
    // Kept outside the block so the id can still be looked up once the fixture is gone.
    uint32_t id;
    {
        ZAL_FIXTURE f;
        id = f.pin_a->get_id();
        ZAL_NAME_MGR* mgr = zal_get_current_name_mgr();
        mgr->open_cap_inst(f.ns.get());
        EXPECT_EQ(mgr->get_cap_inst(), f.ns.get());
        EXPECT_GT(mgr->get_next_iname_id(), id);
        // The root, then cnt and io, then pin_a, then four bits make 8; the group "cnt|q" is not
        // counted.
        EXPECT_EQ(f.ns->get_names().size(), 1u + 2u + 1u + 4u);
        EXPECT_EQ(zal_get_global_namespace(), f.ns.get());
        ZAL_SOURCE_FILE* lib = f.ns->add_source_file("lib/fifo.v");
        lib->set_flag(12);
        EXPECT_EQ(f.ns->find_source_file("lib/fifo.v"), lib);
        EXPECT_TRUE(lib->test_flag(12));
        EXPECT_FALSE(lib->test_flag(11));
        EXPECT_EQ(f.ns->find_source_file("top.v"), nullptr);
    }
    // A deleted namespace leaves no name and no current instance behind.
    EXPECT_EQ(zal_get_current_name_mgr()->get_iname(id), nullptr);
    EXPECT_EQ(zal_get_current_name_mgr()->get_cap_inst(), nullptr);
}

namespace {
// Made empty when the program loads, before the name registry exists, so at
// exit it goes after the registry would have gone.
std::unique_ptr<ZAL_NAMESPACE> g_held_until_exit;
} // namespace

// A compile that stops with an internal error leaves through exit while
// process-wide objects still hold namespaces: their release must still find
// the registry.
TEST(ZalNamespace, NamesHeldByProcessWideObjectsAreReleasedSafelyAtExit)
{
    // This style runs the test program afresh for the child, so its static objects are set up from
    // the start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The holder is filled in the child only. Exit code 3 arrives only if the static destructors
    // run through; a crash there would end the child differently.
    EXPECT_EXIT(
        {
            g_held_until_exit = std::make_unique<ZAL_NAMESPACE>("held");
            g_held_until_exit->create_instance_name_from_path("a|b|c");
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
}
