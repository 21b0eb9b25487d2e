/*
 * Runs whole annotation requests on a small routed design and checks both the order of work and
 * the resulting timing netlist. Recording passes are installed for the routing, cell and build
 * steps; a request makes the RE hops, calls those passes and has the builder create the nodes,
 * while the record notes what each pass was given. A rebuild then repeats this for a list of
 * changed atoms. Annotators for the same component share one netlist, so within a test the order
 * of requests matters, and the record keeps growing until it is cleared.
 */
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_passes.h"
#include "vrl/dax/test/dax_test_internal_error.h"

#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "kfm_msg/msg_index.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl_roz/roz_callback_mgr.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include "h/veltrim_source_dir.h"

namespace {

using A = DAX_DELAY_ANNOTATOR;

// Collapses repeated runs, so a comparison shows which objects ran but not how often. Tests that
// care about repeats also check the size of the multiset.
std::set<std::string> names(const std::multiset<std::string>& runs) { return {runs.begin(), runs.end()}; }

// A full post-fit request on the routed design; the record starts empty after.
void build_once(DAX_FIXTURE& f, dax_test::RECORD& record)
{
    // The caller must have installed its passes before this: without a builder the netlist gets
    // hops but no nodes, and the count of 3 below fails. The ASSERT macros return from the
    // function they stand in, hence the void result.
    ASSERT_NE(f.cmp, nullptr);
    A(f.cmp).start(A::POST_FITTING, false, f.model(DAT_SLOW_MODEL), false);
    record.clear();
    ASSERT_EQ(f.netlist()->get_num_live_nodes(), 3u);
}

// Keeps the order of the atoms, which matters because the recorded lists are compared element by
// element.
std::vector<KRB_ATOM_OTERM*> oterms_of(std::initializer_list<KRB_ATOM_NODE*> atoms)
{
    std::vector<KRB_ATOM_OTERM*> oterms;
    for (KRB_ATOM_NODE* atom : atoms) oterms.push_back(atom->get_preferred_oterm());
    return oterms;
}

} // namespace

// One request for two timing models is served by a single routing pass and a single build, and
// both models reach the routing pass in the order given.
TEST(DaxAnnotationPass, ARequestRunsRoutingAndCellWorkThenBuildsTheNetlist)
{
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    A annotator(f.cmp);
    const std::vector<ROZ_TIMING_MODEL> models = {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)};
    EXPECT_TRUE(annotator.build_multicorner(A::POST_FITTING, false, models, false));

    ROZ_NETLIST* netlist = f.netlist();
    ASSERT_NE(netlist, nullptr);
    EXPECT_EQ(netlist->get_num_re_hops(), 5u);
    // The preferred oterm of c has no hops. It is still handed to the routing pass with the
    // others, but no "re:c" run follows from it.
    EXPECT_TRUE(netlist->get_re_hop_manager()->get_re_hops_for_oterm(f.c->get_preferred_oterm()).empty());
    ASSERT_EQ(record.annotated.size(), 1u);
    EXPECT_EQ(record.annotated[0], oterms_of({f.a, f.b, f.c}));
    EXPECT_EQ(names(record.runs), (std::set<std::string>{"bcm:a", "bcm:b", "bcm:c", "re:a", "re:b"}));
    EXPECT_EQ(record.runs.size(), 5u) << "each object once";
    ASSERT_EQ(record.routing_flags.size(), 1u);
    EXPECT_TRUE(record.routing_flags[0].m_full_post_fit);
    EXPECT_FALSE(record.routing_flags[0].m_dem);
    EXPECT_EQ(record.routing_models[0], models);
    ASSERT_EQ(record.builder_kinds, std::vector<DAX_ROZ_BUILDER::FAMILY_KIND>{DAX_ROZ_BUILDER::KORVEL});
    EXPECT_FALSE(record.builder_records[0].m_update);
    EXPECT_TRUE(record.builder_records[0].m_routing_in_scope);
    EXPECT_EQ(record.build_reorder, std::vector<bool>{true});
    EXPECT_EQ(record.routing_ends, 1);
    EXPECT_EQ(record.timing_api_ends, 1);
    EXPECT_EQ(netlist->get_num_live_nodes(), 3u);
    EXPECT_EQ(f.count("Building netlist for 3 atoms"), 1u);
    // The totals agree with two trees and three atoms counted once per model: 2 x 2 = 4 and 3 x 2
    // = 6. The task count below is not multiplied, as each of the five objects runs once for both
    // models.
    EXPECT_EQ(f.count("Started delay annotation of 4 RE trees"), 1u);
    EXPECT_EQ(f.count("Started delay annotation of 6 atoms in 6 bcms"), 1u);
    EXPECT_EQ(f.count("Starting routing delay calculations - in post fit mode (not incremental)."), 1u);
    EXPECT_EQ(f.count("Hacking CRF network for 6LUT"), 1u);
    EXPECT_EQ(f.count("DAT is processing 5 parallel tasks (3 without prerequisites)"), 1u);

    // A second request updates the netlist it built.
    record.runs.clear();
    // A new annotator for the same component finds the existing netlist, so it updates instead of
    // building. Only the runs were cleared, which is why this request's other entries are at index
    // 1.
    A again(f.cmp);
    again.start(A::POST_SYNTHESIS, false, f.model(DAT_SLOW_MODEL), false);
    EXPECT_EQ(f.count("Updating 3 atoms"), 1u);
    ASSERT_EQ(record.builder_records.size(), 2u);
    EXPECT_TRUE(record.builder_records[1].m_update);
    // Nodes are reordered when the netlist is first built, not when it is updated.
    EXPECT_FALSE(record.build_reorder[1]);
    EXPECT_EQ(record.runs.size(), 5u);
    EXPECT_FALSE(record.routing_flags[1].m_full_post_fit);
}

// A request that stops with an internal error leaves no half-built timing
// netlist behind: the next request builds one afresh instead of updating
// it. A netlist that was there before the request stays (callers hold it).
TEST(DaxAnnotationPass, AFailedRequestLeavesNoHalfBuiltNetlistBehind)
{
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    // Raises an internal error from inside the build step, at a point where the request has
    // already created its netlist.
    const auto stop = [] { MSG_INTERNAL_ERROR::report("stopped", "DAX", "test", 1); };
    // The extra node makes sure that the netlist really holds partial content when the error
    // strikes, so finding none afterwards means that it was removed and not merely left empty.
    record.on_build = [&] {
        f.netlist()->create_node("half", 1000);
        stop();
    };
    A failed(f.cmp);
    EXPECT_EQ(dax_test_internal_error([&] { failed.start(A::POST_FITTING, false, f.model(DAT_SLOW_MODEL), false); }),
              "stopped");
    EXPECT_EQ(f.netlist(), nullptr);
    // The annotator has to drop its own pointer as well, or it would refer to a netlist that is
    // gone.
    EXPECT_EQ(failed.get_netlist(), nullptr);

    // Without the hook the next build can finish, and with the record cleared its builder entry is
    // at index 0. That entry says whether the netlist was built afresh (m_update false) or taken
    // over.
    record.on_build = nullptr;
    record.clear();
    A next(f.cmp);
    EXPECT_TRUE(next.start(A::POST_FITTING, false, f.model(DAT_SLOW_MODEL), false));
    ROZ_NETLIST* netlist = f.netlist();
    ASSERT_NE(netlist, nullptr);
    ASSERT_EQ(record.builder_records.size(), 1u);
    EXPECT_FALSE(record.builder_records[0].m_update);
    EXPECT_EQ(netlist->get_num_live_nodes(), 3u);
    EXPECT_EQ(netlist->get_num_re_hops(), 5u);
    EXPECT_FALSE(netlist->get_corner_manager()->is_annotation_in_progress());

    // Now the error strikes an update of a complete netlist. Comparing pointers proves that it is
    // the same object and not a rebuilt one.
    record.on_build = stop;
    A update(f.cmp);
    EXPECT_EQ(dax_test_internal_error([&] { update.start(A::POST_FITTING, false, f.model(DAT_FAST_MODEL), false); }),
              "stopped");
    EXPECT_EQ(f.netlist(), netlist);
    EXPECT_EQ(update.get_netlist(), netlist);
}

TEST(DaxAnnotationPass, FamilyBuildersGetTheirSettings)
{
    // An empty key means that the part runs with its default settings. Each other row changes one
    // setting, so a difference from the default row of the same part comes from that setting
    // alone: for KVS10 the iopll value moves from 0 to -150 or to 25, or the jitter goes off.
    struct CASE {
        const char* part;
        const char* key;
        const char* value;
        DAX_ROZ_BUILDER::FAMILY_KIND kind;
        bool jitter;
        int iopll;
    } cases[] = {
        {"KVS10", "", "", DAX_ROZ_BUILDER::KORVEL, true, 0},
        {"KVS10", "g10_refclk_input_buffer_fix", "off", DAX_ROZ_BUILDER::KORVEL, true, -150},
        {"KVS10", "g10_iopll_compensation_adjustment_ps", "25", DAX_ROZ_BUILDER::KORVEL, true, 25},
        {"KVS10", "a2t_enable_korvel_jitter", "off", DAX_ROZ_BUILDER::KORVEL, false, 0},
        {"MDS20", "", "", DAX_ROZ_BUILDER::MIRADONTE, true, 0},
        {"MDS20", "a2t_enable_miradonte_jitter", "off", DAX_ROZ_BUILDER::MIRADONTE, false, 0},
    };
    for (const CASE& c : cases) {
        DAX_FIXTURE f(c.part, true);
        ASSERT_NE(f.cmp, nullptr);
        if (*c.key != '\0') f.set(c.key, c.value);
        dax_test::RECORD record;
        {
            // The passes are installed only for this block. The record is declared outside it and
            // keeps what they wrote.
            dax_test::INSTALLED passes(record);
            A annotator(f.cmp);
            annotator.start(A::POST_SYNTHESIS, false, f.model(DAT_SLOW_MODEL), false);
        }
        ASSERT_EQ(record.builder_kinds.size(), 1u) << c.part << " " << c.key;
        EXPECT_EQ(record.builder_kinds[0], c.kind) << c.part << " " << c.key;
        EXPECT_EQ(record.builder_jitter[0], c.jitter) << c.part << " " << c.key;
        EXPECT_EQ(record.builder_iopll[0], c.iopll) << c.part << " " << c.key;
    }
}

// Making the hops is the request's own work, while the nodes come from the installed builder. With
// no passes the request still succeeds and leaves a netlist with hops and no nodes.
TEST(DaxAnnotationPass, WithoutInstalledPassesARequestMakesTreesOnly)
{
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    // Not even the library's own routing pass.
    dax_test::RECORD none;
    dax_test::INSTALLED empty(none, false, false, false);
    // c's routing lives in the CRF network, which the work-around rebuilds.
    roz_test::route(*f.chip->get_crf_re_network(), f.c->get_preferred_oterm(), 300, {});
    // The configuration manager has to exist before the request, which is expected to give it the
    // current device. It is destroyed by hand once that has been checked.
    J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::create();
    A annotator(f.cmp);
    EXPECT_TRUE(annotator.start(A::POST_FITTING, true, f.model(DAT_SLOW_MODEL), false));
    EXPECT_EQ(cfg->get_device_info(), YUST_UTILITY::get_current_device());
    J4H4_CFG_DB_MANAGER::destroy();
    EXPECT_EQ(annotator.get_re_networks().m_crf_network, f.chip->get_crf_re_network());
    // The five hops of the other tests plus one for c, which has routing only in this test.
    EXPECT_EQ(f.netlist()->get_num_re_hops(), 6u);
    EXPECT_EQ(f.netlist()->get_re_hop_manager()->get_re_hops_for_oterm(f.c->get_preferred_oterm()).size(), 1u);
    EXPECT_EQ(f.netlist()->get_num_live_nodes(), 0u);
    EXPECT_EQ(f.count("DAT is processing 0 serial tasks"), 1u);
    EXPECT_EQ(f.count("DAT Completed successfully"), 1u);
}

TEST(DaxAnnotationPass, OnlyTheFirstPostFitRequestWarnsAboutPreliminaryTiming)
{
    // A part of the MIRADONTE device with "advance" timing (device trait 19).
    std::ifstream file(veltrim_source_dir() + "/platform/data/devices/MDS20.json");
    nlohmann::json advance = nlohmann::json::parse(file);
    // Name and enum are changed for both the part and the device, so that the description
    // registers as a part of its own beside MDS20.
    advance["part"]["name"] = "MDS20ADV";
    advance["part"]["enum"] = 60123;
    advance["device"]["name"] = "MDS20ADV";
    advance["device"]["enum"] = 6123;
    advance["device"]["traits"].push_back(19);
    const DEV_PART_MANAGER parts;
    const DEV_PART_ENUM advance_part = parts.register_description(advance, "memory:MDS20ADV");
    ASSERT_NE(advance_part, DEV_PART_INVALID);

    // The first two rows open the same part and differ only in the part used for timing, so the
    // choice between the two warnings must follow the timing part.
    struct CASE {
        const char* part;
        bool advance;
        int id; // 0: no warning
    } cases[] = {{"MDS20", false, 18291}, {"MDS20", true, 18292}, {"KVS10", false, 0}};
    for (const CASE& c : cases) {
        DAX_FIXTURE f(c.part);
        ASSERT_NE(f.cmp, nullptr);
        // Only the timing part is replaced; the fixture itself still runs on MDS20. That is why
        // the expected text names MDS20ADV.
        if (c.advance) f.chip->set_part_enum_for_timing(advance_part);
        A annotator(f.cmp);
        annotator.start(A::POST_SYNTHESIS, false, f.model(DAT_SLOW_MODEL), false);
        EXPECT_TRUE(f.capture.messages.empty()) << "pre-route requests never warn";
        annotator.start(A::POST_FITTING, false, f.model(DAT_SLOW_MODEL), false);
        // A second post-fit request, even for another model, must add no message, so one in total
        // is expected below.
        annotator.start(A::POST_FITTING, false, f.model(DAT_FAST_MODEL), false);
        if (c.id == 0) {
            EXPECT_TRUE(f.capture.messages.empty()) << c.part;
            continue;
        }
        ASSERT_EQ(f.capture.messages.size(), 1u) << c.part;
        EXPECT_EQ(f.capture.messages[0].id, c.id);
        EXPECT_EQ(f.capture.messages[0].severity, 'W');
        EXPECT_EQ(f.capture.messages[0].text,
                  c.advance ? "Advance timing characteristics for device MDS20ADV. Delays will change in future "
                              "releases."
                            : "Timing characteristics of device MDS20 are preliminary");
    }
}

// With the routing step skipped, the request fills in the hop delays itself, and it must do so for
// live hops only.
TEST(DaxAnnotationPass, SkippingRoutingSetsEveryLiveHopToOnePicosecond)
{
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    f.set("dax_skip_routing_dat", "on");
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    // A tree made before and deleted stays out.
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
    {
        // Deleting the tree leaves its hops in the list, marked as deleted. The loop below uses
        // them to show that the fill passes over such entries.
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(f.chip->get_atom_netlist(), A(f.cmp).get_re_networks(), false, false);
        netlist->get_re_hop_manager()->create_re_tree(f.a->get_preferred_oterm(), networks);
        netlist->delete_re_tree(f.a->get_preferred_oterm());
    }
    A annotator(f.cmp);
    annotator.start(A::POST_FITTING, false, f.model(DAT_SLOW_MODEL), true);
    EXPECT_TRUE(record.routing_flags.empty()) << "no routing annotator";
    EXPECT_EQ(f.count("Skipping routing DAT and setting all RE delays to 1ps"), 1u);
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    // Delays are stored per internal corner, so the timing model is first turned into its corner.
    // Within a corner they share the index of the hop manager's list.
    ROZ_RE_HOP_DELAYS& delays =
        netlist->get_re_hop_delays(netlist->get_corner_manager()->get_internal_corner(f.model(DAT_SLOW_MODEL)));
    int live = 0;
    for (int h = 0; h < int(hops->get_num_hops()); ++h) {
        if (hops->get_hop(h).m_deleted) {
            EXPECT_EQ(delays.get_partial_sum(h).m_value, 0) << "deleted hop " << h;
            continue;
        }
        ++live;
        EXPECT_EQ(delays.get_partial_sum(h).m_value, 1);
        EXPECT_EQ(delays.get_partial_sum_unateness(h), 1);
        // Delays are in seconds, so one picosecond is 1e-12. The slews and the load of the hop's
        // power info get the same number.
        for (float d : delays.get_partial_sum(h).m_delays) EXPECT_FLOAT_EQ(d, 1e-12f);
        DAX_POWER_INFO power;
        annotator.get_power_info(hops->get_hop(h).m_gid, power);
        EXPECT_FLOAT_EQ(power.m_rise_slew, 1e-12f);
        EXPECT_FLOAT_EQ(power.m_fall_slew, 1e-12f);
        EXPECT_FLOAT_EQ(power.m_load_cap, 1e-12f);
    }
    // The tree of a that was deleted beforehand has been made again by the request, so the live
    // count is the usual 5.
    EXPECT_EQ(live, 5);
    // A path sum adds up the hops from the root of the tree to the iterm. Two hops lead to a_to_c,
    // giving 1 ps + 1 ps = 2e-12.
    EXPECT_FLOAT_EQ(delays.get_path_sum(int(hops->get_hop_for_iterm(f.a_to_c))).m_delays[0], 2e-12f);

    // An id without power data yields -3.0e38 in all three fields, a value that cannot be mistaken
    // for a real slew or load.
    DAX_POWER_INFO unknown;
    annotator.get_power_info(999, unknown);
    EXPECT_EQ(unknown.m_rise_slew, -3.0e38f);
    EXPECT_EQ(unknown.m_fall_slew, -3.0e38f);
    EXPECT_EQ(unknown.m_load_cap, -3.0e38f);
}

TEST(DaxAnnotationPass, SkippingCellsStillRunsTheRoutingWork)
{
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    A annotator(f.cmp);
    // The flag belongs to the annotator and has to be set before start. It leaves out the builder
    // too, so the request ends with hops but no nodes.
    annotator.set_skip_cell_dat();
    annotator.start(A::POST_FITTING, false, f.model(DAT_SLOW_MODEL), false);
    EXPECT_EQ(names(record.runs), (std::set<std::string>{"re:a", "re:b"}));
    EXPECT_TRUE(record.builder_kinds.empty());
    EXPECT_EQ(record.timing_api_ends, 0);
    EXPECT_EQ(f.count("Skipping cell DAT!"), 1u);
    EXPECT_EQ(f.netlist()->get_num_live_nodes(), 0u);
}

TEST(DaxAnnotationPass, WithoutMulticornerAnnotationEachCornerHasItsOwnPass)
{
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    f.set("dax_enable_multicorner_dat", "off");
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    A annotator(f.cmp);
    // With the setting off, the one call splits into a complete pass per model, in the order of
    // the list.
    annotator.build_multicorner(A::POST_FITTING, false, {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)}, false);
    ASSERT_EQ(record.routing_models.size(), 2u);
    EXPECT_EQ(record.routing_models[0], std::vector<ROZ_TIMING_MODEL>{f.model(DAT_SLOW_MODEL)});
    EXPECT_EQ(record.routing_models[1], std::vector<ROZ_TIMING_MODEL>{f.model(DAT_FAST_MODEL)});
    EXPECT_EQ(f.count("Running full post-fit DAT for corner: " + f.model(DAT_SLOW_MODEL).get_debug_string()), 1u);
    EXPECT_EQ(f.count("Running full post-fit DAT for corner: " + f.model(DAT_FAST_MODEL).get_debug_string()), 1u);
    EXPECT_EQ(f.count("DAT Completed successfully"), 2u);
    // The three cells and two trees run again for the second corner: 2 x 5 = 10.
    EXPECT_EQ(record.runs.size(), 10u);
}

TEST(DaxAnnotationPass, ReorderingWithCallbacksIsRefusedForAllRoutingAndSilencedOtherwise)
{
    // Counts single node reports and notes the atom count of each reorder report. The observer is
    // declared before the fixture so that it is destroyed after it, since the netlist's callback
    // manager is given its address.
    struct OBSERVER : ROZ_CALLBACK_OBSERVER {
        void node_created(ROZ_NODE*) override { ++nodes; }
        void netlist_reordered(const std::vector<KRB_ATOM_NODE*>& atoms) override { reordered.push_back(atoms.size()); }
        int nodes = 0;
        std::vector<std::size_t> reordered;
    } observer;
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    // The netlist is created by hand because the observer must be attached before the first
    // request reaches it.
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
    netlist->create_callback_mgr()->add_observer(&observer);
    A annotator(f.cmp);
    EXPECT_EQ(internal_error_of([&] { annotator.start(A::POST_FITTING, false, f.model(DAT_SLOW_MODEL), false); }),
              "You cannot annotate all routing and reorder nodes while callbacks are enabled. We could allow this if "
              "needed, but it would be very inefficient");

    // The rebuild takes no timing model, and no request has completed on this netlist, so its
    // corner is inserted by hand first.
    netlist->get_corner_manager()->insert_corner(f.model(DAT_SLOW_MODEL), netlist);
    annotator.rebuild_netlist_for_atoms({f.b, f.c}, {}, A::REBUILD_TOUCHED_ROUTING);
    EXPECT_EQ(observer.nodes, 0) << "the new nodes are not reported one by one";
    // Instead of two node reports there is one reorder report covering both atoms. The netlist
    // ends with 2 nodes, as a was never built.
    EXPECT_EQ(observer.reordered, std::vector<std::size_t>{2});
    EXPECT_EQ(netlist->get_num_live_nodes(), 2u);
}

TEST(DaxRebuild, TouchedRoutingAnnotatesExactlyTheGivenAtomsTrees)
{
    DAX_FIXTURE f("KVS10", true);
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    build_once(f, record);

    A annotator(f.cmp);
    annotator.rebuild_netlist_for_atoms({f.b}, {}, A::REBUILD_TOUCHED_ROUTING);
    // Nobody told this annotator a mode: a rebuild puts it in post-fitting mode. The routing flags
    // below still do not say full post-fit, because only the listed trees are annotated.
    EXPECT_EQ(annotator.get_invoke_mode(), A::POST_FITTING);
    ASSERT_EQ(record.annotated.size(), 1u);
    EXPECT_EQ(record.annotated[0], oterms_of({f.b}));
    EXPECT_EQ(record.runs, (std::multiset<std::string>{"bcm:b", "re:b"}));
    EXPECT_EQ(record.built_atoms, std::vector<std::vector<KRB_ATOM_NODE*>>{{f.b}});
    EXPECT_FALSE(record.routing_flags[0].m_full_post_fit);
    EXPECT_EQ(f.count("Rebuilding 1 atoms: 1 changed / added, 0 deleted"), 1u);
    EXPECT_EQ(f.netlist()->get_num_live_nodes(), 3u) << "b's node replaced";
    EXPECT_EQ(f.netlist()->get_num_re_hops(), 5u) << "b's tree made again";
}

TEST(DaxRebuild, DeletedIdsAloneRunNoPassButLoseTheirObjects)
{
    DAX_FIXTURE f("KVS10", true);
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    build_once(f, record);
    A annotator(f.cmp);
    // Deleted atoms are passed by id. c still exists in the atom netlist here, and listing its id
    // is enough for its node to go, leaving 3 - 1 = 2.
    annotator.rebuild_netlist_for_atoms({}, {unsigned(f.c->get_id())}, A::REBUILD_TOUCHED_ROUTING);
    EXPECT_TRUE(record.builder_kinds.empty());
    EXPECT_TRUE(record.runs.empty());
    EXPECT_EQ(f.netlist()->get_num_live_nodes(), 2u);
    EXPECT_EQ(f.netlist()->get_sorted_text().find("node c"), std::string::npos);
}

TEST(DaxRebuild, DependencyTrackingIsOnOnlyWhileRoutingIsRebuilt)
{
    DAX_FIXTURE f("KVS10", true);
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    build_once(f, record);
    // The hop manager takes ownership of the object. The raw pointer kept here is for looking at
    // it and stays valid while the hop manager holds it.
    auto owned = std::make_unique<DAX_PARASITIC_INFO>(nullptr, nullptr);
    DAX_PARASITIC_INFO* parasitic = owned.get();
    f.netlist()->get_re_hop_manager()->set_transient(std::move(owned));
    // b's routing couples with a's tree.
    parasitic->add_coupled_oterm(f.b->get_preferred_oterm(), f.a->get_preferred_oterm());
    std::vector<bool> tracking;
    // Tracking is off again by the time a rebuild returns, so its state has to be sampled from
    // inside the build step.
    record.on_build = [&] { tracking.push_back(parasitic->is_tracking_dependencies()); };

    A annotator(f.cmp);
    // A no-routing rebuild leaves tracking as it finds it and clears it at
    // the end; a touched rebuild switches it on first.
    parasitic->enable_dependency_tracking();
    const ROZ_RE_HOP_MANAGER* hops = f.netlist()->get_re_hop_manager();
    // Walking a's tree puts something in the working set, without which the check that a rebuild
    // empties it would prove nothing.
    parasitic->traverse_re_tree(hops, hops->get_re_hops_for_oterm(f.a->get_preferred_oterm()).front(), true);
    EXPECT_FALSE(parasitic->get_working_set().empty());
    for (A::REBUILD_ROUTING_MODE mode : {A::REBUILD_NO_ROUTING, A::REBUILD_NO_ROUTING, A::REBUILD_TOUCHED_ROUTING}) {
        annotator.rebuild_netlist_for_atoms({f.b}, {}, mode);
        EXPECT_FALSE(parasitic->is_tracking_dependencies());
        EXPECT_TRUE(parasitic->get_dependency_set().empty());
        EXPECT_TRUE(parasitic->get_working_set().empty());
    }
    // The first no-routing rebuild finds tracking on and clears it at its end, so the second finds
    // it off. The touched rebuild then switches it on for itself, which gives true, false, true.
    EXPECT_EQ(tracking, (std::vector<bool>{true, false, true}));

    // The touched rebuild took a's tree and the atoms a feeds along.
    ASSERT_EQ(record.annotated.size(), 1u) << "the no-routing rebuild annotates no trees";
    EXPECT_EQ(record.annotated.back(), oterms_of({f.b, f.a}));
    EXPECT_EQ(f.count("Adding 2 dependent RE trees"), 1u);
    EXPECT_EQ(f.count("Adding 2 dependent fanout atoms"), 1u);
    ASSERT_FALSE(record.built_atoms.empty());
    // The atoms fed by a are b and c. Since b was listed already it appears just once, and a
    // itself is not rebuilt although its tree is annotated again.
    EXPECT_EQ(record.built_atoms.back(), (std::vector<KRB_ATOM_NODE*>{f.b, f.c}));
    EXPECT_TRUE(record.expand_bcms.back());
}

TEST(DaxRebuild, TheTaintedAtomCheckNamesAnUnlistedChangeOnce)
{
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    f.set("dax_check_for_missing_tainted_atoms", "on");
    dax_test::RECORD record;
    dax_test::INSTALLED passes(record);
    build_once(f, record);
    // a's routing grows a branch; only b is reported changed.
    auto& blc = *f.chip->get_blc_re_network();
    // The change is made after the netlist was built, so a's routing no longer matches the hops
    // made from it. The check can find the difference although nobody lists a.
    blc.append_child(blc.first_root(), 103);
    A annotator(f.cmp);
    annotator.rebuild_netlist_for_atoms({f.b}, {}, A::REBUILD_TOUCHED_ROUTING);
    EXPECT_EQ(f.count("Atom a has an oterm with routing changes but is missing from the tainted atom list"), 1u);
    // No message for b, whose change was reported, and none for c, whose routing did not change.
    EXPECT_EQ(f.count("Atom b has"), 0u);
    EXPECT_EQ(f.count("Atom c has"), 0u);
}
