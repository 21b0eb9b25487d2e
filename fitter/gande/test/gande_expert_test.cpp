/*
 * Runs GANDE_EXPERT on a small counter design and checks which stages of a fit happen, in what
 * order, and what a failure skips. The family expert, the incremental utility and the ASD utility
 * are replaced by classes that add the name of each recorded call to one shared list, so a single
 * comparison shows the order across all three. EXPERT_FIXTURE resets the process-wide state,
 * registers the family, then makes the expert and swaps in the utility. Tests then shape the
 * compile, call invoke_fitter or fitter_preparation, and read the list, the messages and the debug
 * lines.
 */
#include "fitter/gande/gande_expert.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_luz/luz_atom_mod_manager.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_family_expert.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_msg.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_vpr_facade.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_msg/msg_kinds.h"
#include "kfm_thr/thr_drl.h"
#include "kfm_tst/tst_regtest.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "modules/fitter_zorapi/zorapi_entries.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

using CALLS = std::vector<std::string>;

// A family that says what it was asked, in order.
class RECORDING_FAMILY : public GANDE_FAMILY_EXPERT {
public:
    explicit RECORDING_FAMILY(CALLS& calls) : m_calls(calls) {}
    // The one hook whose result a test can choose, through preparation_ok; the other hooks that
    // return a value report success.
    bool fitter_preparation() const override { return note("fitter_preparation", preparation_ok); }
    bool fitter_placement_preparation() const override { return note("fitter_placement_preparation", true); }
    void fitter_post_operations() const override { note("fitter_post_operations", true); }
    void fitter_post_check() const override { note("fitter_post_check", true); }
    void fitter_post_cleanup() const override { note("fitter_post_cleanup", true); }
    void check_and_fix_netlist() const override { note("check_and_fix_netlist", true); }
    bool reentrant_fitter_preparation() const override { return note("reentrant_fitter_preparation", true); }
    void report_io_rules() const override { note("report_io_rules", true); }

    // Read when the hook is called, so a test may change it after the expert has been made.
    bool preparation_ok = true;

private:
    // The hooks are const, and so is this. It can still add to the list because m_calls is a
    // reference, and constness does not reach through it.
    bool note(const char* call, bool result) const
    {
        m_calls.push_back(call);
        return result;
    }
    // Belongs to the fixture and must outlive this object.
    CALLS& m_calls;
};

// The incremental utility's fit operations, recorded.
class RECORDING_INCREMENTAL : public GANDE_INCREMENTAL_UTILITY {
public:
    RECORDING_INCREMENTAL(GANDE_ENV* env, CALLS& calls) : GANDE_INCREMENTAL_UTILITY(env), m_calls(calls) {}
    bool hide_locked_nodes(const JEX_EMPTY_FILTER*) override
    {
        m_calls.push_back("hide_locked_nodes");
        return true;
    }
    // Adds the fit's outcome to the recorded name, so tests can tell the call after a good fit
    // from the one after a failed fit.
    bool show_locked_nodes(bool fit_succeeded, bool) override
    {
        m_calls.push_back(std::string("show_locked_nodes ") + (fit_succeeded ? "ok" : "failed"));
        return true;
    }
    bool create_postfit_kwf() override
    {
        m_calls.push_back("create_postfit_kwf");
        return true;
    }
    bool save_kwf_for_retry() override
    {
        m_calls.push_back("save_kwf_for_retry");
        return true;
    }
    void save_extra_fitter_info() override { m_calls.push_back("save_extra_fitter_info"); }

private:
    CALLS& m_calls;
};

// Records only finalizing and its own destruction. The other members give neutral answers that
// describe a design with no regions or partitions.
class RECORDING_ASD : public GANDE_ASD_UTILITY {
public:
    explicit RECORDING_ASD(CALLS& calls) : m_calls(calls) {}
    // Writes to the call list, so the object must be destroyed while the fixture's list still
    // exists.
    ~RECORDING_ASD() override { m_calls.push_back("asd destroyed"); }
    void finalize_asd_bits() override { m_calls.push_back("asd finalize_asd_bits"); }
    bool is_enabled() const override { return true; }
    void attribute_asd_bits() override {}
    void empty_hook() override {}
    std::uint32_t get_num_asd_regions() const override { return 0; }
    // Begin and end come from the same empty set, which makes a valid range with nothing in it.
    REGION_ITERATOR asd_regions_begin() const override { return m_none.begin(); }
    REGION_ITERATOR asd_regions_end() const override { return m_none.end(); }
    std::uint32_t get_num_partitions() const override { return 0; }
    std::uint32_t get_asd_region_of_partition(std::uint32_t) const override { return 0; }
    bool is_valid_asd_region(std::uint32_t) const override { return false; }
    std::uint32_t get_partition_of_atom(const KRB_ATOM_NODE*) const override { return 0; }
    std::uint32_t get_common_partition(std::uint32_t, std::uint32_t) override { return 0; }
    void collect_partition_tiles(std::set<std::uint32_t>*, std::uint32_t) const override {}

private:
    CALLS& m_calls;
    std::set<std::uint32_t> m_none;
};

// An expert over the counter design, with a recording family and
// incremental utility; it works in a folder of its own. `before` may change
// the compile before the expert is made.
class EXPERT_FIXTURE : public HUB_FIXTURE {
public:
    // Pass with_placer as false to leave out the placer facade, which makes place and route fail.
    explicit EXPERT_FIXTURE(const HUB_SETUP& setup = HUB_SETUP(), const std::function<void(CMP_FACADE*)>& before = {},
                            bool with_placer = true)
        : HUB_FIXTURE(setup), family(calls)
    {
        // Together with the process id, gives each fixture of a test run a folder of its own.
        static int counter = 0;
        m_old_dir = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("veltrim_expert_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
        // These resets clear state that lives outside the expert, so that an earlier test cannot
        // affect this one's counts and results.
        muv_reset();
        ROZ_MANAGER::reset();
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        GEN_PROFILE_BINS::reset_for_test();
        msg_reset_counts();
        // The family has to be registered before the expert is made.
        GANDE_ENV::set_family_expert(&family);
        // Leaves the expert null when the fixture could not produce a compile, which is why tests
        // assert on it before use.
        if (cmp == nullptr) return;
        if (before) before(cmp);
        expert = std::make_unique<GANDE_EXPERT>(cmp, 0);
        // The hub takes over the new object. The swap needs a finished expert, because the utility
        // is built on that expert's hub.
        env()->replace_netlist_reuse_utility(new RECORDING_INCREMENTAL(env(), calls));
        if (with_placer) BOXAL_ENV::set_vpr20k_facade();
    }
    // Places every placeable atom on the first free place that takes it, as
    // a finished fit would have left the netlist.
    void place_every_atom()
    {
        GANDE_DEVICE* device = env()->get_device();
        // Column, row and sub-location of each place handed out so far, so that no two atoms share
        // one.
        std::set<std::array<int, 3>> used;
        for (KRB_ATOM_NODE* atom : env()->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (!HEP_ATOM_UTIL::is_placeable_by_fitter(atom)) continue;
            const int id = atom->get_id();
            // Drops any location the atom already has before looking for a new one.
            device->clear_atom_location(id);
            bool placed = false;
            // All three loops test placed, so finding a place ends the whole search and not just
            // the innermost loop.
            for (int x = 0; x < device->get_nx() && !placed; ++x)
                for (int y = 0; y < device->get_ny() && !placed; ++y)
                    for (int z = 0; z < device->get_num_sub_locations(x, y) && !placed; ++z) {
                        if (used.count({x, y, z}) ||
                            !device->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), 0, x, y, z))
                            continue;
                        device->place_atom_at_sub_location(x, y, z, id);
                        used.insert({x, y, z});
                        placed = true;
                    }
            // An atom that fits nowhere fails the test under its own name, and the remaining atoms
            // are still tried.
            EXPECT_TRUE(placed) << env()->get_design()->get_atom_name(id);
        }
    }

    ~EXPERT_FIXTURE() override
    {
        // Deletes the facade first and then clears the registered pointer, which would otherwise
        // go on naming a deleted object.
        if (BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade()) {
            delete vpr;
            BOXAL_ENV::clear_vpr_facade();
        }
        // The expert goes while the family is still registered and alive, so a hook called during
        // its teardown finds a valid object.
        expert.reset();
        GANDE_ENV::set_family_expert(nullptr);
        // Has to happen in the destructor body: a recording ASD utility writes to calls as it is
        // destroyed, and calls is gone once the members are released.
        GANDE_ASD_UTILITY::destroy();
        muv_reset();
        ROZ_MANAGER::reset();
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        tst_reset_for_test();
        // The error code versions keep a file system problem from throwing out of a destructor.
        std::error_code ignored;
        // The working folder is restored before the temporary one is removed.
        std::filesystem::current_path(m_old_dir, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Follows expert without a check, so use it only after the expert is known to exist.
    GANDE_ENV* env() const { return expert->get_env(); }
    bool printed(const std::string& fragment) const { return !debug_lines_with(fragment).empty(); }
    bool called(const std::string& call) const { return std::count(calls.begin(), calls.end(), call) != 0; }

    PLAN_STAGE_TCL tcl{"0"};
    // Declared before family and expert, and therefore destroyed after them, since the recording
    // objects hold references to it.
    CALLS calls;
    RECORDING_FAMILY family;
    std::unique_ptr<GANDE_EXPERT> expert;

private:
    std::filesystem::path m_old_dir;
    std::filesystem::path m_dir;
};

// An error reported by an earlier step of the compile.
void post_an_error()
{
    // Deleting the object after posting does not take the error back; the tests depend on it still
    // being counted.
    MSG_POST* error = msg_EGANDE_GANDE_ZRG_FAILED_FOR_CARRY_CHAIN();
    error->post();
    delete error;
}

} // namespace

TEST(GandeExpert, AFitWalksEveryStageInOrder)
{
    EXPERT_FIXTURE f;
    ASSERT_NE(f.expert, nullptr);
    // Handed over to the ASD utility's instance slot. A complete fit destroys it, so the pointer
    // must not be used after invoke_fitter.
    auto* asd = new RECORDING_ASD(f.calls);
    GANDE_ASD_UTILITY::set_instance(asd);
    EXPECT_TRUE(f.expert->invoke_fitter());
    // The whole list is compared, so an extra, missing or reordered call fails. Note that the ASD
    // utility finishes and is destroyed before the final check runs.
    EXPECT_EQ(f.calls, (CALLS{"check_and_fix_netlist", "fitter_preparation", "create_postfit_kwf",
                              "save_kwf_for_retry", "show_locked_nodes ok", "fitter_post_operations",
                              "save_extra_fitter_info", "asd finalize_asd_bits", "asd destroyed", "fitter_post_check",
                              "report_io_rules", "fitter_post_cleanup"}));
    EXPECT_TRUE(f.capture.has_message(171121)); // preparation ending
    EXPECT_TRUE(f.capture.has_message(11218));  // post operations ending
    EXPECT_FALSE(f.capture.has_message(171000));
    EXPECT_TRUE(f.printed("GANDE: It Fits!!"));
    EXPECT_TRUE(f.printed("Spent ") && f.printed(" seconds in GANDE after VPR"));
    EXPECT_TRUE(f.printed("Clearing tappable flag all oterms..."));
    EXPECT_TRUE(f.printed("Final-fit check passed."));
    EXPECT_FALSE(f.cmp->get_fit_failed());
    // Depth 0 means that each profile bin opened during the fit was closed again.
    EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 0);
    // The module stays loaded until the expert goes.
    EXPECT_TRUE(thr_drl_is_loaded("fitter_zorapi"));
    // Ends the expert early to watch the module being unloaded. The fixture's destructor resets
    // the same pointer again, which does nothing once it is null.
    f.expert.reset();
    EXPECT_FALSE(thr_drl_is_loaded("fitter_zorapi"));
}

// An error already reported keeps preparation, place and route and the post operations from
// running. The closing steps still take place: the I/O rules report, the cleanup, the failure
// message and the netlist dump if it is switched on.
TEST(GandeExpert, AnEarlierErrorSkipsTheFitBodyButNotItsEnd)
{
    EXPERT_FIXTURE f(HUB_SETUP().switch_on("gande_dump_post_fit_netlist"));
    ASSERT_NE(f.expert, nullptr);
    // Posted after the fixture is made, because the fixture's constructor resets the message
    // counts.
    post_an_error();
    EXPECT_FALSE(f.expert->invoke_fitter());
    EXPECT_EQ(f.calls, (CALLS{"report_io_rules", "fitter_post_cleanup"}));
    EXPECT_FALSE(f.printed("Beginning fitter preparation..."));
    EXPECT_FALSE(f.printed("Starting placement and routing..."));
    EXPECT_FALSE(f.printed("seconds in GANDE after VPR"));
    EXPECT_TRUE(f.printed("Finished GANDE flow."));
    EXPECT_EQ(f.count_message(171000), 1);
    // The failure is recorded in the compile as well as returned, so later steps can see it.
    EXPECT_TRUE(f.cmp->get_fit_failed());
    EXPECT_TRUE(std::filesystem::exists(f.cmp->get_output_base_name() + ".post_fit_netlist"));
}

TEST(GandeExpert, PostOperationsOnlyRunsNeitherPreparationNorPlaceAndRoute)
{
    EXPERT_FIXTURE f(HUB_SETUP(), [](CMP_FACADE* c) { c->set_fitter_post_operations_only(true); });
    ASSERT_NE(f.expert, nullptr);
    f.place_every_atom(); // the final-fit check proves the earlier placement
    EXPECT_TRUE(f.expert->invoke_fitter());
    // The earlier fit is taken as it stands: neither the family's preparation nor the postfit step
    // is called, while post operations and the final check are.
    EXPECT_FALSE(f.called("fitter_preparation"));
    EXPECT_FALSE(f.called("create_postfit_kwf"));
    EXPECT_FALSE(f.printed("Starting placement and routing..."));
    EXPECT_FALSE(f.printed("seconds in GANDE after VPR"));
    EXPECT_TRUE(f.called("fitter_post_operations"));
    EXPECT_TRUE(f.called("fitter_post_check"));
    EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 0);
}

// Stopping after preprocessing leaves placement undone, but atoms locked to one exact location are
// still written back as placed. Atoms without such a constraint stay unplaced.
TEST(GandeExpert, ExitAfterPreprocessWritesLockedLocationsBack)
{
    EXPERT_FIXTURE f(HUB_SETUP(), [](CMP_FACADE* c) { c->m_fitter_exit_after_preprocess = true; });
    ASSERT_NE(f.expert, nullptr);
    EXPECT_TRUE(f.expert->invoke_fitter());
    EXPECT_FALSE(f.printed("Starting placement and routing..."));
    EXPECT_FALSE(f.printed("Clearing tappable flag all oterms..."));
    EXPECT_FALSE(f.called("fitter_post_operations"));
    // clk and clr_n carry location assignments: exactly specified locked
    // locations. The counter's core atoms have none.
    const GANDE_DESIGN* design = f.env()->get_design();
    for (const char* name : {"clk", "clr_n"}) {
        const KRB_ATOM_NODE* atom = atom_named(*f.env(), name);
        ASSERT_NE(atom, nullptr);
        const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(atom->get_id());
        // Asserts the constraint first, so that a missing assignment is not mistaken for a failed
        // write-back.
        ASSERT_TRUE(constraint.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) << name;
        EXPECT_TRUE(atom->is_placed()) << name;
    }
    // The counter-example: with no locked location there is nothing to write back.
    EXPECT_FALSE(atom_named(*f.env(), "cnt[0]")->is_placed());
}

TEST(GandeExpert, AnEcoCompileThatSkipsPlaceAndRouteCountsAsPlaced)
{
    // The placement below ignores the pins' location assignments: the
    // final-fit check only asks that every atom be placed.
    EXPERT_FIXTURE f(HUB_SETUP().switch_on("eco_skip_vpr").switch_on("gande_skip_post_fit_placement_validation"),
                     [](CMP_FACADE* c) { c->set_eco_compile(true); });
    ASSERT_NE(f.expert, nullptr);
    // Stands in for the result of an earlier fit, since this run skips place and route but still
    // checks the final fit.
    f.place_every_atom();
    EXPECT_TRUE(f.expert->invoke_fitter());
    EXPECT_EQ(f.count_message(171063), 1);
    // With place and route skipped, the module that serves it is not loaded either.
    EXPECT_FALSE(f.printed("dynamically loading ZORAPI"));
    // The reentrant hook takes the place of the ordinary preparation hook, which the next line
    // shows was not called.
    EXPECT_TRUE(f.called("reentrant_fitter_preparation"));
    EXPECT_FALSE(f.called("fitter_preparation"));
    EXPECT_TRUE(f.called("fitter_post_check"));
    EXPECT_TRUE(f.printed("Fitter ECO flow - re-using previous netlists"));
    EXPECT_FALSE(f.capture.has_message(171000));
}

TEST(GandeExpert, AFailingPlacerFailsTheFitAndStillDeletesTheFitApi)
{
    EXPERT_FIXTURE f(HUB_SETUP(), {}, false); // no placer facade: the run fails
    ASSERT_NE(f.expert, nullptr);
    EXPECT_FALSE(f.expert->invoke_fitter());
    EXPECT_TRUE(f.printed("run_vpr() failed"));
    EXPECT_TRUE(f.printed("GANDE_EXPERT::place_and_route() failed"));
    EXPECT_EQ(f.count_message(171000), 1);
    EXPECT_TRUE(f.cmp->get_fit_failed());
    // The locked nodes are shown again even after a failure, and the call is told that the fit
    // failed.
    EXPECT_TRUE(f.called("show_locked_nodes failed"));
    EXPECT_FALSE(f.called("fitter_post_operations"));
    EXPECT_TRUE(f.printed("seconds in GANDE after VPR"));
    // The failing path has to close its profile bins as well.
    EXPECT_EQ(GEN_PROFILE_BINS::get_open_depth(), 0);
    // The test loads the module itself to look up a counter by name. The unload at the end
    // balances this load.
    THR_DRL_MODULE* module = thr_drl_load("fitter_zorapi");
    ASSERT_NE(module, nullptr);
    auto count = reinterpret_cast<ZORAPI_COUNT_FIT_APIS_FN>(thr_drl_find_function(module, "zorapi_count_fit_apis"));
    ASSERT_NE(count, nullptr);
    // Zero means that the failed run left no fit interface object behind.
    EXPECT_EQ(count(), 0);
    thr_drl_unload(module);
}

// Without a placer the fit fails, and a quickmend compile then gets a second message of its own
// after the general one.
TEST(GandeExpert, QuickmendFailuresAreReportedTwice)
{
    EXPERT_FIXTURE f(HUB_SETUP(), [](CMP_FACADE* c) { c->set_quickmend_compile(true); }, false);
    ASSERT_NE(f.expert, nullptr);
    EXPECT_FALSE(f.expert->invoke_fitter());
    // Being last in the list, 13210 comes after the general failure message 171000.
    EXPECT_EQ(f.message_ids().back(), 13210);
    EXPECT_EQ(f.count_message(171000), 1);
}

// The status entry is overwritten only when its value is exactly "ON". With a trailing space or in
// lower case it stays as it was, whether preparation succeeds or not.
TEST(GandeExpert, RegressionStatusReplacesOnlyAnExactOn)
{
    struct CASE {
        const char* value;
        bool preparation_ok;
        const char* expected;
    } cases[] = {{"ON", true, "SUCCESS"}, {"ON", false, "FAILED"}, {"ON ", true, "ON "}, {"on", false, "on"}};
    for (const CASE& c : cases) {
        EXPERT_FIXTURE f;
        ASSERT_NE(f.expert, nullptr);
        tst_set_regtest_mode(true);
        // Set after the fixture is made and before preparation runs; the fixture's destructor
        // clears these values again.
        tst_set_value("General Section", "WFIT_PREP_STATUS", c.value);
        f.family.preparation_ok = c.preparation_ok;
        EXPECT_EQ(f.expert->fitter_preparation(), c.preparation_ok) << c.value;
        std::string value;
        ASSERT_TRUE(tst_get_value("General Section", "WFIT_PREP_STATUS", value));
        EXPECT_EQ(value, c.expected) << '"' << c.value << '"' << c.preparation_ok;
    }
}

TEST(GandeExpert, PreparationFailsOnTheFamilyHookAndOnReportedErrors)
{
    {
        EXPERT_FIXTURE f;
        ASSERT_NE(f.expert, nullptr);
        f.family.preparation_ok = false;
        EXPECT_FALSE(f.expert->fitter_preparation());
        EXPECT_TRUE(f.printed("because family-specific fitter_preparation failed"));
        // The message that preparation is ending is posted on the failing path too.
        EXPECT_EQ(f.count_message(171121), 1);
    }
    {
        EXPERT_FIXTURE f;
        ASSERT_NE(f.expert, nullptr);
        // The family hook succeeds here, so the failure can come only from the error reported
        // beforehand.
        f.family.preparation_ok = true;
        post_an_error();
        EXPECT_FALSE(f.expert->fitter_preparation());
    }
}

TEST(GandeExpert, BoundaryPortChecksRunOnlyWithTheDebugSwitch)
{
    for (bool debug : {false, true}) {
        EXPERT_FIXTURE f(debug ? HUB_SETUP().switch_on("wik_debug_ini") : HUB_SETUP());
        ASSERT_NE(f.expert, nullptr);
        KSH_BOUNDARY_PORT_MANAGER* bp = f.env()->get_boundary_port_manager();
        ASSERT_NE(bp, nullptr);
        // Puts one atom into a partition that does not exist, which the boundary port check has to
        // notice.
        bp->set_partition_id(atom_named(*f.env(), "cnt[0]"), 99); // no such partition
        // internal_error_of gives an empty text when nothing was raised. With the switch off, the
        // fit therefore runs without tripping over the wrong partition.
        EXPECT_EQ(internal_error_of([&] { f.expert->invoke_fitter(); }),
                  debug ? "bp_manager->check_bp_info()" : "")
            << debug;
        // Takes the bad partition away again before the fixture is torn down.
        bp->set_partition_id(atom_named(*f.env(), "cnt[0]"), KSH_OPEN);
        // An internal error leaves invoke_fitter part way through, so bins may still be open; the
        // reset keeps them from counting in later code.
        GEN_PROFILE_BINS::reset_for_test();
    }
}

TEST(GandeExpert, InsaneLatchesStopTheFit)
{
    EXPERT_FIXTURE f;
    ASSERT_NE(f.expert, nullptr);
    // Cutting the clock input of one counter register is enough to make the check at the start of
    // the fit fail.
    atom_named(*f.env(), "cnt[1]")->get_input_term_by_type(DB_CLK, 0)->disconnect_from_source();
    EXPECT_EQ(internal_error_of([&] { f.expert->invoke_fitter(); }),
              "Circuit has insane latches at the beginning of the fitter");
    GEN_PROFILE_BINS::reset_for_test();
}

TEST(GandeFamilyExpert, PureHooksOnlyGetTheDefaults)
{
    // Overrides just the five hooks without a default. If the base gained another pure hook, this
    // class would become abstract and the test would stop compiling.
    class PURE_ONLY : public GANDE_FAMILY_EXPERT {
    public:
        bool fitter_preparation() const override { return true; }
        bool fitter_placement_preparation() const override { return true; }
        void fitter_post_operations() const override {}
        void fitter_post_check() const override {}
        void fitter_post_cleanup() const override {}
    };
    // Must exist before the hooks are called, in order to collect the debug lines they write.
    MSG_CAPTURE capture;
    const PURE_ONLY family;
    int count = 0;
    EXPECT_TRUE(family.reentrant_fitter_preparation());
    EXPECT_TRUE(family.update_carry_chain_connections(&count));
    // This default and the two after it answer without writing a debug line, as the exact list at
    // the end shows.
    EXPECT_FALSE(family.always_run_fitter_for_netsounder_compile());
    EXPECT_TRUE(family.family_supports_fast_fit());
    EXPECT_TRUE(family.postfit_ram_processing());
    family.check_and_fix_netlist();
    family.report_io_rules();
    EXPECT_EQ(capture.debug_lines,
              (std::vector<std::string>{
                  "GANDE: GANDE_FAMILY_EXPERT::reentrant_fitter_preparation: no family-specific behaviour",
                  "GANDE: GANDE_FAMILY_EXPERT::update_carry_chain_connections: no family-specific behaviour",
                  "GANDE: GANDE_FAMILY_EXPERT::check_and_fix_netlist: no family-specific behaviour",
                  "GANDE: GANDE_FAMILY_EXPERT::report_io_rules(): not supported for this family."}));
}
