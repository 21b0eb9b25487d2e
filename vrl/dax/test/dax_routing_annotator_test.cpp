#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_local_routing_annotator.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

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
        if (!loaded) return DAX_RE_SCRIPTED_ANNOTATOR::simulate_vune_delay(n, parent, circuit, record, sink, argument);
        const float d = (1.0f + 10.0f * static_cast<float>(n->get_num_children())) * 1e-12f;
        for (const DAX_RE_TREE_NODE* c = n->get_first_child(); c != nullptr; c = c->get_next_sibling())
            c->get_transient_data().append_delays(DAX_RE_DELAYS(d, d, d, d));
    }
    bool loaded = false;
};

// The routed design of DAX_FIXTURE (a drives b and c through hops 100 ->
// 101/102, b drives c through 200 -> 201) in a timing netlist with the slow
// and fast corners, annotated by scripted tree annotators: a child's delay
// is its gid in picoseconds.
struct DAX_RA_TEST_SETUP {
    DAX_RA_TEST_SETUP()
    {
        netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
        slow = netlist->get_corner_manager()->insert_corner(f.model(DAT_SLOW_MODEL), netlist);
        fast = netlist->get_corner_manager()->insert_corner(second_model(), netlist);
        int index = 0;
        for (KRB_ATOM_NODE* atom : {f.a, f.b, f.c}) atom->set_location(DEV_ELEMENT_LAB, static_cast<unsigned>(++index));
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(f.chip->get_atom_netlist(),
                                                   DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
        hops()->create_re_tree(f.a->get_preferred_oterm(), networks);
        hops()->create_re_tree(f.b->get_preferred_oterm(), networks);
        DAX_RE_ROUTING_ANNOTATOR::set_tree_annotator_factory(
            [this](DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip, const ROZ_TIMING_MODEL& model, CMP_FACADE* cmp,
                   const ROZ_NETLIST*, bool, bool) -> DAX_RE_TREE_ANNOTATOR* {
                DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS args;
                args.m_family = family;
                args.m_chip_entry = chip;
                args.m_timing_model = model;
                args.m_cmp_facade = cmp;
                auto* made = new DAX_RA_TEST_ANNOTATOR(args);
                made->loaded = loaded;
                made->script = [this](unsigned, DEV_ELEMENT_ENUM, DAX_RE_TREE_VISITOR& v) {
                    ++visits;
                    v.simulate_delay(0);
                };
                return made;
            });
        dax_routing_annotator_reload_switches_for_test();
    }
    ~DAX_RA_TEST_SETUP()
    {
        DAX_RE_ROUTING_ANNOTATOR::set_tree_annotator_factory(nullptr);
        cfg_reset_for_test();
        dax_routing_annotator_reload_switches_for_test();
        DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
    }
    void set(const std::string& key, const std::string& value)
    {
        cfg_set_value(key, value);
        dax_routing_annotator_reload_switches_for_test();
    }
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
        std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
        annotator.begin_annotate_timing(items, all_oterms(), write_ic_delays);
        annotator.annotate_delay_tree_netlist(items, true);
    }

    DAX_FIXTURE f{"KVS10", true};
    ROZ_NETLIST* netlist = nullptr;
    int slow = -1;
    int fast = -1;
    std::atomic<int> visits{0};
    bool loaded = false;
};

} // namespace

TEST(DaxRoutingAnnotator, EveryTreeIsAnnotatedInEveryCorner)
{
    DAX_RA_TEST_SETUP s;
    ASSERT_NE(s.f.cmp, nullptr);
    auto annotator = s.make();
    std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
    annotator->begin_annotate_timing(items, s.all_oterms(), true);
    ASSERT_EQ(items.size(), 2u) << "c has no routing and gets no item";
    EXPECT_EQ(items[0]->get_bucket(), 1);
    DAX_PARALLEL_WORK_OBJECT::KEYS keys;
    items[0]->get_outputs(keys);
    EXPECT_EQ(keys, (DAX_PARALLEL_WORK_OBJECT::KEYS{DAX_PARALLEL_WORK_OBJECT::key_of(s.f.a_to_b),
                                                    DAX_PARALLEL_WORK_OBJECT::key_of(s.f.a_to_c)}));
    annotator->annotate_delay_tree_netlist(items, false);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(s.f.count("Started delay annotation of 4 RE trees"), 1u);
    for (int corner : {s.slow, s.fast}) {
        const ROZ_RE_HOP_DELAYS& d = s.netlist->get_re_hop_delays(corner);
        const int leaf = s.hop_of(s.f.a_to_b);
        EXPECT_FLOAT_EQ(d.get_partial_sum(leaf).m_delays[0], 201e-12f) << corner;
        EXPECT_EQ(d.get_partial_sum_unateness(leaf), ROZ_UNATENESS_POSITIVE);
        EXPECT_FLOAT_EQ(d.get_path_sum(s.hop_of(s.f.b_to_c)).m_delays[3], 401e-12f) << corner;
    }

    // No routed terminal: no item, an empty run.
    items.clear();
    annotator->begin_annotate_timing(items, {s.f.c->get_preferred_oterm()}, true);
    EXPECT_TRUE(items.empty());
}

TEST(DaxRoutingAnnotator, SwitchesShapeTheItemsAndRuns)
{
    struct CASE {
        const char* key;
        const char* value;
        int visits_per_tree_and_corner; // -1: not checked
    };
    const CASE cases[] = {
        {"dax_re_iterations", "0", 0},
        {"dax_re_iterations", "3", 3},
        {"dax_re_iterations", "1", 1},
    };
    for (const CASE& c : cases) {
        DAX_RA_TEST_SETUP s;
        s.set(c.key, c.value);
        auto annotator = s.make(1);
        s.run(*annotator);
        // Each annotation visits the nodes with children: a's root and hop, b's root and hop.
        EXPECT_EQ(s.visits.load(), 4 * c.visits_per_tree_and_corner) << c.key << "=" << c.value;
        if (c.visits_per_tree_and_corner == 0) {
            EXPECT_EQ(s.netlist->get_re_hop_delays(s.slow).get_partial_sum_unateness(s.hop_of(s.f.a_to_b)), 0u);
        }
    }

    {
        // Reversal takes in what the list held before.
        DAX_RA_TEST_SETUP s;
        s.set("dax_reverse_re_annotation_order", "on");
        auto annotator = s.make();
        std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
        auto* earlier = new DAX_RE_WORK_OBJECT;
        earlier->annotator = annotator.get();
        earlier->oterm = s.f.b->get_preferred_oterm();
        items.push_back(earlier);
        annotator->begin_annotate_timing(items, s.all_oterms(), true);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items.back(), earlier);
        EXPECT_EQ(items.front()->get_name(), s.f.b->get_preferred_oterm()->get_string_hpath());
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
        EXPECT_EQ(first->root_re_hop, s.hops()->get_re_hops_for_oterm(s.f.a->get_preferred_oterm()).front());
        EXPECT_EQ(first->oterm, s.f.a->get_preferred_oterm());
        annotator->annotate_delay_tree_netlist(items, true);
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
    s.netlist->get_re_hop_delays(s.slow).set_partial_sum_unateness(hop, ROZ_UNATENESS_NEGATIVE);
    try {
        annotator->annotate_delay_tree_netlist(items, true);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_NE(std::string(e.what()).find("Unateness mismatch when updating RE hop " + std::to_string(hop) +
                                             ": neg pos"),
                  std::string::npos)
            << e.what();
    }
    for (auto* item : items) delete item;
}

TEST(DaxRoutingAnnotator, TerminalSlewsAndSinkRefusals)
{
    DAX_RA_TEST_SETUP s;
    const int root = s.hops()->get_re_hops_for_oterm(s.f.a->get_preferred_oterm()).front();
    const int leaf = s.hop_of(s.f.a_to_b);
    ROZ_RE_HOP_DELAYS& delays = s.netlist->get_re_hop_delays(s.slow);
    delays.resize(s.hops()->get_num_hops());
    DAX_RE_HOP_SINK sink(*s.hops(), delays, s.netlist, s.slow, nullptr, true);
    sink.set_slew(leaf, ROZ_SLEW(1, 2, 3, 4));
    sink.set_slew(root, ROZ_SLEW(5, 6, 7, 8));
    EXPECT_EQ(sink.get_slew(leaf).get_min_fall(), 4.0f);
    EXPECT_EQ(delays.get_oterm_slew(root).get_max_rise(), 5.0f);
    EXPECT_FALSE(delays.get_iterm_slew(root).all_set());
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
        auto annotator = s.make(1);
        s.run(*annotator);
    }
    auto* first = dynamic_cast<DAX_PARASITIC_INFO*>(s.hops()->get_transient());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s.f.count("Begin to scan used routing"), 1u);
    auto second = s.make(1);
    s.run(*second);
    EXPECT_EQ(s.hops()->get_transient(), first);
    EXPECT_EQ(s.f.count("Begin to scan used routing"), 1u);
}

TEST(DaxRoutingAnnotator, ProgressNeedsAFacadeAndIncrementalUpdatesRunTheGivenTrees)
{
    DAX_RA_TEST_SETUP s;
    DAX_ROUTING_ANNOTATOR::FLAGS flags;
    flags.m_show_progress = true;
    EXPECT_THROW(DAX_RE_ROUTING_ANNOTATOR(YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip,
                                          {s.f.model(DAT_SLOW_MODEL)}, nullptr, flags),
                 MSG_INTERNAL_ERROR_EXCEPTION);
    auto annotator = s.make(1);
    annotator->update_routing_delays_for_oterms({s.f.b->get_preferred_oterm()}, true);
    EXPECT_EQ(s.f.count("Started delay annotation of 1 RE trees"), 1u);
    EXPECT_FLOAT_EQ(s.netlist->get_re_hop_delays(s.slow).get_partial_sum(s.hop_of(s.f.b_to_c)).m_delays[0], 401e-12f);
}

TEST(DaxRoutingAnnotator, InterconnectEdgesAreRetimedOnlyWhenAsked)
{
    for (bool write : {false, true}) {
        DAX_RA_TEST_SETUP s;
        ROZ_NODE* from = s.netlist->create_node("a");
        ROZ_NODE* to = s.netlist->create_node("b");
        ROZ_EDGE* edge = s.netlist->create_edge(from, to, s.f.a_to_b);
        int before[4];
        edge->get_4_delays_for_corner(s.slow, before);
        auto annotator = s.make(1);
        s.run(*annotator, write);
        int after[4];
        edge->get_4_delays_for_corner(s.slow, after);
        if (write) {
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
    DAX_RE_TEST_FOLDER folder;
    s.set("dax_dump_local_routing", "on");
    DAX_LOCAL_ROUTING_ANNOTATOR first(YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip,
                                      s.f.model(DAT_SLOW_MODEL), s.f.cmp);
    DAX_LOCAL_ROUTING_ANNOTATOR local(std::move(first));
    EXPECT_EQ(first.get_routing_annotator(), nullptr);
    ASSERT_NE(local.get_routing_annotator(), nullptr);
    local = std::move(local);
    ASSERT_NE(local.get_routing_annotator(), nullptr) << "self-assignment keeps the annotator";

    std::unique_ptr<ROZ_RE_HOP_MANAGER> copy = s.hops()->clone();
    ROZ_RE_HOP_DELAYS delays;
    local.compute_local_routing_delays(*copy, delays, false, true);
    EXPECT_EQ(s.f.count("DAX_ROUTING_ANNOTATOR is using local delays"), 1u);
    EXPECT_EQ(s.f.count("Started delay annotation of 2 RE trees"), 1u);
    EXPECT_FLOAT_EQ(delays.get_partial_sum(copy->get_hop_for_iterm(s.f.a_to_c)).m_delays[1], 202e-12f);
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
    annotator->collect_parasitic_information(*s.hops());
    auto* info = dynamic_cast<DAX_PARASITIC_INFO*>(s.hops()->get_transient());
    ASSERT_NE(info, nullptr);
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
    EXPECT_EQ(info->get_roz_re_hop_for_gid(102), s.hop_of(s.f.a_to_c));
}

namespace {

// A routing gid of the device with at least `count` fan-outs that may
// dangle (kinds of the KORVEL list), and those fan-outs in position order.
bool dax_ra_find_driver(const MOLP_ROUTE_INFO& route, std::size_t count, std::uint32_t& driver,
                        std::vector<std::uint32_t>& loads)
{
    const auto dangles = [](int k) {
        return k == 271 || k == 273 || k == 276 || (k >= 278 && k <= 280) || (k >= 286 && k <= 289) ||
               (k >= 292 && k <= 294) || k == 300;
    };
    for (MOLP_ELEMENT kind : route.get_element_kinds())
        for (std::uint32_t gid : route.gids(kind)) {
            const MOLP_ROUTE_ELEMENT* e = route.get_route_element(gid);
            if (e == nullptr) continue;
            loads.clear();
            for (int i = 0; i < e->get_fanout_size_incl_purely_redundant_edges(); ++i) {
                const std::uint32_t f = e->get_fanout_incl_purely_redundant_edges(i) | 0x80000000u;
                if (dangles(route.get_dev_element_from_gid(f))) loads.push_back(f);
            }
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
    ROZ_RE_TERMINAL_MAP::get().bind_source(g, s.f.c->get_preferred_oterm());
    const int used = blc.append_child(root, static_cast<int>(loads[0]));
    blc.append_child(used, 301);
    ROZ_RE_TERMINAL_MAP::get().bind_sink(301, c_to_d);
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(s.f.chip->get_atom_netlist(),
                                               DAX_DELAY_ANNOTATOR(s.f.cmp).get_re_networks(), false, false);
    ASSERT_GE(s.hops()->create_re_tree(s.f.c->get_preferred_oterm(), networks), 0);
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
    EXPECT_EQ(out[first_of_g].gid, loads[1]) << "the used load is refused";
    EXPECT_EQ(out[first_of_g + 1].gid, loads[2]);
    EXPECT_EQ(s.f.count("since it is already used in the design"), 1u);
    // Each wire below g adds 10 ps to g's loads; the second increase includes the first wire.
    EXPECT_EQ(out[first_of_g].increase.m_value, ROZ_UNATENESS_POSITIVE);
    EXPECT_NEAR(out[first_of_g + 1].increase.m_delays[2] - out[first_of_g].increase.m_delays[2], 10e-12f, 1e-15f);

    // A target of 0 stops at the first candidate that does not speed the path up.
    std::vector<DAX_DANGLING_RE_DELAY> first;
    local.find_dangling_routes_to_increase_iterm_delay(first, c_to_d, 0.0f);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].gid, out[0].gid);

    // A fan-out limit of 1 on g: its copy already drives the used wire, so g adds nothing.
    const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
    auto* desc = const_cast<DEV_ELEMENT_DESC*>(die->get_element_desc(g));
    ASSERT_NE(desc, nullptr);
    desc->set_int_data(21, 1);
    std::vector<DAX_DANGLING_RE_DELAY> limited;
    local.find_dangling_routes_to_increase_iterm_delay(limited, c_to_d, -1.0f);
    desc->remove_int_data(21);
    EXPECT_EQ(limited.size(), first_of_g);
    EXPECT_EQ(s.f.count("has been reached"), 1u);

    // Four annotators searching at once find what the one found alone.
    std::vector<DAX_LOCAL_ROUTING_ANNOTATOR> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back(YUST_UTILITY::get_current_device()->get_family_enum(), s.f.chip,
                             s.f.model(DAT_SLOW_MODEL), s.f.cmp);
    std::vector<std::vector<DAX_DANGLING_RE_DELAY>> found(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { workers[static_cast<std::size_t>(i)].find_dangling_routes_to_increase_iterm_delay(
                                          found[static_cast<std::size_t>(i)], c_to_d, -1.0f); });
    for (auto& t : threads) t.join();
    for (const auto& f : found) {
        ASSERT_EQ(f.size(), out.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            EXPECT_EQ(f[i].gid, out[i].gid);
            EXPECT_EQ(f[i].hop, out[i].hop);
            EXPECT_EQ(f[i].increase.m_delays[2], out[i].increase.m_delays[2]);
        }
    }
}

TEST(DaxLocalRoutingAnnotator, IncreasesAcrossAFlippedSenseUseTheOppositeTransitions)
{
    const ROZ_RE_HOP base{ROZ_UNATENESS_POSITIVE, {10, 20, 1, 2}};
    const ROZ_RE_HOP same =
        DAX_LOCAL_ROUTING_ANNOTATOR::get_delay_increase({ROZ_UNATENESS_POSITIVE, {15, 26, 4, 9}}, base);
    EXPECT_EQ(same.m_value, ROZ_UNATENESS_POSITIVE);
    EXPECT_EQ(same.m_delays[0], 5.0f);
    EXPECT_EQ(same.m_delays[3], 7.0f);
    const ROZ_RE_HOP flipped =
        DAX_LOCAL_ROUTING_ANNOTATOR::get_delay_increase({ROZ_UNATENESS_NEGATIVE, {25, 16, 9, 4}}, base);
    EXPECT_EQ(flipped.m_value, ROZ_UNATENESS_NEGATIVE);
    EXPECT_EQ(flipped.m_delays[0], 5.0f) << "max rise against the base's max fall";
    EXPECT_EQ(flipped.m_delays[1], 6.0f);
    EXPECT_EQ(flipped.m_delays[2], 7.0f) << "min rise against the base's min fall";
    EXPECT_EQ(flipped.m_delays[3], 3.0f);
}
