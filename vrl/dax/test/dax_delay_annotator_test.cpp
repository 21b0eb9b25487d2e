/*
 * Drives DAX_DELAY_ANNOTATOR through its mode names, construction, corner requests and rejected
 * calls. A fixture supplies the compile facade, the timing models and the captured message lines.
 * State passes between the pieces through process-wide places: a request leaves its netlist in
 * ROZ_MANAGER, where a later annotator finds it, and constructing an annotator hands its facade to
 * ZEB_VALUE_UTILS. Call order therefore matters: retimer mode is set before the request that
 * creates the netlist, and a rebuild for atoms needs a netlist to exist already.
 */
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>


TEST(DaxDelayAnnotator, InvokeModesHaveTheirNamesAndTraces)
{
    using A = DAX_DELAY_ANNOTATOR;
    struct CASE {
        A::INVOKE_MODE mode;
        const char* name;
        const char* trace;
        bool pre_route;
    } cases[] = {
        {A::POST_SYNTHESIS, "post_synthesis", "DAT in post synthesis mode, all delays are not precise.", true},
        {A::DEM, "dem", "DAT in DEM mode, all delays are not precise.", true},
        {A::POST_FITTING, "post_fitting", "DAT in post fitting mode, all delays are precise.", false},
    };
    DAX_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    A annotator(f.cmp);
    // Each mode goes through the name lookup in both directions. Setting the mode then has to emit
    // its trace exactly once, so the count of 1 also shows that the other modes do not share the
    // text.
    for (const CASE& c : cases) {
        EXPECT_STREQ(A::get_invoke_mode_string(c.mode), c.name);
        EXPECT_EQ(A::get_invoke_mode_enum(c.name), c.mode);
        annotator.set_invoke_mode(c.mode);
        EXPECT_EQ(annotator.is_pre_route(), c.pre_route) << c.name;
        EXPECT_EQ(f.count(c.trace), 1u) << c.name;
    }
    // A value outside the three modes yields a null name, so a caller printing the name must be
    // ready for null.
    EXPECT_EQ(A::get_invoke_mode_string(static_cast<A::INVOKE_MODE>(3)), nullptr);
    // The reverse lookup has no failure value: text that matches no name exactly, including a
    // different case or a space for the underscore, comes back as POST_FITTING.
    for (const char* other : {"", "DEM", "post synthesis"}) EXPECT_EQ(A::get_invoke_mode_enum(other), A::POST_FITTING);
}

TEST(DaxDelayAnnotator, ConstructionNeedsAFacadeWithAChipEntry)
{
    // internal_error_of gives the text of the condition that failed, so these strings are tied to
    // the wording of the checks in the constructor.
    EXPECT_EQ(internal_error_of([] { DAX_DELAY_ANNOTATOR annotator(nullptr); }), "m_facade");
    CMP_FACADE bare("p", "/tmp", "r");
    EXPECT_EQ(internal_error_of([&] { DAX_DELAY_ANNOTATOR annotator(&bare); }), "cap_inst");

    DAX_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    DAX_DELAY_ANNOTATOR annotator(f.cmp);
    ASSERT_NE(annotator.get_chip_entry(), nullptr);
    EXPECT_EQ(annotator.get_re_networks().m_crf_network, annotator.get_chip_entry()->get_crf_re_network());
    EXPECT_EQ(annotator.get_re_networks().m_fast_delay_data_re_gids, nullptr);
    EXPECT_EQ(annotator.get_netlist(), nullptr);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_facade(), f.cmp) << "the I/O simulation answers for the same compile";
    // The facade was stored outside this test's objects, so it is cleared before the fixture that
    // supplied it goes out of scope.
    ZEB_VALUE_UTILS::set_facade(nullptr);
}

TEST(DaxDelayAnnotator, RequestsCreateTheNetlistAndRegisterEveryCorner)
{
    DAX_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    DAX_DELAY_ANNOTATOR annotator(f.cmp);
    annotator.set_retimer_mode();
    const std::vector<ROZ_TIMING_MODEL> models = {f.model(DAT_FAST_MODEL), f.model(DAT_SLOW_MODEL)};
    EXPECT_TRUE(annotator.build_multicorner(DAX_DELAY_ANNOTATOR::DEM, false, models, false));

    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(netlist, nullptr);
    EXPECT_EQ(annotator.get_netlist(), netlist);
    EXPECT_TRUE(netlist->get_retimer_mode()) << "made in the annotator's retimer mode";
    EXPECT_EQ(netlist->get_corner_manager()->get_loaded_timing_models(), models);
    EXPECT_FALSE(netlist->get_corner_manager()->is_annotation_in_progress());
    EXPECT_EQ(annotator.get_invoke_mode(), DAX_DELAY_ANNOTATOR::DEM);
    EXPECT_EQ(f.count("Annotating Database: " + f.cmp->get_db_name()), 1u);
    EXPECT_EQ(f.count("Running full pre-fit DAT for corner: " + f.model(DAT_FAST_MODEL).get_debug_string()), 1u);
    EXPECT_EQ(f.count("DAT Completed successfully"), 1u);

    // A later annotator on that netlist follows its retimer mode.
    DAX_DELAY_ANNOTATOR later(f.cmp);
    // The slow model is already loaded by the first request, so this run must leave the corner
    // list at two entries.
    EXPECT_TRUE(later.start(DAX_DELAY_ANNOTATOR::POST_FITTING, false, f.model(DAT_SLOW_MODEL), true));
    EXPECT_TRUE(later.get_retimer_mode());
    EXPECT_EQ(f.count("forcing retimer mode"), 1u);
    EXPECT_EQ(f.count("Running full post-fit DAT for corner"), 1u);
    EXPECT_EQ(netlist->get_corner_manager()->get_loaded_timing_models(), models) << "no corner twice";
}

TEST(DaxDelayAnnotator, WithoutMulticornerAnnotationEachCornerIsItsOwnRequest)
{
    for (bool multicorner : {true, false}) {
        DAX_FIXTURE f;
        ASSERT_NE(f.cmp, nullptr);
        if (!multicorner) f.set("dax_enable_multicorner_dat", "off");
        DAX_DELAY_ANNOTATOR annotator(f.cmp);
        annotator.build_multicorner(DAX_DELAY_ANNOTATOR::POST_FITTING, false,
                                    {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)}, false);
        // With the switch off, two models become two completed runs, and the annotator ends up
        // holding just one model, that of a single request.
        EXPECT_EQ(f.count("DAT Completed successfully"), multicorner ? 1u : 2u);
        EXPECT_EQ(annotator.get_timing_models().size(), multicorner ? 2u : 1u);
    }
}

TEST(DaxDelayAnnotator, MalformedRequestsAreInternalErrors)
{
    DAX_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    DAX_DELAY_ANNOTATOR annotator(f.cmp);
    EXPECT_EQ(internal_error_of([&] { annotator.build_multicorner(DAX_DELAY_ANNOTATOR::POST_FITTING, false, {}, false); }),
              "!timing_models.empty()");
    EXPECT_EQ(internal_error_of([&] {
                  annotator.build_multicorner(DAX_DELAY_ANNOTATOR::POST_FITTING, false,
                                              {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)}, true);
              }),
              "!store_power_info || timing_models.size() == 1");
    // No request has run on this annotator yet, so it has no netlist to rebuild.
    EXPECT_EQ(internal_error_of([&] {
                  annotator.rebuild_netlist_for_atoms({}, {}, DAX_DELAY_ANNOTATOR::REBUILD_ALL_ROUTING);
              }),
              "m_netlist");
}
