// Liberty routing: instances and ports of a routing step, RPI polarity in
// the evaluation's chip, the liberty arc with its spreads, and the cases
// that leave an element to simulation or stop the run.
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_j4h4_routing/j4h4_irouting.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_instance.h"
#include "vlg_wapl/wapl_types.h"
#include "vrl/dax/test/dax_re_family_test_support.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/test/dax_re_annotator_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"
#include "vrl_roz/test/roz_re_test_routes.h"
#include "vrl_vune/vune_circuit.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Instances by step (driver, load); -1 for any other.
struct DAX_RE_TEST_ROUTING final : J4H4_IROUTING {
    void set_connection(WAPL_CHIP&, MOLP_GID, MOLP_GID) const override { ++connections; }
    // The pair must match exactly, driver first and load second. On a miss both port strings stay
    // as the caller passed them, and -1 tells the annotator that the step has no instance.
    int get_instance_and_ports(MOLP_GID driver, MOLP_GID load, std::string& source,
                               std::string& destination) const override
    {
        auto it = steps.find({driver, load});
        if (it == steps.end()) return -1;
        source = "in";
        destination = "out";
        return it->second;
    }
    int get_instance_and_ports_through(MOLP_GID, MOLP_GID, MOLP_GID, std::string&, std::string&) const override
    {
        return -1;
    }
    int get_mpfe_instance_and_ports(MOLP_GID, MOLP_GID, std::string&, std::string&) const override { return -1; }
    // One answer for every gid, unlike the lookup by step; the RPI case sets it to a LAB so that a
    // made-up node resolves to that LAB.
    int get_instance_index(MOLP_GID) const override { return instance; }
    // Filled by the tests before they evaluate a node. The key holds the gid of the tree parent,
    // then the gid of the node itself.
    std::map<std::pair<MOLP_GID, MOLP_GID>, int> steps;
    int instance = -1;
    mutable int connections = 0;
};

// Every arc (100, 200, 50, 80) ps with factors s0 = 2, s2 = 2, s3 = 4, s4 =
// 4; an output slew of 0.05 ns.
struct DAX_RE_TEST_LIBERTY final : DAX_RE_LIBERTY_TIMING {
    WAPL_INSTANCE get_instance_given_blc_re_gid(const WAPL_CHIP&, unsigned) const override { return WAPL_INSTANCE(); }
    void get_input_cap_for_atom(KRB_ATOM_ITERM*, ROZ_CAP&) const override {}
    void get_input_cap_for_re(const WAPL_INSTANCE&, const WAPL_INSTANCE&, const std::string&, ROZ_CAP&) const override {}
    // Input slew, load capacitance and pi models are ignored, so the arc is the same for any net.
    // Delay checks can then use exact numbers, and whatever exceeds them comes from the wire.
    void annotate_bcm_re_timing(const WAPL_INSTANCE&, const WAPL_INSTANCE&, unsigned, unsigned, const std::string& src,
                                const std::string& dst, DAX_RE_DELAYS& delays, const ROZ_SLEW&, const ROZ_CAP&,
                                const VUNE_PI_MODEL_PAIR*, ROZ_SLEW& output, DAX_BLOCK_SCALE_FACTORS& factors,
                                bool& loaded, bool, bool) const override
    {
        ports = src + "->" + dst;
        // The order is max rise, max fall, min rise, min fall; the checks on m_max_rise (100 ps),
        // m_max_fall (200 ps) and m_min_fall (80 ps) rely on it.
        delays = DAX_RE_DELAYS(100e-12f, 200e-12f, 50e-12f, 80e-12f);
        output = ROZ_SLEW(0.05f, 0.05f, 0.05f, 0.05f);
        // Just these four entries are written. The others keep what the caller put there, which is
        // why the spread of type 1 is worked out with s6 = s7 = 1.
        factors.m_values[0] = 2.0f;
        factors.m_values[2] = 2.0f;
        factors.m_values[3] = 4.0f;
        factors.m_values[4] = 4.0f;
        loaded = true;
    }
    // Mutable because the annotation call is const. It holds the last arc asked for, so a test can
    // see that the port names from the routing reached the timing model.
    mutable std::string ports;
};

struct DAX_RE_LIBERTY_ANNOTATOR : DAX_RE_TREE_ANNOTATOR_KZ {
    using DAX_RE_TREE_ANNOTATOR_KZ::DAX_RE_TREE_ANNOTATOR_KZ;
    using DAX_RE_TREE_ANNOTATOR::get_block_db;
    using DAX_RE_TREE_ANNOTATOR::set_re_manager_for_test;
    // Left empty, since the tests call the single evaluation steps directly and no walk over a
    // tree is wanted here.
    void accept(unsigned, DEV_ELEMENT_ENUM, DAX_RE_TREE_VISITOR&) override {}
    // Decides by the child's gid alone, so a test can mark one child of a node and keep its
    // sibling as the plain case.
    bool is_clock_edge_pr_able(const DAX_RE_TREE_NODE*, const DAX_RE_TREE_NODE* child) const override
    {
        return child->get_gid() == pr_able_gid;
    }
    bool gid_has_rpi_port(unsigned gid) const override { return port_gids.count(gid) != 0; }
    // A net put in the map replaces the part's own net for that gid; any other gid falls through
    // to the real lookup. This lets a test change the loads of one wire and keep the rest of the
    // part.
    DSPF_NET get_dspf_net_of_gid(std::uint32_t gid) const override
    {
        auto it = nets.find(gid);
        return it != nets.end() ? it->second : DAX_RE_TREE_ANNOTATOR_KZ::get_dspf_net_of_gid(gid);
    }
    std::map<std::uint32_t, DSPF_NET> nets;
    std::set<unsigned> port_gids;
    unsigned pr_able_gid = 0;
};

class DaxReLiberty : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The compile's configuration-bit chip.
        WAPL_CHIP* wapl = WAPL_DB_MANAGER::create_instance("compile")->create_chip(WAPL_DEVICE::get_device("KVS10"));
        // The bundle must exist before the annotator is constructed: the annotator takes its
        // configuration-bit chip from there, and one created without a bundle has no liberty
        // models, as the last test shows.
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(wapl, nullptr, nullptr));
        x.f.set("dax_use_fixed_routing_delays", "on"); // no capacitance lookup below
        a = std::make_unique<DAX_RE_LIBERTY_ANNOTATOR>(x.args());
        a->set_j4h4_routing(&routing);
        a->set_liberty_timing(&liberty);
        ASSERT_NE(a->get_wapl_chip(), nullptr) << "the part's configuration-bit chip is loaded";
    }
    void TearDown() override
    {
        // The annotator goes first because it refers to the chip that the two singletons provide.
        // Destroying those afterwards lets the next SetUp create its own.
        a.reset();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        WAPL_DB_MANAGER::destroy_instance();
    }
    // Appends a new node and returns it so that the caller can set its hop index. Tests do not
    // delete the child themselves.
    static DAX_RE_TREE_NODE* child(DAX_RE_TREE_NODE& parent, unsigned gid, int element)
    {
        auto* c = new DAX_RE_TREE_NODE(gid, static_cast<DEV_ELEMENT_ENUM>(element));
        parent.push_child(c);
        return c;
    }
    // A wire of the part whose net has two switch loads and no buffer, its
    // children those loads, its input a 40 ps ramp; null when none.
    std::unique_ptr<DAX_RE_TREE_NODE> wire_node() const
    {
        const MOLP_ROUTE_INFO* info = a->get_molp_route_info();
        std::unique_ptr<DAX_RE_TREE_NODE> node;
        for (MOLP_ELEMENT kind : info->get_element_kinds()) {
            for (MOLP_GID gid : info->gids(kind)) {
                DSPF_NET net = a->get_dspf_wrapper()->get_dspf_net(gid);
                // A net with internal loads is passed over, as its delay would include more than
                // one driver arc and a plain wire.
                if (net.empty() || net.get_num_internal_loads() > 0) continue;
                std::vector<int> picked;
                // Takes the first two loads that have a switch model; -1 marks a load without one.
                // The load's index is kept, not its gid, because the fan-out lookup below needs
                // it.
                for (int i = 0; i < net.get_num_matched_loads() && picked.size() < 2; ++i)
                    if (net.get_load_circuit_node_and_switch_model(i).second != -1) picked.push_back(i);
                if (picked.size() < 2) continue;
                node = std::make_unique<DAX_RE_TREE_NODE>(gid, static_cast<DEV_ELEMENT_ENUM>(kind));
                for (int i : picked) {
                    // The load index of the net doubles as the fan-out index of the element. That
                    // holds when purely redundant edges are counted too; leaving them out would
                    // shift the later indices and attach the wrong child.
                    const MOLP_GID c = info->get_route_element(gid)->get_fanout_incl_purely_redundant_edges(i);
                    node->push_child(new DAX_RE_TREE_NODE(c, static_cast<DEV_ELEMENT_ENUM>(info->get_dev_element_from_gid(c))));
                }
                node->get_transient_data().set_driver_switch_model_id(net.get_driver_circuit_node_and_switch_model(0).second);
                break;
            }
            // The break above leaves just the loop over gids; this one ends the search over kinds,
            // so that a later kind cannot replace the node found.
            if (node) break;
        }
        if (node) {
            DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
            // Both edges need an input waveform before the node is evaluated, since rise and fall
            // are timed separately.
            data.get_rise_waveform()->set_linear_waveform(a->get_vdd(), 40e-12, VUNE_TRANSITION_RISING);
            data.get_fall_waveform()->set_linear_waveform(a->get_vdd(), 40e-12, VUNE_TRANSITION_FALLING);
        }
        return node;
    }
    // The first top-level instance of a block type.
    int instance_of_type(const char* type) const
    {
        const WAPL_DEVICE* device = a->get_wapl_chip()->get_device();
        for (int id : device->get_top_level_instance_ids())
            if (a->get_wapl_chip()->get_instance(id).get_type() == wapl_symbol(type)) return id;
        return -1;
    }

    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_TEST_ROUTING routing;
    DAX_RE_TEST_LIBERTY liberty;
    std::unique_ptr<DAX_RE_LIBERTY_ANNOTATOR> a;
};

TEST_F(DaxReLiberty, ArcSpreadsAndAPrAbleChild)
{
    const int lab = instance_of_type("la_lab");
    ASSERT_NE(lab, -1);
    // The evaluation writes its settings into a chip of its own, so the compile's
    // configuration-bit chip is not the one handed over.
    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(a->get_wapl_chip()->get_device(), 0);
    DAX_RE_TREE_NODE node(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(282));
    DAX_RE_TREE_NODE* plain = child(node, 0x80000002u, 282);
    // The sink files its spreads under the pair of hop index and spread type, so the two children
    // need different hop indices to be told apart.
    plain->set_re_hop_index(7);
    DAX_RE_TREE_NODE* pr_able = child(node, 0x80000003u, 282);
    pr_able->set_re_hop_index(8);
    a->pr_able_gid = 0x80000003u;
    DAX_RE_SPREAD_SINK sink;
    DAX_RE_DELAYS delays(0, 0, 0, 0);
    ROZ_SLEW output;
    // This overload gets the instance and the port names directly and asks the routing for
    // nothing, hence no step is registered yet. The arc comes back through the delays argument.
    EXPECT_TRUE(a->evaluate_liberty_driver_delay(&node, ROZ_SLEW(0.1f, 0.1f, 0.1f, 0.1f), output, *chip,
                                                 chip->get_instance(lab), 0x80000000u, 0x80000001u, "in", "out",
                                                 delays, nullptr, sink, true, false));
    // Type 0: ((100 - 50) - (50 - 25), (200 - 100) - (80 - 20)) ps.
    ASSERT_EQ(sink.spreads.count({7, 0}), 1u);
    // Each delay d contributes d - d/s. For rise the max gives 100 - 100/2 = 50 and the min 50 -
    // 50/2 = 25, leaving 25 ps. For fall it is 200 - 200/2 = 100 and 80 - 80/4 = 60, leaving 40
    // ps.
    EXPECT_NEAR(sink.spreads[std::make_pair(7, 0)].first, 25e-12f, 1e-16f);
    EXPECT_NEAR(sink.spreads[std::make_pair(7, 0)].second, 40e-12f, 1e-16f);
    // Type 1 with s4 = 4 and s6 = s7 = 1.
    EXPECT_NEAR(sink.spreads[std::make_pair(7, 1)].first, 75e-12f, 1e-16f);
    // Rise above is 100 - 100/4 = 75 and fall here 200 - 200/4 = 150. A factor of 1 makes the min
    // part d - d/1 = 0, so nothing is subtracted.
    EXPECT_NEAR(sink.spreads[std::make_pair(7, 1)].second, 150e-12f, 1e-16f);
    EXPECT_EQ(sink.spreads.count({8, 0}), 1u);
    EXPECT_EQ(sink.spreads.count({8, 1}), 0u) << "a PR-able clock child gets spread 0 only";
    EXPECT_TRUE(node.get_transient_data().includes_driver_delay());

    // The visitor step: every child appends the arc, waveforms from the
    // output slew.
    routing.steps[{0x80000009u, 0x80000001u}] = lab;
    DAX_RE_TREE_NODE parent(0x80000009u, static_cast<DEV_ELEMENT_ENUM>(282));
    EXPECT_TRUE(a->evaluate_liberty_driver_delay(&node, &parent, sink, 0));
    EXPECT_EQ(liberty.ports, "in->out");
    // Exactly one arc: the arc is appended to what the child holds, so 400 ps here would mean that
    // the first overload had already added its own.
    EXPECT_FLOAT_EQ(plain->get_transient_data().get_delays().m_max_fall, 200e-12f);
    EXPECT_FALSE(plain->get_transient_data().get_rise_waveform()->empty());
    // Without an instance nothing is evaluated.
    DAX_RE_TREE_NODE stranger(0x8000000Au, static_cast<DEV_ELEMENT_ENUM>(282));
    // The stranger's gid is in no registered step, so the routing answers -1 and the call returns
    // false.
    EXPECT_FALSE(a->evaluate_liberty_driver_delay(&node, &stranger, sink, 0));
}

// The root of a block's local routing takes the liberty arc to each child
// of its own element, with its spreads, and a global clock child its clock
// location besides; other children and other hops take a zero piece.
TEST_F(DaxReLiberty, BlcRootArcsAndTheGlobalClockLocation)
{
    const MOLP_ROUTE_INFO* info = a->get_molp_route_info();
    // Looks through both element kinds used below. A missing name is recorded as a failure and
    // yields the illegal gid, since a lambda that returns a gid cannot use a fatal assertion.
    auto gid = [&](const char* name) {
        for (MOLP_GID g : info->gids(static_cast<MOLP_ELEMENT>(318)))
            if (info->get_name(g) == name) return g;
        for (MOLP_GID g : info->gids(static_cast<MOLP_ELEMENT>(315)))
            if (info->get_name(g) == name) return g;
        ADD_FAILURE() << "no element " << name;
        return MOLP_ILLEGAL_GID;
    };
    ASSERT_NE(a->get_block_db(), nullptr) << "a KORVEL part has a clock block database";

    // Hops 0 (the root) and 1 to 3 (its three children).
    KRB_ATOM_NETLIST atoms;
    // The terminal map is global, so entries from an earlier test are dropped before this netlist
    // is built.
    ROZ_RE_TERMINAL_MAP::get().clear();
    KRB_ATOM_NODE* source = roz_test::add_lcell(atoms, "src");
    std::vector<std::pair<std::uint32_t, KRB_ATOM_ITERM*>> sinks;
    // The order fixes the hop numbers: the sinks become hops 1, 2 and 3. The first two share the
    // root's element kind and the third does not, which makes it the child without an arc.
    const char* names[] = {"GCLK_X0_Y0_I1", "GCLK_X0_Y0_I3", "SWBOX_X0_Y0_I0"};
    for (const char* name : names)
        sinks.emplace_back(gid(name), roz_test::connect(source, roz_test::add_lcell(atoms, name)));
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK blc;
    roz_test::route(blc, source->get_preferred_oterm(), gid("GCLK_X0_Y0_I0"), sinks);
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    package.m_blc_network = &blc;
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(&atoms, package, true, false);
    ROZ_RE_HOP_MANAGER hops;
    ASSERT_EQ(hops.create_re_tree(source->get_preferred_oterm(), networks), 0);
    ASSERT_EQ(hops.get_num_hops(), 4u);
    // Marks hop 0 as a root of local routing. The annotator looks this up through the hop index of
    // the node, so tree nodes must carry the same numbering as the hop manager.
    hops.set_blc_root_node(0, true);
    a->set_re_manager_for_test(&hops);

    // Builds a new tree for each call, because the delays are stored in the children and a reused
    // tree would still hold those of the call before.
    auto tree = [&] {
        auto node = std::make_unique<DAX_RE_TREE_NODE>(gid("GCLK_X0_Y0_I0"), static_cast<DEV_ELEMENT_ENUM>(318));
        node->set_re_hop_index(0);
        for (int i = 0; i < 3; ++i) child(*node, sinks[i].first, i < 2 ? 318 : 315)->set_re_hop_index(i + 1);
        return node;
    };
    // The max rise delay of the child of a hop.
    auto max_rise = [](const DAX_RE_TREE_NODE& node, int hop) {
        for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
            if (c->get_re_hop_index() == hop) return c->get_transient_data().get_delays().m_max_rise;
        return -1.0f;
    };
    // Value-initialised, so the element count starts at zero and the count checked below must come
    // from the call.
    DAX_RE_ANNOTATION_PROFILER_STATS record{};
    DAX_RE_SPREAD_SINK sink;
    auto node = tree();
    a->add_blc_delay(node.get(), nullptr, true, record, sink);
    EXPECT_EQ(record.m_elem, 3489) << "the block's timing netlist was loaded";
    EXPECT_FLOAT_EQ(max_rise(*node, 1), 100e-12f);
    EXPECT_FLOAT_EQ(max_rise(*node, 3), 0.0f);
    EXPECT_NEAR(sink.spreads[std::make_pair(1, 0)].first, 25e-12f, 1e-16f);
    EXPECT_EQ(sink.spreads.count({1, 1}), 1u);
    // Spread 6: (3, region x 100000 + plane); the global clocks sit in the
    // corner tile, spine clock region 0, on the plane of their index.
    EXPECT_EQ(sink.spreads[std::make_pair(1, 6)], std::make_pair(3.0f, 1.0f));
    EXPECT_EQ(sink.spreads[std::make_pair(2, 6)], std::make_pair(3.0f, 3.0f));
    EXPECT_EQ(sink.spreads.count({3, 0}), 0u) << "a child of another element takes no arc";
    EXPECT_EQ(sink.spreads.count({3, 6}), 0u);

    // Without spreads recorded, or on a hop that is not a BLC root, nothing
    // goes to the sink; the latter also takes no arc.
    DAX_RE_SPREAD_SINK quiet;
    node = tree();
    // The flag is now false, yet the child still gets its 100 ps: it controls what goes to the
    // sink and not the delay.
    a->add_blc_delay(node.get(), nullptr, false, record, quiet);
    EXPECT_TRUE(quiet.spreads.empty());
    EXPECT_FLOAT_EQ(max_rise(*node, 2), 100e-12f);
    hops.set_blc_root_node(0, false);
    node = tree();
    // Spreads are requested again here, so the empty sink and the zero delay follow from the
    // cleared root mark alone.
    a->add_blc_delay(node.get(), nullptr, true, record, quiet);
    EXPECT_TRUE(quiet.spreads.empty());
    EXPECT_FLOAT_EQ(max_rise(*node, 1), 0.0f);
    // The hop manager is a local of this test, while the annotator lives until TearDown, so the
    // pointer is taken back before the manager goes out of scope.
    a->set_re_manager_for_test(nullptr);
    ROZ_RE_TERMINAL_MAP::get().clear();
}

TEST_F(DaxReLiberty, StepsLeftToSimulationAndStops)
{
    VUNE_CIRCUIT circuit(a->get_vune_engine());
    DAX_RE_ANNOTATION_PROFILER_STATS record{};
    DAX_RE_TREE_NODE node(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(282));
    DAX_RE_TREE_NODE site(0x00000005u, static_cast<DEV_ELEMENT_ENUM>(25));
    // False means that the liberty path declines the step and the caller has to simulate it.
    EXPECT_FALSE(a->evaluate_liberty_delay(&node, &site, circuit, record)) << "a placement site feeds it";

    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(a->get_wapl_chip()->get_device(), 0);
    WAPL_INSTANCE instance;
    std::string source, destination;
    DAX_RE_TREE_NODE mpfe(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(290));
    // Two children on purpose: for this element kind the lookup expects a single child, and the
    // message reports the count it found.
    child(mpfe, 0x80000002u, 291);
    child(mpfe, 0x80000003u, 291);
    DAX_RE_TREE_NODE up(0x80000009u, static_cast<DEV_ELEMENT_ENUM>(282));
    EXPECT_EQ(dax_test_internal_error([&] {
                  a->get_bcm_instance_and_ports_for_liberty_delay(&mpfe, &up, *chip, instance, source, destination);
              }),
              "Expected only one child for MPFE_H_IN REs, but found 2");

    // A gid without fan-outs has no liberty driver delay.
    const MOLP_ROUTE_INFO* info = a->get_molp_route_info();
    // Needs an element with fan-ins but no fan-outs. The loops do not stop at a match, so the last
    // such element of the part is used.
    MOLP_GID lonely = MOLP_ILLEGAL_GID;
    for (MOLP_ELEMENT kind : info->get_element_kinds())
        for (MOLP_GID g : info->gids(kind))
            if (info->begin_fanout_gids(g) == info->end_fanout_gids(g) && info->begin_fanin_gids(g) != info->end_fanin_gids(g))
                lonely = g;
    ASSERT_NE(lonely, MOLP_ILLEGAL_GID);
    DAX_RE_DELAYS d;
    ROZ_SLEW out;
    EXPECT_EQ(dax_test_internal_error([&] { a->get_liberty_driver_delay(d, out, ROZ_SLEW(), lonely, 0xFFFFFFFFu); }),
              "fanout_iter != m_molp_route_info->end_fanout_gids(gid)");
}

TEST_F(DaxReLiberty, RpiPortSettingOrInstanceAttribute)
{
    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(a->get_wapl_chip()->get_device(), 0);
    const std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL>& util = a->get_hep_molp_wapl_util();
    ASSERT_NE(util, nullptr);
    const MOLP_ROUTE_INFO* info = a->get_molp_route_info();
    // A port element of a block that a configuration-bit instance holds.
    MOLP_GID port = MOLP_ILLEGAL_GID;
    int block_instance = -1;
    for (MOLP_ELEMENT kind : info->get_element_kinds()) {
        for (MOLP_GID g : info->gids(kind)) {
            const MOLP_GID block = info->get_blc_place_block_gid(g);
            if (block == MOLP_ILLEGAL_GID) continue;
            // Overwritten for each candidate, but the loops end as soon as it is not -1, so it
            // belongs to the chosen port when the search is over.
            block_instance = util->get_top_level_wapl_instance_id(block);
            if (block_instance != -1) {
                port = g;
                break;
            }
        }
        if (port != MOLP_ILLEGAL_GID) break;
    }
    ASSERT_NE(port, MOLP_ILLEGAL_GID);
    // The port needs all three entries: its gid mapped to port id 3, id 3 declared an RPI port,
    // and the gid listed in the annotator's own set. The check below then looks for setting 3.
    util->set_top_level_ihc_port_id(port, 3);
    util->set_rpi_port(3);
    a->port_gids.insert(port);

    // Its own RPI port: the chip gets the port's setting, "rpi_sel" stays.
    DAX_RE_TREE_NODE rpi(port, static_cast<DEV_ELEMENT_ENUM>(266));
    a->set_rpi_attribute(&rpi, *chip);
    // The cast selects the const lookup, so the check reads what set_rpi_attribute left in the
    // chip.
    const WAPL_RPI* written = static_cast<const WAPL_CHIP*>(chip.get())->find_rpi(block_instance);
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->has_rpi_setting(3));

    // Without a port: the instance attribute (the part has trait 27), on
    // every child of a LAB, which has no attribute of its own.
    ASSERT_TRUE(a->has_device_trait(27));
    // With the set empty no gid has an RPI port, which sends the next call to the instance
    // attribute.
    a->port_gids.clear();
    const int lab = instance_of_type("la_lab");
    // The node below has an invented gid, so the routing has to name the LAB for it.
    routing.instance = lab;
    DAX_RE_TREE_NODE lone(0x8FFFFFF0u, static_cast<DEV_ELEMENT_ENUM>(266));
    a->set_rpi_attribute(&lone, *chip);
    const WAPL_INSTANCE labi = chip->get_instance(lab);
    for (const WAPL_INSTANCE& alm : labi.get_children())
        EXPECT_EQ(alm.get_symbol(wapl_symbol("rpi_sel")), wapl_symbol("NON_INV"));
    // The same call on the same chip stops the second time. All that differs is that the children
    // already hold the attribute from the first call, so the step cannot be repeated on one chip.
    EXPECT_EQ(dax_test_internal_error([&] { a->set_rpi_attribute(&lone, *chip); }),
              "Couldn't find valid RPI attribute to set");
}

TEST_F(DaxReLiberty, DriverArcThenInterconnectLoadsOfTheNet)
{
    x.f.set("dax_use_liberty_for_routing", "on");
    x.f.set("vune_disable_correlation_scaling", "on");
    ASSERT_NE(a->get_dspf_wrapper(), nullptr);
    std::unique_ptr<DAX_RE_TREE_NODE> node = wire_node();
    ASSERT_TRUE(node);
    // Points into the current node, so it must not be used once node is replaced further down.
    const DAX_RE_PROPAGATED_DATA* data = &node->get_transient_data();
    DAX_RE_TREE_NODE parent(0x80000009u, static_cast<DEV_ELEMENT_ENUM>(282));
    routing.steps[{parent.get_gid(), node->get_gid()}] = instance_of_type("la_lab");

    VUNE_CIRCUIT circuit(a->get_vune_engine());
    DAX_RE_ANNOTATION_PROFILER_STATS record{};
    DAX_RE_SPREAD_SINK sink;
    // The full step: the liberty arc is evaluated first, then the interconnect engine adds a wire
    // delay for each load.
    a->simulate_vune_delay(node.get(), &parent, circuit, record, sink, 0);
    EXPECT_EQ(record.m_elem, 3489) << "the block's timing netlist was loaded";
    EXPECT_TRUE(data->includes_load_delay());
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        const DAX_RE_DELAYS& d = c->get_transient_data().get_delays();
        // The arc, then a wire delay of the interconnect engine.
        EXPECT_GT(d.m_max_rise, 100e-12f);
        // With a fixed arc of 100 ps, the two bounds say that the wire adds more than 0 and less
        // than 100 ps.
        EXPECT_LT(d.m_max_rise, 200e-12f);
        EXPECT_GT(d.m_max_fall, 200e-12f);
        EXPECT_FALSE(c->get_transient_data().get_rise_waveform()->empty());
    }

    // Without the interconnect engine the children take the arc alone, the
    // driver seeing the net's pi models.
    x.f.set("dax_use_blont_for_routing", "off");
    // The delays accumulate in the children, so they are cleared; otherwise the exact 100 ps
    // expected below would include the first run.
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling())
        c->get_transient_data().set_delays(DAX_RE_DELAYS(0, 0, 0, 0));
    EXPECT_TRUE(a->evaluate_liberty_delay(node.get(), &parent, circuit, record));
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        EXPECT_FLOAT_EQ(c->get_transient_data().get_delays().m_max_rise, 100e-12f);
        EXPECT_FLOAT_EQ(c->get_transient_data().get_delays().m_min_fall, 80e-12f);
    }

    // Loads sitting at the driver see no wire: a zero load delay stops the
    // run.
    x.f.set("dax_use_blont_for_routing", "on");
    // A fresh node has neither the delays nor the flags that the earlier runs left on the old one.
    node = wire_node();
    routing.steps[{parent.get_gid(), node->get_gid()}] = instance_of_type("la_lab");
    // Taken from the wrapper and not through the annotator, so it is the part's real net whatever
    // the override map holds.
    const DSPF_NET real = a->get_dspf_wrapper()->get_dspf_net(node->get_gid());
    DSPF_NET shorted(real.get_network(), node->get_gid());
    const int driver_node = real.get_driver_circuit_node_and_switch_model(0).first;
    shorted.add_driver(driver_node, real.get_driver_circuit_node_and_switch_model(0).second);
    // Copies every load in its original order with its own switch model and moves just its circuit
    // node to the driver's. Load indices therefore still match the children picked by wire_node.
    for (int i = 0; i < real.get_num_matched_loads(); ++i)
        shorted.add_matched_load(real.get_load_gid(i), driver_node, real.get_load_circuit_node_and_switch_model(i).second);
    a->nets[node->get_gid()] = shorted;
    VUNE_CIRCUIT second(a->get_vune_engine());
    const std::string text = dax_test_internal_error([&] { a->simulate_vune_delay(node.get(), &parent, second, record, sink, 0); });
    // A search from the end limited to position 0 succeeds only at the start of the text, so this
    // checks the prefix and leaves the node's name open.
    EXPECT_EQ(text.rfind("Found zero load delay for node ", 0), 0u) << text;
}

// A KVS10 LAB output that drives a liberty buffer into the next LAB's line,
// as a placement may route a net: with the compile's configuration-bit chip
// the buffer takes the LAB's arc (38 ps fastest, 57 ps slowest, more with
// its load); without one the annotator has no block models of the routing, so
// the buffer has no liberty model and adds nothing, on any routing.
TEST(DaxReLibertyPart, AKvs10LabOutputBufferTakesTheLabsArcOnlyWithTheChip)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    const MOLP_ROUTE_INFO* info = nullptr;
    // The pass without a chip must come first: the bundle created in the second pass stays until
    // the end of the test and would otherwise supply a chip to both.
    for (bool with_chip : {false, true}) {
        SCOPED_TRACE(with_chip ? "with the chip" : "without a chip");
        if (with_chip) WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(x.any_chip(), nullptr, nullptr));
        // Created anew in each pass and after the bundle, because the annotator's liberty models
        // depend on whether a bundle exists when it is made.
        const std::unique_ptr<DAX_RE_TREE_ANNOTATOR> a(DAX_RE_TREE_ANNOTATOR::create(
            YUST_UTILITY::get_current_device()->get_family_enum(), x.f.chip, x.f.model(DAT_SLOW_MODEL), x.f.cmp,
            nullptr, false, false, false));
        EXPECT_EQ(a->has_liberty_models(), with_chip);
        info = a->get_molp_route_info();
        ASSERT_NE(info, nullptr);
        // The first buffer that a LAB output drives and that loads a line.
        MOLP_GID buffer = MOLP_ILLEGAL_GID;
        for (MOLP_GID g : info->gids(static_cast<MOLP_ELEMENT>(267)))
            if (info->begin_fanin_gids(g) != info->end_fanin_gids(g) &&
                info->begin_fanout_gids(g) != info->end_fanout_gids(g)) {
                buffer = g;
                break;
            }
        ASSERT_NE(buffer, MOLP_ILLEGAL_GID);
        // The top bit is set on both neighbours' gids; on a gid that already has it the operation
        // changes nothing.
        const MOLP_GID output = *info->begin_fanin_gids(buffer) | 0x80000000u;
        const MOLP_GID line = *info->begin_fanout_gids(buffer) | 0x80000000u;
        auto element_of = [&](MOLP_GID g) { return static_cast<DEV_ELEMENT_ENUM>(info->get_dev_element_from_gid(g)); };
        ASSERT_EQ(static_cast<int>(element_of(output)), 282);

        // The LAB output -> buffer (hop 1) -> line (hop 2).
        DAX_RE_TREE_NODE root(output, element_of(output));
        // The root has no parent to supply an input, so its waveforms are set by hand before the
        // walk.
        root.get_transient_data().get_rise_waveform()->set_linear_waveform(a->get_vdd(), 40e-12, VUNE_TRANSITION_RISING);
        root.get_transient_data().get_fall_waveform()->set_linear_waveform(a->get_vdd(), 40e-12, VUNE_TRANSITION_FALLING);
        auto* leim = new DAX_RE_TREE_NODE(buffer, element_of(buffer));
        // The sink stores results by hop index, so hop 1 is read as the arrival at the buffer and
        // hop 2 as the arrival at the line.
        leim->set_re_hop_index(1);
        auto* load = new DAX_RE_TREE_NODE(line, element_of(line));
        load->set_re_hop_index(2);
        root.push_child(leim);
        leim->push_child(load);
        VUNE_CIRCUIT circuit(a->get_vune_engine());
        DAX_RE_THREAD_LOCALS locals(circuit);
        DAX_RE_RECORDING_SINK sink;
        // The message count runs on over both passes, so each pass compares with the count taken
        // just before its own walk.
        const std::size_t warned = x.f.count("Warning: No Liberty found for");
        // The helper returns the text of an internal error, or "(returned)" when the call ends
        // normally, so this asserts that the walk did not stop.
        ASSERT_EQ(dax_test_internal_error([&] {
                      a->annotate_delay_tree(&root, nullptr, locals, sink, ROZ_RE_HOP{ROZ_UNATENESS_POSITIVE, {0, 0, 0, 0}},
                                             nullptr);
                  }),
                  "(returned)");
        ASSERT_EQ(sink.stored.count(1), 1u);
        ASSERT_EQ(sink.stored.count(2), 1u);
        for (int i = 0; i < 4; ++i) {
            // The difference between the two arrivals isolates what the buffer adds; anything
            // accumulated before it cancels out.
            const float added = sink.stored.at(2).hop.m_delays[i] - sink.stored.at(1).hop.m_delays[i];
            if (with_chip) {
                // Entries 0 and 1 are the max delays and 2 and 3 the min delays. The factor leaves
                // room for float rounding: 57 ps x 0.999 is about 56.94 ps.
                EXPECT_GE(added, (i < 2 ? 57e-12f : 38e-12f) * 0.999f) << i;
                EXPECT_LT(added, 200e-12f) << i;
            } else {
                // Compared exactly, since a buffer without a model must leave the arrival
                // unchanged and not merely close.
                EXPECT_EQ(added, 0.0f) << i;
            }
        }
        EXPECT_EQ(x.f.count("Warning: No Liberty found for") - warned, with_chip ? 0u : 1u);
    }
    // This test has no fixture TearDown, so it removes the singleton itself; otherwise a later
    // test would find this chip still installed.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
}
