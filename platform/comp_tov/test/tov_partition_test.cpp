/*
 * Exercises the partition tree, the state names, option lookup, snapshots and the merging of
 * duplicate trees. Tests that need a design build the same four-partition hierarchy through the
 * process-wide TOV_ROOT, and the fixture resets that root when the test ends. Expected values come
 * from the shape of this hierarchy and from creation order, so moving or adding a partition
 * changes several tests at once.
 */
#include "comp_tov/tov_re_network_duplicate_merger.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"

#include "db_zal/zal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// top
// +-- core           (partition "core")
// |   +-- alu        (partition "alu", reconfigurable)
// |   +-- regs
// +-- dsp            (partition "dsp", reconfigurable COTS)
struct TOV_FIXTURE {
    // Declared first because members are built in order and destroyed in reverse: the design keeps
    // a plain pointer to this namespace.
    ZAL_NAMESPACE ns{"top"};
    TOV_DESIGN* design = TOV_ROOT::get()->create_design("rev", &ns);
    // With neither parent nor instance, create_partition roots this one at the namespace root.
    TOV_PARTITION* top = design->create_partition("root_partition", nullptr, nullptr);
    TOV_PARTITION* core = design->create_partition("core", ns.create_instance_name_from_path("core"), top);
    // Parents must exist before their children. Creation order also gives the ids: root 0, core 1,
    // alu 2, dsp 3.
    TOV_PARTITION* alu = design->create_partition("alu", ns.create_instance_name_from_path("core|alu"), core);
    TOV_PARTITION* dsp = design->create_partition("dsp", ns.create_instance_name_from_path("dsp"), top);
    TOV_FIXTURE()
    {
        // core keeps the standard kind, which lets the tests below look past a partition that is
        // not reconfigurable.
        alu->set_kind(TOV_PARTITION::KIND_RECONFIGURABLE);
        dsp->set_kind(TOV_PARTITION::KIND_RECONFIGURABLE);
        dsp->set_cots(true);
    }
    // The body runs before the members go, so the root is reset while the namespace still exists.
    ~TOV_FIXTURE() { TOV_ROOT::get()->reset(); }
};

} // namespace

TEST(TovState, NamesByValue)
{
    // Each position is the numeric value of the state, so the order must match the enum and the
    // table needs at least NUM_TYPES entries.
    const char* names[] = {"none",   "source", "elaborated", "partitioned", "wysiwyg", "synthesized",
                           "planned", "early_placed", "placed", "routed", "retimed", "leapahead",
                           "final", "_all", "legacy", "invalid"};
    for (int i = 0; i < TOV_STATE::NUM_TYPES; ++i) {
        EXPECT_STREQ(TOV_STATE::to_string(i), names[i]);
        // No state in the loop has the value -1, so a from_string that returned true without
        // writing the result would be caught.
        int v = -1;
        EXPECT_TRUE(TOV_STATE::from_string(names[i], &v));
        EXPECT_EQ(v, i);
    }
    TOV_STATE_ENUM s;
    // An unknown name must fail and leave the freshly made state at NONE.
    EXPECT_FALSE(s.from_string("cooked"));
    EXPECT_EQ(s.get_value(), TOV_STATE::NONE);
    EXPECT_TRUE(s.from_string("routed"));
    EXPECT_EQ(s, TOV_STATE::ROUTED);
}

TEST(TovPartition, TreeParentsAndMembership)
{
    TOV_FIXTURE f;
    EXPECT_EQ(TOV_ROOT::get()->get_design(), f.design);
    EXPECT_EQ(f.design->get_top_partition(), f.top);
    EXPECT_TRUE(f.top->is_top());
    EXPECT_EQ(f.top->get_instance_name(), f.ns.get_root());
    EXPECT_EQ(f.alu->get_parent(), f.core);
    EXPECT_EQ(f.alu->get_zal(), &f.ns);

    std::vector<std::string> order;
    for (TOV_PARTITION* p : f.top->tree()) order.push_back(p->get_name());
    // Level order puts dsp ahead of alu, although alu was created earlier.
    EXPECT_EQ(order, (std::vector<std::string>{"root_partition", "core", "dsp", "alu"}));
    std::vector<std::string> walked;
    // The default iterator has an empty queue and yields null, so the two compare equal once the
    // walk has drained its own queue.
    for (TOV_PARTITION_LEVEL_ITERATOR it(f.top), end; !(it == end); ++it) walked.push_back((*it)->get_name());
    EXPECT_EQ(walked, order);

    // The deepest enclosing partition wins: "core|alu|add" lies in the root, core and alu, and
    // gives alu. "core|regs" is no partition of its own and falls to core, while "io" has only the
    // top.
    struct CASE {
        const char* path;
        TOV_PARTITION* expected;
    } cases[] = {
        {"core|alu|add", f.alu}, {"core|regs", f.core}, {"dsp", f.dsp}, {"io", f.top},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(f.design->get_partition(f.ns.create_instance_name_from_path(c.path)), c.expected) << c.path;

    EXPECT_EQ(TOV_UTILS::get_lowest_common_ancestor_partition(f.alu, f.dsp), f.top);
    // A partition counts as its own ancestor here.
    EXPECT_EQ(TOV_UTILS::get_lowest_common_ancestor_partition(f.alu, f.core), f.core);
    EXPECT_EQ(TOV_UTILS::get_containing_pr_partition_or_top(f.alu), f.alu);
    // Neither core nor a partition above it is reconfigurable, so the search ends at the top.
    EXPECT_EQ(TOV_UTILS::get_containing_pr_partition_or_top(f.core), f.top);
    EXPECT_TRUE(f.design->has_pr_partition());
    // dsp is reconfigurable too but is left out for its COTS flag.
    EXPECT_EQ(TOV_UTILS::get_non_cots_pr_partitions(f.design), std::vector<TOV_PARTITION*>{f.alu});
    // dsp is the second reconfigurable partition in creation order and gets 2; core is not
    // reconfigurable and gets 0.
    EXPECT_EQ(TOV_UTILS::get_pr_pof_index(f.dsp), 2u);
    EXPECT_EQ(TOV_UTILS::get_pr_pof_index(f.core), 0u);
    EXPECT_NE(TOV_UTILS::get_pr_pof_value(f.alu), TOV_UTILS::get_pr_pof_value(f.dsp));
}

TEST(TovPartition, PartitionOptionsInheritFromTheDesign)
{
    TOV_FIXTURE f;
    constexpr int PARTITION_REGION = 1714;
    ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, PARTITION_REGION, "4");
    // The option is set on core's instance name alone. alu sits below that name and must see the
    // value 4, while dsp lies on another branch and must see nothing.
    f.ns.create_assignment(info)->create_option(f.core->get_instance_name(), &f.ns);
    auto* region = ZAL_DERIVED_OPTION<4, 0>::get_single_option(f.alu->get_option_target(), PARTITION_REGION, true);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->get_value(), 4);
    // The extra parentheses keep the macro from splitting its arguments at the comma in the
    // template list.
    EXPECT_EQ((ZAL_DERIVED_OPTION<4, 0>::get_single_option(f.dsp->get_option_target(), PARTITION_REGION, true)),
              nullptr);
}

TEST(TovDatabase, SnapshotsAndReadOnly)
{
    TOV_FIXTURE f;
    EXPECT_EQ(TOV_DATABASE_UTILS::get_current_snapshot(f.design), TOV_STATE::NONE);
    TOV_DATABASE_UTILS::set_current_snapshot(f.design, TOV_STATE::PLACED, true, true);
    EXPECT_EQ(TOV_DATABASE_UTILS::get_current_snapshot(f.design), TOV_STATE::PLACED);
    // Setting the design's snapshot with these flags also moves the state of its partitions.
    EXPECT_EQ(f.alu->get_state(), TOV_STATE::PLACED);
    EXPECT_EQ(f.design->get_committed_snapshots(), std::vector<TOV_STATE::TYPE_BASE>{TOV_STATE::PLACED});
    // Default directory "db", revision "rev" and the state's name give this path.
    EXPECT_EQ(f.design->get_database_path(), "db/rev.placed");
    TOV_DATABASE_UTILS::set_current_snapshot(f.design, TOV_STATE::INVALID, false, false);
    // A commit must be refused while the current snapshot is INVALID.
    EXPECT_FALSE(TOV_DATABASE_UTILS::commit_design(f.design));
    TOV_UTILS::set_read_only_status(f.core, true);
    EXPECT_TRUE(f.core->is_read_only());
    std::ostringstream dump;
    TOV_UTILS::dump_design_partition_stat(f.design, dump);
    // alu still reports "placed" because the second snapshot call left partition states alone;
    // kind 1 is KIND_RECONFIGURABLE.
    EXPECT_NE(dump.str().find("Partition alu: parent core, kind 1, state placed, netlist no"), std::string::npos)
        << dump.str();
}

TEST(TovReNetworkDuplicateMerger, RepeatedTreesAndChildrenBecomeOne)
{
    using NETWORK = TOV_RE_NETWORK_DUPLICATE_MERGER::NETWORK;
    // 5 -> {7 -> 9, 8} ; 6 -> 1 ; 5 -> {7 -> 10} (appended from another partition)
    NETWORK n;
    const int a = n.append_root(5);
    const int a7 = n.append_child(a, 7);
    n.append_child(a7, 9);
    n.append_child(a, 8);
    n.append_child(n.append_root(6), 1);
    const int b = n.append_root(5);
    n.append_child(n.append_child(b, 7), 10);
    ASSERT_TRUE(TOV_RE_NETWORK_DUPLICATE_MERGER::merge(&n));
    // Takes the network by reference, so it reads the links as they stand after the merge.
    auto children = [&](int id) {
        std::vector<int> out;
        for (int c = n.first_child(id); c != NETWORK::NONE; c = n.next_sibling(c)) out.push_back(n.data(c));
        return out;
    };
    std::vector<int> roots;
    // Roots are chained as siblings of one another, ending at NONE.
    for (int r = n.first_root(); r != NETWORK::NONE; r = n.next_sibling(r)) roots.push_back(n.data(r));
    EXPECT_EQ(roots, (std::vector<int>{5, 6}));
    // Nodes are reached from the first root again, not through a or a7, so the checks do not rely
    // on ids outliving the merge.
    const int root5 = n.first_root();
    EXPECT_EQ(children(root5), (std::vector<int>{7, 8}));
    EXPECT_EQ(children(n.first_child(root5)), (std::vector<int>{9, 10}));
    // Nine nodes went in; the second 5 and the second 7 fold into the first ones, leaving seven.
    EXPECT_EQ(n.num_nodes(), 7u);
    EXPECT_FALSE(TOV_RE_NETWORK_DUPLICATE_MERGER::merge(nullptr));
}
