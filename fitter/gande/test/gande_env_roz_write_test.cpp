// The hub at the end of a fitter stage: writing the timing netlist as the
// snapshot asks, the early-placed snapshot, and the estimated clock delays
// annotated before the write.
#include "fitter/gande/test/gande_muv_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "fitter/gande/gande_env_clock_delay.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter_bawn/bawn_report.h"
#include "fitter_boxal/boxal_device_data_loader.h"
#include "fitter_boxal/boxal_env.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_fstr/fstr_flow_app_names.h"
#include "vlg_gou_data/gou_timing_model.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <array>
#include <map>
#include <optional>

namespace {

// These ids reach the hub only through with_traits and without_trait on a HUB_SETUP, so the case
// table below decides which traits each run has.
constexpr int GANDE_ENV_ROZ_WRITE_TIMING_INFO_TRAIT = 135;
constexpr int GANDE_ENV_ROZ_WRITE_PORT_MAP_TRAIT = 192;
constexpr int RETIMER_TRAIT = 202;

TOV_DESIGN* current_design()
{
    return TOV_ROOT::get()->get_design("");
}

// The state is a plain int so that the case tables can keep TOV_STATE values in an int field and
// pass them straight in.
void set_snapshot(int state)
{
    TOV_DATABASE_UTILS::set_current_snapshot(current_design(), state, false, false);
}

class WRITE_FIXTURE : public MUV_FIXTURE {
public:
    // Clearing the bawn reports on construction as well as destruction means a test that compares
    // the whole report list, such as the early placement one, sees nothing left by a test that ran
    // before it.
    explicit WRITE_FIXTURE(const HUB_SETUP& setup = HUB_SETUP()) : MUV_FIXTURE(setup) { bawn_reset_for_test(); }
    // This body runs before the MUV_FIXTURE destructor, so the shared state is reset while the
    // base part of the fixture still exists.
    ~WRITE_FIXTURE() override
    {
        bawn_reset_for_test();
        // The fast-delay model loads the part's routing data; the next
        // compile starts without either.
        GOU_TIMING_MODEL::reset_for_test();
        BOXAL_DEVICE_DATA_LOADER::destroy_data(2);
    }

    bool written() const { return ROZ_MANAGER::get()->has_roz_netlist_on_disk(); }
    // The count keeps running, so take a reading before the step under test and compare against
    // that reading plus the expected builds, not against an absolute number.
    std::uint64_t view_builds() const { return muv_get_accessories()->get_num_view_builds(); }
};

} // namespace

// Runs one write per row, each on a newly built fixture, so rows do not depend on each other's
// hub. The rows vary the traits, switches, snapshot and taint, then check the return value, the
// file, the debug output and the number of view builds.
TEST(GandeRozWrite, SnapshotAndSwitchesDecideWhatIsWritten)
{
    struct CASE {
        const char* name;
        HUB_SETUP setup;
        int snapshot;
        bool facade_first;    // a facade exists before the write
        bool taint;           // the netlist changed since
        // Success and writing are separate expectations: the DEM rows and the only-if-untainted
        // row return true and yet leave no netlist written. The value is not compared in a row
        // that expects an internal error.
        bool result;
        bool written;
        const char* debug;    // a debug line the write leaves, or ""
        const char* error;    // the internal error, or ""
        int rebuilds;         // view builds the write makes (-1: not checked)
    };
    // Rows are positional, so a new field in CASE must be added at the same place in every row.
    // The routed, tainted rows belong together: with the retimer trait the write stops on an
    // internal error, without it the view is rebuilt once and written, and with the
    // only-if-untainted switch it succeeds without rebuilding or writing.
    const CASE cases[] = {
        {"timing off, final", HUB_SETUP().with_traits({}).without_trait(GANDE_ENV_ROZ_WRITE_TIMING_INFO_TRAIT), TOV_STATE::FINAL, false, true, true, false, "", "", 0},
        {"timing off, port maps", HUB_SETUP().with_traits({GANDE_ENV_ROZ_WRITE_PORT_MAP_TRAIT}).without_trait(GANDE_ENV_ROZ_WRITE_TIMING_INFO_TRAIT), TOV_STATE::PLANNED, false, true, true,
         false, "run_j4h4(): global taint, doing a full J4H4 rebuild.", "", 0},
        {"early placed, DEM", HUB_SETUP(), TOV_STATE::EARLY_PLACED, true, false, true, false,
         "Skipping ROZ netlist write, using DEM instead", "", 0},
        {"placed, DEM", HUB_SETUP(), TOV_STATE::PLACED, true, false, true, false,
         "Skipping ROZ netlist write, using DEM instead", "", 0},
        {"planned rebuilds", HUB_SETUP(), TOV_STATE::PLANNED, true, false, true, true,
         "zeroing out IC delay in post-plan timing netlist", "", 1},
        {"leapahead, retimer, untainted", HUB_SETUP().with_traits({GANDE_ENV_ROZ_WRITE_TIMING_INFO_TRAIT, RETIMER_TRAIT}),
         TOV_STATE::LEAPAHEAD, true, false, true, true, "", "", 0},
        {"routed, retimer, tainted", HUB_SETUP().with_traits({GANDE_ENV_ROZ_WRITE_TIMING_INFO_TRAIT, RETIMER_TRAIT}), TOV_STATE::ROUTED,
         true, true, false, false, "Fitter stage routed left behind a tainted ROZ netlist",
         "muv_utility_reflects_atom_netlist_exactly()", -1},
        {"routed, tainted", HUB_SETUP(), TOV_STATE::ROUTED, true, true, true, true,
         "Fitter stage routed left behind a tainted ROZ netlist", "", 1},
        {"routed, only if untainted", HUB_SETUP().switch_on("gande_write_roz_netlist_only_if_untainted"),
         TOV_STATE::ROUTED, true, true, true, false, "", "", 0},
        {"routed, fmax summary", HUB_SETUP().switch_on("gande_print_fmax_summary_after_plan"), TOV_STATE::ROUTED,
         true, false, true, true, "Fmax Summary: Plan after delay annotation", "", -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        WRITE_FIXTURE f(c.setup);
        ASSERT_NE(f.hub, nullptr);
        set_snapshot(c.snapshot);
        // The order matters here. The facade is requested after the snapshot is set, and the taint
        // comes after the facade, so that a tainted row has a facade older than the netlist
        // change.
        if (c.facade_first) f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
        if (c.taint) f.hub->indicate_that_atom_netlist_is_modified();
        // Read after the facade request, so a build made by that request is not charged to the
        // write. A row with rebuilds 1 then expects exactly one more than this reading.
        const std::uint64_t builds = f.view_builds();
        // Stays empty if the write raises an internal error before returning. An empty optional
        // equals neither true nor false, so a missing result cannot pass for a real one.
        std::optional<bool> result;
        EXPECT_EQ(internal_error_of([&] { result = f.hub->write_out_roz_netlist(false); }), c.error);
        if (c.error[0] == '\0') {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(f.written(), c.written);
        if (c.debug[0] != '\0') {
            // Exactly one matching line is required, so a message logged twice fails the row just
            // as a missing one does.
            EXPECT_EQ(f.debug_lines_with(c.debug).size(), 1u);
        }
        if (c.rebuilds >= 0) {
            EXPECT_EQ(f.view_builds(), builds + static_cast<std::uint64_t>(c.rebuilds));
        }
        // Binding is checked only for rows that write; the other rows make no statement about it.
        if (c.written) {
            EXPECT_TRUE(ROZ_MANAGER::get()->is_roz_netlist_bound());
        }
    }
}

// Starts from a facade built with POST_FITTING and the fast model, the opposite of what the
// planned write should leave, so the checks on mode and loaded model can pass only if the write
// replaced that setup.
TEST(GandeRozWrite, PlannedRebuildsFromScratchForTheSlowModel)
{
    WRITE_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    set_snapshot(TOV_STATE::PLANNED);
    f.hub->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_FITTING,
                                                  DAT_FAST_MODEL, false, false, false, false, nullptr, false, false);
    EXPECT_TRUE(f.hub->write_out_roz_netlist(false));
    ASSERT_NE(f.hub->get_muv_utility_ptr(), nullptr);
    EXPECT_EQ(f.hub->get_muv_utility_ptr()->get_kevo_mode(), MUV_ACCESSORIES::POST_SYNTHESIS);
    std::vector<dat_timing_models> loaded;
    for (const ROZ_TIMING_MODEL& model :
         ROZ_MANAGER::get()->get_roz_netlist()->get_corner_manager()->get_loaded_timing_models())
        loaded.push_back(model.get_id());
    // Only the presence of the slow model is required; other loaded models do not fail the test.
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), DAT_SLOW_MODEL), loaded.end());
    EXPECT_EQ(muv_get_accessories()->get_num_analysis_cleanups(), 1);
    // A second write finds the netlist bound: the model follows the corner.
    const int corner_changes = ROZ_MANAGER::get()->get_num_corner_changes();
    set_snapshot(TOV_STATE::ROUTED);
    EXPECT_TRUE(f.hub->write_out_roz_netlist(false));
    EXPECT_EQ(ROZ_MANAGER::get()->get_num_corner_changes(), corner_changes + 1);
}

// For the routed snapshot the registered path stays as it was, relative and without an update
// message. For retimed and final it becomes the database directory, a slash and the new relative
// path, for example the directory followed by "/counter.final/timing_netlist.roz", with one update
// message.
TEST(GandeRozWrite, TimingNetlistPathFollowsRetimedAndFinalSnapshots)
{
    struct CASE {
        int snapshot;
        const char* path;
    };
    for (const CASE& c : {CASE{TOV_STATE::ROUTED, "counter.routed.2/timing_netlist.roz"},
                          CASE{TOV_STATE::RETIMED, "counter.retimed/timing_netlist.roz"},
                          CASE{TOV_STATE::FINAL, "counter.final/timing_netlist.roz"}}) {
        SCOPED_TRACE(c.snapshot);
        WRITE_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        TOV_DESIGN* design = current_design();
        // The expected paths are spelled with this revision name as their prefix, so another
        // revision would make the later comparisons meaningless.
        ASSERT_EQ(design->get_revision(), "counter");
        // The items are read back by index, so the order of these two calls matters: the netlist
        // must be item 0 and the report item 1.
        design->add_database_item("timing_netlist", WIF_PATH("counter.routed.2/timing_netlist.roz"));
        design->add_database_item("timing_report", WIF_PATH("counter.routed.2/timing_report.txt"));
        set_snapshot(c.snapshot);
        EXPECT_TRUE(f.hub->write_out_roz_netlist(false));
        const std::string expected =
            c.snapshot == TOV_STATE::ROUTED ? std::string(c.path) : design->get_database_dir() + "/" + c.path;
        EXPECT_EQ(design->get_database_items()[0]->get_path().as_string(), expected);
        // The report shares the netlist's old directory but must keep its path, which shows that
        // the update picks out the netlist item and does not rewrite every path in that directory.
        EXPECT_EQ(design->get_database_items()[1]->get_path().as_string(), "counter.routed.2/timing_report.txt");
        EXPECT_EQ(f.debug_lines_with("Update ROZ_MODEL path: ").size(), c.snapshot == TOV_STATE::ROUTED ? 0u : 1u);
    }
}

TEST(GandeRozWrite, FacadeInitialisationErrorsFailTheWrite)
{
    WRITE_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    // A facade over no model has no timing netlist: its initialisation failed.
    GANDE_MUV_UTILITY* facade = f.hub->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_FITTING, std::vector<ROZ_TIMING_MODEL>{}, false, false,
        false, false, nullptr, false, false);
    // Asserted first because the failed write below proves nothing unless the facade really
    // carries initialisation errors.
    ASSERT_TRUE(facade->get_had_muv_init_errors());
    set_snapshot(TOV_STATE::ROUTED);
    EXPECT_FALSE(f.hub->write_out_roz_netlist(false));
    EXPECT_FALSE(f.written());
}

// Runs the same early placement twice, once with a writable database and once with a read-only
// one. A failed commit suppresses the snapshot and the stage report, but the flow still moves on
// to placement.
TEST(GandeRozWrite, EarlyPlacementCommitsReportsAndMovesOn)
{
    for (bool commit_fails : {false, true}) {
        SCOPED_TRACE(commit_fails);
        WRITE_FIXTURE f(HUB_SETUP().switch_on("early_place_write_snapshot_in_placer"));
        ASSERT_NE(f.hub, nullptr);
        PLAN_STAGE_TCL tcl;
        // Stands in for the real report procedure and stores its arguments in a global, so the
        // test can see both whether it was called and with what.
        ASSERT_EQ(Tcl_Eval(btcl_get_interpreter(), "proc write_per_stage_report {args} { set ::reported $args }"),
                  TCL_OK);
        BOXAL_ENV::set_cmp_facade(f.cmp);
        // The early placement step must be open beforehand: the check on open steps expects it to
        // be closed and the placement step to be the one left open.
        f.cmp->begin_flow_step(FSTR_FLOW_APP_NAME_FIT_EARLY_PLACE);
        TOV_DESIGN* design = current_design();
        design->set_database_read_only(commit_fails);
        set_snapshot(TOV_STATE::EARLY_PLACED);

        f.hub->write_early_place_snapshot();
        const char* reported = Tcl_GetVar(btcl_get_interpreter(), "::reported", TCL_GLOBAL_ONLY);
        if (commit_fails) {
            EXPECT_TRUE(design->get_committed_snapshots().empty());
            // The first pass set this variable, so a null here also relies on the value not
            // surviving from one pass to the next.
            EXPECT_EQ(reported, nullptr);
        } else {
            EXPECT_EQ(design->get_committed_snapshots(), std::vector<TOV_STATE::TYPE_BASE>{TOV_STATE::EARLY_PLACED});
            ASSERT_NE(reported, nullptr);
            EXPECT_STREQ(reported, "-stage early_place");
        }
        // From here on the expectations are the same for both passes, including that no flow step
        // is marked as failed when the commit fails.
        EXPECT_EQ(TOV_DATABASE_UTILS::get_current_snapshot(design), TOV_STATE::PLACED);
        EXPECT_EQ(bawn_get_split_fit_message_reports(), std::vector<std::string>{"place"});
        EXPECT_EQ(f.cmp->get_open_flow_steps(), std::vector<std::string>{FSTR_FLOW_APP_NAME_FIT_PLACE});
        EXPECT_TRUE(f.cmp->get_failed_flow_steps().empty());
        // The fixture ends with this iteration, so the global pointer to its facade is cleared
        // first and cannot dangle.
        BOXAL_ENV::set_cmp_facade(nullptr);
    }
}

TEST(GandeRozWrite, EarlyPlacementNeedsItsSwitchAndTheSnapshot)
{
    {
        // The inner block destroys this fixture before the second one is built, so the two hubs
        // never exist together.
        WRITE_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        set_snapshot(TOV_STATE::EARLY_PLACED);
        f.hub->write_early_place_snapshot(); // switch off: nothing
        EXPECT_EQ(TOV_DATABASE_UTILS::get_current_snapshot(current_design()), TOV_STATE::EARLY_PLACED);
    }
    WRITE_FIXTURE f(HUB_SETUP().switch_on("early_place_write_snapshot_in_placer"));
    ASSERT_NE(f.hub, nullptr);
    set_snapshot(TOV_STATE::PLANNED);
    // With the switch on, a wrong snapshot is an internal error rather than a silent return, and
    // the expected text is the failed condition itself.
    EXPECT_EQ(internal_error_of([&] { f.hub->write_early_place_snapshot(); }),
              "db_utils.get_current_snapshot() == TOV_SNAPSHOT::EARLY_PLACED");
}

// ---- estimated clock delays ---------------------------------------------------------------

TEST(GandeClockDelay, SecondsBecomeWholePicoseconds)
{
    struct CASE {
        float seconds;
        int ps;
    };
    // Fractions are cut towards zero, not rounded: 1.9999e-12 s is 1.9999 ps and gives 1. 6.8e-10
    // has no exact binary form and must still give 680, not 679. A value too large for int, such
    // as 1e30, stops at 2147483647.
    for (const CASE& c : {CASE{1.5e-10f, 150}, CASE{1.9999e-12f, 1}, CASE{0.0f, 0}, CASE{6.8e-10f, 680},
                          CASE{-2.5e-11f, -25}, CASE{1e30f, 2147483647}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(gande_seconds_to_ps(c.seconds), c.ps);
    }
}

namespace {

// The timing edge that ends on the input, or null.
ROZ_EDGE* edge_into(const KRB_ATOM_ITERM* iterm)
{
    const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id)
        if (ROZ_EDGE* edge = netlist->get_edge(id); edge != nullptr && edge->get_iterm() == iterm) return edge;
    return nullptr;
}

KRB_ATOM_ITERM* clock_input(KRB_ATOM_NODE* atom)
{
    for (KRB_ATOM_ITERM* iterm : atom->iterms())
        if (iterm->get_port_type() == DB_CLK) return iterm;
    return nullptr;
}

// A timing netlist with an edge from the clock buffer into every
// register's clock input.
void with_clock_edges(WRITE_FIXTURE& f)
{
    // Call this before requesting a facade, so that the facade is made with these edges already in
    // the netlist. The netlist is reached through ROZ_MANAGER afterwards, which is how edge_into
    // finds the edges.
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
    netlist->get_corner_manager()->insert_corner(ROZ_TIMING_MODEL::create_default_timing_model(f.cmp, DAT_SLOW_MODEL),
                                                 netlist);
    ROZ_NODE* buffer = netlist->create_node("clk~ibuf");
    for (const char* name : {"cnt[0]", "cnt[1]", "cnt[2]", "cnt[3]"})
        netlist->create_edge(buffer, netlist->create_node(name), clock_input(atom_named(*f.hub, name)));
}

// Copies the four delays into a std::array, so a test can compare all of them in one expectation.
std::array<int, 4> delays_of(const ROZ_EDGE* edge)
{
    std::array<int, 4> delays{};
    edge->get_4_delays(delays.data());
    return delays;
}

} // namespace

TEST(GandeClockDelay, GlobalClockInputsGetFixedDelayPlusPathAverage)
{
    WRITE_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    std::map<std::string, ROZ_EDGE*> edges;
    with_clock_edges(f);
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    for (const char* name : {"cnt[0]", "cnt[1]", "cnt[2]", "cnt[3]"}) {
        KRB_ATOM_ITERM* clock = clock_input(atom_named(*f.hub, name));
        ASSERT_NE(clock, nullptr);
        ASSERT_TRUE(clock->is_global());
        // The edge is looked up and kept now, before the inputs and atoms are altered below, so
        // later checks read the same edge objects.
        edges[name] = edge_into(clock);
        ASSERT_NE(edges[name], nullptr) << name;
        // Four different values make each slot recognisable in the results and show which average
        // was added to which slot.
        const int fixed[4] = {1, 2, 3, 4};
        edges[name]->set_4_delays(fixed);
    }
    // cnt[1]: no cached edge (the edge is ignored); cnt[2]: not a clock
    // network; cnt[3]: placed in the periphery.
    edges["cnt[1]"]->set_ignored(true);
    clock_input(atom_named(*f.hub, "cnt[2]"))->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK);
    atom_named(*f.hub, "cnt[3]")->set_location(5, 7);

    f.hub->annotate_zud_estimated_clock_delay();
    // GCLK path sums of the part's delay file (slow corner, scale 1): core
    // max 680, min 446; periphery max 705, min 463.
    EXPECT_EQ(f.debug_lines_with("GCLK average delay for core is 680 446").size(), 1u);
    EXPECT_EQ(f.debug_lines_with("GCLK average delay for periphery is 705 463").size(), 1u);
    // For RCLK and PCLK only the presence of the line is checked, since the expectation stops
    // before the numbers.
    EXPECT_EQ(f.debug_lines_with("RCLK average delay for core is ").size(), 1u);
    EXPECT_EQ(f.debug_lines_with("PCLK average delay for periphery is ").size(), 1u);
    // The maximum goes to slots 0 and 2 and the minimum to slots 1 and 3, on top of the fixed
    // delays: 1+680=681, 2+446=448, 3+680=683, 4+446=450.
    EXPECT_EQ(delays_of(edges["cnt[0]"]), (std::array<int, 4>{681, 448, 683, 450}));
    // The ignored edge gets the core averages alone; its fixed 1 to 4 do not appear in the sum.
    EXPECT_EQ(delays_of(edges["cnt[1]"]), (std::array<int, 4>{680, 446, 680, 446}));
    EXPECT_EQ(delays_of(edges["cnt[2]"]), (std::array<int, 4>{1, 2, 3, 4}));
    // The location selects the periphery averages: 1+705=706, 2+463=465, 3+705=708, 4+463=467.
    EXPECT_EQ(delays_of(edges["cnt[3]"]), (std::array<int, 4>{706, 465, 708, 467}));
}

// Breaks one precondition at a time, in an order that lets each call get past the checks already
// met: no facade, then a bad unateness, then a tainted netlist.
TEST(GandeClockDelay, PreconditionsAreInternalErrors)
{
    WRITE_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    EXPECT_EQ(internal_error_of([&] { f.hub->annotate_zud_estimated_clock_delay(); }), "m_muv_utility");
    with_clock_edges(f);
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    // A clock edge that is neither positive nor negative unate.
    KRB_ATOM_ITERM* clock = clock_input(atom_named(*f.hub, "cnt[0]"));
    edge_into(clock)->set_unateness(ROZ_NON_UNATE);
    EXPECT_EQ(internal_error_of([&] { f.hub->annotate_zud_estimated_clock_delay(); }),
              "unateness == ROZ_POS_UNATE || unateness == ROZ_NEG_UNATE");
    // Restores an accepted unateness, so the last call fails because of the taint and not because
    // of the edge.
    edge_into(clock)->set_unateness(ROZ_NEG_UNATE);
    f.hub->indicate_that_atom_netlist_is_modified();
    EXPECT_EQ(internal_error_of([&] { f.hub->annotate_zud_estimated_clock_delay(); }),
              "muv_utility_reflects_atom_netlist_exactly()");
}
