// Circuit simulation and interconnect evaluation of routing elements'
// wires in the routing-element annotator, checked against ngspice on the
// same circuits.
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_sink.h"
#include "platform/vlg_dspf/test/dspf_spice.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/test/dax_re_annotator_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_blont/blont_circuit.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// An annotator of the part's parasitics whose nets a test may replace.
struct DAX_RE_SIM_ANNOTATOR : DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ> {
    using DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ>::DAX_RE_SCALES_VIEW;
    // A gid stored in nets yields the stored net; for any other gid the base class answers, so an
    // empty map leaves the part's own wires in place.
    DSPF_NET get_dspf_net_of_gid(std::uint32_t gid) const override
    {
        auto it = nets.find(gid);
        return it != nets.end() ? it->second : DAX_RE_TREE_ANNOTATOR_KZ::get_dspf_net_of_gid(gid);
    }
    bool has_dspf_data() const override { return true; }
    // Keyed by routing gid. A replacement has to be stored before the simulation call that is to
    // use it, because simulate_vune_delay is given only the node and not a net.
    std::map<std::uint32_t, DSPF_NET> nets;
};

// A sink handing out parasitic information.
struct DAX_RE_SIM_SINK : DAX_RE_DELAY_SINK {
    void store_hop_delays(int, const ROZ_RE_HOP&, KRB_UNATENESS_ENUM, const KEVO_DETAILED_TIMING_GRAPH&) override {}
    void reached_iterm(const ROZ_RE_HOP&, KRB_ATOM_ITERM*) override {}
    DAX_PARASITIC_INFO* get_parasitic_info(const DAX_RE_TREE_NODE*, VUNE_CIRCUIT*, const DSPF_NET*) override
    {
        // The arguments are ignored, so every node gets the same object, or null until a test sets
        // info.
        return info;
    }
    bool is_partial_tree() const override { return partial; }
    // Borrowed, not owned: the test that sets it keeps the object alive for as long as the sink is
    // used.
    DAX_PARASITIC_INFO* info = nullptr;
    bool partial = false;
};

DEV_ELEMENT_ENUM dax_re_sim_el(int element) { return static_cast<DEV_ELEMENT_ENUM>(element); }

// Scaling that would hide the measured values switched off.
void dax_re_sim_plain_scaling(DAX_RE_ANNOTATOR_FIXTURE& x, DAX_RE_SIM_ANNOTATOR& a)
{
    x.f.set("vune_disable_correlation_scaling", "on");
    x.f.set("dax_enable_dynamic_ir", "off");
    // These three scales belong to the annotator passed in, unlike the two switches above, so each
    // annotator whose delays are compared needs its own call.
    a.m_eol_scale = 1.0f;
    a.m_min_delay_scale = 1.0f;
    a.m_clock_min_delay_scale = 1.0f;
}

// A wire of the part with at least `loads` fan-outs on its own net (and an
// internal buffer when asked), as a tree node whose children are those
// fan-outs, its driver model that of the net's first driver and its input
// a 40 ps ramp.
struct DAX_RE_SIM_WIRE {
    std::unique_ptr<DAX_RE_TREE_NODE> node;
    DSPF_NET net;
    // Plain pointers to the nodes pushed under node, in the order of the picked loads. Another
    // search into the same struct replaces node and refills this list, so pointers taken earlier
    // must not be kept.
    std::vector<DAX_RE_TREE_NODE*> children;
};

// Returns the first wire that fits, walking the element kinds and then their gids. Equal arguments
// therefore give the same wire again with a freshly built tree, which the tests use to run one
// wire in two ways. When nothing fits it returns false and leaves out untouched.
bool dax_re_sim_find_wire(const DAX_RE_TREE_ANNOTATOR& a, int loads, bool buffered, DAX_RE_SIM_WIRE& out,
                          bool far_child = false, int min_matched_loads = 0)
{
    const MOLP_ROUTE_INFO* info = a.get_molp_route_info();
    for (MOLP_ELEMENT kind : info->get_element_kinds())
        for (MOLP_GID gid : info->gids(kind)) {
            DSPF_NET net = a.get_dspf_wrapper()->get_dspf_net(gid);
            // The buffer condition works both ways: a caller asking for an unbuffered wire never
            // gets a buffered one.
            if (net.empty() || (net.get_num_internal_loads() > 0) != buffered) continue;
            // Lets a caller ask for more matched loads on the wire than children in the tree, so
            // that some loads stay unused.
            if (net.get_num_matched_loads() < min_matched_loads) continue;
            const MOLP_ROUTE_ELEMENT* e = info->get_route_element(gid);
            std::vector<int> picked;
            // Takes the lowest load indices that have a switch model and stops once enough are
            // found. With loads = 2 and models {-1, 5, 7, 9} it picks indices 1 and 2.
            for (int i = 0; i < net.get_num_matched_loads() && static_cast<int>(picked.size()) < loads; ++i)
                if (net.get_load_circuit_node_and_switch_model(i).second != -1) picked.push_back(i);
            if (far_child) {
                // One child before the buffer and one behind it.
                picked.clear();
                // The first load with a switch model counts as near, and the first one with -1 as
                // far. Models {4, 4, -1, -1} give near = 0 and far = 2.
                int near = -1, far = -1;
                for (int i = 0; i < net.get_num_matched_loads(); ++i) {
                    const bool here = net.get_load_circuit_node_and_switch_model(i).second != -1;
                    if (here && near < 0) near = i;
                    if (!here && far < 0) far = i;
                }
                if (near < 0 || far < 0) continue;
                // Near goes first, so children[0] is before the buffer and children[1] behind it;
                // the buffered-wire test reads them by these positions. Exactly two loads are
                // picked here, so asking for more than two with far_child finds nothing.
                picked = {near, far};
            }
            if (static_cast<int>(picked.size()) < loads) continue;
            out.node = std::make_unique<DAX_RE_TREE_NODE>(gid, static_cast<DEV_ELEMENT_ENUM>(kind));
            out.net = net;
            out.children.clear();
            // Goes through the picks backwards and inserts each child at the front, so children
            // ends in picked order: picks {3, 8} create the child for 8, then the one for 3, and
            // leave {3, 8}. The tests rely on this order when they pair delays[k] with
            // children[k].
            for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
                // The load index of the net also serves as the fan-out index of the route element,
                // so load i and fan-out i have to be the same connection.
                const MOLP_GID child = e->get_fanout_incl_purely_redundant_edges(*it);
                auto* c = new DAX_RE_TREE_NODE(child, static_cast<DEV_ELEMENT_ENUM>(info->get_dev_element_from_gid(child)));
                out.node->push_child(c);
                out.children.insert(out.children.begin(), c);
            }
            DAX_RE_PROPAGATED_DATA& data = out.node->get_transient_data();
            data.set_driver_switch_model_id(net.get_driver_circuit_node_and_switch_model(0).second);
            // Both input edges get a ramp of equal length and swing, so a difference between rise
            // and fall delays comes from the circuit and not from the input.
            data.get_rise_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_RISING);
            data.get_fall_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_FALLING);
            return true;
        }
    return false;
}

} // namespace

TEST(DaxReSimulation, WireDelaysAgreeWithSpiceAndTheInterconnectEngine)
{
    if (dspf_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed";
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_SIM_ANNOTATOR a(x.args());
    ASSERT_NE(a.get_dspf_wrapper(), nullptr);
    dax_re_sim_plain_scaling(x, a);
    // The switch is read when a step runs, so turning it off here and on again further down sends
    // the same wire through both methods with one annotator.
    x.f.set("dax_use_blont_for_routing", "off");
    DAX_RE_SIM_WIRE w;
    ASSERT_TRUE(dax_re_sim_find_wire(a, 2, false, w));
    const VUNE_ENGINE& engine = *a.get_vune_engine();
    const double supply = a.get_vdd();

    // The measured load and driver delays of the rising input, and ngspice
    // on the deck of the same built circuit.
    VUNE_CIRCUIT circuit(&engine);
    DAX_RE_SIM_SINK sink;
    DAX_RE_ANNOTATION_PROFILER_STATS record;
    // From here the test takes the steps of one simulation by hand, in order: the loading fills in
    // driver and loads, then net and temperature are attached, then the measuring points are
    // added, and only then does the simulation run.
    a.build_loading_info(w.node.get(), nullptr, w.net, sink, w.node->get_gid(), circuit);
    circuit.set_dspf_net(w.net);
    circuit.set_temperature(engine.get_temperature());
    ASSERT_NE(circuit.get_driver_type(), -1);
    // Collects the delay at the driver's own output, apart from the children's, so that it can be
    // subtracted below.
    DAX_RE_PROPAGATED_DATA driver;
    std::vector<DAX_RE_DELAYS> delays;
    a.add_measuring_points_to_vune_circuit(w.node.get(), VUNE_TRANSITION_RISING, circuit, driver);
    // A copy, so the simulation and the ngspice deck get exactly the same ramp whatever happens to
    // the node's waveform in between.
    const VUNE_WAVEFORM input = *w.node->get_transient_data().get_rise_waveform();
    a.simulate_vune_circuit_and_record_delays(w.node.get(), VUNE_TRANSITION_RISING, KRB_POS_UNATE, circuit, input,
                                              driver, delays, record);
    ASSERT_EQ(delays.size(), 2u);
    std::vector<int> probes;
    // The child's load index leads to the load in the circuit, and the load to its circuit node.
    // The driver's node is added last, which is why spice.back() below is the driver.
    for (DAX_RE_TREE_NODE* c : w.children)
        probes.push_back(circuit.get_load(c->get_transient_data().get_load_idx()).get_circuit_node());
    probes.push_back(circuit.get_driver_circuit_node());
    const DSPF_SPICE_CIRCUIT deck = dspf_spice_circuit_of(engine, circuit, input, true);
    DSPF_SPICE_TRACE trace;
    std::string error;
    ASSERT_TRUE(dspf_run_spice(deck, 3e-9, probes, trace, error)) << error;
    // The reference time is where the input crosses half the supply, plus 1 ps. The comparison
    // below uses only differences between two probes, so a shift common to all of them cancels.
    const double middle = input.interpolate_time(0.5 * supply, true) + 1e-12;
    // The last argument tells whether the output moves in the same direction as the input: a
    // driver unateness of 0 means it does not invert.
    const auto spice = dspf_spice_measures(trace, probes.size(), middle, supply, engine.get_driver_unateness(circuit.get_driver_type()) == 0);
    for (std::size_t k = 0; k < w.children.size(); ++k) {
        // Subtracting the driver's delay on both sides leaves the wire alone. The tolerance is
        // relative: for a wire delay of 10 ps the two may differ by 0.2 ps.
        const double ours = delays[k].m_max_rise - driver.get_delays().m_max_rise;
        const double theirs = spice[k].delay - spice.back().delay;
        EXPECT_NEAR(ours, theirs, 0.02 * theirs) << "child " << k;
    }

    // The whole step, by simulation and by the interconnect engine.
    DAX_RE_SIM_WIRE b;
    // Two new trees of the same wire: the steps above already wrote load indices into the old w,
    // and each method needs its own nodes to write its delays into.
    ASSERT_TRUE(dax_re_sim_find_wire(a, 2, false, w));
    ASSERT_TRUE(dax_re_sim_find_wire(a, 2, false, b));
    a.simulate_vune_delay(w.node.get(), nullptr, circuit, record, sink, 0);
    x.f.set("dax_use_blont_for_routing", "on");
    a.simulate_vune_delay(b.node.get(), nullptr, circuit, record, sink, 0);
    EXPECT_TRUE(b.node->get_transient_data().includes_load_delay());
    for (std::size_t k = 0; k < w.children.size(); ++k) {
        const DAX_RE_DELAYS& sim = w.children[k]->get_transient_data().get_delays();
        const DAX_RE_DELAYS& blont = b.children[k]->get_transient_data().get_delays();
        // The tolerance below is a share of this delay, so without this check two zero delays
        // would pass as agreement.
        ASSERT_GT(sim.m_max_rise, 0.0f);
        EXPECT_NEAR(blont.m_max_rise, sim.m_max_rise, 0.05 * sim.m_max_rise) << "child " << k;
        EXPECT_NEAR(blont.m_max_fall, sim.m_max_fall, 0.05 * sim.m_max_fall) << "child " << k;
        EXPECT_FALSE(w.children[k]->get_transient_data().get_rise_waveform()->empty()) << "waveform handed down";
    }
    EXPECT_EQ(record.m_fanout, 2);
}

TEST(DaxReSimulation, DriverChoice)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    // The warning is expected exactly once over all the cases, so an earlier test in the same
    // process must not have used it up.
    gen_reset_hack_warnings_for_test();
    struct CASE {
        int family;
        int parent_element; // 0: no parent
        // Only the beginning of the message is compared. "(returned)" stands for a call that came
        // back without an internal error.
        const char* expected;
    } const cases[] = {
        {15, 0, "(returned)"},
        {45, 643, "(returned)"},
        {25, 643, "(returned)"},
        {45, 0, "Unable to find a driver on the DSPF wire that matches the driver expected by the transient node.  "
                "Node "},
        {6, 643, "Unable to find a driver"},
    };
    MSG_CAPTURE capture;
    for (const CASE& c : cases) {
        // The family goes into the arguments before the annotator is built, so each case needs an
        // annotator of its own.
        auto args = x.args();
        args.m_family = static_cast<DEV_FAMILY_ENUM>(c.family);
        DAX_RE_SIM_ANNOTATOR a(args);
        DAX_RE_SIM_WIRE w;
        ASSERT_TRUE(dax_re_sim_find_wire(a, 1, false, w));
        DSPF_NET net = w.net;
        // The net now has a second driver, at node 1, with the same switch model as driver 0, so
        // there is more than one to choose from.
        net.add_driver(1, w.net.get_driver_circuit_node_and_switch_model(0).second);
        // Overwrites the matching model id that the search stored. Neither driver has model -5, so
        // matching by model must fail and the outcome depends on family and parent.
        w.node->get_transient_data().set_driver_switch_model_id(-5);
        // The parent has the node's own gid and differs only in its element kind. For element 0 it
        // is built as well, but null is passed in its place.
        DAX_RE_TREE_NODE parent(w.node->get_gid(), dax_re_sim_el(c.parent_element));
        VUNE_CIRCUIT circuit(a.get_vune_engine());
        const std::string error = dax_test_internal_error([&] {
            a.load_basic_dspf_loading_info(w.node.get(), c.parent_element != 0 ? &parent : nullptr, net,
                                           w.node->get_gid(), circuit);
        });
        EXPECT_EQ(error.substr(0, std::string(c.expected).size()), c.expected) << c.family;
        if (error == "(returned)") {
            EXPECT_EQ(circuit.get_driver_circuit_node(), net.get_driver_circuit_node_and_switch_model(0).first);
            // Where the call returns for another family than 15, the -5 in the node must have been
            // replaced by driver 0's model. For family 15 only the chosen circuit node is checked.
            if (c.family != 15) {
                EXPECT_EQ(w.node->get_transient_data().get_driver_switch_model_id(),
                          net.get_driver_circuit_node_and_switch_model(0).second);
            }
        }
    }
    EXPECT_TRUE(capture.has_debug("Driver type propagation algorithm failed. Choosing driver 0: "));
    EXPECT_EQ(std::count(capture.debug_lines.begin(), capture.debug_lines.end(), "GEN: ****** HACK WARNING ******"),
              1);
}

TEST(DaxReSimulation, ChildlessInvertingAndSplitSimulations)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_SIM_ANNOTATOR a(x.args());
    dax_re_sim_plain_scaling(x, a);
    x.f.set("dax_use_blont_for_routing", "off");
    VUNE_CIRCUIT circuit(a.get_vune_engine());
    DAX_RE_SIM_SINK sink;
    DAX_RE_ANNOTATION_PROFILER_STATS record;

    // No children: the element measures at point 0 (its driver output) and
    // sends its delay to itself.
    DAX_RE_SIM_WIRE lone;
    ASSERT_TRUE(dax_re_sim_find_wire(a, 1, false, lone));
    // Runs at most once, since the new node has no children. The new node also starts without a
    // driver model and waveforms, so these are set again below.
    while (lone.node->get_first_child() != nullptr) {
        // Rebuild without children.
        lone.node = std::make_unique<DAX_RE_TREE_NODE>(lone.node->get_gid(), lone.node->get_dev_element());
    }
    lone.node->get_transient_data().set_driver_switch_model_id(lone.net.get_driver_circuit_node_and_switch_model(0).second);
    lone.node->get_transient_data().get_rise_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_RISING);
    lone.node->get_transient_data().get_fall_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_FALLING);
    a.simulate_vune_delay(lone.node.get(), nullptr, circuit, record, sink, 0);
    EXPECT_GT(lone.node->get_transient_data().get_max_rise_delay(), 0.0f);
    EXPECT_EQ(record.m_fanout, 1);

    // Split simulations: the first pass gives only the driver delays, the
    // second adds only wire delays; the sum is the whole delay.
    DAX_RE_SIM_WIRE whole, split;
    ASSERT_TRUE(dax_re_sim_find_wire(a, 1, false, whole));
    ASSERT_TRUE(dax_re_sim_find_wire(a, 1, false, split));
    a.simulate_vune_delay(whole.node.get(), nullptr, circuit, record, sink, 0);
    // Switched on only after the whole wire has been simulated, so the two trees differ in nothing
    // but this setting.
    x.f.set("dax_split_driver_load_simulations", "on");
    a.simulate_vune_delay(split.node.get(), nullptr, circuit, record, sink, 0);
    const DAX_RE_DELAYS& all = whole.children[0]->get_transient_data().get_delays();
    const DAX_RE_DELAYS& parts = split.children[0]->get_transient_data().get_delays();
    EXPECT_TRUE(split.node->get_transient_data().includes_driver_delay());
    EXPECT_NEAR(parts.m_max_rise, all.m_max_rise, 0.05 * all.m_max_rise);
    // The inverting case below is meant to run as a single simulation again.
    x.f.set("dax_split_driver_load_simulations", "off");

    // An inverting driver: the child's max rise comes from the falling input.
    DAX_RE_SIM_WIRE inv;
    ASSERT_TRUE(dax_re_sim_find_wire(a, 1, false, inv));
    short inverting = -1;
    // Stops at the first switch model that inverts; inverting stays -1 if the part has none.
    for (short m = 0; m < a.get_vune_engine()->get_num_switch_models() && inverting < 0; ++m)
        if (a.get_vune_engine()->get_driver_unateness(m) != 0) inverting = m;
    if (inverting < 0) GTEST_SKIP() << "the part has no inverting switch";
    DSPF_NET net = inv.net;
    net.add_driver(1, inverting);
    // simulate_vune_delay looks the net up by gid, so the version with the added driver has to be
    // supplied through the annotator's map.
    a.nets[inv.node->get_gid()] = net;
    // Must name the model just added, so that matching by model finds the inverting driver instead
    // of the wire's own.
    inv.node->get_transient_data().set_driver_switch_model_id(inverting);
    // A slow falling input shows which measurement the max rise takes.
    inv.node->get_transient_data().get_fall_waveform()->set_linear_waveform(a.get_vdd(), 400e-12, VUNE_TRANSITION_FALLING);
    a.simulate_vune_delay(inv.node.get(), nullptr, circuit, record, sink, 0);
    const DAX_RE_DELAYS& d = inv.children[0]->get_transient_data().get_delays();
    EXPECT_EQ(d.get_unateness(), KRB_NEG_UNATE);
    // The falling ramp lasts 400 ps and the rising one 40 ps. If the max rise were taken from the
    // rising input, the slow ramp would show up in the max fall and this order would be reversed.
    EXPECT_GT(d.m_max_rise, d.m_max_fall);
    // The rise slot is filled from the falling input, but what is handed down must itself be a
    // rising edge.
    EXPECT_EQ(inv.children[0]->get_transient_data().get_rise_waveform()->get_transition(), VUNE_TRANSITION_RISING);
}

TEST(DaxReSimulation, AWireBehindAnInternalBufferIsSimulatedTwice)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_SIM_ANNOTATOR a(x.args());
    x.f.set("dax_use_blont_for_routing", "off");
    DAX_RE_SIM_WIRE w;
    // Asks for one child on each side of the buffer. The scales are left as they are, since the
    // checks below look only at sign and order.
    if (!dax_re_sim_find_wire(a, 2, true, w, true)) GTEST_SKIP() << "the part has no buffered wires";
    VUNE_CIRCUIT circuit(a.get_vune_engine());
    DAX_RE_SIM_SINK sink;
    DAX_RE_ANNOTATION_PROFILER_STATS record;
    a.simulate_vune_delay(w.node.get(), nullptr, circuit, record, sink, 0);
    // The second pass drove from the buffer.
    EXPECT_EQ(circuit.get_driver_gid(), w.net.get_unmatched_load(0).gid);
    for (DAX_RE_TREE_NODE* c : w.children) EXPECT_TRUE(c->get_transient_data().internal_buffer_delay_exists());
    const float near = w.children[0]->get_transient_data().get_max_rise_delay();
    const float far = w.children[1]->get_transient_data().get_max_rise_delay();
    EXPECT_GT(near, 0.0f);
    EXPECT_GT(far, near) << "behind the buffer: both pieces";
}

TEST(DaxReSimulation, UnusedLoadsAndConfigurationBits)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_SIM_ANNOTATOR a(x.args());
    DAX_RE_SIM_WIRE w;
    // One child, but at least two matched loads on the wire, which guarantees a load that no child
    // uses.
    ASSERT_TRUE(dax_re_sim_find_wire(a, 1, false, w, false, 2));
    // Two matched loads on the wire, one used: the other stays in the
    // circuit, off.
    ASSERT_GE(w.net.get_num_matched_loads(), 2);
    VUNE_CIRCUIT circuit(a.get_vune_engine());
    DAX_RE_SIM_SINK sink;
    // The sink's info is still null at this point, so no configuration bit can influence the modes
    // counted below.
    a.build_loading_info(w.node.get(), nullptr, w.net, sink, w.node->get_gid(), circuit);
    int on = 0, off = 0;
    for (const VUNE_LOAD& l : circuit.get_loads()) {
        on += l.get_mode() == VUNE_DRIVER_MODE_ON;
        off += l.get_mode() == VUNE_DRIVER_MODE_OFF;
    }
    EXPECT_EQ(on, 1);
    EXPECT_GE(off, 1);

    // Configuration bits: the first set and the second clear make an unused
    // load PARA; both set on an unused load is an error unless parasitic
    // loading is off.
    DAX_PARASITIC_INFO info(nullptr, a.get_dspf_wrapper());
    sink.info = &info;
    VUNE_LOAD* unused = nullptr;
    // Points into the circuit's own loads, so the mode changes made by the calls below can be read
    // through it. The load index must not be negative because it is used to look up the bits in
    // the net.
    for (VUNE_LOAD& l : circuit.get_loads())
        if (l.get_mode() == VUNE_DRIVER_MODE_OFF && l.get_dspf_load_index() >= 0) unused = &l;
    ASSERT_NE(unused, nullptr);
    const auto bits = w.net.get_load_sram_indices(unused->get_dspf_load_index());
    ASSERT_GT(bits.first, 0);
    ASSERT_GT(bits.second, 0);
    info.set_sram_bit(unused->get_gid(), bits.first);
    a.enable_parasitic_loading(w.node.get(), circuit, w.net, sink);
    EXPECT_EQ(unused->get_mode(), VUNE_DRIVER_MODE_PARA);
    // The first bit is still set from the step before, so now both are set. The mode is put back
    // to OFF because the previous call left it at PARA, and the load has to count as unused again.
    info.set_sram_bit(unused->get_gid(), bits.second);
    unused->set_mode(VUNE_DRIVER_MODE_OFF);
    // Finding the text at position 0 is a test for the beginning of the message; a call that
    // returned normally would give a different position and fail.
    EXPECT_EQ(dax_test_internal_error([&] { a.enable_parasitic_loading(w.node.get(), circuit, w.net, sink); })
                  .rfind("CRAM bit setting discrepancy for ", 0),
              0u);
    // In a copy of one branch of the net (the hold fix-up's search) such a
    // load is a fan-out of the design the copy lacks: it is driven.
    sink.partial = true;
    EXPECT_EQ(dax_test_internal_error([&] { a.enable_parasitic_loading(w.node.get(), circuit, w.net, sink); }),
              "(returned)");
    EXPECT_EQ(unused->get_mode(), VUNE_DRIVER_MODE_ON);
    sink.partial = false;
    // The partial-tree call left the load ON, so it is turned off again. Both bits stay set, and
    // the last call shows that the switch alone prevents both the error and any change of mode.
    unused->set_mode(VUNE_DRIVER_MODE_OFF);
    x.f.set("dax_disable_parasitic_loading", "on");
    EXPECT_EQ(dax_test_internal_error([&] { a.enable_parasitic_loading(w.node.get(), circuit, w.net, sink); }),
              "(returned)");
    EXPECT_EQ(unused->get_mode(), VUNE_DRIVER_MODE_OFF);
}

TEST(DaxReSimulation, LoadingDump)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_SIM_ANNOTATOR a(x.args());
    const VUNE_ENGINE& engine = *a.get_vune_engine();
    const short model = engine.get_switch_model_id("sw_kz_wm_v16");
    VUNE_CIRCUIT circuit(&engine);
    // Routing gids in this test have the top bit set, and 12, the placer gid below, does not. The
    // dump prints them in decimal: 0x80000005 becomes 2147483653.
    circuit.set_driver_gid(0x80000005u);
    circuit.set_driver_type(model);
    circuit.set_driver_circuit_node(1);
    VUNE_LOAD on(0x80000007u, 0, 3, model, VUNE_DRIVER_MODE_ON);
    // The dump prints picoseconds rounded to the nearest whole number, so 12.4 and 20.6 appear as
    // {12, 21}.
    on.set_rise_delay(12.4e-12);
    on.set_fall_delay(20.6e-12);
    circuit.add_load(on);
    // This load and the two after it cover the special cases: gid ~0u prints as n/a, gid 0 as
    // ambiguous, and a load without a switch model (-1) gets no line, so four loads give three L
    // lines.
    circuit.add_load(VUNE_LOAD(~0u, -1, 2, model, VUNE_DRIVER_MODE_PARA));
    circuit.add_load(VUNE_LOAD(0, -1, 4, model, VUNE_DRIVER_MODE_OFF));
    circuit.add_load(VUNE_LOAD(0x80000009u, -1, 4, -1, VUNE_DRIVER_MODE_OFF));
    std::ostringstream out;
    // A placer gid among the loads is an error.
    VUNE_CIRCUIT placer = circuit;
    placer.add_load(VUNE_LOAD(12, -1, 4, model, VUNE_DRIVER_MODE_OFF));
    EXPECT_EQ(dax_test_internal_error([&] {
                  DAX_RE_TREE_ANNOTATOR::dump_loading_info(out, 0, 0, placer, nullptr, nullptr, nullptr);
              }),
              "Should not be dumping loading information for placer gids");
    // Drops whatever the failed dump may have written before its error, so that only the next dump
    // is compared.
    out.str("");
    DAX_RE_TREE_ANNOTATOR::dump_loading_info(out, 30.2e-12, 41.7e-12, circuit, nullptr, nullptr, nullptr);
    EXPECT_EQ(out.str(), "D\t2147483653 (2147483653)\tsw_kz_wm_v16\t1\t(-1, -1, -1, -1)\t{30, 42}\n"
                         "L\t2147483655 (2147483655)\tsw_kz_wm_v16\tON\t3\t(-1, -1, -1, -1)\t{12, 21}\n"
                         "L\tn/a \tsw_kz_wm_v16\tPARA\t2\n"
                         "L\t0 (ambiguous)\tsw_kz_wm_v16\tOFF\t4\n"
                         "\n");
}

TEST(DaxReBlont, NetworksAndExclusions)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_SIM_ANNOTATOR a(x.args());
    dax_re_sim_plain_scaling(x, a);
    const VUNE_ENGINE& engine = *a.get_vune_engine();
    const short model = engine.get_switch_model_id("sw_kz_wm_v16");
    auto network = std::make_shared<VUNE_RC_NETWORK>();
    // Node 0 is ground and counts as a node. The wire runs 1 to 2 to 3 through 100 ohms each, with
    // 5 fF from node 2 to ground.
    network->num_nodes = 4;
    network->resistors = {{1, 2, 100.0f}, {2, 3, 100.0f}};
    network->capacitors = {{2, 0, 5e-15f}};
    DSPF_NET net(network, 0x80000001u);
    DAX_RE_TREE_NODE node(0x80000001u, DEV_ELEMENT_LAB);
    auto* child = new DAX_RE_TREE_NODE(0x80000002u, DEV_ELEMENT_LAB);
    node.push_child(child);
    // Ties the child to load 0 of the circuit. The circuit is put together by hand here, so the
    // index must be set by hand too.
    child->get_transient_data().set_load_idx(0);
    VUNE_CIRCUIT circuit(&engine);
    circuit.set_dspf_net(net);
    circuit.set_driver_circuit_node(1);
    circuit.set_driver_type(model);
    // The load sits at node 3, which has no capacitor of its own.
    circuit.add_load(VUNE_LOAD(0x80000002u, 0, 3, model, VUNE_DRIVER_MODE_ON));
    BLONT_CIRCUIT blont;
    std::vector<BLONT_ELEMENT*> caps;
    std::vector<double> rise, fall;
    double total_rise = 0, total_fall = 0;
    dax_build_blont_circuit(blont, caps, rise, fall, total_rise, total_fall, &node, circuit, nullptr);
    // The network has no capacitor at node 3, so the builder has to create one there to carry the
    // load's input capacitance.
    ASSERT_NE(caps[3], nullptr);
    double load_rise = 0, load_fall = 0;
    engine.get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_ON, load_rise, load_fall);
    EXPECT_DOUBLE_EQ(rise[3], load_rise);
    // The wire's 5 fF is stored as a float and is off by up to about 3e-22 as a double, so the sum
    // is compared with a tolerance instead of exactly.
    EXPECT_NEAR(total_rise, 5e-15 + load_rise, 1e-20);

    // A capacitor between two wire nodes.
    auto bad = std::make_shared<VUNE_RC_NETWORK>(*network);
    // Neither end is node 0, so both comparisons in the expected condition are false and their
    // exclusive or is false as well. The network was copied first, so the good circuit keeps its
    // own.
    bad->capacitors.push_back({2, 3, 1e-15f});
    VUNE_CIRCUIT bad_circuit = circuit;
    bad_circuit.set_dspf_net(DSPF_NET(bad, 0x80000001u));
    BLONT_CIRCUIT other;
    EXPECT_EQ(dax_test_internal_error([&] {
                  dax_build_blont_circuit(other, caps, rise, fall, total_rise, total_fall, &node, bad_circuit, nullptr);
              }),
              "(capacitor.node1 == 0) ^ (capacitor.node2 == 0)");

    // Exclusions: the driver, then both; the flags are set either way.
    struct CASE {
        bool driver, load;
    } const cases[] = {{false, false}, {true, false}, {true, true}};
    // Filled by the first case, which excludes nothing. That case must stay first, because the
    // driver-only case is compared with it.
    float with_both = 0.0f;
    for (const CASE& c : cases) {
        x.f.set("dax_exclude_driver_delay", c.driver ? "on" : "off");
        x.f.set("dax_exclude_load_delay", c.load ? "on" : "off");
        // A new node for each case, so no delay or flag carries over from the previous one.
        DAX_RE_TREE_NODE n(0x80000001u, DEV_ELEMENT_LAB);
        auto* ch = new DAX_RE_TREE_NODE(0x80000002u, DEV_ELEMENT_LAB);
        n.push_child(ch);
        ch->get_transient_data().set_load_idx(0);
        n.get_transient_data().get_rise_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_RISING);
        n.get_transient_data().get_fall_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_FALLING);
        DAX_RE_ANNOTATION_PROFILER_STATS record;
        a.evaluate_blont_delay(&n, circuit, record, false);
        EXPECT_TRUE(n.get_transient_data().includes_driver_delay());
        EXPECT_TRUE(n.get_transient_data().includes_load_delay());
        const float d = ch->get_transient_data().get_max_rise_delay();
        if (!c.driver) with_both = d;
        if (c.driver && !c.load) {
            // Without the driver's share the wire's own delay remains: more than zero, but less
            // than the two together.
            EXPECT_GT(d, 0.0f);
            EXPECT_LT(d, with_both);
        }
        if (c.load) {
            EXPECT_FLOAT_EQ(d, 0.0f);
        }
    }

    // The circuit dump of a routing element, never through a symbolic link.
    {
        DAX_RE_TEST_FOLDER folder;
        dax_dump_blont_circuit_json(&node, circuit, nullptr);
        // The file name holds the node's gid in decimal: 0x80000001 is 2147483649.
        const std::string name = folder.file("dspf_circuit_2147483649.json");
        EXPECT_NE(DAX_RE_TEST_FOLDER::read(name).find("\"loads\""), std::string::npos);
        // The name has to be free before the link can be created under it.
        std::filesystem::remove(name);
        { std::ofstream(folder.file("target")) << "kept"; }
        std::filesystem::create_symlink(folder.file("target"), name);
        dax_dump_blont_circuit_json(&node, circuit, nullptr);
        // The unchanged text shows that the second dump did not write through the link to its
        // target.
        EXPECT_EQ(DAX_RE_TEST_FOLDER::read(folder.file("target")), "kept");
        DAX_RE_TREE_NODE placer(5, DEV_ELEMENT_LAB);
        EXPECT_EQ(dax_test_internal_error([&] { dax_dump_blont_circuit_json(&placer, circuit, nullptr); }),
                  "molp_is_router_id(node->get_gid())");
    }

    // A childless node counts fan-out 1.
    DAX_RE_TREE_NODE lone(0x80000001u, DEV_ELEMENT_LAB);
    lone.get_transient_data().get_rise_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_RISING);
    lone.get_transient_data().get_fall_waveform()->set_linear_waveform(a.get_vdd(), 40e-12, VUNE_TRANSITION_FALLING);
    DAX_RE_ANNOTATION_PROFILER_STATS record;
    a.evaluate_blont_delay(&lone, circuit, record, false);
    // Both exclusions are still on from the last case, so only the fan-out is checked here and not
    // a delay.
    EXPECT_EQ(record.m_fanout, 1);
}

// Switches read per routing element follow every change of the
// configuration, per kind and default, on every thread.
TEST(DaxReSwitchCopies, FollowTheConfiguration)
{
    // The first four keys share one name and differ in kind or default, so one configuration value
    // must reach all of them, while an unset name gives each its own default.
    static constexpr dax_re_key::BOOL_KEY off{"dax_re_switch_copies_test", false};
    static constexpr dax_re_key::BOOL_KEY on{"dax_re_switch_copies_test", true};
    static constexpr dax_re_key::INT_KEY number{"dax_re_switch_copies_test", 4};
    static constexpr dax_re_key::FLOAT_KEY real{"dax_re_switch_copies_test", 0.5};
    // Its own default is false, but it points to the key on. With nothing configured it therefore
    // reads true, and it later goes to false when that key is set to off.
    static constexpr dax_re_key::BOOL_KEY follower{"dax_re_switch_copies_follower", false, &on};
    // Starts without values left by other tests; otherwise the defaults checked next would be
    // hidden.
    cfg_reset_for_test();
    EXPECT_FALSE(dax_re_switch_on(off));
    EXPECT_TRUE(dax_re_switch_on(on)) << "another default is another copy";
    EXPECT_TRUE(dax_re_switch_on(follower)) << "a key defaulting to another takes that key's value";
    cfg_set_value("dax_re_switch_copies_test", "on");
    EXPECT_TRUE(dax_re_switch_on(off));
    cfg_set_value("dax_re_switch_copies_test", "7");
    EXPECT_EQ(dax_re_switch_int(number), 7);
    EXPECT_EQ(dax_re_switch_float(real), 7.0);
    bool other_thread = false;
    // The value is set before the thread starts, so the thread has to see off and not the key's
    // default of true.
    cfg_set_value("dax_re_switch_copies_test", "off");
    std::thread([&] { other_thread = dax_re_switch_on(on); }).join();
    EXPECT_FALSE(other_thread);
    EXPECT_FALSE(dax_re_switch_on(on));
    EXPECT_FALSE(dax_re_switch_on(follower));
    // Clearing the configuration must bring the default back instead of leaving the last value
    // read, and it also leaves nothing behind for later tests.
    cfg_reset_for_test();
    EXPECT_TRUE(dax_re_switch_on(on));
}
