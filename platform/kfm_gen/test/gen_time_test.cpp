/*
 * Checks time formatting, the clocks and the stopwatch, using short real sleeps. A sleep may last
 * longer than asked, so elapsed times are held to lower bounds or compared with each other, not
 * with exact figures.
 */
#include "kfm_gen/gen_stopwatch.h"
#include "kfm_gen/gen_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(GenTime, ElapsedTimeFormat)
{
    struct CASE { int64_t seconds; const char* expected; };
    // Hours do not wrap at a day: 360000 / 3600 gives 100. Negative times show as zero.
    for (const CASE& c : {CASE{0, "00:00:00"}, {5, "00:00:05"}, {65, "00:01:05"}, {3600, "01:00:00"},
                          {86399, "23:59:59"}, {360000, "100:00:00"}, {-3, "00:00:00"}})
        EXPECT_EQ(gen_format_elapsed_time(c.seconds), c.expected) << c.seconds;
}

TEST(GenTime, ClocksAndDate)
{
    int64_t now = gen_get_current_time_seconds();
    // This bound lies in September 2020, so a clock that counts from system start fails.
    EXPECT_GT(now, 1600000000);
    int64_t t0 = gen_get_hires_ticks();
    sleep_ms(2);
    // One millisecond of ticks is required after a sleep of two, which leaves room for coarse
    // clocks.
    EXPECT_GE(gen_get_hires_ticks() - t0, GEN_HIRES_TICKS_PER_SECOND / 1000);

    std::string year = gen_format_current_date_and_time("%Y");
    ASSERT_EQ(year.size(), 4u);
    EXPECT_GE(std::stoi(year), 2020);
    std::string line = gen_format_current_date_and_time("# Generated on %A %B %d %Y at %I:%M %p (%Z)");
    EXPECT_EQ(line.rfind("# Generated on ", 0), 0u);
    EXPECT_NE(line.find(year), std::string::npos);
    EXPECT_EQ(gen_format_current_date_and_time(""), "");
}

TEST(GenStopwatch, AccumulatingAndRestartingWatches)
{
    // The first argument selects adding up runs (true) or starting afresh (false). The second sets
    // the decimals that lap_text uses when called without an argument.
    GEN_STOPWATCH total(true, 7);
    GEN_STOPWATCH single(false, 7);
    for (int run = 0; run < 2; ++run) {
        total.start();
        single.start();
        sleep_ms(15);
        total.stop();
        single.stop();
    }
    // Two runs of at least 15 ms add up to 30 ms here, while the other watch keeps just its last
    // run.
    EXPECT_GE(total.elapsed(), 0.030);
    EXPECT_GE(single.elapsed(), 0.015);
    EXPECT_LT(single.elapsed(), total.elapsed());

    // Stopped watches do not move.
    double frozen = total.elapsed();
    sleep_ms(5);
    EXPECT_EQ(total.elapsed(), frozen);

    EXPECT_EQ(total.lap_time(0), std::round(frozen));
    // Half a unit in the sixth place, plus the rounding of the binary value itself.
    EXPECT_NEAR(total.lap_time(6), frozen, 5e-7 + 1e-12);
    std::string text = total.lap_text(3);
    ASSERT_NE(text.find('.'), std::string::npos);
    // Counts the digits after the point: for "0.031" that is 5 - 1 - 1 = 3.
    EXPECT_EQ(text.size() - text.find('.') - 1, 3u);
    EXPECT_EQ(total.lap_text().size() - total.lap_text().find('.') - 1, 7u);

    total.reset();
    EXPECT_EQ(total.elapsed(), 0.0);
}

TEST(GenStopwatch, RunningWatchCountsTheCurrentRun)
{
    GEN_STOPWATCH watch;
    watch.start();
    sleep_ms(10);
    EXPECT_TRUE(watch.is_running());
    // The watch has not been stopped, so the reading must include the run in progress.
    EXPECT_GE(watch.elapsed(), 0.010);
}

} // namespace
