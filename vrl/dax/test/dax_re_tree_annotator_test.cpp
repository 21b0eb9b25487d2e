/*
 * Tests the annotator that walks a delay tree, works out a delay for each hop and hands the
 * running sums to a sink. Most tests build a small tree by hand and walk it with a scripted
 * annotator, whose log shows which step ran on which gid, while a recording sink keeps the stored
 * results by hop index. Configuration keys are set before the annotator that should see them is
 * constructed. Engines, estimators, the reduced graph and the installed device models are shared
 * between annotators, so several tests unload or reset them to control what the next annotator
 * finds.
 */
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_dem_body.h"
#include "vrl/dax/dax_re_delay_estimator.h"
#include "vrl/dax/dax_re_delay_estimator_model.h"
#include "vrl/dax/test/dax_re_annotator_fixture.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vlg_biq/biq_node.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dspf/dspf_delay_corner_manager.h"
#include "vlg_molp/molp_crosstalk_info.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {


// A node of the tree with its own hop index (-1 for none).
DAX_RE_TREE_NODE* dax_re_test_node(unsigned gid, int hop, DEV_ELEMENT_ENUM element = DEV_ELEMENT_LAB)
{
    // Returned as a raw pointer: a test either wraps the node in a unique_ptr as the root of its
    // tree or hands it to a parent through push_child.
    auto* node = new DAX_RE_TREE_NODE(gid, element);
    node->set_re_hop_index(hop);
    return node;
}

// The visitor of each kind over one node.
enum DAX_RE_VISITOR_KIND { DAX_RE_VK_VUNE, DAX_RE_VK_GOU, DAX_RE_VK_ESTIMATOR, DAX_RE_VK_FIXED, DAX_RE_VK_COUNT };

// Builds one visitor of the wanted kind on the stack and passes it to the call. The circuit,
// profiler record and sink are new on each use, so the annotator, with its log and flags, is what
// carries over from one call to the next.
void dax_re_visit(DAX_RE_VISITOR_KIND kind, DAX_RE_SCRIPTED_ANNOTATOR& annotator, const DAX_RE_TREE_NODE* node,
                  const std::function<void(DAX_RE_TREE_VISITOR&)>& call)
{
    VUNE_CIRCUIT circuit(annotator.get_vune_engine());
    DAX_RE_ANNOTATION_PROFILER_STATS record;
    DAX_RE_RECORDING_SINK sink;
    switch (kind) {
    case DAX_RE_VK_VUNE: {
        DAX_RE_TREE_VISITOR_VUNE v(&annotator, &circuit, &record, &sink, node, nullptr);
        call(v);
        break;
    }
    case DAX_RE_VK_GOU: {
        DAX_RE_TREE_VISITOR_GOU_EVALUATION v(&annotator, &circuit, &record, &sink, node, nullptr);
        call(v);
        break;
    }
    case DAX_RE_VK_ESTIMATOR: {
        DAX_RE_TREE_VISITOR_DELAY_ESTIMATOR v(&annotator, &circuit, &record, &sink, node, nullptr);
        call(v);
        break;
    }
    // The fixed-delay kind has no case of its own and arrives here, as would any other value
    // outside the three above.
    default: {
        DAX_RE_TREE_VISITOR_FIXED_DELAYS v(&annotator, &circuit, &record, &sink, node, nullptr);
        call(v);
        break;
    }
    }
}

// Runs the same step on a classifier instead of an annotating visitor and spells its flags as text
// in a fixed order, each word followed by a blank. A simulation with argument 2 gives "sim2 "; a
// step that sets two flags, such as dispatch_by_child_element, gives "sim0 family "; a step that
// sets none gives the empty string.
std::string dax_re_classify(const std::function<void(DAX_RE_TREE_VISITOR&)>& call)
{
    DAX_RE_TREE_VISITOR_CLASSIFIER c;
    call(c);
    std::string out;
    if (c.m_simulated) out += "sim" + std::to_string(c.m_simulation_argument) + " ";
    if (c.m_liberty_driver) out += "lib ";
    if (c.m_blc_delay) out += "blc ";
    if (c.m_other_family_step) out += "family ";
    return out;
}

// One row of the table below: a visitor step, what it should turn into under each of the four
// visitor kinds, and what the classifier should make of it.
struct DAX_RE_SLOT_CASE {
    const char* slot;
    // Takes the base visitor type, so one lambda serves the four annotating visitors and the
    // classifier alike.
    std::function<void(DAX_RE_TREE_VISITOR&)> call;
    // Per visitor kind: the step the annotator saw ("" none, "THROW" an
    // internal error); then what the classifier recorded.
    const char* expected[DAX_RE_VK_COUNT];
    // The text dax_re_classify returns, trailing blank included.
    const char* classified;
};

} // namespace

// Table test of how a visitor translates a step. The same simulate_delay(2) becomes a simulation,
// a placer-model evaluation, an estimate or a fixed delay depending on the visitor, while steps
// such as set_no_delay come out alike in all four columns. The 1 that ends each log entry is the
// gid of the node visited.
TEST(DaxReTreeVisitors, EachSlotReachesItsStepInEveryMode)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto annotator = x.scripted();
    // The rows keep only the c_str() pointers of these strings, so the strings have to outlive the
    // table and must not be changed after it is built.
    const std::string sim = "simulate_vune_delay(2) 1", gou = "evaluate_gou_delay 1",
                      est = "annotate_delay_estimates_to_tree 1", fix = "set_fixed_delay 1";
    const DAX_RE_SLOT_CASE cases[] = {
        {"setup_initial_driver_type", [](auto& v) { v.setup_initial_driver_type(); },
         {"setup_initial_driver_type 1", "setup_initial_driver_type 1", "setup_initial_driver_type 1", ""}, ""},
        {"set_no_delay", [](auto& v) { v.set_no_delay(); },
         {"set_no_delay 1", "set_no_delay 1", "set_no_delay 1", "set_no_delay 1"}, ""},
        {"set_fixed_slew_waveform", [](auto& v) { v.set_fixed_slew_waveform(); },
         {"set_fixed_slew_waveform 1", "set_fixed_slew_waveform 1", "set_fixed_slew_waveform 1",
          "set_fixed_slew_waveform 1"},
         ""},
        {"set_fixed_slew_waveform_if_unset", [](auto& v) { v.set_fixed_slew_waveform_if_unset(); },
         {"set_fixed_slew_waveform 1", "set_fixed_slew_waveform 1", "set_fixed_slew_waveform 1",
          "set_fixed_slew_waveform 1"},
         ""},
        {"simulate_delay", [](auto& v) { v.simulate_delay(2); }, {sim.c_str(), gou.c_str(), est.c_str(), fix.c_str()},
         "sim2 "},
        {"evaluate_liberty_driver_delay", [](auto& v) { v.evaluate_liberty_driver_delay(3); },
         {"evaluate_liberty_driver_delay(3) 1", gou.c_str(), est.c_str(), fix.c_str()}, "lib "},
        {"apply_vertical_redundancy_tax", [](auto& v) { v.apply_vertical_redundancy_tax(4); },
         {"apply_vertical_redundancy_tax(4) 1", "", "apply_vertical_redundancy_tax(4) 1", ""}, ""},
        {"propagate_vertical_redundancy_tax", [](auto& v) { v.propagate_vertical_redundancy_tax(); },
         {"propagate_vertical_redundancy_tax 1", "", "propagate_vertical_redundancy_tax 1", ""}, ""},
        {"add_blc_delay", [](auto& v) { v.add_blc_delay(true); },
         {"add_blc_delay(1) 1", "add_blc_delay(1) 1", "add_blc_delay(1) 1", "add_blc_delay(1) 1"}, "blc "},
        {"evaluate_fcd_crf_delay", [](auto& v) { v.evaluate_fcd_crf_delay(); },
         {"evaluate_fcd_crf_delay 1", "evaluate_fcd_crf_delay 1", "evaluate_fcd_crf_delay 1",
          "evaluate_fcd_crf_delay 1"},
         ""},
        {"apply_rpi_inversion", [](auto& v) { v.apply_rpi_inversion(); },
         {"apply_rpi_inversion 1", "apply_rpi_inversion 1", "apply_rpi_inversion 1", "apply_rpi_inversion 1"}, ""},
        {"evaluate_clock_tree_delay", [](auto& v) { v.evaluate_clock_tree_delay(); },
         {"evaluate_clock_tree_delay 1", "evaluate_clock_tree_delay 1", "evaluate_clock_tree_delay 1",
          "evaluate_clock_tree_delay 1"},
         "family "},
        {"evaluate_timing_routing_delay", [](auto& v) { v.evaluate_timing_routing_delay(); },
         {"evaluate_timing_routing_delay 1", "evaluate_timing_routing_delay 1", "evaluate_timing_routing_delay 1",
          "evaluate_timing_routing_delay 1"},
         "family "},
        {"evaluate_redundancy_chain_delay", [](auto& v) { v.evaluate_redundancy_chain_delay(); },
         {"evaluate_redundancy_chain_delay 1", "evaluate_redundancy_chain_delay 1",
          "evaluate_redundancy_chain_delay 1", "evaluate_redundancy_chain_delay 1"},
         "family "},
        {"dispatch_by_child_element", [](auto& v) { v.dispatch_by_child_element(); },
         {"dispatch_by_child_element 1", "dispatch_by_child_element 1", "dispatch_by_child_element 1",
          "dispatch_by_child_element 1"},
         "sim0 family "},
        {"add_xtalk_delay_pushout", [](auto& v) { v.add_xtalk_delay_pushout(); },
         {"add_xtalk_delay_pushout 1", "", "add_xtalk_delay_pushout 1", ""}, ""},
        {"set_gou_delay_only", [](auto& v) { v.set_gou_delay_only(); },
         {"set_gou_delay_only 1", "THROW", "set_gou_delay_only 1", fix.c_str()}, ""},
        {"invert_children_unateness", [](auto& v) { v.invert_children_unateness(0); }, {"", "", "", ""}, ""},
        {"evaluate_fcd_crf_crossing_delay", [](auto& v) { v.evaluate_fcd_crf_crossing_delay(); },
         {"evaluate_fcd_crf_crossing_delay 1", "evaluate_fcd_crf_crossing_delay 1",
          "evaluate_fcd_crf_crossing_delay 1", "evaluate_fcd_crf_crossing_delay 1"},
         ""},
    };
    // Pins the number of rows, so a row that is dropped or added by accident is noticed.
    ASSERT_EQ(std::size(cases), 19u);
    DAX_RE_TREE_NODE node(1, DEV_ELEMENT_LAB);
    // The annotator is shared by all rows and kinds, so its log has to be emptied after each call,
    // or an entry would be charged to the next combination.
    for (const auto& c : cases) {
        for (int kind = 0; kind < DAX_RE_VK_COUNT; ++kind) {
            // The GOU column shows an element whose hop uses the placer model.
            annotator->set_use_gou_model(kind == DAX_RE_VK_GOU);
            // Copied into a std::string so that the comparisons below look at the characters and
            // not at the pointers.
            const std::string want = c.expected[kind];
            if (want == "THROW") {
                EXPECT_THROW(dax_re_visit(static_cast<DAX_RE_VISITOR_KIND>(kind), *annotator, &node, c.call),
                             MSG_INTERNAL_ERROR_EXCEPTION)
                    << c.slot;
                // Throws away whatever was logged before the error, so that the next visitor kind
                // starts with an empty log.
                annotator->take_log();
                continue;
            }
            dax_re_visit(static_cast<DAX_RE_VISITOR_KIND>(kind), *annotator, &node, c.call);
            // A step that reaches nothing leaves the log empty, which counts as the expected "".
            // The size check further down catches a step that reached the annotator twice, since
            // only the front entry is compared here.
            const std::vector<std::string> log = annotator->take_log();
            EXPECT_EQ(log.empty() ? std::string() : log.front(), want) << c.slot << " visitor " << kind;
            EXPECT_LE(log.size(), 1u) << c.slot;
        }
        // The classifier needs no annotator, so one check per row is enough, outside the loop over
        // the kinds.
        EXPECT_EQ(dax_re_classify(c.call), c.classified) << c.slot;
    }
    annotator->set_use_gou_model(false);

    // A liberty driver marks the profiler record; inverting children to
    // positive turns the negative and non-unate ones.
    annotator->liberty_answer = true;
    VUNE_CIRCUIT circuit(annotator->get_vune_engine());
    DAX_RE_ANNOTATION_PROFILER_STATS record;
    DAX_RE_RECORDING_SINK sink;
    DAX_RE_TREE_NODE parent(1, DEV_ELEMENT_LAB);
    for (int u : {KRB_POS_UNATE, KRB_NEG_UNATE, KRB_NON_UNATE}) {
        // The gid is 10 plus the starting unateness, so the gid printed on a failure tells which
        // of the three children was not turned.
        DAX_RE_TREE_NODE* child = dax_re_test_node(10 + static_cast<unsigned>(u), -1);
        child->get_transient_data().get_delays().m_unateness = u;
        parent.push_child(child);
    }
    // The visitor gets the record by pointer, which is why its mark can be read back from the
    // local variable after the call.
    DAX_RE_TREE_VISITOR_VUNE v(annotator.get(), &circuit, &record, &sink, &parent, nullptr);
    v.evaluate_liberty_driver_delay(0);
    EXPECT_EQ(record.m_elem, DEV_ELEMENT_GENERIC + 1);
    v.invert_children_unateness(KRB_POS_UNATE);
    for (const DAX_RE_TREE_NODE* c = parent.get_first_child(); c != nullptr; c = c->get_next_sibling())
        EXPECT_EQ(c->get_transient_data().get_unateness(), KRB_POS_UNATE) << c->get_gid();
}

// Families 15 and 47 get the MZ annotator, and 25, 45 and 6 get the KZ one. Testing both casts
// against opposite conditions shows that an annotator is exactly one of the two.
TEST(DaxReTreeAnnotator, CreateGivesTheFamilysAnnotator)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    // Starts before the first annotator is created, because the message checked at the end comes
    // out while the loop runs.
    MSG_CAPTURE capture;
    for (int family : {15, 47, 25, 45, 6}) {
        std::unique_ptr<DAX_RE_TREE_ANNOTATOR> a(DAX_RE_TREE_ANNOTATOR::create(
            static_cast<DEV_FAMILY_ENUM>(family), x.f.chip, x.f.model(DAT_SLOW_MODEL), x.f.cmp, nullptr, false,
            false, false));
        const bool mz = family == 15 || family == 47;
        EXPECT_EQ(dynamic_cast<DAX_RE_TREE_ANNOTATOR_MZ*>(a.get()) != nullptr, mz) << family;
        EXPECT_EQ(dynamic_cast<DAX_RE_TREE_ANNOTATOR_KZ*>(a.get()) != nullptr, !mz) << family;
        EXPECT_EQ(a->get_re_manager(), nullptr) << "no timing netlist, no hop manager";
        EXPECT_GT(a->get_vdd(), 0.0);
        EXPECT_EQ(a->get_wapl_chip(), nullptr) << "no configuration-bit bundle";
        // KVS10 has parasitic routing models.
        ASSERT_NE(a->get_dspf_wrapper(), nullptr);
        // The same two defaults appear in the corner name table below: "100c" for the MZ side and
        // "tttt" for the other.
        EXPECT_EQ(a->get_dspf_routing_corner(), mz ? "100c" : "tttt");
        // Element 226 has no steps of its own in either family: no delay.
        DAX_RE_TREE_VISITOR_CLASSIFIER classifier;
        // accept lets the annotator choose the step for an element and calls it on the visitor
        // given. With a classifier as that visitor, the choice can be seen without evaluating a
        // delay.
        a->accept(1, DEV_ELEMENT_LAB, classifier);
        EXPECT_FALSE(classifier.m_simulated || classifier.m_liberty_driver || classifier.m_blc_delay) << family;
    }
    EXPECT_TRUE(capture.has_debug("ADVANCED_SPICE_RC is skipping DEM allocation."));
}

// With a bundle singleton in place the annotator takes its chip from there; the test before this
// one shows the null chip it has otherwise.
TEST(DaxReTreeAnnotator, TakesTheChipOfTheConfigurationBitBundle)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::create_instance("compile");
    WAPL_CHIP* chip = manager->create_chip(WAPL_DEVICE::get_device("KVS10"));
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip));
    {
        // The annotator holds a pointer to the chip, so it lives in an inner scope and is gone
        // before the bundle and the manager are destroyed.
        auto a = x.scripted();
        EXPECT_EQ(a->get_wapl_chip(), chip);
        EXPECT_NE(a->get_hep_molp_wapl_util(), nullptr);
    }
    // Torn down in the reverse order of creation, the bundle being built on a chip the manager
    // made. Leaving the singleton behind would give a chip to later annotators that expect none.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    WAPL_DB_MANAGER::destroy_instance();
}

// Without the MZ flag and with metal set, indices 1 to 3 name tttt, prcs and prcf, and 4 to 6 name
// the same three with a 2 appended. The flag moves the tttt entries to prcs, so 1 gives prcs and 4
// gives prcs2, and leaves 5 at prcs2. A prefix is joined on with an underscore, as in lp_100c.
TEST(DaxReTreeAnnotator, DspfRoutingCornerNames)
{
    // With metal false the index is not looked at: index 9 still gives tttt, and index 0 gives
    // 100c for MZ.
    struct CASE {
        bool mz, metal;
        int index;
        bool flag;
        const char* prefix;
        const char* name;
    } const cases[] = {
        {false, true, 1, false, "", "tttt"},   {false, true, 2, false, "", "prcs"},
        {false, true, 3, false, "", "prcf"},   {false, true, 4, false, "", "tttt2"},
        {false, true, 5, false, "", "prcs2"},  {false, true, 6, false, "", "prcf2"},
        {false, true, 1, true, "", "prcs"},    {false, true, 4, true, "", "prcs2"},
        {false, true, 5, true, "", "prcs2"},   {true, false, 0, false, "", "100c"},
        {false, false, 9, true, "", "tttt"},   {true, false, 0, false, "lp", "lp_100c"},
        {false, true, 2, false, "x", "x_prcs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DAX_RE_TREE_ANNOTATOR::get_dspf_routing_corner_name(c.mz, c.metal, c.index, c.flag, c.prefix),
                  c.name)
            << c.index << " " << c.flag;
    // With metal set only 1 to 6 are valid. The values just outside that range and a negative one
    // must raise an internal error rather than yield some default name.
    for (int bad : {0, 7, -1})
        EXPECT_THROW(DAX_RE_TREE_ANNOTATOR::get_dspf_routing_corner_name(false, true, bad, false, ""),
                     MSG_INTERNAL_ERROR_EXCEPTION)
            << bad;
}

// Annotators for the same model share one engine. The driver cache inside it shows who touched it
// last: the built flag comes back true when the driver model had to be made and false when it was
// found in the cache.
TEST(DaxReTreeAnnotator, OneEnginePerModelTheSecondClearingItsDriverCache)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto first = x.scripted();
    VUNE_ENGINE* engine = first->get_vune_engine();
    ASSERT_NE(engine, nullptr);
    short model = 0;
    bool built = false;
    engine->get_cached_driver_model(model, VUNE_TRANSITION_RISING, first->get_vdd(), built);
    EXPECT_TRUE(built);
    // The same request again, now answered from the cache. This is the baseline that gives the
    // later true its meaning.
    engine->get_cached_driver_model(model, VUNE_TRANSITION_RISING, first->get_vdd(), built);
    EXPECT_FALSE(built);

    // Constructing the second annotator is the action under test: it reuses the engine but empties
    // the driver cache, so the same lookup has to build once more.
    auto second = x.scripted();
    EXPECT_EQ(second->get_vune_engine(), engine);
    EXPECT_EQ(DAX_RE_TREE_ANNOTATOR::get_num_cached_engines(), 1u);
    engine->get_cached_driver_model(model, VUNE_TRANSITION_RISING, first->get_vdd(), built);
    EXPECT_TRUE(built) << "the second annotator cleared the driver cache";

    EXPECT_EQ(std::get<1>(second->get_model_key()),
              static_cast<int>(YUST_UTILITY::get_loaded_timing_model_enum(DAT_SLOW_MODEL)));
    EXPECT_EQ(std::get<2>(second->get_model_key()), static_cast<int>(DAT_SLOW_MODEL));
    // Unloading drops the engine; the next annotator loads a new one.
    first.reset();
    // Both annotators are released first because they hold the engine that the next line unloads.
    // After this the local engine pointer must not be used either.
    second.reset();
    DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
    EXPECT_EQ(DAX_RE_TREE_ANNOTATOR::get_num_cached_engines(), 0u);
    auto third = x.scripted();
    EXPECT_EQ(DAX_RE_TREE_ANNOTATOR::get_num_cached_engines(), 1u);
    EXPECT_GT(third->get_vdd(), 0.0);
}

namespace {

struct DAX_RE_TEST_GRAPH : DAX_RE_REDUCED_GRAPH {
    explicit DAX_RE_TEST_GRAPH(int& builds) : m_builds(builds) {}
    void build_reduced_graph(DAX_RE_TREE_ANNOTATOR*, const std::vector<unsigned>*) override { ++m_builds; }
    // Gives the same -1 for any query, since no test here depends on the classes of this graph.
    int get_wire_class(unsigned, unsigned) const override { return -1; }
    int& m_builds;
};

// Counts its builds in the same way as the graph above, and computes no estimates.
struct DAX_RE_TEST_ESTIMATOR : DAX_RE_DELAY_ESTIMATOR {
    explicit DAX_RE_TEST_ESTIMATOR(int& builds) : m_builds(builds) {}
    void build_estimates(DAX_RE_TREE_ANNOTATOR*, bool) override { ++m_builds; }
    int& m_builds;
};

} // namespace

// Goes through the life of the shared estimator in order: the library's own, none installed, then
// counting ones made by test factories. Each stage relies on the unload at the end of the one
// before it, so the blocks cannot be reordered freely.
TEST(DaxReTreeAnnotator, EstimatorsAreSharedAndTheReducedGraphKeptOnRequest)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    {
        // The library's own: a reduced graph of the part and its estimator.
        auto a = x.scripted();
        a->create_delay_estimator();
        const auto* own = dynamic_cast<const DAX_RE_DELAY_ESTIMATOR_MODEL*>(a->get_re_delay_estimator());
        ASSERT_NE(own, nullptr);
        EXPECT_GT(own->get_num_wire_classes(), 0);
        // Drops the estimator just made. Were it still cached, the next block could be served from
        // the cache and would not reach the empty factories.
        DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
    }
    // Default-constructed factories have nothing to call, so asking for an estimator must end in
    // an internal error instead of a null estimator.
    dax_set_re_estimation_factories(DAX_RE_ESTIMATION_FACTORIES());
    {
        auto a = x.scripted();
        EXPECT_THROW(a->create_delay_estimator(), MSG_INTERNAL_ERROR_EXCEPTION) << "no estimator is installed";
    }
    int graphs = 0, estimates = 0;
    DAX_RE_ESTIMATION_FACTORIES factories;
    factories.m_reduced_graph = [&](const MOLP_ROUTE_INFO*, VUNE_ENGINE*, std::shared_ptr<DSPF_WRAPPER>) {
        return std::make_unique<DAX_RE_TEST_GRAPH>(graphs);
    };
    // The estimator is made from the reduced graph, so the graph must exist by the time this
    // factory is called; the check inside verifies that order.
    factories.m_estimator = [&](const MOLP_ROUTE_INFO*, VUNE_ENGINE*, std::shared_ptr<DSPF_WRAPPER>,
                                DAX_RE_REDUCED_GRAPH* graph, int) {
        EXPECT_NE(graph, nullptr);
        return std::make_unique<DAX_RE_TEST_ESTIMATOR>(estimates);
    };
    dax_set_re_estimation_factories(factories);
    {
        auto a = x.scripted();
        auto b = x.scripted();
        // Two annotators ask, but one graph and one estimator are built, and both end up with the
        // same pointer.
        a->create_delay_estimator();
        b->create_delay_estimator();
        EXPECT_EQ(a->get_re_delay_estimator(), b->get_re_delay_estimator());
        EXPECT_EQ(graphs, 1);
        EXPECT_EQ(estimates, 1);
    }
    // The argument true keeps the reduced graph and drops the estimators; false, used further
    // down, drops both.
    DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(true);
    EXPECT_TRUE(DAX_RE_TREE_ANNOTATOR::has_reduced_graph());
    EXPECT_EQ(DAX_RE_TREE_ANNOTATOR::get_num_cached_estimators(), 0u);
    // The annotator is a temporary that ends with this statement. The graph it used was left by
    // the earlier block, so only the estimator count goes up, from 1 to 2.
    x.scripted()->create_delay_estimator();
    EXPECT_EQ(graphs, 1) << "kept graph reused";
    EXPECT_EQ(estimates, 2);
    DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
    EXPECT_FALSE(DAX_RE_TREE_ANNOTATOR::has_reduced_graph());
    // With the graph gone as well, the same call has to build a new one, which takes the graph
    // count from 1 to 2.
    x.scripted()->create_delay_estimator();
    EXPECT_EQ(graphs, 2) << "rebuilt";
}

// Establishes the order in which the modes win: fixed delays over the placer model, the placer
// model over the estimator, and the estimator over simulation. Each stage adds the stronger
// setting while a weaker one is present or could apply.
TEST(DaxReTreeAnnotator, TheRunsModeChoosesTheVisitor)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_ESTIMATION_FACTORIES factories;
    int builds = 0;
    // Both factories count into one variable that is not checked; they are here only so that
    // create_delay_estimator has something to install.
    factories.m_reduced_graph = [&](auto, auto, auto) { return std::make_unique<DAX_RE_TEST_GRAPH>(builds); };
    factories.m_estimator = [&](auto, auto, auto, auto, int) {
        return std::make_unique<DAX_RE_TEST_ESTIMATOR>(builds);
    };
    dax_set_re_estimation_factories(factories);

    // What the root's simulation step turned into, for a two-level tree.
    auto run = [&](DAX_RE_SCRIPTED_ANNOTATOR& a) {
        std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, 0));
        root->push_child(dax_re_test_node(2, 1));
        VUNE_CIRCUIT circuit(a.get_vune_engine());
        DAX_RE_THREAD_LOCALS locals(circuit);
        DAX_RE_RECORDING_SINK sink;
        a.annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
        // The front entry belongs to the root, as a node is evaluated before the walk goes down to
        // its children. The leaf with gid 2 adds no entry of its own.
        return a.take_log().front();
    };
    auto plain = x.scripted();
    EXPECT_EQ(run(*plain), "simulate_vune_delay(0) 1");
    auto estimating = x.scripted();
    // Creating the estimator is what switches this annotator from simulating to estimating; no key
    // is involved.
    estimating->create_delay_estimator();
    EXPECT_EQ(run(*estimating), "annotate_delay_estimates_to_tree 1");
    estimating->set_use_gou_model(true);
    EXPECT_EQ(run(*estimating), "evaluate_gou_delay 1") << "the placer model wins over the estimator";

    x.f.set("dax_use_fixed_routing_delays", "on");
    // Needs an annotator of its own, made after the key is set, and the placer model is turned on
    // again so that there is something for the fixed delays to win over.
    auto fixed = x.scripted();
    fixed->set_use_gou_model(true);
    EXPECT_EQ(run(*fixed), "set_fixed_delay 1") << "fixed delays win over the placer model";
}

// store_re_delay takes the hop by reference, adds the node's delays to it and updates its
// unateness. Tests it on single nodes, without a walk.
TEST(DaxReTreeAnnotator, StoringAdvancesTheRunningHop)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto a = x.scripted();
    DAX_RE_RECORDING_SINK sink;

    // Unateness of the hop: 1 -> 2 -> 1 over two negative nodes, 0 -> 1.
    DAX_RE_TREE_NODE neg(0x80000001u, DEV_ELEMENT_LAB);
    neg.set_re_hop_index(4);
    neg.get_transient_data().set_delays(DAX_RE_DELAYS(1e-12f, 2e-12f, 3e-12f, 4e-12f, KRB_NEG_UNATE));
    // The slots are max rise, max fall, min rise, min fall. A negative node turns an incoming fall
    // into a rise, so the new max rise is 20 + 1 = 21 ps, the max fall 10 + 2 = 12 ps and the min
    // rise 40 + 3 = 43 ps.
    ROZ_RE_HOP hop{1, {10e-12f, 20e-12f, 30e-12f, 40e-12f}};
    a->store_re_delay(&neg, nullptr, sink, hop, nullptr);
    EXPECT_EQ(hop.m_value, 2);
    EXPECT_FLOAT_EQ(hop.m_delays[0], 21e-12f) << "rise and fall swap before adding";
    EXPECT_FLOAT_EQ(hop.m_delays[1], 12e-12f);
    EXPECT_FLOAT_EQ(hop.m_delays[2], 43e-12f);
    // The sink is keyed by the node's hop index, 4, and gets the node's own unateness and not the
    // accumulated one, which is 2 at this point.
    EXPECT_EQ(sink.stored.at(4).unateness, KRB_NEG_UNATE);
    a->store_re_delay(&neg, nullptr, sink, hop, nullptr);
    EXPECT_EQ(hop.m_value, 1);
    ROZ_RE_HOP zero{0, {0, 0, 0, 0}};
    a->store_re_delay(&neg, nullptr, sink, zero, nullptr);
    EXPECT_EQ(zero.m_value, 1);

    // Hop -1 stores nothing but advances the hop; unset slots stay unset.
    DAX_RE_TREE_NODE quiet(0x80000002u, DEV_ELEMENT_LAB);
    quiet.get_transient_data().set_delays(DAX_RE_DELAYS(5e-12f, DAX_RE_UNSET, 1e-12f, 1e-12f));
    // Slot 1 is unset in the node and slot 2 in the running hop, so both directions are covered:
    // an unset value on either side gives unset and is not added as a number. The other two add up
    // normally, 1 + 5 = 6 ps and 1 + 1 = 2 ps.
    ROZ_RE_HOP running{1, {1e-12f, 1e-12f, DAX_RE_UNSET, 1e-12f}};
    const int before = sink.store_count;
    a->store_re_delay(&quiet, nullptr, sink, running, nullptr);
    EXPECT_EQ(sink.store_count, before);
    EXPECT_FLOAT_EQ(running.m_delays[0], 6e-12f);
    EXPECT_EQ(running.m_delays[1], DAX_RE_UNSET);
    EXPECT_EQ(running.m_delays[2], DAX_RE_UNSET);
    EXPECT_FLOAT_EQ(running.m_delays[3], 2e-12f);
}

// The power map keeps one entry per gid, that of the largest load capacitance, along with the
// slews of the same node. Only one node of each pair has waveforms, so the stored slew tells which
// node the entry came from.
TEST(DaxReTreeAnnotator, PowerValuesKeepTheLargestCapacitanceOfRoutingElements)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto a = x.scripted();
    DAX_RE_RECORDING_SINK sink;
    // Sets rise and fall to the same capacitance, so the outcome does not depend on which of the
    // two is used.
    auto node_with_cap = [](unsigned gid, float cap, bool waveforms) {
        auto* n = new DAX_RE_TREE_NODE(gid, DEV_ELEMENT_LAB);
        n->get_transient_data().set_output_rise_capacitance(cap);
        n->get_transient_data().set_output_fall_capacitance(cap);
        if (waveforms) {
            n->get_transient_data().get_rise_waveform()->set_linear_waveform(0.9, 1e-10, VUNE_TRANSITION_RISING);
            n->get_transient_data().get_fall_waveform()->set_linear_waveform(0.9, 2e-10, VUNE_TRANSITION_FALLING);
        }
        return std::unique_ptr<DAX_RE_TREE_NODE>(n);
    };
    const unsigned gid = 0x80000005u;
    // Both orders are tried: the larger one must replace an entry already there, and must not be
    // replaced by a smaller one that comes later. Either way 2e-15 remains, with slew 0.
    for (bool small_first : {true, false}) {
        DAX_POWER_INFO_MAP power;
        auto small = node_with_cap(gid, 1e-15f, true);
        auto large = node_with_cap(gid, 2e-15f, false);
        ROZ_RE_HOP hop;
        a->store_re_delay(small_first ? small.get() : large.get(), nullptr, sink, hop, &power);
        a->store_re_delay(small_first ? large.get() : small.get(), nullptr, sink, hop, &power);
        ASSERT_NE(power.find(gid), power.end());
        EXPECT_FLOAT_EQ(power.find(gid)->second.m_load_cap, 2e-15f) << small_first;
        EXPECT_EQ(power.find(gid)->second.m_rise_slew, 0.0f) << "no waveform: slews 0";
    }
    DAX_POWER_INFO_MAP power;
    auto first = node_with_cap(gid, 1e-15f, true);
    auto equal = node_with_cap(gid, 1e-15f, false);
    ROZ_RE_HOP hop;
    a->store_re_delay(first.get(), nullptr, sink, hop, &power);
    // The second node has the same capacitance but no waveform. Had it replaced the first, the
    // slew would read 0 instead of 1e-10.
    a->store_re_delay(equal.get(), nullptr, sink, hop, &power);
    EXPECT_NEAR(power.find(gid)->second.m_rise_slew, 1e-10, 1e-13) << "equal keeps the first";
    // Gid 5 lacks the top bit that the gids above carry. Despite its larger capacitance it must
    // not get an entry.
    auto placement = node_with_cap(5, 3e-15f, true);
    a->store_re_delay(placement.get(), nullptr, sink, hop, &power);
    EXPECT_EQ(power.find(5u), power.end()) << "only routing elements";
}

TEST(DaxReTreeAnnotator, ReportsGidsAtTheChosenLocation)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    // Only the key that turns the report on is set, and no location is given; the test expects the
    // element at 0, 0 to be the one that matches.
    x.f.set("DAX_REPORT_GID_WITH_X_Y_LOC", "on");
    auto a = x.scripted();
    const MOLP_ROUTE_INFO* route = a->get_molp_route_info();
    // The value ~0u means not found yet. The loop ends as soon as it has one element at the origin
    // and one away from it, and the asserts after it stop the test if the device offers no such
    // pair.
    unsigned at_origin = ~0u, elsewhere = ~0u;
    for (std::uint32_t n = 0; n < route->get_node_count() && (at_origin == ~0u || elsewhere == ~0u); ++n) {
        const MOLP_GID gid = route->get_global_id(static_cast<int>(n));
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        // Not each node number has a route element behind it, and those without one have no
        // position to compare.
        if (e == nullptr) continue;
        if (e->get_x() == 0 && e->get_y() == 0)
            at_origin = gid;
        else
            elsewhere = gid;
    }
    ASSERT_NE(at_origin, ~0u);
    ASSERT_NE(elsewhere, ~0u);
    MSG_CAPTURE capture;
    a->report_gid_with_x_y_loc(at_origin);
    a->report_gid_with_x_y_loc(elsewhere);
    EXPECT_TRUE(capture.has_debug("GID: " + std::to_string(at_origin) + "\tX: 0\tY: 0"));
    EXPECT_FALSE(capture.has_debug("GID: " + std::to_string(elsewhere)));
    // Left uninitialised on purpose of the check: for a null route and the gid ~0u the function
    // itself has to write -1 into its outputs.
    int gx, gy, gz, gi;
    dax_get_gid_location(nullptr, ~0u, gx, gy, gz, gi);
    EXPECT_EQ(gx, -1);
    EXPECT_EQ(gi, -1);
}

// Covers the three shapes of input to the walk: a root without children, a null root, and a chain
// whose leaf must receive the sum of the path.
TEST(DaxReTreeAnnotator, WalksTheTreeStoringEveryHop)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto a = x.scripted();
    VUNE_CIRCUIT circuit(a->get_vune_engine());
    DAX_RE_THREAD_LOCALS locals(circuit);

    // A childless root stores only itself.
    {
        DAX_RE_RECORDING_SINK sink;
        std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, 0));
        // Delays are set by hand because a childless root is stored without any evaluation step,
        // as the empty log confirms.
        root->get_transient_data().set_delays(DAX_RE_DELAYS(3e-12f, 3e-12f, 3e-12f, 3e-12f));
        a->annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
        ASSERT_EQ(sink.stored.size(), 1u);
        EXPECT_FLOAT_EQ(sink.stored.at(0).hop.m_delays[0], 3e-12f);
        EXPECT_TRUE(a->take_log().empty());
    }
    // The sink parameter needs an lvalue. Dereferencing a temporary unique_ptr supplies one, and
    // it stays alive until the end of the full expression, which covers the call.
    EXPECT_THROW(a->annotate_delay_tree(nullptr, nullptr, locals, *std::make_unique<DAX_RE_RECORDING_SINK>(),
                                        ROZ_RE_HOP{}, nullptr),
                 MSG_INTERNAL_ERROR_EXCEPTION);

    // root(0) -> 10(1) -> 20(2) leaf; the path sums reach the leaf.
    DAX_RE_RECORDING_SINK sink;
    std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, 0));
    DAX_RE_TREE_NODE* mid = dax_re_test_node(10, 1);
    mid->push_child(dax_re_test_node(20, 2));
    root->push_child(mid);
    // The hop into gid 10 contributes 10 ps and the one into gid 20 another 20 ps, so hop 1 is
    // stored with 10 ps and hop 2 with 30 ps. Two steps are logged, one for each node with
    // children.
    a->annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
    EXPECT_EQ(sink.stored.count(0), 0u) << "the root of a tree with children is not stored";
    EXPECT_FLOAT_EQ(sink.stored.at(1).hop.m_delays[0], 10e-12f);
    EXPECT_FLOAT_EQ(sink.stored.at(2).hop.m_delays[0], 30e-12f);
    EXPECT_EQ(a->take_log(), (std::vector<std::string>{"simulate_vune_delay(0) 1", "simulate_vune_delay(0) 10"}));
    EXPECT_EQ(mid->get_transient_data().get_max_rise_delay(), 0.0f) << "children are reset after their walk";
}

// An element whose evaluation stops with an internal error leaves no
// profiler record open: the annotator times the next tree on that thread.
TEST(DaxReTreeAnnotator, AnErrorInATreeLeavesTheProfilerFreeForTheNext)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    x.f.set("dax_re_annotation_profiler", "on");
    auto a = x.scripted();
    // Turned off again straight away: the annotator took the key when it was constructed and stays
    // enabled, while annotators made later do not profile.
    x.f.set("dax_re_annotation_profiler", "off");
    ASSERT_TRUE(a->get_profiler().is_enabled());
    // Replaces the choice of step per element. Gid 10 fails in the middle of the walk, when the
    // root has been evaluated; other gids simulate as usual.
    a->script = [](unsigned gid, DEV_ELEMENT_ENUM, DAX_RE_TREE_VISITOR& v) {
        if (gid == 10) MSG_INTERNAL_ERROR::report("stopped", "DAX", "test", 1);
        v.simulate_delay(0);
    };
    VUNE_CIRCUIT circuit(a->get_vune_engine());
    DAX_RE_THREAD_LOCALS locals(circuit);
    const auto run = [&](unsigned mid_gid) {
        DAX_RE_RECORDING_SINK sink;
        std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, 0));
        DAX_RE_TREE_NODE* mid = dax_re_test_node(mid_gid, 1);
        mid->push_child(dax_re_test_node(20, 2));
        root->push_child(mid);
        // Returns the text of the internal error, or "(returned)" if the walk came to its end, so
        // both outcomes can be compared as strings.
        return dax_test_internal_error([&] {
            a->annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
        });
    };
    EXPECT_EQ(run(10), "stopped");
    // Removes what the failed walk had finished, so that the count below belongs to the second
    // walk alone.
    a->get_profiler().clear_finished_records();
    // The profiler refuses to begin a record while one is open on the thread, so a record left
    // behind by the failed walk would make this one fail too. The leaf has no children and gets no
    // record, hence two.
    EXPECT_EQ(run(11), "(returned)");
    EXPECT_EQ(a->get_profiler().get_finished_records().size(), 2u) << "the root and the middle element";
}

TEST(DaxReTreeAnnotator, DagSlewPropagationGivesRootChildrenRampsAndKeepsTheirDelays)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    x.f.set("dax_enable_dag_slew_propagation", "on");
    auto a = x.scripted();
    VUNE_CIRCUIT circuit(a->get_vune_engine());
    DAX_RE_THREAD_LOCALS locals(circuit);
    DAX_RE_RECORDING_SINK sink;
    // The slew is given as 0.1 and shows up on the child's waveform as 1e-10, a factor of 1e-9
    // between the sink's unit and the seconds of the waveform.
    sink.slews[1] = ROZ_SLEW(0.1f, 0.2f, 0.1f, 0.2f);
    std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, 0));
    DAX_RE_TREE_NODE* mid = dax_re_test_node(10, 1);
    mid->push_child(dax_re_test_node(20, 2));
    root->push_child(mid);
    // The walk of the child sees its waveforms: record them from the script.
    double rise_slew = -1.0;
    // The waveform has to be read from inside the walk, because a child's transient data is reset
    // once its own walk is over. The start value of -1 makes it visible if the script never
    // reached gid 10.
    a->script = [&](unsigned gid, DEV_ELEMENT_ENUM, DAX_RE_TREE_VISITOR& v) {
        if (gid == 10)
            rise_slew = mid->get_transient_data().get_rise_waveform()->get_vune_slew(
                a->get_vdd(), VUNE_WAVEFORM::s_default_low_limit, VUNE_WAVEFORM::s_default_high_limit);
        v.simulate_delay(0);
    };
    a->annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
    EXPECT_NEAR(rise_slew, 1e-10, 1e-13);
    EXPECT_FLOAT_EQ(sink.stored.at(1).hop.m_delays[0], 10e-12f) << "the child kept the root's delay";
    EXPECT_FLOAT_EQ(sink.stored.at(2).hop.m_delays[0], 30e-12f);
}

namespace {

// An element-1810 fan-out tree: the root drives a 1810 switch with
// `branches` branches, each a wire of two hops and three destinations.
std::unique_ptr<DAX_RE_TREE_NODE> dax_re_wide_tree(int branches)
{
    // Hop indices count up in the order the nodes are made, so no two nodes share one and a result
    // in the sink belongs to a single node. The root is 0, the fan 1, and branch b takes the six
    // from 2 + 6b to 7 + 6b.
    int hop = 0;
    std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, hop++));
    DAX_RE_TREE_NODE* fan = dax_re_test_node(0x80000002u, hop++, static_cast<DEV_ELEMENT_ENUM>(1810));
    for (int b = 0; b < branches; ++b) {
        // Branches are 16 gids apart and use offsets 0 to 4 and 10 within their range, so gids do
        // not collide. Branch 1 has its wire at 0x80000110, the next node at 0x80000111 and leaves
        // at 0x80000112 to 0x80000114 and 0x8000011A.
        DAX_RE_TREE_NODE* wire = dax_re_test_node(0x80000100u + static_cast<unsigned>(b) * 16, hop++,
                                                  static_cast<DEV_ELEMENT_ENUM>(1810));
        DAX_RE_TREE_NODE* next = dax_re_test_node(0x80000101u + static_cast<unsigned>(b) * 16, hop++);
        for (int d = 0; d < 3; ++d) {
            DAX_RE_TREE_NODE* leaf = dax_re_test_node(0x80000102u + static_cast<unsigned>(b * 16 + d), hop++);
            next->push_child(leaf);
        }
        wire->push_child(next);
        // A leaf directly on the wire, beside the child that has children, so the walk meets both
        // sorts under one parent.
        wire->push_child(dax_re_test_node(0x8000010Au + static_cast<unsigned>(b) * 16, hop++));
        fan->push_child(wire);
    }
    root->push_child(fan);
    return root;
}

} // namespace

// The serial walk on one thread is the reference; the other runs vary the key and the thread limit
// and must store the same hops with the same results.
TEST(DaxReTreeAnnotator, ParallelBranchesStoreWhatTheSerialWalkStores)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    // One tree serves all four walks. That works because a walk resets the children it has passed,
    // so the next one does not start from old delays.
    std::unique_ptr<DAX_RE_TREE_NODE> tree = dax_re_wide_tree(24);
    auto walk = [&](bool parallel, int threads) {
        x.f.set("dax_enable_parallel_branches", parallel ? "on" : "off");
        auto a = x.scripted();
        // The limit holds while this object lives, so it has to be declared before the walk and
        // stay in scope until the walk is done.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
        VUNE_CIRCUIT circuit(a->get_vune_engine());
        DAX_RE_THREAD_LOCALS locals(circuit);
        DAX_RE_RECORDING_SINK sink;
        DAX_POWER_INFO_MAP power;
        a->annotate_delay_tree(tree.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, &power);
        // Only nodes with children log a step: the root, the fan, and the wire and its next node
        // in each of the 24 branches, 50 in all.
        EXPECT_EQ(a->take_log().size(), 2u + 24u * 2u);
        return sink.stored;
    };
    const auto serial = walk(false, 1);
    // Each branch stores its six nodes and the fan stores one, which makes 145. The root has
    // children and is not stored.
    EXPECT_EQ(serial.size(), 1u + 24u * 6u);
    EXPECT_EQ(walk(true, 1), serial);
    EXPECT_EQ(walk(true, 8), serial);
    EXPECT_EQ(walk(false, 8), serial);
}

// The statistics are gathered by free functions, and destroying an annotator prints them as debug
// lines.
TEST(DaxReTreeAnnotator, DestructorPrintsItsStatistics)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    x.f.set("dax_dump_loading_stats", "on");
    dax_re_record_loading_pattern(1, 2);
    dax_re_record_loading_pattern(1, 2);
    dax_re_record_loading_pattern(0, 1);
    // Indices 5 and 6 are seen once each and 7 three times. The table groups them by how often
    // they were seen and counts recordings: frequency 1 accounts for 2 of the 5, or 40%, and
    // frequency 3 for the other 3, which brings the running share to 100%.
    for (int rc : {5, 6, 7, 7, 7}) dax_re_record_rc_index(rc);
    auto a = x.scripted();
    // Started after construction, so that only lines printed by the destructor are compared.
    MSG_CAPTURE capture;
    a.reset();
    const std::vector<std::string> want = {"Loading statistics:", "  on para : count", "   0    1 : 1",
                                           "   1    2 : 2",        "Unique RC statistics:", "freq : count",
                                           "   1 :         2 (40.0%)", "   3 :         3 (100.0%)",
                                           "Stitched xtalk was found on 0 of 0 nets checked."};
    std::vector<std::string> got;
    // Cuts each line after the first ": ", which belongs to the message prefix. Searching from the
    // front matters, as the table rows contain a colon and a blank of their own.
    for (const std::string& line : capture.debug_lines) got.push_back(line.substr(line.find(": ") + 2));
    EXPECT_EQ(got, want);
}

namespace {

// A model whose RE delay is (min rise, min fall, max rise, max fall) =
// (1, 2, 3, 4) ps for every hop.
class DAX_RE_TEST_DEM : public DAX_DEM_BODY {
public:
    DAX_RE_TEST_DEM(CMP_FACADE* facade) : DAX_DEM_BODY(facade, 0) {}
    bool get_re_delay(DAX_DEM_DELAY* out, int, KRB_ATOM_ITERM*, CONNECTION_CALLBACKS*) override
    {
        *out = DAX_DEM_DELAY{1e-12f, 2e-12f, 3e-12f, 4e-12f};
        return true;
    }
};

} // namespace

// With a model set, the delay at a destination comes from that model and not from the tree. The
// model lists the minimum pair first and the hop the maximum pair first, so (1, 2, 3, 4) ps must
// be stored as (3, 4, 1, 2).
TEST(DaxReTreeAnnotator, DemDestinationsTakeTheModelsFourDelays)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* from = roz_test::add_lcell(atoms, "from");
    KRB_ATOM_NODE* to = roz_test::add_lcell(atoms, "to");
    KRB_ATOM_ITERM* iterm = roz_test::connect(from, to);
    ROZ_NETLIST netlist;
    netlist.get_re_hop_manager()->set_dem(true);
    DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS args = x.args();
    // The netlist brings the hop manager along, and the annotator takes it from there; it was
    // switched to the model's mode before the annotator is built.
    args.m_netlist = &netlist;
    DAX_RE_SCRIPTED_ANNOTATOR a(args);
    EXPECT_EQ(a.get_re_manager(), netlist.get_re_hop_manager());
    DAX_RE_TEST_DEM dem(x.f.cmp);
    a.set_dem(&dem);
    // An empty script runs no step at all, so any delay that reaches the sink can only have come
    // from the model.
    a.script = [](unsigned, DEV_ELEMENT_ENUM, DAX_RE_TREE_VISITOR&) {};

    std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, 0));
    DAX_RE_TREE_NODE* leaf = dax_re_test_node(2, 1);
    // The destination links the leaf to a connection of the netlist. It is also what the sink
    // reports as reached at the end.
    leaf->set_destination(iterm);
    root->push_child(leaf);
    VUNE_CIRCUIT circuit(a.get_vune_engine());
    DAX_RE_THREAD_LOCALS locals(circuit);
    DAX_RE_RECORDING_SINK sink;
    a.annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
    const ROZ_RE_HOP& stored = sink.stored.at(1).hop;
    EXPECT_FLOAT_EQ(stored.m_delays[0], 3e-12f);
    EXPECT_FLOAT_EQ(stored.m_delays[1], 4e-12f);
    EXPECT_FLOAT_EQ(stored.m_delays[2], 1e-12f);
    EXPECT_FLOAT_EQ(stored.m_delays[3], 2e-12f) << "the minimum fall is the model's minimum fall";
    ASSERT_EQ(sink.reached.size(), 1u);
    EXPECT_EQ(sink.reached[0].first, iterm);
}

// Delays that carry a detailed graph hold the same figures twice, as totals and as the graph's
// arcs. Storing compares the two and writes a debug line when they disagree.
TEST(DaxReTreeAnnotator, StoringChecksARecordingPieceAgainstItsGraph)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto a = x.scripted();
    DAX_RE_RECORDING_SINK sink;
    DAX_RE_TREE_NODE node(0x80000001u, DEV_ELEMENT_LAB);
    DAX_RE_DELAYS piece(1e-10f, 2e-10f, 1e-10f, 2e-10f);
    // Gives the piece a detailed arc to start its graph; the append that follows must then extend
    // the totals and the graph together.
    piece.set_detailed_arc("WIRE", "n", ROZ_SLEW(), ROZ_SLEW(), 0, 0);
    piece.append(DAX_RE_DELAYS(1e-11f, 1e-11f, 1e-11f, 1e-11f, KRB_NEG_UNATE));
    node.get_transient_data().set_delays(piece);
    MSG_CAPTURE capture;
    ROZ_RE_HOP hop;
    a->store_re_delay(&node, nullptr, sink, hop, nullptr);
    EXPECT_FALSE(capture.has_debug("store_re_delay")) << "a consistent graph is silent";
    // A value changed behind the graph's back is reported.
    node.get_transient_data().get_delays().m_max_rise += 5e-12f;
    a->store_re_delay(&node, nullptr, sink, hop, nullptr);
    EXPECT_TRUE(capture.has_debug("store_re_delay: re path 0 max FR expected"));
}

// First checks that the dump does not follow a symbolic link, then that a walk writes both the
// slope table and the verbose working-node dump.
TEST(DaxReTreeAnnotator, SlopeDumpAndVerboseWalk)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_TEST_FOLDER folder;
    x.f.set("vune_dump_slope", "on");
    x.f.set("DAX_VERBOSE_SPICE_RC", "on");
    std::filesystem::create_symlink(folder.file("elsewhere"), folder.file("vune_dump_slope.txt"));
    // Constructing and destroying an annotator is enough to try opening the dump; no tree is
    // needed.
    x.scripted().reset();
    EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere"))) << "no write through a symbolic link";
    // The link has to go, or the second annotator would also decline to write and there would be
    // no table to read.
    std::filesystem::remove(folder.file("vune_dump_slope.txt"));

    MSG_CAPTURE capture;
    {
        auto a = x.scripted();
        std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, 0));
        DAX_RE_TREE_NODE* leaf = dax_re_test_node(7, 1);
        leaf->set_destination(nullptr);
        // Rise and fall get different slopes so that the column order can be checked: the table
        // puts the fall first, so the row reads 2e-10 and then 1e-10.
        leaf->get_transient_data().get_rise_waveform()->set_linear_waveform(a->get_vdd(), 1e-10,
                                                                              VUNE_TRANSITION_RISING);
        leaf->get_transient_data().get_fall_waveform()->set_linear_waveform(a->get_vdd(), 2e-10,
                                                                              VUNE_TRANSITION_FALLING);
        root->push_child(leaf);
        VUNE_CIRCUIT circuit(a->get_vune_engine());
        // The gid column shows this driver gid, 42, and not the leaf's 7.
        circuit.set_driver_gid(42);
        DAX_RE_THREAD_LOCALS locals(circuit);
        DAX_RE_RECORDING_SINK sink;
        a->annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
        EXPECT_TRUE(capture.has_debug("Working on LAB 1 (annotate_delay_tree)"));
        // rfind with position 0 tests only the start of the text, so this is a starts-with check
        // that leaves the rest of the dump open.
        EXPECT_EQ(DAX_RE_TEST_FOLDER::read(folder.file("working_node.dump")).rfind("LAB(1)\n", 0), 0u);
    }
    // Read after the scope above has ended, when the annotator that wrote the file is destroyed.
    const std::string slope = DAX_RE_TEST_FOLDER::read(folder.file("vune_dump_slope.txt"));
    EXPECT_EQ(slope.rfind("switch\tgid\tfall_slope\trise_slope\n", 0), 0u) << slope;
    EXPECT_NE(slope.find("\t42\t2e-10\t1e-10\n"), std::string::npos) << slope;
}

TEST(DaxReTreeAnnotator, TheProfilerKeepsOneRecordPerAnnotatedElement)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    x.f.set("dax_re_annotation_profiler", "on");
    auto a = x.scripted();
    ASSERT_TRUE(a->get_profiler().is_enabled());
    std::unique_ptr<DAX_RE_TREE_NODE> tree = dax_re_wide_tree(3);
    VUNE_CIRCUIT circuit(a->get_vune_engine());
    DAX_RE_THREAD_LOCALS locals(circuit);
    DAX_RE_RECORDING_SINK sink;
    a->annotate_delay_tree(tree.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
    const auto records = a->get_profiler().get_finished_records();
    // The root, the fan and two nodes in each of the three branches have children, which makes 8
    // records.
    EXPECT_EQ(records.size(), 2u + 3u * 2u) << "one per element with children";
    for (const auto& r : records) {
        EXPECT_GE(r.m_time, 0);
        EXPECT_EQ(r.m_parent_elem, 0) << "only element 282 keeps its parent";
    }
    // Only one record may be open at a time. The refused second begin leaves the first one open,
    // so end_re still has something to close.
    a->get_profiler().begin_re(DEV_ELEMENT_LAB, DEV_ELEMENT_INVALID, 1);
    EXPECT_THROW(a->get_profiler().begin_re(DEV_ELEMENT_LAB, DEV_ELEMENT_INVALID, 2), MSG_INTERNAL_ERROR_EXCEPTION);
    a->get_profiler().end_re();
    a->get_profiler().clear_finished_records();
    EXPECT_TRUE(a->get_profiler().get_finished_records().empty());
}

// A fan with a single child that has children of its own offers nothing to split, however many
// leaves sit beside it. The script notes the thread of each evaluation to show that none moved
// elsewhere.
TEST(DaxReTreeAnnotator, ASingleBranchStaysOnTheCallingThread)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto a = x.scripted();
    // Guards the set because the script would run on several threads at once if the walk did
    // split, and then the test should fail on its check and not on a data race.
    std::mutex m;
    std::set<std::thread::id> threads;
    a->script = [&](unsigned, DEV_ELEMENT_ENUM, DAX_RE_TREE_VISITOR& v) {
        {
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
        }
        v.simulate_delay(0);
    };
    std::unique_ptr<DAX_RE_TREE_NODE> root(dax_re_test_node(1, 0));
    DAX_RE_TREE_NODE* fan = dax_re_test_node(2, 1, static_cast<DEV_ELEMENT_ENUM>(656));
    DAX_RE_TREE_NODE* branch = dax_re_test_node(3, 2);
    branch->push_child(dax_re_test_node(4, 3));
    fan->push_child(branch);
    for (int d = 0; d < 4; ++d) {
        DAX_RE_TREE_NODE* leaf = dax_re_test_node(10 + static_cast<unsigned>(d), 4 + d);
        leaf->set_destination(nullptr);
        fan->push_child(leaf);
    }
    root->push_child(fan);
    VUNE_CIRCUIT circuit(a->get_vune_engine());
    DAX_RE_THREAD_LOCALS locals(circuit);
    DAX_RE_RECORDING_SINK sink;
    a->annotate_delay_tree(root.get(), nullptr, locals, sink, ROZ_RE_HOP{1, {0, 0, 0, 0}}, nullptr);
    EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
    // Hop 1 for the fan, 2 and 3 for the branch and its leaf, and 4 to 7 for the four leaves; the
    // root is not stored.
    EXPECT_EQ(sink.stored.size(), 7u);
}

namespace {

// Shows the scale parameters read from the device timing model.
using DAX_RE_SCALES_ANNOTATOR = DAX_RE_SCALES_VIEW<DAX_RE_SCRIPTED_ANNOTATOR>;

} // namespace

TEST(DaxReTreeAnnotator, ReadsTheScaleParametersOfTheDeviceTimingModel)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_SCALES_ANNOTATOR a(x.args(DAT_SLOW_MODEL));
    // The second argument is the value returned when the parameter is absent. Using 7 keeps it
    // apart from the scales, which lie close to 1.
    EXPECT_FLOAT_EQ(a.get_biq_parameter(844, 7.0f), 0.92f);
    EXPECT_FLOAT_EQ(a.get_biq_parameter(1181, 7.0f), 7.0f) << "absent";

    // Present ones take the model's value, absent ones their default, some
    // of which are other parameters.
    struct CASE {
        const char* what;
        float value, expected;
    } const cases[] = {
        {"min scale 844", a.m_min_delay_scale, 0.92f},
        {"clock min scale 845", a.m_clock_min_delay_scale, 0.90f},
        {"redtax max 1076", a.m_redtax_max_scale, 1.04f},
        {"redtax min 1077", a.m_redtax_min_scale, 0.98f},
        {"offset max of 300 (1085)", a.m_redtax_offsets[3][0], 12.0f},
        {"offset min of 300 (1084)", a.m_redtax_offsets[3][1], 4.0f},
        {"offset max of 292 absent", a.m_redtax_offsets[0][0], 0.0f},
        {"eol 1071", a.m_eol_scale, 1.03f},
        {"eol group 1183", a.m_eol_scale_by_group[0], 1.02f},
        {"eol group 1185", a.m_eol_scale_by_group[1], 1.04f},
        {"eol group 1180", a.m_eol_scale_by_group[3], 1.05f},
        {"eol group 1181 absent: 1071", a.m_eol_scale_by_group[4], 1.03f},
        {"eol group 1187 absent: 1071", a.m_eol_scale_by_group[6], 1.03f},
        {"derate default 1159", a.m_dir_derate_defaults[1], 1.02f},
        {"pair 285 min (1203)", a.m_pair_scales[0][0], 0.99f},
        {"pair 285 max (1202)", a.m_pair_scales[0][1], 1.01f},
        {"pair 287 absent", a.m_pair_scales[1][0], 1.0f},
        {"wire 271 min (1090)", a.m_wire_type_scales[4][0], 0.97f},
        {"wire 271 max (1099)", a.m_wire_type_scales[4][1], 1.03f},
        {"wire 278 max (1102)", a.m_wire_type_scales[7][1], 1.04f},
        {"wire 271 binning absent", a.m_wire_type_scales[4][2], 1.0f},
        {"wire 271 min-rise derate absent: 1149", a.m_wire_type_scales[4][6], 0.98f},
        {"wire 292 max-fall derate absent: 1179", a.m_wire_type_scales[0][9], 1.02f},
    };
    // The last index picks the kind of scale: in the wire table 0 is the minimum, 1 the maximum, 2
    // binning, 6 the min-rise derate and 9 the max-fall derate. In the offsets and pair tables the
    // order is not the same: offsets have the maximum first, pairs the minimum.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(c.value, c.expected) << c.what;

    // A model with few parameters: the rest take their defaults, some of
    // which are other parameters.
    const int kind = static_cast<int>(DAT_SLOW_MODEL);
    auto root = std::make_unique<BIQ_NODE>(0);
    BIQ_NODE* parameters = root->add_child(BIQ_PARAMETER_CATEGORY);
    // Values are stored in millionths, so 950000 is read as 0.95 and 1100000 as 1.1.
    parameters->set_value(844, 950000);
    parameters->set_value(1071, 1100000);
    parameters->set_value(1149, 970000);
    // Hands the node tree over and puts it in place for this device and model kind, so it has to
    // happen before the annotator is constructed.
    biq_install_model("KVS10", kind, YUST_UTILITY::get_loaded_timing_model_enum(kind), 0, std::move(root));
    DAX_RE_SCALES_ANNOTATOR sparse(x.args(DAT_SLOW_MODEL));
    // The scales were copied into the annotator's fields by its constructor, so the installed
    // model can go before they are checked, and later tests get the usual one back.
    biq_reset_for_test();
    // Parameter 845 is absent here, so the clock scale falls back to 844, which is 0.95. In the
    // same way the end-of-life groups below all take 1.1 from 1071, and slot 6 of the wire table
    // takes 0.97 from 1149.
    EXPECT_FLOAT_EQ(sparse.m_clock_min_delay_scale, 0.95f);
    EXPECT_FLOAT_EQ(sparse.m_redtax_max_scale, 1.0f);
    EXPECT_FLOAT_EQ(sparse.m_redtax_offsets[3][0], 0.0f);
    for (float eol : sparse.m_eol_scale_by_group) EXPECT_FLOAT_EQ(eol, 1.1f);
    EXPECT_FLOAT_EQ(sparse.m_wire_type_scales[4][0], 1.0f);
    EXPECT_FLOAT_EQ(sparse.m_wire_type_scales[4][6], 0.97f);
    EXPECT_FLOAT_EQ(sparse.m_wire_type_scales[4][7], 1.0f);
}

// An annotator finds its routing-delay corner from device, speed, timing model and grade revision.
// A combination without an entry is an internal error whose text spells out all of these, so the
// exact message is compared.
TEST(DaxReTreeAnnotator, TakesTheTrdCornerOfTheTimingModel)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto a = x.scripted();
    // KVS10 has routing-delay tables for its corners.
    EXPECT_TRUE(a->uses_trd_corner());
    EXPECT_TRUE(a->get_dspf_corner().has_data());

    DSPF_DELAY_CORNER_MANAGER& manager = *DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
    const DEV_DEVICE_ENUM device = a->get_device_enum();
    EXPECT_TRUE(DAX_RE_TREE_ANNOTATOR::get_trd_corner(manager, device, DEV_SPEED_3, DEV_TIMING_MODEL_900MV_0C,
                                                      DEV_GRADE_REVISION_GENERIC)
                    .has_data());
    EXPECT_EQ(dax_test_internal_error([&] {
                  DAX_RE_TREE_ANNOTATOR::get_trd_corner(manager, device, DEV_SPEED_4, DEV_TIMING_MODEL_900MV_100C,
                                                        DEV_GRADE_REVISION_GENERIC);
              }),
              "Error: Corner missing from TRD corner mapping: KVS10 4 900MV 100 GENERIC");
    EXPECT_EQ(dax_test_internal_error([&] {
                  DAX_RE_TREE_ANNOTATOR::get_trd_corner(manager, device, DEV_SPEED_2, DEV_TIMING_MODEL_850MV_100C,
                                                        DEV_GRADE_REVISION_PMODEL);
              }),
              "Error: Corner missing from TRD corner mapping: KVS10 2 850MV 100 PMODEL");
}

// Loading needs both a netlist and the key. The loaded data stays with the die, so the two cases
// that must not load come first and the one that does comes last.
TEST(DaxReTreeAnnotator, LoadsCrosstalkDataOnlyWithATimingNetlistAndTheKey)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    MOLP_CROSSTALK_INFO* xtalk =
        YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_crosstalk_info();
    ASSERT_NE(xtalk, nullptr);
    // Earlier annotators of the process's one die may have loaded it.
    xtalk->unload_for_test();
    ROZ_NETLIST netlist;
    auto args = x.args();
    x.scripted();
    EXPECT_FALSE(xtalk->has_data()) << "no timing netlist";
    args.m_netlist = &netlist;
    x.f.set("dax_model_xtalk", "off");
    // Calling a method on the temporary keeps this an expression; the type followed by (args)
    // alone would declare a new variable named args.
    DAX_RE_SCRIPTED_ANNOTATOR(args).get_vdd();
    EXPECT_FALSE(xtalk->has_data()) << "switched off";
    x.f.set("dax_model_xtalk", "on");
    DAX_RE_SCRIPTED_ANNOTATOR(args).get_vdd();
    EXPECT_TRUE(xtalk->has_data());
}

// The map belongs to the engine's switch models: a known wire-mux model must be listed as a base
// model and have fan-out models to go with it.
TEST(DaxReTreeAnnotator, BuildsTheWireMuxModelMapOfItsEngine)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto a = x.scripted();
    const short wm = a->get_vune_engine()->get_switch_model_id("sw_kz_wm_v16");
    // A model id of -1 means that the engine does not know the name, and the map lookups below
    // would then say nothing about the map.
    ASSERT_NE(wm, -1);
    EXPECT_TRUE(a->get_wm_model_map().is_base_model(wm));
    EXPECT_NE(a->get_wm_model_map().get_fanout_models(wm, 0, 0), nullptr);
}
