// The moves of a large design run in regions of the die on every thread:
// the result is the same on one thread and on several, the running totals
// keep to where the atoms ended, every block stays within its ports, and
// the placement is about as good as that of the moves on one thread.
#include "fitter_boxal/test/boxal_place_test_support.h"
#include "fitter_boxal/test/boxal_test_timing.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <vector>

namespace {

struct REGION_RUN {
    std::vector<MOLP_GID> sites;
    long wirelength = 0;
    long moves = 0;
    long timing_cost = 0;
    long region_rounds = 0;
    std::uint64_t hash = 0xCBF29CE484222325ull;
};

REGION_RUN place(KRB_ATOM_NETLIST& netlist, const BOXAL_FABRIC& fabric, BOXAL_TEST_FITTER& fitter,
                 const BOXAL_PLACER::OPTIONS& options, int threads)
{
    const oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism,
                                            static_cast<std::size_t>(threads));
    BOXAL_PLACER placer(&fitter, &fabric);
    REGION_RUN run;
    EXPECT_TRUE(placer.run(&netlist, options));
    for (std::size_t a = 0; a < placer.get_atoms().size(); ++a) run.sites.push_back(placer.get_site(int(a)));
    run.wirelength = placer.get_wirelength();
    run.moves = placer.get_num_moves();
    run.timing_cost = placer.get_timing_cost();
    run.region_rounds = placer.get_num_region_rounds();
    // FNV-1a over the sites, atom by atom.
    for (const MOLP_GID site : run.sites)
        for (std::size_t b = 0; b < sizeof site; ++b)
            run.hash = (run.hash ^ ((static_cast<std::uint64_t>(site) >> (8 * b)) & 0xFF)) * 0x100000001B3ull;
    EXPECT_EQ(BOXAL_PLACER::wirelength(fabric, placer.get_nets(), run.sites), run.wirelength);
    EXPECT_EQ(placer.get_port_overuse(), 0);
    EXPECT_EQ(boxal_test_blocks_past_ports(fabric, placer.get_nets(), run.sites), 0);
    return run;
}

REGION_RUN place(KRB_ATOM_NETLIST& netlist, const BOXAL_FABRIC& fabric, BOXAL_TEST_FITTER& fitter,
                 BOXAL_TEST_TIMING* timing, std::size_t region_units, int threads)
{
    BOXAL_PLACER::OPTIONS options;
    options.timing = timing;
    options.region_units = region_units;
    return place(netlist, fabric, fitter, options, threads);
}

} // namespace

TEST(BoxalRegionMoves, TheResultDoesNotDependOnTheThreadsAndPlacesAsWellAsOneThread)
{
    // A die wide enough for its regions, a design whose nets span it and
    // whose timed connections cross the regions' edges.
    auto die = boxal_test_generated_die(40);
    ASSERT_NE(die, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_TEST_FITTER fitter(die->get_place_info());
    auto netlist = boxal_test_span_design(3000, 5, BOXAL_TEST_WIRING::SPAN);
    BOXAL_TEST_TIMING timing;
    const REGION_RUN one = place(*netlist, fabric, fitter, &timing, 1, 1);
    const REGION_RUN several = place(*netlist, fabric, fitter, &timing, 1, 4);
    const REGION_RUN serial = place(*netlist, fabric, fitter, &timing, 0, 4);
    EXPECT_EQ(one.sites, several.sites);
    EXPECT_EQ(one.wirelength, several.wirelength);
    EXPECT_EQ(one.moves, several.moves);
    EXPECT_EQ(one.timing_cost, several.timing_cost);
    EXPECT_NE(one.sites, serial.sites) << "the regions were not used";
    EXPECT_LT(one.wirelength * 100, serial.wirelength * 110) << one.wirelength << " against " << serial.wirelength;
}

TEST(BoxalRegionMoves, ADesignAtTheDefaultBoundMovesInRegionsWithTheSamePlacementOnAnyThreads)
{
    // From the default bound on (a little below the movable units of a
    // design of 10^4 atoms), the default options move the design in
    // regions, and the placement is the same at one thread as at four.
    auto die = boxal_test_generated_die(40);
    ASSERT_NE(die, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    BOXAL_TEST_FITTER fitter(die->get_place_info());
    const BOXAL_PLACER::OPTIONS defaults;
    auto netlist = boxal_test_span_design(static_cast<int>(defaults.region_units) + 200, 7, BOXAL_TEST_WIRING::SPAN);
    BOXAL_PLACER::OPTIONS options;
    options.inner_num = 0.5; // a shorter anneal: the result, not its quality, is compared
    const REGION_RUN one = place(*netlist, fabric, fitter, options, 1);
    const REGION_RUN four = place(*netlist, fabric, fitter, options, 4);
    EXPECT_GT(one.region_rounds, 0) << "the regions were not used";
    EXPECT_EQ(one.region_rounds, four.region_rounds);
    EXPECT_EQ(one.hash, four.hash);
    EXPECT_EQ(one.wirelength, four.wirelength);
    EXPECT_EQ(one.moves, four.moves);
}
