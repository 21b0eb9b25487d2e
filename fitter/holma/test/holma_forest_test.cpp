/*
 * Checks how a forest of integer nodes is built, merged, sorted and printed. Most inputs are
 * written as nested braces and built in pre-order, so node ids can be predicted from the literal.
 * Results are compared either as a compact text of values and nesting, which checks the links on
 * the way, or as the library's own dump, which also shows ids. The inputs to the merges have
 * ascending siblings at each level; the sorting test sorts first and then merges.
 */
#include "fitter/holma/holma_forest.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using FOREST = FOM::FOREST<int>;
constexpr int NONE = FOREST::NONE;

// The default for children lets {4} stand for a leaf, so {1, {{3}, {5}}} is 1 with the leaves 3
// and 5. A vector of the type still being defined needs C++17.
struct TREE {
    int data;
    std::vector<TREE> children = {};
};

void add_children(FOREST& forest, int node, const std::vector<TREE>& children)
{
    // A child gets its id before its own children are visited, so ids follow reading order:
    // 10(11(14 15) 12) 20 gets the ids 0 to 5, which the expected dumps rely on.
    for (const TREE& child : children) add_children(forest, forest.append_child(node, child.data), child.children);
}

// A forest built root by root, each tree in pre-order.
FOREST make_forest(const std::vector<TREE>& roots)
{
    FOREST forest;
    for (const TREE& root : roots) add_children(forest, forest.append_root(root.data), root.children);
    return forest;
}

// "1(2 3(4)) 5": data of the roots and, in parentheses, of their children.
// Fails the test when a link disagrees with its counterpart.
std::string shape(const FOREST& forest, int first = -2, int parent = NONE)
{
    std::string text;
    int previous = NONE;
    // The default -2 means "start at the roots". The recursive call below passes a first child
    // already known not to be NONE, so it can't fall back to the roots by accident.
    for (int node = first == -2 ? forest.first_root() : first; node != NONE; node = forest.next_sibling(node)) {
        EXPECT_EQ(forest.parent(node), parent) << "node " << node;
        EXPECT_EQ(forest.prev_sibling(node), previous) << "node " << node;
        if (!text.empty()) text += ' ';
        text += std::to_string(forest.data(node));
        if (forest.first_child(node) != NONE) text += '(' + shape(forest, forest.first_child(node), node) + ')';
        previous = node;
    }
    // The walk must end at the node stored as last. For an empty forest nothing was walked, so
    // last_root must then be NONE.
    EXPECT_EQ(parent == NONE ? forest.last_root() : forest.last_child(parent), previous);
    return text;
}

std::string dump(const FOREST& forest)
{
    std::ostringstream out;
    holma_forest_dump(out, forest);
    return out.str();
}

TEST(HolmaForest, MergeJoinsEqualNodesAndKeepsSiblingsAscending)
{
    // In the first case 0 goes before 1, the two 1s join, 4 matches and 8 is appended. Inside 1, 2
    // goes before 3, 5 matches and gains the child 6, and 7 is appended. Subtrees come along with
    // their top node, as 0(9) and 8(9) show.
    struct {
        std::vector<TREE> to;
        std::vector<TREE> from;
        std::string merged;
    } const cases[] = {
        // equal roots merged, smaller ones linked before, the rest appended
        {{{1, {{3}, {5}}}, {4}}, {{0, {{9}}}, {1, {{2}, {5, {{6}}}, {7}}}, {4}, {8, {{9}}}},
         "0(9) 1(2 3 5(6) 7) 4 8(9)"},
        // a bigger source root only advances the target
        {{{2}, {6}}, {{3, {{1}}}}, "2 3(1) 6"},
        // the same forest twice: nothing new
        {{{1, {{2}}}}, {{1, {{2}}}}, "1(2)"},
        // merging reaches deep levels
        {{{1, {{2, {{3, {{4}}}}}}}}, {{1, {{2, {{3, {{0}, {5}}}}}}}}, "1(2(3(0 4 5)))"},
    };
    for (const auto& c : cases) {
        FOREST to = make_forest(c.to);
        const FOREST from = make_forest(c.from);
        // The dump shows ids as well as values, so it also catches a source that was renumbered
        // but kept its shape.
        const std::string from_before = dump(from);
        holma_fom_forest_merge(to, from);
        EXPECT_EQ(shape(to), c.merged);
        EXPECT_EQ(dump(from), from_before) << "the source must not change";

        FOREST with_flag = make_forest(c.to);
        // Both targets start from the same literal and so have the same ids, which lets the dumps
        // be compared whole.
        holma_fom_forest_merge_from(with_flag, from, true);
        EXPECT_EQ(dump(with_flag), dump(to)) << "the flag decides nothing";
    }
}

TEST(HolmaForest, MergeWithAnEmptyForest)
{
    const FOREST full = make_forest({{1, {{2}}}, {3}});
    FOREST target = make_forest({{1, {{2}}}, {3}});
    holma_fom_forest_merge(target, FOREST());
    EXPECT_EQ(dump(target), dump(full));

    FOREST empty;
    holma_fom_forest_merge(empty, full);
    EXPECT_EQ(dump(empty), dump(full)) << "an empty target becomes a copy, ids included";
}

TEST(HolmaForest, MergingAForestIntoItselfIsAnInternalError)
{
    FOREST forest = make_forest({{1}});
    try {
        holma_fom_forest_merge(forest, forest);
        FAIL() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        // The condition is compared as literal text, so rewording the check or renaming its
        // operands means changing this string too.
        EXPECT_EQ(e.condition(), "&to_forest != &from_forest");
        EXPECT_EQ(e.module(), "HOLMA");
    }
}

TEST(HolmaForest, MergedNodesTakeNewIdsInWalkOrder)
{
    FOREST to = make_forest({{5, {{7}}}});                 // ids 0, 1
    const FOREST from = make_forest({{2, {{3}}}, {5, {{6}, {8}}}}); // 2(3) before 5; 6 before 7, 8 after
    holma_fom_forest_merge(to, from);
    // The new nodes 2, 3, 6 and 8 take the ids 2, 3, 4 and 5 as the walk reaches them, while 5 and
    // 7 keep 0 and 1. Root numbers follow sibling order, not ids: Root #0 is the node with ID 2.
    EXPECT_EQ(dump(to), "Num Node IDs: 6\n"
                        "Num Nodes: 6\n"
                        "Num Roots: 2\n"
                        "\n"
                        "Root #0\n"
                        "=======\n"
                        "ID 2: 2\n"
                        "ID 3: 3\n"
                        "\n\n"
                        "Root #1\n"
                        "=======\n"
                        "ID 0: 5\n"
                        "ID 4: 6\n"
                        "ID 0: 5 [repeat]\n"
                        "ID 1: 7\n"
                        "ID 0: 5 [repeat]\n"
                        "ID 5: 8\n"
                        "\n\n");
}

TEST(HolmaForest, DumpRepeatsTheParentWhenTheWalkClimbs)
{
    FOREST forest = make_forest({{10, {{11, {{14}, {15}}}, {12}}}, {20}});
    // The freed slot still counts as an id but not as a node, hence 7 ids and 6 nodes, and 99
    // isn't printed. After 15 the walk climbs to 10, so 10 is repeated before 12; no repeat
    // follows the last node of a tree.
    int freed = forest.add_node(99);
    forest.free_node(freed);
    EXPECT_EQ(dump(forest), "Num Node IDs: 7\n"
                            "Num Nodes: 6\n"
                            "Num Roots: 2\n"
                            "\n"
                            "Root #0\n"
                            "=======\n"
                            "ID 0: 10\n"
                            "ID 1: 11\n"
                            "ID 2: 14\n"
                            "ID 1: 11 [repeat]\n"
                            "ID 3: 15\n"
                            "ID 0: 10 [repeat]\n"
                            "ID 4: 12\n"
                            "\n\n"
                            "Root #1\n"
                            "=======\n"
                            "ID 5: 20\n"
                            "\n\n");
}

TEST(HolmaForest, DumpSeparatorGrowsWithTheRootNumber)
{
    std::vector<TREE> roots;
    for (int i = 0; i < 12; ++i) roots.push_back({i});
    std::istringstream lines(dump(make_forest(roots)));
    std::vector<std::string> separators;
    // A heading and its separator are read from the same stream, so the inner getline takes the
    // line right after the heading.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Root #", 0) == 0) {
            std::string separator;
            std::getline(lines, separator);
            separators.push_back(line + ' ' + separator);
        }
    ASSERT_EQ(separators.size(), 12u);
    // The separator is as long as the heading: "Root #9" has 7 characters, "Root #10" has 8.
    EXPECT_EQ(separators[0], "Root #0 =======");
    EXPECT_EQ(separators[9], "Root #9 =======");
    EXPECT_EQ(separators[10], "Root #10 ========");
    EXPECT_EQ(separators[11], "Root #11 ========");
}

} // namespace

namespace {

TEST(HolmaForest, BuildingNodesAndSiblings)
{
    FOREST forest;
    // In an empty forest the first new node becomes a root by itself; later ones stay loose until
    // linked.
    const int root = holma_fom_forest_new_node(forest, 7);
    EXPECT_EQ(forest.first_root(), root);
    const int loose = holma_fom_forest_new_node(forest, 3);
    EXPECT_EQ(shape(forest), "7") << "a second new node is not linked";
    holma_fom_forest_link_sibling(forest, root, loose);
    EXPECT_EQ(shape(forest), "7 3");
    const int child = holma_fom_forest_add_child(forest, root, 9);
    holma_fom_forest_add_child(forest, root, 1);
    holma_fom_forest_add_child(forest, child, 4);
    EXPECT_EQ(shape(forest), "7(9(4) 1) 3");
    // A freed slot is used again.
    forest.free_node(loose);
    // An id kept past free_node can come to name another node: this one stood for 3 and now stands
    // for 5.
    EXPECT_EQ(holma_fom_forest_new_node(forest, 5), loose);
}

TEST(HolmaForest, SortOrdersRootsAndEveryChildList)
{
    FOREST forest = make_forest({{5, {{9, {{3}, {1}, {2}}}, {4}}}, {2, {{8}, {8, {{0}}}, {6}}}, {2}});
    // This is the 2 that has children. It must come out ahead of the childless 2, which shows that
    // the sort is stable.
    const int first_two = forest.next_sibling(forest.first_root());
    holma_fom_forest_sort(forest);
    EXPECT_EQ(shape(forest), "2(6 8 8(0)) 2 5(4 9(1 2 3))");
    EXPECT_EQ(forest.first_root(), first_two) << "nodes keep their ids; equal values keep their order";
    // Sorted forests merge as the routing networks need.
    FOREST to = make_forest({{2, {{7}}}});
    // Equal values pair off one to one: the first 2 joins the target's 2, and the second is
    // appended as a root of its own.
    holma_fom_forest_merge_from(to, forest, false);
    EXPECT_EQ(shape(to), "2(6 7 8 8(0)) 2 5(4 9(1 2 3))");
    // A deep chain sorts without recursion.
    FOREST chain;
    int node = holma_fom_forest_new_node(chain, 0);
    // The helpers add_children and shape recurse once per level, so the chain is built in a loop
    // and checked by its node count alone.
    for (int i = 1; i < 100000; ++i) node = holma_fom_forest_add_child(chain, node, i);
    holma_fom_forest_sort(chain);
    EXPECT_EQ(chain.num_nodes(), 100000);
}

} // namespace
