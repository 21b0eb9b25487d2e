/*
 * Checks the table that ties a vyy base model and its hxx twin to the fanout models of one shared
 * row, and the ordering of names against the "cmu_" prefix. The two map tests build the same
 * seven-model map through one helper and then only query it: one follows lookups from bases to
 * variants and back, the other feeds bad arguments and matches the text of the failed condition.
 * The prefix test needs no map.
 */
#include "vrl/dax/dax_edge_skip.h"
#include "vrl/dax/dax_wm_model_map.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <gtest/gtest.h>

namespace {

// Models: 0 "w_v16" (vyy base), 1 "w_h24" (its hxx twin), 2..5 variants,
// 6 a model of no row.
DAX_WM_MODEL_MAP two_wire_map(bool mz)
{
    DAX_WM_MODEL_MAP map;
    map.reset(7, 11, 12, mz);
    const int row = map.add_row(0, 1);
    // Every entry starts at base model 0, so the six entries not overwritten below still name a
    // real model.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) map.row_entry(row, i, j).m_model = 0;
    map.row_entry(row, 0, 1) = {-1, 2, 2}; // hxx-driven variant
    map.row_entry(row, 1, 0) = {3, -1, 3}; // vyy-driven variant
    // Both drivers have a variant here, 4 from vyy and 5 from hxx, and the entry's model is the
    // hxx one, which is why the lookups at (2, 2) expect 5.
    map.row_entry(row, 2, 2) = {4, 5, 5};
    map.set_base_of(2, 1);
    map.set_base_of(5, 1);
    map.set_base_of(3, 0);
    map.set_base_of(4, 0);
    return map;
}

} // namespace

TEST(DaxWmModelMap, RowsVariantsAndBases)
{
    const DAX_WM_MODEL_MAP map = two_wire_map(false);
    EXPECT_EQ(map.get_vyy_element(), 11);
    EXPECT_EQ(map.get_hxx_element(), 12);
    EXPECT_FALSE(map.is_miradonte());
    EXPECT_TRUE(map.is_base_model(0));
    EXPECT_TRUE(map.is_base_model(1)) << "the twin shares the row";
    EXPECT_FALSE(map.is_base_model(3));
    EXPECT_EQ(map.get_fanout_models(3, 0, 0), nullptr) << "a variant has no row";
    ASSERT_NE(map.get_fanout_models(1, 2, 2), nullptr);
    EXPECT_EQ(map.get_fanout_models(1, 2, 2)->m_model, 5);
    // Comparing the pointers, not the contents, proves that both twins reach one stored row.
    EXPECT_EQ(map.get_fanout_models(0, 2, 2), map.get_fanout_models(1, 2, 2));
    EXPECT_EQ(map.get_base_model(2), 1);
    EXPECT_EQ(map.get_base_model(6), -1);
    EXPECT_EQ(map.change_vyy_to_hxx_base_model(0), 1);
    // Model 6 has no base, so any vyy base will do, and 0 is the only one in the map.
    EXPECT_EQ(map.get_arbitrary_vyy_base_model(6), 0);
    EXPECT_EQ(two_wire_map(true).get_arbitrary_vyy_base_model(-1), -1) << "MZ maps answer the argument";

    // Copies and moves are member-wise.
    DAX_WM_MODEL_MAP copy = map;
    EXPECT_EQ(copy.get_fanout_models(0, 1, 0)->m_vyy_variant, 3);
    DAX_WM_MODEL_MAP moved = std::move(copy);
    EXPECT_EQ(moved.get_base_model(4), 0);
    EXPECT_EQ(copy.get_vyy_element(), 11) << "the moved-from map keeps its elements";
}

TEST(DaxWmModelMap, MinusOneAndOutOfRowIndicesAreInternalErrors)
{
    const DAX_WM_MODEL_MAP map = two_wire_map(false);
    struct CASE {
        std::function<void()> call;
        const char* condition;
    } cases[] = {
        {[&] { map.get_fanout_models(-1, 0, 0); }, "base_model != -1"},
        {[&] { map.get_base_model(-1); }, "fanout_model != -1"},
        {[&] { map.is_base_model(-1); }, "base_model != -1"},
        {[&] { map.change_vyy_to_hxx_base_model(-1); }, "base_model != -1"},
        {[&] { map.get_fanout_models(0, 3, 0); }, "i >= 0 && i < 3 && j >= 0 && j < 3"},
        {[&] { map.get_fanout_models(0, 0, -1); }, "i >= 0 && i < 3 && j >= 0 && j < 3"},
    };
    for (const CASE& c : cases) EXPECT_EQ(internal_error_of(c.call), c.condition);
}

TEST(DaxEdgeSkip, NamesAreComparedWithTheCmuPrefix)
{
    // What follows the prefix does not count, so "cmu_pll0|out" gives 0. "cmu" is a shorter string
    // and sorts before it, and null orders like the empty name.
    struct CASE {
        const char* name;
        int order;
    } cases[] = {{"cmu_", 0}, {"cmu_pll0|out", 0}, {"cmu", -1}, {"", -1}, {nullptr, -1}, {"cmv_", 1}, {"abc_", -1}};
    for (const CASE& c : cases) EXPECT_EQ(dax_compare_with_cmu_prefix(c.name), c.order) << (c.name ? c.name : "null");
}
