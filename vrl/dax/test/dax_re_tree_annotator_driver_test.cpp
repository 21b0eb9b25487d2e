// Driver types, input waveforms, the RC slew cache and the scaling and
// derating of routing delays in the routing-element annotator.
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/test/dax_re_annotator_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_vune/vune_engine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// An annotator whose parasitic nets are the test's and whose scale
// factors the test sets.
struct DAX_RE_DRIVER_ANNOTATOR : DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ> {
    using DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ>::DAX_RE_SCALES_VIEW;

    // A gid without an entry gives a default net, which is how the tests reach the errors for
    // missing parasitic data.
    DSPF_NET get_dspf_net_of_gid(std::uint32_t gid) const override
    {
        auto it = nets.find(gid);
        return it == nets.end() ? DSPF_NET() : it->second;
    }
    bool re_uses_clock_min_scaling(DEV_ELEMENT_ENUM element) const override
    {
        return static_cast<int>(element) == clock_element;
    }

    std::map<std::uint32_t, DSPF_NET> nets;
    // The default matches none of the elements used here, so the clock factor stays out until a
    // test names an element.
    int clock_element = -1;
};

// A net with data of the gid.
DSPF_NET dax_re_driver_net(std::uint32_t gid)
{
    // The network has nodes but no resistors or capacitors: the driver type tests use just the
    // drivers and matched loads they add to the net.
    auto network = std::make_shared<VUNE_RC_NETWORK>();
    network->num_nodes = 4;
    return DSPF_NET(network, gid);
}

// A sink keeping the slews it is given.
struct DAX_RE_SLEW_SINK : DAX_RE_DELAY_SINK {
    void store_hop_delays(int, const ROZ_RE_HOP&, KRB_UNATENESS_ENUM, const KEVO_DETAILED_TIMING_GRAPH&) override {}
    void reached_iterm(const ROZ_RE_HOP&, KRB_ATOM_ITERM*) override {}
    void set_slew(int hop, const ROZ_SLEW& slew) override
    {
        // Counts each store, even of an equal value, so a test can tell a skipped store from a
        // repeated one. Tests that write into slews directly leave the count alone.
        slews[hop] = slew;
        ++sets;
    }
    ROZ_SLEW get_slew(int hop) override
    {
        auto it = slews.find(hop);
        return it == slews.end() ? ROZ_SLEW() : it->second;
    }
    std::map<int, ROZ_SLEW> slews;
    int sets = 0;
};

DEV_ELEMENT_ENUM dax_re_el(int element) { return static_cast<DEV_ELEMENT_ENUM>(element); }

// A recording piece of four delays.
DAX_RE_DELAYS dax_re_recording(float mr, float mf, float nr, float nf)
{
    DAX_RE_DELAYS d(mr, mf, nr, nf);
    // The arc turns recording on and starts the path with the label WIRE. Each scaling step that
    // takes effect then appends its own label, which dax_re_labels reads back.
    d.set_detailed_arc("WIRE", "n", ROZ_SLEW(), ROZ_SLEW(), 0, 0);
    return d;
}

// The four delays (max rise, max fall, min rise, min fall).
void dax_re_expect_delays(const DAX_RE_DELAYS& d, float mr, float mf, float nr, float nf, const char* what)
{
    EXPECT_FLOAT_EQ(d.m_max_rise, mr) << what;
    EXPECT_FLOAT_EQ(d.m_max_fall, mf) << what;
    EXPECT_FLOAT_EQ(d.m_min_rise, nr) << what;
    EXPECT_FLOAT_EQ(d.m_min_fall, nf) << what;
}

std::vector<std::string> dax_re_labels(const DAX_RE_DELAYS& d)
{
    std::vector<std::string> out;
    // A piece that does not record gives an empty list; the check comes first because the next
    // line reads path 0 without asking whether there is one.
    if (!d.is_recording()) return out;
    for (const auto& step : d.m_graph.get_paths()[0].m_steps) out.push_back(step.m_arc.m_label);
    return out;
}

// A routing element of the KVS10 graph with at least `fanouts` fan-outs.
const MOLP_ROUTE_ELEMENT* dax_re_element_with_fanouts(const MOLP_ROUTE_INFO* info, int fanouts, MOLP_GID& gid)
{
    // Returns the first match in graph order and writes gid just on a match, so callers must check
    // the pointer before they use the gid.
    for (MOLP_ELEMENT kind : info->get_element_kinds())
        for (MOLP_GID g : info->gids(kind)) {
            const MOLP_ROUTE_ELEMENT* e = info->get_route_element(g);
            if (e != nullptr && e->get_fanout_size_incl_purely_redundant_edges() >= fanouts) {
                gid = g;
                return e;
            }
        }
    return nullptr;
}

} // namespace

TEST(DaxReDriverTypes, RootDriverAndWireMuxPropagation)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_DRIVER_ANNOTATOR a(x.args());
    const VUNE_ENGINE& engine = *a.get_vune_engine();
    const short base = engine.get_switch_model_id("sw_kz_wm_v16");
    // The model id is stored into nets and nodes throughout the test, so an unknown name, reported
    // as -1, ends it here.
    ASSERT_NE(base, -1);

    // The root: exactly one possible driver.
    DAX_RE_TREE_NODE root(0x80000001u, DEV_ELEMENT_LAB);
    // The root has no net yet, so the check on the net itself fires before drivers are counted.
    EXPECT_EQ(dax_test_internal_error([&] { a.setup_initial_driver_type(&root); }), "dspf_net");
    DSPF_NET two = dax_re_driver_net(root.get_gid());
    two.add_driver(0, base);
    // The two drivers have different model ids, so there is no single type to give the root.
    two.add_driver(1, static_cast<short>(base + 1));
    a.nets[root.get_gid()] = two;
    EXPECT_EQ(dax_test_internal_error([&] { a.setup_initial_driver_type(&root); }),
              "Expecting a single possible driver type but found more.");
    DSPF_NET one = dax_re_driver_net(root.get_gid());
    one.add_driver(0, base);
    a.nets[root.get_gid()] = one;
    a.setup_initial_driver_type(&root);
    EXPECT_EQ(root.get_transient_data().get_driver_switch_model_id(), base);

    // A multiplexer of the graph: its children take their loads' models.
    MOLP_GID gid = 0;
    const MOLP_ROUTE_ELEMENT* e = dax_re_element_with_fanouts(a.get_molp_route_info(), 2, gid);
    ASSERT_NE(e, nullptr);
    const int v = a.get_wm_model_map().get_vyy_element();
    const int h = a.get_wm_model_map().get_hxx_element();
    DAX_RE_TREE_NODE parent(0x80000002u, DEV_ELEMENT_LAB);
    auto* mux = new DAX_RE_TREE_NODE(gid, dax_re_el(280));
    parent.push_child(mux);
    // Both children take their gids from the graph's own fan-out list. Propagation matches a child
    // to its load by gid, so an arbitrary gid would end in the error tested further down.
    auto* first = new DAX_RE_TREE_NODE(e->get_fanout_incl_purely_redundant_edges(0), dax_re_el(v));
    auto* second = new DAX_RE_TREE_NODE(e->get_fanout_incl_purely_redundant_edges(1), dax_re_el(h));
    mux->push_child(first);
    mux->push_child(second);
    DSPF_NET net = dax_re_driver_net(gid);
    net.add_driver(0, base);
    // Each fan-out gets a model id from its index, 10 for fan-out 0 and 11 for fan-out 1, so a
    // child given another child's model would be noticed.
    for (int i = 0; i < e->get_fanout_size_incl_purely_redundant_edges(); ++i)
        net.add_matched_load(e->get_fanout_incl_purely_redundant_edges(i), i + 1, static_cast<short>(10 + i));
    a.nets[gid] = net;
    a.propagate_wm_driver_type(mux, &parent);
    EXPECT_EQ(first->get_transient_data().get_driver_switch_model_id(), 10);
    EXPECT_EQ(second->get_transient_data().get_driver_switch_model_id(), 11);
    // The recorded fan-in is the node above the multiplexer, not the multiplexer itself, which is
    // why propagation needs the parent.
    EXPECT_EQ(second->get_transient_data().get_wm_fanin_gid(), parent.get_gid());
    EXPECT_EQ(second->get_transient_data().get_wm_internal_fanout(), 2);

    // The KZ form: one V and one H fan-out take their row's variants.
    mux->get_transient_data().set_driver_switch_model_id(base);
    // Overwrites the values left by the previous call, so the checks in the loop below pass only
    // if the KZ form sets them again.
    first->get_transient_data().set_wire_mux(~0u, 1);
    // Rows are selected by driver model and by the numbers of V and H fan-outs, here one of each.
    // The row holds a model for the multiplexer, which the call returns, and a variant for each
    // kind of child.
    const DAX_WM_MODEL_MAP::FANOUT_MODELS* models = a.get_wm_model_map().get_fanout_models(base, 1, 1);
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(a.propagate_korvel_wm_driver_type(mux, &parent), models->m_model);
    EXPECT_EQ(first->get_transient_data().get_driver_switch_model_id(), models->m_vyy_variant);
    EXPECT_EQ(second->get_transient_data().get_driver_switch_model_id(), models->m_hxx_variant);
    for (const DAX_RE_TREE_NODE* c : {first, second}) {
        EXPECT_EQ(c->get_transient_data().get_wm_fanin_gid(), parent.get_gid());
        EXPECT_EQ(c->get_transient_data().get_wm_internal_fanout(), 2);
    }

    // A fan-out the graph does not have, a child of another kind, and more
    // fan-outs than the model rows cover.
    auto* stranger = new DAX_RE_TREE_NODE(0x80000003u, dax_re_el(v));
    mux->push_child(stranger);
    EXPECT_EQ(dax_test_internal_error([&] { a.propagate_wm_driver_type(mux, &parent); }),
              "Unable to properly propagate driver switch model to use to child node.");
    int nv = 0, nh = 0;
    a.count_wm_fanouts(mux, nv, nh);
    EXPECT_EQ(nv, 2);
    EXPECT_EQ(nh, 1);
    // Reuses the multiplexer's gid with a fan-out that is neither V nor H. The message goes on
    // with details of the node, so just its beginning is compared.
    DAX_RE_TREE_NODE odd(gid, dax_re_el(280));
    odd.push_child(new DAX_RE_TREE_NODE(first->get_gid(), DEV_ELEMENT_LAB));
    EXPECT_EQ(dax_test_internal_error([&] { a.count_wm_fanouts(&odd, nv, nh); }).rfind("WM fanout is not a v16 or h24: ", 0),
              0u);
}

TEST(DaxReDriverTypes, ThreeFanoutsOfAKindAreAnErrorNamingTheMultiplexer)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_DRIVER_ANNOTATOR a(x.args());
    const short base = a.get_vune_engine()->get_switch_model_id("sw_kz_wm_v16");
    MOLP_GID gid = 0;
    const MOLP_ROUTE_ELEMENT* e = dax_re_element_with_fanouts(a.get_molp_route_info(), 3, gid);
    ASSERT_NE(e, nullptr);
    DAX_RE_TREE_NODE mux(gid, dax_re_el(280));
    DSPF_NET net = dax_re_driver_net(gid);
    net.add_driver(0, base);
    // Each fan-out gets a matched load so that a missing load cannot be the reason for the error.
    for (int i = 0; i < e->get_fanout_size_incl_purely_redundant_edges(); ++i)
        net.add_matched_load(e->get_fanout_incl_purely_redundant_edges(i), i + 1, base);
    // The three children are given the V element whatever kind the graph has for them, which
    // forces a count of 3 V and 0 H.
    for (int i = 0; i < 3; ++i)
        mux.push_child(new DAX_RE_TREE_NODE(e->get_fanout_incl_purely_redundant_edges(i),
                                            dax_re_el(a.get_wm_model_map().get_vyy_element())));
    a.nets[gid] = net;
    mux.get_transient_data().set_driver_switch_model_id(base);
    // The multiplexer has no parent here; the expected error comes from the fan-out counts alone.
    const std::string error = dax_test_internal_error([&] { a.propagate_korvel_wm_driver_type(&mux, nullptr); });
    EXPECT_NE(error.find("(" + std::to_string(gid) + ") has 3 V and 0 H fan-outs"), std::string::npos) << error;
}

TEST(DaxReWaveforms, FixedSlewsAndSlewRamps)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_DRIVER_ANNOTATOR a(x.args());
    const double vdd = a.get_vdd();

    // Speed-grade factors apply only with the adjustment on.
    struct CASE {
        int speed;
        bool adjust;
        double ps;
    } const cases[] = {{6, true, 21.4}, {12, true, 23.0}, {3, true, 20.0}, {6, false, 20.0}};
    for (const CASE& c : cases) {
        x.f.set("dax_adjust_fixed_slew_for_speed_grade", c.adjust ? "on" : "off");
        EXPECT_NEAR(DAX_RE_TREE_ANNOTATOR::get_fixed_slew_ps(c.speed), c.ps, 1e-9) << c.speed;
    }
    // Switched off again so that the 30 set next is used as it stands. The option is in
    // picoseconds and the derived slew in nanoseconds, hence 0.030.
    x.f.set("dax_adjust_fixed_slew_for_speed_grade", "off");
    x.f.set("dax_fixed_slew_value", "30");
    DAX_RE_TREE_NODE node(0x80000001u, DEV_ELEMENT_LAB);
    a.set_fixed_slew_waveform_if_unset(&node);
    ROZ_SLEW s = node.get_transient_data().derive_slew(vdd, false);
    EXPECT_NEAR(s.get_max_rise(), 0.030, 1e-4);
    EXPECT_NEAR(s.get_max_fall(), 0.030, 1e-4);
    // Set waveforms stay.
    x.f.set("dax_fixed_slew_value", "50");
    a.set_fixed_slew_waveform_if_unset(&node);
    EXPECT_NEAR(node.get_transient_data().derive_slew(vdd, false).get_max_rise(), 0.030, 1e-4);

    // A complete slew gives ramps of its max values; an incomplete one
    // changes nothing without device-model waveforms.
    a.set_waveforms_with_slew_rate(&node, ROZ_SLEW(0.1f, 0.2f, 0.05f, 0.05f), false);
    s = node.get_transient_data().derive_slew(vdd, false);
    EXPECT_NEAR(s.get_max_rise(), 0.1, 1e-4);
    EXPECT_NEAR(s.get_max_fall(), 0.2, 1e-4);
    // A single unset value rejects the whole slew: the max rise of 0.4 is valid by itself, yet the
    // earlier 0.1 stays.
    a.set_waveforms_with_slew_rate(&node, ROZ_SLEW(0.4f, ROZ_UNSET_FLOAT, 0.4f, 0.4f), false);
    EXPECT_NEAR(node.get_transient_data().derive_slew(vdd, false).get_max_rise(), 0.1, 1e-4);
    // The last argument selects exponential waveforms instead of ramps. The slew of 0.3 ns becomes
    // 0.3e-9 s when the reference waveform is built by hand.
    a.set_waveforms_with_slew_rate(&node, ROZ_SLEW(0.3f, 0.3f, 0.3f, 0.3f), true);
    VUNE_WAVEFORM expected;
    expected.set_exponential_waveform(vdd, 0.3e-9, VUNE_TRANSITION_RISING, 0.3, 0.7);
    EXPECT_EQ(node.get_transient_data().get_rise_waveform()->size(), expected.size());
    // The slew read back from an exponential waveform is an approximation, so the tolerance is far
    // wider than the 1e-4 used for ramps.
    EXPECT_NEAR(node.get_transient_data().derive_exponential_slew(vdd, false).get_max_rise(), 0.3, 0.05);
}

TEST(DaxReWaveforms, RegOutFanoutLimitsDependOnTheFamily)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    x.f.set("dax_force_enable_dmf_waveforms", "on");
    // The warning is printed once per process, so earlier tests could already have used it up. The
    // reset makes the final count independent of the test order.
    gen_reset_hack_warnings_for_test();
    MSG_CAPTURE capture;
    for (int family : {45, 25, 6}) {
        auto args = x.args();
        // Changes the family in a fresh copy of the arguments, so the same fixture serves the
        // three families.
        args.m_family = static_cast<DEV_FAMILY_ENUM>(family);
        DAX_RE_DRIVER_ANNOTATOR a(args);
        DAX_RE_TREE_NODE reg(0x80000001u, DEV_ELEMENT_LAB);
        reg.set_port_type(10);
        for (int i = 0; i < 2; ++i) {
            auto* child = new DAX_RE_TREE_NODE(0x80000010u + i, dax_re_el(282));
            child->set_destination(nullptr);
            reg.push_child(child);
        }
        // Port type 10 is checked with two children: family 6 rejects them, while the others
        // accept them and the helper gives "(returned)", its text for a call that ends without an
        // error.
        const std::string error = dax_test_internal_error([&] { a.set_dmf_fanout_dependent_waveform_top(&reg); });
        if (family == 6)
            EXPECT_EQ(error, "Fanout on DB_REG_OUT has exceeded physical maximum number");
        else
            EXPECT_EQ(error, "(returned)") << family;
        // Three COMB_OUT fan-outs are too many in every family.
        reg.set_port_type(9);
        reg.push_child(new DAX_RE_TREE_NODE(0x80000020u, dax_re_el(282)));
        EXPECT_EQ(dax_test_internal_error([&] { a.set_dmf_fanout_dependent_waveform_top(&reg); }),
                  "Fanout on DB_COMB_OUT has exceeded physical maximum number");
    }
    // Three annotators with two calls each still give a single warning line.
    EXPECT_EQ(std::count(capture.debug_lines.begin(), capture.debug_lines.end(), "GEN: ****** HACK WARNING ******"),
              1);
}

TEST(DaxReSlewCache, StoresAndChecksSlewsOfRoutingHops)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    ROZ_NETLIST netlist;
    auto args = x.args();
    args.m_netlist = &netlist;
    // Checking makes a second, different slew for a hop an error. With it off, the new slew simply
    // replaces the old one, as the end of the test shows.
    args.m_check_rc_slews = true;
    DAX_RE_DRIVER_ANNOTATOR a(args);
    DAX_RE_SLEW_SINK sink;
    DAX_RE_TREE_NODE node(0x80000001u, DEV_ELEMENT_LAB);
    DAX_RE_TREE_NODE child(0x80000002u, DEV_ELEMENT_LAB);
    // The hop index of the child, not of its parent, is the key under which the slew is stored.
    child.set_re_hop_index(4);

    EXPECT_EQ(dax_test_internal_error([&] { a.insert_node_slew_to_rc_slew_cache(nullptr, &node, nullptr, sink, ROZ_SLEW()); }),
              "node != nullptr");
    // An incomplete stored slew is replaced.
    sink.slews[4] = ROZ_SLEW(0.5f, ROZ_UNSET_FLOAT, 0.5f, 0.5f);
    a.insert_node_slew_to_rc_slew_cache(nullptr, &node, &child, sink, ROZ_SLEW(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sink.sets, 1);
    // Within the tolerance: equal, nothing stored; beyond: an error.
    a.insert_node_slew_to_rc_slew_cache(nullptr, &node, &child, sink, ROZ_SLEW(1.000005f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sink.sets, 1);
    const std::string error = dax_test_internal_error(
        [&] { a.insert_node_slew_to_rc_slew_cache(nullptr, &node, &child, sink, ROZ_SLEW(1.001f, 1.0f, 1.0f, 1.0f)); });
    EXPECT_EQ(error.rfind("Slew mismatch for RE hop 4: old R:1.000000e+00, F:1.000000e+00, r:1.000000e+00, "
                          "f:1.000000e+00 new R:1.001000e+00",
                          0),
              0u)
        << error;
    // A zero max slew or a hop-less child stores nothing.
    a.insert_node_slew_to_rc_slew_cache(nullptr, &node, &child, sink, ROZ_SLEW(0.0f, 2.0f, 2.0f, 2.0f));
    child.set_re_hop_index(-1);
    a.insert_node_slew_to_rc_slew_cache(nullptr, &node, &child, sink, ROZ_SLEW(3.0f, 3.0f, 3.0f, 3.0f));
    EXPECT_EQ(sink.sets, 1);

    // Checking off: the new slew is stored over a complete one.
    args.m_check_rc_slews = false;
    DAX_RE_DRIVER_ANNOTATOR unchecked(args);
    // Restores the hop index cleared above; without one the slew would be skipped and the
    // switched-off check would not be exercised.
    child.set_re_hop_index(4);
    unchecked.insert_node_slew_to_rc_slew_cache(nullptr, &node, &child, sink, ROZ_SLEW(2.0f, 2.0f, 2.0f, 2.0f));
    EXPECT_EQ(sink.sets, 2);
    EXPECT_FLOAT_EQ(sink.slews[4].get_max_rise(), 2.0f);
}

TEST(DaxReSlewCache, ValuesDifferBeyondARelativeTolerance)
{
    struct CASE {
        float a, b;
        bool differ;
    } const cases[] = {{1.0f, 1.000005f, false}, {1.0f, 1.001f, true}, {1e-3f, 1.000005e-3f, false},
                       {1e-3f, 1.001e-3f, true},  {0.0f, 0.0f, false},    {ROZ_UNSET_FLOAT, ROZ_UNSET_FLOAT, false}};
    // The tolerance must be relative: at 1.0 a gap of 5e-6 is accepted, yet at 1e-3 the smaller
    // gap of 1e-6 counts as a difference. Two zeros and two unset values have to compare as equal.
    for (const CASE& c : cases) EXPECT_EQ(dax_re_slew_values_differ(c.a, c.b), c.differ) << c.a << " " << c.b;
}

TEST(DaxReScaling, EndOfLineFactors)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_DRIVER_ANNOTATOR a(x.args());
    // Global factor 1: never, whatever the groups say.
    a.m_eol_scale = 1.0f;
    // The groups are given 1.2 so that the expected 1.0 can come from nowhere but the global
    // factor.
    for (float& g : a.m_eol_scale_by_group) g = 1.2f;
    for (int element : {271, 301, 310}) EXPECT_FLOAT_EQ(a.get_eol_scale_factor(dax_re_el(element)), 1.0f);
    // Global 1.1, groups defaulting to it; a group of its own.
    a.m_eol_scale = 1.1f;
    for (float& g : a.m_eol_scale_by_group) g = 1.1f;
    // Group 3 serves element 310. Elements 271 and 301 belong to other groups and keep 1.1.
    a.m_eol_scale_by_group[3] = 1.3f;
    EXPECT_FLOAT_EQ(a.get_eol_scale_factor(dax_re_el(271)), 1.1f);
    EXPECT_FLOAT_EQ(a.get_eol_scale_factor(dax_re_el(301)), 1.1f);
    EXPECT_FLOAT_EQ(a.get_eol_scale_factor(dax_re_el(310)), 1.3f);

    // Driver scaling takes EOL on the max values only.
    x.f.set("vune_disable_correlation_scaling", "on");
    x.f.set("dax_enable_dynamic_ir", "off");
    a.m_min_delay_scale = 1.0f;
    DAX_RE_DELAYS d = dax_re_recording(1e-10f, 2e-10f, 1e-10f, 2e-10f);
    a.scale_driver_delay(d, dax_re_el(310), 0);
    EXPECT_FLOAT_EQ(d.m_max_rise, 1.3e-10f);
    EXPECT_FLOAT_EQ(d.m_min_fall, 2e-10f);
    EXPECT_EQ(dax_re_labels(d), (std::vector<std::string>{"WIRE", "EOL"}));
}

TEST(DaxReScaling, CorrelationWireTypeAndBinning)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_DRIVER_ANNOTATOR a(x.args());
    const short model = a.get_vune_engine()->get_switch_model_id("sw_kz_wm_v16");
    double mr = 0, nr = 0, mf = 0, nf = 0;
    // The first output belongs to the max rise and the last to the min fall.
    a.get_vune_engine()->get_correlation_cor_factor(model, mr, nr, mf, nf);
    DAX_RE_DELAYS d = dax_re_recording(1e-10f, 1e-10f, 1e-10f, 1e-10f);
    a.apply_vune_correlation_scaling(d, model);
    // The expected value narrows the factor to float before multiplying, to follow the arithmetic
    // on float delays.
    EXPECT_FLOAT_EQ(d.m_max_rise, static_cast<float>(1e-10f * static_cast<float>(mr)));
    EXPECT_FLOAT_EQ(d.m_min_fall, static_cast<float>(1e-10f * static_cast<float>(nf)));
    x.f.set("vune_disable_correlation_scaling", "on");
    DAX_RE_DELAYS off = dax_re_recording(1e-10f, 1e-10f, 1e-10f, 1e-10f);
    a.apply_vune_correlation_scaling(off, model);
    EXPECT_EQ(dax_re_labels(off), std::vector<std::string>{"WIRE"});

    // Row 279 serves 282; 285 has only its pair factors.
    const float row279[10] = {0.9f, 1.1f, 0.8f, 1.2f, 0.7f, 1.3f, 1, 1, 1, 1};
    for (int c = 0; c < 10; ++c) a.m_wire_type_scales[8][c] = row279[c];
    a.m_pair_scales[0][0] = 0.5f;
    a.m_pair_scales[0][1] = 2.0f;
    DAX_RE_DELAYS w(1.0f, 1.0f, 1.0f, 1.0f);
    x.f.set("dax_enable_wire_type_scaling", "off");
    a.scale_delay_by_wire_type(w, dax_re_el(282));
    EXPECT_FLOAT_EQ(w.m_max_rise, 1.0f) << "switched off";
    x.f.set("dax_enable_wire_type_scaling", "on");
    x.f.set("dax_enable_binning_scaling", "off");
    // The switched-off call left w at 1, so 1.1 and 0.9 are the result of a single scaling.
    a.scale_delay_by_wire_type(w, dax_re_el(282));
    EXPECT_FLOAT_EQ(w.m_max_rise, 1.1f);
    EXPECT_FLOAT_EQ(w.m_min_rise, 0.9f);
    x.f.set("dax_enable_binning_scaling", "on");
    DAX_RE_DELAYS b = dax_re_recording(1.0f, 1.0f, 1.0f, 1.0f);
    a.scale_delay_by_wire_type(b, dax_re_el(282));
    // Both factors multiply: max rise 1.1 * 1.2 = 1.32, max fall 1.1 * 1.3 = 1.43, min rise 0.9 *
    // 0.8 = 0.72, min fall 0.9 * 0.7 = 0.63.
    dax_re_expect_delays(b, 1.1f * 1.2f, 1.1f * 1.3f, 0.9f * 0.8f, 0.9f * 0.7f, "binning");
    EXPECT_EQ(dax_re_labels(b), (std::vector<std::string>{"WIRE", "WTYPE", "BIN"}));
    DAX_RE_DELAYS p = dax_re_recording(1.0f, 1.0f, 1.0f, 1.0f);
    a.scale_delay_by_wire_type(p, dax_re_el(285));
    EXPECT_FLOAT_EQ(p.m_max_fall, 2.0f);
    EXPECT_FLOAT_EQ(p.m_min_fall, 0.5f);
    // Binning is still on, but an element that has just pair factors gets no BIN step.
    EXPECT_EQ(dax_re_labels(p), (std::vector<std::string>{"WIRE", "WTYPE"}));
    DAX_RE_DELAYS none(1.0f, 1.0f, 1.0f, 1.0f);
    // Element 301 has neither a row nor pair factors, so it keeps its delays although both options
    // are on.
    a.scale_delay_by_wire_type(none, dax_re_el(301));
    EXPECT_FLOAT_EQ(none.m_max_rise, 1.0f);
}

TEST(DaxReScaling, DeratesAndMinDelayScaling)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_DRIVER_ANNOTATOR a(x.args());
    const float defaults[4] = {0.9f, 1.2f, 0.8f, 1.1f}; // min rise, max rise, min fall, max fall
    for (int i = 0; i < 4; ++i) a.m_dir_derate_defaults[i] = defaults[i];
    const float row292[4] = {0.95f, 1.05f, 0.85f, 1.15f};
    // Row 0 belongs to element 292, and its derates fill columns 6 to 9 in the same order as the
    // defaults.
    for (int i = 0; i < 4; ++i) a.m_wire_type_scales[0][6 + i] = row292[i];

    // Wire-type DIR (instance DIR off): 292 its own row, 280 the defaults.
    DAX_RE_DELAYS d292(1, 1, 1, 1), d280(1, 1, 1, 1);
    a.apply_dir_wiretype_derate(dax_re_el(292), d292);
    a.apply_dir_wiretype_derate(dax_re_el(280), d280);
    // The table order differs from the order of the delays: entry 1 (1.05) goes to max rise, 3
    // (1.15) to max fall, 0 (0.95) to min rise and 2 (0.85) to min fall.
    dax_re_expect_delays(d292, 1.05f, 1.15f, 0.95f, 0.85f, "292");
    dax_re_expect_delays(d280, 1.2f, 1.1f, 0.9f, 0.8f, "280");
    DAX_RE_TREE_NODE node(0x80000001u, dax_re_el(292));
    DAX_RE_DELAYS untouched(1, 1, 1, 1);
    a.apply_dir_instance_derate(&node, untouched);
    EXPECT_FLOAT_EQ(untouched.m_max_rise, 1.0f) << "instance DIR is off";

    // Both switches on: no instance, the default max-rise factor on all
    // four, the skip line only with the routing debug switch.
    x.f.set("dax_enable_instance_dynamic_ir", "on");
    DAX_RE_DELAYS wt(1, 1, 1, 1);
    // The instance switch turns the wire type derate off, so a delay is not derated twice when
    // both methods are called on it.
    a.apply_dir_wiretype_derate(dax_re_el(292), wt);
    EXPECT_FLOAT_EQ(wt.m_max_rise, 1.0f);
    for (bool debug : {false, true}) {
        x.f.set("j4h4_routing_debug", debug ? "on" : "off");
        // A new capture for each pass keeps the lines of one setting out of the search for the
        // other.
        MSG_CAPTURE capture;
        DAX_RE_DELAYS inst(1, 2, 3, 4);
        a.apply_dir_instance_derate(&node, inst);
        EXPECT_FLOAT_EQ(inst.m_max_rise, 1.2f);
        // Min fall is 4 * 1.2 = 4.8; with its own default of 0.8 it would be 3.2.
        EXPECT_FLOAT_EQ(inst.m_min_fall, 4.8f);
        bool skipped = false;
        for (const std::string& line : capture.debug_lines)
            skipped = skipped || line.find("Skipping additional DIR derating for ") != std::string::npos;
        EXPECT_EQ(skipped, debug);
    }
    // The instance switch is still on, so this shows that the general dynamic IR switch overrules
    // it for both methods.
    x.f.set("dax_enable_dynamic_ir", "off");
    DAX_RE_DELAYS off(1, 1, 1, 1);
    a.apply_dir_instance_derate(&node, off);
    a.apply_dir_wiretype_derate(dax_re_el(292), off);
    EXPECT_FLOAT_EQ(off.m_max_rise, 1.0f);

    // Min scaling: max values never change; the clock scale for clock
    // elements; a factor of 1 records nothing.
    a.m_min_delay_scale = 0.9f;
    a.m_clock_min_delay_scale = 0.8f;
    // Element 300 now takes 0.8 where element 292 takes 0.9, which keeps the two min factors
    // apart.
    a.clock_element = 300;
    DAX_RE_DELAYS m = dax_re_recording(1, 1, 1, 1), c(1, 1, 1, 1);
    a.scale_min_delays(dax_re_el(292), m);
    a.scale_min_delays(dax_re_el(300), c);
    dax_re_expect_delays(m, 1.0f, 1.0f, 0.9f, 0.9f, "min scale");
    dax_re_expect_delays(c, 1.0f, 1.0f, 0.8f, 0.8f, "clock min scale");
    a.m_min_delay_scale = 1.0f;
    DAX_RE_DELAYS one = dax_re_recording(1, 1, 1, 1);
    a.scale_min_delays(dax_re_el(292), one);
    EXPECT_EQ(dax_re_labels(one), std::vector<std::string>{"WIRE"});
}

TEST(DaxReScaling, SetUnatenessInvertsOnlyChildrenThatDiffer)
{
    DAX_RE_TREE_NODE node(0x80000001u, DEV_ELEMENT_LAB);
    auto* pos = new DAX_RE_TREE_NODE(0x80000002u, DEV_ELEMENT_LAB);
    auto* neg = new DAX_RE_TREE_NODE(0x80000003u, DEV_ELEMENT_LAB);
    // Rise and fall values differ, so an exchange of the two would be visible in the last check.
    neg->get_transient_data().set_delays(DAX_RE_DELAYS(1, 2, 3, 4, KRB_NEG_UNATE));
    pos->get_transient_data().set_delays(DAX_RE_DELAYS(1, 2, 3, 4, KRB_POS_UNATE));
    node.push_child(pos);
    node.push_child(neg);
    // The call sets a target and does not toggle: pos changes to negative, while neg already
    // agrees and must stay as it is. Toggling both would leave neg positive.
    DAX_RE_TREE_ANNOTATOR::set_unateness(&node, KRB_NEG_UNATE);
    EXPECT_EQ(pos->get_transient_data().get_unateness(), KRB_NEG_UNATE);
    EXPECT_EQ(neg->get_transient_data().get_unateness(), KRB_NEG_UNATE);
    EXPECT_FLOAT_EQ(pos->get_transient_data().get_max_rise_delay(), 1.0f) << "inverted at the source: no swap";
}
