/*
 * Runs the fitter in-process and checks what finalisation leaves behind in the atom netlist, the
 * placer facade, the stored timing netlist and the chip's routing. A test builds a FIT_FIXTURE,
 * initialises the fitter and, where a placed and routed design is needed, runs the stages through
 * routing; it then calls holma_finalize, the write-out or a single HOLMA_EXPERT step. Much of the
 * state sits in process-wide objects reached through static calls, so tests that change the
 * routing mode, the modified-atom list or the atom metadata reset them at their end. Which path
 * was taken is read from message counts and debug lines, the outcome from the objects themselves.
 */
#include "fitter/holma/test/holma_fit_fixture.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_utils.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_expert.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_vpr20k_facade.h"
#include "kfm_blix/blix.h"
#include "kfm_msg/msg_test_support.h"
#include "vrl_roz/roz_manager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tests tell finalisation's path by counting these messages: the first marks the early exit
// under emulation, the second the end of the post-finalisation operations, the third a finished
// route fix-up.
constexpr int MSG_EMULATE_NO_FINALIZE = 18968;
constexpr int MSG_POST_OPERATION_END = 16557;
constexpr int MSG_ROUTE_FIXUP_END = 18822;

// The stage helper leaves the snapshot to the test, so the state has to be set here before calling
// code that depends on it.
void set_snapshot(int state)
{
    TOV_DATABASE_UTILS::set_current_snapshot(TOV_ROOT::get()->get_design(""), state, true, false);
}

// Walks the whole hierarchy and adds one for each non-null entry, so the difference between two
// calls is the net number of atoms added or deleted.
int atom_count(const GANDE_ENV* env)
{
    int n = 0;
    for (const KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) n += atom != nullptr;
    return n;
}

// Returns the journal by value, so it outlives the facade that finalisation lets go. With no
// facade, or one of another type, the cast gives null and the list is empty.
std::vector<std::string> placer_journal()
{
    const auto* vpr = dynamic_cast<const BOXAL_VPR20K_FACADE*>(BOXAL_ENV::get_vpr_facade());
    return vpr != nullptr ? vpr->get_journal() : std::vector<std::string>();
}

} // namespace

TEST(HolmaFinalize, LeapaheadEmulationAtTheRetimedStateLeavesTheNetlistAlone)
{
    FIT_FIXTURE f(HUB_SETUP().switch_on("nub_enable_leapahead_emulate"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    GANDE_ENV* env = GANDE_ENV::get_env();
    const int atoms = atom_count(env);
    // No placement or routing has run at this point, so finalisation has to succeed on the retimed
    // state alone.
    set_snapshot(TOV_STATE::RETIMED);
    EXPECT_TRUE(holma_finalize());
    EXPECT_EQ(f.count_message(MSG_EMULATE_NO_FINALIZE), 1);
    // Together with the unchanged atom count this shows that the true result came from the early
    // exit and not from a full finalisation.
    EXPECT_EQ(f.count_message(MSG_POST_OPERATION_END), 0);
    EXPECT_EQ(atom_count(env), atoms);
}

TEST(HolmaFinalize, APlainDeviceFinalisesInThePlacerThenRunsThePostFinalisationOperations)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Stays -1 unless a stage fails; the helper then stores that stage's zero-based index, which
    // the assertion prints. If the third stage fails, three have been taken and the value is 2.
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
    // Taken before finalisation, because afterwards there is no facade and the helper would return
    // an empty list.
    const std::vector<std::string> before = placer_journal();
    set_snapshot(TOV_STATE::FINAL);
    EXPECT_TRUE(holma_finalize());
    // The placer finalised (its journal ends with it) and was then unloaded
    // and let go; no route fix-up ran.
    ASSERT_GE(before.size(), 1u);
    EXPECT_EQ(BOXAL_ENV::get_vpr_facade(), nullptr);
    EXPECT_EQ(f.count_message(MSG_ROUTE_FIXUP_END), 0);
    EXPECT_EQ(f.count_message(MSG_POST_OPERATION_END), 1);
    const auto post_ops = f.debug_lines_with("Performing all post finalize operations...");
    EXPECT_EQ(post_ops.size(), 1u);
    EXPECT_TRUE(f.debug_lines_with("Unloading VPR after SPaR.").size() == 1u);
    EXPECT_TRUE(f.debug_lines_with("spar_preamble").empty());
    EXPECT_TRUE(f.debug_lines_with("Performing post finalize hold fixing operations...").empty());
}

// A fit that reaches finalisation without a timing facade loads the timing
// netlist it stored; one that stored none goes on without.
TEST(HolmaFinalize, WithoutATimingFacadeFinalisationLoadsTheStoredTimingNetlist)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
    GANDE_ENV* env = GANDE_ENV::get_env();
    ASSERT_TRUE(holma_timing_driven());
    // The pass with nothing stored comes first and leaves no facade, so the second pass writes the
    // timing netlist from the manager without one.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        if (stored) ROZ_MANAGER::get()->write_roz_netlist_to_disk();
        else ROZ_MANAGER::get()->delete_roz_netlist_from_disk();
        // The facade must be gone before the load, otherwise a leftover one would satisfy the
        // check below even when nothing was loaded.
        env->delete_muv_utility_completely();
        ASSERT_EQ(env->get_muv_utility_ptr(), nullptr);
        HOLMA_EXPERT::get_instance()->load_timing_netlist_for_finalize();
        EXPECT_EQ(env->get_muv_utility_ptr() != nullptr, stored);
    }
    // The lookup is logged in both passes, also when it finds nothing, hence two lines.
    const auto checked = f.debug_lines_with("Checking for timing model at ");
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_NE(checked[0].find("timing_netlist"), std::string::npos) << checked[0];
}

TEST(HolmaFinalize, WithoutIntermediateSnapshotsOnlyTheFinalWriteWritesTheTimingNetlist)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Removes any netlist stored earlier, so that one found on disk below can only come from this
    // write-out.
    ROZ_MANAGER::get()->delete_roz_netlist_from_disk();
    set_snapshot(TOV_STATE::PLACED);
    // True here means that nothing failed, not that something was written.
    EXPECT_TRUE(holma_write_out_roz_netlist(false, false));
    EXPECT_FALSE(ROZ_MANAGER::get()->has_roz_netlist_on_disk());
}

TEST(HolmaFinalize, TheSweepDeletesLoadlessSectorClockGatesWithTheDriversLeftWithoutLoads)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    GANDE_ENV* env = GANDE_ENV::get_env();
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    // Enters the new atom in both the netlist, which atom_count walks, and the design.
    const auto add = [&](int type, const std::string& name) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, true);
        env->get_atom_netlist()->add_node(atom, true);
        atom->set_instance_name(name);
        env->get_design()->insert_atom(atom, false);
        return atom;
    };
    // The metadata is keyed by atom id, so the atom has to exist first. It is held outside the
    // netlist, which is why the test clears it at the end.
    const auto gate = [&](const std::string& name) {
        KRB_ATOM_NODE* g = add(KRB_ATOM_SECTOR_CLK_GATE_ENUM, name);
        r9w->set_atom_metadata(g->get_id(), BLIX::use(4u, "SECTOR_LEVEL_CLK_GATE_GROUP"), BLIX::use(4u, "1"));
        return g;
    };
    // Creates the input on the sink and hangs it on the driver's output, which is what gives the
    // driver a load.
    const auto connect = [](KRB_ATOM_NODE* from, DB_OUTPUT_PORT_TYPE out, KRB_ATOM_NODE* to, DB_INPUT_PORT_TYPE in) {
        from->get_output_term_by_type(out)->insert_fanout(to->create_iterm_by_type(in));
    };
    const auto gated = static_cast<DB_OUTPUT_PORT_TYPE>(4541);
    // root -> mid -> dead_gate (no load): mid goes with the gate, root drives
    // a kept register too and stays. live_gate drives a register and stays.
    KRB_ATOM_NODE* root = add(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "sweep_root");
    KRB_ATOM_NODE* mid = add(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "sweep_mid");
    KRB_ATOM_NODE* keeper = add(KRB_ATOM_KORVEL_FF_ENUM, "sweep_keeper");
    KRB_ATOM_NODE* dead = gate("sweep_dead_gate");
    KRB_ATOM_NODE* live = gate("sweep_live_gate");
    KRB_ATOM_NODE* load = add(KRB_ATOM_KORVEL_FF_ENUM, "sweep_load");
    connect(root, DB_COMB_OUT, mid, DB_DATA_A);
    connect(root, DB_COMB_OUT, keeper, DB_DATA_IN);
    connect(mid, DB_COMB_OUT, dead, DB_CLK);
    connect(live, gated, load, DB_CLK);
    const int before = atom_count(env);
    EXPECT_TRUE(HOLMA_EXPERT::get_instance()->final_cleanup_sweep());
    // Exactly two go, sweep_dead_gate and sweep_mid; a larger drop would mean that the sweep also
    // took atoms of the design itself.
    EXPECT_EQ(atom_count(env), before - 2);
    std::vector<std::string> left;
    // A match of rfind at position 0 is a prefix test, which leaves out the design's own atoms.
    for (const KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->get_string_hpath().rfind("sweep_", 0) == 0) left.push_back(atom->get_string_hpath());
    // Sorted so that the comparison does not depend on the traversal order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"sweep_keeper", "sweep_live_gate", "sweep_load", "sweep_root"}));
    r9w->clear();
}

// Without the single routing the fit's routing sits in the networks: the
// preamble hands it to the partitions and the chip's network takes it back
// merged from them, whole, before the filter keeps the hard part of it.
TEST(HolmaFinalize, ThePreambleWithoutSingleRoutingMergesThePartitionsRoutingBack)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
    KRB_CHIP_DB_ENTRY* chip = GANDE_ENV::get_env()->get_chip_db_entry();
    // Fills the networks from the routing database while that still holds the fit's routing; only
    // then is the mode switched over to them.
    chip_networks_from_chip_routing(chip);
    KRB_RE_ROUTING_INI::set_use_krb_re_routing(false);
    // Counted before the preamble replaces the network, as the reference for both the merged and
    // the filtered size. It must not be zero, or the later "fewer than" check could not hold.
    const std::size_t routed = chip->get_crf_re_network()->num_nodes();
    ASSERT_GT(routed, 0u);
    EXPECT_EQ(internal_error_of([] { HOLMA_EXPERT::get_instance()->spar_preamble(); }), "");
    const auto initial = f.debug_lines_with("spar_preamble: initial RE_network:");
    ASSERT_EQ(initial.size(), 1u);
    const std::size_t at = initial[0].find("crf=");
    ASSERT_NE(at, std::string::npos);
    // Skips the four characters of "crf=" and reads digits up to the first other character, so
    // "crf=120 " gives 120.
    EXPECT_EQ(std::stoul(initial[0].substr(at + 4)), routed) << initial[0];
    // The filtered network replaces it: the hard connections only.
    EXPECT_LT(chip->get_crf_re_network()->num_nodes(), routed);
    // What lost its routing is what the fix-up changes.
    EXPECT_FALSE(QUICKMEND_OP::get_spar_modified_atom_ids().empty());
    KRB_RE_ROUTING_INI::reset_for_test();
}

// After the route fix-up the stored timing netlist is brought up to date for
// the atoms the fix-up changed and stored again; with none changed it is
// taken as it is and nothing is written.
TEST(HolmaFinalize, TheIncrementalTimingAfterTheRouteFixupRebuildsWhatTheFixupChanged)
{
    FIT_FIXTURE f(HUB_SETUP().on_part("KVS10P"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
    GANDE_ENV* env = GANDE_ENV::get_env();
    ASSERT_TRUE(holma_timing_driven());
    // Looks for the first atom with an input terminal; -1 means none was found and stops the test.
    int first = -1;
    for (const KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->get_num_iterms() > 0) { first = atom->get_id(); break; }
    ASSERT_GE(first, 0);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        QUICKMEND_OP::set_spar_modified_atom_ids(changed ? std::vector<int>{first} : std::vector<int>{});
        // The netlist is marked modified in both passes, so even the pass with an empty list has
        // to end with a facade that matches it exactly.
        env->indicate_that_atom_netlist_is_modified(first, false);
        // With the stored copy deleted beforehand, a netlist on disk afterwards shows that this
        // step wrote it.
        ROZ_MANAGER::get()->delete_roz_netlist_from_disk();
        HOLMA_EXPERT::get_instance()->incremental_timing_after_spar();
        EXPECT_TRUE(env->muv_utility_reflects_atom_netlist_exactly());
        EXPECT_EQ(ROZ_MANAGER::get()->has_roz_netlist_on_disk(), changed);
    }
    EXPECT_EQ(f.debug_lines_with("Incremental DAT after SPAR.").size(), 2u);
    QUICKMEND_OP::set_spar_modified_atom_ids({});
}


// The hold fix-up of a fit whose routing sits in the routing-element
// networks edits a copy in the routing database: by default the database
// stays the fit's routing and the networks go; with the hand-over switch
// off the routing goes back into the CRF network and the copy is cleared.
TEST(HolmaFinalize, TheHoldFixupGivesTheNetworksTheirRoutingBackUnlessItHandsItOver)
{
    // Each pass needs a fit of its own, as the hold fix-up alters the routing it is given.
    for (const bool hand_over : {false, true}) {
        SCOPED_TRACE(hand_over);
        HUB_SETUP setup;
        setup.on_part("KVS10P");
        if (!hand_over) setup.switch_off("krb_re_routing_enabled_for_parasitics");
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        int failed = -1;
        ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
        KRB_CHIP_DB_ENTRY* chip = GANDE_ENV::get_env()->get_chip_db_entry();
        chip_networks_from_chip_routing(chip);
        // Cleared only after the networks were filled from it; the other way round there would be
        // nothing to copy. The database starts empty, so whatever it holds afterwards was put
        // there by the fix-up.
        chip->get_routing()->clear();
        KRB_RE_ROUTING_INI::set_use_krb_re_routing(false);
        const std::size_t routed = chip->get_crf_re_network()->num_nodes();
        ASSERT_GT(routed, 0u);
        EXPECT_EQ(internal_error_of([] { HOLMA_EXPERT::get_instance()->do_post_finalize_hold_fixing({}, 0); }), "");
        EXPECT_EQ(KRB_RE_ROUTING_INI::use_krb_re_routing(), hand_over);
        if (hand_over) {
            EXPECT_TRUE(chip->get_crf_re_network()->empty());
            EXPECT_FALSE(chip->get_routing()->empty());
        } else {
            // At least as many nodes as before, since the fix-up may add routing but must not lose
            // any.
            EXPECT_GE(chip->get_crf_re_network()->num_nodes(), routed);
            EXPECT_TRUE(chip->get_routing()->empty());
        }
        EXPECT_EQ(f.debug_lines_with("TVZ Parameters: ").size(), 1u);
        KRB_RE_ROUTING_INI::reset_for_test();
        // The fixture's destructor shuts the fitter down again at the end of the pass, so a second
        // shutdown has to be harmless.
        holma_shutdown_fitter();
    }
}
