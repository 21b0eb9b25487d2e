#include "host/test/host_fit_fixture.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_timing_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>


// Every example design runs through every stage and the fitter shuts down,
// run after run in one process.
TEST(HostFitRun, EveryStageRunsOnEachExampleDesign)
{
    // Retiming runs only on parts with pipelining registers, which these
    // are not.
    const char* stages[] = {"initialise", "process design without device", "load user constraints", "early place",
                            "place", "late place", "global route", "route", "finalize",
                            "timing netlist write-out", "check and report", "shutdown"};
    for (const char* name : {"counter", "io_heavy", "partitioned", "counter"}) {
        HOST_FIT_RUN r = host_fit({host_example_design(name)});
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.messages;
        EXPECT_NE(r.out.find("Fitter stages:\n"), std::string::npos) << name;
        for (const char* stage : stages)
            EXPECT_NE(r.out.find(std::string("  ") + stage + ": "), std::string::npos) << name << ": " << stage;
        EXPECT_EQ(r.out.find(": failed"), std::string::npos) << name << "\n" << r.out;
        EXPECT_EQ(r.out.find("  retime: "), std::string::npos) << name;
        EXPECT_NE(r.messages.find("Info (171004): Fitter is performing a Standard Fit compilation"), std::string::npos)
            << r.messages;
        EXPECT_EQ(r.messages.find("Error"), std::string::npos) << r.messages;
    }
}

// A design whose location assignments cannot all hold stops at the loading of
// the user constraints, after telling the user about every one of them.
TEST(HostFitRun, LocationAndRegionConflictsStopTheFitWithTheirMessages)
{
    HOST_FIT_RUN r = host_fit({host_example_design("regions")});
    EXPECT_EQ(r.status, 1) << r.out << r.messages;
    for (const char* text :
         {"Warning (171080): Node \"sum|lut\" has conflicting location assignments",
          "Warning (171081): Ignored location assignment LCCOMB_X6_Y6_N0 to node \"sum|grp|lut~sum\"",
          "Error (171018): Can't place node \"clash\" -- node has multiple location assignments on output ports",
          "Info (171019): Output port clash~sum assigned to location LCCOMB_X9_Y2_N0",
          "Warning (171008): Conflicting Constraints Found.",
          "Error (171006): The Fitter cannot add location assignment X6_Y4_N10 to node blk|strayed with existing "
          "location assignment X1_Y1 to X4_Y6 in region 0",
          "Error: The fitter stopped: stage \"load user constraints\" failed"})
        EXPECT_NE(r.messages.find(text), std::string::npos) << text << "\n" << r.messages;
    EXPECT_EQ(r.out.find("  early place: "), std::string::npos) << r.out;
}

// A floating region gets its place from the fit; the post-fit check holds
// its members, and a floating region nested in a locked one, to that place.
TEST(HostFitRun, FloatingRegionsPassThePostFitCheck)
{
    const struct {
        const char* design;
        std::function<void(nlohmann::json&)> edit;
    } cases[] = {
        {"counter",
         [](nlohmann::json& d) {
             d["assignments"].push_back(
                 {{"section", "corral_region:rf"}, {"variable", "CORRAL_REGION_STATE"}, {"value", "FLOATING"}});
             d["assignments"].push_back({{"section", "corral_region:rf"},
                                         {"variable", "CORRAL_REGION_MEMBER"},
                                         {"value", "ON"},
                                         {"target", "cnt[0]"}});
         }},
        // regions.json without its deliberate faults: the two location
        // assignments of "clash" and the member "blk|strayed".
        {"regions",
         [](nlohmann::json& d) {
             nlohmann::json kept = nlohmann::json::array();
             for (const nlohmann::json& a : d["assignments"]) {
                 const std::string target = a.value("target", "");
                 if (target == "blk|strayed" || target == "clash" || target == "clash~sum") continue;
                 kept.push_back(a);
             }
             d["assignments"] = kept;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        const HOST_FIT_RUN r = host_fit_edited(c.design, c.edit);
        EXPECT_EQ(r.status, 0) << r.out << r.messages;
        EXPECT_NE(r.out.find("  finalize: ok"), std::string::npos) << r.out;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    }
}

// A LAB register that powers up high and has a clear cannot be turned to
// power up low after early retiming: the fit refuses it before the retimer
// runs, naming the register, the port and what drives it.
TEST(HostFitRun, APowerUpHighRegisterWithAClearIsRefusedBeforeEarlyRetiming)
{
    const HOST_FIT_RUN r = host_fit_edited("counter_pipelined", [](nlohmann::json& d) {
        for (nlohmann::json& n : d["netlists"])
            for (nlohmann::json& atom : n["atoms"])
                if (atom["name"] == "cnt[0]" && atom["type"] == "KORVEL_FF") atom["bits"] = {52};
    });
    EXPECT_EQ(r.status, 1) << r.out << r.messages;
    const std::string error = "Error (20291): Can't retime register cnt[0] early -- it powers up high and its port "
                              "aclr is connected to clr_n~ibuf;";
    const std::size_t at = r.messages.find(error);
    EXPECT_NE(at, std::string::npos) << r.messages;
    EXPECT_EQ(r.messages.find("Error (20291)", at + 1), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("Error: The fitter stopped: stage \"post-plan operations\" failed"), std::string::npos)
        << r.messages;
    EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
}

// A preserved partition whose output nothing reads any more: when the
// earlier compile mapped the port's driver to a port of its cell, the port
// gets a sink in the parent partition; a driver mapped by no earlier compile
// gets none, and the fit goes on either way. Only a preserved netlist comes
// with an earlier compile's mappings.
TEST(HostFitRun, ADanglingOutputOfAPreservedPartitionGetsASinkWhenItsDriverIsMapped)
{
    const struct {
        const char* label;
        bool mapped;
        bool preserved;
        int status;
        const char* shown; // in the debug lines (status 0) or the messages
    } cases[] = {
        {"not mapped", false, true, 0, "GANDE: Number of outport wireluts inserted for partition \"std\": 0"},
        {"mapped", true, true, 0, "GANDE: Number of outport wireluts inserted for partition \"std\": 1"},
        {"mapped in a modifiable netlist", true, false, 1,
         "atom \"u_std|inv~comb\": output DB_COMB_OUT \"mapped_to\": only an output in a netlist that may not be "
         "modified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HOST_FIT_RUN r = host_fit_edited(
            "wirelut_kinds",
            [&c](nlohmann::json& d) {
                for (nlohmann::json& n : d["netlists"]) {
                    if (n["name"] == "std") {
                        n["modifiable"] = !c.preserved;
                        for (nlohmann::json& atom : n["atoms"])
                            if (atom["name"] == "u_std|inv~comb" && c.mapped)
                                atom["outputs"] = {{{"port", "DB_COMB_OUT"}, {"mapped_to", "COMBOUT"}}};
                    }
                    if (n["name"] != "top") continue;
                    nlohmann::json kept = nlohmann::json::array();
                    for (nlohmann::json& atom : n["atoms"]) {
                        if (atom["name"] == "r_std") continue;
                        if (atom["name"] == "x~comb") atom["inputs"].erase(1);
                        kept.push_back(atom);
                    }
                    n["atoms"] = kept;
                }
            },
            "msg_debug_GANDE=on\nmsg_debug_level=3\n");
        EXPECT_EQ(r.status, c.status) << r.out << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
        if (c.status != 0) {
            EXPECT_NE(r.messages.find(c.shown), std::string::npos) << r.messages;
            continue;
        }
        EXPECT_NE(r.out.find("  post-plan operations: ok"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  shutdown: ok"), std::string::npos) << r.out;
        EXPECT_NE(std::find(r.debug_lines.begin(), r.debug_lines.end(), c.shown), r.debug_lines.end());
    }
}

// A RAM slice locked to a logic block, where no RAM fits, stops the fit at
// the loading of the user constraints with a user error.
TEST(HostFitRun, ARamLockedWhereNoneFitsStopsTheLoadOfUserConstraints)
{
    std::ifstream in(host_example_design("lutram_dup"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string anchor = "\"assignments\": [";
    const std::size_t at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + anchor.size(), R"({"target": "mem|ram[0]", "variable": "LOCATION", "value": "X6_Y1_N0"},)");
    const std::filesystem::path design =
        std::filesystem::temp_directory_path() / ("veltrim_ram_locked_" + std::to_string(std::rand()) + ".json");
    std::ofstream(design) << text;
    HOST_FIT_RUN r = host_fit({design.string()});
    std::filesystem::remove(design);
    EXPECT_EQ(r.status, 1) << r.out << r.messages;
    EXPECT_NE(r.messages.find("Error (171016): Can't place node \"mem|ram[0]\" -- illegal location assignment X6_Y1_N0"),
              std::string::npos)
        << r.messages;
    EXPECT_NE(r.messages.find("Error: The fitter stopped: stage \"load user constraints\" failed"), std::string::npos);
    EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
}

// A timed fit reads each clock's period from the design: a bad one is an
// error naming the clock and the value, and the fit stops before it writes
// anything.
TEST(HostFitRun, ABadClockPeriodStopsTheTimedFit)
{
    std::string dir = (std::filesystem::temp_directory_path() / "veltrim_clock_period_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string ini = dir + "/veltrim.ini";
    std::ofstream(ini) << "holma_fit_timing=on\n";
    std::ifstream in(host_example_design("counter"));
    const std::string counter((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t list = counter.find("\"assignments\": [");
    ASSERT_NE(list, std::string::npos);

    struct CASE {
        const char* value;
        bool ok;
    } cases[] = {{"2.5", true}, {"0", false}, {"-1", false}, {"fast", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.value);
        std::string design = counter;
        design.insert(list + 16, std::string("{\"target\": \"clk\", \"variable\": \"MUV_CLOCK_PERIOD\", \"value\": \"") +
                                     c.value + "\"},");
        const std::string file = dir + "/counter.json";
        std::ofstream(file) << design;

        MSG_CAPTURE capture;
        HOST_APP app([](HOST_APP& a) { host_register_fit_command(a); });
        std::ostringstream out;
        const int status = app.run({"--ini", ini, "fit", file}, out);
        std::string messages;
        for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
        cfg_reset_for_test();
        if (c.ok) {
            EXPECT_EQ(status, 0) << out.str() << messages;
            EXPECT_NE(out.str().find("timing netlist write-out: ok"), std::string::npos) << out.str();
            continue;
        }
        EXPECT_EQ(status, 1) << out.str() << messages;
        const std::string error =
            std::string("Error (294101): Clock clk has the period \"") + c.value + "\"";
        EXPECT_NE(messages.find(error), std::string::npos) << messages;
        // The main placement times the design first: the stage "place" stops.
        EXPECT_NE(out.str().find("\n  place: failed"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("write-out"), std::string::npos) << out.str();
    }
    std::filesystem::remove_all(dir);
}

namespace {

// The rows of a rendered table below its title: each row's cells, trimmed.
std::vector<std::vector<std::string>> table_rows(const std::string& out, const std::string& title)
{
    std::vector<std::vector<std::string>> rows;
    std::size_t at = out.find("\n" + title + "\n");
    if (at == std::string::npos) return rows;
    std::istringstream in(out.substr(at + title.size() + 2));
    std::string line;
    int rules = 0;
    while (std::getline(in, line) && rules < 3) {
        if (line.rfind("+", 0) == 0) {
            ++rules;
            continue;
        }
        // Cells are ruled off by " | " (names hold bare bars).
        std::vector<std::string> cells;
        if (line.size() < 4 || line.rfind("| ", 0) != 0) continue;
        const std::string inner = line.substr(2, line.size() - 4);
        for (std::size_t from = 0;;) {
            const std::size_t bar = inner.find(" | ", from);
            std::string cell = inner.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            const std::size_t b = cell.find_first_not_of(' ');
            cells.push_back(b == std::string::npos ? "" : cell.substr(b, cell.find_last_not_of(' ') - b + 1));
            if (bar == std::string::npos) break;
            from = bar + 3;
        }
        if (rules >= 1) rows.push_back(cells);
    }
    return rows;
}

long long ns_text_to_ps(const std::string& text)
{
    return std::llround(std::stod(text) * 1000.0);
}

// The text of an example design with a clock period assigned to a clock.
std::string example_with_clock_period(const char* design, const std::string& clock, const std::string& period)
{
    std::ifstream in(host_example_design(design));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t list = text.find("\"assignments\": [");
    if (list == std::string::npos) return text;
    text.insert(list + 16, "{\"target\": \"" + clock + "\", \"variable\": \"MUV_CLOCK_PERIOD\", \"value\": \"" +
                               period + "\"},");
    return text;
}

// The Timing Summary of a timed fit of DESIGN_TEXT with the switches, in
// its own folder; the fit must succeed.
std::vector<std::vector<std::string>> fit_timing_summary(const std::string& design_text, const std::string& switches)
{
    std::string dir = (std::filesystem::temp_directory_path() / "veltrim_fit_summary_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return {};
    }
    const std::string ini = dir + "/veltrim.ini";
    std::ofstream(ini) << "holma_fit_timing=on\n" << switches;
    const std::string file = dir + "/design.json";
    std::ofstream(file) << design_text;
    MSG_CAPTURE capture;
    HOST_APP app([](HOST_APP& a) { host_register_fit_command(a); });
    std::ostringstream out;
    // The timing library reads its switches once per process.
    cfg_reset_for_test();
    cfg_load_ini(ini);
    DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    const int status = app.run({"--ini", ini, "fit", file}, out);
    cfg_reset_for_test();
    DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    std::string messages;
    for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
    EXPECT_EQ(status, 0) << messages;
    std::filesystem::remove_all(dir);
    return table_rows(out.str(), "Timing Summary");
}

// The Timing Summary row of a corner's clock; null when there is none.
const std::vector<std::string>* summary_row(const std::vector<std::vector<std::string>>& rows, const std::string& corner,
                                            const std::string& clock)
{
    for (const auto& row : rows)
        if (row.size() == 12 && row[0] == corner && row[1] == clock) return &row;
    return nullptr;
}

} // namespace

// The routing's loads on the cells' outputs reach the cells' delays (off,
// the output ports carry no load), and the cool corner's cells are faster
// than the hot corner's.
TEST(HostFitRun, RoutingLoadsAndTheCornerReachTheCellDelays)
{
    std::ifstream in(host_example_design("counter"));
    const std::string counter((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto loaded = fit_timing_summary(counter, "");
    const auto unloaded = fit_timing_summary(counter, "dax_enable_cap_annotation=off\n");
    // Cell (ns) is column 9.
    for (const char* corner : {"Slow", "Fast"}) {
        SCOPED_TRACE(corner);
        const auto* with = summary_row(loaded, corner, "clk");
        const auto* without = summary_row(unloaded, corner, "clk");
        ASSERT_NE(with, nullptr);
        ASSERT_NE(without, nullptr);
        ASSERT_EQ((*with)[7], (*without)[7]) << "the same critical path";
        EXPECT_GT(ns_text_to_ps((*with)[9]), ns_text_to_ps((*without)[9]));
    }
    for (const auto* rows : {&loaded, &unloaded}) {
        const auto* slow = summary_row(*rows, "Slow", "clk");
        const auto* fast = summary_row(*rows, "Fast", "clk");
        ASSERT_NE(slow, nullptr);
        ASSERT_NE(fast, nullptr);
        EXPECT_LT(ns_text_to_ps((*fast)[9]), ns_text_to_ps((*slow)[9]));
    }
}

// A PLL's output is a clock of its own, at the period its counters make of
// the reference's (io_heavy's PLL doubles its reference: M 8 over C 4).
TEST(HostFitRun, APllOutputIsTimedAsAClockOfItsOwn)
{
    const std::string pll_clock = "pll_main|DB_OUTPUT_PORT_4541[0]";
    for (const auto& [reference, output] : {std::pair{"8ns", "4.000"}, std::pair{"10ns", "5.000"}}) {
        SCOPED_TRACE(reference);
        const auto rows = fit_timing_summary(example_with_clock_period("io_heavy", "refclk", reference), "");
        for (const char* corner : {"Slow", "Fast"}) {
            const auto* row = summary_row(rows, corner, pll_clock);
            ASSERT_NE(row, nullptr) << corner;
            EXPECT_EQ((*row)[2], output);
            EXPECT_NE((*row)[3], "-") << "its registers' paths are timed";
        }
    }
}

// A timed fit shows each corner's clocks and the slow corner's worst paths;
// the worst path, read back edge by edge from the written timing netlist,
// adds up to the critical path printed.
TEST(HostFitRun, TheTimedFitReportsItsCriticalPathAsWritten)
{
    std::string dir = (std::filesystem::temp_directory_path() / "veltrim_fit_timing_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string ini = dir + "/veltrim.ini";
    std::ofstream(ini) << "holma_fit_timing=on\n";
    for (const auto& [design, part] : {std::pair{"counter", "KVS10"}, std::pair{"io_heavy", "MDS20"}}) {
        SCOPED_TRACE(design);
        MSG_CAPTURE capture;
        HOST_APP app([](HOST_APP& a) { host_register_fit_command(a); });
        std::ostringstream out_stream;
        const int status = app.run({"--ini", ini, "fit", host_example_design(design), "--part", part}, out_stream);
        cfg_reset_for_test();
        const std::string out = out_stream.str();
        std::string messages;
        for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
        ASSERT_EQ(status, 0) << messages;

        const auto summary = table_rows(out, "Timing Summary");
        ASSERT_GE(summary.size(), 3u) << out;
        EXPECT_EQ(summary[0][0], "Corner");
        std::vector<std::string> corners;
        for (std::size_t i = 1; i < summary.size(); ++i) {
            ASSERT_EQ(summary[i].size(), 12u);
            corners.push_back(summary[i][0]);
            EXPECT_GT(std::stoll(summary[i][11]), 0) << "timed edges";
        }
        EXPECT_EQ(corners.front(), "Slow");
        EXPECT_EQ(corners.back(), "Fast");

        // The worst path, node by node: its last total is the critical path
        // of its clock in the slow corner.
        const auto paths = table_rows(out, "Worst Paths (Slow Corner)");
        ASSERT_GE(paths.size(), 3u) << out;
        ASSERT_EQ(paths[1][0], "1");
        std::vector<std::string> nodes{paths[1][3]};
        std::size_t row = 2;
        for (; row < paths.size() && paths[row][0].empty(); ++row) nodes.push_back(paths[row][3]);
        const long long printed = ns_text_to_ps(paths[row - 1][6]);
        bool found_clock = false;
        for (const auto& line : summary)
            if (line[0] == "Slow" && line[1] == paths[1][2]) {
                found_clock = true;
                EXPECT_EQ(ns_text_to_ps(line[3]), printed) << "critical path of " << line[1];
                EXPECT_EQ(ns_text_to_ps(line[5]), ns_text_to_ps(paths[1][1])) << "setup slack";
                EXPECT_EQ(line[7], nodes.front());
                EXPECT_EQ(line[8], nodes.back());
            }
        EXPECT_TRUE(found_clock) << paths[1][2];

        // The final write stores the netlist itself: the line counts the
        // stored netlist; the analysis results went at shutdown, the stored
        // slacks stayed.
        ROZ_MANAGER* manager = ROZ_MANAGER::get();
        const ROZ_NETLIST* stored = manager->get_roz_netlist_on_disk();
        ASSERT_NE(stored, nullptr);
        EXPECT_NE(out.find("timing netlist write-out: ok, " + std::to_string(stored->get_num_live_nodes()) +
                           " nodes and " + std::to_string(stored->get_num_live_edges()) + " edges\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(muv_get_accessories()->get_figure_of_merit(), 0);
        EXPECT_EQ(muv_get_accessories()->get_worst_paths().size(), 0u);
        std::size_t slacks = 0;
        for (std::size_t id = 0; id < stored->get_num_edges(); ++id)
            if (const ROZ_EDGE* edge = stored->get_edge(id)) slacks += edge->get_wc_slack() != ROZ_ILLEGAL_DELAY;
        EXPECT_GT(slacks, 0u);
        ASSERT_TRUE(manager->read_roz_netlist_from_disk(true));
        const ROZ_NETLIST* written = manager->get_roz_netlist();
        ASSERT_NE(written, nullptr);
        const ROZ_CORNER_MANAGER* corner_manager = written->get_corner_manager();
        int slow = -1;
        for (const ROZ_TIMING_MODEL& model : corner_manager->get_loaded_timing_models())
            if (model.get_debug_string().find("slow") != std::string::npos)
                slow = corner_manager->get_internal_corner(model);
        ASSERT_GE(slow, 0);
        std::map<std::pair<std::string, std::string>, int> delay;
        for (std::size_t id = 0; id < written->get_num_edges(); ++id)
            if (const ROZ_EDGE* edge = written->get_edge(id)) {
                int d[4];
                edge->get_4_delays_for_corner(slow, d);
                delay[{edge->get_src_node()->get_string_name(), edge->get_dst_node()->get_string_name()}] =
                    std::max(d[0], d[1]);
            }
        long long sum = 0;
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            auto it = delay.find({nodes[i - 1], nodes[i]});
            ASSERT_NE(it, delay.end()) << nodes[i - 1] << " -> " << nodes[i];
            EXPECT_EQ(ns_text_to_ps(paths[i + 1][5]), it->second) << nodes[i];
            sum += it->second;
        }
        EXPECT_EQ(sum, printed);
        ROZ_MANAGER::reset();
    }
    std::filesystem::remove_all(dir);
}

// Progress lines go to the standard error: with --progress each stage's
// start and end with its time, in stage order; with --no-progress (and by
// default when the standard error is not a terminal, as here) none.
TEST(HostFitRun, ProgressLinesOnlyWhenAskedFor)
{
    struct CASE {
        const char* option;
        bool lines;
    } cases[] = {{"--progress", true}, {"--no-progress", false}, {nullptr, false}};
    for (const CASE& c : cases) {
        std::ostringstream err;
        std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
        std::vector<std::string> args{host_example_design("counter")};
        if (c.option != nullptr) args.push_back(c.option);
        HOST_FIT_RUN r = host_fit(args);
        std::cerr.rdbuf(old);
        const std::string label = c.option != nullptr ? c.option : "default";
        EXPECT_EQ(r.status, 0) << label << "\n" << r.messages;
        const std::string text = err.str();
        if (!c.lines) {
            EXPECT_EQ(text.find("start"), std::string::npos) << label << "\n" << text;
            continue;
        }
        std::size_t at = 0;
        for (const char* stage : {"load design", "initialise", "early place", "place", "route", "check and report"}) {
            const std::size_t start = text.find(std::string("] ") + stage + ": start\n", at);
            ASSERT_NE(start, std::string::npos) << stage << "\n" << text;
            const std::size_t done = text.find(std::string("] ") + stage + ": done in ", start);
            ASSERT_NE(done, std::string::npos) << stage << "\n" << text;
            at = done;
        }
        EXPECT_EQ(text.find("failed"), std::string::npos) << text;
    }
}

// A compile keeps its boundary wire-LUTs' locations in db/ for the next
// compile of the design in that folder: the next one puts each wire-LUT
// there and locks it, follows a stored location moved to another free logic
// cell, and refuses a damaged file or entry with a user error naming it.
TEST(HostFitRun, WireLutLocationsCarryOverToTheNextCompileInTheFolder)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "host_fit_wirelut_locations_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    std::filesystem::current_path(folder);
    std::ofstream("veltrim.ini") << "tov_debug=on\nmsg_debug_GANDE=on\nmsg_debug_level=3\n";
    const std::vector<std::string> options = {"--ini", (folder / "veltrim.ini").string()};
    const std::vector<std::string> design = {host_example_design("wirelut_kinds")};
    const std::filesystem::path saved = folder / "db" / "wirelut_kinds.wirelut";
    const auto read_saved = [&] {
        std::ifstream in(saved);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto applied = [](const HOST_FIT_RUN& r) {
        std::vector<std::string> lines;
        for (const std::string& line : r.debug_lines)
            if (line.find("Wirelut: Applying prev compile location ") != std::string::npos) lines.push_back(line);
        return lines;
    };

    const HOST_FIT_RUN first = host_fit(design, options);
    EXPECT_EQ(first.status, 0) << first.out << first.messages;
    EXPECT_NE(first.out.find("  wire-LUT locations for the next compile: 7 saved\n"), std::string::npos) << first.out;
    EXPECT_TRUE(applied(first).empty());
    const std::string stored = read_saved();
    const std::string moved_from = "\"location\": \"LCCOMB_X2_Y3_N3\"";
    ASSERT_NE(stored.find(moved_from), std::string::npos) << stored;

    const HOST_FIT_RUN second = host_fit(design, options);
    EXPECT_EQ(second.status, 0) << second.out << second.messages;
    EXPECT_EQ(applied(second).size(), 7u);
    EXPECT_EQ(read_saved(), stored);

    // Another free cell of the partition's region: the wire-LUT goes there,
    // and the compile saves that place again.
    std::string edited = stored;
    edited.replace(edited.find(moved_from), moved_from.size(), "\"location\": \"LCCOMB_X4_Y2_N3\"");
    std::ofstream(saved) << edited;
    const HOST_FIT_RUN third = host_fit(design, options);
    EXPECT_EQ(third.status, 0) << third.out << third.messages;
    const std::vector<std::string> third_applied = applied(third);
    EXPECT_EQ(third_applied.size(), 7u);
    EXPECT_NE(std::find(third_applied.begin(), third_applied.end(),
                        "GANDE: Wirelut: Applying prev compile location LCCOMB_X4_Y2_N3 to u_pr|a|IPORT"),
              third_applied.end());
    // ... and is locked there.
    EXPECT_NE(std::find(third.debug_lines.begin(), third.debug_lines.end(), "GANDE: Wirelut: (4, 2, 3) <- u_pr|a|IPORT"),
              third.debug_lines.end());
    EXPECT_EQ(read_saved(), edited);

    const struct {
        const char* location; // null: the file is cut short
        const char* error;
    } damaged[] = {
        {"LCCOMB_X2_Y3_N1", "Error: The wire-LUT location LCCOMB_X2_Y3_N1 saved in " },
        {"NOWHERE", "Error: The wire-LUT location NOWHERE saved in "},
        {nullptr, "Error: The wire-LUT locations a previous compile saved in "},
    };
    for (const auto& c : damaged) {
        std::string text = stored;
        if (c.location != nullptr) text.replace(text.find(moved_from), moved_from.size(), std::string("\"location\": \"") + c.location + "\"");
        else text.resize(text.size() / 2);
        std::ofstream(saved) << text;
        const HOST_FIT_RUN r = host_fit(design, options);
        EXPECT_EQ(r.status, 1) << r.out << r.messages;
        const std::string error = std::string(c.error) + saved.string();
        EXPECT_NE(r.messages.find(error), std::string::npos) << error << "\n" << r.messages;
        if (c.location != nullptr) {
            EXPECT_NE(r.messages.find(" for the terminal u_pr input 20[0] "), std::string::npos) << r.messages;
        }
        EXPECT_NE(r.messages.find("Error: The fitter stopped: stage \"post-plan operations\" failed"), std::string::npos);
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    cfg_reset_for_test();
}

// A probe may watch the analyser's own registers, even the one it feeds: the
// connection the tap makes between two registers, or from a register to
// itself, is routed and timed like any other.
TEST(HostFitRun, AProbeOnTheAnalysersOwnRegisterIsConnected)
{
    for (const char* signal : {"u_ela|capture1", "u_ela|capture0"}) {
        const HOST_FIT_RUN r = host_fit_edited("postfit_taps", [signal](nlohmann::json& d) {
            for (nlohmann::json& a : d["assignments"])
                if (a.value("variable", "") == "POST_FIT_TAP" && a.value("target", "") == "u_ela|probe0")
                    a["value"] = signal;
        });
        EXPECT_EQ(r.status, 0) << signal << "\n" << r.out << r.messages;
        EXPECT_NE(r.out.find("  route: ok\n"), std::string::npos) << signal << "\n" << r.out;
        const std::string row = std::string("| u_ela|probe0 | ") + signal + "  | yes       |";
        EXPECT_NE(r.out.find(row), std::string::npos) << signal << "\n" << r.out;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << signal << "\n" << r.messages;
    }
}

// The values a user writes for timing-driven compilation and the fitter's
// effort fit with what they ask for; a value the variable does not take is
// refused before the fit, naming the variable and the value.
TEST(HostFitRun, TimingDrivenAndEffortValuesFitAsWritten)
{
    const struct {
        const char* variable;
        const char* value;
        int status;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"TIMING_DRIVEN_COMPILE", "ON", 0, {"Info (171004)"}, {"(171124)"}},
        {"TIMING_DRIVEN_COMPILE", "OFF", 0,
         {"Warning (171124): Timing-driven compilation is disabled - timing performance will not be optimized"}, {}},
        {"FITTER_EFFORT", "STANDARD_FIT", 0, {"Info (171004): Fitter is performing a Standard Fit compilation"},
         {"(12961)"}},
        // No shipped family has a fast or an auto fit.
        {"FITTER_EFFORT", "FAST_FIT", 0,
         {"Warning (12961): User has specified Fast Fit which is not supported by the family. Instead Fitter is "
          "performing a Standard Fit compilation.",
          "Info (171004)"},
         {}},
        {"FITTER_EFFORT", "AUTO_FIT", 0, {"Info (171004)"}, {"(12961)"}},
        {"TIMING_DRIVEN_COMPILE", "NORMAL", 1, {"TIMING_DRIVEN_COMPILE", "NORMAL"}, {}},
        {"FITTER_EFFORT", "261", 0, {"Warning (12961)"}, {}},
        {"FITTER_EFFORT", "FASTEST", 1, {"FITTER_EFFORT", "FASTEST"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + c.value);
        const HOST_FIT_RUN r = host_fit_edited("counter", [&](nlohmann::json& d) {
            d["assignments"].push_back({{"section", "global"}, {"variable", c.variable}, {"value", c.value}});
        });
        const std::string all = r.out + r.messages;
        EXPECT_EQ(r.status, c.status) << all;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("  finalize: ok"), std::string::npos) << r.out;
        }
        for (const std::string& text : c.present) EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
        for (const std::string& text : c.absent) EXPECT_EQ(all.find(text), std::string::npos) << text << "\n" << all;
        EXPECT_EQ(all.find("Internal Error"), std::string::npos) << all;
    }
}

// A carry chain whose cells the user put in regions shares one region
// before placement: a location on one cell takes the chain out of its
// regions, two disjoint regions stop the fit, and nested regions move the
// chain into the inner one.
TEST(HostFitRun, CarryChainsInRegionsShareOneRegion)
{
    auto region = [](nlohmann::json& d, const std::string& name, const std::string& origin, int width, int height,
                     const std::string& parent, int first, int last) {
        const std::string section = "corral_region:" + name;
        d["assignments"].push_back({{"section", section}, {"variable", "CORRAL_REGION_STATE"}, {"value", "LOCKED"}});
        d["assignments"].push_back({{"section", section}, {"variable", "CORRAL_REGION_ORIGIN"}, {"value", origin}});
        d["assignments"].push_back({{"section", section}, {"variable", "CORRAL_REGION_WIDTH"}, {"value", width}});
        d["assignments"].push_back({{"section", section}, {"variable", "CORRAL_REGION_HEIGHT"}, {"value", height}});
        if (!parent.empty())
            d["assignments"].push_back(
                {{"section", section}, {"variable", "CORRAL_REGION_PARENT"}, {"value", parent}});
        for (int i = first; i <= last; ++i)
            d["assignments"].push_back({{"section", section},
                                        {"variable", "CORRAL_REGION_MEMBER"},
                                        {"value", "ON"},
                                        {"target", "s[" + std::to_string(i) + "]~comb"}});
    };
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        int status;
        std::vector<std::string> present;
    } cases[] = {
        {"region and a location",
         [&](nlohmann::json& d) {
             // The location lies outside the region, so it is not taken
             // as a place inside it.
             region(d, "rc", "X6_Y1", 3, 6, "", 0, 13);
             d["assignments"].push_back({{"target", "s[3]~comb"}, {"variable", "LOCATION"}, {"value", "LCCOMB_X4_Y2_N3"}});
         },
         0,
         {"Warning (171020): Removed Corral region assignments -- nodes in carry chain contain both location "
          "assignments and Corral region assignments",
          "Info (171023): Following nodes have location assignments",
          "Info (171024): Node \"s[3]~comb\" assigned to location X4_Y2_N3",
          "Info (171033): Removed Corral region assignment rc from node \"s[0]~comb\""}},
        {"two disjoint regions",
         [&](nlohmann::json& d) {
             region(d, "ra", "X1_Y1", 2, 6, "", 0, 6);
             region(d, "rb", "X5_Y1", 2, 6, "", 7, 13);
         },
         1,
         {"Error (171028): Can't place the following nodes in a carry chain -- cannot find a common child Corral "
          "region",
          "Info (171036): Found Corral region assignments on the following nodes",
          "Info (171034): Assigned node \"s[13]~comb\" to Corral region \"rb\""}},
        {"nested regions",
         [&](nlohmann::json& d) {
             region(d, "ro", "X1_Y1", 8, 8, "", 0, 6);
             region(d, "ri", "X3_Y1", 4, 4, "ro", 7, 13);
         },
         0,
         {"Info (171025): Modified Corral region assignments on the following nodes -- nodes belong to a carry chain",
          "Info (171035): Changed Corral region assignments on the following nodes",
          "Info (171031): Changed Corral region assignment of node \"s[0]~comb\" from Corral region \"ro\" to Corral "
          "region \"ri\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HOST_FIT_RUN r = host_fit_edited("carry_chain", c.edit);
        const std::string all = r.out + r.messages;
        EXPECT_EQ(r.status, c.status) << all;
        for (const std::string& text : c.present) EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("  route: ok"), std::string::npos) << r.out;
            EXPECT_EQ(all.find("(293211)"), std::string::npos) << all;
        }
        EXPECT_EQ(all.find("Internal Error"), std::string::npos) << all;
    }
}
