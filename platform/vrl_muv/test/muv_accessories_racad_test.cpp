// RACAD timing through the retiming utility, and the Tcl command after an
// analysis: run in the current interpreter, kept in order.
#include "kfm_btcl/btcl_interp.h"
#include "vrl_muv/muv_accessories.h"

#include <gtest/gtest.h>
#include <tcl.h>

TEST(MuvAccessoriesRacad, TheRetimingUtilityLivesUntilTheRacadTimingIsRemoved)
{
    muv_reset();
    MUV_ACCESSORIES* muv = muv_get_accessories();
    EXPECT_EQ(muv->get_nub_utility(), nullptr);
    muv->set_up_racad_timing();
    muv->set_up_nub_utility();
    MUV_NUB_UTILITY* nub = muv->get_nub_utility();
    ASSERT_NE(nub, nullptr);
    // A second set-up must keep the existing object, because callers may still hold the pointer
    // from the first.
    muv->set_up_nub_utility();
    EXPECT_EQ(muv->get_nub_utility(), nub) << "set up once";
    nub->prepare_for_racad_timing();
    nub->balance_slacks();
    nub->finish_racad_timing_preparation();
    nub->clear_timing(true, false);
    // The utility logs its calls in order, and clear_timing(true, false) is logged as "clear all".
    EXPECT_EQ(nub->get_calls(), (std::vector<std::string>{"prepare", "balance", "finish", "clear all"}));
    MUV_ANALYSIS_OPTIONS options = muv->get_current_analysis_options();
    EXPECT_FALSE(options.racad_timing);
    // The current options come back with RACAD timing off, so the test turns it on in its own copy
    // to have the next analysis counted as a RACAD one.
    options.racad_timing = true;
    muv->run_timing_analysis(options);
    EXPECT_EQ(muv->get_num_racad_analyses(), 1);
    // Removing the timing also drops the utility, so nub must not be used from here on.
    muv->remove_racad_timing();
    EXPECT_EQ(muv->get_nub_utility(), nullptr);
    EXPECT_FALSE(muv->racad_timing_is_active());
    muv_reset();
}

TEST(MuvAccessoriesRacad, TheCommandRunsInTheCurrentInterpreter)
{
    muv_reset();
    MUV_ACCESSORIES* muv = muv_get_accessories();
    muv->prepare_timing_report();
    muv->set_timing_report_name("RESYN", 0);
    EXPECT_EQ(muv->get_timing_report_name(), "RESYN");
    Tcl_Interp* previous = btcl_get_interpreter();
    // With no current interpreter the command must fail instead of running somewhere else.
    btcl_set_interpreter(nullptr);
    EXPECT_FALSE(muv->run_tcl_command("set resyn_seen 1")) << "no interpreter";
    Tcl_Interp* interp = Tcl_CreateInterp();
    btcl_set_interpreter(interp);
    EXPECT_TRUE(muv->run_tcl_command("set resyn_seen 2"));
    EXPECT_STREQ(Tcl_GetVar(interp, "resyn_seen", TCL_GLOBAL_ONLY), "2");
    EXPECT_FALSE(muv->run_tcl_command("no_such_command_here"));
    // Commands are recorded whether or not they succeed, including the one issued without an
    // interpreter.
    EXPECT_EQ(muv->get_tcl_commands_run(),
              (std::vector<std::string>{"set resyn_seen 1", "set resyn_seen 2", "no_such_command_here"}));
    // Put the previous interpreter back before deleting this one, or the current interpreter would
    // be a deleted one.
    btcl_set_interpreter(previous);
    Tcl_DeleteInterp(interp);
    muv_reset();
}
