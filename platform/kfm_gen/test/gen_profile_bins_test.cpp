/*
 * Checks the bin tree through its public calls: runs are counted, nesting sets parent and depth,
 * and closing an outer bin closes what is inside. Most checks compare the whole tree as short
 * strings built from a snapshot, so a missing, extra or misplaced bin fails them. The tree is
 * shared by the process while the open depth belongs to a thread, and the last two tests exercise
 * both sides of that.
 */
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_gen/gen_profiler.h"

#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

// The bins outlive a test, so they are cleared on both sides; otherwise bins of an earlier test
// would appear in the next snapshot.
class GenProfileBins : public ::testing::Test {
protected:
    void SetUp() override { GEN_PROFILE_BINS::reset_for_test(); }
    void TearDown() override { GEN_PROFILE_BINS::reset_for_test(); }

    // "depth:module:name:calls:open" of every bin, in tree order.
    static std::vector<std::string> shape()
    {
        std::vector<std::string> out;
        for (const GEN_PROFILE_BIN_INFO& b : GEN_PROFILE_BINS::snapshot())
            out.push_back(std::to_string(b.depth) + ":" + b.module + ":" + b.name + ":" + std::to_string(b.calls) +
                          ":" + std::to_string(b.open));
        return out;
    }
};

namespace {

TEST_F(GenProfileBins, NestedBinsAccumulateRuns)
{
    // The second pass must find the bins of the first by their place and name, giving two calls on
    // each bin and not six bins.
    for (int i = 0; i < 2; ++i) {
        GEN_PROFILE_BINS::open_with_user_tag("HOLMA", "holma_finalize", "Finalize");
        GEN_PROFILE_BINS::open_with_tag("GANDE", "Delay Chain Operations", 2147483647, nullptr);
        GEN_PROFILE_BINS::close("Delay Chain Operations");
        GEN_PROFILE_BINS::open_with_tag("DAX", "annotate", "DAT - Other");
        GEN_PROFILE_BINS::close("annotate");
        GEN_PROFILE_BINS::close("holma_finalize");
    }
    EXPECT_EQ(shape(), (std::vector<std::string>{"0:HOLMA:holma_finalize:2:0", "1:GANDE:Delay Chain Operations:2:0",
                                                 "1:DAX:annotate:2:0"}));
    std::vector<GEN_PROFILE_BIN_INFO> bins = GEN_PROFILE_BINS::snapshot();
    EXPECT_EQ(bins[0].user_tag, "Finalize");
    EXPECT_EQ(bins[2].tag, "DAT - Other");
    // Both children run wholly inside the parent, so its total cannot be less than their sum.
    EXPECT_GE(bins[0].seconds, bins[1].seconds + bins[2].seconds);
    EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 0);

    std::string dump = GEN_PROFILE_BINS::dump();
    EXPECT_NE(dump.find("HOLMA holma_finalize [Finalize]: "), std::string::npos) << dump;
    // The line break and two spaces in the pattern check that a bin at depth 1 starts its line
    // with one step of indentation.
    EXPECT_NE(dump.find("\n  DAX annotate [DAT - Other]: "), std::string::npos) << dump;
    EXPECT_NE(dump.find(" in 2 calls\n"), std::string::npos) << dump;
}

TEST_F(GenProfileBins, ClosingAnOuterBinClosesWhatIsOpenInside)
{
    MSG_CAPTURE capture;
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "run_vpr");
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "place");
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "anneal");
    GEN_PROFILE_BINS::close_recursively("run_vpr");
    EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 0);
    // This has to be checked before the plain close below, which adds debug lines to the same
    // capture.
    EXPECT_TRUE(capture.debug_lines.empty());
    EXPECT_EQ(shape(), (std::vector<std::string>{"0:HOLMA:run_vpr:1:0", "1:HOLMA:place:1:0", "2:HOLMA:anneal:1:0"}));

    // Plain close does the same but says that the nesting was broken.
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "outer");
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "inner");
    GEN_PROFILE_BINS::close("outer");
    EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 0);
    EXPECT_TRUE(capture.has_debug("\"inner\" inside it is still open"));

    // An unmatched close must give only a debug line and leave the process running.
    GEN_PROFILE_BINS::close("never_opened");
    EXPECT_TRUE(capture.has_debug("\"never_opened\" is closed but is not open"));
}

TEST_F(GenProfileBins, ProfilerScopesAndThreads)
{
    {
        GEN_PROFILER outer("PEX", "PEX_INSERT_OP::work");
        // Nothing closes this bin by name; it stays open until the end of the outer profiler takes
        // it along.
        GEN_PROFILE_BINS::open_with_tag("PEX", "left_open");
        {
            GEN_PROFILER inner("PEX", "Symgroup Clustering", 2147483391);
            EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 3);
        }
        // Only the inner profiler has ended, so the outer one and "left_open" remain.
        EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 2);
        // Two bins are open on the main thread here, yet the worker counts only its own. Its bin
        // therefore becomes a root at depth 0 and not a child of "left_open".
        std::thread worker([] {
            GEN_PROFILER p("ZEB", "Simulate I/O buffer");
            EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 1);
        });
        worker.join();
    }
    EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 0);
    // The ZEB root comes last because a whole tree is listed before the next root, and PEX was
    // opened first.
    EXPECT_EQ(shape(), (std::vector<std::string>{"0:PEX:PEX_INSERT_OP::work:1:0", "1:PEX:left_open:1:0",
                                                 "2:PEX:Symgroup Clustering:1:0", "0:ZEB:Simulate I/O buffer:1:0"}));
    EXPECT_EQ(GEN_PROFILE_BINS::snapshot()[2].level_mask, 2147483391);
}

// Threads open one bin tree at once without losing a run, and every run is
// counted while the threads still run and after they end; a name is told
// by its text, not by where it is stored, also when a buffer is reused.
TEST_F(GenProfileBins, ConcurrentRunsAllCountAndNamesGoByText)
{
    constexpr int THREADS = 4, RUNS = 2000;
    // The first latch holds the main thread until each worker has finished its runs; the second
    // keeps the workers alive while the tree is read.
    std::latch counted(THREADS), read(1);
    std::vector<std::thread> pool;
    for (int t = 0; t < THREADS; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < RUNS; ++i) {
                // The objects end in reverse order, so the inner bin closes before the outer one
                // on each pass.
                GEN_PROFILER outer("ZEB", "AIOT cache hit");
                const std::string inner = std::string("Build ") + "netlist key"; // a new pointer each run
                GEN_PROFILER p("ZEB", inner.c_str());
            }
            // Opened once more and left open on purpose, so the tree has open runs to show while
            // the threads live and after they end.
            GEN_PROFILE_BINS::open_with_tag("ZEB", "AIOT cache hit");
            counted.count_down();
            read.wait();
        });
    counted.wait();
    const std::string total = std::to_string(THREADS * RUNS);
    // 4 threads with 2000 runs each give 8000 closed runs on both bins. The outer bin also has 4
    // open runs, one per thread, which are not in the call count.
    EXPECT_EQ(shape(), (std::vector<std::string>{"0:ZEB:AIOT cache hit:" + total + ":" + std::to_string(THREADS),
                                                 "1:ZEB:Build netlist key:" + total + ":0"}));
    read.count_down();
    for (std::thread& t : pool) t.join();
    // The end of a thread must neither lose its closed runs nor close the bin it left open, so the
    // numbers stay the same.
    EXPECT_EQ(shape(), (std::vector<std::string>{"0:ZEB:AIOT cache hit:" + total + ":" + std::to_string(THREADS),
                                                 "1:ZEB:Build netlist key:" + total + ":0"}));

    char name[16] = "first";
    { GEN_PROFILER p("GEN", name); }
    // The buffer keeps its address and only its text changes, so bins told apart by pointer would
    // wrongly merge into one with two calls.
    std::snprintf(name, sizeof name, "second");
    { GEN_PROFILER p("GEN", name); }
    const std::vector<std::string> bins = shape();
    // The first two entries are the ZEB bins from above. The new ones are roots because the main
    // thread has nothing open.
    EXPECT_EQ(std::vector<std::string>(bins.begin() + 2, bins.end()),
              (std::vector<std::string>{"0:GEN:first:1:0", "0:GEN:second:1:0"}));
}

} // namespace
