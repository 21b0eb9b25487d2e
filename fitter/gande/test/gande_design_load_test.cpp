// The design's second load: user constraints, locks and soft locks, and
// what stops it.
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The counter design with a direct assignment on cnt[0] and cnt[1] in a
// floating region inside a locked one; the compiler's interpreter says the
// fit is past its plan stage.
struct LOAD_HUB {
    // The debug switch is turned on for every hub, since the cases look for the load's debug lines
    // in the fixture.
    explicit LOAD_HUB(HUB_SETUP setup = HUB_SETUP()) : fixture(setup.switch_on("msg_debug_GANDE"))
    {
        ZAL_NAMESPACE* ns = fixture.cmp->get_cap_inst();
        ZAL_CREATE_ASGN_INFO direct(WOB_SECTION_TYPE_CHIP, ZAL_LOCATION_VARIABLE, "FF_X2_Y3_N10");
        direct.target_text = "cnt[0]";
        ns->create_assignment(direct);
        // The outer region is added first because the inner one names it as its parent. Only the
        // outer one has coordinates, 1, 1, 4, 6.
        add_corral_region(ns, "outer", locked_region(1, 1, 4, 6), {});
        add_corral_region(ns, "inner", {{WOB_VARIABLE_CORRAL_REGION_PARENT, "outer"}}, {"cnt[1]"});
        // The environment is made last, once the assignment and the regions are in place for it to
        // read.
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        design = env->get_design();
    }

    // The name has to exist in the netlist, as the atom found is used unchecked. The result is a
    // reference and not a copy, so read it before the constraints are cleared.
    const BOXAL_LOCATION_CONSTRAINT& constraint_of(const std::string& name) const
    {
        return design->get_atom_location_constraint(env->get_atom_netlist()->get_atom(name)->get_id());
    }

    // Members are destroyed in reverse order, so the environment goes before the fixture whose
    // compiler object it was given. design is a plain pointer obtained from env and is not deleted
    // here.
    HUB_FIXTURE fixture;
    PLAN_STAGE_TCL tcl{"0"};
    std::unique_ptr<GANDE_ENV> env;
    GANDE_DESIGN* design = nullptr;
};

} // namespace

TEST(GandeDesignLoad, LoadsUserConstraintsAndGivesSoftLocks)
{
    LOAD_HUB hub(HUB_SETUP().switch_on("gande_design_verbose_debug"));
    ASSERT_TRUE(hub.design->load_atom_information_which_requires_basic_information_load());
    // The assignment was FF_X2_Y3_N10; the constraint gives the location back without the FF_
    // prefix.
    EXPECT_EQ(hub.constraint_of("cnt[0]").get_location_string(), "X2_Y3_N10");
    const BOXAL_LOCATION_CONSTRAINT& member = hub.constraint_of("cnt[1]");
    EXPECT_EQ(member.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id, 1);
    // The floating inner region has no coordinates of its own, so the soft lock of cnt[1] carries
    // the numbers of the outer region, 1, 1, 4, 6.
    EXPECT_EQ(member.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 1, 4, 6));

    std::vector<std::string> progress;
    // Each line is looked up on its own, so a count of 4 proves that all were printed but not in
    // which order.
    for (const char* line : {"Loading additional atom information...", "Loading user location constraints...",
                             "Successfully finished loading user location constraints.",
                             "Finished loading of additional atom information."})
        if (!hub.fixture.debug_lines_with(line).empty()) progress.push_back(line);
    EXPECT_EQ(progress.size(), 4u);
    // Loading again without clearing first is a fault of the caller.
    EXPECT_EQ(internal_error_of([&] { hub.design->load_atom_information_which_requires_basic_information_load(); }),
              "Location info already loaded for this atom!");
    // Clearing removes what the second load tripped over, so the same call succeeds again.
    ASSERT_TRUE(hub.design->clear_existing_location_constraints());
    EXPECT_TRUE(hub.design->load_atom_information_which_requires_basic_information_load());
}

TEST(GandeDesignLoad, WhatStopsTheLoad)
{
    {
        // Faulty region settings were reported when the regions were read;
        // the constraints are then not loaded.
        LOAD_HUB hub;
        add_corral_region(hub.fixture.cmp->get_cap_inst(), "broken", {{WOB_VARIABLE_CORRAL_REGION_STATE, "LOCKED"}},
                          {});
        // The hub's environment was made before the broken region was added, so the regions must
        // be read again for the error to show.
        ASSERT_TRUE(hub.env->clear_and_reload_corral_constraints());
        ASSERT_TRUE(hub.env->get_burin_region_list()->error_in_regions());
        EXPECT_FALSE(hub.design->load_atom_information_which_requires_basic_information_load());
        EXPECT_EQ(hub.fixture.debug_lines_with("because m_env->get_burin_region_list()->error_in_regions()was "
                                               "unsuccessful")
                      .size(),
                  1u);
        // The assignment on cnt[0] has no fault of its own; its absence shows that the load
        // stopped before taking any user constraint for it.
        EXPECT_FALSE(hub.constraint_of("cnt[0]").has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    }
    {
        // A quickmend needs a previous fit to start from.
        LOAD_HUB hub;
        // The fixture has no earlier fit, so this flag alone makes the load fail, with one
        // message.
        hub.fixture.cmp->set_quickmend_compile(true);
        EXPECT_FALSE(hub.design->load_atom_information_which_requires_basic_information_load());
        EXPECT_EQ(hub.fixture.count_message(293301), 1);
        hub.fixture.cmp->set_quickmend_compile(false);
    }
}

TEST(GandeDesignLoad, DumpsTheConstraintsWhenAskedAndBindsTapsOnPlannedSnapshots)
{
    LOAD_HUB hub(HUB_SETUP().switch_on("gande_dump_user_location_constraints"));
    const auto dir = std::filesystem::temp_directory_path() / ("veltrim_load_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto cwd = std::filesystem::current_path();
    // The dump is expected under a bare file name in the current folder, so the case moves to a
    // folder of its own first.
    std::filesystem::current_path(dir);
    TOV_DESIGN* tov = TOV_ROOT::get()->get_design();
    ASSERT_NE(tov, nullptr);
    const auto snapshot = tov->get_current_snapshot();
    tov->set_current_snapshot(TOV_STATE::PLANNED);
    // The result is stored and checked only after the snapshot and the folder are put back, so a
    // failed load does not leave either changed.
    const bool loaded = hub.design->load_atom_information_which_requires_basic_information_load();
    tov->set_current_snapshot(snapshot);
    std::filesystem::current_path(cwd);

    EXPECT_TRUE(loaded);
    std::ifstream echo(dir / "gande_user_location_constraints.echo");
    std::stringstream text;
    text << echo.rdbuf();
    // rfind from position 0 can match only at the very start, so 0 means the dump begins with this
    // heading. Were no file written, the text would be empty and the check would fail.
    EXPECT_EQ(text.str().rfind("----- User Constraints on Atoms -----\n", 0), 0u) << text.str();
    EXPECT_NE(text.str().find("Members:   "), std::string::npos);
    EXPECT_EQ(hub.fixture.debug_lines_with("GLOR_FACTORY says not needed!").size(), 1u);
    std::filesystem::remove_all(dir);
}
