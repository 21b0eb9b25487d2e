/*
 * Runs delay annotation over small routed designs and checks what ends up in the hop delays of a
 * timing netlist. A pass has two steps: the first turns output terminals into work items, and the
 * second runs the items for each corner, stores the results per hop and empties the list. Delays
 * are scripted from the element's gid, so the expected sums can be worked out by hand. Further
 * tests drive the record of used elements and configuration bits directly, with trees made of real
 * device gids. Configuration switches, the annotator factory and device descriptions are shared by
 * the process, so the helpers undo their changes to them on destruction.
 */
#include "h/veltrim_source_dir.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_local_routing_annotator.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_crosstalk_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vrl_roz/roz_re_terminal_map.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// Closed runs of the profiling bin of that name and tag.
long long dax_ra_bin_calls(const std::string& name, const std::string& tag)
{
    // Adds up all matching bins, and stays at 0 both for a bin that never ran and for one that
    // does not exist. Tests reset the bins before the call they measure, since the counts build up
    // over the whole process.
    long long calls = 0;
    for (const GEN_PROFILE_BIN_INFO& bin : GEN_PROFILE_BINS::snapshot())
        if (bin.module == "DAX" && bin.name == name && bin.tag == tag) calls += bin.calls;
    return calls;
}

// The scripted annotator without a placer timing model to load.
class DAX_RA_TEST_ANNOTATOR : public DAX_RE_SCRIPTED_ANNOTATOR {
public:
    using DAX_RE_SCRIPTED_ANNOTATOR::DAX_RE_SCRIPTED_ANNOTATOR;
    void load_gou_model() override {}
    // With `loaded`, a child's delay grows with its driver's fan-out:
    // 1 ps + 10 ps per child, rise and fall alike.
    void simulate_vune_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE* parent, VUNE_CIRCUIT& circuit,
                             DAX_RE_ANNOTATION_PROFILER_STATS& record, DAX_RE_DELAY_SINK& sink, int argument) override
    {
        // Done before the choice of delay model below, so that the children get their ramps with
        // either model.
        if (ramps) {
            // Each child's input becomes a ramp of 30 ps.
            for (const DAX_RE_TREE_NODE* c = n->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
                // The ramp goes up to the annotator's own supply voltage. A test that wants the
                // same slew has to build its ramp with that voltage too.
                c->get_transient_data().get_rise_waveform()->set_linear_waveform(get_vdd(), 30e-12,
                                                                                VUNE_TRANSITION_RISING);
                c->get_transient_data().get_fall_waveform()->set_linear_waveform(get_vdd(), 30e-12,
                                                                                VUNE_TRANSITION_FALLING);
            }
        }
        // The plain scripted model, in which a child's delay depends on its gid alone and extra
        // fan-out does not matter.
        if (!loaded) return DAX_RE_SCRIPTED_ANNOTATOR::simulate_vune_delay(n, parent, circuit, record, sink, argument);
        // One child gives 11 ps, two give 21 ps and three give 31 ps. An added wire therefore
        // costs its driver's loads 10 ps each time, which the dangling-wire test measures.
        const float d = (1.0f + 10.0f * static_cast<float>(n->get_num_children())) * 1e-12f;
        for (const DAX_RE_TREE_NODE* c = n->get_first_child(); c != nullptr; c = c->get_next_sibling())
            c->get_transient_data().append_delays(DAX_RE_DELAYS(d, d, d, d));
    }
    // Element 7 is a liberty element of the block type "lab_cell".
    bool is_liberty_re(unsigned gid) const override { return gid == 7; }
    BINNING_INFO get_liberty_re_binning_info(unsigned gid) const override
    {
        // Other elements get a default record, whose block type is null.
        if (gid != 7) return BINNING_INFO();
        const BLIX type = BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>::use("lab_cell");
        return BINNING_INFO(type, type, BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>::use("out"));
    }
    // Set by the factory right after construction, before any tree is visited.
    bool loaded = false;
    bool ramps = false;
};

// The routed design of DAX_FIXTURE (a drives b and c through hops 100 ->
// 101/102, b drives c through 200 -> 201) in a timing netlist with the slow
// and fast corners, annotated by scripted tree annotators: a child's delay
// is its gid in picoseconds.
struct DAX_RA_TEST_SETUP {
    // Builds things in the order in which they depend on each other: corners in the netlist,
    // locations of the atoms, hop trees from the routed networks, and last the factory that
    // annotators made later will come from.
    DAX_RA_TEST_SETUP()
    {
        netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
        slow = netlist->get_corner_manager()->insert_corner(f.model(DAT_SLOW_MODEL), netlist);
        fast = netlist->get_corner_manager()->insert_corner(second_model(), netlist);
        int index = 0;
        // The index is raised before use, so a, b and c sit at 1, 2 and 3.
        for (KRB_ATOM_NODE* atom : {f.a, f.b, f.c}) atom->set_location(DEV_ELEMENT_LAB, static_cast<unsigned>(++index));
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(f.chip->get_atom_netlist(),
                                                   DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
        // Only a and b get a tree. The output of c has no routing in this design, and several
        // tests use it as the case without work.
        hops()->create_re_tree(f.a->get_preferred_oterm(), networks);
        hops()->create_re_tree(f.b->get_preferred_oterm(), networks);
        // The factory keeps a pointer to this setup, so an annotator must not be made through it
        // once the setup is gone. The destructor takes the factory away again for that reason.
        DAX_RE_ROUTING_ANNOTATOR::set_tree_annotator_factory(
            [this](DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip, const ROZ_TIMING_MODEL& model, CMP_FACADE* cmp,
                   const ROZ_NETLIST* timing_netlist, bool, bool) -> DAX_RE_TREE_ANNOTATOR* {
                DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS args;
                // Without the netlist in its arguments a tree annotator works from the script
                // alone. The slew test needs the netlist, because destinations and their slews are
                // found through it.
                if (netlist_backed) args.m_netlist = timing_netlist;
                args.m_family = family;
                args.m_chip_entry = chip;
                args.m_timing_model = model;
                args.m_cmp_facade = cmp;
                auto* made = new DAX_RA_TEST_ANNOTATOR(args);
                // The flags are copied when an annotator is made. Changing `loaded` or
                // `netlist_backed` afterwards has no effect on annotators that already exist.
                made->loaded = loaded;
                made->ramps = netlist_backed;
                // Runs once for each visited node, for every corner and iteration, and possibly on
                // several threads. The counter it raises is atomic for that reason.
                made->script = [this](unsigned, DEV_ELEMENT_ENUM, DAX_RE_TREE_VISITOR& v) {
                    ++visits;
                    v.simulate_delay(0);
                };
                return made;
            });
        // The annotator keeps its switches in a cache. Reloading here makes this setup start from
        // the present configuration and not from what an earlier test left in the cache.
        dax_routing_annotator_reload_switches_for_test();
    }
    // The configuration is reset before the reload, since the reload copies whatever values are
    // set at that moment. In the other order the next test would inherit this one's switches.
    ~DAX_RA_TEST_SETUP()
    {
        DAX_RE_ROUTING_ANNOTATOR::set_tree_annotator_factory(nullptr);
        cfg_reset_for_test();
        dax_routing_annotator_reload_switches_for_test();
        DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
    }
    // Changes a switch and refreshes the cached copy in one step. Setting the configuration value
    // alone would leave the routing annotator with the cached one.
    void set(const std::string& key, const std::string& value)
    {
        cfg_set_value(key, value);
        dax_routing_annotator_reload_switches_for_test();
    }
    // Asks for one model or two. The order matters to callers: index 0 is the slow corner and
    // index 1 the second one, and queries without a corner are answered by index 0.
    std::unique_ptr<DAX_RE_ROUTING_ANNOTATOR> make(int corners = 2)
    {
        std::vector<ROZ_TIMING_MODEL> models = {f.model(DAT_SLOW_MODEL)};
        if (corners == 2) models.push_back(second_model());
        return std::make_unique<DAX_RE_ROUTING_ANNOTATOR>(YUST_UTILITY::get_current_device()->get_family_enum(),
                                                          f.chip, models, f.cmp, DAX_ROUTING_ANNOTATOR::FLAGS());
    }
    // The device's data know one corner only: the second is the same corner
    // under another name.
    ROZ_TIMING_MODEL second_model() const
    {
        return ROZ_TIMING_MODEL(DAT_SLOW_MODEL, f.model(DAT_SLOW_MODEL).get_part() + "_second");
    }
    ROZ_RE_HOP_MANAGER* hops() const { return netlist->get_re_hop_manager(); }
    int hop_of(KRB_ATOM_ITERM* iterm) const { return hops()->get_hop_for_iterm(iterm); }
    std::vector<KRB_ATOM_OTERM*> all_oterms() const
    {
        return {f.a->get_preferred_oterm(), f.b->get_preferred_oterm(), f.c->get_preferred_oterm()};
    }
    // Runs a whole pass over a, b and c.
    void run(DAX_RE_ROUTING_ANNOTATOR& annotator, bool write_ic_delays = true)
    {
        // The first call fills the list and the second works through it and empties it, so nothing
        // is left to delete here. If the second call fails, the items stay in the list and belong
        // to the caller.
        std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
        annotator.begin_annotate_timing(items, all_oterms(), write_ic_delays);
        annotator.annotate_delay_tree_netlist(items, true);
    }

    // Declared first, so it is built before the constructor body uses it and destroyed after the
    // other members.
    DAX_FIXTURE f{"KVS10", true};
    ROZ_NETLIST* netlist = nullptr;
    // Corner numbers as handed out by the netlist, needed to look up hop delays. They are not the
    // index of a tree annotator.
    int slow = -1;
    int fast = -1;
    std::atomic<int> visits{0};
    bool loaded = false;
    // The tree annotators read the timing netlist and give every child a ramp.
    bool netlist_backed = false;
};

} // namespace

TEST(DaxRoutingAnnotator, EveryTreeIsAnnotatedInEveryCorner)
{
    DAX_RA_TEST_SETUP s;
    ASSERT_NE(s.f.cmp, nullptr);
    auto annotator = s.make();
    std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
    // Items are made per output terminal and not per corner: two items here, although four trees
    // are annotated below.
    annotator->begin_annotate_timing(items, s.all_oterms(), true);
    ASSERT_EQ(items.size(), 2u) << "c has no routing and gets no item";
    EXPECT_EQ(items[0]->get_bucket(), 1);
    DAX_PARALLEL_WORK_OBJECT::KEYS keys;
    // The keys name the inputs whose delays the item produces, here both inputs that a drives.
    items[0]->get_outputs(keys);
    EXPECT_EQ(keys, (DAX_PARALLEL_WORK_OBJECT::KEYS{DAX_PARALLEL_WORK_OBJECT::key_of(s.f.a_to_b),
                                                    DAX_PARALLEL_WORK_OBJECT::key_of(s.f.a_to_c)}));
    annotator->annotate_delay_tree_netlist(items, false);
    EXPECT_TRUE(items.empty());
    // Two routed trees in two corners make four.
    EXPECT_EQ(s.f.count("Started delay annotation of 4 RE trees"), 1u);
    for (int corner : {s.slow, s.fast}) {
        const ROZ_RE_HOP_DELAYS& d = s.netlist->get_re_hop_delays(corner);
        const int leaf = s.hop_of(s.f.a_to_b);
        // The partial sum runs from the terminal to the hop: 100 ps for element 100 and 101 ps for
        // element 101. For b to c it is 200 + 201 = 401 ps, read there as min fall, the last of
        // the four delays.
        EXPECT_FLOAT_EQ(d.get_partial_sum(leaf).m_delays[0], 201e-12f) << corner;
        EXPECT_EQ(d.get_partial_sum_unateness(leaf), ROZ_UNATENESS_POSITIVE);
        EXPECT_FLOAT_EQ(d.get_path_sum(s.hop_of(s.f.b_to_c)).m_delays[3], 401e-12f) << corner;
    }

    // No routed terminal: no item, an empty run.
    items.clear();
    // The emptied list can be filled again by the same annotator, and a terminal without routing
    // adds nothing to it.
    annotator->begin_annotate_timing(items, {s.f.c->get_preferred_oterm()}, true);
    EXPECT_TRUE(items.empty());
}

// A tree annotator over the timing netlist hands each destination's input
// slew, derived from the ramp that reaches it, to the hop's sink: after a
// pass every routed input of the design has one, and outputs have none.
TEST(DaxRoutingAnnotator, EveryRoutedInputGetsTheSlewOfItsRamp)
{
    DAX_RA_TEST_SETUP s;
    // Has to be set before the annotator is made, since the factory copies it then.
    s.netlist_backed = true;
    auto annotator = s.make(1);
    s.run(*annotator);
    // The expected slew is derived from an identical ramp instead of being written down as a
    // number. The test thus checks that the slew is handed on, and does not depend on how it is
    // measured.
    DAX_RE_PROPAGATED_DATA ramp;
    const double vdd = annotator->get_tree_annotator(0).get_vdd();
    ramp.get_rise_waveform()->set_linear_waveform(vdd, 30e-12, VUNE_TRANSITION_RISING);
    ramp.get_fall_waveform()->set_linear_waveform(vdd, 30e-12, VUNE_TRANSITION_FALLING);
    const ROZ_SLEW expected = ramp.derive_slew(vdd, false);
    ASSERT_TRUE(expected.all_set());
    // Keeps the comparison meaningful: slews that were all zero would also be equal.
    ASSERT_GT(expected.get_max_rise(), 0.0f);
    const ROZ_RE_HOP_DELAYS& d = s.netlist->get_re_hop_delays(s.slow);
    for (KRB_ATOM_ITERM* input : {s.f.a_to_b, s.f.a_to_c, s.f.b_to_c}) {
        const ROZ_SLEW slew = d.get_iterm_slew(s.hop_of(input));
        ASSERT_TRUE(slew.all_set()) << s.hop_of(input);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(slew.m_values[i], expected.m_values[i]) << i;
    }
    const int root = s.hops()->get_re_hops_for_oterm(s.f.a->get_preferred_oterm()).front();
    EXPECT_FALSE(d.get_oterm_slew(root).all_set()) << "no comparison asked for at the root";

    // Asked to compare routing slews with the cells' output slews, the
    // root's first elements hand theirs over too.
    s.set("dax_compare_rc_input_slews_to_cell_output_slews", "on");
    auto comparing = s.make(1);
    s.run(*comparing);
    const ROZ_SLEW at_root = s.netlist->get_re_hop_delays(s.slow).get_oterm_slew(root);
    ASSERT_TRUE(at_root.all_set());
    EXPECT_FLOAT_EQ(at_root.get_max_rise(), expected.get_max_rise());
}

// The element queries answer from the first corner's tree annotator; the
// parasitic capacitance only for a run of one corner.
TEST(DaxRoutingAnnotator, ElementQueriesPassToTheTreeAnnotator)
{
    DAX_RA_TEST_SETUP s;
    // Two corners are enough to make the capacitance query ambiguous, while the other queries go
    // to the first annotator.
    auto two = s.make(2);
    EXPECT_TRUE(two->is_liberty_re(7));
    EXPECT_FALSE(two->is_liberty_re(8));
    const auto [type, top, port] = two->get_liberty_re_binning_info(7);
    EXPECT_STREQ(type.cname(), "lab_cell");
    EXPECT_EQ(top, type);
    EXPECT_STREQ(port.cname(), "out");
    EXPECT_TRUE(std::get<0>(two->get_liberty_re_binning_info(8)).is_null());
    // The helper returns the text of the internal error, which is the condition that did not hold.
    EXPECT_EQ(dax_test_internal_error([&] { two->get_total_cap_for_dspf_circuit(7); }),
              "m_re_annotators.size() == 1");
    auto one = s.make(1);
    const std::shared_ptr<DSPF_WRAPPER>& wrapper = one->get_tree_annotator(0).get_dspf_wrapper();
    ASSERT_NE(wrapper, nullptr);
    // A negative value stands for no answer, so that it cannot be confused with a small
    // capacitance.
    EXPECT_EQ(one->get_total_cap_for_dspf_circuit(7), -1.0f) << "a gid without a net";
    int compared = 0;
    for (MOLP_ELEMENT element : {271, 273, 278, 279, 282})
        for (MOLP_GID gid : wrapper->get_route_info()->gids(element)) {
            const DSPF_NET net = wrapper->get_non_mcf_dspf_net(gid);
            // Elements without data are passed over, and after the first comparison the rest are
            // skipped as well. The count checked at the end makes sure that one comparison really
            // took place.
            if (!net.has_data() || compared > 0) continue;
            EXPECT_EQ(one->get_total_cap_for_dspf_circuit(gid), net.get_total_cap());
            EXPECT_GT(net.get_total_cap(), 0.0f);
            ++compared;
        }
    EXPECT_EQ(compared, 1);
}

TEST(DaxRoutingAnnotator, SwitchesShapeTheItemsAndRuns)
{
    struct CASE {
        const char* key;
        const char* value;
        int visits_per_tree_and_corner; // -1: not checked
    };
    const CASE cases[] = {
        {"dax_re_iterations", "0", 1}, // outside 1 to 100: refused, the default runs
        {"dax_re_iterations", "3", 3},
        {"dax_re_iterations", "1", 1},
    };
    for (const CASE& c : cases) {
        // A new setup for each case, so the visit counter starts at 0 and the switch of the
        // previous case is gone.
        DAX_RA_TEST_SETUP s;
        s.set(c.key, c.value);
        auto annotator = s.make(1);
        s.run(*annotator);
        // Each annotation visits the nodes with children: a's root and hop, b's root and hop.
        EXPECT_EQ(s.visits.load(), 4 * c.visits_per_tree_and_corner) << c.key << "=" << c.value;
    }

    {
        // Reversal takes in what the list held before.
        DAX_RA_TEST_SETUP s;
        s.set("dax_reverse_re_annotation_order", "on");
        auto annotator = s.make();
        std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
        // Stands for work that is already in the list when the annotator is asked to add its own.
        auto* earlier = new DAX_RE_WORK_OBJECT;
        earlier->annotator = annotator.get();
        earlier->oterm = s.f.b->get_preferred_oterm();
        items.push_back(earlier);
        annotator->begin_annotate_timing(items, s.all_oterms(), true);
        // The terminals are appended in the order a, b, which gives earlier, a, b. Reversing the
        // whole list leaves b in front and the earlier item at the back.
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items.back(), earlier);
        EXPECT_EQ(items.front()->get_name(), s.f.b->get_preferred_oterm()->get_string_hpath());
        // These items are never run, so the list still owns them and they are deleted by hand.
        for (auto* item : items) delete item;
    }
    {
        // One tree per root: the items carry their root and its terminal.
        DAX_RA_TEST_SETUP s;
        s.set("dax_annotate_one_tree_per_root", "on");
        auto annotator = s.make(1);
        std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
        annotator->begin_annotate_timing(items, s.all_oterms(), true);
        ASSERT_EQ(items.size(), 2u);
        auto* first = dynamic_cast<DAX_RE_WORK_OBJECT*>(items[0]);
        ASSERT_NE(first, nullptr);
        // With the switch on, an item names the hop at which its tree starts, and the terminal
        // remains available beside it.
        EXPECT_EQ(first->root_re_hop, s.hops()->get_re_hops_for_oterm(s.f.a->get_preferred_oterm()).front());
        EXPECT_EQ(first->oterm, s.f.a->get_preferred_oterm());
        annotator->annotate_delay_tree_netlist(items, true);
        // Working root by root must not change the result: 100 + 102 = 202 ps, the same as for
        // whole terminals.
        EXPECT_FLOAT_EQ(s.netlist->get_re_hop_delays(s.slow).get_partial_sum(s.hop_of(s.f.a_to_c)).m_delays[0],
                        202e-12f);
    }
}

TEST(DaxRoutingAnnotator, StoredUnatenessMustMatch)
{
    DAX_RA_TEST_SETUP s;
    auto annotator = s.make(1);
    std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
    annotator->begin_annotate_timing(items, {s.f.a->get_preferred_oterm()}, true);
    const int hop = s.hops()->get_re_hops_for_oterm(s.f.a->get_preferred_oterm()).front();
    // Plants the opposite sense on the first hop before the run. The annotator arrives at a
    // positive sense there and must refuse to overwrite the stored one silently.
    s.netlist->get_re_hop_delays(s.slow).set_partial_sum_unateness(hop, ROZ_UNATENESS_NEGATIVE);
    try {
        annotator->annotate_delay_tree_netlist(items, true);
        // Reached only if nothing was thrown. Without this line a run that accepts the mismatch
        // would pass the test.
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        // The message names the hop, then the stored sense and then the new one.
        EXPECT_NE(std::string(e.what()).find("Unateness mismatch when updating RE hop " + std::to_string(hop) +
                                             ": neg pos"),
                  std::string::npos)
            << e.what();
    }
    // The run broke off before it emptied the list, so the items are released here.
    for (auto* item : items) delete item;
}

TEST(DaxRoutingAnnotator, TerminalSlewsAndSinkRefusals)
{
    DAX_RA_TEST_SETUP s;
    const int root = s.hops()->get_re_hops_for_oterm(s.f.a->get_preferred_oterm()).front();
    const int leaf = s.hop_of(s.f.a_to_b);
    ROZ_RE_HOP_DELAYS& delays = s.netlist->get_re_hop_delays(s.slow);
    // No pass has run on this netlist, so the arrays are sized by hand before a hop is used as an
    // index into them.
    delays.resize(s.hops()->get_num_hops());
    DAX_RE_HOP_SINK sink(*s.hops(), delays, s.netlist, s.slow, nullptr, true);
    // The sink decides by the hop where a slew belongs: at the leaf it is kept for the input, at
    // the root for the output. The input slot of the root stays unset.
    sink.set_slew(leaf, ROZ_SLEW(1, 2, 3, 4));
    sink.set_slew(root, ROZ_SLEW(5, 6, 7, 8));
    EXPECT_EQ(sink.get_slew(leaf).get_min_fall(), 4.0f);
    EXPECT_EQ(delays.get_oterm_slew(root).get_max_rise(), 5.0f);
    EXPECT_FALSE(delays.get_iterm_slew(root).all_set());
    // Spreads are kept per hop and type. The one stored for type 2 must not answer a question
    // about type 3 of the same hop.
    sink.set_min_max_spread(leaf, 2, ROZ_RE_MIN_MAX_SPREAD{0.5f, 1.5f});
    ROZ_RE_MIN_MAX_SPREAD spread;
    EXPECT_TRUE(delays.get_min_max_spread_for_type(leaf, 2, spread));
    EXPECT_EQ(spread.m_second, 1.5f);
    EXPECT_FALSE(delays.get_min_max_spread_for_type(leaf, 3, spread));
}

TEST(DaxRoutingAnnotator, ParasiticInformationIsMadeOnceThenRefreshed)
{
    DAX_RA_TEST_SETUP s;
    {
        // This annotator is gone before the second one is made. What it collected survives because
        // it hangs on the hop manager.
        auto annotator = s.make(1);
        s.run(*annotator);
    }
    auto* first = dynamic_cast<DAX_PARASITIC_INFO*>(s.hops()->get_transient());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s.f.count("Begin to scan used routing"), 1u);
    auto second = s.make(1);
    s.run(*second);
    // The same object is found again, and the scan message has still appeared only once: the
    // second pass took over the existing record and did not read the routing anew.
    EXPECT_EQ(s.hops()->get_transient(), first);
    EXPECT_EQ(s.f.count("Begin to scan used routing"), 1u);
}

TEST(DaxRoutingAnnotator, ProgressNeedsAFacadeAndIncrementalUpdatesRunTheGivenTrees)
{
    DAX_RA_TEST_SETUP s;
    DAX_ROUTING_ANNOTATOR::FLAGS flags;
    // Asking for progress without a facade to report to is refused in the constructor, before any
    // work is done.
    flags.m_show_progress = true;
    EXPECT_THROW(DAX_RE_ROUTING_ANNOTATOR(YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip,
                                          {s.f.model(DAT_SLOW_MODEL)}, nullptr, flags),
                 MSG_INTERNAL_ERROR_EXCEPTION);
    auto annotator = s.make(1);
    // Clears what earlier passes counted, so that the single call below is seen as exactly 1.
    GEN_PROFILE_BINS::reset_for_test();
    // Does both steps of a pass for the listed terminals only. One tree is started, b's, and its
    // sum is again 200 + 201 ps.
    annotator->update_routing_delays_for_oterms({s.f.b->get_preferred_oterm()}, true);
    EXPECT_EQ(dax_ra_bin_calls("PDA Routing Delay Annotation Update", "DAT - Routing Setup"), 1);
    EXPECT_EQ(s.f.count("Started delay annotation of 1 RE trees"), 1u);
    EXPECT_FLOAT_EQ(s.netlist->get_re_hop_delays(s.slow).get_partial_sum(s.hop_of(s.f.b_to_c)).m_delays[0], 401e-12f);
}

TEST(DaxRoutingAnnotator, InterconnectEdgesAreRetimedOnlyWhenAsked)
{
    for (bool write : {false, true}) {
        // A fresh netlist for each value of the flag, since the delays written in one round would
        // hide what the other does.
        DAX_RA_TEST_SETUP s;
        ROZ_NODE* from = s.netlist->create_node("a");
        ROZ_NODE* to = s.netlist->create_node("b");
        // The edge is tied to the input it ends at, which is how the annotated delay finds its way
        // to it.
        ROZ_EDGE* edge = s.netlist->create_edge(from, to, s.f.a_to_b);
        int before[4];
        edge->get_4_delays_for_corner(s.slow, before);
        auto annotator = s.make(1);
        s.run(*annotator, write);
        int after[4];
        edge->get_4_delays_for_corner(s.slow, after);
        if (write) {
            // Edges hold whole picoseconds, so the hop sum of 201e-12 s arrives as 201.
            EXPECT_EQ(after[0], 201);
            EXPECT_EQ(after[3], 201);
        } else {
            EXPECT_EQ(after[0], before[0]) << "the edge keeps its delays";
        }
    }
}

TEST(DaxLocalRoutingAnnotator, AnnotatesPrivateTreesOnly)
{
    DAX_RA_TEST_SETUP s;
    // Gives the dump files of this test a folder of their own, so that the count at the end sees
    // no others.
    DAX_RE_TEST_FOLDER folder;
    s.set("dax_dump_local_routing", "on");
    DAX_LOCAL_ROUTING_ANNOTATOR first(YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip,
                                      s.f.model(DAT_SLOW_MODEL), s.f.cmp);
    // Moving hands over the routing annotator and leaves the source empty. The source may still be
    // asked for it and then answers null.
    DAX_LOCAL_ROUTING_ANNOTATOR local(std::move(first));
    EXPECT_EQ(first.get_routing_annotator(), nullptr);
    ASSERT_NE(local.get_routing_annotator(), nullptr);
    DAX_LOCAL_ROUTING_ANNOTATOR& same = local; // moved into itself, unseen by the compiler's check
    local = std::move(same);
    ASSERT_NE(local.get_routing_annotator(), nullptr) << "self-assignment keeps the annotator";

    // The annotator works on a private copy of the trees and writes to a private set of delays.
    // Local routing can then be timed while the netlist keeps its own values.
    std::unique_ptr<ROZ_RE_HOP_MANAGER> copy = s.hops()->clone();
    ROZ_RE_HOP_DELAYS delays;
    GEN_PROFILE_BINS::reset_for_test();
    local.compute_local_routing_delays(*copy, delays, false, true);
    EXPECT_EQ(s.f.count("DAX_ROUTING_ANNOTATOR is using local delays"), 1u);
    EXPECT_EQ(dax_ra_bin_calls("PDA Routing Delay Annotation Compute", "DAT - Routing Setup"), 1);
    EXPECT_EQ(s.f.count("Started delay annotation of 2 RE trees"), 1u);
    // Max fall of a to c: 100 + 102 = 202 ps. The hop is looked up in the copy, since the result
    // is indexed by the copy's hops.
    EXPECT_FLOAT_EQ(delays.get_partial_sum(copy->get_hop_for_iterm(s.f.a_to_c)).m_delays[1], 202e-12f);
    // A sense of 0 means that nothing was ever stored for the hop. A run that had leaked into the
    // netlist would have left the positive sense there.
    EXPECT_EQ(s.netlist->get_re_hop_delays(s.slow).get_partial_sum_unateness(s.hop_of(s.f.a_to_c)), 0u)
        << "the timing netlist is untouched";
    int dumps = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("roz_local_routing_", 0) == 0) ++dumps;
    EXPECT_EQ(dumps, 2) << "before and after";
}

TEST(DaxRoutingAnnotator, ParasiticInformationFollowsTheUsedGids)
{
    DAX_RA_TEST_SETUP s;
    auto annotator = s.make(1);
    // Called directly, without a pass, to fill the record from the trees that already exist.
    annotator->collect_parasitic_information(*s.hops());
    auto* info = dynamic_cast<DAX_PARASITIC_INFO*>(s.hops()->get_transient());
    ASSERT_NE(info, nullptr);
    // The five are 100, 101 and 102 from a's tree and 200 and 201 from b's. A gid that no tree
    // uses maps to -1.
    EXPECT_EQ(info->get_num_used_gids(), 5u);
    EXPECT_EQ(info->get_roz_re_hop_for_gid(101), s.hop_of(s.f.a_to_b));
    EXPECT_EQ(info->get_roz_re_hop_for_gid(999), -1);

    // Deleting a tree forgets its gids; making it again maps them anew.
    s.netlist->delete_re_tree(s.f.a->get_preferred_oterm());
    EXPECT_EQ(info->get_roz_re_hop_for_gid(101), -1);
    EXPECT_EQ(info->get_roz_re_hop_for_gid(201), s.hop_of(s.f.b_to_c));
    EXPECT_EQ(info->get_num_used_gids(), 2u);
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(s.f.chip->get_atom_netlist(),
                                               DAX_DELAY_ANNOTATOR(s.f.cmp).get_re_networks(), false, false);
    s.hops()->create_re_tree(s.f.a->get_preferred_oterm(), networks);
    EXPECT_EQ(info->get_num_used_gids(), 5u);
    // The hop is looked up again, because a tree that is made anew need not get its former hop
    // numbers.
    EXPECT_EQ(info->get_roz_re_hop_for_gid(102), s.hop_of(s.f.a_to_c));
}

namespace {

// A routing gid of the device with at least `count` fan-outs that may
// dangle (kinds of the KORVEL list), and those fan-outs in position order.
bool dax_ra_find_driver(const MOLP_ROUTE_INFO& route, std::size_t count, std::uint32_t& driver,
                        std::vector<std::uint32_t>& loads)
{
    // Limits the search to the kinds that may be left dangling. Other fan-outs are passed over, so
    // `count` refers to usable ones only.
    const auto dangles = [](int k) {
        return k == 271 || k == 273 || k == 276 || (k >= 278 && k <= 280) || (k >= 286 && k <= 289) ||
               (k >= 292 && k <= 294) || k == 300;
    };
    for (MOLP_ELEMENT kind : route.get_element_kinds())
        for (std::uint32_t gid : route.gids(kind)) {
            const MOLP_ROUTE_ELEMENT* e = route.get_route_element(gid);
            if (e == nullptr) continue;
            // Cleared for each element, or the fan-outs of rejected drivers would pile up and a
            // later driver would seem to have enough.
            loads.clear();
            for (int i = 0; i < e->get_fanout_size_incl_purely_redundant_edges(); ++i) {
                // Fan-outs are listed without the top bit that marks a routing gid, so it is put
                // back before the lookup.
                const std::uint32_t f = e->get_fanout_incl_purely_redundant_edges(i) | 0x80000000u;
                if (dangles(route.get_dev_element_from_gid(f))) loads.push_back(f);
            }
            // The whole list is kept, not just the first `count` entries. When no driver
            // qualifies, `driver` keeps its old value and the function returns false.
            if (loads.size() >= count) {
                driver = gid;
                return true;
            }
        }
    return false;
}

} // namespace

TEST(DaxLocalRoutingAnnotator, DanglingWiresSlowTheConnectionInOrder)
{
    DAX_RA_TEST_SETUP s;
    // Set before the local annotator is made, because the flag is copied at that moment. Without
    // it a dangling wire would cost nothing and there would be no increase to measure.
    s.loaded = true;
    DAX_LOCAL_ROUTING_ANNOTATOR local(YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip,
                                      s.f.model(DAT_SLOW_MODEL), s.f.cmp);
    const MOLP_ROUTE_INFO& route = *local.get_routing_annotator()->get_tree_annotator(0).get_molp_route_info();
    std::uint32_t g = 0;
    std::vector<std::uint32_t> loads;
    ASSERT_TRUE(dax_ra_find_driver(route, 3, g, loads));

    // c drives d through g -> (first load of g, used) -> 301.
    KRB_ATOM_NETLIST& atoms = *s.f.chip->get_atom_netlist();
    KRB_ATOM_NODE* d = roz_test::add_lcell(atoms, "d");
    d->set_location(DEV_ELEMENT_LAB, 9);
    KRB_ATOM_ITERM* c_to_d = roz_test::connect(s.f.c, d, 0);
    auto& blc = *s.f.chip->get_blc_re_network();
    const int root = blc.append_root(static_cast<int>(g));
    // The terminals are bound to their gids before the tree is made, since create_re_tree has to
    // find the terminals of the network it reads.
    ROZ_RE_TERMINAL_MAP::get().bind_source(g, s.f.c->get_preferred_oterm());
    const int used = blc.append_child(root, static_cast<int>(loads[0]));
    blc.append_child(used, 301);
    ROZ_RE_TERMINAL_MAP::get().bind_sink(301, c_to_d);
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(s.f.chip->get_atom_netlist(),
                                               DAX_DELAY_ANNOTATOR(s.f.cmp).get_re_networks(), false, false);
    ASSERT_GE(s.hops()->create_re_tree(s.f.c->get_preferred_oterm(), networks), 0);
    // Walks up from the input: above 301 lies the used wire, and above that g. These are the two
    // places where dangling wires can be added.
    const int used_hop = s.hops()->get_parent(s.hop_of(c_to_d));
    const int g_hop = s.hops()->get_parent(used_hop);

    // Unconnected input: nothing, and the output keeps what it held.
    std::vector<DAX_DANGLING_RE_DELAY> out(1);
    KRB_ATOM_NODE* lone = roz_test::add_lcell(atoms, "lone");
    KRB_ATOM_ITERM* unconnected = lone->create_iterm_by_type(DB_DATA_A, 0);
    local.find_dangling_routes_to_increase_iterm_delay(out, unconnected, -1.0f);
    EXPECT_EQ(out.size(), 1u);

    out.clear();
    local.find_dangling_routes_to_increase_iterm_delay(out, c_to_d, -1.0f);
    ASSERT_GE(out.size(), 2u);
    // Nearest ancestor first: the used wire's own fan-outs, then g's.
    std::size_t first_of_g = 0;
    while (first_of_g < out.size() && out[first_of_g].hop == used_hop) ++first_of_g;
    for (std::size_t i = first_of_g; i < out.size(); ++i) EXPECT_EQ(out[i].hop, g_hop);
    ASSERT_LT(first_of_g + 1, out.size());
    // The first load already carries the connection, so the candidates of g begin with its second
    // one.
    EXPECT_EQ(out[first_of_g].gid, loads[1]) << "the used load is refused";
    EXPECT_EQ(out[first_of_g + 1].gid, loads[2]);
    EXPECT_EQ(s.f.count("since it is already used in the design"), 1u);
    // Each wire below g adds 10 ps to g's loads; the second increase includes the first wire.
    EXPECT_EQ(out[first_of_g].increase.m_value, ROZ_UNATENESS_POSITIVE);
    // With the used wire alone, g has one child and gives 11 ps. One dangling wire makes it 21 ps
    // and a second one 31 ps. Each entry is measured with the earlier wires still in place, so
    // neighbouring entries differ by 10 ps, checked here on min rise.
    EXPECT_NEAR(out[first_of_g + 1].increase.m_delays[2] - out[first_of_g].increase.m_delays[2], 10e-12f, 1e-15f);

    // A target of 0 stops at the first candidate that does not speed the path up.
    std::vector<DAX_DANGLING_RE_DELAY> first;
    // The negative target above let the search run to the end. With 0 the first entry already
    // reaches the target, so it is the only one returned.
    local.find_dangling_routes_to_increase_iterm_delay(first, c_to_d, 0.0f);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].gid, out[0].gid);

    // A fan-out limit of 1 on g: its copy already drives the used wire, so g adds nothing.
    const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
    // The description belongs to the shared device, hence the cast and the removal of the value
    // straight after the search. Left in place, it would limit the searches that follow.
    auto* desc = const_cast<DEV_ELEMENT_DESC*>(die->get_element_desc(g));
    ASSERT_NE(desc, nullptr);
    desc->set_int_data(21, 1);
    std::vector<DAX_DANGLING_RE_DELAY> limited;
    local.find_dangling_routes_to_increase_iterm_delay(limited, c_to_d, -1.0f);
    desc->remove_int_data(21);
    // What remains are the candidates on the used wire, exactly those listed before g's.
    EXPECT_EQ(limited.size(), first_of_g);
    EXPECT_EQ(s.f.count("has been reached"), 1u);

    // Four annotators searching at once find what the one found alone.
    std::vector<DAX_LOCAL_ROUTING_ANNOTATOR> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back(YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip,
                             s.f.model(DAT_SLOW_MODEL), s.f.cmp);
    // Sized before the threads start. Each one then writes to its own element, and the outer
    // vector does not move while they run.
    std::vector<std::vector<DAX_DANGLING_RE_DELAY>> found(4);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop variable changes while the thread starts.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { workers[static_cast<std::size_t>(i)].find_dangling_routes_to_increase_iterm_delay(
                                          found[static_cast<std::size_t>(i)], c_to_d, -1.0f); });
    // All threads are joined before any result is read.
    for (auto& t : threads) t.join();
    for (const auto& f : found) {
        ASSERT_EQ(f.size(), out.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            EXPECT_EQ(f[i].gid, out[i].gid);
            EXPECT_EQ(f[i].hop, out[i].hop);
            // Compared exactly: the same steps in the same order give the same bits, whichever
            // thread runs them.
            EXPECT_EQ(f[i].increase.m_delays[2], out[i].increase.m_delays[2]);
        }
    }
}

TEST(DaxLocalRoutingAnnotator, IncreasesAcrossAFlippedSenseUseTheOppositeTransitions)
{
    // The four numbers are max rise, max fall, min rise and min fall. With the same sense each is
    // subtracted from its counterpart: 15 - 10, 26 - 20, 4 - 1 and 9 - 2.
    const ROZ_RE_HOP base{ROZ_UNATENESS_POSITIVE, {10, 20, 1, 2}};
    const ROZ_RE_HOP same =
        DAX_LOCAL_ROUTING_ANNOTATOR::get_delay_increase({ROZ_UNATENESS_POSITIVE, {15, 26, 4, 9}}, base);
    EXPECT_EQ(same.m_value, ROZ_UNATENESS_POSITIVE);
    EXPECT_EQ(same.m_delays[0], 5.0f);
    EXPECT_EQ(same.m_delays[3], 7.0f);
    // With the sense flipped, a rise is compared with the fall it replaces: 25 - 20, 16 - 10, 9 -
    // 2 and 4 - 1. The result keeps the sense of the new delay, not that of the base.
    const ROZ_RE_HOP flipped =
        DAX_LOCAL_ROUTING_ANNOTATOR::get_delay_increase({ROZ_UNATENESS_NEGATIVE, {25, 16, 9, 4}}, base);
    EXPECT_EQ(flipped.m_value, ROZ_UNATENESS_NEGATIVE);
    EXPECT_EQ(flipped.m_delays[0], 5.0f) << "max rise against the base's max fall";
    EXPECT_EQ(flipped.m_delays[1], 6.0f);
    EXPECT_EQ(flipped.m_delays[2], 7.0f) << "min rise against the base's min fall";
    EXPECT_EQ(flipped.m_delays[3], 3.0f);
}

namespace {

// Routing trees of real device gids over the design of DAX_RA_TEST_SETUP,
// with a parasitic information of their own.
struct DAX_PI_WORLD {
    // One corner is enough here: the annotator is made for its routing graph and its parasitic
    // data, and no pass is run through it.
    DAX_PI_WORLD()
    {
        annotator = s.make(1);
        die = YUST_UTILITY::get_current_device()->get_die_info();
        route = annotator->get_tree_annotator(0).get_molp_route_info();
        wrapper = annotator->get_tree_annotator(0).get_dspf_wrapper();
        d = roz_test::add_lcell(*s.f.chip->get_atom_netlist(), "d");
    }
    // Marks and crosstalk data live in the shared device and not in this object, so they have to
    // be taken back for the tests that follow.
    ~DAX_PI_WORLD()
    {
        for (DEV_ELEMENT_DESC* desc : marked) desc->remove_bool_data(DEV_ELEMENT_DESC_BOOL_HAS_SRAM_LOADS);
        if (MOLP_CROSSTALK_INFO* x = die->get_molp_die_info()->get_crosstalk_info()) x->unload_for_test();
    }
    // Loads of this gid's kind have configuration bits.
    void mark(std::uint32_t gid)
    {
        // The description is const for normal users. The cast is what allows the mark to be set,
        // and the list of marked descriptions is what allows it to be removed.
        auto* desc = const_cast<DEV_ELEMENT_DESC*>(die->get_element_desc(gid));
        ASSERT_NE(desc, nullptr);
        desc->set_bool_data(DEV_ELEMENT_DESC_BOOL_HAS_SRAM_LOADS, true);
        marked.push_back(desc);
    }
    // The tree of `oterm`: (parent position in `gids`, -1 for the root; gid).
    int tree(KRB_ATOM_OTERM* oterm, const std::vector<std::pair<int, std::uint32_t>>& gids)
    {
        // Entries are worked through in order, so a parent must stand before its children. For
        // example {-1, g}, {0, l0}, {1, m}, {0, l1} gives g with the children l0 and l1, and m
        // below l0.
        auto& blc = *s.f.chip->get_blc_re_network();
        std::vector<int> nodes;
        for (const auto& [parent, gid] : gids) {
            const int gid_value = static_cast<int>(gid);
            nodes.push_back(parent < 0 ? blc.append_root(gid_value)
                                       : blc.append_child(nodes[static_cast<std::size_t>(parent)], gid_value));
            // Only a root is bound to the terminal; the other gids are reached through it.
            if (parent < 0) ROZ_RE_TERMINAL_MAP::get().bind_source(gid, oterm);
        }
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(s.f.chip->get_atom_netlist(),
                                                   DAX_DELAY_ANNOTATOR(s.f.cmp).get_re_networks(), false, false);
        // Gives back the root hop of the new tree, or a negative value if none was made, so
        // callers check it before use. Parasitic records that the tests build themselves do not
        // hear of the tree and have to be told.
        return s.hops()->create_re_tree(oterm, networks);
    }
    // The output of a new atom, for a tree of its own.
    KRB_ATOM_OTERM* fresh_oterm(const std::string& name)
    {
        return roz_test::add_lcell(*s.f.chip->get_atom_netlist(), name)->get_preferred_oterm();
    }
    int hop_of_gid(std::uint32_t gid) const
    {
        // Deleted hops stay in the array, so they are skipped. If several trees use the gid, the
        // lowest hop is returned.
        for (int h = 0; h < static_cast<int>(s.hops()->get_num_hops()); ++h)
            if (!s.hops()->get_hop(h).m_deleted && s.hops()->get_gid(h) == gid) return h;
        return -1;
    }

    // Stands before the annotator, so that on destruction the annotator goes first and the setup
    // that its script points to goes after it.
    DAX_RA_TEST_SETUP s;
    std::unique_ptr<DAX_RE_ROUTING_ANNOTATOR> annotator;
    const DEV_DIE_INFO* die = nullptr;
    const MOLP_ROUTE_INFO* route = nullptr;
    std::shared_ptr<DSPF_WRAPPER> wrapper;
    KRB_ATOM_NODE* d = nullptr;
    std::vector<DEV_ELEMENT_DESC*> marked;
};

// A routing element with two fan-outs, the first of which drives on.
bool dax_pi_find_chain(const MOLP_ROUTE_INFO& route, std::uint32_t& g, std::uint32_t& l0, std::uint32_t& l1,
                       std::uint32_t& m)
{
    for (MOLP_ELEMENT kind : route.get_element_kinds())
        for (std::uint32_t gid : route.gids(kind)) {
            const MOLP_ROUTE_ELEMENT* e = route.get_route_element(gid);
            // Two fan-outs are needed, one to continue the chain and one to lie beside it.
            if (e == nullptr || e->get_fanout_size() < 2) continue;
            // The chain continues through the first fan-out, so that one must drive something
            // itself.
            const MOLP_ROUTE_ELEMENT* next = route.get_route_element(e->get_fanout(0) | 0x80000000u);
            if (next == nullptr || next->get_fanout_size() < 1) continue;
            g = gid;
            l0 = e->get_fanout(0) | 0x80000000u;
            l1 = e->get_fanout(1) | 0x80000000u;
            m = next->get_fanout(0) | 0x80000000u;
            return true;
        }
    return false;
}

} // namespace

namespace {

// A chain g -> l0 -> m with g -> l1 beside it, l0 and m marked, and the
// bits of its connections g -> l0 (f0, s0) and l0 -> m (f1, s1).
struct DAX_PI_CHAIN {
    // Every gid must be found before the bit numbers mean anything, so the zeros here are only a
    // starting point.
    std::uint32_t g = 0, l0 = 0, l1 = 0, m = 0;
    int f0 = 0, s0 = 0, f1 = 0, s1 = 0;
};

// Fails when the device has no parasitic data or no fitting chain, and callers assert on the
// result. Only l0 and m are marked, so only the connections that lead into them count as having
// bits.
bool dax_pi_chain(DAX_PI_WORLD& w, DAX_PI_CHAIN& c)
{
    if (w.wrapper == nullptr || !dax_pi_find_chain(*w.route, c.g, c.l0, c.l1, c.m)) return false;
    w.mark(c.l0);
    w.mark(c.m);
    std::tie(c.f0, c.s0) = w.wrapper->get_connection_sram_indices(c.g, c.l0);
    std::tie(c.f1, c.s1) = w.wrapper->get_connection_sram_indices(c.l0, c.m);
    return true;
}

} // namespace

TEST(DaxParasiticInfo, ConfigurationBitsAreCountedPerUsingTree)
{
    DAX_PI_WORLD w;
    DAX_PI_CHAIN chain;
    ASSERT_TRUE(dax_pi_chain(w, chain));
    const auto [g, l0, l1, m, f0, s0, f1, s1] = chain;
    // A usable bit has an index above 0. The two bits of a connection have to differ, or the
    // checks on each of them would look at the same one.
    ASSERT_GT(f0, 0);
    ASSERT_GT(s0, f0);
    ASSERT_GT(f1, 0);

    DAX_PARASITIC_INFO info(w.die, w.wrapper);
    EXPECT_EQ(info.get_num_bits(), w.wrapper->get_num_srams());
    int first = -1, second = -1;
    info.get_sram_bits_for_connected_gids(g, l0, first, second);
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(f0, s0));
    // An invalid partner gives the pair 0, 0, which names no bit.
    info.get_sram_bits_for_connected_gids(g, ~0u, first, second);
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(0, 0));

    // c: g -> l0 -> m and g -> l1; d: 0x700 -> g -> l0 turns g -> l0 on again.
    const int c_root = w.tree(w.s.f.c->get_preferred_oterm(), {{-1, g}, {0, l0}, {1, m}, {0, l1}});
    const int d_root = w.tree(w.d->get_preferred_oterm(), {{-1, 0x700u}, {0, g}, {1, l0}});
    ASSERT_GE(c_root, 0);
    ASSERT_GE(d_root, 0);
    info.re_tree_created(*w.s.hops(), c_root);
    // The gids g, l0, m and l1 of the first tree. The second tree exists in the hop manager
    // already but has not been reported yet.
    EXPECT_EQ(info.get_num_used_gids(), 4u);
    EXPECT_TRUE(info.test_sram_bit(l0, f0) && info.test_sram_bit(l0, s0) && info.test_sram_bit(m, f1));
    EXPECT_FALSE(info.test_sram_bit(l0, 0)) << "index 0 names no bit";
    EXPECT_FALSE(info.test_sram_bit(l0, -1));
    info.re_tree_created(*w.s.hops(), d_root);
    // The bits of g to l0 go from two users to one and stay on. The bit of l0 to m loses its only
    // user and goes off. A plain flag in place of a count would have switched off the shared bits
    // too.
    info.re_tree_deleted(*w.s.hops(), c_root);
    EXPECT_TRUE(info.test_sram_bit(l0, f0) && info.test_sram_bit(l0, s0)) << "d still turns the bits on";
    EXPECT_FALSE(info.test_sram_bit(m, f1));
    // What is left is 0x700, g and l0.
    EXPECT_EQ(info.get_num_used_gids(), 3u) << "d's gids, the last users of g and l0";
    info.re_tree_deleted(*w.s.hops(), d_root);
    EXPECT_FALSE(info.test_sram_bit(l0, f0) || info.test_sram_bit(l0, s0));
    EXPECT_EQ(info.get_num_used_gids(), 0u);
    // The dump lists bits that are on. After the last tree is gone it must print none.
    info.debug_dump();
    EXPECT_EQ(w.s.f.count("CRAM bit: "), 0u);
    // Index 0 is ignored when setting as well as when clearing, so the real bit of m set in
    // between survives the clearing call.
    info.set_sram_bit(m, 0);
    info.set_sram_bit(m, f1);
    info.clear_sram_bit(m, 0);
    EXPECT_TRUE(info.test_sram_bit(m, f1));

    // A hop without gid hides its subtree: l0 and its connection to m stay unused.
    const int hidden = w.tree(w.fresh_oterm("e"), {{-1, 0x710u}, {0, g}, {1, ~0u}, {2, l0}, {3, m}});
    DAX_PARASITIC_INFO fresh(w.die, w.wrapper);
    fresh.re_tree_created(*w.s.hops(), hidden);
    EXPECT_EQ(fresh.get_roz_re_hop_for_gid(l0), -1);
    EXPECT_FALSE(fresh.test_sram_bit(m, f1));
    // Only 0x710 and g are counted, the two hops above the gap.
    EXPECT_EQ(fresh.get_num_used_gids(), 2u);
}

// Trees added together (walked on parallel tasks) leave what adding them one
// after the other leaves: each gid's hop, the bits and how many trees turn
// each on.
TEST(DaxParasiticInfo, TreesAddedTogetherCountAsAddedInTurn)
{
    DAX_PI_WORLD w;
    DAX_PI_CHAIN chain;
    ASSERT_TRUE(dax_pi_chain(w, chain));
    const auto [g, l0, l1, m, f0, s0, f1, s1] = chain;
    (void)s1;
    // The three trees share g and l0 on purpose. Which tree's hop a shared gid maps to depends on
    // the order, and adding them together has to settle it in the order of this list.
    const std::vector<int> roots = {
        w.tree(w.s.f.c->get_preferred_oterm(), {{-1, g}, {0, l0}, {1, m}, {0, l1}}),
        w.tree(w.d->get_preferred_oterm(), {{-1, 0x700u}, {0, g}, {1, l0}}),
        w.tree(w.fresh_oterm("e"), {{-1, 0x710u}, {0, g}, {1, ~0u}, {2, l0}, {3, m}}),
    };
    for (int root : roots) ASSERT_GE(root, 0);
    DAX_PARASITIC_INFO in_turn(w.die, w.wrapper);
    for (int root : roots) in_turn.re_tree_created(*w.s.hops(), root);
    DAX_PARASITIC_INFO together(w.die, w.wrapper);
    together.re_trees_created(*w.s.hops(), roots);
    // The bindings are captured by copy: clang 14 takes no structured binding into a lambda.
    const auto same = [&, g = g, l0 = l0, l1 = l1, m = m, f0 = f0, s0 = s0, f1 = f1](const char* when) {
        EXPECT_EQ(together.get_num_used_gids(), in_turn.get_num_used_gids()) << when;
        // Covers the gids of all three trees, including the two small ones that appear only as
        // roots.
        for (std::uint32_t gid : {g, l0, l1, m, 0x700u, 0x710u})
            EXPECT_EQ(together.get_roz_re_hop_for_gid(gid), in_turn.get_roz_re_hop_for_gid(gid)) << when << " " << gid;
        EXPECT_EQ(together.test_sram_bit(l0, f0), in_turn.test_sram_bit(l0, f0)) << when;
        EXPECT_EQ(together.test_sram_bit(l0, s0), in_turn.test_sram_bit(l0, s0)) << when;
        EXPECT_EQ(together.test_sram_bit(m, f1), in_turn.test_sram_bit(m, f1)) << when;
    };
    same("added");
    EXPECT_TRUE(together.test_sram_bit(l0, f0));
    // The users of each bit were counted alike: taking the trees away one
    // at a time clears the same bits at the same step.
    for (int root : roots) {
        // Both records lose the same tree before they are compared. A wrong count would not show
        // while bits are on, but it would clear a bit one step too early or too late.
        in_turn.re_tree_deleted(*w.s.hops(), root);
        together.re_tree_deleted(*w.s.hops(), root);
        same("deleted");
    }
    EXPECT_FALSE(together.test_sram_bit(l0, f0));
}

TEST(DaxParasiticInfo, RefreshKeepsTheBitCountAndNeedsParasiticData)
{
    DAX_PI_WORLD w;
    ASSERT_NE(w.wrapper, nullptr);
    DAX_PARASITIC_INFO info(w.die, w.wrapper);
    // Refreshing with the same data is accepted, because the number of bits is unchanged.
    info.refresh_die_info(w.die, w.wrapper);
    EXPECT_EQ(dax_test_internal_error([&] { info.refresh_die_info(w.die, nullptr); }), "m_dspf_wrapper");
    std::shared_ptr<DSPF_WRAPPER> other = DSPF_WRAPPER::create("MDS20", "100c");
    ASSERT_NE(other, nullptr);
    // The other device must have a different number of bits, or the refusal below would have no
    // cause.
    ASSERT_NE(other->get_num_srams(), info.get_num_bits());
    // Once bits exist their number is fixed. Bits recorded for one device cannot be carried over
    // to another with a different count.
    EXPECT_EQ(dax_test_internal_error([&] { info.refresh_die_info(w.die, other); }),
              "static_cast<int>(m_bit_array.size()) == m_dspf_wrapper->get_num_srams()");
    // Without bits yet, the wrapper sets the count.
    DAX_PARASITIC_INFO empty(nullptr, nullptr);
    // The die may be null here; the number of bits comes from the wrapper alone.
    empty.refresh_die_info(nullptr, other);
    EXPECT_EQ(empty.get_num_bits(), other->get_num_srams());
}

TEST(DaxParasiticInfo, CrosstalkAggressorsAndTheTreesThatDependOnThem)
{
    DAX_PI_WORLD w;
    MOLP_DIE_INFO* molp = w.die->get_molp_die_info();
    MOLP_CROSSTALK_INFO* xtalk = molp->get_crosstalk_info();
    ASSERT_TRUE(xtalk->load_data_from_yem(molp, ""));
    // A victim with two capacitive aggressors, and one with an arc aggressor.
    std::uint32_t victim = 0, arc_victim = 0;
    // Looks for a victim with two aggressors, so that one tree can hold both and the later check
    // for a single entry has something to merge.
    for (std::uint32_t gid : w.route->gids(271))
        if (xtalk->get_victim_cap_info(gid).get_aggressors().size() >= 2) {
            victim = gid;
            break;
        }
    for (std::uint32_t gid : w.route->gids(278))
        if (!xtalk->get_aggressor_info_vector(gid).empty()) {
            arc_victim = gid;
            break;
        }
    // The searches leave 0 when nothing fits, and this is caught here before the gids are used.
    ASSERT_NE(victim, 0u);
    ASSERT_NE(arc_victim, 0u);
    // A copy, so the gids stay at hand independently of the object the list was read from.
    const std::vector<MOLP_AGGRESSOR_CAP_INFO> caps = xtalk->get_victim_cap_info(victim).get_aggressors();

    DAX_PARASITIC_INFO info(w.die, w.wrapper);
    // c uses both aggressors; d, made while tracking, runs 0x701 -> victim.
    const int c_root = w.tree(w.s.f.c->get_preferred_oterm(), {{-1, 0x700u}, {0, caps[0].gid}, {0, caps[1].gid}});
    info.re_tree_created(*w.s.hops(), c_root);
    // Switched on after c's tree and before d's. Only adding d, which contains the victim, then
    // looks for other trees that hold its aggressors.
    info.enable_dependency_tracking();
    const int d_root = w.tree(w.d->get_preferred_oterm(), {{-1, 0x701u}, {0, victim}});
    info.re_tree_created(*w.s.hops(), d_root);
    ASSERT_EQ(info.get_dependent_re_trees().size(), 1u) << "two aggressors in c, c once";
    EXPECT_TRUE(info.get_dependent_re_trees().find(w.s.f.c->get_preferred_oterm()) !=
                info.get_dependent_re_trees().end());

    std::vector<DAX_CROSSTALK_AGGRESSOR> found;
    // Starts with zeros and is filled by the call below, which is why a positive victim
    // capacitance is expected afterwards.
    MOLP_VICTIM_INFO victim_info(0.0f, 0.0f);
    info.get_crosstalk_aggressors(found, victim_info, *w.s.hops(), victim, 0x701u);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].hop, w.hop_of_gid(caps[0].gid));
    EXPECT_EQ(found[1].gid, caps[1].gid);
    // A capacitive aggressor needs no driver, so its parent hop stays at -1.
    EXPECT_EQ(found[0].parent_hop, -1);
    // The result points into `victim_info` and does not own the data, so `victim_info` has to live
    // as long as `found` is used.
    EXPECT_EQ(found[0].cap_aggressor_info, &victim_info.get_aggressors()[0]);
    EXPECT_GT(victim_info.get_victim_cap(), 0.0f);
    // Switching the tracking off also drops the dependents collected so far.
    info.disable_dependency_tracking();
    EXPECT_TRUE(info.get_dependent_re_trees().empty());

    // An aggressor at the root of its tree has no driver to take the arc from.
    const std::uint32_t aggressor = xtalk->get_aggressor_info_vector(arc_victim).front().gid;
    // Makes the aggressor the first element of its tree. An arc runs from a driver to the
    // aggressor, and here there is no driver, so the query ends in an internal error that names
    // the element.
    const int b_root = w.tree(w.fresh_oterm("e"), {{-1, aggressor}, {0, 0x702u}});
    info.re_tree_created(*w.s.hops(), b_root);
    found.clear();
    EXPECT_EQ(dax_test_internal_error(
                  [&] { info.get_crosstalk_aggressors(found, victim_info, *w.s.hops(), arc_victim, 0x703u); }),
              "XTALK: Invalid parent for aggressor " + w.route->get_name(aggressor));

    // Without crosstalk data: nothing, and the victim information stays.
    xtalk->unload_for_test();
    found.clear();
    // Given values other than 0, so that a call that reset the victim information would be seen.
    MOLP_VICTIM_INFO untouched(1.0f, 2.0f);
    info.get_crosstalk_aggressors(found, untouched, *w.s.hops(), victim, 0x701u);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(untouched.get_victim_cap(), 1.0f);
}

TEST(DaxRoutingAnnotator, TheLoadingDumpOpensOnceWithItsHeader)
{
    DAX_RA_TEST_SETUP s;
    DAX_RE_TEST_FOLDER folder;
    s.set("kevo_dump_loading", "on");
    const std::string path = s.f.cmp->get_output_base_name() + ".load_dump";
    // The dump stays open across annotators. Closing it first makes the next annotator open the
    // path chosen here.
    dax_routing_annotator_close_loading_dump_for_test();

    // A folder in the dump's place only disables the dump.
    std::filesystem::create_directories(path);
    // The annotator is thrown away at once, because opening the dump is part of its construction.
    s.make(1);
    EXPECT_EQ(s.f.count("Error opening routing dumper, dumping disabled."), 1u);
    // Clears the way so that the same path can be opened by the next annotator. The failure before
    // did not switch the dump off for good.
    std::filesystem::remove(path);

    s.make(1);
    s.make(1);
    // Both annotators report the dump but write to one file, the second behind the first.
    EXPECT_EQ(s.f.count("Dumping loading distribution to " + path + "."), 2u);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("Generated by veltrim 1.0.0\nDate: ", 0), 0u) << text;
    // The second header must follow an empty line, hence the offset of 2 for the two line ends.
    // With a single header neither search finds anything, and the offset then makes the two sides
    // differ, so the check fails.
    EXPECT_EQ(text.find("Generated by", 1), text.find("\n\nGenerated by") + 2) << "one header per annotator";

    // The name of the dump comes from the facade, so with the dump switched on a missing facade is
    // an error even when no progress is asked for.
    EXPECT_EQ(dax_test_internal_error([&] {
                  DAX_RE_ROUTING_ANNOTATOR(YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip,
                                           {s.f.model(DAT_SLOW_MODEL)}, nullptr, DAX_ROUTING_ANNOTATOR::FLAGS());
              }),
              "m_facade != 0");
    dax_routing_annotator_close_loading_dump_for_test();
}

TEST(DaxRoutingAnnotator, AKorvelDeviceTakesParasiticInformationFromItsBaseDevice)
{
    DAX_FIXTURE f("KVS10");
    // A base device without trait 27 and a device of it that has the trait.
    std::ifstream file(veltrim_source_dir() + "/platform/data/devices/KVS10.json");
    const nlohmann::json kvs10 = nlohmann::json::parse(file);
    nlohmann::json base = kvs10;
    base["part"]["name"] = "KVS10NB";
    base["part"]["enum"] = 60131;
    base["device"]["name"] = "KVS10NB";
    base["device"]["enum"] = 6131;
    // This list replaces that of KVS10 and leaves out 27. The derived device below keeps the
    // copied list.
    base["device"]["traits"] = nlohmann::json::array({24, 38});
    nlohmann::json derived = kvs10;
    derived["part"]["name"] = "KVS10ND";
    derived["part"]["enum"] = 60132;
    derived["device"]["name"] = "KVS10ND";
    derived["device"]["enum"] = 6132;
    // Ties the derived device to the first one. The answer for it is then taken from the base, so
    // it is false although its own list has the trait.
    derived["device"]["base_device"] = 6131;
    const DEV_PART_MANAGER parts;
    ASSERT_NE(parts.register_description(base, "memory:KVS10NB"), DEV_PART_INVALID);
    ASSERT_NE(parts.register_description(derived, "memory:KVS10ND"), DEV_PART_INVALID);

    EXPECT_FALSE(dax_korvel_device_has_parasitics(static_cast<DEV_DEVICE_ENUM>(6132))) << "the base decides";
    EXPECT_FALSE(dax_korvel_device_has_parasitics(static_cast<DEV_DEVICE_ENUM>(6131)));
    EXPECT_TRUE(dax_korvel_device_has_parasitics(static_cast<DEV_DEVICE_ENUM>(460))) << "KVS10, its own base";
    EXPECT_TRUE(dax_korvel_device_has_parasitics(static_cast<DEV_DEVICE_ENUM>(462))) << "KVS12 on KVS10";
}

TEST(DaxRoutingAnnotator, IsTheLibrarysRoutingPass)
{
    DAX_RA_TEST_SETUP s;
    ASSERT_TRUE(dax_get_annotation_passes().m_routing_annotator);
    // The pass table hands out a plain pointer that the caller owns, so it goes into a unique_ptr
    // at once.
    std::unique_ptr<DAX_ROUTING_ANNOTATOR> made(dax_get_annotation_passes().m_routing_annotator(
        YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip, {s.f.model(DAT_SLOW_MODEL)}, s.f.cmp,
        DAX_ROUTING_ANNOTATOR::FLAGS()));
    // The table promises only the base type. The cast shows which class is behind it and gives
    // access to the functions that the pass needs.
    auto* routing = dynamic_cast<DAX_RE_ROUTING_ANNOTATOR*>(made.get());
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(routing->get_num_corners(), 1u);
    // A run through the pass seam's annotator times the trees.
    s.run(*routing);
    EXPECT_FLOAT_EQ(s.netlist->get_re_hop_delays(s.slow).get_partial_sum(s.hop_of(s.f.a_to_b)).m_delays[0],
                    201e-12f);
}

namespace {

// Every atom input presents the same capacitance, per corner's annotator.
struct DAX_RA_INPUT_CAPS final : DAX_RE_LIBERTY_TIMING {
    // The value is in farads and differs per corner, so a result shows which corner's annotator
    // supplied it.
    explicit DAX_RA_INPUT_CAPS(float farads) : m_farads(farads) {}
    WAPL_INSTANCE get_instance_given_blc_re_gid(const WAPL_CHIP&, unsigned) const override { return WAPL_INSTANCE(); }
    void get_input_cap_for_atom(KRB_ATOM_ITERM*, ROZ_CAP& cap) const override
    {
        // Adds to what is there instead of setting it, so the starting values in `cap` matter to
        // the result.
        for (float& v : cap.m_values) v += m_farads;
    }
    void get_input_cap_for_re(const WAPL_INSTANCE&, const WAPL_INSTANCE&, const std::string&, ROZ_CAP&) const override
    {
    }
    void annotate_bcm_re_timing(const WAPL_INSTANCE&, const WAPL_INSTANCE&, unsigned, unsigned, const std::string&,
                                const std::string&, DAX_RE_DELAYS&, const ROZ_SLEW&, const ROZ_CAP&,
                                const VUNE_PI_MODEL_PAIR*, ROZ_SLEW&, DAX_BLOCK_SCALE_FACTORS&, bool&, bool,
                                bool) const override
    {
    }
    float m_farads;
};

} // namespace

TEST(DaxRoutingAnnotator, DownstreamCapacitanceIsKeptPerFirstElementOfATerminalsTree)
{
    DAX_RA_TEST_SETUP s;
    s.set("dax_use_fixed_routing_delays", "off");
    auto annotator = s.make();
    const DAX_RA_INPUT_CAPS slow(4e-15f);
    const DAX_RA_INPUT_CAPS fast(7e-15f);
    // Each corner's tree annotator gets its own source of capacitances. If the corner index were
    // ignored, 4 fF would also come back for the second corner.
    annotator->get_tree_annotator(0).set_liberty_timing(&slow);
    annotator->get_tree_annotator(1).set_liberty_timing(&fast);
    // Used through the const base class, since collecting capacitances must not need access to the
    // concrete annotator.
    const DAX_ROUTING_ANNOTATOR& routing = *annotator;
    // a's tree: element 100 below the terminal, reaching b and c.
    const int first = s.hops()->get_re_hops_for_oterm(s.f.a->get_preferred_oterm()).at(0);
    ASSERT_EQ(s.hops()->get_gid(first), 100u);
    for (const auto& [corner, farads] : {std::pair<std::size_t, float>{0, 4e-15f}, {1, 7e-15f}}) {
        std::unordered_map<int, ROZ_CAP> caps;
        caps[first].m_values[0] = 1.0f; // replaced, not added to
        routing.collect_downstream_capacitance(s.f.a->get_preferred_oterm(), caps, corner);
        routing.collect_downstream_capacitance(s.f.c->get_preferred_oterm(), caps, corner); // no routing
        // c was asked for as well but has no routing, so the map still holds only a's first
        // element.
        ASSERT_EQ(caps.size(), 1u) << corner;
        // All four values are checked. The element reaches two inputs of the same size, and the
        // expected value is that of one input, not the sum of both.
        for (const float v : caps.at(first).m_values) EXPECT_FLOAT_EQ(v, farads) << corner;
    }
    std::unordered_map<int, ROZ_CAP> caps;
    // With two annotators the valid corners are 0 and 1, so 2 is the first index to be refused.
    EXPECT_EQ(dax_test_internal_error([&] { routing.collect_downstream_capacitance(s.f.a->get_preferred_oterm(), caps, 2); }),
              "corner < m_re_annotators.size()");
}
