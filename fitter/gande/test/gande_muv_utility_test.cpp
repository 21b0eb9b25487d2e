/*
 * Tests the timing facade GANDE_MUV_UTILITY through the slacks, delays and modes it reports and
 * through the debug lines it prints. A test prepares the shared timing netlist and its corners,
 * builds the facade over a hub, then changes edges or taints atoms and asks again. The order
 * matters: the facade maps input terminals to timing edges while it is set up, so edges made later
 * stay unseen until a rebuild. The timing netlist and the taint manager are process-wide, which is
 * why the fixture resets them on both sides of a test. Failed preconditions are checked by the
 * condition text of the internal error.
 */
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

constexpr int GANDE_MUV_UTILITY_TIMING_DRIVEN_COMPILE = 765;
// In the debug lines this mode prints as mode=2 and POST_FITTING as mode=3; the expected strings
// below depend on that.
constexpr MUV_ACCESSORIES::INVOKE_MODE GANDE_MUV_UTILITY_POST_SYNTHESIS = MUV_ACCESSORIES::POST_SYNTHESIS;
constexpr MUV_ACCESSORIES::INVOKE_MODE POST_FITTING = MUV_ACCESSORIES::POST_FITTING;

// What the facade is made with; the defaults ask for a post-fit annotation
// of the slow model.
struct FACADE_ARGS {
    // Tests set these fields with designated initializers, which have to follow the order of
    // declaration, so moving a field can stop a test from compiling.
    MUV_ACCESSORIES::INVOKE_MODE mode = POST_FITTING;
    std::vector<dat_timing_models> models = {DAT_SLOW_MODEL};
    bool skip_dat = false;
    bool force_post_map_routing = false;
    bool force_creation = false;
    bool incremental = false;
    bool load_from_disk = false;
    bool reuse_loaded_timing = false;
    bool use_dem_res = false;
    FOM::FOREST<int, int>* crf_network = nullptr;
};

// Owns one hub and at most one facade over it. The timing netlist belongs to ROZ_MANAGER instead,
// so it can be prepared before make() and outlives a facade that make() replaces.
class MUV_UTILITY_FIXTURE : public HUB_FIXTURE {
public:
    explicit MUV_UTILITY_FIXTURE(const HUB_SETUP& setup = HUB_SETUP()) : HUB_FIXTURE(setup)
    {
        muv_reset();
        ROZ_MANAGER::reset();
        if (cmp != nullptr) hub = std::make_unique<GANDE_ENV>(cmp, 0, nullptr);
    }
    ~MUV_UTILITY_FIXTURE() override
    {
        // The facade was given a raw pointer to the hub, so it goes first; the shared services are
        // reset once neither is left.
        facade.reset();
        hub.reset();
        muv_reset();
        ROZ_MANAGER::reset();
    }

    ROZ_TIMING_MODEL model(dat_timing_models id) const { return ROZ_TIMING_MODEL::create_default_timing_model(cmp, id); }
    std::vector<ROZ_TIMING_MODEL> models(const std::vector<dat_timing_models>& ids) const
    {
        std::vector<ROZ_TIMING_MODEL> list;
        for (dat_timing_models id : ids) list.push_back(model(id));
        return list;
    }

    GANDE_MUV_UTILITY* make(const FACADE_ARGS& a = FACADE_ARGS())
    {
        // Assigning the new facade directly would construct it while the old one is still alive.
        // The reset ends the old one first, and with it the validity of pointers returned by
        // earlier calls.
        facade.reset();
        facade = std::make_unique<GANDE_MUV_UTILITY>(hub.get(), a.mode, models(a.models), a.skip_dat,
                                                     a.force_post_map_routing, a.force_creation, a.incremental, true,
                                                     true, true, a.crf_network, a.load_from_disk, a.reuse_loaded_timing,
                                                     a.use_dem_res);
        return facade.get();
    }

    // The timing database's netlist, made with the given corners loaded.
    ROZ_NETLIST* netlist_with_corners(const std::vector<dat_timing_models>& ids)
    {
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(cmp);
        for (dat_timing_models id : ids) netlist->get_corner_manager()->insert_corner(model(id), netlist);
        return netlist;
    }

    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*hub, name); }
    const KRB_ATOM_ITERM* iterm(const std::string& name, DB_INPUT_PORT_TYPE type) const
    {
        return atom(name)->get_input_term_by_type(type, 0);
    }
    // Debug lines add up over the life of a fixture and are not cleared by make(), so a second
    // build is judged against an earlier count. Fragments are matched literally: "Starting DAT ("
    // does not count a line with "Starting incremental DAT (".
    std::size_t count(const std::string& fragment) const { return debug_lines_with(fragment).size(); }

    std::unique_ptr<GANDE_ENV> hub;
    std::unique_ptr<GANDE_MUV_UTILITY> facade;
};

// A timing netlist with one edge into the comb cell's data input: the
// connection the placer asks about.
struct TIMED_CONNECTION {
    // The netlist member is declared before the edge, so it is ready when the body creates nodes
    // in it.
    explicit TIMED_CONNECTION(MUV_UTILITY_FIXTURE& f) : netlist(f.netlist_with_corners({DAT_SLOW_MODEL}))
    {
        ROZ_NODE* src = netlist->create_node("src");
        ROZ_NODE* dst = netlist->create_node("dst");
        // The terminal passed here is the key by which the facade finds the edge when asked about
        // this atom, port type and index.
        edge = netlist->create_edge(src, dst, f.iterm("cnt[0]~comb", DB_DATA_A));
    }
    ROZ_NETLIST* netlist;
    ROZ_EDGE* edge;
};

} // namespace

// Zero models means zero annotators, yet set-up still looks at what is loaded. With the fast and
// slow corners present the compile is marked as analysed; with no netlist at all the facade
// reports an initialization error instead.
TEST(GandeMuvUtility, EmptyModelListAnnotatesNothingButStillChecksTheDefaultCorners)
{
    for (bool both_corners : {false, true}) {
        MUV_UTILITY_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        if (both_corners) f.netlist_with_corners({DAT_FAST_MODEL, DAT_SLOW_MODEL});
        f.make(FACADE_ARGS{.models = {}});
        EXPECT_EQ(f.count("Initialize DAT (mode=3, num_models=0)..."), 1u);
        EXPECT_EQ(f.count("Finished initialize DAT (mode=3, num_models=0)."), 1u);
        EXPECT_EQ(f.count("Annotating Database"), 0u) << "no annotator";
        EXPECT_EQ(f.count("Setting Fitter ran DAT"), both_corners ? 1u : 0u);
        EXPECT_EQ(f.cmp->get_fitter_ran_dat(), both_corners);
        // Without any timing netlist the view cannot be built.
        EXPECT_EQ(f.facade->get_had_muv_init_errors(), !both_corners);
    }
}

TEST(GandeMuvUtility, AnnotationRegistersCornersAndRecordsItsMode)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    GANDE_MUV_UTILITY* facade = f.make(FACADE_ARGS{.models = {DAT_SLOW_MODEL, DAT_FAST_MODEL}});
    const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(netlist, nullptr);
    EXPECT_EQ(netlist->get_corner_manager()->get_loaded_timing_models(), f.models({DAT_SLOW_MODEL, DAT_FAST_MODEL}));
    EXPECT_FALSE(facade->get_had_muv_init_errors());
    EXPECT_EQ(facade->get_kevo_mode(), POST_FITTING);
    EXPECT_TRUE(f.cmp->get_fitter_ran_dat());
    EXPECT_EQ(f.count("DAT in post fitting mode"), 1u);
    // The mode line is printed once for the whole run, while this line comes once for each of the
    // two models.
    EXPECT_EQ(f.count("Finished DAT (mode=3, model="), 2u);
}

TEST(GandeMuvUtility, LoadedModelsAreSkippedOnlyWhenLoadedTimingIsReused)
{
    for (bool reuse : {false, true}) {
        MUV_UTILITY_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        f.netlist_with_corners({DAT_SLOW_MODEL});
        f.make(FACADE_ARGS{.models = {DAT_SLOW_MODEL, DAT_FAST_MODEL}, .reuse_loaded_timing = reuse});
        EXPECT_EQ(f.count("because timing model already exists"), reuse ? 1u : 0u) << reuse;
        // The slow corner is loaded beforehand and both corners are requested. Without reuse both
        // are annotated, giving 2 starts; with reuse the slow one is skipped, leaving 1 for the
        // fast corner.
        EXPECT_EQ(f.count("Starting DAT (mode=3"), reuse ? 1u : 2u) << reuse;
    }
}

TEST(GandeMuvUtility, RefreshAnnotatesOnlyWhatANewerModeOrAMissingCornerNeeds)
{
    struct CASE {
        const char* what;
        MUV_ACCESSORIES::INVOKE_MODE built_mode;
        MUV_ACCESSORIES::INVOKE_MODE refresh_mode;
        std::vector<dat_timing_models> requested;
        const char* expected; // "" for no annotation
    } cases[] = {
        {"lower mode, corners loaded", POST_FITTING, GANDE_MUV_UTILITY_POST_SYNTHESIS, {DAT_SLOW_MODEL}, ""},
        {"same mode, corners loaded", POST_FITTING, POST_FITTING, {DAT_SLOW_MODEL}, ""},
        {"lower mode, corner missing", POST_FITTING, GANDE_MUV_UTILITY_POST_SYNTHESIS, {DAT_FAST_MODEL},
         "Initialize DAT (mode=2, num_models=1)"},
        // The requested model and every loaded one.
        {"higher mode", GANDE_MUV_UTILITY_POST_SYNTHESIS, POST_FITTING, {DAT_FAST_MODEL}, "Initialize DAT (mode=3, num_models=2)"},
    };
    for (const CASE& c : cases) {
        MUV_UTILITY_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        // The default model list applies here, so the slow corner is the one loaded before the
        // refresh.
        GANDE_MUV_UTILITY* facade = f.make(FACADE_ARGS{.mode = c.built_mode});
        // Building the facade already prints such a line, so "no annotation" means that the count
        // does not grow from here.
        const std::size_t before = f.count("Initialize DAT (");
        facade->refresh_dat(c.refresh_mode, f.models(c.requested), false, false, false, nullptr, false);
        if (*c.expected == '\0') {
            EXPECT_EQ(f.count("Initialize DAT ("), before) << c.what;
            EXPECT_EQ(facade->get_kevo_mode(), c.built_mode) << c.what;
        } else {
            EXPECT_EQ(f.count(c.expected), 1u) << c.what;
            // The recorded mode follows the latest annotation, even downwards: in the third case a
            // missing fast corner takes it from post fitting to post synthesis.
            EXPECT_EQ(facade->get_kevo_mode(), c.refresh_mode) << c.what;
        }
    }
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    // The fourth argument asks for an incremental rebuild, which a refresh refuses.
    // internal_error_of() gives back the text of the failed condition, or an empty string when
    // nothing failed.
    EXPECT_EQ(internal_error_of([&] { f.make()->refresh_dat(POST_FITTING, {}, false, true, false, nullptr, false); }),
              "try_incremental_rebuild == false");
}

TEST(GandeMuvUtility, ConnectionQueriesAnswerNeutralValuesForUntimedConnections)
{
    for (bool muv_on : {true, false}) {
        MUV_UTILITY_FIXTURE f(muv_on ? HUB_SETUP() : HUB_SETUP().set(GANDE_MUV_UTILITY_TIMING_DRIVEN_COMPILE, "OFF"));
        ASSERT_NE(f.hub, nullptr);
        // The edge has to exist before make(), because the facade maps connections during set-up.
        // With the timing-driven setting off, the same edge must still be answered as if it were
        // untimed.
        TIMED_CONNECTION timed(f);
        GANDE_MUV_UTILITY* facade = f.make(FACADE_ARGS{.skip_dat = true, .force_creation = true});
        timed.edge->set_wc_slack(-25);
        timed.edge->set_slack_ratio(2.5f);

        const KRB_ATOM_NODE* comb = f.atom("cnt[0]~comb");
        // The connection with an edge, then one without.
        EXPECT_EQ(facade->get_slack_of_connection(comb, DB_DATA_A, 0), muv_on ? -25 : INT_MAX);
        // The edge holds 2.5, but ratios are limited to 1.0, the same value an untimed connection
        // gets. The 0.25 set next tells the two apart: it comes through only when timing is on.
        EXPECT_EQ(facade->get_slack_ratio_of_connection(comb, DB_DATA_A, 0), 1.0) << "capped";
        timed.edge->set_slack_ratio(0.25f);
        EXPECT_EQ(facade->get_slack_ratio_of_connection(comb, DB_DATA_A, 0), muv_on ? 0.25 : 1.0);
        EXPECT_EQ(facade->get_slack_of_connection(f.atom("cnt[1]~comb"), DB_DATA_A, 0), INT_MAX);
        EXPECT_EQ(facade->get_slack_ratio_of_connection(f.atom("cnt[1]~comb"), DB_DATA_A, 0), 1.0);
        // Annotating an untimed connection is ignored.
        facade->annotate_delay_of_connection(f.atom("cnt[1]~comb"), DB_DATA_A, 0, 7);
    }
}

TEST(GandeMuvUtility, AnnotatedDelaysDriveTheSlackOfTheConnection)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    TIMED_CONNECTION timed(f);
    GANDE_MUV_UTILITY* facade = f.make(FACADE_ARGS{.skip_dat = true});
    const KRB_ATOM_NODE* comb = f.atom("cnt[0]~comb");

    // The second value fills the first two delay slots and the first value the last two, so 100
    // and 300 read back as 300, 300, 100, 100.
    facade->annotate_delays_of_connection(comb, DB_DATA_A, 0, 100, 300);
    int delays[4];
    timed.edge->get_4_delays(delays);
    EXPECT_EQ(std::vector<int>(delays, delays + 4), (std::vector<int>{300, 300, 100, 100}));

    facade->annotate_delays_of_connection(comb, DB_DATA_A, 0, 400, 350, 20, 30);
    ASSERT_TRUE(facade->perform_timing_analysis(true));
    // The larger of the two main delays, 400, counts against 1000 and leaves 600; the extra 20 and
    // 30 do not enter this slack. As this is the netlist's only edge, the figure of merit below is
    // 600 too.
    EXPECT_EQ(facade->get_slack_of_connection(comb, DB_DATA_A, 0), 1000 - 400);
    // The expected value is written as a float because 0.6 has no exact binary form: 0.6f widened
    // to double is too far from 0.6 for this comparison.
    EXPECT_DOUBLE_EQ(facade->get_slack_ratio_of_connection(comb, DB_DATA_A, 0), 0.6f);
    EXPECT_EQ(facade->get_figure_of_merit_from_tvz(), 600);
}

TEST(GandeMuvUtility, EdgesThatTimingDrivenCompilationIgnoresAreNotMapped)
{
    struct CASE {
        const char* what;
        std::uint32_t flags;
        bool for_muv;
    } cases[] = {{"clock flag", 0x2, true}, {"test flags", 0x10000, true}, {"not for timing", 0, false}};
    for (const CASE& c : cases) {
        MUV_UTILITY_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        ROZ_NETLIST* netlist = f.netlist_with_corners({DAT_SLOW_MODEL});
        ROZ_EDGE* edge = netlist->create_edge(netlist->create_node("a"), netlist->create_node("b"),
                                              f.iterm("cnt[0]~comb", DB_DATA_A), c.for_muv);
        // Flags are set before make() because the mapping decides then whether to take an edge.
        // Each case has just one reason to be left out, so one reason alone must be enough.
        edge->set_flags(c.flags);
        GANDE_MUV_UTILITY* facade = f.make(FACADE_ARGS{.skip_dat = true});
        edge->set_wc_slack(5);
        // A mapped edge would answer 5, so INT_MAX shows that the terminal has no entry.
        EXPECT_EQ(facade->get_slack_of_connection(f.atom("cnt[0]~comb"), DB_DATA_A, 0), INT_MAX) << c.what;
    }
}

TEST(GandeMuvUtility, TwoEdgesOnOneTerminalStopTheSetUp)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    TIMED_CONNECTION timed(f);
    // The second edge has another source but ends on the same node and terminal. A terminal can
    // stand for only one edge, so set-up stops instead of choosing between them.
    timed.netlist->create_edge(timed.netlist->create_node("other"), timed.edge->get_dst_node(),
                               f.iterm("cnt[0]~comb", DB_DATA_A));
    EXPECT_EQ(internal_error_of([&] { f.make(FACADE_ARGS{.skip_dat = true}); }),
              "!m_iterm_to_roz_edge_map.exists(iterm)");
}

TEST(GandeMuvUtility, PreviousSkewComesFromTheSingleFanoutOfTheClockDestination)
{
    for (int fanouts : {1, 2}) {
        MUV_UTILITY_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        ROZ_NETLIST* netlist = f.netlist_with_corners({DAT_SLOW_MODEL});
        const KRB_ATOM_ITERM* clock = f.iterm("cnt[0]", DB_CLK);
        ROZ_NODE* clock_pin = netlist->create_node("clk_pin");
        netlist->create_edge(netlist->create_node("clk"), clock_pin, clock);
        // These edges lead on from the clock pin and carry no terminal, so they are reachable only
        // by following the mapped clock edge to its destination.
        for (int i = 0; i < fanouts; ++i)
            netlist->create_edge(clock_pin, netlist->create_node("reg" + std::to_string(i)), nullptr)
                ->set_previous_adjusted_skew(42);
        GANDE_MUV_UTILITY* facade = f.make(FACADE_ARGS{.skip_dat = true});
        // Both fanouts hold 42, yet with two of them the answer is 0: the skew is taken only when
        // there is exactly one edge to take it from. The clock terminal of cnt[1] has no edge at
        // all and also gives 0.
        EXPECT_EQ(facade->get_previous_adjusted_skew_for_clock_iterm(clock), fanouts == 1 ? 42 : 0) << fanouts;
        EXPECT_EQ(facade->get_previous_adjusted_skew_for_clock_iterm(f.iterm("cnt[1]", DB_CLK)), 0);
    }
}

TEST(GandeMuvUtility, IncrementalDatSplitsTaintedAtomsIntoChangedAndDeleted)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    GANDE_MUV_UTILITY* facade = f.make();
    MUV_ATOM_NETLIST_TAINT_MANAGER* taints = muv_get_atom_netlist_taint_manager();
    // The default set-up has annotated, so a netlist exists and the empty taint list is what
    // fails. Further down the netlist is deleted and the error names that instead.
    EXPECT_EQ(internal_error_of([&] { facade->incremental_dat(false); }), "!atom_id_vec.empty()");

    taints->indicate_that_atom_netlist_is_modified(f.atom("cnt[1]")->get_id());
    // An id past the highest one in the design matches no atom, which is how a deleted atom looks
    // here. The run therefore reports one node to update, cnt[1], and one deleted.
    taints->indicate_that_atom_netlist_is_modified(f.hub->get_design()->get_max_atom_id(false) + 5);
    facade->incremental_dat(true);
    EXPECT_EQ(f.count("Starting incremental DAT (mode=3, model=all, num_nodes=1, deleted_nodes=1)..."), 1u);
    EXPECT_EQ(f.count("Finished incremental DAT (mode=3, model=all, num_nodes=1)."), 1u);

    ROZ_MANAGER::get()->delete_roz_netlist();
    EXPECT_EQ(internal_error_of([&] { facade->incremental_dat(false); }), "roz_netlist");
}

TEST(GandeMuvUtility, IncrementalRebuildNeedsTheFamilyTraitElseRunsInFullWithoutDem)
{
    for (bool has_trait : {true, false}) {
        MUV_UTILITY_FIXTURE f(has_trait ? HUB_SETUP() : HUB_SETUP().without_trait(151));
        ASSERT_NE(f.hub, nullptr);
        f.netlist_with_corners({DAT_SLOW_MODEL});
        // Something has to be tainted, since set-up skips the incremental step when the taint list
        // is empty.
        muv_get_atom_netlist_taint_manager()->indicate_that_atom_netlist_is_modified(f.atom("cnt[1]")->get_id());
        f.make(FACADE_ARGS{.mode = GANDE_MUV_UTILITY_POST_SYNTHESIS, .models = {DAT_SLOW_MODEL, DAT_FAST_MODEL}, .incremental = true,
                           .use_dem_res = true});
        // With the trait, the loaded slow corner is updated incrementally and only the fast one is
        // annotated, so there is 1 full start. Without it both corners are annotated in full,
        // giving 2.
        EXPECT_EQ(f.count("Starting incremental DAT"), has_trait ? 1u : 0u) << has_trait;
        // A refresh after the rebuild annotates only the missing corner; neither
        // path annotates in DEM mode.
        EXPECT_EQ(f.count("Starting DAT (mode=2"), has_trait ? 1u : 2u) << has_trait;
        EXPECT_EQ(f.count("use_dem_res=0"), 1u) << has_trait;
        EXPECT_EQ(f.count("DAT in post synthesis mode"), 1u) << has_trait;
    }
}

TEST(GandeMuvUtility, RetimerModeScopesNest)
{
    MUV_UTILITY_FIXTURE f;
    EXPECT_FALSE(GANDE_MUV_RETIMER_MODE::is_on());
    {
        GANDE_MUV_RETIMER_MODE outer;
        {
            GANDE_MUV_RETIMER_MODE inner;
            EXPECT_TRUE(GANDE_MUV_RETIMER_MODE::is_on());
        }
        // The end of the inner scope must bring back the state it found, which was on, and not
        // simply switch the mode off.
        EXPECT_TRUE(GANDE_MUV_RETIMER_MODE::is_on());
    }
    EXPECT_FALSE(GANDE_MUV_RETIMER_MODE::is_on());
    EXPECT_EQ(f.count("Next MUV_UTILITY build will use retimer_mode!"), 2u);
    EXPECT_EQ(f.count("Next MUV_UTILITY build will use retimer_mode=1"), 1u);
    EXPECT_EQ(f.count("Next MUV_UTILITY build will use retimer_mode=0"), 1u);
}

TEST(GandeMuvUtility, DiskLoadReadsTheStoredNetlistOrFallsBackToAnnotation)
{
    for (bool stored : {true, false}) {
        MUV_UTILITY_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        if (stored) {
            TIMED_CONNECTION timed(f);
            ASSERT_TRUE(ROZ_MANAGER::get()->write_roz_netlist_to_disk());
            // This frees the edge that timed pointed to. The facade then has to work from the copy
            // it reads back from disk, so the check below fetches the edge from the loaded
            // netlist.
            ROZ_MANAGER::get()->delete_roz_netlist();
        }
        GANDE_MUV_UTILITY* facade = f.make(FACADE_ARGS{.mode = POST_FITTING, .load_from_disk = true});
        EXPECT_EQ(f.count("Failed to load ROZ netlist from disk!"), stored ? 0u : 1u);
        EXPECT_EQ(f.count("Initialize DAT ("), stored ? 0u : 1u);
        EXPECT_EQ(facade->get_kevo_mode(), POST_FITTING);
        if (stored) {
            // The edge of the loaded copy is the one mapped.
            ROZ_NETLIST* loaded = ROZ_MANAGER::get()->get_roz_netlist();
            ASSERT_NE(loaded, nullptr);
            ASSERT_NE(loaded->get_edge(0), nullptr);
            loaded->get_edge(0)->set_wc_slack(-3);
            // The slack was written after set-up straight into the loaded edge, so reading -3
            // proves the facade points at that edge and not at a value copied earlier.
            EXPECT_EQ(facade->get_slack_of_connection(f.atom("cnt[0]~comb"), DB_DATA_A, 0), -3);
        }
    }
    struct CASE {
        FACADE_ARGS args;
        const char* error;
    } cases[] = {
        {{.mode = GANDE_MUV_UTILITY_POST_SYNTHESIS, .load_from_disk = true},
         "invoke_mode == MUV_ACCESSORIES::POST_FITTING || invoke_mode == MUV_ACCESSORIES::POST_FITTING"},
        {{.force_post_map_routing = true, .load_from_disk = true}, "!force_post_map_routing"},
        {{.incremental = true, .load_from_disk = true}, "!perform_incremental_roz_netlist_rebuilds"},
    };
    // Each case breaks one condition of loading from disk. The last two keep the default
    // post-fitting mode, so that the mode condition holds and only the named one fails.
    for (const CASE& c : cases) {
        MUV_UTILITY_FIXTURE f;
        EXPECT_EQ(internal_error_of([&] { f.make(c.args); }), c.error);
    }
}

TEST(GandeMuvUtility, TimingAnalysisNeedsDataThatReflectsTheNetlist)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    GANDE_MUV_UTILITY* facade = f.make();
    EXPECT_TRUE(facade->perform_timing_analysis(false));
    // The change is reported through the hub, which then no longer counts its timing utility as
    // matching the netlist. Both kinds of analysis refuse to run from that point, although the
    // first call had succeeded.
    f.hub->indicate_that_atom_netlist_is_modified(f.atom("cnt[1]")->get_id(), false);
    const char* expected = "m_env->muv_utility_reflects_atom_netlist_exactly()";
    EXPECT_EQ(internal_error_of([&] { facade->perform_timing_analysis(false); }), expected);
    EXPECT_EQ(internal_error_of([&] { facade->perform_min_timing_analysis(); }), expected);
}

TEST(GandeMuvUtility, SwitchingTheAnnotatedModelNeedsALoadedNetlist)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    // The function is static and works on the shared netlist, so no facade is built in this test.
    EXPECT_EQ(internal_error_of([&] { GANDE_MUV_UTILITY::switch_annotated_timing_model(f.hub.get(), DAT_FAST_MODEL); }),
              "roz_netlist");
    const ROZ_NETLIST* netlist = f.netlist_with_corners({DAT_SLOW_MODEL, DAT_FAST_MODEL});
    GANDE_MUV_UTILITY::switch_annotated_timing_model(f.hub.get(), DAT_FAST_MODEL);
    EXPECT_EQ(*netlist->get_corner_manager()->get_current_model(), f.model(DAT_FAST_MODEL));
    EXPECT_EQ(internal_error_of([&] {
                  GANDE_MUV_UTILITY::switch_annotated_timing_model(f.hub.get(), DAT_INVALID_MODEL);
              }),
              "timing_model != DAT_INVALID_MODEL");
}

TEST(GandeMuvUtility, PreRouteAnnotationFiltersAndFlagsFastDelayDataTrees)
{
    MUV_UTILITY_FIXTURE f(HUB_SETUP().switch_on("gande_crf_filter"));
    ASSERT_NE(f.hub, nullptr);
    MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    // The die outlives the test: leave it as it was found.
    struct UNLOAD {
        MOLP_DIE_INFO* die;
        // Read before load() is called below, so data that was already loaded stays loaded
        // afterwards.
        bool was_loaded;
        ~UNLOAD()
        {
            // Doing this in a destructor also covers a failed ASSERT, which returns from the test
            // at once.
            if (!was_loaded) die->unload(MOLP_DIE_DATA_ROUTE);
        }
    } unload{die, die->is_data_loaded(MOLP_DIE_DATA_ROUTE)};
    ASSERT_TRUE(die->load(MOLP_DIE_DATA_ROUTE, ""));
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    auto nodes_of = [&](MOLP_ELEMENT kind) {
        std::vector<int> ids;
        // The forest stores node ids, whereas the route data lists its elements by gid, hence the
        // translation.
        for (MOLP_GID gid : route->gids(kind)) ids.push_back(route->get_node_id(gid));
        return ids;
    };
    const std::vector<int> lab = nodes_of(282), mac = nodes_of(283), line = nodes_of(279);
    // The trees below use lab[0] to lab[2], mac[0], line[0] and line[1], so a die with fewer
    // elements fails here before an index goes out of range.
    ASSERT_TRUE(lab.size() >= 3 && !mac.empty() && line.size() >= 2);

    // Fast-delay-data kinds down to the leaves; a tree ending in a wire; a
    // tree of another kind.
    FOM::FOREST<int, int> crf;
    const int good = crf.append_root(lab[0]);
    crf.append_child(crf.append_child(good, lab[1]), lab[2]);
    const int bad = crf.append_root(mac[0]);
    // lab[1] is used in two trees on purpose. Undoing the flags of this tree must not clear the
    // one that the first tree has set on it.
    crf.append_child(crf.append_child(bad, lab[1]), line[0]);
    crf.append_root(line[1]);
    const std::size_t chip_crf_nodes = f.hub->get_chip_db_entry()->get_crf_re_network()->num_nodes();

    f.make(FACADE_ARGS{.mode = GANDE_MUV_UTILITY_POST_SYNTHESIS, .crf_network = &crf});
    // The trees have 3, 3 and 1 nodes, which makes the 7 in the next message. The 3 flagged ones
    // are lab[0], lab[1] and lab[2] of the first tree.
    EXPECT_EQ(f.count("Filtered 2 / 3 CRF trees for DAT"), 1u);
    // The rejected tree takes back only what it added (its lab[1] was
    // already flagged by the first tree).
    EXPECT_EQ(f.count("Flagged 3 / 7 CRF REs for GOU DAT (2 rejected)"), 1u);
    EXPECT_EQ(crf.num_nodes(), 7u) << "the caller's forest is filtered in a copy";
    EXPECT_EQ(f.hub->get_chip_db_entry()->get_crf_re_network()->num_nodes(), chip_crf_nodes);

    // Post-fit annotation uses the forest as it is.
    f.make(FACADE_ARGS{.crf_network = &crf});
    // Both counts still come from the first build; the second one adds nothing to them.
    EXPECT_EQ(f.count("Filtered "), 1u);
    EXPECT_EQ(f.count("Flagged "), 1u);
}

TEST(GandeMuvUtility, TwoCornersAnnotateAlsoWithForcedPostMapRouting)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    // An empty result means that set-up ran through without an internal error.
    EXPECT_EQ(internal_error_of([&] {
                  f.make(FACADE_ARGS{.models = {DAT_SLOW_MODEL, DAT_FAST_MODEL}, .force_post_map_routing = true});
              }),
              "");
    const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(netlist, nullptr);
    EXPECT_EQ(netlist->get_corner_manager()->get_loaded_timing_models().size(), 2u);
}

TEST(GandeMuvUtility, IncrementalSetUpWithNothingTaintedOnlyRefreshes)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    f.netlist_with_corners({DAT_SLOW_MODEL});
    // Calling incremental_dat() with an empty taint list is an internal error, so set-up has to
    // notice this case and go straight to the refresh.
    EXPECT_EQ(internal_error_of([&] {
                  f.make(FACADE_ARGS{.mode = GANDE_MUV_UTILITY_POST_SYNTHESIS, .models = {DAT_SLOW_MODEL, DAT_FAST_MODEL},
                                     .incremental = true});
              }),
              "");
    EXPECT_EQ(f.count("Starting incremental DAT"), 0u);
    EXPECT_EQ(f.count("Starting DAT (mode=2"), 1u); // the missing fast corner only
}

TEST(GandeMuvUtility, IncrementalRebuildMapsTheConnectionsAnew)
{
    MUV_UTILITY_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    KRB_ATOM_NODE* cnt3_comb = f.atom("cnt[3]~comb");
    ROZ_NETLIST* netlist = f.netlist_with_corners({DAT_SLOW_MODEL});
    // The destination node carries the atom's id, which ties this edge to the atom tainted later.
    // The nodes of the second edge get -1, so tainting that atom leaves them alone.
    ROZ_EDGE* gone = netlist->create_edge(netlist->create_node("cnt[0]", -1),
                                          netlist->create_node("cnt[3]~comb|datad", cnt3_comb->get_id()),
                                          f.iterm("cnt[3]~comb", DB_DATA_D));
    GANDE_MUV_UTILITY* facade = f.make(FACADE_ARGS{.skip_dat = true});
    gone->set_wc_slack(-5);
    EXPECT_EQ(facade->get_slack_of_connection(cnt3_comb, DB_DATA_D, 0), -5);

    // An edge made after the set-up, then a rebuild that deletes the edges of
    // a tainted atom.
    ROZ_EDGE* added = netlist->create_edge(netlist->create_node("cnt[1]", -1), netlist->create_node("datac", -1),
                                           f.iterm("cnt[2]~comb", DB_DATA_C));
    added->set_wc_slack(-7);
    // The terminal map still dates from set-up, so the new edge counts as untimed although it
    // already has a slack.
    EXPECT_EQ(facade->get_slack_of_connection(f.atom("cnt[2]~comb"), DB_DATA_C, 0), INT_MAX);
    muv_get_atom_netlist_taint_manager()->indicate_that_atom_netlist_is_modified(cnt3_comb->get_id());
    // The rebuild deletes the edge held in gone, so that pointer must not be used from here on.
    facade->incremental_dat(true);

    // A map left as it was would still lead to the deleted edge. Mapping again drops that entry
    // and also picks up the edge added since, whose -7 is now visible.
    EXPECT_EQ(facade->get_slack_of_connection(cnt3_comb, DB_DATA_D, 0), INT_MAX);
    EXPECT_EQ(facade->get_slack_of_connection(f.atom("cnt[2]~comb"), DB_DATA_C, 0), -7);
}
