// The end of a timed fit's finalisation with the summary reports asked for,
// and the checks of the final fit that run as a job.
#include "fitter/holma/test/holma_fit_fixture.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_queued_checks.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_msg/msg_test_support.h"

#include <tcl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The report of that name and type, its output sent to DIR.
void send_report_to(const std::string& name, int type, const std::filesystem::path& dir, bool clear)
{
    KUB_CONCURRENT_ACCESS access;
    ASSERT_TRUE(access.lock(name, type) && access.load());
    KUB_REPORT* report = access.get_report();
    report->set_output_directory(dir.string());
    KUB_FOLDER_OBJECT* main = report->get_main_folder_r();
    while (clear && !main->get_objects().empty()) main->remove_object_from_list(main->get_objects().front().get());
}


} // namespace

TEST(HolmaFinalizeEnd, TheReportsSwitchRunsTheSevenSummaryCommandsAndLinksTheTimingReport)
{
    HUB_SETUP setup;
    setup.switch_on("holma_fit_timing");
    setup.switch_on("holma_finalize_create_sta_reports");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    const std::string revision = f.cmp->get_revision_name();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("holma_sta_reports_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    send_report_to(revision, KUB_REPORT_TYPE_COMPILATION, dir, true);
    send_report_to(revision, KUB_REPORT_TYPE_TIMING, dir, true);
    // What the panels print goes through the interpreter's puts.
    Tcl_Interp* interp = btcl_get_interpreter();
    ASSERT_NE(interp, nullptr);
    ASSERT_EQ(Tcl_Eval(interp, "rename puts real_puts; proc puts {args} { lappend ::printed [lindex $args end] }"), TCL_OK);
    TOV_DATABASE_UTILS::set_current_snapshot(TOV_ROOT::get()->get_design(""), TOV_STATE::FINAL, true, false);
    f.cmp->set_fitter_ran_dat(true);
    ROZ_MANAGER::get()->delete_roz_netlist_from_disk();

    EXPECT_TRUE(holma_finalize());
    // The final write-out leaves the reports' netlist alone: it is the one
    // stored.
    EXPECT_TRUE(ROZ_MANAGER::get()->has_roz_netlist_on_disk());
    EXPECT_TRUE(holma_write_out_roz_netlist(true, true));

    // The seven panels in the timing report, in the order of the commands;
    // five were printed as well.
    const std::string timing = holma_test_read_text(dir / (revision + ".timing_analyzer.rpt"));
    std::size_t at = 0;
    for (const char* panel : {"Clocks", "Fmax Summary", "Setup Summary", "Hold Summary", "Recovery Summary",
                              "Removal Summary", "Minimum Pulse Width Summary"}) {
        const std::size_t found = timing.find(std::string(panel) + "\n", at);
        ASSERT_NE(found, std::string::npos) << panel << " after " << at << " in\n" << timing;
        at = found + 1;
    }
    const char* printed = Tcl_GetVar(interp, "printed", TCL_GLOBAL_ONLY);
    ASSERT_NE(printed, nullptr);
    Tcl_Obj* list = Tcl_NewStringObj(printed, -1);
    Tcl_IncrRefCount(list);
    int length = 0;
    Tcl_ListObjLength(interp, list, &length);
    Tcl_DecrRefCount(list);
    EXPECT_EQ(length, 5);
    EXPECT_NE(timing.find("| clk"), std::string::npos) << "the counter's clock is reported";

    // The compilation report links to it, made by the timing analysis, and
    // is written as the fitter's report; the commands are gone again.
    {
        KUB_CONCURRENT_ACCESS access;
        ASSERT_TRUE(access.lock(revision, KUB_REPORT_TYPE_COMPILATION) && access.load());
        const auto* link = dynamic_cast<const KUB_LINK_OBJECT*>(access.get_report()->get_main_folder_r()->find_object("Timing Analyzer"));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->get_creator_module(), "WSTA");
        EXPECT_EQ(link->get_target_report(), revision);
        EXPECT_EQ(link->get_target_type(), "Timing Analyzer");
    }
    EXPECT_TRUE(std::filesystem::exists(dir / (revision + ".fitter.rpt")));
    EXPECT_FALSE(f.cmp->get_fitter_ran_dat());
    ASSERT_EQ(Tcl_Eval(interp, "info commands create_timing_summary"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "");
    Tcl_Eval(interp, "rename puts {}; rename real_puts puts");
    send_report_to(revision, KUB_REPORT_TYPE_COMPILATION, ".", true);
    send_report_to(revision, KUB_REPORT_TYPE_TIMING, ".", true);
    std::filesystem::remove_all(dir);
}

// The DSP check of the final fit runs as a job when asked: the same check,
// waited for, its internal error reaching the caller.
TEST(HolmaFinalizeEnd, QueuedChecksRunAsAJobAndTheirInternalErrorsReachTheCaller)
{
    static std::thread::id ran_on;
    static int runs = 0;
    runs = 0;
    std::vector<HOLMA_QUEUED_CHECK> checks = {{[](GANDE_ENV*) { ran_on = std::this_thread::get_id(); ++runs; }, nullptr}};
    holma_run_queued_checks(checks);
    EXPECT_EQ(runs, 1);
    EXPECT_NE(ran_on, std::this_thread::get_id()) << "the job runs on threads of its own";
    std::vector<HOLMA_QUEUED_CHECK> failing = {
        {[](GANDE_ENV*) { HOLMA_INTERNAL_ERROR("Post Fit Check of MAC failed", "fitter/holma/holma_expert"); }, nullptr}};
    EXPECT_EQ(internal_error_of([&] { holma_run_queued_checks(failing); }), "Post Fit Check of MAC failed");

    for (const bool parallel : {false, true}) {
        HUB_SETUP setup;
        if (parallel) setup.switch_on("gande_parallize_mac_check");
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        ASSERT_TRUE(holma_finalize());
        EXPECT_EQ(internal_error_of([] { holma_check_and_report(true, true); }), "");
        EXPECT_EQ(f.debug_lines_with("START Location Check: post_check").size(), 1u) << parallel;
        EXPECT_EQ(f.debug_lines_with("ZIQ Parallel checks running").size(), parallel ? 1u : 0u);
    }
}

// On request the timing facade is made once with the annotator's snapshot
// switch on, which is then off again; a switch already on is left alone.
TEST(HolmaFinalizeEnd, OneDesignSnapshotTurnsTheSnapshotSwitchOnForOneTimingFacade)
{
    HUB_SETUP setup;
    setup.switch_on("holma_fit_timing");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    HOLMA_EXPERT* expert = HOLMA_EXPERT::get_instance();
    GANDE_ENV* env = GANDE_ENV::get_env();
    const std::uint64_t builds = muv_get_accessories()->get_num_view_builds();
    expert->generate_single_dax_design_snapshot();
    EXPECT_TRUE(f.debug_lines_with("generate_single_dax_dump_design_snapshot set").empty()) << "off by default";

    cfg_set_on("generate_single_dax_dump_design_snapshot");
    cfg_set_on("dax_dump_design_snapshot");
    expert->generate_single_dax_design_snapshot();
    EXPECT_EQ(muv_get_accessories()->get_num_view_builds(), builds) << "the switch was on already: nothing made";
    EXPECT_TRUE(cfg_is_on("dax_dump_design_snapshot", false));

    cfg_set_off("dax_dump_design_snapshot");
    expert->generate_single_dax_design_snapshot();
    EXPECT_EQ(f.debug_lines_with("generate_single_dax_dump_design_snapshot set, enabling dax_dump_design_snapshot").size(), 2u);
    EXPECT_NE(env->get_muv_utility_ptr(), nullptr);
    EXPECT_TRUE(env->muv_utility_reflects_atom_netlist_exactly());
    EXPECT_FALSE(cfg_is_on("dax_dump_design_snapshot", false));
}
