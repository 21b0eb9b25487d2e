// The family annotators: each element's steps, the port-name flows, switch
// models by internal fan-out and power state, RPI inversion, FCD/CRF and
// crossing delays, liberty REs and PR-able clock edges.
#include "db_j4h4_routing/j4h4_irouting.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_re_tree_annotator_family.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl/dax/test/dax_re_family_test_support.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vlg_dev/dev_basic_info.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Runs the annotator's dispatch for one element against a visitor that just notes the calls, and
// returns their names with arguments in call order, separated by spaces. An empty text means that
// the element takes no step.
std::string dax_fam_steps(DAX_RE_TREE_ANNOTATOR& annotator, unsigned gid, int element)
{
    DAX_RE_RECORDING_VISITOR visitor;
    annotator.accept(gid, static_cast<DEV_ELEMENT_ENUM>(element), visitor);
    return visitor.text();
}

struct DAX_FAM_ROW {
    std::vector<int> elements;
    // The exact text expected from dax_fam_steps for each listed element. Order counts, since a
    // step can use what an earlier one set, such as a slew or a driver type.
    const char* steps;
};

} // namespace

TEST(DaxReFamilyMz, EveryElementTakesItsRowOfSteps)
{
    DAX_RE_FAMILY_FIXTURE x("MDS20");
    auto mz = x.mz();
    // Each banner prints once per process, so both resets are needed for exact counts below.
    // Without them the result would depend on which tests ran earlier.
    DAX_RE_MZ_TEST_ANNOTATOR::reset_banners_for_test();
    gen_reset_hack_warnings_for_test();
    const DAX_FAM_ROW rows[] = {
        {{1335, 1341, 1366, 1425, 1579, 1657, 1724, 1801, 1814, 1818, 1820, 1825, 1835, 1857},
         "evaluate_fcd_crf_delay add_blc_delay(0) apply_rpi_inversion"},
        {{264, 280, 647, 649, 651, 652, 913, 1337, 1381, 1532, 1549, 1710, 1767, 3315, 3317}, "set_no_delay"},
        {{272, 273, 277, 278, 279, 292, 298, 299, 311, 607, 910, 1059, 1198}, "simulate_delay(0)"},
        {{656, 1062, 1541, 1542, 1543, 1808, 1809, 1811}, "set_fixed_slew_waveform evaluate_fcd_crf_delay"},
        {{667, 914, 960, 962, 964, 1071, 1085, 1197}, ""},
        {{557, 559, 643, 646, 648, 650}, "set_fixed_slew_waveform"},
        {{274, 294, 1637, 1638}, "simulate_delay(0) add_xtalk_delay_pushout"},
        {{313, 1395, 1841}, "apply_rpi_inversion"},
        {{281, 911}, "evaluate_fcd_crf_delay simulate_delay(0)"},
        {{25}, "set_fixed_slew_waveform set_no_delay"},
        {{270},
         "set_fixed_slew_waveform evaluate_fcd_crf_delay setup_initial_driver_type simulate_delay(0) "
         "invert_children_unateness(0)"},
        {{341}, "simulate_delay(0) invert_children_unateness(1)"},
        {{659}, "simulate_delay(0) invert_children_unateness(0)"},
        {{704}, "setup_initial_driver_type simulate_delay(0)"},
        {{916}, "set_fixed_slew_waveform simulate_delay(0)"},
        {{1810}, "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(0)"},
        {{1812}, "set_fixed_slew_waveform evaluate_fcd_crf_delay simulate_delay(0)"},
        {{1839}, "apply_rpi_inversion evaluate_fcd_crf_delay"},
        {{1, 1000, 3488}, "set_no_delay"},
    };
    // Gid 7 has no name or fan-in entry in the tables, so the choice rests on the element alone.
    // The message on failure names the element, because many of them share one row.
    for (const auto& row : rows)
        for (int e : row.elements) EXPECT_EQ(dax_fam_steps(*mz, 7, e), row.steps) << "element " << e;

    // The banners of 270, 341 and 659 print once each in the process.
    EXPECT_EQ(x.f.count("HACK WARNING ******"), 3u);
    // A second visit to 270 takes the same steps but adds no banner, so the count stays at three.
    dax_fam_steps(*mz, 7, 270);
    EXPECT_EQ(x.f.count("HACK WARNING ******"), 3u);
    EXPECT_EQ(x.f.count("tracked by case 193246"), 2u);

    // Without the full-clock key groups A and D lose the FCD/CRF step.
    x.f.set("allow_fullClock_fcd_annotation", "off");
    // A new annotator is built after the key is changed. Element 1335 keeps its other two steps in
    // order, and 656 is left with its slew step.
    auto off = x.mz();
    EXPECT_EQ(dax_fam_steps(*off, 7, 1335), "add_blc_delay(0) apply_rpi_inversion");
    EXPECT_EQ(dax_fam_steps(*off, 7, 656), "set_fixed_slew_waveform");

    // The default row's debug line names the element.
    x.f.set("dax_enable_default_re_flow_vector_debug_warning", "on");
    auto warn = x.mz();
    dax_fam_steps(*warn, 7, 1000);
    EXPECT_EQ(x.f.count("WARNING!!!  Default case was used in get_flow_vector on DEV_ELEMENT_ENUM  "), 1u);
}

TEST(DaxReFamilyMz, GroupGFlowFollowsFaninsAndLowerCasedName)
{
    // Flow choice depends on three inputs: the element, the port name compared in lower case, and
    // the elements of the fan-ins. The cases below change one at a time where they can.
    DAX_RE_FAMILY_FIXTURE x("MDS20");
    auto mz = x.mz();
    const std::string sim = "simulate_delay(0)";
    struct CASE {
        int element;
        const char* name;
        std::vector<int> fanins;
        int flow;
    } cases[] = {
        {282, "LAB_CIN[0]", {}, 8},        {282, "lab_out", {}, 0},        {283, "DSP_CHAIN_IN", {}, 9},
        {283, "dsp_in", {}, 1},            {1531, "x_cascade", {}, 9},     {284, "m_in", {}, 2},
        {1530, "plain", {}, 5},            {1530, "a_chain", {}, 9},       {282, "x_qoth_cin", {281}, 4},
        {282, "lab_cout", {281}, 8},       {282, "lab_in", {281}, 5},      {284, "m_in", {281}, 6},
        {1531, "x_cascade", {281}, 5},     {283, "anything", {910, 910}, 14},
    };
    // Gid 100 is reused, so both table entries are overwritten before each query. The same name
    // can give another flow once a 281 feeds it: x_cascade on 1531 goes from flow 9 to 5, and
    // lab_cout on 282 keeps flow 8.
    for (const auto& c : cases) {
        mz->names[100] = c.name;
        mz->fanins[100] = c.fanins;
        // With a 281 as fan-in, x_qoth_cin gives flow 4 although it also contains cin, so the qoth
        // test wins there. Two 910 fan-ins give flow 14, whatever the name.
        EXPECT_EQ(mz->choose_group_g_flow(100, static_cast<DEV_ELEMENT_ENUM>(c.element)), c.flow)
            << c.element << " " << c.name;
    }
    // The flows' steps.
    const struct {
        int flow;
        const char* steps;
    } flows[] = {
        {0, "setup_initial_driver_type simulate_delay(0)"},
        {1, "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(0)"},
        {2, "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(0)"},
        {4, "simulate_delay(0)"}, {6, "simulate_delay(0)"}, {7, ""}, {14, ""},
        {8, "evaluate_fcd_crf_delay"}, {9, "evaluate_fcd_crf_delay"},
    };
    // Flow numbers map to step lists apart from how they were chosen. Flows 7 and 14 are valid and
    // empty, which differs from an unknown flow: that one stops.
    for (const auto& f : flows) {
        DAX_RE_RECORDING_VISITOR v;
        mz->run_flow(f.flow, v);
        EXPECT_EQ(v.text(), f.steps) << f.flow;
    }
    // These numbers have no step list. The internal error keeps a new flow number from being
    // returned by the chooser without steps being given for it here.
    for (int flow : {3, 10, 13, 15, -1}) {
        DAX_RE_RECORDING_VISITOR v;
        EXPECT_INTERNAL_ERROR(mz->run_flow(flow, v), "Shouldn't fall thru");
    }
    // Through accept.
    mz->names[100] = "LAB_CIN[0]";
    mz->fanins[100] = {};
    // Joins the two halves tested above: the upper-case name is matched in lower case, gives flow
    // 8, and that flow runs its single step.
    EXPECT_EQ(dax_fam_steps(*mz, 100, 282), "evaluate_fcd_crf_delay");
}

TEST(DaxReFamilyMz, SwitchModelsByInternalFanoutAndPowerState)
{
    DAX_RE_FAMILY_FIXTURE x("MDS20");
    auto mz = x.mz();
    const VUNE_ENGINE& engine = *mz->get_vune_engine();
    const auto id = [&](const char* name) { return engine.get_switch_model_id(name); };
    // Builds a node with the given internal fan-out and tile power state, lets the annotator swap
    // the circuit's driver, and returns the resulting model's name. Leaving out the parent makes
    // the node a root, which matters for mixed tiles.
    const auto run = [&](const char* model, int fanout, int state, const DAX_RE_TREE_NODE* parent = nullptr) {
        DAX_RE_TREE_NODE node(0x80000010u, dax_re_el(278));
        node.get_transient_data().set_wire_mux(0x80000001u, fanout);
        // The tests use three states: 161 keeps the model, 162 moves it to the low-power twin and
        // 163 marks a mixed tile, where the answer depends on the hop.
        mz->power[0x80000010u] = state;
        VUNE_CIRCUIT circuit(&engine);
        circuit.set_driver_type(id(model));
        mz->modify_switch_driver_model(&node, parent, circuit);
        // The initial driver must follow the driver through each swap; otherwise the circuit would
        // hold two different models for the same switch.
        EXPECT_EQ(circuit.get_initial_driver_type(), circuit.get_driver_type());
        return engine.get_switch_model_name(circuit.get_driver_type());
    };
    EXPECT_EQ(run("sw_v27_mux_drv_15_6_dspf", 1, 161), "sw_v27_mux_drv_15_6_dspf");
    // A fan-out above one is written into the name before its _dspf ending, and the power suffix
    // comes after that. Fan-out 3 in state 162 therefore turns ..._6_dspf into ..._6_3_dspf_lp.
    EXPECT_EQ(run("sw_v27_mux_drv_15_6_dspf", 4, 161), "sw_v27_mux_drv_15_6_4_dspf");
    EXPECT_EQ(run("sw_v27_mux_drv_15_6_dspf", 3, 162), "sw_v27_mux_drv_15_6_3_dspf_lp");
    // The limit is four. The node number in the message is the decimal form of gid 0x80000010.
    EXPECT_INTERNAL_ERROR(run("sw_v27_mux_drv_15_6_dspf", 5, 161), "Internal fanout on  node 2147483664 exceeds 4");
    // A name without the ending gets the suffix at its end.
    EXPECT_INTERNAL_ERROR(run("sw_v27_mux_drv_15_6_dspf_lp", 2, 161),
                          "Invalid valid switch for WIRE_MUX internal fanout.  switch_name="
                          "sw_v27_mux_drv_15_6_dspf_lp_2");
    // Mixed tiles: the hop's body-bias speed; the mixed model, else the
    // low-power one after a debug line; a root takes the low-power model.
    DAX_RE_TREE_NODE parent(0x80000001u, dax_re_el(278));
    // The test annotator returns this as the body-bias speed of a hop. In a mixed tile 163 asks
    // for the mixed model, while 161, set further down, leaves the ordinary one in place.
    mz->mixed_answer = 163;
    EXPECT_EQ(run("sw_v27_mux_drv_15_6_dspf", 1, 163, &parent), "sw_v27_mux_drv_15_6_dspf_mixed");
    EXPECT_EQ(run("sw_v27_mux_drv_15_6_drv1_dspf", 1, 163, &parent), "sw_v27_mux_drv_15_6_drv1_dspf_lp");
    EXPECT_EQ(x.f.count("Missing mixed mode routing model: sw_v27_mux_drv_15_6_drv1_dspf_mixed"), 1u);
    // A mixed tile needs both ends of a hop to work out its speed. A root has no parent to look
    // at, so the answer above is not used and the low-power model is taken.
    EXPECT_EQ(run("sw_v27_mux_drv_15_6_dspf", 1, 163), "sw_v27_mux_drv_15_6_dspf_lp");
    mz->mixed_answer = 161;
    EXPECT_EQ(run("sw_v27_mux_drv_15_6_dspf", 1, 163, &parent), "sw_v27_mux_drv_15_6_dspf");
    // Buffers stay; a model without a low-power twin stops.
    EXPECT_EQ(run("sw_h32_buffer", 1, 162), "sw_h32_buffer");
    EXPECT_EQ(run("sw_v27_buffer", 1, 163, &parent), "sw_v27_buffer");
    // This model is not a buffer, so it has to have a low-power twin. The lookup adds _lp to the
    // name and stops when the engine does not know the result.
    EXPECT_INTERNAL_ERROR(run("sw_h16", 1, 162), "Missing _lp switch model.  switch_name=sw_h16_lp");
    // State 161 asks for no change, so calling the low-power lookup with it is a caller's mistake
    // and raises an error; it does not return the model unchanged.
    EXPECT_INTERNAL_ERROR(mz->get_low_power_switch_model(id("sw_h16"), 161, engine), "Unknown power state 161");

    // Loads move to low-power models only in low-power tiles.
    DAX_RE_TREE_NODE node(0x80000010u, dax_re_el(278));
    VUNE_CIRCUIT circuit(&engine);
    mz->power[0x80000020u] = 162;
    mz->power[0x80000021u] = 163;
    // The node's own tile is low-power as well. That decides the third load, whose gid of 7 has no
    // tile of its own to look up.
    mz->power[0x80000010u] = 162;
    circuit.add_load(VUNE_LOAD(0x80000020u, 0, 1, id("sw_v27_mux_drv_15_6_dspf"), VUNE_DRIVER_MODE{}));
    circuit.add_load(VUNE_LOAD(0x80000021u, 1, 2, id("sw_v27_mux_drv_15_6_dspf"), VUNE_DRIVER_MODE{}));
    circuit.add_load(VUNE_LOAD(7u, 2, 3, id("sw_v27_mux_drv_15_6_2_dspf"), VUNE_DRIVER_MODE{}));
    // This load lies in a low-power tile but has no switch model. The -1 must pass through
    // untouched, because there is no name to add a suffix to.
    circuit.add_load(VUNE_LOAD(0x80000020u, 3, 4, -1, VUNE_DRIVER_MODE{}));
    mz->modify_switch_load_models(&node, circuit);
    EXPECT_EQ(engine.get_switch_model_name(circuit.get_load(0).get_switch_model()), "sw_v27_mux_drv_15_6_dspf_lp");
    // Mixed tile 163 leaves a load as it is, unlike a driver, which could become a mixed or
    // low-power model in the same state.
    EXPECT_EQ(engine.get_switch_model_name(circuit.get_load(1).get_switch_model()), "sw_v27_mux_drv_15_6_dspf");
    // A placement gid takes the node's tile.
    EXPECT_EQ(engine.get_switch_model_name(circuit.get_load(2).get_switch_model()), "sw_v27_mux_drv_15_6_2_dspf_lp");
    EXPECT_EQ(circuit.get_load(3).get_switch_model(), -1);
}

TEST(DaxReFamilyMz, RpiInversionSkipsChildrenOfClockSelects)
{
    DAX_RE_FAMILY_FIXTURE x("MDS20");
    auto mz = x.mz();
    WAPL_CHIP* chip = x.any_chip();
    DAX_RE_TEST_TIMING_SERVICES services;
    // The inversion needs both the services, which answer the configuration-bit question, and a
    // chip. The last check below takes the chip away to show that either one missing is enough to
    // turn it off.
    mz->set_family_timing_services(&services);
    mz->set_chip(chip);
    services.rpi[0x80000005u] = true;
    // Gives the node one child of each unateness, applies the inversion, and returns the
    // children's codes as text. "210" means untouched; after an inversion the positive child, last
    // in the text, has gone from 0 to 1, which is negative.
    const auto unateness_after = [&](int parent_element, bool bit) {
        services.rpi[0x80000005u] = bit;
        DAX_RE_TREE_NODE parent(0x80000001u, dax_re_el(parent_element));
        DAX_RE_TREE_NODE node(0x80000005u, dax_re_el(1335));
        for (int u : {KRB_POS_UNATE, KRB_NEG_UNATE, KRB_NON_UNATE}) {
            auto* child = new DAX_RE_TREE_NODE(0x80000100u + static_cast<unsigned>(u), dax_re_el(278));
            child->get_transient_data().get_delays().m_unateness = u;
            node.push_child(child);
        }
        mz->apply_rpi_inversion(&node, &parent);
        std::string out;
        for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
            out += std::to_string(c->get_transient_data().get_delays().m_unateness);
        return out; // children in reverse order: non-unate, negative, positive
    };
    // The bit is set, but parents 281 and 911 already stand for the clock select, so the children
    // stay as they were. With parent 278 the bit alone decides.
    EXPECT_EQ(unateness_after(281, true), "210");
    EXPECT_EQ(unateness_after(911, true), "210");
    EXPECT_EQ(unateness_after(278, false), "210");
    EXPECT_EQ(unateness_after(278, true), "011");
    // Without a configuration-bit chip nothing is read.
    mz->set_chip(nullptr);
    // The services would still say that the bit is set. The unchanged result shows that they are
    // not consulted once the chip is gone.
    EXPECT_EQ(unateness_after(278, true), "210");
}

TEST(DaxReFamilyMz, FcdCrfDelaysAndTheCrossingMessage)
{
    DAX_RE_FAMILY_FIXTURE x("MDS20");
    auto mz = x.mz();
    DAX_RE_TEST_TIMING_SERVICES services;
    mz->set_family_timing_services(&services);
    mz->set_chip(x.any_chip());
    services.loaded = true;
    DAX_RE_ANNOTATION_PROFILER_STATS record;
    // Nodes with input ramps (children without a block slew take the node's).
    const auto ramp = [&](DAX_RE_TREE_NODE& n) {
        n.get_transient_data().get_rise_waveform()->set_linear_waveform(mz->get_vdd(), 6e-11, VUNE_TRANSITION_RISING);
        n.get_transient_data().get_fall_waveform()->set_linear_waveform(mz->get_vdd(), 6e-11, VUNE_TRANSITION_FALLING);
    };

    // Node 1542-parented pairs use the parent; equal elements are skipped
    // (but 282 and 1839 pairs are evaluated); 270 children are skipped.
    DAX_RE_TREE_NODE parent(0x80000001u, dax_re_el(1542));
    DAX_RE_TREE_NODE node(0x80000002u, dax_re_el(282));
    // push_child puts a node at the front, so the children are visited in the reverse of this
    // order: 0x80000011 first, 0x80000012 next and the 270 last. The expected calls below follow
    // that order.
    node.push_child(new DAX_RE_TREE_NODE(0x80000013u, dax_re_el(270)));
    node.push_child(new DAX_RE_TREE_NODE(0x80000012u, dax_re_el(282)));
    node.push_child(new DAX_RE_TREE_NODE(0x80000011u, dax_re_el(278)));
    ramp(node);
    mz->evaluate_fcd_crf_delay(&node, &parent, record);
    // Both calls start at gid 2147483649, which is the parent 0x80000001, although the pair's
    // first element is the node's own 282. The parent replaces the node as the arc's start and not
    // as its element.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"2147483649->2147483665 282:278",
                                                       "2147483649->2147483666 282:282"}));
    EXPECT_EQ(record.m_elem, 3489);
    const DAX_RE_TREE_NODE* first = node.get_first_child();
    // The first child got the 10 ps that the services returned. The third, the skipped 270, still
    // has its initial zero.
    EXPECT_FLOAT_EQ(first->get_transient_data().get_max_rise_delay(), 1e-11f);
    // The slew the block gave makes the child's waveforms.
    EXPECT_FALSE(first->get_transient_data().get_rise_waveform()->empty());
    EXPECT_FLOAT_EQ(first->get_next_sibling()->get_next_sibling()->get_transient_data().get_max_rise_delay(), 0.0f);

    // A 270 root and a 1839 root read no parent: no call.
    services.calls.clear();
    DAX_RE_TREE_NODE hio(0x80000003u, dax_re_el(270));
    hio.push_child(new DAX_RE_TREE_NODE(0x80000021u, dax_re_el(278)));
    ramp(hio);
    // For a 270 the arc runs from the parent into the node, so a root has no arc to ask about. The
    // same holds for the 1839 root with a child of another element.
    mz->evaluate_fcd_crf_delay(&hio, nullptr, record);
    DAX_RE_TREE_NODE crossing(0x80000004u, dax_re_el(1839));
    crossing.push_child(new DAX_RE_TREE_NODE(0x80000022u, dax_re_el(314)));
    ramp(crossing);
    mz->evaluate_fcd_crf_delay(&crossing, nullptr, record);
    EXPECT_TRUE(services.calls.empty());
    DAX_RE_TREE_NODE from_314(0x80000005u, dax_re_el(314));
    mz->evaluate_fcd_crf_delay(&hio, &from_314, record);
    // With a 314 as parent the 270 node can be evaluated. The call names the parent and the node,
    // not the node and its child.
    EXPECT_EQ(services.calls, std::vector<std::string>{"2147483653->2147483651 314:270"});

    // Crossing: only on base device 561 with its key; 87 to 114 with a
    // listed name pair; the message once per annotator.
    DAX_RE_TREE_NODE io(0x80000030u, dax_re_el(1839));
    io.push_child(new DAX_RE_TREE_NODE(0x80000031u, dax_re_el(1841)));
    // Calling the crossing step while it is switched off breaks its precondition and stops. The
    // dispatcher must therefore test the same condition before it adds the step.
    EXPECT_INTERNAL_ERROR(mz->evaluate_fcd_crf_crossing_delay(&io, nullptr, record),
                          "s_annotate_io48_dr_crossing_on_mz4_prod_for_pe && m_device_enum == DEV_DEVICE_MIRADONTE4");
    mz->set_crossing_for_test(true, static_cast<DEV_DEVICE_ENUM>(561));
    mz->names[0x80000030u] = "ref_clk0_out_btm";
    mz->names[0x80000031u] = "ref_clk0_in_tp";
    services.calls.clear();
    // Four calls are made but two count: at y 87 to 87 nothing is crossed, and at 87 to 114 both
    // repeats reach the services. The message is posted on the first of them alone.
    for (int y : {87, 114}) {
        mz->ys[0x80000030u] = 87;
        mz->ys[0x80000031u] = y;
        for (int i = 0; i < 2; ++i) mz->evaluate_fcd_crf_crossing_delay(&io, nullptr, record);
    }
    EXPECT_EQ(services.calls.size(), 2u);
    int posted = 0;
    // The comparison gives 0 or 1, so the loop counts the captured messages with this id and
    // ignores the rest.
    for (const auto& m : x.f.capture.messages) posted += m.id == 16310;
    EXPECT_EQ(posted, 1);
    mz->names[0x80000031u] = "ref_clk0_in_btm";
    // The rows still cross from 87 to 114, but this pair of names is not on the list, so no third
    // call is made.
    mz->evaluate_fcd_crf_crossing_delay(&io, nullptr, record);
    EXPECT_EQ(services.calls.size(), 2u);
    // With the crossing enabled, element 1839 gains the crossing step between its two usual ones.
    // The earlier table, built with it off, has just those two.
    EXPECT_EQ(dax_fam_steps(*mz, 7, 1839),
              "apply_rpi_inversion evaluate_fcd_crf_crossing_delay evaluate_fcd_crf_delay");
}

TEST(DaxReFamilyKz, EveryElementTakesItsRowOfSteps)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    // The liberty rows below hold for family 45. The assertion keeps the table from being checked
    // against an annotator of another family, which gives some of these elements no delay.
    ASSERT_EQ(kz->get_family_enum(), 45);
    const std::string vr = "propagate_vertical_redundancy_tax";
    const DAX_FAM_ROW rows[] = {
        {{46, 270, 291},
         "setup_initial_driver_type set_fixed_slew_waveform_if_unset simulate_delay(0) add_xtalk_delay_pushout "
         "propagate_vertical_redundancy_tax"},
        {{271, 273, 274, 276, 278, 279, 281, 286, 287, 288, 289, 2923, 2924},
         "simulate_delay(0) add_xtalk_delay_pushout propagate_vertical_redundancy_tax"},
        {{292, 293, 294, 300},
         "simulate_delay(0) add_xtalk_delay_pushout apply_vertical_redundancy_tax(5) "
         "propagate_vertical_redundancy_tax"},
        {{280}, "propagate_vertical_redundancy_tax"},
        {{267}, "evaluate_liberty_driver_delay(0)"},
        {{290}, "evaluate_liberty_driver_delay(0) propagate_vertical_redundancy_tax"},
        {{911}, "evaluate_liberty_driver_delay(1)"},
        {{302, 303, 307, 2888, 2889, 2907, 2908}, "dispatch_by_child_element"},
        {{310}, "evaluate_clock_tree_delay add_xtalk_delay_pushout"},
        {{311, 312, 315, 316, 317, 323, 318, 319, 320}, "evaluate_clock_tree_delay"},
        {{301, 322}, "add_blc_delay(0)"},
        {{314, 321, 3003, 3005, 3006, 3010}, ""},
        {{313}, "apply_rpi_inversion"},
        {{2465, 2466, 2467, 2469, 2470}, "evaluate_timing_routing_delay"},
        {{2509}, "evaluate_redundancy_chain_delay"},
        {{25, 264, 557, 643, 644, 645, 646, 648, 650, 1381, 2925, 3455}, "set_fixed_slew_waveform"},
        {{268, 1929, 1, 1000, 3488}, "set_no_delay"},
    };
    for (const auto& row : rows)
        for (int e : row.elements) EXPECT_EQ(dax_fam_steps(*kz, 7, e), row.steps) << "element " << e;
    // This number lies just past the highest element the table accepts, 3488, which takes the
    // default step. Here the dispatcher stops instead of using the default.
    EXPECT_INTERNAL_ERROR(dax_fam_steps(*kz, 7, 3489), "there shouldn't be any enum added after DEV_ELEMENT_MAX");

    // Fan-out-selected clock steps.
    kz->fanouts[7] = {312};
    EXPECT_EQ(dax_fam_steps(*kz, 7, 301), "evaluate_clock_tree_delay");
    EXPECT_EQ(dax_fam_steps(*kz, 7, 313), "evaluate_clock_tree_delay apply_rpi_inversion");
    EXPECT_EQ(dax_fam_steps(*kz, 7, 3006), "evaluate_clock_tree_delay");
    // 314 looks for a different fan-out, 315, so the entry is replaced before it is tried.
    kz->fanouts[7] = {315};
    EXPECT_EQ(dax_fam_steps(*kz, 7, 314), "evaluate_clock_tree_delay");
    // RPI switches: liberty unless all fan-ins are GLOBAL_LOCAL_SEL.
    EXPECT_EQ(dax_fam_steps(*kz, 7, 266), "evaluate_liberty_driver_delay(0)");
    // Both fan-ins are 911. With no fan-ins at all the same element took its liberty step, so an
    // empty list does not count as all of them matching.
    kz->fanins[7] = {911, 911};
    EXPECT_EQ(dax_fam_steps(*kz, 7, 266), "set_no_delay");

    // The netlist flag drops every pushout.
    kz->set_kz_netlist_flag(true);
    // Gid 7 still has its fan-in and fan-out entries, but neither 310 nor 278 looks at them.
    // Compared with the table, just the crosstalk step is gone and the order of the rest is kept.
    EXPECT_EQ(dax_fam_steps(*kz, 7, 310), "evaluate_clock_tree_delay");
    EXPECT_EQ(dax_fam_steps(*kz, 7, 278), "simulate_delay(0) propagate_vertical_redundancy_tax");

    // Keys switch the liberty steps off.
    x.f.set("dax_enable_liberty_based_res", "off");
    auto off = x.kz();
    // With the key off, 290 also loses its redundancy step: the whole row becomes set_no_delay,
    // not just the liberty part of it.
    for (int e : {266, 267, 290, 911}) EXPECT_EQ(dax_fam_steps(*off, 7, e), "set_no_delay") << e;
}

TEST(DaxReFamilyKz, OtherFamiliesGetNoLibertyDelayAfterOneBanner)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    // The banner is printed once per process, so its flag and the warning records are cleared
    // before the annotator of the other family is used.
    DAX_RE_KZ_TEST_ANNOTATOR::reset_banners_for_test();
    gen_reset_hack_warnings_for_test();
    auto kz = x.kz(25);
    ASSERT_EQ(kz->get_family_enum(), 25);
    // Three rounds over three elements give nine chances to print. The counts below show that the
    // repeats stay silent.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dax_fam_steps(*kz, 7, 266), "set_no_delay");
        EXPECT_EQ(dax_fam_steps(*kz, 7, 267), "set_no_delay");
        EXPECT_EQ(dax_fam_steps(*kz, 7, 911), "set_no_delay");
    }
    EXPECT_EQ(x.f.count("Description: Disable Drumwellis RPI annotation."), 1u);
    EXPECT_EQ(x.f.count("tracked by case 531546"), 3u);
    // The family rule covers 266, 267 and 911. Element 290 keeps its liberty step in this family
    // too.
    EXPECT_EQ(dax_fam_steps(*kz, 7, 290), "evaluate_liberty_driver_delay(0) propagate_vertical_redundancy_tax");
    x.f.set("dax_force_rw_liberty_re_annotation", "on");
    // The key overrides the family rule but not the fan-in rule: once a 911 feeds the element, it
    // again gets no delay.
    auto forced = x.kz(25);
    EXPECT_EQ(dax_fam_steps(*forced, 7, 266), "evaluate_liberty_driver_delay(0)");
    forced->fanins[7] = {911};
    EXPECT_EQ(dax_fam_steps(*forced, 7, 266), "set_no_delay");
}

TEST(DaxReFamilyKz, BlockPortFlowsFromNamesAndFanins)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    // In an error row the steps field holds the text of the expected internal error. A port name
    // that no rule knows must stop, because silently giving it no delay would hide a missing rule.
    struct CASE {
        int element;
        const char* name;
        std::vector<int> fanins;
        const char* steps; // or an internal error text
        bool error;
    } cases[] = {
        {282, "LAB_LEIM[3]", {281, 281}, "set_no_delay", false},
        {282, "LAB_LEIM[3]", {278}, "simulate_delay(0)", false},
        {282, "lab_lut6out", {}, "setup_initial_driver_type simulate_delay(0) add_xtalk_delay_pushout", false},
        {282, "lab_qoth", {}, "simulate_delay(0)", false},
        {282, "b_labncc", {}, "evaluate_redundancy_chain_delay", false},
        {282, "t_mlabncc", {}, "", false},
        {282, "rowclk_buf", {}, "set_no_delay", false},
        {282, "utplclkout_ale", {}, "set_no_delay", false},
        {282, "utplclk0", {}, "set_no_delay", false},
        {282, "lab_clk", {310}, "set_no_delay", false},
        {282, "lab_data", {}, "Korvel core flow does not support LAB port: lab_data", true},
        {283, "MACOUT[1]", {},
         "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(1) add_xtalk_delay_pushout", false},
        {283, "dsp_b_chain", {}, "evaluate_redundancy_chain_delay", false},
        {283, "dsp_t_cascade", {}, "", false},
        {283, "clkmx", {}, "set_no_delay", false},
        {283, "dsp_ax", {}, "Korvel core flow does not support DSP port: dsp_ax", true},
        {284, "leim", {}, "simulate_delay(0)", false},
        {284, "clkmx", {}, "set_no_delay apply_rpi_inversion", false},
        {284, "dout[2]", {},
         "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(1) add_xtalk_delay_pushout", false},
        {284, "din", {}, "Korvel core flow does not support ZELT port: din", true},
        {285, "x", {},
         "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(0) add_xtalk_delay_pushout", false},
        {285, "x", {1905, 3445},
         "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(0) add_xtalk_delay_pushout", false},
        {285, "x", {281}, "set_no_delay", false},
        {285, "x", {278}, "set_gou_delay_only", false},
    };
    // Gid 9 is reused with a new name and new fan-ins each time. LAB_LEIM[3] shows both inputs at
    // work: fed by 281s it gets no delay, fed by a 278 it is simulated.
    for (const auto& c : cases) {
        kz->names[9] = c.name;
        kz->fanins[9] = c.fanins;
        if (c.error)
            EXPECT_INTERNAL_ERROR(dax_fam_steps(*kz, 9, c.element), c.steps);
        else
            EXPECT_EQ(dax_fam_steps(*kz, 9, c.element), c.steps) << c.element << " " << c.name;
    }
    // 285 with parasitic data of its own is simulated.
    kz->dspf_gids = {9};
    kz->fanins[9] = {278};
    EXPECT_EQ(dax_fam_steps(*kz, 9, 285), "simulate_delay(0)");
    for (int flow : {8, 9, 19, -1}) {
        // Numbers without a step list stop here as well. Note that 8 and 9 are valid flows in the
        // MZ annotator, so flow numbers cannot be carried from one family to the other.
        DAX_RE_RECORDING_VISITOR v;
        EXPECT_INTERNAL_ERROR(kz->run_flow(flow, v), "Shouldn't fall thru");
    }
}

TEST(DaxReFamilyKz, DispatchByTheFirstChildsElement)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    DAX_RE_TREE_NODE parent(1, dax_re_el(301));
    // Builds a 302 node with a single child of the given element and returns the steps chosen for
    // it. A child element of 0 stands for a node without children.
    const auto steps = [&](int child_element, const DAX_RE_TREE_NODE* p = nullptr) {
        DAX_RE_TREE_NODE node(0x80000040u, dax_re_el(302));
        if (child_element != 0) node.push_child(new DAX_RE_TREE_NODE(0x80000041u, dax_re_el(child_element)));
        DAX_RE_RECORDING_VISITOR v;
        kz->dispatch_by_child_element(&node, p, v);
        return v.text();
    };
    // The child's element decides how the node is treated. A 292 brings the full set of driver
    // steps, with the redundancy tax placed after the simulation because it is applied to a delay
    // that must already exist.
    EXPECT_EQ(steps(292, &parent),
              "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(0) apply_vertical_redundancy_tax(5) "
              "add_xtalk_delay_pushout");
    // The redundancy scheme is set before the 643 case, whose tax argument is 2, where the 292
    // case had 5.
    kz->set_redtax_scheme_for_test(3);
    EXPECT_EQ(steps(643, &parent),
              "set_fixed_slew_waveform setup_initial_driver_type simulate_delay(0) apply_vertical_redundancy_tax(2) "
              "add_xtalk_delay_pushout");
    EXPECT_EQ(steps(315, &parent), "evaluate_clock_tree_delay");
    EXPECT_EQ(steps(2891, &parent), "set_no_delay");
    // A node without children has nothing to be chosen by and gets no delay. That holds as long as
    // it has no parasitic net of its own; with one, as set up next, the same call stops.
    EXPECT_EQ(steps(0, &parent), "set_no_delay");
    kz->dspf_gids = {0x80000040u};
    EXPECT_INTERNAL_ERROR(steps(0, &parent), "!m_dspf_wrapper->get_dspf_net(node->get_gid())");
    // The steps for a 292 child need the parent, so a root stops here even though its child is
    // known.
    EXPECT_INTERNAL_ERROR(steps(292), "parent_node != NULL");
}

TEST(DaxReFamilyKz, LibertyRes)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    // 10: RPI with a fan-in and a fan-out; 20: MPFE_H_IN -> 21 MPFE_H_OUT.
    kz->elements = {{10, 266}, {11, 278}, {12, 278}, {20, 290}, {21, 291}, {22, 278}, {23, 278},
                    {24, 278}, {25, 278}, {26, 278}, {30, 278}};
    kz->fanin_gids = {{10, {11}}, {20, {11}}, {11, {30}}};
    kz->fanout_gids = {{10, {12}}, {20, {21}}, {21, {22}}};
    EXPECT_TRUE(kz->is_liberty_re(10));
    EXPECT_FALSE(kz->is_liberty_re(11));
    // MPFE_H_OUT leading into one dangling RE: false; into a used one: true.
    EXPECT_FALSE(kz->is_liberty_re(20));
    kz->fanout_gids[22] = {23};
    EXPECT_TRUE(kz->is_liberty_re(20));
    kz->fanout_gids.erase(22);
    // With 22 at the end of the line again, a second fan-out makes the dangling case ambiguous,
    // and the query stops instead of picking one of them.
    kz->fanout_gids[21] = {22, 24};
    EXPECT_INTERNAL_ERROR(kz->is_liberty_re(20), "Expected only 1 fanout from MPFE_H_OUT GIDs that lead to dangling "
                                                 "REs, but found multiple for ");
    // The single fan-out of 20 is checked on the way to 21. A second one stops the query, and so
    // does one whose element is not 291, such as 26 below.
    kz->fanout_gids[20] = {21, 25};
    EXPECT_INTERNAL_ERROR(kz->is_liberty_re(20), "Expected only 1 fanout for MPFE_H_IN REs, but found multiple for ");
    kz->fanout_gids[20] = {26};
    EXPECT_INTERNAL_ERROR(kz->is_liberty_re(20), "after MPFE_H_IN, but only expect to find MPFE_H_OUT");
    // The first fan-in without fan-ins of its own: false.
    kz->fanout_gids[20] = {21};
    // Gid 21 still has the two fan-outs that raised an error earlier. The plain false shows that
    // the fan-in is tested first and ends the query before the fan-outs are counted.
    kz->fanin_gids.erase(11);
    EXPECT_FALSE(kz->is_liberty_re(20));
    x.f.set("dax_expose_liberty_res_to_gou", "off");
    EXPECT_FALSE(x.kz()->is_liberty_re(10));
}

TEST(DaxReFamilyKz, PrAbleClockEdgesAreComputedOncePerSubtree)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    DAX_RE_TREE_NODE spine(0x80000050u, dax_re_el(310));
    auto* wire = new DAX_RE_TREE_NODE(0x80000051u, dax_re_el(278));
    auto* sink_a = new DAX_RE_TREE_NODE(5, dax_re_el(557));
    auto* sink_b = new DAX_RE_TREE_NODE(6, dax_re_el(557));
    // The pointer serves purely as an identity that can be found in pr_able_iterms. It does not
    // point to a real terminal, so nothing in this test may read through it.
    sink_a->set_destination(reinterpret_cast<KRB_ATOM_ITERM*>(sink_a));
    sink_b->set_destination(reinterpret_cast<KRB_ATOM_ITERM*>(sink_b));
    wire->push_child(sink_a);
    wire->push_child(sink_b);
    spine.push_child(wire);
    kz->pr_able_iterms = {sink_a, sink_b};
    EXPECT_TRUE(kz->is_clock_edge_pr_able(&spine, wire));
    // One partition query per sink. The second call leaves the count at two, so the answer for the
    // subtree was kept and reused.
    EXPECT_EQ(kz->partition_queries, 2);
    EXPECT_TRUE(kz->is_clock_edge_pr_able(&spine, wire));
    EXPECT_EQ(kz->partition_queries, 2);
    DAX_RE_TREE_NODE other(0x80000052u, dax_re_el(278));
    // The subtree below the wire is still PR-able, but the edge starts at a 278 and not at a clock
    // element such as 310 or 311, so it does not qualify.
    EXPECT_FALSE(kz->is_clock_edge_pr_able(&other, wire));
    // One sink outside stops the walk there.
    DAX_RE_TREE_NODE spine2(0x80000053u, dax_re_el(311));
    auto* wire2 = new DAX_RE_TREE_NODE(0x80000054u, dax_re_el(278));
    auto* in = new DAX_RE_TREE_NODE(7, dax_re_el(557));
    auto* out = new DAX_RE_TREE_NODE(8, dax_re_el(557));
    in->set_destination(reinterpret_cast<KRB_ATOM_ITERM*>(in));
    out->set_destination(reinterpret_cast<KRB_ATOM_ITERM*>(out));
    wire2->push_child(in);
    // Pushing this sink last puts it at the front of the list. The walk meets it first, finds it
    // outside and never asks about the other, hence a count of one.
    wire2->push_child(out); // first in list order
    spine2.push_child(wire2);
    kz->pr_able_iterms = {in};
    // The counter is cleared so that it covers the second tree alone; the first tree left it at
    // two.
    kz->partition_queries = 0;
    EXPECT_FALSE(kz->is_clock_edge_pr_able(&spine2, wire2));
    EXPECT_EQ(kz->partition_queries, 1);
    // A null node is refused with an internal error. It does not count as an empty subtree, which
    // could otherwise pass as PR-able.
    EXPECT_INTERNAL_ERROR(kz->get_subtree_pr_able(nullptr), "node != nullptr");
}

// Over each part's own routing graph: every element kind's routing elements
// take their family's steps without a stop, every wire kind gets a delay
// step, and so does every element that drives another (the step gives its
// fan-outs their delays), except the kinds below.
TEST(DaxReFamily, ClassifierWalkOverEachPartsRoutingGraph)
{
    // Wire muxes (280): the wire a mux feeds is simulated with the mux as
    // its driver. KVS10's UIB output to its memory stacks (2864), the
    // outputs of its 3 V input buffers and the AIB's receive and DOUT_T
    // elements behind them (3102, 265, 3105) have no step in the family
    // tables.
    const std::map<std::string, std::set<int>> without_step = {{"KVS10", {280, 2864, 3102, 265, 3105}},
                                                               {"MDS20", {280}}};
    // The texts must match the recorder's output exactly, arguments included. A delay step added
    // to a family table has to be listed here too, or the elements that rely on it will be
    // reported as having none.
    static const std::set<std::string> delay_steps = {
        "simulate_delay(0)", "simulate_delay(1)", "evaluate_liberty_driver_delay(0)",
        "evaluate_liberty_driver_delay(1)", "add_blc_delay(0)", "add_blc_delay(1)", "evaluate_fcd_crf_delay",
        "evaluate_clock_tree_delay", "evaluate_timing_routing_delay", "evaluate_redundancy_chain_delay",
        "dispatch_by_child_element", "set_gou_delay_only", "evaluate_fcd_crf_crossing_delay"};
    for (const char* part : {"KVS10", "MDS20"}) {
        DAX_RE_FAMILY_FIXTURE x(part);
        // The annotator comes from the real factory, chosen by the family of the current device,
        // so this walk covers the dispatch that production code uses and not a test subclass.
        std::unique_ptr<DAX_RE_TREE_ANNOTATOR> annotator(DAX_RE_TREE_ANNOTATOR::create(
            YUST_UTILITY::get_current_device()->get_family_enum(), x.f.chip, x.f.model(DAT_SLOW_MODEL), x.f.cmp,
            nullptr, false, false, false));
        const MOLP_ROUTE_INFO* info = annotator->get_molp_route_info();
        ASSERT_NE(info, nullptr);
        int wires = 0;
        for (MOLP_ELEMENT kind : info->get_element_kinds()) {
            int seen = 0;
            for (MOLP_GID gid : info->gids(kind)) {
                // At most 64 gids of a kind are tried. Gids of one kind can differ in name and
                // neighbours, which is why one is not enough, while a full walk of a device would
                // take too long.
                if (++seen > 64) break;
                // A new classifier for each gid, so that a flag raised by one element cannot make
                // the next one pass.
                DAX_RE_TREE_VISITOR_CLASSIFIER classifier;
                // The text of an internal error is caught and reported with the gid's name, and
                // the walk then goes on. One run thus shows all the kinds in the sample that stop.
                const std::string error = dax_test_internal_error(
                    [&] { annotator->accept(gid, static_cast<DEV_ELEMENT_ENUM>(kind), classifier); }, "");
                EXPECT_EQ(error, "") << part << " element " << kind << " gid " << info->get_name(gid);
                // An element with fan-outs has to give them a delay; one without any has nothing
                // to hand on. Kinds in the exception table are left out of this check but not of
                // the others.
                if (info->begin_fanout_gids(gid) != info->end_fanout_gids(gid) &&
                    without_step.at(part).count(static_cast<int>(kind)) == 0) {
                    DAX_RE_RECORDING_VISITOR recorder;
                    // The result is dropped because the classifier pass above has already reported
                    // any error. Steps recorded before a stop are still examined.
                    dax_test_internal_error(
                        [&] { annotator->accept(gid, static_cast<DEV_ELEMENT_ENUM>(kind), recorder); }, "");
                    bool delay_step = false;
                    for (const std::string& step : recorder.steps) delay_step |= delay_steps.count(step) != 0;
                    EXPECT_TRUE(delay_step) << part << " element " << kind << " " << info->get_name(gid)
                                            << " drives others but takes: " << recorder.text();
                }
                // Kinds the device's element table lacks have no descriptor.
                if (annotator->get_family_info_manager().get_basic_info()->get_element_by_enum(
                        static_cast<DEV_ELEMENT_ENUM>(kind)) == nullptr)
                    continue;
                // The stricter check below is meant for wires. For other elements it is enough
                // that they did not stop and, when they drive something, that they took a delay
                // step.
                if (!annotator->is_wire_re(gid)) continue;
                ++wires;
                EXPECT_TRUE(classifier.m_simulated || classifier.m_liberty_driver || classifier.m_blc_delay ||
                            classifier.m_other_family_step)
                    << part << " wire element " << kind;
            }
        }
        // Guards against an empty walk: if no wire were found, the checks inside the loop would
        // pass without having tested anything.
        EXPECT_GT(wires, 0) << part;
    }
}

// The routing-to-block mapping as a table: the instance and output port of
// each (parent, gid) step, each step through a middle element and each
// MPFE pair.
struct DAX_RE_BINNING_ROUTING final : J4H4_IROUTING {
    using STEP = std::tuple<MOLP_GID, MOLP_GID, MOLP_GID>;
    // All three tables share one key type. The two-gid queries fill the third place with 0, and a
    // test that adds an entry must do the same or the lookup will miss.
    std::map<STEP, std::pair<int, std::string>> steps, through, mpfe;
    // Returns the instance and sets the output port on a hit. A miss gives -1 and leaves the port
    // text as the caller passed it, which is how the tests provoke the invalid-instance error.
    static int answer(const std::map<STEP, std::pair<int, std::string>>& table, const STEP& key, std::string& out)
    {
        const auto it = table.find(key);
        if (it == table.end()) return -1;
        out = it->second.second;
        return it->second.first;
    }
    void set_connection(WAPL_CHIP&, MOLP_GID, MOLP_GID) const override {}
    int get_instance_and_ports(MOLP_GID d, MOLP_GID g, std::string&, std::string& out) const override
    {
        return answer(steps, {d, g, 0}, out);
    }
    int get_instance_and_ports_through(MOLP_GID d, MOLP_GID m, MOLP_GID c, std::string&, std::string& out) const override
    {
        return answer(through, {d, m, c}, out);
    }
    int get_mpfe_instance_and_ports(MOLP_GID g, MOLP_GID o, std::string&, std::string& out) const override
    {
        return answer(mpfe, {g, o, 0}, out);
    }
    int get_instance_index(MOLP_GID) const override { return -1; }
};

// The liberty model bin of each kind of liberty RE: the implementing
// instance's type, its top instance's type and the output port, found
// directly, through a GLOBAL_LOCAL_SEL's RPI child or as an MPFE pair.
TEST(DaxReFamilyKz, LibertyReBinningInfo)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    auto kz = x.kz();
    DAX_RE_BINNING_ROUTING routing;
    using TRIPLE = DAX_RE_TREE_ANNOTATOR::BINNING_INFO;
    // The missing parts are reported in a fixed order: the routing first, then the chip. Each is
    // supplied just after its own error has been seen.
    EXPECT_INTERNAL_ERROR(kz->get_liberty_re_binning_info(0x80000010u), "m_j4h4_routing");
    kz->set_j4h4_routing(&routing);
    EXPECT_INTERNAL_ERROR(kz->get_liberty_re_binning_info(0x80000010u), "m_base_wapl_chip");
    kz->set_chip(x.any_chip());
    const WAPL_DEVICE& device = *x.any_chip()->get_device();
    const int top = device.get_top_level_instance_ids().front();
    const std::vector<int> children = device.get_tree().get_children(top);
    ASSERT_FALSE(children.empty());
    // An instance below the top one is used so that the triple has to hold two separate lookups:
    // the type of the instance itself and that of the top instance above it.
    const int inner = children.front();
    const BLIX inner_type = device.get_intent_instance(inner).get_type();
    const BLIX top_type = device.get_intent_instance(top).get_type();
    const BLIX out = BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>::use("rout").symbol();

    // 0x..10 RPI fed by 0x..11; 0x..20 GLOBAL_LOCAL_SEL -> 0x..21 RPI;
    // 0x..30 MPFE_H_IN -> 0x..31 MPFE_H_OUT.
    const unsigned rpi = 0x80000010u, wire = 0x80000011u, sel = 0x80000020u, sel_rpi = 0x80000021u;
    const unsigned mpfe_in = 0x80000030u, mpfe_out = 0x80000031u;
    kz->elements = {{rpi, 266}, {wire, 278}, {sel, 911}, {sel_rpi, 266}, {mpfe_in, 290}, {mpfe_out, 291}};
    // The select and its RPI child are linked in both directions, because the query goes down from
    // the select to the child and also up from the child to see what feeds it.
    kz->fanin_gids = {{rpi, {wire}}, {sel, {wire}}, {sel_rpi, {sel}}, {mpfe_in, {wire}}};
    kz->fanout_gids = {{sel, {sel_rpi}}, {mpfe_in, {mpfe_out}}};
    // The key is the fan-in followed by the element, so the direct case finds the instance from
    // the step that enters the RPI.
    routing.steps[{wire, rpi, 0}] = {inner, "rout"};
    EXPECT_EQ(kz->get_liberty_re_binning_info(rpi), TRIPLE(inner_type, top_type, out)) << "direct";
    // This entry names the top instance itself, so both types in the expected triple are the same.
    // It also tells this way apart from the direct one, which gave the inner type.
    routing.through[{wire, sel, sel_rpi}] = {top, "rout"};
    EXPECT_EQ(kz->get_liberty_re_binning_info(sel), TRIPLE(top_type, top_type, out)) << "through its RPI child";
    // The select in front already accounts for this RPI, so the query answers with an empty
    // triple. That is a valid result and not an error.
    EXPECT_EQ(kz->get_liberty_re_binning_info(sel_rpi), TRIPLE()) << "an RPI behind a GLOBAL_LOCAL_SEL";
    routing.mpfe[{mpfe_in, mpfe_out, 0}] = {inner, "rout"};
    EXPECT_EQ(kz->get_liberty_re_binning_info(mpfe_in), TRIPLE(inner_type, top_type, out)) << "MPFE pair";

    // The errors of each way.
    EXPECT_INTERNAL_ERROR(kz->get_liberty_re_binning_info(0x10u), "molp_is_router_id(gid)");
    EXPECT_INTERNAL_ERROR(kz->get_liberty_re_binning_info(wire), "with no fanin.");
    routing.steps.clear();
    // With the table emptied the lookup gives -1. The next entry has a good instance but an empty
    // port name, which gets past this check and fails at the port.
    EXPECT_INTERNAL_ERROR(kz->get_liberty_re_binning_info(rpi), "Found invalid instance ID when trying to get the WAPL "
                                                                 "instance given these GIDs:");
    routing.steps[{wire, rpi, 0}] = {inner, ""};
    EXPECT_INTERNAL_ERROR(kz->get_liberty_re_binning_info(rpi), "!out_port.is_null()");
    // The pair is found by its elements, so a successor that is no longer a 291 stops the query
    // although the mpfe table still has the entry.
    kz->elements[mpfe_out] = 278;
    EXPECT_INTERNAL_ERROR(kz->get_liberty_re_binning_info(mpfe_in),
                          "Expected child of MPFE_H_IN to be MPFE_H_OUT, but instead found ");
    kz->elements[mpfe_out] = 291;
    // The element is right again but the table is empty, so the lookup gives -1 and the error
    // comes from the instance having no device.
    routing.mpfe.clear();
    EXPECT_INTERNAL_ERROR(kz->get_liberty_re_binning_info(mpfe_in), "bcm_instance.get_device()");
}

// The routing annotator hands the physical timing interface's family
// services to the annotator of every corner: a KZ annotator's RPI question
// reaches them (with fixed delays the inversion does not wait for liberty
// routing), and without them no child is inverted.
TEST(DaxReFamilyKz, TheRoutingAnnotatorHandsEveryCornerTheTimingServices)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    x.f.set("dax_use_fixed_routing_delays", "on");
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(x.any_chip(), nullptr, nullptr));
    // Destroys the singleton on each way out of the test, including an early return from a failed
    // assertion. The routing annotator is declared later and so goes before the bundle does.
    struct BUNDLE_OFF {
        ~BUNDLE_OFF() { WAPL_BUNDLE_SINGLETON::destroy_instance(); }
    } bundle_off;
    const ROZ_TIMING_MODEL slow = x.f.model(DAT_SLOW_MODEL);
    // The second model has a different part name, which makes it a corner of its own. One corner
    // would not show whether the services reach them all.
    DAX_RE_ROUTING_ANNOTATOR routing(YUST_UTILITY::get_current_device()->get_family_enum(), x.f.chip,
                                     {slow, ROZ_TIMING_MODEL(DAT_SLOW_MODEL, slow.get_part() + "_second")}, x.f.cmp,
                                     DAX_ROUTING_ANNOTATOR::FLAGS());
    ASSERT_EQ(routing.get_num_corners(), 2u);
    DAX_RE_TEST_TIMING_SERVICES services;
    services.rpi[0x80000005u] = true;
    // Asks one question of an annotator: does a positive-unate child turn negative under this
    // node? The parent is a plain 278, so no parent rule can block the inversion.
    const auto inverted = [](DAX_RE_TREE_ANNOTATOR& annotator) {
        DAX_RE_TREE_NODE parent(0x80000001u, dax_re_el(278));
        DAX_RE_TREE_NODE node(0x80000005u, dax_re_el(313));
        auto* child = new DAX_RE_TREE_NODE(0x80000100u, dax_re_el(278));
        child->get_transient_data().get_delays().m_unateness = KRB_POS_UNATE;
        node.push_child(child);
        annotator.apply_rpi_inversion(&node, &parent);
        return child->get_transient_data().get_delays().m_unateness == KRB_NEG_UNATE;
    };
    for (std::size_t corner = 0; corner < 2; ++corner) {
        // A missing chip would prevent the inversion too. Ruling that out first means the false
        // result below can be put down to the missing services.
        ASSERT_NE(routing.get_tree_annotator(corner).get_wapl_chip(), nullptr);
        EXPECT_FALSE(inverted(routing.get_tree_annotator(corner))) << "no services yet, corner " << corner;
    }
    routing.set_family_timing_services(&services);
    for (std::size_t corner = 0; corner < 2; ++corner)
        EXPECT_TRUE(inverted(routing.get_tree_annotator(corner))) << "corner " << corner;
    // Passing null detaches the services again. They are a local object declared after the routing
    // annotator and are destroyed before it, so no pointer to them should be left behind.
    routing.set_family_timing_services(nullptr);
    EXPECT_FALSE(inverted(routing.get_tree_annotator(0)));
}

TEST(DaxReFamilyKz, RpiInversionWhileLibertyAnnotationIsActiveOnlyBeforeRouting)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    DAX_RE_TEST_TIMING_SERVICES services;
    services.rpi[0x80000005u] = true;
    ROZ_RE_HOP_MANAGER manager;
    // Inverted children as text (list order: non-unate, negative, positive
    // before the call).
    const auto after = [&](DAX_RE_KZ_TEST_ANNOTATOR& kz, int parent_element) {
        DAX_RE_TREE_NODE parent(0x80000001u, dax_re_el(parent_element));
        DAX_RE_TREE_NODE node(0x80000005u, dax_re_el(313));
        for (int u : {KRB_POS_UNATE, KRB_NEG_UNATE, KRB_NON_UNATE}) {
            auto* child = new DAX_RE_TREE_NODE(0x80000100u + static_cast<unsigned>(u), dax_re_el(278));
            child->get_transient_data().get_delays().m_unateness = u;
            node.push_child(child);
        }
        kz.apply_rpi_inversion(&node, &parent);
        std::string out;
        for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
            out += std::to_string(c->get_transient_data().get_delays().m_unateness);
        return out;
    };
    auto kz = x.kz();
    kz->set_family_timing_services(&services);
    kz->set_chip(x.any_chip());
    // Fixed delays would turn liberty annotation off, and with it the limits tested next, so they
    // are switched off first.
    kz->set_use_fixed_routing_delays_for_test(false);
    // Family 45 with liberty RPI annotation: only before routing, and not
    // under an RPI, clock-select or redundancy parent.
    EXPECT_EQ(after(*kz, 278), "210") << "no hop manager";
    kz->set_re_manager_for_test(&manager);
    // A new hop manager is not in the pre-route state, so having one changes nothing until that
    // state is set.
    EXPECT_EQ(after(*kz, 278), "210") << "routed hops";
    manager.set_pre_route(true);
    EXPECT_EQ(after(*kz, 278), "011");
    // The state is still pre-route, in which parent 278 led to an inversion, so these three
    // results come from the parent's element alone.
    for (int p : {266, 268, 2509}) EXPECT_EQ(after(*kz, p), "210") << p;
    // Fixed delays or another family: liberty annotation is not active and
    // the inversion always runs.
    kz->set_use_fixed_routing_delays_for_test(true);
    manager.set_pre_route(false);
    // Both limits are broken at once, with routed hops and an RPI as parent, and the children are
    // still inverted. With fixed delays neither limit is looked at.
    EXPECT_EQ(after(*kz, 266), "011");
    auto other = x.kz(25);
    other->set_family_timing_services(&services);
    other->set_chip(x.any_chip());
    // This annotator has no hop manager and a redundancy element as parent. Either one would block
    // the inversion in family 45 with liberty annotation active.
    EXPECT_EQ(after(*other, 2509), "011");
    services.rpi[0x80000005u] = false;
    // The bit still decides in the end: where no other limit applies, a cleared bit leaves the
    // children as they are.
    EXPECT_EQ(after(*other, 278), "210");
    kz->set_re_manager_for_test(nullptr);
}
