/*
 * Checks the facade's own state, the framework that publishes one current facade, and the binder
 * that turns paths into instance names. The facade test runs without a framework, on a namespace
 * of its own. The framework test follows the order create, start, stop, and looks for an empty
 * slot before and after.
 */
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "comp_zof_facade/zof_name_binder.h"

#include "db_kub/kub_report.h"
#include "db_zal/zal.h"

#include <gtest/gtest.h>

TEST(CmpFacade, NamesModesProgressAndSteps)
{
    // With an empty revision name the revision takes the project's name, hence "counter" twice in
    // the output base name.
    CMP_FACADE cmp("counter", "/tmp/counter", "");
    EXPECT_EQ(cmp.get_revision_name(), "counter");
    EXPECT_EQ(cmp.get_output_base_name(), "/tmp/counter/counter");
    EXPECT_EQ(cmp.get_report()->get_output_directory(), "/tmp/counter");
    cmp.set_device(DEV_FAMILY_MIRADONTE, DEV_FAMILY_MIRADONTEA, static_cast<DEV_PART_ENUM>(2), "MDS20",
                   static_cast<DEV_DEVICE_ENUM>(2));
    EXPECT_EQ(cmp.get_family(), DEV_FAMILY_MIRADONTE);
    EXPECT_EQ(cmp.get_internal_family(), DEV_FAMILY_MIRADONTEA);

    ZAL_NAMESPACE ns("counter");
    EXPECT_EQ(cmp.get_current_revision_section(), nullptr);
    // The namespace lives on the stack, so this must be the one-argument overload; the other would
    // take it over and free it.
    cmp.set_cap_inst(&ns);
    ZAL_SECTION* rev = cmp.get_current_revision_section();
    ASSERT_NE(rev, nullptr);
    EXPECT_EQ(rev->get_name(), "counter");
    EXPECT_EQ(cmp.get_option_interface(), &ns);

    cmp.report_progress(140);
    EXPECT_EQ(cmp.get_progress(), 100);
    cmp.set_overall_progress(82, 100);
    EXPECT_EQ(cmp.get_overall_progress(), 82);

    cmp.begin_flow_step("fit_early_place");
    cmp.begin_flow_step("fit_place");
    // Steps may end out of order: the outer one closes here while fit_place stays open.
    EXPECT_TRUE(cmp.end_flow_step("fit_early_place", true));
    EXPECT_FALSE(cmp.end_flow_step("fit_early_place", true)); // not open any more
    EXPECT_TRUE(cmp.end_flow_step("fit_place", false));
    EXPECT_TRUE(cmp.get_open_flow_steps().empty());
    EXPECT_EQ(cmp.get_failed_flow_steps(), std::vector<std::string>{"fit_place"});
}

TEST(ZofFramework, CurrentFacadeAndProjectFacades)
{
    EXPECT_EQ(ZOF_FRAMEWORK::get_zof_instance(), nullptr);
    CMP_FACADE* cmp = zof_create_facade("/work/proj/blinky", zof_get_project_db_path("/work/proj/blinky"), "rev_a");
    ASSERT_NE(cmp, nullptr);
    EXPECT_EQ(cmp->get_project_name(), "blinky");
    EXPECT_EQ(cmp->get_revision_name(), "rev_a");
    // An empty project path gives no facade, even with a revision name.
    EXPECT_EQ(zof_create_facade("", "", "rev"), nullptr);

    ZOF_FRAMEWORK* framework = ZOF_FRAMEWORK::start(cmp);
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(ZOF_FRAMEWORK::get_zof_instance()->get_facade(), cmp);
    EXPECT_EQ(ZOF_FACADE_UTIL::get_instance()->get_facade(), cmp);
    EXPECT_EQ(ZOF_FRAMEWORK::start(cmp), nullptr); // one at a time
    ZOF_FRAMEWORK::stop();
    EXPECT_EQ(ZOF_FACADE_UTIL::get_instance()->get_facade(), nullptr);
    EXPECT_EQ(ZOF_FRAMEWORK::get_zof_instance(), nullptr);
}

TEST(ZofNameBinder, PathsToNamesAndBack)
{
    ZAL_NAMESPACE ns("top");
    ZOF_NAME_BINDER binder;
    // The top's name is dropped just as a whole first path element: "top|u1|q[0]" becomes
    // "u1|q[0]", while "topper|x" merely starts with the same letters and stays.
    struct CASE {
        const char* hpath;
        const char* short_path;
    } cases[] = {{"top|u1|q[0]", "u1|q[0]"}, {"u2|r", "u2|r"}, {"top", "top"}, {"topper|x", "topper|x"}};
    for (const CASE& c : cases) {
        ZAL_INSTANCE_NAME* n = binder.get_instance_name(&ns, c.hpath);
        ASSERT_NE(n, nullptr) << c.hpath;
        EXPECT_EQ(n->get_short_hpath(), c.short_path);
        // The path the binder gives for a name must lead back to the same object, not to an equal
        // copy.
        EXPECT_EQ(binder.get_instance_name(&ns, binder.get_hpath(n)), n);
    }
    EXPECT_EQ(binder.get_instance_name(nullptr, "top|a"), nullptr);
}
