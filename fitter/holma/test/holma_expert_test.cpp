/*
 * Checks the process-wide expert object and the helpers used beside it: creation and teardown,
 * logic cell counting, the snapshot decision, small value classes, cell creation and duplication,
 * and the report for a module that fails to load. Tests that need a design build a fixture first,
 * then a hub on the fixture's compile facade, and hand both to the expert. Because the expert, the
 * snapshot decision and the recompile flows are process state, tests that touch them put them back
 * before they end, so that a later test in the same process starts from a known state.
 */
#include "fitter/holma/test/holma_fit_fixture.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_lcell_atom_util.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_services.h"
#include "fitter_vosk/vosk_atom_dup_utility.h"
#include "kfm_msg/msg_post.h"
#include "kfm_thr/thr_drl.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The hub is built on the fixture's facade, so the fixture has to outlive it. Callers get this by
// declaring the fixture first, since locals are destroyed in reverse order.
std::unique_ptr<GANDE_ENV> make_hub(HUB_FIXTURE& f)
{
    return std::make_unique<GANDE_ENV>(f.cmp, 0, nullptr);
}

} // namespace

TEST(HolmaExpert, ConstructionChecksTheCompileBeforeLoadingTheFitApi)
{
    // A null compile function leaves the facade as the fixture made it. An empty error text means
    // that creation must succeed; otherwise the text is the exact condition that the internal
    // error quotes.
    struct CASE {
        const char* name;
        std::function<void(CMP_FACADE*)> compile;
        const char* error;
        bool eco;
    } cases[] = {
        {"full fit", nullptr, "", false},
        {"change order", [](CMP_FACADE* c) { c->set_eco_compile(true); }, "", true},
        {"exit after preprocess", [](CMP_FACADE* c) { c->m_fitter_exit_after_preprocess = true; },
         "!m_cmp->m_fitter_exit_after_preprocess", false},
        {"exit after placement", [](CMP_FACADE* c) { c->m_fitter_exit_after_placement = true; },
         "!m_cmp->m_fitter_exit_after_placement", false},
        {"post operations only", [](CMP_FACADE* c) { c->set_fitter_post_operations_only(true); },
         "!m_cmp->is_fitter_post_operations_only()", false},
    };
    for (const CASE& c : cases) {
        FIT_FIXTURE f;
        if (c.compile) c.compile(f.cmp);
        auto hub = make_hub(f);
        EXPECT_EQ(internal_error_of([&] { HOLMA_EXPERT::create(f.cmp, hub.get()); }), c.error) << c.name;
        // A refused creation must leave neither an instance nor a loaded module, which shows that
        // the compile checks run before the load. There is nothing to destroy here, so the round
        // ends early.
        if (*c.error != '\0') {
            EXPECT_FALSE(HOLMA_EXPERT::exists()) << c.name;
            EXPECT_FALSE(thr_drl_is_loaded("fitter_zorapi")) << c.name;
            continue;
        }
        HOLMA_EXPERT* expert = HOLMA_EXPERT::get_instance();
        EXPECT_EQ(expert->is_eco_compile(), c.eco) << c.name;
        EXPECT_FALSE(expert->skips_vpr()) << c.name;
        EXPECT_NE(expert->get_fit_api(), nullptr);
        EXPECT_TRUE(thr_drl_is_loaded("fitter_zorapi"));
        // A second create is refused while an instance exists. The refusal must leave the first
        // instance in place, because the destroy that follows still has to unload its module.
        EXPECT_EQ(internal_error_of([&] { HOLMA_EXPERT::create(f.cmp, hub.get()); }), "!exists()");
        HOLMA_EXPERT::destroy();
        EXPECT_FALSE(thr_drl_is_loaded("fitter_zorapi"));
        // Repeats the call with no instance left, which destroy has to tolerate.
        HOLMA_EXPERT::destroy();
    }
    // The loop gave create a real hub, so the null hub gets a fresh fixture of its own.
    FIT_FIXTURE f;
    EXPECT_EQ(internal_error_of([&] { HOLMA_EXPERT::create(f.cmp, nullptr); }), "m_env != NULL");
}

TEST(HolmaExpert, CountsLogicCellsOverTheAtomIdsThatExist)
{
    // The setting changes the return value and adds one log line. The counts themselves are
    // expected in both rounds.
    for (bool stop : {false, true}) {
        HUB_SETUP setup;
        if (stop) setup.switch_on("debug_stop_after_prefit");
        FIT_FIXTURE f(setup);
        auto hub = make_hub(f);
        // Atom ids are process-wide, so the design's table has gaps; one
        // more gap comes from an atom taken out of the netlist.
        KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
        KRB_ATOM_NODE* removed = nullptr;
        int combs = 0, ffs = 0;
        // The first combinational cell is set aside and skips both tallies. A cell that is
        // combinational counts as such even if it also answers to is_ff, so no atom is counted
        // twice and the total is the plain sum.
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (removed == nullptr && atom->is_lcell_comb()) {
                removed = atom;
                continue;
            }
            combs += atom->is_lcell_comb();
            ffs += !atom->is_lcell_comb() && atom->is_ff();
        }
        ASSERT_NE(removed, nullptr);
        // Deleting the node takes it out of the netlist but does not free it, so the test frees it
        // at the end of the round. The design's atom information is reloaded after the removal, so
        // that the expert counts from a table that already has the gap.
        netlist->delete_node(removed);
        hub->get_design()->load_basic_atom_information();
        HOLMA_EXPERT::create(f.cmp, hub.get());
        EXPECT_EQ(HOLMA_EXPERT::get_instance()->count_lcells_after_prefit(), !stop);
        // With 5 combinational cells and 3 registers left, the lines must read 8, 5 and 3 in this
        // order. Comparing whole vectors also catches a missing, repeated or reordered line.
        const std::vector<std::string> expected = {"HOLMA: num_lcells_after_prefit= " + std::to_string(combs + ffs),
                                                   "HOLMA: num_lcell_combs_after_prefit= " + std::to_string(combs),
                                                   "HOLMA: num_lcell_ffs_after_prefit= " + std::to_string(ffs)};
        EXPECT_EQ(f.debug_lines_with("_after_prefit= "), expected);
        EXPECT_EQ(f.debug_lines_with("Stopping after prefit as per INI config").size(), stop ? 1u : 0u);
        HOLMA_EXPERT::destroy();
        delete removed;
    }
}

TEST(HolmaExpert, IntermediateSnapshotDecisionIsMadeAndToldOncePerProcess)
{
    constexpr int SNAPSHOT_MSG = 20273;
    // The cases pin which reason is reported when several settings apply. With 1123 and 595 both
    // ON the Leapahead reason is given, and 595 ON wins over 1117 OFF. With nothing set, the
    // outcome and the text are the same as for 1117 OFF.
    struct CASE {
        HUB_SETUP setup;
        bool quickmend;
        bool commit;
        const char* reason;
    } cases[] = {
        {HUB_SETUP().set(1123, "ON").set(595, "ON"), false, true, "Ultra-Retimer Leapahead analysis is being enabled"},
        {HUB_SETUP().set(1107, "ON"), false, true, "Early Place is being enabled"},
        {HUB_SETUP().set(595, "ON").set(1117, "OFF"), false, true, "Formal Verification support is being enabled"},
        {HUB_SETUP(), true, true, "Quickmend is being enabled"},
        {HUB_SETUP().switch_on("fit2_force_intermediate_snapshot_write"), false, true, "it is enabled by internal ini"},
        {HUB_SETUP().set(1117, "ON"), false, true, "ENABLE_INTERMEDIATE_SNAPSHOTS WXB assignment is enabled"},
        {HUB_SETUP().set(1117, "OFF"), false, false, "ENABLE_INTERMEDIATE_SNAPSHOTS WXB assignment is disabled"},
        {HUB_SETUP(), false, false, "ENABLE_INTERMEDIATE_SNAPSHOTS WXB assignment is disabled"},
    };
    for (const CASE& c : cases) {
        // The decision is kept for the life of the process, so without this reset the second case
        // would get the first case's answer and post no message.
        holma_reset_process_state_for_test();
        FIT_FIXTURE f(c.setup);
        f.cmp->set_quickmend_compile(c.quickmend);
        // Three calls must agree with one another and still post a single message between them.
        for (int call = 0; call < 3; ++call) EXPECT_EQ(holma_write_intermediate_snapshot(), c.commit) << c.reason;
        ASSERT_EQ(f.count_message(SNAPSHOT_MSG), 1) << c.reason;
        const std::string expected = std::string("Intermediate fitter snapshots will ") +
                                     (c.commit ? "be committed" : "not be committed") + " because " + c.reason +
                                     " during compilation.";
        EXPECT_EQ(f.capture.messages.back().text, expected);
    }
    // Drops the last case's decision so that later tests do not inherit it.
    holma_reset_process_state_for_test();
}

TEST(HolmaExpert, SharedServices)
{
    const char* names[] = {"slow", "fast", "fastest_slow", "typical"};
    // The model is passed as a plain index from 0 to 3; 4 is the first value outside the range and
    // must raise the error.
    for (int model = 0; model < 4; ++model) EXPECT_STREQ(holma_timing_model_name(model), names[model]);
    EXPECT_EQ(internal_error_of([] { holma_timing_model_name(4); }), "Unknown DAT_TIMING_MODEL");

    FIT_FIXTURE f;
    // The count is compared with this starting value and not with zero, so errors posted earlier
    // in the process do not matter. A message of severity 1 must not raise it.
    const int errors = holma_count_error_messages();
    EXPECT_TRUE(holma_post_and_delete_msg(holma_msg_eco_skip_vpr_on(), 1));
    ASSERT_EQ(f.capture.messages.size(), 1u);
    EXPECT_EQ(f.capture.messages[0].severity_level, 1);
    EXPECT_EQ(holma_count_error_messages(), errors);

    for (int state : {TOV_STATE::NONE, TOV_STATE::PLACED, TOV_STATE::FINAL}) {
        TOV_ROOT::get()->get_design()->set_current_snapshot(static_cast<TOV_STATE::TYPE_BASE>(state));
        EXPECT_EQ(holma_get_current_snapshot_state(), state);
    }
}

TEST(HolmaExpert, QuickmendValueClassesKeepTheirLayout)
{
    QUICKMEND_PLACER_HINT hint;
    hint.set_gid(42);
    hint.set_strength(QUICKMEND_PLACER_HINT::hint_strength_high());
    hint.set_box({1, 2, 3, 4});
    hint.set_from_pfit_netlist(true);
    QUICKMEND_PLACER_HINT copy;
    // Assigns to an object that already exists, so this goes through copy assignment and not the
    // copy constructor.
    copy = hint;
    EXPECT_EQ(copy.gid(), 42u);
    EXPECT_FLOAT_EQ(copy.strength(), 0.99f);
    EXPECT_EQ(copy.box(), (BBOX_2D<int>{1, 2, 3, 4}));
    EXPECT_TRUE(copy.from_pfit_netlist());
    EXPECT_FLOAT_EQ(QUICKMEND_PLACER_HINT::hint_strength_locked(), 1.0f);
    // The sum is 28 bytes: the id, the strength, four ints for the box, and the flag, which takes
    // four bytes with its padding.
    EXPECT_EQ(sizeof(QUICKMEND_PLACER_HINT), 4u + 4u + 16u + 4u);

    // Counts are widened with their sign.
    QUICKMEND_ROUTING_PRESERVATION_STATS stats(7, -1);
    EXPECT_EQ(stats.get_num_preserved_routing_elements(), 7u);
    // A total of -1 becomes 64 one bits. Passing through an unsigned 32-bit value on the way would
    // give 0xFFFFFFFF instead.
    EXPECT_EQ(stats.get_num_total_routing_elements(), 0xFFFFFFFFFFFFFFFFull);

    QUICKMEND_DIRECTOR director;
    director.set_recompile_trait(static_cast<QUICKMEND_TRAIT_ENUM>(2), true);
    director.set_recompile_needs_optimization(static_cast<QUICKMEND_OP_ENUM>(0), true);
    QUICKMEND_DIRECTOR moved;
    moved = std::move(director);
    // Walks the whole range, so a flag that lands in the wrong slot fails as surely as one that is
    // lost in the move.
    for (int trait = 0; trait < QUICKMEND_NUM_TRAITS; ++trait)
        EXPECT_EQ(moved.get_recompile_trait(static_cast<QUICKMEND_TRAIT_ENUM>(trait)), trait == 2);
    for (int op = 0; op < QUICKMEND_NUM_OPS; ++op)
        EXPECT_EQ(moved.get_recompile_needs_optimization(static_cast<QUICKMEND_OP_ENUM>(op)), op == 0);
    EXPECT_EQ(sizeof(QUICKMEND_DIRECTOR), 10u);

    struct FLOWS {
        bool place_fixup, place_fixup_bsyn, hold_fixup;
    } flows[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    // The flows are static state: one flag is enough to make it a post-route fixup flow, and each
    // call must replace the flags of the call before.
    for (const FLOWS& f : flows) {
        QUICKMEND_OP::set_recompile_flows(f.place_fixup, f.place_fixup_bsyn, f.hold_fixup);
        EXPECT_EQ(QUICKMEND_OP::is_post_route_fixup_flow(), f.place_fixup || f.place_fixup_bsyn || f.hold_fixup);
    }
    // The last case leaves the hold fixup flag set, so it is cleared for the tests that follow.
    QUICKMEND_OP::set_recompile_flows(false, false, false);
}

TEST(HolmaExpert, LogicCellUtilityMakesTheFamilysCellAndRegistersWithTheDesign)
{
    // The first and third cases use the same part and differ in base family alone, so the base
    // family decides which cell is made and whether the request is refused.
    struct CASE {
        const char* part;
        DEV_FAMILY_ENUM base_family;
        const char* error;
    } cases[] = {
        {"KVS10", DEV_FAMILY_KORVEL, ""},
        {"MDS20", DEV_FAMILY_MIRADONTE, ""},
        {"KVS10", DEV_FAMILY_KORVELA, "Unknown family."},
    };
    for (const CASE& c : cases) {
        FIT_FIXTURE f(HUB_SETUP().on_part(c.part));
        f.cmp->set_base_family(c.base_family);
        auto hub = make_hub(f);
        {
            // The utility registers itself with the hub's design when constructed, so the hub must
            // exist first. The enclosing block ends its life while the hub is still there to be
            // inspected.
            HOLMA_LCELL_ATOM_UTIL util;
            EXPECT_EQ(hub->get_design()->get_lcell_atom_util(), &util);
            KRB_ATOM_NODE* atom = nullptr;
            EXPECT_EQ(internal_error_of([&] { atom = util.make_lcell_comb_atom(); }), c.error) << c.part;
            // The new cell belongs to no netlist, so the test has to free it. After an error the
            // pointer is still null and there is nothing to free.
            std::unique_ptr<KRB_ATOM_NODE> owned(atom);
            if (*c.error == '\0') {
                ASSERT_NE(atom, nullptr);
                EXPECT_TRUE(atom->is_lcell_comb());
                EXPECT_EQ(atom->get_parent_netlist(), nullptr);
                // Both casts are checked against the base family, so a cell of the other family's
                // type fails twice.
                const bool korvel = dynamic_cast<KRB_ATOM_KORVEL_LCELL_COMB*>(atom) != nullptr;
                const bool miradonte = dynamic_cast<KRB_ATOM_MIRADONTE_LCELL_COMB*>(atom) != nullptr;
                EXPECT_EQ(korvel, c.base_family == DEV_FAMILY_KORVEL);
                EXPECT_EQ(miradonte, c.base_family == DEV_FAMILY_MIRADONTE);
            }
        }
        // The utility is gone by now, so the design must have dropped its pointer or it would be
        // left dangling.
        EXPECT_EQ(hub->get_design()->get_lcell_atom_util(), nullptr);
    }
}

TEST(HolmaExpert, AtomDuplicationCopiesTheDriverWithoutItsFanout)
{
    FIT_FIXTURE f;
    auto hub = make_hub(f);
    KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
    KRB_ATOM_NODE* lut = nullptr;
    // Keeps the last match. Fan-in is required because without it the rounds with and without
    // copied inputs could not be told apart.
    for (KRB_ATOM_NODE* atom : netlist->nodes())
        if (atom->is_lcell_comb() && atom->get_output_term_by_type(DB_COMB_OUT) && atom->has_fanin()) lut = atom;
    ASSERT_NE(lut, nullptr);
    VOSK_ATOM_DUP_UTILITY dup;
    GANDE_ATOM_DUP_UTILITY& util = dup;
    // This cell is asked for a register output, which must be reported as not legal; duplicate
    // must then return null even if the caller skips the legality check.
    EXPECT_FALSE(util.is_legal_to_duplicate(lut, DB_REG_OUT));
    EXPECT_EQ(util.duplicate(lut, DB_REG_OUT, nullptr, nullptr, true), nullptr);
    for (bool copy_fanin : {true, false}) {
        // Read again in each round, since the copy from the first round stays in the netlist.
        const int size = netlist->size();
        KRB_ATOM_NODE* copy = util.duplicate(lut, DB_COMB_OUT, nullptr, nullptr, copy_fanin);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(netlist->size(), size + 1);
        EXPECT_NE(copy->get_id(), lut->get_id());
        EXPECT_EQ(copy->get_atom_type(), lut->get_atom_type());
        EXPECT_EQ(copy->get_lutmask(), lut->get_lutmask());
        EXPECT_FALSE(copy->has_fanout());
        EXPECT_EQ(copy->get_num_iterms(), lut->get_num_iterms());
        for (const KRB_ATOM_ITERM* original : lut->iterms()) {
            // Inputs are paired by port type and literal index, not by position, so the copy may
            // hold them in another order. Without copied fan-in the terms still exist but have no
            // source.
            const KRB_ATOM_ITERM* mine =
                copy->get_input_term_by_type(original->get_port_type(), original->get_literal_index());
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ(mine->get_source(), copy_fanin ? original->get_source() : nullptr);
        }
    }
}

// A library folder of its own, without one module: the module loader looks
// for modules beside its own library, so the probe finds only what is here.
TEST(HolmaExpert, MissingModuleIsAnInternalErrorWithTheLoadersText)
{
    namespace fs = std::filesystem;
    const fs::path lib = HOLMA_TEST_LIB_DIR;
    for (const char* missing : {"fitter_zorapi", "db_ksh"}) {
        // The process id keeps test runs that go on at the same time out of each other's folders.
        const fs::path dir = fs::temp_directory_path() / ("holma_missing_" + std::string(missing) + "_" +
                                                          std::to_string(::getpid()));
        // Clears what an earlier run with the same id may have left, because creating a link over
        // an existing name throws.
        fs::remove_all(dir);
        fs::create_directories(dir / "modules");
        for (const auto& entry : fs::directory_iterator(lib)) {
            const std::string name = entry.path().filename().string();
            // Searches for the text anywhere in the name, so libraries with a version after the
            // suffix are taken along too.
            if (!entry.is_regular_file() || name.find(".so") == std::string::npos) continue;
            // The loader finds its module folder through its own file, so it is
            // copied; the rest may stay where they are.
            if (name == "libkfm_thr.so") {
                fs::copy_file(entry.path(), dir / name);
            } else {
                fs::create_symlink(entry.path(), dir / name);
            }
        }
        for (const auto& entry : fs::directory_iterator(lib / "modules"))
            if (entry.path().stem() != missing) fs::create_symlink(entry.path(), dir / "modules" / entry.path().filename());
        // The probe runs as a process of its own because the library path is read when a program
        // starts; changing it inside this process would come too late.
        const std::string command = "LD_LIBRARY_PATH=" + dir.string() + " " + HOLMA_MODULE_PROBE + " counter KVS10";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        // Closing the pipe waits for the probe and yields its status. It comes after reading to
        // the end, so the probe cannot block on a full pipe.
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), 3) << out;
        const std::string expected = "Internal Error: cannot load module '" + std::string(missing) + "' from " +
                                     (dir / "modules" / (std::string(missing) + ".so")).string() + ": ";
        // Matching at position 0 makes this a prefix test. What follows the colon is the system
        // loader's own wording and is left open.
        EXPECT_EQ(out.rfind(expected, 0), 0u) << out;
        fs::remove_all(dir);
    }
}

TEST(HolmaExpert, FollowsTheHubsRenewedDesign)
{
    FIT_FIXTURE f;
    auto hub = make_hub(f);
    HOLMA_EXPERT::create(f.cmp, hub.get());
    // Both the expert and the utility are made against the first design, before any renewal. The
    // utility is declared after the hub, so it is destroyed while the hub still exists.
    HOLMA_LCELL_ATOM_UTIL util;
    // The hub renews its design; the runner and the logic-cell utility go
    // with it (the old design is gone).
    hub->recreate_design();
    EXPECT_EQ(hub->get_design()->get_lcell_atom_util(), &util);
    KRB_ATOM_NODE* removed = nullptr;
    for (KRB_ATOM_NODE* atom : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_lcell_comb()) removed = atom;
    ASSERT_NE(removed, nullptr);
    hub->get_atom_netlist()->delete_node(removed);
    // The second renewal builds a design from the netlist that now lacks one cell. A count taken
    // from either earlier design would be one too high.
    hub->recreate_design();
    EXPECT_TRUE(HOLMA_EXPERT::get_instance()->count_lcells_after_prefit());
    const auto counts = f.debug_lines_with("num_lcell_combs_after_prefit= ");
    ASSERT_EQ(counts.size(), 1u);
    // The reference count is taken straight from the netlist after the removal, independently of
    // the expert.
    int combs = 0;
    for (KRB_ATOM_NODE* atom : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        combs += atom->is_lcell_comb();
    EXPECT_EQ(counts[0], "HOLMA: num_lcell_combs_after_prefit= " + std::to_string(combs));
    HOLMA_EXPERT::destroy();
    delete removed;
}
