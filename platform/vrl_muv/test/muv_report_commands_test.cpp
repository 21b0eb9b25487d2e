// The summary-report commands in a real interpreter: each panel computed
// from a small clocked netlist lands in the revision's timing report, bad
// arguments are Tcl errors, and removing the commands writes the report.
#include "comp_zof_facade/cmp_facade.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "kfm_btcl/btcl_interp.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// clk drives r1 and r2; r1 -> r2 takes 600 ps (max) and 150 ps (min).
void build_design()
{
    // The nodes belong to the netlist that the manager now holds, so the tests reach this design
    // through the process-wide managers and get nothing back from this helper.
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(nullptr);
    ROZ_NODE* clk = netlist->create_node("clk");
    ROZ_NODE* r1 = netlist->create_node("r1");
    ROZ_NODE* r2 = netlist->create_node("r2");
    r1->set_flags(0x8000);
    r2->set_flags(0x8000);
    // Neither clock edge gets a delay annotation. Both registers therefore see clk alike, and the
    // slacks the tests expect come from the data edge alone.
    netlist->create_edge_in_fanin_group(clk, r1, 0);
    netlist->create_edge_in_fanin_group(clk, r2, 0);
    ROZ_EDGE* data = netlist->create_edge_in_fanin_group(r1, r2, 1);
    // The max pair drives setup and fmax, the min pair drives hold. Against the 2000 ps period,
    // 2000 - 600 leaves 1400 ps of setup slack, and the 150 ps minimum is the whole hold slack.
    muv_get_accessories()->annotate_edge_delays(data, 600, 600, 150, 150, true);
    MUV_DEFAULT_CONSTRAINTS constraints;
    // clk has a period of its own below, so this default must not show up for it: the clocks panel
    // expects 2.000, not 1.000.
    constraints.default_period_ps = 1000;
    constraints.default_input_delay = constraints.default_output_delay = ROZ_ILLEGAL_DELAY;
    constraints.default_hold_requirement = ROZ_ILLEGAL_DELAY;
    constraints.clock_periods = {{"clk", "2"}};
    // A fatal assertion leaves only the function it stands in, and needs that function to return
    // void. If the view cannot be built, the calling test still runs on and fails at its own
    // checks.
    ASSERT_TRUE(muv_get_accessories()->build_timing_view(nullptr, nullptr, constraints, 0, false));
}

std::vector<std::vector<std::string>> rows_of(const KUB_OBJECT* object)
{
    std::vector<std::vector<std::string>> rows;
    // The cast gives null both for a null object and for one that is not a table, so either yields
    // no rows and shows up as a mismatch in the comparison.
    const auto* table = dynamic_cast<const KUB_TABLE_OBJECT*>(object);
    if (table == nullptr) return rows;
    for (int i = 0; i < table->get_number_of_rows(); ++i) rows.push_back(table->get_row(i)->get_texts());
    return rows;
}

// The panels of the revision's timing report; EMPTY clears them first.
std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> timing_panels(const std::string& revision,
                                                                                         bool empty = false)
{
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> panels;
    KUB_CONCURRENT_ACCESS access;
    // A report that cannot be locked or loaded gives the same empty list as a report without
    // panels. The first test uses this to see that the commands hold the report.
    if (!access.lock(revision, KUB_REPORT_TYPE_TIMING) || !access.load()) return panels;
    // When emptying, the first panel is removed and the list read afresh each round, so no
    // iterator has to survive a removal. The list returned after that is empty.
    KUB_FOLDER_OBJECT* folder = access.get_report()->get_main_folder_r();
    while (empty && !folder->get_objects().empty()) folder->remove_object_from_list(folder->get_objects().front().get());
    for (const auto& object : folder->get_objects()) panels.emplace_back(object->get_name(), rows_of(object.get()));
    return panels;
}

} // namespace

// Gives each test a fresh interpreter and fresh managers. The report itself is found by revision
// name and may hold panels from an earlier test, so it is emptied separately.
struct MuvReportCommandsTest : ::testing::Test {
    Tcl_Interp* interp = nullptr;
    Tcl_Interp* previous = nullptr;
    // The revision name must match the one passed to timing_panels, or the tests would read a
    // different report from the one the commands write.
    CMP_FACADE cmp{"proj", ".", "rev_reports"};

    void SetUp() override
    {
        ROZ_MANAGER::reset();
        muv_reset();
        // The current interpreter is process-wide state, so the old one is kept here and put back
        // in TearDown.
        previous = btcl_get_interpreter();
        interp = Tcl_CreateInterp();
        btcl_set_interpreter(interp);
        // The tests compare the complete panel list and its size, so leftovers would break them.
        // The lock taken here ends with the call, before the commands need the report.
        timing_panels("rev_reports", true);
    }
    void TearDown() override
    {
        // This must come before the interpreter is deleted, because dropping the accessories
        // removes any commands still registered in it.
        muv_reset();
        ROZ_MANAGER::reset();
        // Restored before the deletion so that the process-wide setting does not point at a
        // deleted interpreter.
        btcl_set_interpreter(previous);
        Tcl_DeleteInterp(interp);
    }
    // A length of -1 makes Tcl read the script up to its terminating null. The outcome stays in
    // the interpreter until the next eval, so result() has to be read before that.
    int eval(const char* script) { return Tcl_EvalEx(interp, script, -1, 0); }
    std::string result() const { return Tcl_GetStringResult(interp); }
};

TEST_F(MuvReportCommandsTest, EachCommandWritesItsPanelFromTheTimingNetlist)
{
    build_design();
    MUV_ACCESSORIES* muv = muv_get_accessories();
    ASSERT_TRUE(muv->add_summary_report_commands(&cmp));
    using ROWS = std::vector<std::vector<std::string>>;
    // Each script is paired with the panel name and rows it must give, header first. A 2 ns period
    // is 500 MHz, and a 600 ps path allows 1 / 0.6 ns = 1666.67 MHz. Removal has no timed edges
    // here, so its panel is the header alone.
    const std::vector<std::pair<const char*, std::pair<std::string, ROWS>>> cases = {
        {"report_clocks -panel_name Clocks", {"Clocks", {{"Clock Name", "Period", "Frequency"}, {"clk", "2.000", "500.00 MHz"}}}},
        {"report_clock_fmax_summary -panel_name {Fmax Summary}", {"Fmax Summary", {{"Fmax", "Clock Name"}, {"1666.67 MHz", "clk"}}}},
        {"create_timing_summary -setup -panel_name {Setup Summary}",
         {"Setup Summary", {{"Clock", "Slack", "Timed Edges"}, {"clk", "1.400", "1"}}}},
        {"create_timing_summary -hold -panel_name {Hold Summary}",
         {"Hold Summary", {{"Clock", "Slack", "Timed Edges"}, {"clk", "0.150", "1"}}}},
        {"create_timing_summary -removal -panel_name {Removal Summary}", {"Removal Summary", {{"Clock", "Slack", "Timed Edges"}}}},
    };
    std::vector<std::pair<std::string, ROWS>> expected;
    for (const auto& [script, panel] : cases) {
        EXPECT_EQ(eval(script), TCL_OK) << script << ": " << result();
        expected.push_back(panel);
    }
    // A panel made again replaces the old one.
    EXPECT_EQ(eval("report_clocks -panel_name Clocks"), TCL_OK);
    // The remade Clocks panel moves to the end instead of keeping its place: the order becomes
    // Fmax, Setup, Hold, Removal, Clocks, still five panels.
    expected.push_back(expected.front());
    expected.erase(expected.begin());
    // The commands hold the report while they are added.
    EXPECT_TRUE(timing_panels("rev_reports").empty());
    // Removal lets go of the report, so the same read that came back empty above now finds the
    // panels.
    muv->remove_summary_report_commands(nullptr);
    EXPECT_EQ(timing_panels("rev_reports"), expected);
}

TEST_F(MuvReportCommandsTest, BadArgumentsAreTclErrorsAndRemovalWritesTheReport)
{
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("muv_reports_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The block ends this access before the commands are added, since they need to hold the
        // report themselves.
        KUB_CONCURRENT_ACCESS access;
        ASSERT_TRUE(access.lock("rev_reports", KUB_REPORT_TYPE_TIMING) && access.load());
        access.get_report()->set_output_directory(dir.string());
    }
    MUV_ACCESSORIES* muv = muv_get_accessories();
    EXPECT_EQ(eval("report_clocks -panel_name Clocks"), TCL_ERROR) << "not added yet";
    ASSERT_TRUE(muv->add_summary_report_commands(&cmp));
    // The command now exists but has no netlist, so the error carries its own message, unlike the
    // unknown-command error above.
    EXPECT_EQ(eval("report_clocks -panel_name Clocks"), TCL_ERROR);
    EXPECT_EQ(result(), "report_clocks: there is no timing netlist to report on");
    build_design();
    // The design exists by now, so each message comes from argument checking and not from the
    // missing netlist.
    const std::pair<const char*, const char*> errors[] = {
        {"report_clocks", "report_clocks: -panel_name is required"},
        {"report_clocks -panel_name", "report_clocks: -panel_name needs a name"},
        {"report_clocks -hold -panel_name x", "report_clocks: unknown argument \"-hold\""},
        {"create_timing_summary -panel_name x", "create_timing_summary: one of -setup, -hold, -recovery, -removal or -mpw is required"},
        {"create_timing_summary -setup -hold -panel_name x", "create_timing_summary: only one analysis kind may be given"},
    };
    for (const auto& [script, message] : errors) {
        EXPECT_EQ(eval(script), TCL_ERROR) << script;
        EXPECT_EQ(result(), message);
    }

    // A panel name is text, whatever it holds; -stdout prints the panel.
    ASSERT_EQ(eval("proc puts {args} { lappend ::printed [lindex $args end] }"), TCL_OK);
    // Braces stop Tcl from substituting in the script itself. If the name were evaluated again
    // later, [b] would run as a command, $c would be read as a variable and the semicolon would
    // end the command.
    ASSERT_EQ(eval("create_timing_summary -mpw -stdout -panel_name {a [b] $c;}"), TCL_OK) << result();
    // Checked first because building a std::string from a null pointer is undefined.
    ASSERT_NE(Tcl_GetVar(interp, "printed", TCL_GLOBAL_ONLY), nullptr);
    EXPECT_NE(std::string(Tcl_GetVar(interp, "printed", TCL_GLOBAL_ONLY)).find("Timed Edges"), std::string::npos);

    muv->remove_summary_report_commands(&cmp);
    // The failed commands above must leave no panel behind, so only the -mpw one is counted.
    EXPECT_EQ(timing_panels("rev_reports").size(), 1u) << "only the panel made";
    EXPECT_FALSE(muv->has_summary_report_commands());
    // Tcl's info commands succeeds with an empty result when nothing matches, so the result is
    // what proves the command is gone.
    EXPECT_EQ(eval("info commands create_timing_summary"), TCL_OK);
    EXPECT_EQ(result(), "");
    std::ifstream written(dir / "rev_reports.timing_analyzer.rpt");
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_NE(text.str().find("a [b] $c;"), std::string::npos) << text.str();
    std::filesystem::remove_all(dir);
    {
        // The output directory belongs to the report, which later tests share, so it must not keep
        // naming the directory just deleted.
        KUB_CONCURRENT_ACCESS access;
        ASSERT_TRUE(access.lock("rev_reports", KUB_REPORT_TYPE_TIMING) && access.load());
        access.get_report()->set_output_directory(".");
    }

    // Dropping the accessories takes the commands out of the interpreter.
    ASSERT_TRUE(muv->add_summary_report_commands(&cmp));
    muv_reset();
    EXPECT_EQ(eval("info commands report_clocks"), TCL_OK);
    EXPECT_EQ(result(), "");
}
