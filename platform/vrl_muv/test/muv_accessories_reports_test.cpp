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
    // The process id in the name keeps test processes running at the same time from sharing one
    // file.
    const auto file = std::filesystem::temp_directory_path() / ("veltrim_muv_dump_" + std::to_string(::getpid()));
    EXPECT_FALSE(muv->dump_ascii_roz_netlist(file.string(), true, true)) << "no view";
    EXPECT_EQ(muv->print_fmax_summary("T", false), (std::vector<std::string>{"Fmax Summary: T", "no constrained paths"}));

    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(nullptr);
    ROZ_EDGE* edge = netlist->create_edge(netlist->create_node("a"), netlist->create_node("b"), nullptr);
    MUV_DEFAULT_CONSTRAINTS constraints;
    constraints.default_period_ps = 1000;
    ASSERT_TRUE(muv->build_timing_view(nullptr, nullptr, constraints, 0, true));
    // Annotated after the build, since building with true as the last argument clears the edge
    // delays. The order is max rise, max fall, min rise, min fall.
    muv->annotate_edge_delays(edge, 200, 180, 100, 90, true);
    muv->run_timing_analysis(0, false, 0, 0);
    // Critical path 200 ps: 5000 MHz.
    EXPECT_EQ(muv->print_fmax_summary("T", false)[1], "5000.00 MHz");
    ASSERT_TRUE(muv->dump_ascii_roz_netlist(file.string(), true, true));
    std::ifstream in(file);
    std::string nodes[2], line;
    // The two node lines come before the edge line, so they are read and skipped.
    std::getline(in, nodes[0]);
    std::getline(in, nodes[1]);
    std::getline(in, line);
    // The four delays appear in annotation order. The slack is the 1000 ps period less the larger
    // max delay, 200, which gives 800.
    EXPECT_EQ(line, "edge a -> b 200 180 100 90 slack 800");
    std::filesystem::remove(file);

    muv->delete_tvz_utility_nodes_and_assignments();
    // The clean-up is counted and drops the computed slacks, yet the view itself stays.
    EXPECT_EQ(muv->get_num_analysis_cleanups(), 1);
    EXPECT_TRUE(muv->has_timing_view());
    EXPECT_EQ(edge->get_wc_slack(), ROZ_ILLEGAL_DELAY);
    muv_reset();
    ROZ_MANAGER::reset();
}

// The clock of an I/O edge's register: straight from a pin's clock, or
// through a clock network only when the search is widened.
TEST(MuvAccessoriesReports, TheClockEdgeOfAnIoEdge)
{
    ROZ_NETLIST netlist;
    ROZ_NODE* pin_clock = netlist.create_node("dqs");
    ROZ_NODE* buffer = netlist.create_node("clkbuf");
    ROZ_NODE* reg = netlist.create_node("reg");
    // Bit 15 (0x8000) makes the node count as a register.
    reg->set_flags(1u << 15);
    ROZ_NODE* data = netlist.create_node("dq");
    ROZ_NODE* out = netlist.create_node("out");
    ROZ_EDGE* to_buffer = netlist.create_edge(pin_clock, buffer, nullptr);
    // Fan-in group 0 is the register's clock input; the data edge below uses group 3.
    netlist.create_edge_in_fanin_group(buffer, reg, 0);
    ROZ_EDGE* in_edge = netlist.create_edge_in_fanin_group(data, reg, 3);
    ROZ_EDGE* out_edge = netlist.create_edge(reg, out, nullptr);
    // No view is built here: the search needs only the edges of the netlist.
    MUV_ACCESSORIES muv;
    for (bool core_to_pin : {false, true}) {
        // For an input edge the register is the destination; for a core-to-pin edge it is the
        // source.
        ROZ_EDGE* io = core_to_pin ? out_edge : in_edge;
        EXPECT_EQ(muv.find_clock_edge_of_io_edge(io, core_to_pin, false), nullptr) << core_to_pin;
        // The widened search goes back through clkbuf and returns the edge leaving the pin, dqs to
        // clkbuf, not the one entering the register.
        EXPECT_EQ(muv.find_clock_edge_of_io_edge(io, core_to_pin, true), to_buffer) << core_to_pin;
    }
    // A register clocked straight from the pin is found without widening.
    ROZ_NODE* reg2 = netlist.create_node("reg2");
    reg2->set_flags(1u << 15);
    ROZ_EDGE* direct = netlist.create_edge_in_fanin_group(pin_clock, reg2, 0);
    ROZ_EDGE* in2 = netlist.create_edge_in_fanin_group(data, reg2, 3);
    // Here the edge into the register's clock input already starts at the pin, so that edge itself
    // is the answer.
    EXPECT_EQ(muv.find_clock_edge_of_io_edge(in2, false, false), direct);
    // No register at the core end or one edge beyond: nothing.
    ROZ_EDGE* lone = netlist.create_edge(netlist.create_node("x"), netlist.create_node("y"), nullptr);
    EXPECT_EQ(muv.find_clock_edge_of_io_edge(lone, false, true), nullptr);
    EXPECT_EQ(muv.find_clock_edge_of_io_edge(lone, true, true), nullptr);
}
