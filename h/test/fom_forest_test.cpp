#include "h/fom_forest.h"
#include "h/test/h_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using FOREST = FOM::FOREST<int, int>;

std::vector<int> children(const FOREST& f, int parent)
{
    std::vector<int> ids;
    for (int c = f.first_child(parent); c != -1; c = f.next_sibling(c)) ids.push_back(c);
    return ids;
}

std::vector<int> roots(const FOREST& f)
{
    std::vector<int> ids;
    for (int r = f.first_root(); r != -1; r = f.next_sibling(r)) ids.push_back(r);
    return ids;
}

// r(0) with children a(1) and b(2); a has children a1(3) and a2(4).
FOREST small_tree()
{
    FOREST f;
    int r = f.append_root(100);
    int a = f.append_child(r, 10);
    f.append_child(r, 20);
    f.append_child(a, 11);
    f.append_child(a, 12);
    return f;
}

TEST(FomForest, RootsAndChildrenAreChainedInOrder)
{
    FOREST f;
    for (int v : {5, 6, 7}) f.append_root(v);
    EXPECT_EQ(f.first_root(), 0);
    EXPECT_EQ(f.last_root(), 2);
    EXPECT_EQ(roots(f), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.prev_sibling(2), 1);

    FOREST t = small_tree();
    EXPECT_EQ(children(t, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(children(t, 1), (std::vector<int>{3, 4}));
    EXPECT_EQ(t.parent(4), 1);
    EXPECT_EQ(t.root_of(4), 0);
    EXPECT_EQ(t.last_child(0), 2);

    int x = t.add_node(15);
    t.insert_after(1, x); // between a and b
    int y = t.add_node(5);
    t.insert_before(1, y); // new first child
    EXPECT_EQ(children(t, 0), (std::vector<int>{y, 1, x, 2}));
    int z = t.add_node(200);
    t.insert_after(0, z); // after the last root
    EXPECT_EQ(t.last_root(), z);
}

TEST(FomForest, UnlinkKeepsNeighboursAndChildren)
{
    FOREST t = small_tree();
    t.unlink(1);
    EXPECT_EQ(children(t, 0), (std::vector<int>{2}));
    EXPECT_EQ(t.first_child(0), 2);
    EXPECT_EQ(t.prev_sibling(2), -1);
    EXPECT_EQ(t.parent(1), -1);
    EXPECT_EQ(children(t, 1), (std::vector<int>{3, 4})); // its own children stay

    t.unlink(2); // the only child left
    EXPECT_EQ(t.first_child(0), -1);
    EXPECT_EQ(t.last_child(0), -1);

    FOREST f;
    for (int v : {5, 6, 7}) f.append_root(v);
    f.unlink(2);
    EXPECT_EQ(f.last_root(), 1);
    f.unlink(0);
    EXPECT_EQ(roots(f), (std::vector<int>{1}));
    int loose = f.add_node(9);
    f.unlink(loose); // never linked: the root list stays
    EXPECT_EQ(roots(f), (std::vector<int>{1}));
}

TEST(FomForest, FreedSlotsAreReusedAndSkipped)
{
    FOREST t = small_tree();
    t.erase_subtree(1); // a, a1, a2: descendants first, so a heads the free list
    EXPECT_EQ(t.free_head(), 1);
    EXPECT_EQ(t.num_free(), 3);
    EXPECT_EQ(t.num_nodes(), 2u);
    EXPECT_EQ(t.num_node_ids(), 5u);
    EXPECT_TRUE(t.is_free(3));
    EXPECT_EQ(t.prev_sibling(3), -2);
    EXPECT_EQ(children(t, 0), (std::vector<int>{2}));
    EXPECT_EQ(std::vector<int>(t.begin(), t.end()), (std::vector<int>{0, 2}));

    int reused = t.append_child(2, 30);
    EXPECT_EQ(reused, 1);
    EXPECT_EQ(t.num_free(), 2);
    EXPECT_EQ(t.first_child(reused), -1);
    EXPECT_EQ(t.parent(reused), 2);
    EXPECT_EQ(std::vector<int>(t.begin(), t.end()), (std::vector<int>{0, 1, 2}));

    t.free_node(reused);
    EXPECT_EQ(t.add_node(1), reused);

    t.erase_subtree(0); // a whole tree from the root list
    EXPECT_EQ(t.first_root(), -1);
    EXPECT_EQ(t.last_root(), -1);
}

TEST(FomForest, LeavesLeftToRightUpToTheEndNode)
{
    FOREST t = small_tree();
    t.append_child(2, 21); // b gets a child: leaves are a1, a2, b1
    std::vector<int> leaves;
    for (auto it = t.leaves_begin(0); it != t.leaves_end(); ++it) leaves.push_back(*it);
    EXPECT_EQ(leaves, (std::vector<int>{11, 12, 21}));

    leaves.clear();
    for (auto it = t.leaves_begin(1); it != t.leaves_end(); ++it) leaves.push_back(*it);
    EXPECT_EQ(leaves, (std::vector<int>{11, 12})); // stops at a, not b's leaf

    int other = t.append_root(300); // a single-node tree is its own leaf
    leaves.clear();
    for (auto it = t.leaves_begin(FOM::INVALID_ID); it != t.leaves_end(); ++it) leaves.push_back(it.id());
    EXPECT_EQ(leaves, (std::vector<int>{3, 4, 5, other}));
}

TEST(FomForest, StructuralEquality)
{
    FOREST a = small_tree();
    FOREST b = small_tree();
    EXPECT_TRUE(a.subtrees_equal(0, b, 0));
    EXPECT_TRUE(a.subtrees_equal(1, b, 1));
    EXPECT_FALSE(a.subtrees_equal(0, b, 1));
    b.append_child(2, 1);
    EXPECT_FALSE(a.subtrees_equal(0, b, 0)); // one more child
    b.data(5) = 0;
    a.append_child(2, 0);
    EXPECT_TRUE(a.subtrees_equal(0, b, 0));
}

TEST(FomForest, IdSpaceExhaustionIsAnInternalError)
{
    FOM::FOREST<int, std::int16_t> f;
    for (int i = 0; i < 32767; ++i) f.add_node(i);
    expect_internal_error([&] { f.add_node(0); }, "new_id != std:: numeric_limits< ID >::max()",
                          "fom_forest_detail_sys");
    f.free_node(3);
    EXPECT_EQ(f.add_node(1), 3); // a freed id is still available
}

} // namespace
