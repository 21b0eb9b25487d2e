// The PLL counter delay table: its size, its repeated keys, the rows the
// delay-chain operation is known to read, and exact corner matching.
#include "fitter/holma/holma_pll_counter_delays.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

using KEY = std::tuple<int, std::string, std::string>;

// The value a reader that lets later records win finds; -1 for none.
int last_value(int part, const std::string& parameter, const std::string& corner)
{
    // No record holds -1, since the smallest value in the table is 34, so it can stand for a
    // missing key. The loop has no early exit: each match overwrites the one before it, which is
    // how the last record wins.
    int value = -1;
    for (const HOLMA_PLL_COUNTER_DELAY& r : holma_pll_counter_delays)
        if (r.part == part && r.parameter == parameter && r.corner == corner) value = r.value;
    return value;
}

} // namespace

TEST(HolmaPllCounterDelays, SizeRepeatedKeysAndRanges)
{
    ASSERT_EQ(holma_pll_counter_delays.size(), 2394u);
    std::map<KEY, std::set<int>> values;
    std::map<KEY, int> counts;
    std::map<std::string, std::pair<int, int>> ranges;
    for (const HOLMA_PLL_COUNTER_DELAY& r : holma_pll_counter_delays) {
        const KEY key{r.part, r.parameter, r.corner};
        ++counts[key];
        values[key].insert(r.value);
        // The first record of a parameter sets both ends of its range. For later ones emplace
        // leaves the stored pair alone and returns its iterator, so the next two lines widen that
        // pair.
        auto [it, fresh] = ranges.emplace(r.parameter, std::make_pair(r.value, r.value));
        it->second.first = std::min(it->second.first, r.value);
        it->second.second = std::max(it->second.second, r.value);
    }
    std::map<int, int> histogram;
    int differing = 0;
    for (const auto& [key, n] : counts) {
        ++histogram[n];
        // Repeats of a key may disagree, but only as two neighbouring integers such as 156 and
        // 157. Which record a reader takes therefore shifts the value by at most 1.
        if (values[key].size() > 1) {
            ++differing;
            EXPECT_EQ(*values[key].rbegin() - *values[key].begin(), 1);
        }
    }
    EXPECT_EQ(counts.size(), 1962u);
    // The bins agree with the totals: 1728 + 132 + 66 + 6 + 30 = 1962 keys, and 1728 + 2*132 +
    // 3*66 + 4*6 + 6*30 = 2394 records.
    EXPECT_EQ(histogram, (std::map<int, int>{{1, 1728}, {2, 132}, {3, 66}, {4, 6}, {6, 30}}));
    EXPECT_EQ(differing, 25);
    const std::map<std::string, std::pair<int, int>> expected{
        {"m_coarse", {136, 397}}, {"m_fine", {34, 100}}, {"m_buf", {474, 1537}},
        {"n_coarse", {140, 368}}, {"n_fine", {34, 91}},  {"n_buf", {506, 1515}}};
    EXPECT_EQ(ranges, expected);
}

TEST(HolmaPllCounterDelays, TellingRows)
{
    // The first block: part 562 at speed grade 3.
    EXPECT_EQ(holma_pll_counter_delays[0].part, 562);
    struct ROW {
        int part;
        const char* parameter;
        const char* corner;
        int value;
    };
    const ROW rows[] = {
        {562, "m_coarse", "MIN_fast_900mv_100c", 155}, {562, "m_coarse", "3_slow_900mv_-40c", 397},
        {562, "n_buf", "MIN_fast_900mv_-40c", 575},    {562, "m_fine", "3_slow_900mv_100c", 88},
        {562, "n_fine", "3_slow_900mv_-40c", 91},      {562, "m_buf", "MIN_fast_900mv_100c", 675},
        {489, "n_buf", "3_slow_900mv_100c", 1443},     {439, "m_buf", "3_slow_800mv_100c", 1537},
        {484, "m_coarse", "MIN_fast_900mv_100c", 136}, {441, "n_coarse", "3_slow_800mv_100c", 262},
    };
    // The rows go through last_value, so for a repeated key the figure compared is that of its
    // last record.
    for (const ROW& r : rows) EXPECT_EQ(last_value(r.part, r.parameter, r.corner), r.value) << r.part << r.corner;
    // The seven parts of the second group carry the same 198 values.
    for (std::size_t i = 1008; i < 1008 + 198; ++i)
        for (std::size_t block = 1; block < 7; ++block) {
            // Seven blocks of 198 records from 1008 on end at 1008 + 1386 = 2394, the table's
            // size. The largest index read is 1205 + 6*198 = 2393. Part numbers are left out of
            // the comparison because they differ between blocks.
            const HOLMA_PLL_COUNTER_DELAY& a = holma_pll_counter_delays[i];
            const HOLMA_PLL_COUNTER_DELAY& b = holma_pll_counter_delays[i + 198 * block];
            ASSERT_TRUE(a.parameter == b.parameter && a.corner == b.corner && a.value == b.value) << i;
        }
}

TEST(HolmaPllCounterDelays, LaterRecordsWinAndCornersMatchExactly)
{
    std::vector<int> occurrences;
    for (const HOLMA_PLL_COUNTER_DELAY& r : holma_pll_counter_delays)
        if (r.part == 576 && r.parameter == "m_coarse" && r.corner == "MIN_fast_900mv_100c") occurrences.push_back(r.value);
    // The order matters here: taking the first record or the largest value would give 157, while
    // the last gives 156.
    EXPECT_EQ(occurrences, (std::vector<int>{157, 156, 156, 157, 156, 156}));
    EXPECT_EQ(last_value(576, "m_coarse", "MIN_fast_900mv_100c"), 156);
    EXPECT_EQ(last_value(576, "m_coarse", "min_fast_900mv_100c"), -1);
    EXPECT_EQ(last_value(576, "M_COARSE", "MIN_fast_900mv_100c"), -1);
}
