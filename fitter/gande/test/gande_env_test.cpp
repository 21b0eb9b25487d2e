/*
 * Builds a GANDE_ENV over the compile of a HUB_FIXTURE and checks what construction, later calls
 * and teardown leave behind: modes, messages, progress numbers, registrations and files.
 * Table-driven tests put their assignments, traits and switches into a HUB_SETUP, build the
 * fixture from it, adjust the compile if needed, and only then make the hub, because its
 * constructor reads those settings and posts the messages under test. Much of the state checked is
 * process-wide, so a hub has to be gone before the next one is made. The fixture is declared
 * before the hub so that it outlives it.
 */
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_mirp/mirp_ipc.h"
#include "comp_tov/tov_state.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_atom_dup_utility.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_lcell_atom_util.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_luz_utility_callback.h"
#include "fitter/gande/gande_netsounder.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_fstr/fstr_flow_app_names.h"
#include "kfm_thr/thr_drl.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "periph_jov/jov_env.h"
#include "periph_marku/marku_env.h"

#include <gtest/gtest.h>

namespace {

// Assignment ids, passed to HUB_SETUP::set. The larger ids below are message ids, compared with
// what the fixture captured.
constexpr int TIMING_DRIVEN_COMPILE = 765;
constexpr int FITTER_EFFORT = 915;
constexpr int RESERVE_PIN = 1021;
constexpr int OPTIMIZE_HOLD_TIMING = 753;
constexpr int REGISTER_MERGING = 308;
constexpr int REGISTER_DUPLICATION = 309;
constexpr int ULTRA_RETIMER = 1123;

constexpr int MISSING_TIMING_INFO = 171123;
constexpr int TIMING_DRIVEN_OFF = 171124;
// The effort test looks at these ids only. A new effort message has to be added here, or the
// filter drops it and the test cannot see it.
const std::vector<int> EFFORT_IDS = {12960, 12961, 171001, 171003, 171004};

// The hub is built on f.cmp, so f must outlive the returned pointer. With no factory the hub still
// gets a device, which a later test relies on.
std::unique_ptr<GANDE_ENV> make_hub(HUB_FIXTURE& f, GANDE_ENV::DEVICE_FACTORY_FN factory = nullptr)
{
    return std::make_unique<GANDE_ENV>(f.cmp, 0, factory);
}

// Filters ids without sorting or removing repeats, so comparing the result with an expected list
// also checks order and count. For example, ids {5, 171003, 12960, 12960} filtered by EFFORT_IDS
// give {171003, 12960, 12960}.
std::vector<int> only(const std::vector<int>& ids, const std::vector<int>& wanted)
{
    std::vector<int> out;
    for (int id : ids)
        if (std::count(wanted.begin(), wanted.end(), id)) out.push_back(id);
    return out;
}

} // namespace

// The mode is settled inside the constructor in two steps: first from the assignment, the timing
// trait and the disallow switch, then from the kind of compile. The placer hears of the first step
// only, so the two answers may differ.
TEST(GandeEnv, TimingDrivenModeFollowsTheAssignmentThenItsOverrides)
{
    struct CASE {
        const char* name;
        HUB_SETUP setup;
        // Changes the compile between making the fixture and making the hub; null leaves an
        // ordinary compile.
        std::function<void(CMP_FACADE*)> compile_kind;
        int mode;
        // Expected BOXAL_ENV::muv_is_on(), kept apart from mode because the last three cases end
        // with mode 0 while the placer still says on.
        bool placer_told_on;
        int missing_info_warnings;
        // Not simply the opposite of mode: the check I/Os and quickmend cases end at mode 0 with
        // no such warning, while the change order case gives one.
        int off_warnings;
    } cases[] = {
        {"absent", {}, nullptr, 1, true, 0, 0},
        {"3", HUB_SETUP().set(TIMING_DRIVEN_COMPILE, "OFF"), nullptr, 0, false, 0, 1},
        {"101", HUB_SETUP().set(TIMING_DRIVEN_COMPILE, "ON"), nullptr, 1, true, 0, 0},
        {"102", HUB_SETUP().set(TIMING_DRIVEN_COMPILE, "102"), nullptr, 2, true, 0, 0},
        {"no timing trait", HUB_SETUP().with_traits({}).without_trait(135), nullptr, 0, false, 1, 1},
        {"disallowed", HUB_SETUP().switch_on("gande_disallow_muv"), nullptr, 0, false, 1, 1},
        // The placer library was told the mode before these overrides.
        {"check I/Os", {}, [](CMP_FACADE* c) { c->set_check_ios_compile(true); }, 0, true, 0, 0},
        {"change order", HUB_SETUP().switch_on("netsounder_muv_off"), [](CMP_FACADE* c) { c->set_eco_compile(true); }, 0,
         true, 0, 1},
        {"quickmend", HUB_SETUP().switch_on("qm_force_muv_off"), [](CMP_FACADE* c) { c->set_quickmend_compile(true); }, 0,
         true, 0, 0},
    };
    for (const CASE& c : cases) {
        // A fresh fixture per case keeps the exact message counts below down to a single
        // construction.
        HUB_FIXTURE f(c.setup);
        ASSERT_NE(f.cmp, nullptr) << c.name;
        // Has to come before make_hub, since the constructor is what reads the compile kind.
        if (c.compile_kind) c.compile_kind(f.cmp);
        auto hub = make_hub(f);
        EXPECT_EQ(hub->get_muv_mode(), c.mode) << c.name;
        // Any mode other than 0 counts as on, so mode 2 from the value "102" gives true as well.
        EXPECT_EQ(hub->muv_is_on(), c.mode != 0) << c.name;
        EXPECT_EQ(BOXAL_ENV::muv_is_on(), c.placer_told_on) << c.name;
        EXPECT_EQ(f.count_message(MISSING_TIMING_INFO), c.missing_info_warnings) << c.name;
        EXPECT_EQ(f.count_message(TIMING_DRIVEN_OFF), c.off_warnings) << c.name;
    }
    HUB_FIXTURE quickmend(HUB_SETUP().switch_on("qm_force_muv_off"));
    quickmend.cmp->set_quickmend_compile(true);
    // The returned pointer is dropped, so the hub is built and destroyed within this statement.
    // The debug line it wrote stays in the fixture and is counted next.
    make_hub(quickmend);
    EXPECT_EQ(quickmend.debug_lines_with("Setting MUV = OFF for Quickmend").size(), 1u);
}

// A constructor that stops with an internal error must undo what it had already set up, since no
// destructor runs for a half-built hub. The process-wide registration, the JOV environment and the
// loaded module are checked for leftovers.
TEST(GandeEnv, BrokenConstructionLeavesNoHubBehind)
{
    struct CASE {
        HUB_SETUP setup;
        std::string error;
    } cases[] = {
        {HUB_SETUP().set(TIMING_DRIVEN_COMPILE, "7"), "GANDE_ENV::GANDE_ENV: Unrecognized MUV mode."},
    };
    for (const CASE& c : cases) {
        HUB_FIXTURE f(c.setup);
        // internal_error_of runs the callable and gives back the text of the internal error it
        // raised, so the comparison fails on a different error as well as on none.
        EXPECT_EQ(internal_error_of([&] { make_hub(f); }), c.error);
        EXPECT_EQ(GANDE_ENV::get_env(), nullptr);
        EXPECT_FALSE(JOV_ENV::exists());
        EXPECT_FALSE(thr_drl_is_loaded("db_ksh"));
    }
    // A null compile is refused by a check whose text is the failed condition itself.
    EXPECT_EQ(internal_error_of([] { GANDE_ENV(nullptr, 0, nullptr); }), "m_cmp != 0");
}

// The constructor picks the effort message from the assignment, the traits of the device and the
// snapshot the design is at. Asking for a fast fit is not enough: with trait 17 in place of 16 the
// request falls back to 12960 followed by 171003, and the hub does not count it as a fast fit.
TEST(GandeEnv, TellsTheUserTheFitEffort)
{
    struct CASE {
        const char* name;
        HUB_SETUP setup;
        int snapshot;
        // Expected effort messages in posting order. An empty list means the constructor stays
        // silent, as it does for the retimed and final snapshots.
        std::vector<int> infos;
        bool fast_fit;
    } cases[] = {
        {"standard", {}, TOV_STATE::NONE, {171004}, false},
        {"fast fit", HUB_SETUP().with_traits({135, 16}).set(FITTER_EFFORT, "261"), TOV_STATE::NONE, {171001}, true},
        {"fast fit falls back", HUB_SETUP().with_traits({135, 17}).set(FITTER_EFFORT, "261"), TOV_STATE::NONE,
         {12960, 171003}, false},
        {"auto fit", HUB_SETUP().with_traits({135, 17}).set(FITTER_EFFORT, "262"), TOV_STATE::NONE, {171003}, false},
        {"auto fit unsupported", HUB_SETUP().set(FITTER_EFFORT, "262"), TOV_STATE::NONE, {171004}, false},
        // Neither fast nor auto fit: a warning, then the standard fit.
        {"fast fit unsupported", HUB_SETUP().set(FITTER_EFFORT, "FAST_FIT"), TOV_STATE::NONE, {12961, 171004}, false},
        {"standard by name", HUB_SETUP().with_traits({135, 16, 17}).set(FITTER_EFFORT, "STANDARD_FIT"),
         TOV_STATE::NONE, {171004}, false},
        {"routed", {}, TOV_STATE::ROUTED, {171004}, false},
        {"retimed", {}, TOV_STATE::RETIMED, {}, false},
        {"final", {}, TOV_STATE::FINAL, {}, false},
    };
    for (const CASE& c : cases) {
        HUB_FIXTURE f(c.setup);
        // The snapshot must be in place before the hub is made, because the message is chosen and
        // posted during construction.
        TOV_ROOT::get()->get_design()->set_current_snapshot(static_cast<TOV_STATE::TYPE_BASE>(c.snapshot));
        auto hub = make_hub(f);
        EXPECT_EQ(only(f.message_ids(), EFFORT_IDS), c.infos) << c.name;
        EXPECT_EQ(hub->fast_fit_compilation_was_requested(), c.fast_fit) << c.name;
    }
    // A check I/Os compile says nothing about effort, even with the default setup that gives
    // 171004 in the standard case.
    HUB_FIXTURE check_ios;
    check_ios.cmp->set_check_ios_compile(true);
    make_hub(check_ios);
    EXPECT_TRUE(only(check_ios.message_ids(), EFFORT_IDS).empty());
}

// Each case expects an exact list out of four warnings, so a warning that appears without reason
// fails it just as a missing one does.
TEST(GandeEnv, WarnsAboutRiskyAndIgnoredAssignments)
{
    constexpr int HOLD_RISK = 171002;
    constexpr int MERGING_IGNORED = 18750;
    constexpr int DUPLICATION_IGNORED = 18751;
    constexpr int RETIMER_OFF = 18832;
    struct CASE {
        const char* name;
        HUB_SETUP setup;
        std::vector<int> warnings;
        // Expected presence of the object behind get_nub_env(). It follows trait 202 and not the
        // assignment: turning the retimer off gives a warning, yet the environment is still built.
        bool retiming_environment;
    } cases[] = {
        {"hold risk", HUB_SETUP().with_traits({135, 147}).set(RESERVE_PIN, "ON"), {HOLD_RISK}, false},
        {"hold risk covered",
         HUB_SETUP().with_traits({135, 147}).set(RESERVE_PIN, "ON").set(OPTIMIZE_HOLD_TIMING, "ALL_PATHS"),
         {},
         false},
        {"hold risk not checked", HUB_SETUP().set(RESERVE_PIN, "ON"), {}, false},
        {"duplication off on a family without it",
         HUB_SETUP().on_part("MDS20").set(REGISTER_DUPLICATION, "OFF").set(REGISTER_MERGING, "OFF"),
         {DUPLICATION_IGNORED},
         false},
        {"duplication off on a family with it", HUB_SETUP().set(REGISTER_DUPLICATION, "OFF"), {}, false},
        {"retimer turned off", HUB_SETUP().with_traits({135, 202}).set(ULTRA_RETIMER, "OFF"), {RETIMER_OFF}, true},
        {"retimer on", HUB_SETUP().with_traits({135, 202}), {}, true},
    };
    for (const CASE& c : cases) {
        HUB_FIXTURE f(c.setup);
        ASSERT_NE(f.cmp, nullptr) << c.name;
        auto hub = make_hub(f);
        // MERGING_IGNORED is in the filter though no case expects it. The MDS20 case turns merging
        // off too, and so proves that only the duplication warning comes.
        EXPECT_EQ(only(f.message_ids(), {HOLD_RISK, MERGING_IGNORED, DUPLICATION_IGNORED, RETIMER_OFF}), c.warnings)
            << c.name;
        EXPECT_EQ(hub->get_nub_env() != nullptr, c.retiming_environment) << c.name;
    }
}

// report_fitter_status turns a percentage within one stage into two numbers, the progress of the
// current bar and the overall progress. The same percentage gives different results by bar: a
// finished plan stage is 5 on the unnamed bar but 100 on the plan stage's own bar.
TEST(GandeEnv, MapsStageProgressOntoTheProgressBar)
{
    // Written to the progress before each call. If it is still there afterwards, nothing was
    // reported; no case expects 77 as a real result.
    constexpr int NOT_REPORTED = 77;
    struct CASE {
        int percent;
        FITTER_STAGE stage;
        // Name of the active progress bar. The empty name stands for a run over all stages, where
        // a stage fills only its share of the bar.
        const char* bar;
        bool check_ios;
        int reported;
        // Expected 82 at both 0 and 100 percent of routing, so there it depends on the stage and
        // not on the percentage.
        int overall;
    } cases[] = {
        {50, FITTER_STAGE_PLACE, "", false, 43, 0},
        {50, FITTER_STAGE_PLACE, FSTR_FLOW_APP_NAME_FIT_PLACE, false, 70, 0},
        {0, FITTER_STAGE_ROUTE, "", false, 0, 82},
        {0, FITTER_STAGE_ROUTE, FSTR_FLOW_APP_NAME_FIT_ROUTE, false, NOT_REPORTED, 82},
        {100, FITTER_STAGE_ROUTE, FSTR_FLOW_APP_NAME_FIT_ROUTE, false, 100, 82},
        {100, FITTER_STAGE_PLAN, "", false, 5, 0},
        {100, FITTER_STAGE_PLAN, FSTR_FLOW_APP_NAME_FIT_PLAN, false, 100, 0},
        {40, FITTER_STAGE_PLAN, "", true, 40, 10},
    };
    // One hub serves all the cases, so the loop has to set the compile kind, both progress values
    // and the bar name afresh each time.
    HUB_FIXTURE f;
    auto hub = make_hub(f);
    for (const CASE& c : cases) {
        f.cmp->set_check_ios_compile(c.check_ios);
        // Starts the overall progress at 0, so a case that expects 0 would notice a value left
        // over from the case before.
        f.cmp->set_overall_progress(0, 100);
        f.cmp->report_progress(NOT_REPORTED);
        mirp_ipc_set_progress_bar_name(c.bar);
        hub->report_fitter_status(c.percent, c.stage);
        EXPECT_EQ(f.cmp->get_progress(), c.reported) << c.percent << "% of stage " << c.stage << " on '" << c.bar << "'";
        EXPECT_EQ(f.cmp->get_overall_progress(), c.overall) << c.percent << "% of stage " << c.stage;
    }
    // The bar name is not held by the hub or the fixture, so it is cleared here to keep it from
    // reaching later tests.
    mirp_ipc_set_progress_bar_name("");
    f.cmp->set_check_ios_compile(false);
    // The range includes both ends, as the cases with 0 and 100 show; 101 is the first value
    // refused.
    EXPECT_EQ(internal_error_of([&] { hub->report_fitter_status(101, FITTER_STAGE_PLAN); }),
              "percent >= 0 && percent <= 100");
    // The stage is checked against a lower and an upper bound, and 3 is already past the last
    // stage.
    EXPECT_EQ(internal_error_of([&] { hub->report_fitter_status(10, static_cast<FITTER_STAGE>(3)); }),
              "(current_fitter_stage >= 0) && (current_fitter_stage < MAX_FITTER_STAGE)");
    // A valid start pointer makes sure that the check on the end pointer is the one that fires.
    int start = 0;
    EXPECT_EQ(internal_error_of([&] {
                  hub->get_start_and_end_progress_bar_perc_for_fitter_stage(FITTER_STAGE_PLAN, &start, nullptr);
              }),
              "end_perc != 0");
}

namespace {

// Kept at file level because the factory is a plain function with no object to count in. The test
// sets it to 0 before use.
int s_factory_calls = 0;

GANDE_DEVICE* counting_factory(GANDE_ENV* env)
{
    ++s_factory_calls;
    return new GANDE_DEVICE(env);
}

// Only the address of such an object matters to the test, so both operations simply refuse.
struct DUP_UTIL : GANDE_ATOM_DUP_UTILITY {
    bool is_legal_to_duplicate(KRB_ATOM_NODE*, DB_OUTPUT_PORT_TYPE) override { return false; }
    KRB_ATOM_NODE* duplicate(KRB_ATOM_NODE*, DB_OUTPUT_PORT_TYPE, ZAL_INSTANCE_NAME*, ZAL_INSTANCE_NAME*, bool) override
    {
        return nullptr;
    }
};

} // namespace

// The hub registers itself, its device factory and the duplication utility process-wide. These
// must go with the hub, or the next hub in the same process would work with the leftovers of the
// last.
TEST(GandeEnv, ProcessWideRegistrationsLastOneHub)
{
    HUB_FIXTURE f;
    // Declared before the hubs so that both outlive any hub that has them registered.
    DUP_UTIL first, second;
    s_factory_calls = 0;
    {
        auto hub = make_hub(f, counting_factory);
        EXPECT_EQ(s_factory_calls, 1);
        EXPECT_EQ(GANDE_ENV::get_env(), hub.get());
        GANDE_ENV::set_atom_dup_util(&first);
        // A second utility is refused while one is registered, rather than replacing it; the next
        // line confirms that the first is still in place.
        EXPECT_EQ(internal_error_of([&] { GANDE_ENV::set_atom_dup_util(&second); }), "s_atom_dup_util == NULL");
        EXPECT_EQ(GANDE_ENV::get_atom_dup_util(), &first);
    }
    // The hub took its registrations with it, the device factory included.
    EXPECT_EQ(GANDE_ENV::get_env(), nullptr);
    EXPECT_EQ(GANDE_ENV::get_atom_dup_util(), nullptr);
    auto hub = make_hub(f);
    // Still 1: the second hub was given no factory and did not pick up the one of the first, yet
    // the next line shows that it has a device.
    EXPECT_EQ(s_factory_calls, 1);
    ASSERT_NE(hub->get_device(), nullptr);
    // Accepted this time because the slot was emptied when the first hub went.
    GANDE_ENV::set_atom_dup_util(&second);
    EXPECT_EQ(GANDE_ENV::get_atom_dup_util(), &second);
    EXPECT_EQ(internal_error_of([&] { hub->set_muv_on(); }), "No longer supported");
}

// Follows one hub through construction, a region reload, a renewed design and teardown. The
// recurring rule is that the process-wide pointers and the hub's own accessors must name the same
// objects at each stage.
TEST(GandeEnv, OwnsItsPartsAndReleasesThemInTeardown)
{
    HUB_FIXTURE f;
    auto hub = make_hub(f);
    EXPECT_TRUE(JOV_ENV::exists());
    EXPECT_EQ(hub->get_zud_env(), JOV_ENV::get());
    EXPECT_EQ(MARKU_ENV::get()->get_netsounder(), hub->get_netsounder());
    EXPECT_EQ(BOXAL_LOCATION_CONSTRAINT::get_fitter_flow(), 2);
    // The constraint class keeps its own pointer to the region list, which has to follow the hub's
    // list. The same check comes again after the design is renewed.
    EXPECT_EQ(BOXAL_LOCATION_CONSTRAINT::get_region_list(), hub->get_burin_region_list());
    EXPECT_TRUE(thr_drl_is_loaded("db_ksh"));
    // This part is optional, so its presence is compared with what the family supports instead of
    // being required.
    EXPECT_EQ(hub->get_hep_atom_io() != nullptr, HEP_ATOM_IO::is_available(hub->get_base_family_code()));

    // The design indexes every atom of the netlist by id; the boundary-port
    // manager puts them in the top partition.
    KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
    ASSERT_NE(netlist, nullptr);
    EXPECT_EQ(netlist, hub->get_chip_db_entry()->get_atom_netlist());
    // Takes the first atom as a sample, which needs a netlist that is not empty.
    KRB_ATOM_NODE* atom = *netlist->nodes().begin();
    EXPECT_EQ(hub->get_design()->get_krb_atom_node(atom->get_id()), atom);
    ASSERT_NE(hub->get_boundary_port_manager(), nullptr);
    EXPECT_EQ(hub->get_boundary_port_manager()->get_partition_id(atom), 0u);
    // Valid ids run from 0 to one less than the size of the vector, so -1 fails the lower bound.
    EXPECT_EQ(internal_error_of([&] { hub->get_design()->get_krb_atom_node(-1); }),
              "atom_id >= 0 && atom_id < ((int)m_atom_information_vector.size())");

    // A region assignment shows after a reload of the region list.
    add_corral_region(f.cmp->get_cap_inst(), "rgn_q", {}, {"q[0]"});
    // Still 0, because the region was added to the assignments after the hub had read them; only
    // the reload brings it to 1.
    EXPECT_EQ(hub->get_burin_region_list()->get_num_regions(), 0);
    EXPECT_TRUE(hub->clear_and_reload_corral_constraints());
    EXPECT_EQ(hub->get_burin_region_list()->get_num_regions(), 1);

    // Pointers to the design and its helpers taken before this call may be out of date, so the
    // checks below fetch them from the hub again. The atom pointer stays usable because it belongs
    // to the netlist.
    hub->recreate_design();
    EXPECT_EQ(hub->get_atom_mod_drc()->get_env(), hub.get());
    EXPECT_EQ(hub->get_design()->get_krb_atom_node(atom->get_id()), atom);
    EXPECT_EQ(hub->get_burin_region_list()->get_num_regions(), 1);
    EXPECT_EQ(BOXAL_LOCATION_CONSTRAINT::get_region_list(), hub->get_burin_region_list());
    EXPECT_TRUE(thr_drl_is_loaded("db_ksh"));

    // Destroys the hub while the fixture is still alive, so that teardown can be checked and the
    // captured debug lines can still be read.
    hub.reset();
    EXPECT_FALSE(JOV_ENV::exists());
    EXPECT_FALSE(MARKU_ENV::exists());
    EXPECT_FALSE(thr_drl_is_loaded("db_ksh"));
    // One line in total, so renewing the design did not count as a second setup.
    EXPECT_EQ(f.debug_lines_with("GANDE: Finished setting up GANDE_ENV.").size(), 1u);
}

// A utility tells its callback about created atoms, and the callback passes them on to the hub's
// design. The test covers when that happens and which design receives the atom.
TEST(GandeEnv, AtomModificationUtilitiesReportIntoTheDesign)
{
    HUB_FIXTURE f;
    auto hub = make_hub(f);
    // The caller owns the returned utility. Being declared after the hub, both pointers are
    // released before it.
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> retimer(hub->create_atom_mod_utility_for_algorithm(7, nullptr));
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> other(hub->create_atom_mod_utility_for_algorithm(3, nullptr));
    auto* retimer_callback = dynamic_cast<GANDE_LUZ_UTILITY_CALLBACK*>(retimer->get_callback());
    auto* other_callback = dynamic_cast<GANDE_LUZ_UTILITY_CALLBACK*>(other->get_callback());
    ASSERT_NE(retimer_callback, nullptr);
    ASSERT_NE(other_callback, nullptr);
    // Algorithm 7 is the special case: its callback does not load constraints for the atoms it
    // creates, while that of algorithm 3 does.
    EXPECT_FALSE(retimer_callback->get_load_constraints_of_created_atoms());
    EXPECT_TRUE(other_callback->get_load_constraints_of_created_atoms());

    // A created atom reaches the design once the utility reports changes.
    auto* made = new KRB_ATOM_KORVEL_LCELL_COMB(true);
    // The netlist takes the new atom, which is not deleted here. This alone does not make the
    // design aware of it.
    hub->get_atom_netlist()->add_node(made);
    other->notify_atom_created(made);
    // The design's highest id is still below that of the new atom, so the first notification had
    // no effect on the design.
    EXPECT_EQ(hub->get_design()->get_max_atom_id(false) < made->get_id(), true);
    other->set_report_changes(true);
    // The first notification was not stored for later, so the atom has to be announced again once
    // reporting is on.
    other->notify_atom_created(made);
    EXPECT_EQ(hub->get_design()->get_krb_atom_node(made->get_id()), made);

    // A utility made before the hub renewed its design reports into the
    // renewed one.
    hub->recreate_design();
    auto* later = new KRB_ATOM_KORVEL_LCELL_COMB(true);
    hub->get_atom_netlist()->add_node(later);
    // Uses the utility from before the renewal on purpose. A callback that kept a pointer to the
    // old design would not get the atom into the new one.
    other->notify_atom_created(later);
    EXPECT_EQ(hub->get_design()->get_krb_atom_node(later->get_id()), later);

    LUZ_ATOM_MOD_UTILITY* shared = hub->get_algorithm_independent_amu();
    EXPECT_EQ(hub->get_algorithm_independent_amu(), shared);
    // The shared utility reports from the start, unlike the one above, which needed
    // set_report_changes first.
    EXPECT_TRUE(shared->reports_changes());
    EXPECT_EQ(shared->get_algorithm(), LUZ_ALGORITHM_INDEPENDENT);
    // Freeing a null utility has to be accepted; the test only needs this call to return.
    hub->free_atom_mod_utility_for_algorithm(nullptr);
}

namespace {

class NO_LCELL_UTIL : public GANDE_LCELL_ATOM_UTIL {
public:
    KRB_ATOM_NODE* make_lcell_comb_atom() override { return nullptr; }
};

} // namespace

TEST(GandeEnv, RenewedDesignKeepsTheLogicCellUtility)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    auto hub = make_hub(f);
    // Declared after the hub and so destroyed before it, which is why the last line of the test
    // takes it out of the design.
    NO_LCELL_UTIL util;
    hub->get_design()->set_lcell_atom_util(&util);
    hub->recreate_design();
    // The design object is new, so the pointer must have been carried over by recreate_design.
    EXPECT_EQ(hub->get_design()->get_lcell_atom_util(), &util);
    hub->get_design()->set_lcell_atom_util(nullptr);
}

TEST(GandeEnv, DumpsTheFitEntryNetlistWhenAsked)
{
    const auto here = std::filesystem::current_path();
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("veltrim_fit_entry_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    for (bool on : {false, true}) {
        HUB_FIXTURE f(on ? HUB_SETUP().switch_on("gande_dump_fit_entry_netlist") : HUB_SETUP());
        ASSERT_NE(f.cmp, nullptr);
        const std::filesystem::path dump = f.cmp->get_output_base_name() + ".fit_entry";
        // Clears away any earlier dump, so that the file's existence depends on the construction
        // below alone.
        std::filesystem::remove(dump);
        auto hub = make_hub(f);
        EXPECT_EQ(std::filesystem::exists(dump), on) << dump;
        EXPECT_EQ(f.debug_lines_with("Dump the netlist to .fit_entry").size(), on ? 1u : 0u);
        if (on) {
            std::ifstream in(dump);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Looks for one known atom name, which shows that the dump holds the netlist without
            // tying the test to its format.
            EXPECT_NE(text.find("cnt[0]"), std::string::npos);
        }
        std::filesystem::remove(dump);
    }
    // Steps out of the temporary folder before deleting it; later tests also depend on the old
    // working folder.
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
}
