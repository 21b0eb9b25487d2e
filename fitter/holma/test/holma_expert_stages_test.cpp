/*
 * Runs the fitter's stages on example designs and judges them by what they leave behind: the
 * placer's journal of calls, captured messages, debug lines, databases and files. A test builds a
 * fixture, initializes the fitter, brings the design to the point it needs, then sets a switch,
 * snapshot or partition flag and calls the stage in question. Journal, messages and labels
 * accumulate, so some tests note a count first and compare only what came later. Several settings
 * outlive a fixture, so tests that change them put them back before they end.
 */
#include "fitter/holma/test/holma_fit_fixture.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_postroute_ops.h"
#include "fitter/holma/holma_retimer.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_vpr20k_facade.h"
#include "fitter_lumo/lumo_ram_usage.h"
#include "kfm_msg/msg_test_support.h"
#include "kfm_tst/tst_regtest.h"
#include "kfm_thr/thr_drl.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <algorithm>
#include <filesystem>

namespace {

// Message ids that the tests count in the fixture's capture to learn whether a stage posted them.
constexpr int MSG_ECO_SKIP = 11877;
constexpr int MSG_PREPARATION_END = 11165;
constexpr int MSG_ROUTING_END = 16607;
constexpr int MSG_RAW_IOPLL = 18327;

// Reaches the journal by casting the environment's facade to the concrete class that records it. A
// null facade and one of another class both give a null pointer, and the exception then fails the
// test instead of letting it read through null.
const std::vector<std::string>& journal()
{
    const auto* vpr = dynamic_cast<const BOXAL_VPR20K_FACADE*>(BOXAL_ENV::get_vpr_facade());
    if (vpr == nullptr) throw std::runtime_error("no placer facade");
    return vpr->get_journal();
}

// The journal entries from FIRST on.
std::vector<std::string> journal_from(std::size_t first)
{
    const std::vector<std::string>& all = journal();
    // FIRST is clamped to the journal's size, so a start past the end gives an empty list and not
    // an invalid iterator: FIRST 12 on 10 entries returns nothing.
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end());
}

// Works in a temporary folder of its own while it lives.
class WORK_FOLDER {
public:
    // The folder to return to is recorded in the initializer, before the body changes the current
    // one. The process id in the name keeps test processes running side by side apart, but two
    // objects alive in one process would share the folder.
    WORK_FOLDER() : m_before(std::filesystem::current_path())
    {
        m_dir = std::filesystem::temp_directory_path() / ("holma_stages_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    // The old folder is restored before the removal, because some platforms refuse to delete a
    // folder that is in use. The error code overload keeps a failed removal from throwing out of
    // the destructor.
    ~WORK_FOLDER()
    {
        std::filesystem::current_path(m_before);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // Looks under the object's own folder, so the answer doesn't depend on what the current folder
    // is at the time of the call.
    bool has(const std::string& name) const { return std::filesystem::exists(m_dir / name); }

private:
    std::filesystem::path m_before;
    std::filesystem::path m_dir;
};

HUB_SETUP stages_setup_for(const std::string& design, const std::string& part)
{
    HUB_SETUP setup;
    setup.design = design;
    setup.part = part;
    return setup;
}

void stages_set_snapshot(int state)
{
    TOV_DATABASE_UTILS::set_current_snapshot(TOV_ROOT::get()->get_design(""), state, true, false);
}

// Runs the stages before placement (they must all succeed).
void run_through_post_plan()
{
    // The stages build on each other and must run in this order. A failed assertion returns from
    // this helper at the failing stage, so the later ones are not tried.
    ASSERT_TRUE(holma_process_design_without_device());
    ASSERT_TRUE(holma_run_j4h4_prefit());
    ASSERT_TRUE(holma_load_user_constraints(true));
    ASSERT_TRUE(holma_clear_and_reload_corral_constraints());
    ASSERT_TRUE(holma_insert_wireluts());
    ASSERT_TRUE(holma_convert_lutram());
    ASSERT_TRUE(holma_post_plan_ops(false));
}

} // namespace

TEST(HolmaExpertStages, ThePlacerIsAskedInTheStagesOrderAndBlockSynthesisBeginsOnce)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    HOLMA_EXPERT::reset_block_synthesis_for_test();
    // Regression test mode and the "ON" status are set before the fit, so that the "SUCCESS" read
    // afterwards must have been written by the stages.
    tst_set_regtest_mode(true);
    tst_set_value("General Section", "WFIT_VPR_STATUS", "ON");
    int failed = -1;
    // The out parameter is printed when the fit fails, to help tell where it stopped.
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
    // The codes don't rise in step with the stages: early placement runs under 1, placement under
    // 3 and late placement under 2.
    std::vector<std::string> expected = {"begin 1", "place early", "end 1", "begin 3", "place", "end 3",
                                         "begin 2", "place", "end 2"};
    std::vector<std::string> got = journal();
    // The size check must be fatal, since the three-iterator std::equal reads as many entries from
    // the journal as are expected and would run past a shorter one.
    ASSERT_GE(got.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    // The post-placement operation begins code 4 and never ends it; routing
    // is prepared and run under code 32, then the placer is unloaded.
    const auto post = std::find(got.begin(), got.end(), "begin 4");
    ASSERT_NE(post, got.end());
    EXPECT_EQ(std::count(got.begin(), got.end(), "end 4"), 0);
    // Compares the whole tail of the journal, so an extra call anywhere after "begin 4", even
    // after the unload, fails too.
    EXPECT_EQ(std::vector<std::string>(post, got.end()),
              (std::vector<std::string>{"begin 4", "post place operation", "global route", "begin 32", "prepare routing",
                                        "route", "end 32", "unload placer"}));
    EXPECT_EQ(f.count_message(MSG_ROUTING_END), 1);
    std::string status;
    ASSERT_TRUE(tst_get_value("General Section", "WFIT_VPR_STATUS", status));
    EXPECT_EQ(status, "SUCCESS");

    // Block resynthesis: one begin of code 16 however many steps follow;
    // "vpr_postlude" reports the placer's status as a success.
    const std::size_t before = journal().size();
    // The fit left the status at "SUCCESS". It is put back to "ON" so that the second "SUCCESS"
    // can only come from the resynthesis steps.
    tst_set_value("General Section", "WFIT_VPR_STATUS", "ON");
    EXPECT_TRUE(holma_bsyn("step_a"));
    EXPECT_TRUE(holma_bsyn("step_b"));
    EXPECT_TRUE(holma_bsyn("vpr_postlude"));
    EXPECT_EQ(journal_from(before),
              (std::vector<std::string>{"begin 16", "step step_a", "step step_b", "step vpr_postlude"}));
    // Three steps ran but the finishing line may appear once only.
    EXPECT_EQ(f.debug_lines_with("Finished BLE synthesis.").size(), 1u);
    ASSERT_TRUE(tst_get_value("General Section", "WFIT_VPR_STATUS", status));
    EXPECT_EQ(status, "SUCCESS");
    tst_reset_for_test();
}

TEST(HolmaExpertStages, AFixUpRecompileRunsTheFixUpBranchOfTheRouter)
{
    // The flag picks the branch: with block synthesis the fix-up is a single call under code 8,
    // without it a fix-up preparation and a normal route run under code 32.
    struct CASE {
        bool bsyn;
        std::vector<std::string> calls;
    } cases[] = {{true, {"begin 8", "route fixup", "end 8"}},
                 {false, {"begin 32", "prepare route fixup", "route", "end 32"}}};
    for (const CASE& c : cases) {
        HUB_SETUP setup;
        // With unloading switched off, neither expected list ends in "unload placer", and the
        // placer is still loaded when the second routing starts.
        setup.switch_off("holma_route_unload_vpr_after_run_vpr");
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        // Set only after the complete fit, so the fit itself routes normally and just the extra
        // holma_route() below sees a recompile.
        QUICKMEND_OP::set_recompile_flows(true, c.bsyn, false);
        const std::size_t before = journal().size();
        EXPECT_TRUE(holma_route()) << c.bsyn;
        EXPECT_EQ(journal_from(before), c.calls) << c.bsyn;
        // The recompile flags are static and outlive the fixture, so they are cleared for the next
        // case and for later tests.
        QUICKMEND_OP::set_recompile_flows(false, false, false);
    }
}

TEST(HolmaExpertStages, EveryPartitionSkippingLeavesThePlacerAlone)
{
    FIT_FIXTURE f(stages_setup_for("partitioned", "MDS20"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    run_through_post_plan();
    // Read-only partitions are what lets the stages skip. The assertion below confirms it before
    // any stage is called, so an empty journal can't have another cause.
    for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions()) p->set_read_only(true);
    ASSERT_TRUE(QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions());
    // Skipping counts as success: each of the five stages returns true although it asks nothing of
    // the placer.
    EXPECT_TRUE(holma_early_place());
    EXPECT_TRUE(holma_place());
    EXPECT_TRUE(holma_late_place());
    EXPECT_TRUE(holma_post_place_operation());
    EXPECT_TRUE(holma_route());
    EXPECT_TRUE(journal().empty());
    // A skipped routing stage doesn't post its end message either, unlike a routing run that
    // fails.
    EXPECT_EQ(f.count_message(MSG_ROUTING_END), 0);
    for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions()) p->set_read_only(false);
}

TEST(HolmaExpertStages, AnEcoCompileSkippingPlaceAndRouteRunsOnlyThePrelude)
{
    HUB_SETUP setup;
    setup.switch_on("eco_skip_vpr");
    FIT_FIXTURE f(setup);
    // The compile is marked as ECO before initialization, and the assertion that follows makes
    // sure the expert has really decided to skip the placer.
    f.cmp->set_eco_compile(true);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(HOLMA_EXPERT::get_instance()->skips_vpr());
    run_through_post_plan();
    // Only a status of exactly "ON" is overwritten.
    struct CASE {
        const char* before;
        const char* after;
    } statuses[] = {{"ON", "SUCCESS"}, {"on", "on"}, {"ONN", "ONN"}};
    tst_set_regtest_mode(true);
    for (const CASE& c : statuses) {
        tst_set_value("General Section", "WFIT_VPR_STATUS", c.before);
        // Messages add up over the three rounds in one fixture, so each round compares with the
        // count taken just before its call.
        const int skips = f.count_message(MSG_ECO_SKIP);
        EXPECT_TRUE(holma_early_place()) << c.before;
        EXPECT_EQ(f.count_message(MSG_ECO_SKIP), skips + 1) << c.before;
        std::string status;
        ASSERT_TRUE(tst_get_value("General Section", "WFIT_VPR_STATUS", status));
        EXPECT_EQ(status, c.after);
    }
    tst_reset_for_test();
    EXPECT_TRUE(journal().empty());
    // Unlike early placement, which returns true, the post-placement operation must not be reached
    // in this mode at all: it raises an internal error whose condition is returned here as text.
    EXPECT_EQ(internal_error_of([] { holma_post_place_operation(); }), "!m_skip_vpr");
}

TEST(HolmaExpertStages, PreparationRefusesARawIopllAndStillDumpsTheNetworks)
{
    HUB_SETUP setup = stages_setup_for("io_heavy", "MDS20");
    setup.set(589, "ON");
    setup.switch_on("gande_dump_krb_re_networks");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Created before the stages run, so that the network dumps land in a folder of their own,
    // where has() looks for them.
    WORK_FOLDER folder;
    run_through_post_plan();
    // A second raw IOPLL: only the first is named.
    KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
    // The node goes in after the post-plan stages, so it reaches early placement just as it was
    // created.
    KRB_ATOM_NODE* second = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MIRADONTE_IOPLL_ENUM, true);
    netlist->add_node(second, true);
    EXPECT_FALSE(holma_early_place());
    EXPECT_EQ(f.count_message(MSG_RAW_IOPLL), 1);
    std::string text;
    // Keeps the text of the last matching record, which is the only one because the count above
    // must be 1.
    for (const MSG_RECORD& r : f.capture.messages)
        if (r.id == MSG_RAW_IOPLL) text = r.text;
    EXPECT_NE(text.find("Illegal IOPLL WYSIWYG found: "), std::string::npos) << text;
    // The refusal comes late enough that the preparation still posts its end message and writes
    // both dumps, yet before the first call to the placer.
    EXPECT_EQ(f.count_message(MSG_PREPARATION_END), 1);
    EXPECT_TRUE(folder.has("blc_re_network.after_place_pre_vpr"));
    EXPECT_TRUE(folder.has("crf_re_network.after_place_pre_vpr"));
    EXPECT_TRUE(journal().empty());
    // The node is taken out of the netlist before it is freed, so the netlist isn't left with a
    // dangling pointer.
    netlist->delete_node(second);
    delete second;
}

TEST(HolmaExpertStages, RetimingRunsOnlyOnPipeliningDevicesWithTheRetimerOn)
{
    // The result and the message are separate expectations: a plain device gives false, while
    // emulation or a retimer that is off gives true although nothing is retimed.
    struct CASE {
        const char* name;
        HUB_SETUP setup;
        int snapshot;
        bool result;
        int message; // 0: none
    } cases[] = {
        {"plain device, retimed", HUB_SETUP(), TOV_STATE::RETIMED, false, 18419},
        {"plain device, leapahead", HUB_SETUP(), TOV_STATE::LEAPAHEAD, false, 18774},
        {"plain device, routed", HUB_SETUP(), TOV_STATE::ROUTED, false, 0},
        {"emulation, retimed", HUB_SETUP().switch_on("nub_enable_leapahead_emulate"), TOV_STATE::RETIMED, true, 18967},
        {"emulation, final", HUB_SETUP().switch_on("nub_enable_leapahead_emulate"), TOV_STATE::FINAL, true, 18967},
        {"retimer off, retimed", HUB_SETUP().with_traits({135, 202}).switch_off("ultra_aware_optimize_timing"),
         TOV_STATE::RETIMED, true, 19256},
        {"retimer off, leapahead", HUB_SETUP().with_traits({135, 202}).switch_off("ultra_aware_optimize_timing"),
         TOV_STATE::LEAPAHEAD, true, 19257},
    };
    for (const CASE& c : cases) {
        FIT_FIXTURE f(c.setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp)) << c.name;
        // The snapshot is the stage's input here: on a plain device RETIMED leads to 18419,
        // LEAPAHEAD to 18774 and ROUTED to no message.
        stages_set_snapshot(c.snapshot);
        EXPECT_EQ(holma_retime(), c.result) << c.name;
        // All five ids are checked in each case, so a wrong message fails as surely as a missing
        // one. For message 0 no id matches and all counts must be zero.
        for (int id : {18419, 18774, 18967, 19256, 19257})
            EXPECT_EQ(f.count_message(id), id == c.message ? 1 : 0) << c.name << ": " << id;
        // Whatever the answer, these cases must reach it without loading vrl_nub.
        EXPECT_FALSE(thr_drl_is_loaded("vrl_nub")) << c.name;
    }
}

TEST(HolmaExpertStages, RoutingConversionRunsOnceAndLeavesTheNetworksEmpty)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    // Turned off by hand so that the first conversion has work to do. It must turn the setting on
    // again, and the second call then has to leave the routing alone.
    KRB_RE_ROUTING_INI::set_use_krb_re_routing(false);
    KRB_CHIP_DB_ENTRY* chip = GANDE_ENV::get_env()->get_chip_db_entry();
    // The network has to hold something at first, or finding it empty at the end would prove
    // nothing.
    ASSERT_FALSE(chip->get_crf_re_network()->empty());
    holma_convert_routing();
    EXPECT_TRUE(KRB_RE_ROUTING_INI::use_krb_re_routing());
    const std::size_t nodes = chip->get_routing()->size();
    EXPECT_GT(nodes, 0u);
    holma_convert_routing();
    // A second conversion that added the same routing again would change this count.
    EXPECT_EQ(chip->get_routing()->size(), nodes);
    EXPECT_TRUE(chip->get_crf_re_network()->empty());
    EXPECT_TRUE(chip->get_fcd_re_network()->empty());
    EXPECT_TRUE(chip->get_blc_re_network()->empty());
    // The setting is static, so it is reset for the tests that follow.
    KRB_RE_ROUTING_INI::reset_for_test();
}

TEST(HolmaExpertStages, FanOutLimitsComeFromTheElementsAndFamily45AdjustsThem)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    GANDE_ENV* env = GANDE_ENV::get_env();
    // No element has datum 21: nothing to check.
    EXPECT_TRUE(holma_collect_fanout_limit_violations(env).empty());
    const MOLP_ROUTE_INFO* route = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
    // Element 282 at a root: five; 279 feeding no 282: one.
    int checked_282 = 0, checked_279 = 0;
    // Walks the device's nodes only until one element of each kind has been examined, since one
    // example of each is enough.
    for (std::uint32_t node = 0; node < route->get_node_count() && (checked_282 == 0 || checked_279 == 0); ++node) {
        const MOLP_GID gid = route->get_global_id(static_cast<int>(node));
        const MOLP_ROUTE_ELEMENT* element = route->get_route_element(gid);
        if (element == nullptr) continue;
        if (element->get_element_enum() == DEV_ELEMENT_LAB_RE && checked_282 == 0) {
            // The same element is asked about twice: as a root its limit is 5, otherwise -1, so
            // the flag alone makes the difference.
            EXPECT_EQ(holma_adjusted_fanout_limit(route, gid, true), 5);
            EXPECT_EQ(holma_adjusted_fanout_limit(route, gid, false), -1);
            ++checked_282;
        }
        if (element->get_element_enum() == DEV_ELEMENT_LAB_LINE && checked_279 == 0) {
            bool feeds_282 = false;
            // A single fan-out to an element of kind 282 is enough to change the expected limit
            // from 1 to -1. Targets without an element are passed over.
            for (auto it = element->begin_real_fanout(); it != element->end_real_fanout(); ++it) {
                const MOLP_ROUTE_ELEMENT* to = route->get_route_element(element->get_fanout_incl_purely_redundant_edges(*it));
                feeds_282 = feeds_282 || (to != nullptr && to->get_element_enum() == DEV_ELEMENT_LAB_RE);
            }
            EXPECT_EQ(holma_adjusted_fanout_limit(route, gid, false), feeds_282 ? -1 : 1);
            ++checked_279;
        }
    }
    // Without this check a device lacking either kind would pass with nothing compared.
    EXPECT_EQ(checked_282 + checked_279, 2);
    // A limit of 0 on every element the routing uses: each driving node is a
    // violation, an internal error unless the switch says otherwise.
    DEV_BASIC_INFO* basic = const_cast<DEV_BASIC_INFO*>(YUST_UTILITY::get_current_device()->get_basic_info());
    std::vector<DEV_ELEMENT_ENUM> kinds;
    KRB_CHIP_DB_ENTRY::RE_NETWORK& crf = *env->get_chip_db_entry()->get_crf_re_network();
    // Gathers the kinds in use from the network's nodes, whose data must first be mapped to a
    // global id. A kind may be listed many times, which does no harm because the loops below store
    // the same value again.
    for (int id : crf) {
        const MOLP_ROUTE_ELEMENT* element = route->get_route_element(route->get_global_id(0, crf.node(id).data));
        if (element != nullptr) kinds.push_back(static_cast<DEV_ELEMENT_ENUM>(element->get_element_enum()));
    }
    for (DEV_ELEMENT_ENUM kind : kinds) basic->add_element(kind)->set_int_data(21, 0);
    EXPECT_FALSE(holma_collect_fanout_limit_violations(env).empty());
    // The helper returns the text of the internal error, or an empty string when none was raised,
    // which is what the call after the switch expects.
    EXPECT_EQ(internal_error_of([] { holma_check_routing_and_j4h4_database(); }),
              "Fanout limits violated. See debug output for details.");
    EXPECT_FALSE(f.debug_lines_with("offending DEV_GID").empty());
    cfg_set_on("holma_prevent_fanout_limit_check_assert");
    EXPECT_EQ(internal_error_of([] { holma_check_routing_and_j4h4_database(); }), "");
    EXPECT_EQ(f.debug_lines_with("Fanout limit violations found, but I will not assert.").size(), 1u);
    // The limits were written into the device's own data. Replacing 0 by 1000 stops an ordinary
    // fan-out from counting as a violation from here on.
    for (DEV_ELEMENT_ENUM kind : kinds) basic->add_element(kind)->set_int_data(21, 1000);
}

TEST(HolmaExpertStages, TheFixUpIterationPostsTheRoutingEndEvenWhenItFailsEarly)
{
    FIT_FIXTURE f(stages_setup_for("io_bank_clash", "KVS10"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Both outputs start as true, so finding them false shows that the early failure path wrote
    // them.
    bool out1 = true, out2 = true;
    // Nothing is planned: the periphery's late load fails.
    EXPECT_FALSE(holma_bsyn_post_route_fixup_iter(true, true, out1, out2));
    EXPECT_FALSE(out1);
    EXPECT_FALSE(out2);
    EXPECT_EQ(f.count_message(MSG_ROUTING_END), 1);
}

// The post-route operations request the single design snapshot of the
// delay annotator when it is asked for: the snapshot is dumped once and the
// annotator's snapshot switch is off again afterwards.
TEST(HolmaExpertStages, TheRoutingEndWritesTheSingleTimingSnapshotOnRequest)
{
    // Declared before the fixture, so it is destroyed after it and the fixture's whole life is
    // spent in the temporary folder.
    WORK_FOLDER folder;
    FIT_FIXTURE f(HUB_SETUP().switch_on("generate_single_dax_dump_design_snapshot"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    EXPECT_EQ(f.debug_lines_with("generate_single_dax_dump_design_snapshot set, enabling dax_dump_design_snapshot").size(),
              1u);
    EXPECT_FALSE(cfg_is_on("dax_dump_design_snapshot", false));
    int snapshots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start of the name, which makes
        // this a prefix test. The length check keeps the subtraction from wrapping.
        if (name.rfind("dax_design_snapshot", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".json")
            ++snapshots;
    }
    EXPECT_EQ(snapshots, 1);
}

// With the annotator's snapshot switch on for the whole fit, every timing
// annotation writes its snapshot; the routed fit's snapshots name the
// routing elements of the routing the fit handed over (global ids).
TEST(HolmaExpertStages, AFitWithTheSnapshotSwitchOnWritesTheRoutedNetworks)
{
    WORK_FOLDER folder;
    FIT_FIXTURE f(HUB_SETUP().switch_on("dax_dump_design_snapshot"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    int snapshots = 0;
    // Holds the largest count over all snapshots, since one taken before routing may list no
    // routing nodes.
    std::size_t most_routing = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("dax_design_snapshot", 0) != 0 || entry.path().extension() != ".json") continue;
        ++snapshots;
        const std::string text = holma_test_read_text(entry.path());
        const std::size_t crf = text.find("\"crf_network\"");
        ASSERT_NE(crf, std::string::npos) << name;
        // Counts the "data" keys between the network's name and the next closing bracket: two
        // before it and one after it give 2. If there is no bracket, the search runs to the end of
        // the text and still stops.
        const std::size_t end = text.find(']', crf);
        std::size_t nodes = 0;
        for (std::size_t at = text.find("\"data\"", crf); at < end; at = text.find("\"data\"", at + 1)) ++nodes;
        most_routing = std::max(most_routing, nodes);
    }
    EXPECT_GE(snapshots, 2) << "placed and routed annotations";
    EXPECT_GT(most_routing, 0u);
}

namespace {

// A timed fit of the pipelined counter on KVS10P (a part with pipelining
// registers, whose retimer runs) through routing, at the retiming
// snapshot.
HUB_SETUP timed_pipelining_setup(const char* switch_on = nullptr)
{
    // The optional switch is added to the timed setup only when a name is given, as null means
    // none.
    HUB_SETUP setup = stages_setup_for("counter_pipelined", "KVS10P");
    setup.switch_on("holma_fit_timing");
    if (switch_on != nullptr) setup.switch_on(switch_on);
    return setup;
}

// Brings the design to the state the retiming stage expects: routed, with a timing netlist in
// place, and only then moved to the retiming snapshot.
void fit_for_retiming(const FIT_FIXTURE& f)
{
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    ASSERT_NE(ROZ_MANAGER::get()->get_roz_netlist(), nullptr) << "the routed fit is timed";
    stages_set_snapshot(TOV_STATE::RETIMED);
}

} // namespace

// The retiming stage takes the timing netlist it finds when that one was
// built for the retimer (request 2, nothing written back), builds it again
// otherwise or when a partition's netlist may not change (request 0).
TEST(HolmaExpertStages, RetimingReusesATimingNetlistOfTheRetimerUnlessAPartitionIsUnmodifiable)
{
    // Reuse needs both conditions: a netlist in retimer mode and a modifiable partition. The third
    // case shows that building again doesn't imply writing back, which happens only when the
    // netlist found was not the retimer's.
    const struct {
        const char* name;
        bool retimer_mode;
        bool unmodifiable;
        const char* request;
        bool written_back;
    } cases[] = {
        {"netlist of the fit", false, false, "MUST_REFLECT_NETLIST_CHANGES", true},
        {"netlist of the retimer", true, false, "READ_FROM_DISK", false},
        {"netlist of the retimer, unmodifiable partition", true, true, "MUST_REFLECT_NETLIST_CHANGES", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        holma_retimer_reset_for_test();
        FIT_FIXTURE f(timed_pipelining_setup());
        // An assertion that fails inside the helper returns from the helper alone. This wrapper
        // makes it end the test as well, before the timing netlist is used.
        ASSERT_NO_FATAL_FAILURE(fit_for_retiming(f));
        ROZ_MANAGER::get()->get_roz_netlist()->set_retimer_mode(c.retimer_mode);
        KRB_ATOM_NETLIST* netlist = TOV_ROOT::get()->get_design("")->get_top_partition()->get_netlist();
        ASSERT_NE(netlist, nullptr);
        netlist->set_modifiable(!c.unmodifiable);
        // The result is left unchecked, because the case is judged by the debug lines below.
        holma_retime();
        // Made modifiable again before the fixture is torn down.
        netlist->set_modifiable(true);
        // Rebuilds the stage's debug line from the case: the third one gives "have_netlist: Y;
        // have_netlist_in_retimer_mode: Y; safe_to_load: N".
        const std::string state = std::string("have_netlist: Y; have_netlist_in_retimer_mode: ") +
                                  (c.retimer_mode ? "Y" : "N") + "; safe_to_load: " + (c.unmodifiable ? "N" : "Y");
        EXPECT_EQ(f.debug_lines_with(state).size(), 1u) << state;
        EXPECT_EQ(f.debug_lines_with(std::string("Getting muv_utility using '") + c.request + "'").size(), 1u);
        EXPECT_EQ(f.debug_lines_with("Writing back roz netlist to current snapshot").size(), c.written_back ? 1u : 0u);
    }
}

// The debug mode times the fit in place of retiming: one analysis and the
// extra ones asked for, each noted under its own label.
TEST(HolmaExpertStages, TheRetimerDebugModeRunsTheTimingAnalysisAndTheExtraRuns)
{
    FIT_FIXTURE f(timed_pipelining_setup("holma_debug_run_racad_instead_of_retime"));
    ASSERT_NO_FATAL_FAILURE(fit_for_retiming(f));
    // The number counts runs beyond the main one, so "2" leads to three analyses: the plain label,
    // then -1 and -2.
    cfg_set_value("holma_debug_run_additional_racad_calls", "2");
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    // The accessories may already hold labels from the fit, so only those added after this point
    // are compared.
    const std::size_t before = accessories->get_debug_time_labels().size();
    EXPECT_TRUE(holma_retime());
    const std::vector<std::string>& labels = accessories->get_debug_time_labels();
    const std::vector<std::string> got(labels.begin() + static_cast<std::ptrdiff_t>(before), labels.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Pre-DEBUG-RACAD", "DEBUG-RACAD", "DEBUG-RACAD-1", "DEBUG-RACAD-2"}));
    for (const char* label : {"DEBUG-RACAD elapsed time", "DEBUG-RACAD-1 elapsed time", "DEBUG-RACAD-2 elapsed time"})
        EXPECT_EQ(f.debug_lines_with(label).size(), 1u) << label;
    EXPECT_TRUE(f.debug_lines_with("before do_retime cookie").empty()) << "no retiming run";
}

// Writing the retimed view empties the chip's routing networks; they are
// made again from the routing, so the routing survives the retiming stage.
TEST(HolmaExpertStages, TheRoutingSurvivesWritingTheRetimedView)
{
    FIT_FIXTURE f(timed_pipelining_setup("holma_write_nub_view_to_disk"));
    ASSERT_NO_FATAL_FAILURE(fit_for_retiming(f));
    KRB_CHIP_DB_ENTRY* chip = GANDE_ENV::get_env()->get_chip_db_entry();
    // Copies, not references: the stage empties and refills the chip's networks, and the counts
    // from before must survive that.
    const KRB_CHIP_DB_ENTRY::RE_NETWORK crf = *chip->get_crf_re_network();
    const KRB_CHIP_DB_ENTRY::RE_NETWORK blc = *chip->get_blc_re_network();
    ASSERT_FALSE(crf.empty());
    EXPECT_TRUE(holma_retime());
    EXPECT_EQ(f.debug_lines_with("Merged routing networks at snapshot retimed").size(), 1u);
    EXPECT_EQ(TOV_DATABASE_UTILS::get_current_snapshot(TOV_ROOT::get()->get_design("")), TOV_STATE::RETIMED);
    // The switch must be off once the stage is over, so that it doesn't affect later copies.
    EXPECT_FALSE(cfg_is_on("tov_skip_cached_model_copy", false));
    EXPECT_FALSE(chip->get_crf_re_network()->empty());

    // Compares numbers of nodes, not the nodes themselves.
    EXPECT_EQ(chip->get_crf_re_network()->num_nodes(), crf.num_nodes());
    EXPECT_EQ(chip->get_blc_re_network()->num_nodes(), blc.num_nodes());

    // The merge alone, with no partition holding routing, makes them from
    // the chip's routing.
    chip->get_crf_re_network()->clear();
    chip->get_blc_re_network()->clear();
    HOLMA_EXPERT::merge_re_networks(TOV_STATE::RETIMED, true);
    EXPECT_EQ(chip->get_crf_re_network()->num_nodes(), crf.num_nodes());
    EXPECT_EQ(chip->get_blc_re_network()->num_nodes(), blc.num_nodes());
    // The merge must not put nodes into this network while it refills the other two.
    EXPECT_TRUE(chip->get_fcd_re_network()->empty());
}


// A routing run that fails (nothing was placed) still ends the stage with
// the routing-end message; the post-route operations do not run.
TEST(HolmaExpertStages, AFailedRoutingRunStillPostsTheRoutingEnd)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    std::size_t next = 0;
    // Stops after the post-plan operations, so routing meets a design that was never placed.
    ASSERT_TRUE(holma_test_fit_through("post-plan operations", next));
    EXPECT_FALSE(holma_route());
    EXPECT_EQ(f.count_message(MSG_ROUTING_END), 1);
    EXPECT_EQ(f.message_ids().back(), MSG_ROUTING_END) << "posted after the run";
    // The journal marks a refused call with ": false". Routing is still attempted after its
    // preparation failed, and code 32 is closed all the same.
    const std::vector<std::string> expected = {"begin 32", "prepare routing: false", "route: false", "end 32"};
    const std::vector<std::string> got = journal();
    ASSERT_GE(got.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    EXPECT_TRUE(f.debug_lines_with("Performing all post place and route operations").empty());
}

namespace {

// The incremental utility of a compile whose post-fit taps say what the
// case sets: the periphery changed (a port translation is needed) and
// whether the netlist changed with it.
class HES_TAPS_INCREMENTAL : public GANDE_INCREMENTAL_UTILITY {
public:
    HES_TAPS_INCREMENTAL(GANDE_ENV* env, bool netlist_changed)
        : GANDE_INCREMENTAL_UTILITY(env), m_netlist_changed(netlist_changed)
    {
    }
    // Stands in for the tap processing: it reports success, always claims a changed periphery and
    // takes the netlist's answer from the case, so only the combination of the two differs between
    // runs.
    bool process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed, bool* periphery_changed) override
    {
        ++calls;
        *netlist_changed = m_netlist_changed;
        *periphery_changed = true;
        return true;
    }
    // Lets the test confirm that the routing stage asked exactly once, also when it stopped with
    // an error.
    int calls = 0;

private:
    bool m_netlist_changed;
};

} // namespace

// Taps that change the periphery need a port translation before routing;
// a periphery change that leaves the netlist as it was is an internal error.
TEST(HolmaExpertStages, TapsThatNeedATranslationWithoutChangingTheNetlistAreAnInternalError)
{
    for (const bool netlist_changed : {true, false}) {
        SCOPED_TRACE(netlist_changed ? "netlist changed" : "netlist unchanged");
        FIT_FIXTURE f;
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        std::size_t next = 0;
        ASSERT_TRUE(holma_test_fit_through("global route", next));
        GANDE_ENV* env = GANDE_ENV::get_env();
        // Handed to the environment and not deleted here. The pointer is kept to read the call
        // count after routing.
        auto* taps = new HES_TAPS_INCREMENTAL(env, netlist_changed);
        env->replace_netlist_reuse_utility(taps);
        if (netlist_changed) {
            EXPECT_TRUE(holma_route());
            EXPECT_EQ(taps->calls, 1);
            continue;
        }
        try {
            holma_route();
            // Reached only if holma_route() returns normally, which would otherwise let the case
            // pass unnoticed.
            ADD_FAILURE() << "no internal error";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), "netlist_changed");
            EXPECT_EQ(e.module(), "HOLMA");
            EXPECT_NE(std::string(e.what()).find("netlist_changed"), std::string::npos) << e.what();
        }
        // The count shows that the error came after the taps were processed and not from an
        // earlier step.
        EXPECT_EQ(taps->calls, 1);
        EXPECT_EQ(f.count_message(MSG_ROUTING_END), 0) << "the stage stopped before routing";
    }
}

// With the tb2 tables collected, the placement pre-processing counts the
// RAMs after their address lines are grounded and their data duplicated.
TEST(HolmaExpertStages, ThePlacementPreprocessingCollectsTheRamUsageForTheTb2Tables)
{
    HUB_SETUP setup = stages_setup_for("ram_dsp_mds", "MDS20");
    setup.switch_on("tb2_enabled");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    run_through_post_plan();
    // Cleared after the post-plan stages, so the numbers below can come only from early placement.
    LUMO_RAM_USAGE::get_instance()->reset_for_test();
    EXPECT_TRUE(holma_early_place());
    EXPECT_GE(LUMO_RAM_USAGE::get_instance()->get_num_collections(), 1);
    EXPECT_GT(LUMO_RAM_USAGE::get_instance()->get_num_ram_atoms(), 0);
    // The usage object is a single shared instance, so its counts are cleared for the tests that
    // follow.
    LUMO_RAM_USAGE::get_instance()->reset_for_test();
}
