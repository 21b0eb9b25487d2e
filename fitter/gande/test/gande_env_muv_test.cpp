// The hub's timing facade life cycle, its netlist-change notifications, the
// port-map rebuilds and the widening of changed atoms, and the placer's
// timing-netlist questions.
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/gande/test/gande_muv_fixture.h"

#include "db_j4h4_krb/j4h4_director.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_atom_netlist_state.h"
#include "fitter/gande/gande_boxal_interface.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "periph_jov/jov_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Without this trait the hub has no director, and asking it to rebuild the port maps is an
// internal error.
constexpr int PORT_MAP_TRAIT = 192;
// Taking this trait away leaves the hub with timing off, which the placer test further down relies
// on.
constexpr int TIMING_INFO_TRAIT = 135;
constexpr int ANALYSE_FAST_CORNER = 754;
constexpr auto POST_SYNTHESIS = MUV_ACCESSORIES::POST_SYNTHESIS;

HUB_SETUP with_port_maps() { return HUB_SETUP().with_traits({TIMING_INFO_TRAIT, PORT_MAP_TRAIT}); }

std::vector<dat_timing_models> loaded_models()
{
    // Gives an empty list when there is no timing netlist. The order is that of the corner
    // manager, and the expected lists below are compared in order.
    std::vector<dat_timing_models> ids;
    if (const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist())
        for (const ROZ_TIMING_MODEL& model : netlist->get_corner_manager()->get_loaded_timing_models())
            ids.push_back(model.get_id());
    return ids;
}

} // namespace

TEST(GandeMuvLifeCycle, RequestsKeepRebuildOrRefuseTheFacade)
{
    MUV_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    EXPECT_EQ(f.hub->get_muv_utility_ptr(), nullptr);
    GANDE_MUV_UTILITY* first = f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(f.hub->muv_utility_reflects_atom_netlist_exactly());
    // The pointer alone would not show whether a kept facade had been refreshed behind it, so the
    // test also follows the count of view builds.
    const std::uint64_t builds = muv_get_accessories()->get_num_view_builds();

    // Unchanged netlist: the same facade, not rebuilt.
    EXPECT_EQ(f.request(GANDE_ENV::MUST_REFLECT_NETLIST), first);
    EXPECT_EQ(muv_get_accessories()->get_num_view_builds(), builds);

    // A changed netlist: any facade will do for CAN_IGNORE_CHANGES ...
    f.hub->indicate_that_atom_netlist_is_modified(f.id_of("cnt[0]"), false);
    // The old facade is handed out as it is: the next line shows that it is still marked as out of
    // date, so a caller using this request must be able to live with stale data.
    EXPECT_EQ(f.request(GANDE_ENV::CAN_IGNORE_CHANGES), first);
    EXPECT_FALSE(f.hub->muv_utility_reflects_atom_netlist_exactly());
    // ... the disk load refuses to replace an existing one ...
    EXPECT_EQ(internal_error_of([&] { f.request(GANDE_ENV::READ_FROM_DISK); }), "m_muv_utility == 0");
    // ... and MUST_REFLECT_NETLIST rebuilds it.
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    // Exactly one more build since the count was taken: neither the request that ignores changes
    // nor the refused disk load added one.
    EXPECT_EQ(muv_get_accessories()->get_num_view_builds(), builds + 1);
    EXPECT_TRUE(f.hub->muv_utility_reflects_atom_netlist_exactly());

    // Without a facade a disk load makes one from the stored timing netlist:
    // post-fit, nothing annotated.
    ASSERT_TRUE(ROZ_MANAGER::get()->write_roz_netlist_to_disk());
    // The netlist is stored first and the facade deleted second, so the disk load finds something
    // to read and no facade in its way.
    f.hub->delete_muv_utility_completely();
    EXPECT_EQ(f.hub->get_muv_utility_ptr(), nullptr);
    GANDE_MUV_UTILITY* loaded = f.hub->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::READ_FROM_DISK, MUV_ACCESSORIES::POST_FITTING, DAT_SLOW_MODEL, false, false, false, false, nullptr,
        false, false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->get_kevo_mode(), MUV_ACCESSORIES::POST_FITTING);
    EXPECT_TRUE(f.debug_lines_with("Failed to load ROZ netlist from disk!").empty());
    // The exact facade then stays.
    EXPECT_EQ(f.hub->get_muv_utility_or_create_if_necessary(GANDE_ENV::READ_FROM_DISK, MUV_ACCESSORIES::POST_FITTING,
                                                             DAT_SLOW_MODEL, false, false, false, false, nullptr,
                                                             false, false),
              loaded);

    // The value 3 is cast in because it names none of the request types; the hub answers with an
    // internal error and not with some facade.
    EXPECT_EQ(internal_error_of([&] { f.request(static_cast<GANDE_ENV::GANDE_MUV_UTILITY_REQUEST_TYPE>(3)); }),
              "Unkown request type for get MUV utility");
    // An exact facade exists at this point, yet the invalid model is still refused, so the model
    // is checked before an existing facade can be returned.
    EXPECT_EQ(internal_error_of([&] {
                  f.hub->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, POST_SYNTHESIS,
                                                                DAT_INVALID_MODEL, false, false, false, false,
                                                                nullptr, false, false);
              }),
              "timing_model != DAT_INVALID_MODEL");
}

TEST(GandeMuvLifeCycle, ModelSetsExpandToDefaultModels)
{
    // The setting of the fast corner, the requested model number, and the models that must then be
    // loaded, in order.
    struct CASE {
        bool fast_corner;
        int model;
        std::vector<dat_timing_models> loaded;
    };
    // Number 5 loads fast and slow with the fast corner on but slow alone with it off, so that set
    // depends on the setting. Number 6 gives slow alone although the corner is on, and 1 gives the
    // fast model by itself.
    for (const CASE& c : {CASE{true, 5, {DAT_FAST_MODEL, DAT_SLOW_MODEL}}, CASE{false, 5, {DAT_SLOW_MODEL}},
                          CASE{true, 6, {DAT_SLOW_MODEL}}, CASE{true, 1, {DAT_FAST_MODEL}}}) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " fast corner " << c.fast_corner);
        // A new hub per row, so that the models loaded for one request cannot satisfy the next.
        MUV_FIXTURE f(c.fast_corner ? HUB_SETUP().set(ANALYSE_FAST_CORNER, "ON") : HUB_SETUP());
        ASSERT_NE(f.hub, nullptr);
        f.hub->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, POST_SYNTHESIS,
                                                      static_cast<dat_timing_models>(c.model), false, false, false,
                                                      false, nullptr, false, false);
        EXPECT_EQ(loaded_models(), c.loaded);
    }
}

TEST(GandeMuvLifeCycle, RebuildsRefreshTheRuleGateAndCanBeTraced)
{
    MUV_FIXTURE f(HUB_SETUP().switch_on("gande_debug_muv_rebuilds"));
    ASSERT_NE(f.hub, nullptr);
    // Fetched before the first request and used throughout: rebuilding refreshes this gate in
    // place, which the count of forced rebuilds follows.
    GANDE_ATOM_MOD_DRC* gate = f.hub->get_atom_mod_drc();
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    // The accessories have a timing netlist: the gate is rebuilt from it.
    EXPECT_TRUE(gate->is_built_from_timing_netlist());
    EXPECT_EQ(gate->get_num_forced_rebuilds(), 1);
    const auto traces = f.debug_lines_with("get_muv_utility_or_create_if_necessary()");
    // Fatal, because the next checks index the first entry.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("type=MUST_REFLECT_NETLIST"), std::string::npos);
    EXPECT_NE(traces[0].find("crf_network=NULL"), std::string::npos);
    EXPECT_EQ(f.debug_lines_with("Stack trace: ").size(), 1u);
    // Kept, not rebuilt: no refresh of the gate, no trace.
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    // An exact facade is returned without touching the gate, so the count stays at 1; a second
    // forced rebuild would mean that the facade had been rebuilt for no reason.
    EXPECT_EQ(gate->get_num_forced_rebuilds(), 1);
    EXPECT_EQ(f.debug_lines_with("get_muv_utility_or_create_if_necessary()").size(), 1u);
}

TEST(GandeBoxalInterface, TimingNetlistComesWithAFacadeAndGoesWithIt)
{
    MUV_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    GANDE_BOXAL_INTERFACE placer(f.hub.get());
    EXPECT_EQ(placer.get_fitter_flow_enum(), BOXAL_INTERFACE::FITTER_FLOW_GANDE);
    // The hub has no facade yet. Asking the placer for the timing netlist makes the hub build one,
    // and the netlist returned is the one held by the global manager.
    ROZ_NETLIST* netlist = placer.get_roz_netlist();
    ASSERT_NE(netlist, nullptr);
    EXPECT_EQ(netlist, ROZ_MANAGER::get()->get_roz_netlist());
    ASSERT_NE(f.hub->get_muv_utility_ptr(), nullptr);
    const std::uint64_t builds = muv_get_accessories()->get_num_view_builds();
    // Removing the netlist through the placer also takes the hub's facade away, so pointers to
    // either must not be kept across this call.
    placer.remove_roz_netlist();
    EXPECT_EQ(f.hub->get_muv_utility_ptr(), nullptr);
    EXPECT_NE(placer.get_roz_netlist(), nullptr);
    EXPECT_NE(f.hub->get_muv_utility_ptr(), nullptr);
    // One removal and one new request cost one build; the netlist is built anew and not brought
    // back.
    EXPECT_EQ(muv_get_accessories()->get_num_view_builds(), builds + 1);
}

TEST(GandeBoxalInterface, TimingNetlistIsMadeEvenWithTimingDrivenCompilationOff)
{
    MUV_FIXTURE f(HUB_SETUP().with_traits({}).without_trait(TIMING_INFO_TRAIT));
    ASSERT_NE(f.hub, nullptr);
    // Confirms the precondition: without it the test would pass on a hub with timing on and show
    // nothing.
    ASSERT_FALSE(f.hub->muv_is_on());
    GANDE_BOXAL_INTERFACE placer(f.hub.get());
    EXPECT_NE(placer.get_roz_netlist(), nullptr);
}

namespace {

// Counts the netlist changes the placer's power data hears of.
class COUNTING_PDC_UTILITY : public BOXAL_PDC_UTILITY {
public:
    // The overrides do nothing or return fixed neutral values; the one with an effect is the
    // change notification, which counts its calls.
    void destroy_data() override {}
    void load_clock_domain_data() override {}
    void load_signal_activity_data() override {}
    float get_clock_fmax_requirement(KRB_ATOM_OTERM*) const override { return 0.0f; }
    float get_toggle_rate(KRB_ATOM_OTERM*) const override { return 0.0f; }
    float get_static_probability(KRB_ATOM_OTERM*) const override { return 0.0f; }
    int get_clock_domain_id(KRB_ATOM_OTERM*) const override { return -1; }
    bool pdc_is_on() const override { return false; }
    void indicate_atom_netlist_is_modified() override { ++m_changes; }
    bool sa_data_reflects_atom_netlist_exactly() const override { return false; }
    bool normal_pdc_is_on() const override { return false; }
    bool extra_effort_pdc_is_on() const override { return false; }
    void set_should_do_mac_port_swapping(bool) override {}
    bool get_should_do_mac_port_swapping() const override { return false; }
    int get_num_netlist_changes() const { return m_changes; }

private:
    int m_changes = 0;
};

} // namespace

TEST(GandeNetlistChanges, TaintsReachEveryListener)
{
    // This switch makes each taint write its own trace line, so three are expected at the end.
    // Without it only the first one is traced, as the next test shows.
    MUV_FIXTURE f(HUB_SETUP().switch_on("gande_taint_debug"));
    ASSERT_NE(f.hub, nullptr);
    auto* pdc = new COUNTING_PDC_UTILITY();
    // The environment gets a bare pointer and the test keeps ownership: it takes the pointer back
    // out and deletes the object itself at the end.
    BOXAL_ENV::set_boxal_pdc_utility(pdc);
    JOV_ENV* jov = JOV_ENV::create();
    // Brings facade and netlist into step, so the taint sets below contain just what the calls
    // add.
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);

    // An input pad drags its input buffer along; an output pad its output
    // buffer.
    f.hub->indicate_that_atom_netlist_is_modified(f.id_of("clk"), true);
    EXPECT_EQ(f.tainted(), (std::set<int>{f.id_of("clk"), f.id_of("clk~ibuf")}));
    EXPECT_EQ(pdc->get_num_netlist_changes(), 1);
    EXPECT_EQ(jov->get_num_netlist_changes(), 0); // placement only
    // A placement-only change is enough to discard the rule gate, so it has to be built again
    // before its next use.
    EXPECT_FALSE(f.hub->get_atom_mod_drc()->is_built());

    // The overload for several atoms takes a pointer to a vector and refuses null. The refused
    // call reaches no listener, which the totals below confirm.
    const std::vector<int> ids = {f.id_of("cnt[0]")};
    f.hub->indicate_that_atom_netlist_is_modified(&ids, false);
    EXPECT_EQ(f.tainted().count(f.id_of("cnt[0]")), 1u);
    EXPECT_EQ(jov->get_num_netlist_changes(), 1);
    EXPECT_EQ(internal_error_of([&] { f.hub->indicate_that_atom_netlist_is_modified(nullptr, false); }),
              "atom_id_vec != 0");

    f.hub->indicate_that_atom_netlist_is_modified();
    EXPECT_EQ(f.taints()->get_atom_netlist_taint_level(), MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST);
    // Three accepted changes: the pad, the register and the whole netlist. The periphery listener
    // stands at 2 because it is not told about the first, which concerned placement only.
    EXPECT_EQ(pdc->get_num_netlist_changes(), 3);
    EXPECT_EQ(jov->get_num_netlist_changes(), 2);
    EXPECT_EQ(f.debug_lines_with(" Tainting the atom netlist: ").size(), 3u);

    // The environment lets go of the pointer before the object is deleted, so no later taint can
    // call a dead listener.
    BOXAL_ENV::set_boxal_pdc_utility(nullptr);
    delete pdc;
    JOV_ENV::destroy();
}

TEST(GandeNetlistChanges, OnlyTheFirstTaintAfterASynchronisationIsTraced)
{
    MUV_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    // The first of two taints after the synchronisation. Both change the netlist, but the netlist
    // is already out of date at the second, so one line is expected.
    f.hub->indicate_that_atom_netlist_is_modified(f.id_of("cnt[0]"), false);
    f.hub->indicate_that_atom_netlist_is_modified(f.id_of("cnt[1]"), false);
    EXPECT_EQ(f.debug_lines_with(" Tainting the atom netlist: ").size(), 1u);
}

// Port maps and widening work on placed atoms: a carry chain of three
// combinational cells, and two registers sharing a top-level block.
class CHAIN_FIXTURE : public MUV_FIXTURE {
public:
    // Adds three cells to the netlist, each one's carry-in fed by the carry-out before it, and
    // picks a block for tests that place registers. None of the cells is placed here.
    CHAIN_FIXTURE() : MUV_FIXTURE(with_port_maps())
    {
        // The base can end up without a hub. Returning quietly lets the test report this through
        // its own assertion instead of crashing here.
        if (hub == nullptr) return;
        KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
        KRB_ATOM_OTERM* carry = nullptr;
        for (int i = 0; i < 3; ++i) {
            KRB_ATOM_NODE* cell = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
            cell->set_instance_name("chain" + std::to_string(i));
            // The first cell has no predecessor and gets no carry-in; cells 1 and 2 are linked to
            // the carry-out created in the round before.
            if (carry != nullptr) cell->create_iterm_by_type(DB_CARRY_IN)->insert_fanin(carry);
            carry = cell->create_oterm_by_type(DB_CARRY_OUT);
            netlist->add_node(cell);
            chain.push_back(cell);
        }
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        const MOLP_PLACE_INFO* place = device->get_die_info()->get_molp_die_info()->get_place_info();
        const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place->get_hierarchy_info();
        // Walks the blocks until a top-level one with at least two children is found; blocks that
        // have a parent are skipped. If there is none, children ends up with fewer than two
        // entries, so a test that uses it has to check the size first.
        for (MOLP_GID gid = 0; gid < place->get_num_blocks() && children.size() < 2; ++gid) {
            if (hierarchy->get_parent(gid) != MOLP_ILLEGAL_GID) continue;
            children = hierarchy->get_child_blocks(gid, 0, true);
            top = gid;
        }
        // The design was made before the three cells joined the netlist, so it is made again to
        // take them in.
        hub->recreate_design();
    }
    // Runs before the base destructor, while the hub and its netlist still exist. delete_node only
    // detaches a cell, so the cell is freed separately afterwards.
    ~CHAIN_FIXTURE() override
    {
        if (hub == nullptr) return;
        for (KRB_ATOM_NODE* cell : chain) {
            hub->get_atom_netlist()->delete_node(cell);
            delete cell;
        }
    }

    std::vector<KRB_ATOM_NODE*> chain;
    std::vector<MOLP_GID> children;
    MOLP_GID top = MOLP_ILLEGAL_GID;
};

TEST(GandeTaintWidening, ChainsAndSharedBlocksJoinTheTaintedAtoms)
{
    CHAIN_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    ASSERT_GE(f.children.size(), 2u) << "the part needs a block with two sub-blocks";
    ASSERT_NE(f.hub->get_atom_netlist_state(), nullptr);
    KRB_ATOM_NODE* a = atom_named(*f.hub, "cnt[0]");
    KRB_ATOM_NODE* b = atom_named(*f.hub, "cnt[1]");
    KRB_ATOM_NODE* c = atom_named(*f.hub, "cnt[2]");
    // The earlier placement, with a and c in two children of one block. It has to be set before
    // the taint and the request that make the hub remember it.
    a->set_location(0, f.children[0]);
    c->set_location(0, f.children[1]); // shares the block with a until it moves
    // The placement is read at a widening and kept at the next facade
    // request.
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    f.hub->indicate_that_atom_netlist_is_modified(a->get_id(), true);
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    // The new placement: c leaves and b takes its child block. The remembered state still has c
    // beside a, so the widening has an old and a new neighbour to find.
    c->clear_location();
    b->set_location(0, f.children[1]);

    struct CASE {
        std::string what;
        std::vector<int> tainted;
        std::set<int> widened;
    };
    const int chain1 = f.chain[1]->get_id();
    const std::set<int> whole_chain = {f.chain[0]->get_id(), chain1, f.chain[2]->get_id()};
    // A chain is widened in both directions from its middle cell. A placed atom draws in those
    // that share its block now and those that shared it before: b and c for a. An atom with
    // neither chain nor place stays alone.
    for (const CASE& c2 : {CASE{"middle of a chain", {chain1}, whole_chain},
                           CASE{"placed with b now and c before", {a->get_id()}, {a->get_id(), b->get_id(), c->get_id()}},
                           CASE{"unplaced atom alone", {f.id_of("cnt[3]")}, {f.id_of("cnt[3]")}}}) {
        SCOPED_TRACE(c2.what);
        // Runs are recorded statically, so they are cleared to let each row expect exactly one.
        J4H4_DIRECTOR::clear_runs();
        // Empties the taints of the previous row. No facade is requested inside the loop, so the
        // remembered placement with c beside a stays in force for the second row.
        f.taints()->indicate_muv_reflects_atom_netlist_exactly();
        f.taints()->indicate_that_atom_netlist_is_modified(c2.tainted);
        EXPECT_TRUE(f.hub->run_j4h4(f.taints()));
        ASSERT_EQ(J4H4_DIRECTOR::get_runs().size(), 1u);
        EXPECT_TRUE(J4H4_DIRECTOR::get_runs()[0].incremental);
        // The director already receives the widened set, so the widening comes before the port
        // maps are rebuilt; the next check shows that the taints are left widened as well.
        EXPECT_EQ(J4H4_DIRECTOR::get_runs()[0].atoms, c2.widened);
        EXPECT_EQ(f.tainted(), c2.widened);
    }
}

TEST(GandePortMaps, TaintLevelDecidesTheRebuild)
{
    CHAIN_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    // A shared instance that run_j4h4 empties, so clusters have to be added again before each run
    // that is meant to see them.
    R9W_INTERFACE* clusters = R9W_INTERFACE::get_or_create_instance();
    const int a = f.id_of("cnt[0]"), b = f.id_of("cnt[1]"), c = f.id_of("cnt[2]");

    f.taints()->indicate_muv_reflects_atom_netlist_exactly();
    // With nothing tainted no port map is rebuilt, but the waiting cluster is still dropped and
    // cannot affect a later run.
    clusters->add_atom_cluster({b, c});
    f.hub->run_j4h4(f.taints());
    EXPECT_TRUE(J4H4_DIRECTOR::get_runs().empty());
    EXPECT_EQ(clusters->get_num_clusters(), 0u);

    f.hub->enable_j4h4_routing(true);
    // A taint without an atom id concerns the whole netlist. There is no list of atoms to work
    // from, so the run is a full one and not incremental.
    f.taints()->indicate_that_atom_netlist_is_modified();
    f.hub->run_j4h4(f.taints());
    ASSERT_EQ(J4H4_DIRECTOR::get_runs().size(), 1u);
    EXPECT_FALSE(J4H4_DIRECTOR::get_runs()[0].incremental);
    EXPECT_TRUE(J4H4_DIRECTOR::get_runs()[0].routing);

    // Atom level: a cluster holding a tainted atom is tainted whole, after
    // the rebuild.
    f.taints()->indicate_muv_reflects_atom_netlist_exactly();
    f.taints()->indicate_that_atom_netlist_is_modified(b);
    // Atom b is tainted and shares its cluster with a, so a becomes tainted too; the cluster of c
    // holds no tainted atom and leaves it alone.
    clusters->add_atom_cluster({a, b});
    clusters->add_atom_cluster({c});
    f.hub->run_j4h4(f.taints());
    ASSERT_EQ(J4H4_DIRECTOR::get_runs().size(), 2u);
    // The director saw b alone, while the taints afterwards hold a and b. This pins down the
    // order: widening by clusters follows the rebuild and does not enlarge it.
    EXPECT_EQ(J4H4_DIRECTOR::get_runs()[1].atoms, std::set<int>{b});
    EXPECT_EQ(f.tainted(), (std::set<int>{a, b}));
    EXPECT_EQ(clusters->get_num_clusters(), 0u);

    // run_j4h4_and_expand_taint_list hands back the tainted atoms.
    f.taints()->indicate_muv_reflects_atom_netlist_exactly();
    // The taints have just been cleared, so cnt[3] is known to the call through this list alone.
    // The atom is unplaced and in no chain, so the list comes back with the same single entry.
    std::vector<KRB_ATOM_NODE*> atoms = {atom_named(*f.hub, "cnt[3]")};
    f.hub->run_j4h4_and_expand_taint_list(f.taints(), &atoms);
    EXPECT_EQ(atoms, std::vector<KRB_ATOM_NODE*>{atom_named(*f.hub, "cnt[3]")});
}

TEST(GandePortMaps, AfterThePostFitMapsRequestsNoLongerRebuildThem)
{
    CHAIN_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    f.hub->indicate_that_atom_netlist_is_modified(f.id_of("cnt[0]"), false);
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    // The two requests so far give one run between them.
    ASSERT_EQ(J4H4_DIRECTOR::get_runs().size(), 1u);

    EXPECT_TRUE(f.hub->run_j4h4_postfit());
    ASSERT_EQ(J4H4_DIRECTOR::get_runs().size(), 2u);
    EXPECT_TRUE(J4H4_DIRECTOR::get_runs()[1].post_fit);
    // The same change and request as before the post-fit maps, but the number of runs stays at 2:
    // from then on a facade request brings the timing up to date without rebuilding the port maps.
    f.hub->indicate_that_atom_netlist_is_modified(f.id_of("cnt[0]"), false);
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    EXPECT_EQ(J4H4_DIRECTOR::get_runs().size(), 2u);
}

TEST(GandePortMaps, FamiliesWithoutDirectorsCannotRebuild)
{
    MUV_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    // The plain fixture is set up without the port-map trait. Callers have to check for a null
    // director first, since both forms of the rebuild end in an internal error.
    EXPECT_EQ(f.hub->get_j4h4_director(), nullptr);
    EXPECT_EQ(internal_error_of([&] { f.hub->run_j4h4(f.taints()); }), "Cannot run J4H on a non-compliant family");
    EXPECT_EQ(internal_error_of([&] { f.hub->run_j4h4_prefit(); }), "Cannot run J4H on a non-compliant family");
}

TEST(GandeTaintRebuild, IncrementalRebuildsNeedAtomLevelTaints)
{
    CHAIN_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    // Nothing tainted: the skip form leaves everything as it was.
    f.hub->incremental_taint_rebuild_skip_j4h4();
    // The skip form accepts an untainted netlist and does nothing, while the full form demands
    // taints at the level of single atoms and raises an error on the same state.
    EXPECT_TRUE(f.hub->muv_utility_reflects_atom_netlist_exactly());
    EXPECT_EQ(internal_error_of([&] { f.hub->incremental_taint_rebuild(); }),
              "taint_mgr->get_atom_netlist_taint_level() == MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS");

    // One end of the carry chain is tainted. The widening adds the other two cells, so the set
    // grows from 1 to 3 and the trace gives a delta of 2.
    f.hub->indicate_that_atom_netlist_is_modified(f.chain[0]->get_id(), false);
    f.hub->incremental_taint_rebuild_skip_j4h4();
    EXPECT_TRUE(f.hub->muv_utility_reflects_atom_netlist_exactly());
    // A finished rebuild empties the taints; if they stayed, the facade would go on counting as
    // out of date.
    EXPECT_TRUE(f.tainted().empty());
    EXPECT_EQ(f.debug_lines_with("Incremental taint set grew from 1 to 3 atoms (delta: 2)").size(), 1u);

    f.hub->indicate_that_atom_netlist_is_modified(f.chain[2]->get_id(), false);
    f.hub->incremental_taint_rebuild();
    EXPECT_TRUE(f.hub->muv_utility_reflects_atom_netlist_exactly());
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(J4H4_DIRECTOR::get_runs().empty());
    EXPECT_TRUE(J4H4_DIRECTOR::get_runs().back().incremental);
}

TEST(GandeTaintRebuild, ResetGivesAnEmptyState)
{
    CHAIN_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    f.taints()->indicate_that_atom_netlist_is_modified(f.chain[0]->get_id());
    // The run reads the current placement into the state, which gives the reset something to
    // clear.
    f.hub->run_j4h4(f.taints());
    // Without this check the empty containers after the reset would prove nothing, as they might
    // have been empty from the start.
    ASSERT_FALSE(f.hub->get_atom_netlist_state()->get_current_locations().empty());
    f.hub->reset_atom_netlist_state();
    // The state is asked for again after the reset instead of being held in a variable, so the
    // check does not depend on whether the reset clears the object or replaces it.
    EXPECT_TRUE(f.hub->get_atom_netlist_state()->get_current_locations().empty());
    EXPECT_TRUE(f.hub->get_atom_netlist_state()->get_current_block_map().empty());
}
