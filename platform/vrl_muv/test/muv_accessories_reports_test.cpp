// The accessories' clean-up and text reports.
#include "vrl_muv/muv_accessories.h"

#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

TEST(MuvAccessoriesReports, DumpFmaxAndCleanUp)
{
    ROZ_MANAGER::reset();
    muv_reset();
    MUV_ACCESSORIES* muv = muv_get_accessories();
    const auto file = std::filesystem::temp_directory_path() / ("veltrim_muv_dump_" + std::to_string(::getpid()));
    EXPECT_FALSE(muv->dump_ascii_roz_netlist(file.string(), true, true)) << "no view";
    EXPECT_EQ(muv->print_fmax_summary("T", false), (std::vector<std::string>{"Fmax Summary: T", "no constrained paths"}));

    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(nullptr);
    ROZ_EDGE* edge = netlist->create_edge(netlist->create_node("a"), netlist->create_node("b"), nullptr);
    MUV_DEFAULT_CONSTRAINTS constraints;
    constraints.default_period_ps = 1000;
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, constraints, 0, true));
    muv->annotate_edge_delays(edge, 200, 180, 100, 90, true);
    muv->run_timing_analysis(0, false, 0, 0);
    // Critical path 200 ps: 5000 MHz.
    EXPECT_EQ(muv->print_fmax_summary("T", false)[1], "5000.00 MHz");
    ASSERT_TRUE(muv->dump_ascii_roz_netlist(file.string(), true, true));
    std::ifstream in(file);
    std::string nodes[2], line;
    std::getline(in, nodes[0]);
    std::getline(in, nodes[1]);
    std::getline(in, line);
    EXPECT_EQ(line, "edge a -> b 200 180 100 90 slack 800");
    std::filesystem::remove(file);

    muv->delete_tvz_utility_nodes_and_assignments();
    EXPECT_EQ(muv->get_num_analysis_cleanups(), 1);
    EXPECT_TRUE(muv->has_timing_view());
    EXPECT_EQ(edge->get_wc_slack(), ROZ_ILLEGAL_DELAY);
    muv_reset();
    ROZ_MANAGER::reset();
}
