/*
 * Checks estimated wire and driver delays against hand-worked Elmore sums, the driver tables,
 * direct driver simulation and ngspice. Most tests put nets into a test device, fold them into a
 * reduced graph of wire classes, and let an estimator work through the classes for a set number of
 * slew rounds. The order is fixed: fill device and source, build the graph, then build the
 * estimates, and keep the graph while the estimator is in use. The remaining tests run the same
 * path on real part data, or check the map that relates wire-model variants to their base models.
 */
#include "vrl/dax/dax_re_delay_estimator_model.h"
#include "vrl/dax/dax_wm_model_map.h"
#include "vrl/dax/test/dax_json_test_support.h"
#include "vrl/dax/test/dax_re_graph_test_support.h"
#include "platform/vlg_dspf/test/dspf_spice.h"

#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl_blont/blont_circuit.h"
#include "vrl_vune/vune_engine.h"
#include "vrl_vune/vune_nldm_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// The test flag is combined with a small number, and the results serve both as device elements and
// as net gids.
constexpr unsigned RE_A = DAX_RE_TEST_RE | 1, RE_B = DAX_RE_TEST_RE | 2, RE_C = DAX_RE_TEST_RE | 3;

} // namespace

// Owns the engine, device and source that a test fills in before calling build_graph(). Graphs and
// estimators take the engine by address, so they must not outlive the fixture.
class DaxReEstimator : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine.alloc_and_load_data("KVS10", 0, 1, 0)); }

    // An unknown name is reported but its negative id is still returned, because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    short model(const char* name) const
    {
        const short id = engine.get_switch_model_id(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    // Input capacitance of a load whose own driver is off, for the rising edge; the falling value
    // is fetched but dropped.
    double idle_rise(short m) const
    {
        double r = 0, f = 0;
        engine.get_input_capacitance_for_vune_driver(m, VUNE_DRIVER_MODE_OFF, r, f);
        return r;
    }
    // The same with the driver on. The difference from idle_rise() is the capacitance that a load
    // adds when it is used.
    double used_rise(short m) const
    {
        double r = 0, f = 0;
        engine.get_input_capacitance_for_vune_driver(m, VUNE_DRIVER_MODE_ON, r, f);
        return r;
    }
    // Drivers and loads are pairs of node and switch model. Loads are numbered in list order, and
    // the load indices in the tests rely on that.
    DSPF_NET net(unsigned gid, const std::shared_ptr<VUNE_RC_NETWORK>& shape, std::vector<std::pair<int, short>> drivers,
                 std::vector<std::pair<int, short>> loads)
    {
        DSPF_NET n(shape, gid);
        for (auto [node, m] : drivers) n.add_driver(node, m);
        for (auto [node, m] : loads) n.add_matched_load(0xFFFFFFFFu, node, m);
        return n;
    }
    // Reads device and source as they are at this moment, so elements added later do not reach the
    // graph.
    std::unique_ptr<DAX_RE_REDUCED_GRAPH_IMPL> build_graph()
    {
        auto graph = std::make_unique<DAX_RE_REDUCED_GRAPH_IMPL>(device, &engine);
        graph->build_reduced_graph(source, nullptr);
        return graph;
    }
    // The round count is set before build_estimates(), which uses it. Passing false for
    // `sequential` asks for the parallel build, whose numbers have to be identical.
    std::unique_ptr<DAX_RE_DELAY_ESTIMATOR_MODEL> estimator_of(const DAX_RE_REDUCED_GRAPH_IMPL& graph, int iterations,
                                                               bool sequential = true)
    {
        auto estimator = std::make_unique<DAX_RE_DELAY_ESTIMATOR_MODEL>(&engine, graph, 25.0, 0);
        estimator->settings().iter_count = iterations;
        estimator->build_estimates(source, sequential);
        return estimator;
    }
    // A drives B (load 0) and C (load 1); C is a liberty element reached
    // from A; B drives A when `cycle`, else nothing.
    void chain(short a_driver, bool cycle = false)
    {
        const short wire = model("sw_h_tile_wire");
        // The driver sits at node 1 and the loads at nodes 3 and 4, so load 1 lies farther from
        // the driver than load 0.
        device->add(RE_A, 7, {RE_B, RE_C}).net =
            net(RE_A, dax_re_test_ladder(3, 200.0f, 20e-15f, 0), {{1, a_driver}}, {{3, wire}, {4, wire}});
        // Both branches spell out the vector type because the conditional operator needs one
        // common type.
        device->add(RE_B, 8, cycle ? std::vector<unsigned>{RE_A} : std::vector<unsigned>{}).net =
            net(RE_B, dax_re_test_ladder(2, 200.0f, 20e-15f, 1), {{1, wire}}, {{3, wire}});
        // C gets no net. Its liberty entry below makes it a class with a driver delay of its own
        // but no fanouts.
        device->add(RE_C, 9, {});
        source.liberty[RE_C] = {1, 1, 1};
    }

    // Declared first and so destroyed last, after the device and the source.
    VUNE_ENGINE engine;
    std::shared_ptr<DAX_RE_TEST_DEVICE> device = std::make_shared<DAX_RE_TEST_DEVICE>();
    DAX_RE_TEST_SOURCE source;
};

namespace {

// Label and node name of the only arc a piece records.
std::pair<std::string, std::string> dax_est_arc_of(const DAX_RE_DELAYS& d)
{
    // Anything other than one path with one step gives empty strings, so a piece that recorded too
    // much or too little fails the comparison.
    const auto& paths = d.m_graph.get_paths();
    if (paths.size() != 1 || paths[0].m_steps.size() != 1) return {"", ""};
    return {paths[0].m_steps[0].m_arc.m_label, paths[0].m_steps[0].m_node.m_name};
}

} // namespace

// Compares the model with sums small enough to do by hand. load_delays hold the case where the
// loads are idle, and load_delta holds what is added when one of them is used.
TEST_F(DaxReEstimator, ElmoreDelaysOfSmallCircuits)
{
    const short load = model("sw_h_tile_wire");
    const double c_idle = idle_rise(load), c_used = used_rise(load);
    // This graph is never built. It is only there for the estimator's constructor, as the nets are
    // passed in directly.
    DAX_RE_REDUCED_GRAPH_IMPL graph(device, &engine);
    DAX_RE_DELAY_ESTIMATOR_MODEL estimator(&engine, graph, 25.0, 0);
    {
        // 1 kOhm into 1 pF (and the load's own idle capacitance).
        auto rc = std::make_shared<VUNE_RC_NETWORK>();
        // Node 0 is ground and counts as a node, so one resistor between nodes 1 and 2 makes
        // three.
        rc->num_nodes = 3;
        rc->resistors.push_back({1, 2, 1000.0f});
        rc->capacitors.push_back({2, 0, 1e-12f});
        DAX_RE_DELAY_ESTIMATOR_MODEL::ELMORE_DELAYS rise, fall;
        estimator.compute_elmore_delays(rise, fall, net(RE_A, rc, {{1, load}}, {{2, load}}), 0);
        // 1000 ohm times 1 pF is 1 ns; the load's idle capacitance adds a little, within the 10 ps
        // allowed by the next check.
        EXPECT_NEAR(rise.load_delays[0], 1000.0 * (1e-12 + c_idle), 1e-15);
        EXPECT_NEAR(rise.load_delays[0], 1e-9, 1e-11);
        EXPECT_NEAR(rise.load_delta[0], 1000.0 * (c_used - c_idle), 1e-16) << "only the load's own share changes";
        EXPECT_NEAR(rise.pi_model.total_cap(), 1e-12 + c_idle, 1e-18);
    }
    {
        // A three-resistor ladder with loads at its first and last node.
        const float r[3] = {100.0f, 200.0f, 300.0f};
        const float c[3] = {10e-15f, 20e-15f, 30e-15f};
        auto rc = std::make_shared<VUNE_RC_NETWORK>();
        rc->num_nodes = 5;
        for (int i = 0; i < 3; ++i) {
            // Step i joins nodes i+1 and i+2 and puts its capacitor at the far end, so the
            // capacitors sit at nodes 2, 3 and 4.
            rc->resistors.push_back({static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 2), r[i]});
            rc->capacitors.push_back({static_cast<std::uint16_t>(i + 2), 0, c[i]});
        }
        const DSPF_NET ladder = net(RE_A, rc, {{1, load}}, {{2, load}, {4, load}});
        DAX_RE_DELAY_ESTIMATOR_MODEL::ELMORE_DELAYS rise, fall;
        estimator.compute_elmore_delays(rise, fall, ladder, 0);
        const double c2 = c[0] + c_idle, c3 = c[1], c4 = c[2] + c_idle;
        // Each resistor is multiplied by the capacitance behind it. Leaving out the loads, near is
        // 100 ohm times 60 fF, or 6 ps, and far is 6 + 200 x 50 fF + 300 x 30 fF = 6 + 10 + 9 = 25
        // ps.
        const double near = r[0] * (c2 + c3 + c4);
        const double far = near + r[1] * (c3 + c4) + r[2] * c4;
        EXPECT_NEAR(rise.load_delays[0], near, 1e-16);
        EXPECT_NEAR(rise.load_delays[1], far, 1e-16);
        const double dc = c_used - c_idle;
        // Using the far load: the near load sees R1 dc, the far one R1+R2+R3.
        EXPECT_NEAR(rise.load_delta[0 * 2 + 1], r[0] * dc, 1e-17);
        EXPECT_NEAR(rise.load_delta[1 * 2 + 1], (r[0] + r[1] + r[2]) * dc, 1e-17);
        EXPECT_EQ(fall.rows, 2);

        // A one-net group scaled to the net gives the direct model.
        DAX_RE_DELAY_ESTIMATOR_MODEL::SCALABLE_ELMORE_DELAYS s;
        // The group has this one net as its sole member, so scaling the group's model back to the
        // net must return what the direct computation gave.
        estimator.compute_scalable_elmore_delays(s, {ladder}, 0);
        DAX_RE_DELAY_ESTIMATOR_MODEL::ELMORE_DELAYS srise, sfall;
        estimator.scale_elmore_delays(srise, sfall, s, ladder);
        for (std::size_t i = 0; i < 2; ++i) EXPECT_NEAR(srise.load_delays[i], rise.load_delays[i], 1e-16);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(srise.load_delta[i], rise.load_delta[i], 1e-17);
        EXPECT_NEAR(srise.avg_pi_delta.total_cap(), rise.avg_pi_delta.total_cap(), 1e-19);

        // A node whose capacitance range is zero gets zero coefficients.
        s.max_cap = s.min_cap;
        estimator.scale_elmore_delays(srise, sfall, s, ladder);
        EXPECT_EQ(srise.load_delta, std::vector<float>(4, 0.0f));
        EXPECT_FLOAT_EQ(srise.load_delays[1], s.load_delays[4]);
    }
    {
        auto rc = std::make_shared<VUNE_RC_NETWORK>();
        rc->num_nodes = 3;
        rc->resistors.push_back({1, 2, 1000.0f});
        // Joins two signal nodes. The model accepts a capacitor only when exactly one end is
        // ground, so this one is refused; the exclusive or would also refuse one with both ends at
        // node 0.
        rc->capacitors.push_back({1, 2, 1e-12f});
        DAX_RE_DELAY_ESTIMATOR_MODEL::ELMORE_DELAYS rise, fall;
        EXPECT_EQ(dax_internal_error_of(
                      [&] { estimator.compute_elmore_delays(rise, fall, net(RE_A, rc, {{1, load}}, {{2, load}}), 0); }),
                  "(capacitor.node1 == 0) ^ (capacitor.node2 == 0)");
    }
}

// Each round hands the slews found at a class's loads to the classes they drive, as their input
// slews for later use.
TEST_F(DaxReEstimator, SlewIterations)
{
    chain(model("sw_h_tile"));
    const auto graph = build_graph();
    // A class is found by the element and the element that drives it; 0xFFFFFFFF stands for no
    // driving element.
    const int a = graph->get_wire_class(RE_A, 0xFFFFFFFFu);
    const int b = graph->get_wire_class(RE_B, RE_A);
    const int c = graph->get_wire_class(RE_C, RE_A);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    {
        // Without rounds, a class keeps the starting input slew of 2e-11 and no fanouts are worked
        // out.
        const auto none = estimator_of(*graph, 0);
        for (int wc = 0; wc < none->get_num_wire_classes(); ++wc) {
            EXPECT_FLOAT_EQ(none->get_class(wc).input_slew[0], 2e-11f);
            EXPECT_EQ(none->get_num_fanouts(wc), 0);
        }
    }
    const auto est = estimator_of(*graph, 2);
    // A has no class in front of it, so its input slew is still the starting value after two
    // rounds.
    EXPECT_FLOAT_EQ(est->get_class(a).input_slew[0], 2e-11f) << "nothing drives A";
    EXPECT_EQ(est->get_num_fanouts(a), 2);
    EXPECT_EQ(est->get_num_fanouts(c), 0) << "a liberty class";
    EXPECT_FLOAT_EQ(est->get_class(c).driver_delay[0], 0.05f);
    // B hangs on A's load 0, so B's input slew is exactly the slew that A's class found at that
    // load.
    EXPECT_FLOAT_EQ(est->get_class(b).input_slew[0], est->get_class(a).slews[0][0]);
    EXPECT_GT(est->get_class(a).wire_delays[1][0], est->get_class(a).wire_delays[0][0]) << "the farther load";
    EXPECT_GT(est->get_class(a).driver_delays[0][0], 0.0f) << "B's driver behind load 0";
    EXPECT_EQ(est->get_class(a).driver_delays[1][0], 0.0f) << "a liberty target gets no driver delay";
    EXPECT_FLOAT_EQ(est->get_class(a).wire_delays[0][0] > 0 ? 1.0f : 0.0f, 1.0f);
    EXPECT_GT(est->get_class(a).driver_delay[0], 0.0f);
    EXPECT_GT(est->get_class(b).wire_delays[0][0], 0.0f) << "a fanout without targets still has a wire delay";
    EXPECT_EQ(est->get_class(b).slews[0], (DAX_RISE_FALL{0.0f, 0.0f})) << "but no slew";

    // The parallel build gives the same numbers.
    const auto parallel = estimator_of(*graph, 2, false);
    // The comparison is exact, with no tolerance, so the results may not depend on the order in
    // which classes are worked on.
    for (int wc = 0; wc < est->get_num_wire_classes(); ++wc) {
        EXPECT_EQ(parallel->get_class(wc).wire_delays, est->get_class(wc).wire_delays);
        EXPECT_EQ(parallel->get_class(wc).input_slew, est->get_class(wc).input_slew);
        EXPECT_EQ(parallel->get_class(wc).fanout_scales, est->get_class(wc).fanout_scales);
    }
}

// An inverting driver gives a rising output for a falling input, so its rise delay has to be taken
// at the fall input slew.
TEST_F(DaxReEstimator, InvertingDriverSwapsInputSlews)
{
    // The cycle makes B drive A. Otherwise A would keep the starting slew, which is the same for
    // both edges, and a missing swap would not show.
    chain(model("sw_h32_buffer"), true);
    const auto graph = build_graph();
    const int a = graph->get_wire_class(RE_A, 0xFFFFFFFFu);
    // The second round uses the input slews the first one left: B's output
    // slews, rise and fall apart.
    const DAX_RISE_FALL used_slew = estimator_of(*graph, 1)->get_class(a).input_slew;
    // Guards the test itself: with equal rise and fall slews, the final check would pass with or
    // without the swap.
    ASSERT_GT(std::fabs(used_slew[0] - used_slew[1]), 1e-13f);
    const auto est = estimator_of(*graph, 2);
    const auto& w = est->get_class(a);
    ASSERT_EQ(w.unateness, 1);
    DAX_RE_DELAY_ESTIMATOR_MODEL::ELMORE_DELAYS rise, fall;
    est->compute_elmore_delays(rise, fall, w.dspf_net, 0);
    short m = w.driver_model;
    bool built = false;
    const double vdd = static_cast<float>(engine.get_vdd_from_model());
    const VUNE_NLDM_TABLE* table = engine.get_cached_driver_model(m, VUNE_TRANSITION_RISING, vdd, built);
    ASSERT_NE(table, nullptr);
    const VUNE_NLDM_DRIVER_INFO info{&engine, m, VUNE_TRANSITION_RISING, vdd, 0};
    // The rise pass's driver delay, averaged over the fanouts, at an input
    // slew (the default build scales one-net groups, which equals the
    // direct model here).
    auto rise_delay_at = [&](float slew) {
        double sum = 0.0;
        for (std::size_t k = 0; k < 2; ++k) {
            VUNE_PI_MODEL p = rise.pi_model;
            p.c_near += rise.load_pi_delta[k].c_near;
            p.r += rise.load_pi_delta[k].r;
            p.c_far += rise.load_pi_delta[k].c_far;
            sum += table->interpolate(slew, p, info).delay;
        }
        return sum / 2;
    };
    // The two slews must give delays farther apart than the 1e-14 tolerance below, or the last
    // check could not tell them apart.
    ASSERT_GT(std::fabs(rise_delay_at(used_slew[0]) - rise_delay_at(used_slew[1])), 1e-14);
    EXPECT_NEAR(w.driver_delay[0], rise_delay_at(used_slew[1]), 1e-14) << "the fall input slew";
}

// Rebuilds the one-pole circuit behind the estimator's wire delay and measures it in ngspice,
// driven by the same waveform.
TEST_F(DaxReEstimator, WireDelayOfOneRcAgreesWithSpice)
{
    if (dspf_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed";
    const short drv = model("sw_h_tile");
    const short load = model("sw_h_tile_wire");
    auto rc = std::make_shared<VUNE_RC_NETWORK>();
    rc->num_nodes = 3;
    rc->resistors.push_back({1, 2, 2000.0f});
    rc->capacitors.push_back({2, 0, 50e-15f});
    device->add(RE_A, 7, {RE_B}).net = net(RE_A, rc, {{1, drv}}, {{2, load}});
    device->add(RE_B, 8, {});
    source.liberty[RE_B] = {1, 1, 1};
    const auto graph = build_graph();
    // One round is enough: nothing drives A, so a second round would start from the same input
    // slew.
    const auto est = estimator_of(*graph, 1);
    const float wire = est->get_class(0).wire_delays[0][0];
    ASSERT_GT(wire, 0.0f);

    // The same driver waveform into the one-pole RC of the class's Elmore
    // delay (the load used) in ngspice.
    DAX_RE_DELAY_ESTIMATOR_MODEL::ELMORE_DELAYS rise, fall;
    est->compute_elmore_delays(rise, fall, est->get_class(0).dspf_net, 0);
    // The idle delay plus the change from using the load, as the estimate treats the load as used.
    // The wire alone gives 2000 ohm x 50 fF = 100 ps, and the load's capacitance adds to that.
    const double tau = rise.load_delays[0] + rise.load_delta[0];
    short m = drv;
    bool built = false;
    const double vdd = static_cast<float>(engine.get_vdd_from_model());
    const VUNE_NLDM_TABLE* table = engine.get_cached_driver_model(m, VUNE_TRANSITION_RISING, vdd, built);
    const VUNE_NLDM_DRIVER_INFO info{&engine, m, VUNE_TRANSITION_RISING, vdd, 0};
    VUNE_PI_MODEL p = rise.pi_model;
    p.c_near += rise.load_pi_delta[0].c_near;
    p.r += rise.load_pi_delta[0].r;
    p.c_far += rise.load_pi_delta[0].c_far;
    VUNE_WAVEFORM w_drv;
    // Uses the starting slew of 2e-11, the one A has in the estimate.
    table->interpolate_quantized(2e-11, p, info, w_drv);
    w_drv.convert_waveform_to_blont_pwl(vdd);
    DSPF_SPICE_CIRCUIT spice;
    spice.num_nodes = 3;
    spice.resistors.push_back({{1, 2}, 1000.0});
    // Any resistor and capacitor whose product is tau will do. With 1000 ohm and a tau of 100 ps,
    // the capacitor is 100 fF.
    spice.caps = {0.0, 0.0, tau / 1000.0};
    spice.source_node = 1;
    for (const auto& [t, v] : w_drv.points()) {
        // The source needs strictly rising times, so a point that does not advance past the last
        // one is dropped.
        if (!spice.source_time.empty() && t <= spice.source_time.back()) continue;
        spice.source_time.push_back(t);
        spice.source_volts.push_back(v);
    }
    DSPF_SPICE_TRACE trace;
    std::string error;
    // Running ten time constants past the last source point gives the output time to settle, so
    // that its crossing is inside the trace.
    ASSERT_TRUE(dspf_run_spice(spice, spice.source_time.back() + 10 * tau, {1, 2}, trace, error)) << error;
    // The trace follows the order {1, 2} given to the run, so index 0 is the source and index 1
    // the output. The wire delay is the gap between their half-way crossings.
    const double spice_wire = dspf_spice_crossing(trace, 1, 0.5, true) - dspf_spice_crossing(trace, 0, 0.5, true);
    EXPECT_NEAR(wire, spice_wire, 0.02 * spice_wire);
}

TEST_F(DaxReEstimator, ClassLoadedBeyondItsDriverTable)
{
    // A's wire carries 3 pF, three times the driver table's largest load,
    // over twenty loads: its driver is simulated, and its waveform takes far
    // longer than the table's slowest slew and than 5 ns. Each load drives a
    // small class B_k.
    const short drv = model("sw_h_tile"), wire = model("sw_h_tile_wire");
    // With twenty fanouts, the load matrix has 20 x 20 entries, and the entry for load k on itself
    // is at k * 20 + k.
    constexpr int loads = 20;
    std::vector<unsigned> targets;
    std::vector<std::pair<int, short>> at;
    for (int k = 0; k < loads; ++k) {
        targets.push_back(DAX_RE_TEST_RE | static_cast<unsigned>(10 + k));
        at.push_back({k + 2, wire});
    }
    // Twenty steps of 150 fF give the 3 pF. Load k sits at node k + 2, so each load is one step
    // farther from the driver than the one before.
    device->add(RE_A, 7, targets).net = net(RE_A, dax_re_test_ladder(loads, 50.0f, 150e-15f, 0), {{1, drv}}, at);
    for (unsigned b : targets) device->add(b, 8).net = net(b, dax_re_test_ladder(2, 200.0f, 20e-15f, 1), {{1, wire}}, {{3, wire}});
    const auto graph = build_graph();
    const int a = graph->get_wire_class(RE_A, 0xFFFFFFFFu);
    ASSERT_GE(a, 0);
    const auto est = estimator_of(*graph, 2);
    const auto& w = est->get_class(a);
    ASSERT_EQ(est->get_num_fanouts(a), loads);
    // Index 0 is the rising edge and 1 the falling one, the same order the classes use, so p picks
    // matching values in both.
    DAX_RE_DELAY_ESTIMATOR_MODEL::ELMORE_DELAYS elmore[2], b_elmore[2];
    est->compute_elmore_delays(elmore[0], elmore[1], w.dspf_net, 0);
    // Makes sure that the net really lies beyond the table's last load; otherwise the test would
    // exercise the ordinary table path.
    ASSERT_GT(elmore[0].pi_model.total_cap(), VUNE_NLDM_TABLE::get_load_axis().back());
    const double vdd = static_cast<float>(engine.get_vdd_from_model());
    for (int p = 0; p < 2; ++p) {
        const VUNE_TRANSITION t = p == 0 ? VUNE_TRANSITION_RISING : VUNE_TRANSITION_FALLING;
        // The class's own driver: its mean over the fan-outs, as simulated.
        double simulated = 0.0;
        for (int k = 0; k < loads; ++k) {
            VUNE_PI_MODEL pi = elmore[p].pi_model;
            pi.c_near += elmore[p].load_pi_delta[k].c_near;
            pi.r += elmore[p].load_pi_delta[k].r;
            pi.c_far += elmore[p].load_pi_delta[k].c_far;
            VUNE_DELAY_SLEW direct;
            // Simulates the driver directly, without the table, once for each load being used.
            // Dividing each result by the number of loads builds the mean that the class stores as
            // its driver delay.
            engine.evaluate_driver_delay(drv, vdd, pi, t, 2e-11, direct, nullptr);
            simulated += direct.delay / loads;
        }
        // Confirms that the waveform is a long one before the estimate is compared with it.
        EXPECT_GT(simulated, 5e-9);
        EXPECT_NEAR(w.driver_delay[p], simulated, 0.02 * simulated) << p;
        for (int k = 0; k < loads; ++k) {
            const float slew = w.slews[k][p];
            // Time constant at load k with that load used: its idle delay plus the diagonal entry,
            // which for k = 3 is at index 63.
            const double g = elmore[p].load_delays[k] + elmore[p].load_delta[k * loads + k];
            EXPECT_GT(slew, VUNE_NLDM_TABLE::get_slew_axis().back()) << p << " " << k;
            // A slow driver waveform through one pole lags by about its
            // time constant.
            EXPECT_GT(w.wire_delays[k][p], 0.5 * g) << p << " " << k;
            EXPECT_LT(w.wire_delays[k][p], 1.5 * g) << p << " " << k;
            if (k > 0) {
                EXPECT_GT(w.wire_delays[k][p], w.wire_delays[k - 1][p]) << "farther loads come later";
            }
            // B_k's driver, simulated at that slew into B_k's load.
            const int b = graph->get_wire_class(targets[static_cast<std::size_t>(k)], RE_A);
            // B_k has a single load, so its average change is that load's change, and the plain
            // average can be used here.
            est->compute_elmore_delays(b_elmore[0], b_elmore[1], est->get_class(b).dspf_net, 0);
            VUNE_PI_MODEL pi = b_elmore[p].pi_model;
            pi.c_near += b_elmore[p].avg_pi_delta.c_near;
            pi.r += b_elmore[p].avg_pi_delta.r;
            pi.c_far += b_elmore[p].avg_pi_delta.c_far;
            VUNE_DELAY_SLEW next;
            // The model that loads A's net at this point is also B_k's driver, and its input slew
            // is the one A's class found there.
            engine.evaluate_driver_delay(wire, vdd, pi, t, slew, next, nullptr);
            EXPECT_GT(w.driver_delays[k][p], 0.0f) << p << " " << k;
            EXPECT_NEAR(w.driver_delays[k][p], next.delay, 0.02 * next.delay) << p << " " << k;
            // Exact equality: the slew is handed on unchanged, even though it lies beyond the slew
            // axis of the table.
            EXPECT_EQ(est->get_class(b).input_slew[p], slew);
        }
    }

    // The wide class's fan-outs, and the rows of its fan-out matrix, run in
    // parallel in a parallel build, with the same numbers.
    const auto parallel = estimator_of(*graph, 2, false);
    for (int wc = 0; wc < est->get_num_wire_classes(); ++wc) {
        EXPECT_EQ(parallel->get_class(wc).wire_delays, est->get_class(wc).wire_delays);
        EXPECT_EQ(parallel->get_class(wc).driver_delays, est->get_class(wc).driver_delays);
        EXPECT_EQ(parallel->get_class(wc).slews, est->get_class(wc).slews);
        EXPECT_EQ(parallel->get_class(wc).driver_delay, est->get_class(wc).driver_delay);
        EXPECT_EQ(parallel->get_class(wc).fanout_delays, est->get_class(wc).fanout_delays);
        EXPECT_EQ(parallel->get_class(wc).fanout_scales, est->get_class(wc).fanout_scales);
    }
    // Without one scale other than zero, the comparison of fanout_scales above could pass on zeros
    // alone.
    bool some_scale = false;
    for (const DAX_RISE_FALL& s : w.fanout_scales) some_scale = some_scale || s[0] != 0.0f;
    EXPECT_TRUE(some_scale); // the matrix part ran on the wide class
}

// Checks what callers read from finished classes: delays, load models, the effect of other
// fanouts, and the arcs recorded for a detailed timing graph.
TEST_F(DaxReEstimator, QueriesAndFanoutEffects)
{
    chain(model("sw_h_tile"));
    // Set before the build, so that the delays returned later carry the arcs whose labels are
    // checked below.
    source.detailed = true;
    const auto graph = build_graph();
    const auto est = estimator_of(*graph, 2);
    const int a = graph->get_wire_class(RE_A, 0xFFFFFFFFu);
    const auto& w = est->get_class(a);

    // Fan-out effects follow fanout_delays and fanout_scales; the fanout
    // itself at scale 1 adds nothing.
    const short plain = model("sw_h_tile_wire");
    DAX_RE_DELAYS self = est->get_fanout_effect_on_wire_delay(a, 0, {{0, plain}});
    EXPECT_EQ(self.m_max_rise, 0.0f);
    // Each pair is a fanout and a model. Fanout 1 counts even though its model is -1, while the
    // pair with fanout -1 adds nothing, so the sum is the product for fanout 1 alone.
    DAX_RE_DELAYS other = est->get_fanout_effect_on_wire_delay(a, 0, {{1, -1}, {-1, plain}});
    // The effect on fanout 0 is its scale times the delay change that fanout 1 causes for itself.
    EXPECT_FLOAT_EQ(other.m_max_rise, w.fanout_scales[0][0] * w.fanout_delays[1][0]);
    EXPECT_FLOAT_EQ(other.m_max_fall, w.fanout_scales[0][1] * w.fanout_delays[1][1]);
    EXPECT_NE(w.fanout_delays[1][0], 0.0f);
    // Unlike the queries below, which answer class -1 with empty results, this one treats it as an
    // internal error.
    EXPECT_EQ(dax_internal_error_of([&] { est->get_fanout_effect_on_wire_delay(-1, 0, {}); }),
              "wc != DAX_ILLEGAL_WIRE_CLASS");

    // Arcs of the detailed timing graph.
    const DAX_RE_DELAYS driver = est->get_driver_delay(a);
    EXPECT_FLOAT_EQ(driver.m_max_rise, w.driver_delay[0]);
    EXPECT_EQ(dax_est_arc_of(driver), std::make_pair(std::string("DE_VUNED2"), std::string("sw_h_tile")));
    DAX_RE_DELAYS wire, next_driver;
    int next = 0;
    // The return value is the load's switch model; the two delays and the next class come back
    // through the reference arguments.
    EXPECT_EQ(est->get_fanout_wire_and_driver_delay(wire, next_driver, a, 0, next), plain);
    EXPECT_FLOAT_EQ(wire.m_max_rise, w.wire_delays[0][0]);
    EXPECT_FLOAT_EQ(next_driver.m_max_rise, w.driver_delays[0][0]);
    EXPECT_EQ(dax_est_arc_of(wire), std::make_pair(std::string("DE_BLONT"), std::string("sw_h_tile_wire")));
    EXPECT_EQ(dax_est_arc_of(next_driver).first, "DE_VUNED");
    EXPECT_EQ(dax_est_arc_of(other).first, "DE_FANOUT");

    // Class -1 and fanouts outside: empty answers.
    EXPECT_EQ(est->get_fanout_wire_and_driver_delay(wire, next_driver, -1, 0, next), -1);
    EXPECT_EQ(next, -1);
    // A has fanouts 0 and 1, so 5 here and load 2 below are both outside and give -1 instead of an
    // error.
    EXPECT_EQ(est->get_fanout_wire_and_driver_delay(wire, next_driver, a, 5, next), -1);
    EXPECT_EQ(est->get_load_model(-1, 0), -1);
    EXPECT_EQ(est->get_load_model(a, 2), -1);
    EXPECT_EQ(est->get_driver_delay(-1).m_max_rise, 0.0f);
    EXPECT_GT(est->get_memory_usage(), 0u);

    // With the full matrix kept, other fanouts' effects come from it; its
    // diagonal is the fanouts' own delay change.
    auto with_matrix = std::make_unique<DAX_RE_DELAY_ESTIMATOR_MODEL>(&engine, *graph, 25.0, 0);
    // Has to be set before the build, since the matrix is kept while the classes are worked out.
    with_matrix->settings().enable_fanout_matrix = true;
    with_matrix->build_estimates(source, true);
    const auto& wm = with_matrix->get_class(a);
    ASSERT_EQ(wm.fanout_matrix_rows, 2);
    ASSERT_EQ(wm.fanout_matrix.size(), 4u);
    EXPECT_EQ(wm.fanout_matrix[1 * 2 + 1], wm.fanout_delays[1]);
    // The row is the affected fanout and the column the one being used. The scale is entry 1,
    // fanout 1 acting on fanout 0, divided by entry 3, fanout 1 acting on itself.
    EXPECT_FLOAT_EQ(wm.fanout_scales[0][0], wm.fanout_matrix[0 * 2 + 1][0] / wm.fanout_matrix[1 * 2 + 1][0]);
    // Reads entry 1 directly. With two fanouts this agrees with the scaled form, as (entry 1 /
    // entry 3) x entry 3 is entry 1 again.
    EXPECT_FLOAT_EQ(with_matrix->get_fanout_effect_on_wire_delay(a, 0, {{1, -1}}).m_max_rise, wm.fanout_matrix[1][0]);
}

// A cell of the map is found by base model, row and column, and a variant can be traced back to
// its base.
TEST_F(DaxReEstimator, LoadScaleOfWireModelVariants)
{
    // KVS10's switch models follow the KZ naming rule: the map relates the
    // variants to sw_kz_wm_v16 and sw_kz_wm_h24.
    DAX_WM_MODEL_MAP map;
    map.build_map(engine, 25);
    const short v16 = model("sw_kz_wm_v16"), h24 = model("sw_kz_wm_h24");
    ASSERT_TRUE(map.is_base_model(v16));
    ASSERT_NE(map.get_fanout_models(v16, 0, 0), nullptr);
    // Cell (0, 0) is the base model itself, with -1 where a variant would be named.
    EXPECT_EQ(map.get_fanout_models(v16, 0, 0)->m_model, v16);
    EXPECT_EQ(map.get_fanout_models(v16, 0, 0)->m_vyy_variant, -1);
    EXPECT_EQ(map.get_fanout_models(v16, 0, 1)->m_model, model("sw_kz_wm_h24_v16_0_h24_0"));
    EXPECT_EQ(map.get_fanout_models(v16, 1, 1)->m_model, model("sw_kz_wm_v16_h24_1_v16_0"));
    EXPECT_EQ(map.get_base_model(model("sw_kz_wm_h24_v16_0_h24_0")), h24);
    EXPECT_EQ(map.get_base_model(model("sw_kz_wm_v16_h24_1_v16_0")), v16);
    // A model outside the naming rule has no base, which is reported as -1.
    EXPECT_EQ(map.get_base_model(model("sw_h_tile")), -1);
}

// Runs the whole path on real data through the default factories, with bounds in place of exact
// numbers.
TEST_F(DaxReEstimator, PartRoutingGraphAndParasitics)
{
    // KVS10's own routing graph and parasitic data, through the factories
    // the library installs.
    const std::shared_ptr<DSPF_WRAPPER> wrapper = DSPF_WRAPPER::create("KVS10", "tttt");
    ASSERT_NE(wrapper, nullptr);
    const DAX_RE_ESTIMATION_FACTORIES factories = dax_default_re_estimation_factories();
    std::unique_ptr<DAX_RE_REDUCED_GRAPH> base = factories.m_reduced_graph(wrapper->get_route_info(), &engine, wrapper);
    // The factories return the interface types, but the checks need members of the implementation,
    // so the casts must succeed first.
    auto* graph = dynamic_cast<DAX_RE_REDUCED_GRAPH_IMPL*>(base.get());
    ASSERT_NE(graph, nullptr);
    // An empty string means that the build raised no internal error.
    ASSERT_EQ(dax_internal_error_of([&] { graph->build_reduced_graph(source, nullptr); }), "");
    EXPECT_FALSE(graph->empty());
    std::unique_ptr<DAX_RE_DELAY_ESTIMATOR> made = factories.m_estimator(wrapper->get_route_info(), &engine, wrapper, graph, 25);
    auto* est = dynamic_cast<DAX_RE_DELAY_ESTIMATOR_MODEL*>(made.get());
    ASSERT_NE(est, nullptr);
    ASSERT_EQ(dax_internal_error_of([&] { est->build_estimates(source, false); }), "");
    int with_fanouts = 0;
    for (int wc = 0; wc < est->get_num_wire_classes(); ++wc) {
        // Classes without fanouts have no wire delays to check. The counter makes sure that the
        // loop did not skip every class and pass without testing anything.
        if (est->get_num_fanouts(wc) == 0) continue;
        ++with_fanouts;
        for (const DAX_RISE_FALL& d : est->get_class(wc).wire_delays) {
            // A wire delay must not be negative and must stay under 1 ns; the check covers the
            // rising edge.
            EXPECT_GE(d[0], 0.0f);
            EXPECT_LT(d[0], 1e-9f);
        }
    }
    EXPECT_GT(with_fanouts, 0);
    // Every wire's gid finds its class again.
    const unsigned wire = *wrapper->get_route_info()->gids(271).begin();
    EXPECT_GE(graph->get_wire_class(wire, 0xFFFFFFFFu), 0);
}

// Builds the map from three model lists: one base model with its variants, the part's full list
// with two base models, and a list with one variant missing.
TEST(DaxWmModelMapBuild, MzNamingRule)
{
    // MDS20's models with the MZ base model's fan-out variants only: one
    // row; cells by fan-out number k = row + column.
    nlohmann::json document = nlohmann::json::parse(
        std::ifstream(molp_description_path("MDS20", ".vune.json")));
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& m : document["switch_models"]) {
        const std::string name = m["name"];
        // rfind() from position 0 is a prefix test, so the second base model and its variants are
        // left out together.
        if (name.rfind("sw_v27_mux_drv_15_6_drv1", 0) != 0) kept.push_back(m);
    }
    document["switch_models"] = kept;
    DAX_JSON_TEMP_FOLDER folder;
    const std::string path = folder.file("mz.vune.json");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the engine reads it.
    std::ofstream(path) << document.dump();
    VUNE_ENGINE engine;
    ASSERT_TRUE(engine.load_file(path, 0, 7, 0));
    DAX_WM_MODEL_MAP map;
    map.build_map(engine, 15);
    const short base = engine.get_switch_model_id("sw_v27_mux_drv_15_6_dspf");
    // The index is row + column. Both 0 and 1 stand for the base itself, as that model already
    // serves a single fanout, and 2 to 4 are the numbered variants.
    const short k[5] = {base, base, engine.get_switch_model_id("sw_v27_mux_drv_15_6_2_dspf"),
                        engine.get_switch_model_id("sw_v27_mux_drv_15_6_3_dspf"),
                        engine.get_switch_model_id("sw_v27_mux_drv_15_6_4_dspf")};
    EXPECT_TRUE(map.is_miradonte());
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const DAX_WM_MODEL_MAP::FANOUT_MODELS* cell = map.get_fanout_models(base, r, c);
            ASSERT_NE(cell, nullptr);
            // For example, row 1 and column 2 give k[3], the variant ending in _3. Cells with the
            // same sum share a variant, while m_model stays the base throughout.
            EXPECT_EQ(cell->m_vyy_variant, k[r + c]) << r << c;
            EXPECT_EQ(cell->m_hxx_variant, k[r + c]) << r << c;
            EXPECT_EQ(cell->m_model, base);
        }
    }
    EXPECT_EQ(map.get_base_model(k[4]), base);
    EXPECT_EQ(map.get_base_model(base), base);
    EXPECT_EQ(map.get_base_model(engine.get_switch_model_id("sw_h32_buffer")), -1);

    // The part's full list has the second base model with its variants; a
    // list without its variant 3 stops the build.
    VUNE_ENGINE full;
    ASSERT_TRUE(full.alloc_and_load_data("MDS20", 0, 7, 0));
    DAX_WM_MODEL_MAP both;
    both.build_map(full, 15);
    const short drv1 = full.get_switch_model_id("sw_v27_mux_drv_15_6_drv1_dspf");
    EXPECT_TRUE(both.is_base_model(drv1));
    EXPECT_EQ(both.get_base_model(full.get_switch_model_id("sw_v27_mux_drv_15_6_drv1_4_dspf")), drv1);
    nlohmann::json gap = nlohmann::json::array();
    for (const auto& m : document["switch_models"]) gap.push_back(m);
    // The file is read again because the second base model's entries were removed from `document`
    // above.
    const nlohmann::json original = nlohmann::json::parse(std::ifstream(molp_description_path("MDS20", ".vune.json")));
    for (const auto& m : original["switch_models"]) {
        const std::string name = m["name"];
        // Puts back the second base model and its variants except number 3, leaving a gap in an
        // otherwise complete set.
        if (name.rfind("sw_v27_mux_drv_15_6_drv1", 0) == 0 && name != "sw_v27_mux_drv_15_6_drv1_3_dspf") gap.push_back(m);
    }
    document["switch_models"] = gap;
    std::ofstream(path) << document.dump();
    VUNE_ENGINE missing;
    ASSERT_TRUE(missing.load_file(path, 0, 7, 0));
    DAX_WM_MODEL_MAP stopped;
    // The error names the missing model, so the build does not go on with a hole in the table.
    EXPECT_EQ(dax_internal_error_of([&] { stopped.build_map(missing, 15); }),
              "Could not find WM switch model sw_v27_mux_drv_15_6_drv1_3_dspf");
}

// The parts' own parasitic data give the graph every kind of class it
// folds: nets with two drivers, a wire split by an internal buffer into two
// circuits, and wire-model (kind 280) elements that are never classes.
TEST_F(DaxReEstimator, PartParasiticsHoldEveryKindOfClass)
{
    for (const char* part : {"KVS10", "MDS20"}) {
        SCOPED_TRACE(part);
        // Each part needs an engine loaded with its own models; the fixture's engine holds those
        // of KVS10.
        VUNE_ENGINE part_engine;
        // The third argument follows the part, as elsewhere in these tests: 7 for MDS20 and 1 for
        // KVS10.
        ASSERT_TRUE(part_engine.alloc_and_load_data(part, 0, std::string(part) == "MDS20" ? 7 : 1, 0));
        const std::shared_ptr<DSPF_WRAPPER> wrapper = DSPF_WRAPPER::create(part, "tttt");
        ASSERT_NE(wrapper, nullptr);
        const DAX_RE_ESTIMATION_FACTORIES factories = dax_default_re_estimation_factories();
        std::unique_ptr<DAX_RE_REDUCED_GRAPH> base =
            factories.m_reduced_graph(wrapper->get_route_info(), &part_engine, wrapper);
        auto* graph = dynamic_cast<DAX_RE_REDUCED_GRAPH_IMPL*>(base.get());
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(dax_internal_error_of([&] { graph->build_reduced_graph(source, nullptr); }), "");
        int two_drivers = 0, buffer_stages = 0;
        // Walks the graph's circuits, not its classes, because the two stages of a buffered wire
        // are separate circuits with gids of their own.
        for (const auto& circuit : graph->get_circuits()) {
            const DSPF_NET net = graph->get_dspf_net(circuit.gid);
            two_drivers += net.get_num_drivers() >= 2 ? 1 : 0;
            buffer_stages += wrapper->is_internal_buffer_gid(circuit.gid) ? 1 : 0;
        }
        EXPECT_GT(two_drivers, 0);
        EXPECT_GT(buffer_stages, 0);
        // MDS20's wire multiplexers have parasitic nets of their own.
        const auto wire_models = wrapper->get_route_info()->gids(280);
        if (std::string(part) == "MDS20") {
            ASSERT_NE(wire_models.begin(), wire_models.end());
            // The element does have parasitic data, so the -1 below comes from it being left out
            // of the classes and not from an empty net.
            EXPECT_TRUE(graph->get_dspf_net(*wire_models.begin()).has_data());
            EXPECT_EQ(graph->get_wire_class(*wire_models.begin(), 0xFFFFFFFFu), -1);
        }
    }
}
