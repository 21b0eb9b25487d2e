// Cell timing of atoms the fit makes: the LUTRAM a small RAM becomes is timed
// by its MLAB's block netlist, and register copies keep the inputs timed
// that their originals had.
#include "host/test/host_fit_fixture.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_timing_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <stdlib.h>

namespace {

struct WRITTEN_EDGE {
    std::string from, to;
    std::vector<int> worst; // per corner, the largest of the four delays
    std::vector<int> delays; // per corner, the four delays
};

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Fits DESIGN timed and reads back the written timing netlist's edges; SLOW
// and FAST are the corners' places in each edge's delays.
std::vector<WRITTEN_EDGE> fit_and_read_edges(const char* design, int& slow, int& fast, const std::string& switches = "")
{
    std::vector<WRITTEN_EDGE> edges;
    std::string dir = (std::filesystem::temp_directory_path() / "veltrim_fit_cells_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return edges;
    }
    const std::string ini = dir + "/veltrim.ini";
    std::ofstream(ini) << "holma_fit_timing=on\n" << switches;
    MSG_CAPTURE capture;
    HOST_APP app([](HOST_APP& a) { host_register_fit_command(a); });
    std::ostringstream out_stream;
    const int status = app.run({"--ini", ini, "fit", host_example_design(design)}, out_stream);
    cfg_reset_for_test();
    std::string messages;
    for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
    EXPECT_EQ(status, 0) << messages;
    EXPECT_NE(out_stream.str().find("Timing Summary"), std::string::npos);

    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    const ROZ_NETLIST* written = manager->read_roz_netlist_from_disk(true) ? manager->get_roz_netlist() : nullptr;
    EXPECT_NE(written, nullptr);
    slow = fast = -1;
    if (written != nullptr) {
        const ROZ_CORNER_MANAGER* corners = written->get_corner_manager();
        std::vector<int> internal;
        for (const ROZ_TIMING_MODEL& model : corners->get_loaded_timing_models()) {
            internal.push_back(corners->get_internal_corner(model));
            if (model.get_debug_string().find("slow") != std::string::npos) slow = static_cast<int>(internal.size()) - 1;
            if (model.get_debug_string().find("fast") != std::string::npos) fast = static_cast<int>(internal.size()) - 1;
        }
        for (std::size_t id = 0; id < written->get_num_edges(); ++id)
            if (const ROZ_EDGE* edge = written->get_edge(id)) {
                WRITTEN_EDGE e{edge->get_src_node()->get_string_name(), edge->get_dst_node()->get_string_name(), {}, {}};
                for (int corner : internal) {
                    int d[4];
                    edge->get_4_delays_for_corner(corner, d);
                    e.worst.push_back(std::max({d[0], d[1], d[2], d[3]}));
                    e.delays.insert(e.delays.end(), std::begin(d), std::end(d));
                }
                edges.push_back(e);
            }
    }
    ROZ_MANAGER::reset();
    std::filesystem::remove_all(dir);
    return edges;
}

// Fits DESIGN, an edited example, from a temporary folder.
HOST_FIT_RUN host_fct_fit_edited(const nlohmann::json& design)
{
    std::string dir = (std::filesystem::temp_directory_path() / "veltrim_fit_edited_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return {-1, {}, {}};
    }
    std::ofstream(dir + "/edited.json") << design.dump(1);
    const HOST_FIT_RUN r = host_fit({dir + "/edited.json"});
    std::filesystem::remove_all(dir);
    return r;
}

} // namespace

TEST(HostFitCellTiming, TheLutramAndTheRegisterCopiesAreTimedInEveryCorner)
{
    int slow = -1, fast = -1;
    const std::vector<WRITTEN_EDGE> edges = fit_and_read_edges("lutram_dup", slow, fast);
    ASSERT_GE(slow, 0);
    ASSERT_GE(fast, 0);

    // The LUTRAM's terminals: inputs i<port>[bit], outputs o<port>[bit]; its
    // write clock ends in the node of its write register.
    const std::string lutram = "mem|q[0]~lutram";
    const std::string write_register = lutram + "~la_mlab/alm_0/clock0.reg";
    std::set<std::string> setup_from, read_from, tco_to, routed_to;
    for (const WRITTEN_EDGE& e : edges) {
        const bool from_lutram = starts_with(e.from, lutram + "|") || e.from == write_register;
        const bool to_lutram = starts_with(e.to, lutram + "|") || e.to == write_register;
        if (!from_lutram && !to_lutram) continue;
        SCOPED_TRACE(e.from + " -> " + e.to);
        if (from_lutram && to_lutram) {
            // A cell arc: legal in every corner, the slow corner no faster;
            // the clock reaches the register node it triggers without delay.
            const bool clock = e.to == write_register && e.from == lutram + "|i35[0]";
            for (int worst : e.worst) {
                if (clock) {
                    EXPECT_EQ(worst, 0);
                    continue;
                }
                EXPECT_GE(worst, 1);
                EXPECT_LE(worst, 5000);
            }
            EXPECT_GE(e.worst[static_cast<std::size_t>(slow)], e.worst[static_cast<std::size_t>(fast)]);
            if (e.to == write_register) setup_from.insert(e.from.substr(lutram.size() + 1));
            else if (e.from == write_register) tco_to.insert(e.to.substr(lutram.size() + 1));
            else read_from.insert(e.from.substr(lutram.size() + 1));
        } else if (to_lutram) {
            routed_to.insert(e.to.substr(lutram.size() + 1));
        }
    }
    // Two data bits and three write address bits set up to the write clock;
    // the clock and the three read address bits reach both data outputs.
    EXPECT_EQ(setup_from, (std::set<std::string>{"i35[0]", "i83[0]", "i83[1]", "i109[0]", "i109[1]", "i109[2]"}));
    EXPECT_EQ(tco_to, (std::set<std::string>{"o3[0]", "o3[1]"}));
    EXPECT_EQ(read_from, (std::set<std::string>{"i110[0]", "i110[1]", "i110[2]"}));
    // Every input the design drives is routed to.
    EXPECT_EQ(routed_to, (std::set<std::string>{"i35[0]", "i83[0]", "i83[1]", "i109[0]", "i109[1]", "i109[2]",
                                                "i110[0]", "i110[1]", "i110[2]"}));

    // The copies the fit made (a data register's for the LUTRAM, the
    // assignment's duplicate) have their clock and data inputs timed.
    for (const std::string copy : {"din_reg[0]|LUTRAM_DIN", "din_reg[1]|LUTRAM_DIN", "src_dup"}) {
        std::set<std::string> into_register;
        for (const WRITTEN_EDGE& e : edges)
            if (starts_with(e.from, copy + "|i") && e.to.find(copy + "~") == 0)
                into_register.insert(e.from.substr(copy.size() + 1));
        EXPECT_EQ(into_register, (std::set<std::string>{"i7[0]", "i20[0]"})) << copy;
    }
}

// The wire-LUTs the fit puts at partition boundaries are timed: the cell arc
// through each, and the routing into it.
TEST(HostFitCellTiming, TheWireLutsAtPartitionBoundariesAreTimed)
{
    int slow = -1, fast = -1;
    const std::vector<WRITTEN_EDGE> edges = fit_and_read_edges("wirelut_kinds", slow, fast);
    ASSERT_GE(slow, 0);
    // A wire-LUT is named after its port ("u_pr|a|IPORT", "u_fusa|y~OPORT");
    // its output is routed on in any case.
    const auto ends_with = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    std::map<std::string, std::pair<int, int>> wireluts; // name -> cell arcs, routed inputs
    for (const WRITTEN_EDGE& e : edges)
        if (ends_with(e.from, "PORT|o9[0]")) wireluts[e.from.substr(0, e.from.size() - 6)];
    for (const WRITTEN_EDGE& e : edges)
        for (auto& [name, counts] : wireluts) {
            if (e.to == name + "|i12[0]") ++counts.second;
        }
    for (const WRITTEN_EDGE& e : edges)
        for (auto& [name, counts] : wireluts)
            if (e.from == name + "|i12[0]" && e.to == name + "|o9[0]") {
                ++counts.first;
                for (int worst : e.worst) EXPECT_GE(worst, 1) << name;
            }
    // One wire-LUT per boundary crossing of the example: its inputs and
    // outputs of the reconfigurable, the safety and the reused partitions.
    EXPECT_GE(wireluts.size(), 6u);
    for (const auto& [name, counts] : wireluts) {
        EXPECT_EQ(counts.first, 1) << name << ": its cell arc";
        EXPECT_EQ(counts.second, 1) << name << ": its routed input";
    }
}

// A RAM block and a DSP block are timed by their block netlists on both
// families: the RAM's clock sets up its data and address inputs and reaches
// its data output, the DSP's inputs reach its output; every arc legal in
// every corner, the slow corner slower, and every wired input routed to.
TEST(HostFitCellTiming, TheRamAndDspBlocksAreTimedInEveryCorner)
{
    for (const char* design : {"ram_dsp", "ram_dsp_mds"}) {
        SCOPED_TRACE(design);
        int slow = -1, fast = -1;
        const std::vector<WRITTEN_EDGE> edges = fit_and_read_edges(design, slow, fast);
        ASSERT_GE(slow, 0);
        ASSERT_GE(fast, 0);
        // The RAM's clock ends in the node of its input and output registers
        // ("mem~mm_z20o/clock0.reg", with a suffix for the edge it fires on).
        const std::string ram_register = "mem~mm_z20o/clock0.reg";
        int setups = 0, clock_to_outputs = 0, dsp_arcs = 0;
        std::set<std::string> routed_to;
        for (const WRITTEN_EDGE& e : edges) {
            SCOPED_TRACE(e.from + " -> " + e.to);
            const bool from_ram = starts_with(e.from, "mem|") || starts_with(e.from, ram_register);
            const bool to_ram = starts_with(e.to, "mem|") || starts_with(e.to, ram_register);
            const bool from_dsp = starts_with(e.from, "mult|"), to_dsp = starts_with(e.to, "mult|");
            if ((to_ram && !from_ram) || (to_dsp && !from_dsp)) {
                routed_to.insert(e.to);
                continue;
            }
            if (!(from_ram && to_ram) && !(from_dsp && to_dsp)) continue;
            const bool clock = starts_with(e.to, ram_register) && e.from.find("|i") != std::string::npos &&
                               e.worst[static_cast<std::size_t>(slow)] == 0;
            if (clock) continue;
            for (int worst : e.worst) {
                EXPECT_GE(worst, 1);
                EXPECT_LE(worst, 5000);
            }
            // The blocks are faster in the cool corner.
            EXPECT_GT(e.worst[static_cast<std::size_t>(slow)], e.worst[static_cast<std::size_t>(fast)]);
            if (from_dsp) ++dsp_arcs;
            else if (starts_with(e.to, ram_register)) ++setups;
            else if (starts_with(e.from, ram_register)) ++clock_to_outputs;
        }
        // Data and two address bits set up to the clock; one data output;
        // the DSP's two inputs reach its output.
        EXPECT_EQ(setups, 3);
        EXPECT_EQ(clock_to_outputs, 1);
        EXPECT_EQ(dsp_arcs, 2);
        // The RAM's clock, data and two address bits, the DSP's two inputs.
        EXPECT_EQ(routed_to.size(), 6u);
    }

    // A DSP input beyond the bits its block timing describes: the fit goes
    // on untimed and says which block and port.
    std::ifstream in(host_example_design("ram_dsp"));
    nlohmann::json wide = nlohmann::json::parse(in);
    for (nlohmann::json& atom : wide["netlists"][0]["atoms"])
        if (atom["name"] == "mult") atom["inputs"].push_back({{"port", "DB_DATA_A"}, {"index", 20}, {"from", "sr[3]"}});
    const HOST_FIT_RUN r = host_fct_fit_edited(wide);
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_NE(r.messages.find("Warning (16171)"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("mult (its port data_a20)"), std::string::npos) << r.messages;
    EXPECT_EQ(r.out.find("Timing Summary"), std::string::npos);
}

// A RAM block with every one of its nine address bits, its data input and
// its clock wired takes more inputs than the block had routing ports for;
// it is placed, routed and timed on both families.
TEST(HostFitCellTiming, ARamWithAllItsInputsWiredIsPlacedAndTimed)
{
    for (const char* design : {"ram_dsp", "ram_dsp_mds"}) {
        SCOPED_TRACE(design);
        std::ifstream in(host_example_design(design));
        nlohmann::json full = nlohmann::json::parse(in);
        int address_bits = 0;
        for (nlohmann::json& atom : full["netlists"][0]["atoms"]) {
            if (atom["name"] != "mem") continue;
            address_bits = atom["ram"]["port_a_address_width"].get<int>();
            nlohmann::json inputs = nlohmann::json::array();
            for (const nlohmann::json& input : atom["inputs"])
                if (input["port"] != "DB_PORT_A_ADDRESS") inputs.push_back(input);
            for (int bit = 0; bit < address_bits; ++bit)
                inputs.push_back({{"port", "DB_PORT_A_ADDRESS"}, {"index", bit}, {"from", "sr[" + std::to_string(bit) + "]"}});
            atom["inputs"] = inputs;
        }
        ASSERT_EQ(address_bits, 9);
        const HOST_FIT_RUN r = host_fct_fit_edited(full);
        EXPECT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.messages.find("Can't place the design"), std::string::npos) << r.messages;
        EXPECT_NE(r.out.find("Timing Summary"), std::string::npos) << r.out;
    }
}

// Logic cells placed just above a carry chain's head in a LAB (a generated
// design of chains and the cells that read them, on the large Korvel part):
// the block's arcs from such a cell's inputs through its own unused adder
// into the head's carry output would close a loop through the chain. Without
// a loop in the design no loop is reported; with two cells feeding each
// other, that loop is reported once.
TEST(HostFitCellTiming, CellsBesideCarryChainsMakeNoLoopAndARealLoopIsReportedOnce)
{
    std::string dir = (std::filesystem::temp_directory_path() / "veltrim_fit_chains_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string generated = dir + "/chains.json";
    const std::string command = veltrim_source_dir() + "/scripts/gen_design --part KVS160 --atoms 500 --carry 1.0 " +
                                "--shape local -o " + generated + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(generated);
    const nlohmann::json design = nlohmann::json::parse(in);
    in.close();
    std::filesystem::remove_all(dir);

    nlohmann::json looped = design;
    nlohmann::json& atoms = looped["netlists"][0]["atoms"];
    const auto cell = [](const char* name, const char* from_register, const char* from_cell) {
        return nlohmann::json{{"name", name},
                              {"type", "KORVEL_LCELL_COMB"},
                              {"lutmask", "2'h6"},
                              {"inputs", {{{"port", "DB_DATA_A"}, {"from", from_register}},
                                          {{"port", "DB_DATA_B"}, {"from", from_cell}}}}};
    };
    atoms.push_back(cell("loop_a", "r3", "loop_b"));
    atoms.push_back(cell("loop_b", "r4", "loop_a"));
    atoms.push_back({{"name", "loop_r"},
                     {"type", "KORVEL_FF"},
                     {"mode", 392},
                     {"inputs", {{{"port", "DB_DATA_IN"}, {"from", "loop_b"}},
                                 {{"port", "DB_CLK"}, {"from", "clk0~ibuf"}, {"global", "GCLK"}}}}});

    struct CASE {
        const char* what;
        const nlohmann::json* design;
        std::vector<std::string> loops; // the edges the warnings name
    } cases[] = {
        {"chains and the cells that read them", &design, {}},
        {"the same with two cells feeding each other", &looped, {"from loop_b|o9[0] to loop_a|i13[0]"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const HOST_FIT_RUN r = host_fct_fit_edited(*c.design);
        EXPECT_EQ(r.status, 0) << r.messages;
        EXPECT_NE(r.out.find("Timing Summary"), std::string::npos) << r.out;
        std::vector<std::string> loops;
        const std::string head = "Timing analysis broke a combinational loop at the edge ";
        for (std::size_t at = r.messages.find(head); at != std::string::npos; at = r.messages.find(head, at + 1)) {
            const std::size_t from = at + head.size();
            loops.push_back(r.messages.substr(from, r.messages.find('\n', from) - from));
        }
        EXPECT_EQ(loops, c.loops) << r.messages;
    }
}

// The resynthesis before placement times the unplaced netlist: every
// connection into a cell gets the table delay of its atom and port types
// (nothing is placed, so none is physical), and the skews of the four
// registers' clock inputs are saved around the remapping.
TEST(HostFitCellTiming, TheResynthesisBeforePlacementTimesTheUnplacedNetlist)
{
    const HOST_FIT_RUN r = host_fit_edited("counter", [](nlohmann::json&) {},
                                           "zolb_resyn=on\nmsg_debug_HOLMA=on\nholma_ic_delays_verbose=on\n");
    ASSERT_EQ(r.status, 0) << r.out << r.messages;
    EXPECT_NE(r.out.find("  shutdown: ok"), std::string::npos) << r.out;
    int set = -1, physical = -1, non_physical = -1, written = 0, positive = 0;
    bool skews = false;
    for (const std::string& line : r.debug_lines) {
        if (std::sscanf(line.c_str(), "HOLMA: Set %d IC delays. %d physical, %d non-physical", &set, &physical,
                        &non_physical) == 3)
            continue;
        int d = 0;
        if (std::sscanf(line.c_str(), "HOLMA: Using non-physical delay %d.", &d) == 1) {
            ++written;
            if (d > 0) ++positive;
        }
        EXPECT_EQ(line.find("Using physical delay"), std::string::npos) << line;
        skews = skews || starts_with(line, "HOLMA: Saved skew on 4 (");
    }
    EXPECT_GT(set, 0);
    EXPECT_EQ(physical, 0);
    EXPECT_EQ(non_physical, set);
    EXPECT_EQ(written, set);
    EXPECT_EQ(positive, set);
    EXPECT_TRUE(skews);
}

// The wire responses the routing annotation takes again for wires of one
// shape with the same loads and input leave every delay of the written
// timing netlist what computing each response gives.
TEST(HostFitCellTiming, ReusedWireResponsesLeaveEveryDelayAsComputed)
{
    int slow = -1, fast = -1;
    const std::vector<WRITTEN_EDGE> computed =
        fit_and_read_edges("counter", slow, fast, "dax_reuse_blont_responses=off\n");
    const std::vector<WRITTEN_EDGE> reused = fit_and_read_edges("counter", slow, fast);
    ASSERT_FALSE(computed.empty());
    // Edges by their ends (a second fit of the process may number them
    // otherwise).
    const auto by_ends = [](const std::vector<WRITTEN_EDGE>& edges) {
        std::map<std::pair<std::string, std::string>, std::vector<std::vector<int>>> out;
        for (const WRITTEN_EDGE& e : edges) out[{e.from, e.to}].push_back(e.delays);
        return out;
    };
    EXPECT_EQ(by_ends(reused), by_ends(computed));
    std::size_t routed = 0;
    for (const WRITTEN_EDGE& e : computed)
        if (e.from.find("|o") != std::string::npos && e.worst.at(static_cast<std::size_t>(slow)) > 0) ++routed;
    EXPECT_GT(routed, 0u);
}
