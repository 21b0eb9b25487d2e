// The pre-fit stages: preparation checks and netlist adjustment, constraint
// loading, the end of planning, the LUTRAM conversion in the plan stage and
// the debug dumps.
#include "fitter/holma/test/holma_fit_fixture.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_util.h"
#include "db_j4h4_cfg/j4h4_config_creator_module.h"
#include "db_hep/hep_mac_unified_util.h"
#include "db_hep/hep_ram_util.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_tcl_args_auto.h"
#include "fitter_boxal/boxal_env.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_gen/gen_profile_bins.h"
#include "fitter_vosk/vosk_netlist_ops.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

namespace {

// Runs the pre-fit stages before post-plan.
bool run_plan_stages()
{
    // The && chain stops at the first stage that returns false, so the order here is the stage
    // order and a later stage never runs on a half-prepared design. Callers assert on the result,
    // because post-plan is only meaningful once all six stages have succeeded.
    return holma_process_design_without_device() && holma_run_j4h4_prefit() && holma_load_user_constraints(true) &&
           holma_clear_and_reload_corral_constraints() && holma_insert_wireluts() && holma_convert_lutram();
}

// Makes the named operation fail for as long as the object lives. An empty name injects nothing,
// so a loop can use one scope for its failing and its passing round. Scopes must not be nested:
// the inner destructor clears the fault and does not bring the outer name back.
struct FAULT_SCOPE {
    explicit FAULT_SCOPE(const char* name) { vosk_fail_operation_for_test(name); }
    ~FAULT_SCOPE() { vosk_fail_operation_for_test(""); }
};

// Works in a fresh temporary folder, removed afterwards: the dumps go there.
struct FOLDER_SCOPE {
    // The process id in the folder name keeps two test processes running at once apart. The old
    // working directory is stored in the initializer list, before the body changes it.
    explicit FOLDER_SCOPE(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))),
          here(std::filesystem::current_path())
    {
        // Clears anything an earlier process with the same id left behind. Tests count the files
        // in this folder, so it has to start empty.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    // Leaves the folder before deleting it, so the process does not stay in a removed directory.
    // The error_code overloads report failures without throwing, which matters in a destructor.
    ~FOLDER_SCOPE()
    {
        std::error_code ignored;
        std::filesystem::current_path(here, ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
    std::filesystem::path here;
};

// Two chained logic cells of the part's family, the second locked at
// sub-location 1 of a LAB: the chain-location propagation gives the first
// sub-location 0 there. Answers the first cell.
KRB_ATOM_NODE* add_located_chain(int cell_type)
{
    // Needs an initialized fitter, since the netlist and the design are both taken from the
    // running environment.
    GANDE_ENV* env = GANDE_ENV::get_env();
    // Puts each cell into the atom netlist and also into the design. The second is needed because
    // location constraints are stored in the design under the atom's id.
    auto add = [&](const std::string& name) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(cell_type, true);
        env->get_atom_netlist()->add_node(atom, true);
        atom->set_instance_name(name);
        env->get_design()->insert_atom(atom, false);
        return atom;
    };
    KRB_ATOM_NODE* first = add("chain|c0");
    KRB_ATOM_NODE* second = add("chain|c1");
    // This carry link is what makes the two cells a chain: output type 0 of the first drives the
    // carry-in of the second. The first cell therefore belongs one sub-location before the second,
    // 1 - 1 = 0.
    first->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(0))
        ->insert_fanout(second->create_iterm_by_type(DB_CARRY_IN));
    // Only the second cell is constrained here. A constraint found on the first one later can then
    // only come from the propagation.
    env->get_design()->add_atom_location_constraint(
        second->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(557, 3, 4, 1), 7), 7);
    return first;
}

bool chain_location_propagated(const KRB_ATOM_NODE* first)
{
    // Tests for a constraint with the assignment-checking source before reading it, so a cell
    // without one gives false. The source is part of the test: a lock from elsewhere would not
    // count as propagated.
    const BOXAL_LOCATION_CONSTRAINT& c =
        GANDE_ENV::get_env()->get_design()->get_atom_location_constraint(first->get_id());
    return c.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) &&
           c.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).get_sub_location() == 0;
}

// Builds a black box with one data input that has no driver. With tie_high the input is marked as
// a constant high and still has no source, which is the state the grounding step refuses.
KRB_ATOM_BLACKBOX* add_box_with_input(KRB_ATOM_NETLIST* netlist, const std::string& name, const std::string& port,
                                      bool tie_high, bool modifiable)
{
    auto* box = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
    box->set_instance_name(name);
    netlist->add_node(box);
    KRB_ATOM_ITERM* iterm = box->create_input_term(DB_DATA_IN);
    // Binds the input to its port name. The grounding step's debug lines and error text identify
    // an input by this name, so the tests can look for it.
    box->set_port_by_name(port, iterm, nullptr);
    if (tie_high) iterm->set_vcc();
    box->set_modifiable(modifiable);
    return box;
}

} // namespace

// Codes 0 to 25 each have a text, and anything outside that range gets the common fallback. The
// bit count is the data width times two to the power of the address width.
TEST(HolmaPrefit, LutramRefusalTextsAndBitCounts)
{
    EXPECT_STREQ(holma_lutram_failure_reason_text(0), "WOB Disabled");
    EXPECT_STREQ(holma_lutram_failure_reason_text(8), "mixed width");
    EXPECT_STREQ(holma_lutram_failure_reason_text(19), "block type set to block RAM");
    EXPECT_STREQ(holma_lutram_failure_reason_text(21), "gy,uj or hx: write address stall used");
    EXPECT_STREQ(holma_lutram_failure_reason_text(25), "ecc is used");
    for (int code : {26, -1, 1000}) EXPECT_STREQ(holma_lutram_failure_reason_text(code), "unknown failure") << code;
    // Shows that the table has no gap, since only five of the texts are compared word for word
    // above.
    for (int code = 0; code < 26; ++code) EXPECT_STRNE(holma_lutram_failure_reason_text(code), "unknown failure");
    // 16 x 2^6 = 1024 and 8 x 2^6 = 512. These two sizes lie on either side of the 640-bit limit
    // used by the conversion cases in the next test.
    EXPECT_EQ(holma_ram_bit_count(16, 6), 1024);
    EXPECT_EQ(holma_ram_bit_count(8, 6), 512);
    // 64 << 26 wraps to 0 in a signed 32-bit count: it must stay huge.
    EXPECT_EQ(holma_ram_bit_count(64, 26), std::int64_t{1} << 32);
    // 2^200 does not fit in 64 bits, so no exact value is expected. The result only has to stay
    // above the limit, or a giant RAM would pass for a small one.
    EXPECT_GT(holma_ram_bit_count(1, 200), 640);
}

// Each case starts a new fit on a design with two RAM slices, optionally changes their widths or
// their logical RAM, runs the conversion and compares the debug lines, the atom counts and the
// summary.
TEST(HolmaPrefit, PlanStageLutramConversionFollowsItsSwitches)
{
    const std::vector<std::string> at_plan = {"holma_perform_lutram_conversion_at_plan",
                                              "holma_lutram_conversion_verbose_debug"};
    // Same switches plus one, so the two 16x6 cases differ only in that key: with it the size
    // limit no longer keeps the slices as block RAM.
    std::vector<std::string> look_good = at_plan;
    look_good.push_back("fitter_rams_make_lutram_look_good");
    struct CASE {
        const char* name;
        std::vector<std::string> on;
        int data_width, address_width; // 0: as the design has them (1 and 3)
        bool two_memories;             // the second slice of another logical RAM
        const char* expected;          // debug fragment that must appear
        std::size_t rams_after, lutrams_after;
        const char* summary;
    } cases[] = {
        {"off by default", {}, 0, 0, false, "Skipping lutram conversion in plan", 2, 0,
         "skipped (LUTRAMs are converted at placement)"},
        {"look bad", {"holma_perform_lutram_conversion_at_plan", "fitter_rams_make_lutram_look_bad"}, 0, 0, false,
         "Skipping lutram conversion due to fitter_rams_make_lutram_look_bad=on", 2, 0,
         "skipped (fitter_rams_make_lutram_look_bad is on)"},
        {"one memory", at_plan, 0, 0, false, "mlab candidate: ", 0, 1, "2 RAM slices into 1 LUTRAM"},
        {"two memories", at_plan, 0, 0, true, "mlab candidate: ", 0, 2, "2 RAM slices into 2 LUTRAMs"},
        // 16 bits by 6 address bits is 1,024 bits, over the limit of 640;
        // 8 by 6 is 512 and is tested for conversion.
        {"16x6 over the limit", at_plan, 16, 6, false, "z20o candidate due to ram size: ", 2, 0,
         "0 RAM slices into 0 LUTRAMs"},
        {"16x6 limit ignored", look_good, 16, 6, false, "mlab candidate: ", 0, 1, "2 RAM slices into 1 LUTRAM"},
        {"8x6 under the limit", at_plan, 8, 6, false, "mlab candidate: ", 0, 1, "2 RAM slices into 1 LUTRAM"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        setup.design = "lutram_dup";
        for (const std::string& key : c.on) setup.switch_on(key);
        FIT_FIXTURE f(setup);
        // Clears state that outlives a fixture, so a case does not inherit the result of the one
        // before it.
        holma_reset_process_state_for_test();
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
        // Walks the netlist again on every call, because the conversion replaces RAM atoms.
        // Pointers collected before the conversion must not be used after it.
        const auto count = [&](bool lutram) {
            std::vector<KRB_ATOM_NODE*> found;
            for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
                if (lutram ? atom->is_lutram() : atom->is_ram()) found.push_back(atom);
            return found;
        };
        const std::vector<KRB_ATOM_NODE*> rams = count(false);
        ASSERT_EQ(rams.size(), 2u);
        // Both slices get the same widths, because they start out as parts of one memory. A zero
        // in the table leaves the design's own width in place.
        for (KRB_ATOM_NODE* ram : rams) {
            if (c.data_width > 0) krb_set_ram_width(ram, KRB_RAM_WIDTH_PORT_A_DATA, c.data_width);
            if (c.address_width > 0) krb_set_ram_width(ram, KRB_RAM_WIDTH_PORT_A_ADDRESS, c.address_width);
        }
        if (c.two_memories) {
            // The logical RAM of the second slice is named after a register.
            KRB_RAM_SLICE_INFO info;
            // Any name other than the first slice's "mem" would separate the two memories. "src"
            // also sorts after "mem", which fixes the order expected in the "src - mem" line
            // below.
            for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
                if (atom->get_string_hpath() == "src") info.logical_name = atom->get_preferred_oterm()->get_instance_name();
            ASSERT_NE(info.logical_name, nullptr);
            // Only the second slice is changed. The slices then no longer share a logical RAM and
            // cannot be merged, so two LUTRAMs come out where the one-memory case gives one.
            ASSERT_TRUE(HEP_RAM_UTIL::set_slice_info(rams[1], rams[1]->get_preferred_oterm(), info));
        }
        // Taken before the conversion so that only the lines it adds are counted below.
        const auto mlab_before = f.debug_lines_with("mlab candidate").size();
        {
            FOLDER_SCOPE folder("holma_lutram");
            EXPECT_TRUE(holma_convert_lutram());
        }
        EXPECT_FALSE(f.debug_lines_with(c.expected).empty());
        // Derived from the expected text to save a column in the table. A case that reaches the
        // candidate stage logs one line for each of its two slices, the other cases log none.
        const bool candidates = std::string(c.expected) == "mlab candidate: ";
        EXPECT_EQ(f.debug_lines_with("mlab candidate").size() - mlab_before, candidates ? 2u : 0u);
        // Names sort in descending byte order; the line is written where
        // the name changes only.
        EXPECT_EQ(f.debug_lines_with("src - mem").size(), c.two_memories ? 1u : 0u);
        // Two neighbours with the same name, as in the one-memory cases, are not a change of name
        // and must not produce the line.
        EXPECT_TRUE(f.debug_lines_with("mem - mem").empty());
        EXPECT_EQ(count(false).size(), c.rams_after);
        EXPECT_EQ(count(true).size(), c.lutrams_after);
        EXPECT_EQ(HOLMA_EXPERT::get_instance()->lutram_summary(), c.summary);
        // Selects just the 16x6 case over the limit, the only one with six address bits whose two
        // RAMs both survive. The refused slices must come out with block type 1.
        if (c.rams_after == 2 && c.address_width == 6) {
            for (KRB_ATOM_NODE* ram : count(false)) EXPECT_EQ(HEP_RAM_UTIL::get_block_type(ram), 1);
        }
        holma_shutdown_fitter();
        holma_reset_process_state_for_test();
    }
}

TEST(HolmaPrefit, PreparationChecksAndAdjustmentChain)
{
    // Insane latches stop the fitter at its start.
    {
        // The fixture lives in its own block, so the netlist damaged here is gone before the next
        // part starts.
        FIT_FIXTURE f;
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        // A register whose clock input is left unconnected.
        KRB_ATOM_ITERM* clock = nullptr;
        // There is no break, so the last register clock found is used. Which register it is does
        // not matter, one open clock is enough.
        for (KRB_ATOM_NODE* atom : GANDE_ENV::get_env()->get_atom_netlist()->nodes())
            if (atom->is_ff())
                for (KRB_ATOM_ITERM* iterm : atom->iterms())
                    if (iterm->get_port_type() == DB_CLK) clock = iterm;
        ASSERT_NE(clock, nullptr);
        clock->remove_fanin();
        EXPECT_EQ(internal_error_of([] { holma_process_design_without_device(); }),
                  "Circuit has insane latches at the beginning of the fitter");
    }
    // A failing step of the adjustment makes the preparation fail.
    for (const char* step : {"vosk_dll_adjust_dynamic_add_and_dynamic_sub_to_dynamic_addnsub",
                             "VOSK_PRE_FIT_NETLIST_ADJUST_OP", "VOSK_GLOBAL_ASGN_OP", "VOSK_METASTABLE_FF_CONVERSION_OP"}) {
        // Every step gets a fresh fit, because a preparation that stops halfway may already have
        // changed the netlist.
        FIT_FIXTURE f;
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        // Set after the initialization has passed, so the fault can only show in the preparation.
        FAULT_SCOPE fault(step);
        EXPECT_FALSE(holma_process_design_without_device()) << step;
        holma_shutdown_fitter();
    }
    // The chain ends with the chain-location propagation: it runs once the
    // steps before it succeeded, and not after a failure.
    for (const bool fail : {false, true}) {
        FIT_FIXTURE f;
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        KRB_ATOM_NODE* first = add_located_chain(KRB_ATOM_KORVEL_LCELL_COMB_ENUM);
        // The conversion runs before the propagation, so failing it shows that the chain stops
        // there. The empty name in the other round leaves all steps working.
        FAULT_SCOPE fault(fail ? "VOSK_METASTABLE_FF_CONVERSION_OP" : "");
        EXPECT_EQ(holma_process_design_without_device(), !fail);
        // Expected once in both rounds, so the cookie is logged whether or not a later step fails.
        EXPECT_EQ(f.debug_lines_with("Initial gande netlist cookie: ").size(), 1u);
        // The constraint on the first cell serves as the trace of the last step: present after a
        // full run, absent after the failure.
        EXPECT_EQ(chain_location_propagated(first), !fail);
    }
}

TEST(HolmaPrefit, BlackBoxInputsAreGroundedOnlyWhereModifiable)
{
    {
        FIT_FIXTURE f;
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
        // The two boxes differ only in the modifiable flag, so a difference in the result can only
        // come from it.
        KRB_ATOM_BLACKBOX* open = add_box_with_input(netlist, "u_open", "din", false, true);
        KRB_ATOM_BLACKBOX* frozen = add_box_with_input(netlist, "u_frozen", "din", false, false);
        // A box that may not be modified is passed over and is not an error: the call still
        // returns true.
        EXPECT_TRUE(HOLMA_EXPERT::get_instance()->ground_blackbox_inputs());
        EXPECT_TRUE((*open->iterms().begin())->is_gnd());
        // The frozen input must be neither high nor low, which shows that it was not touched at
        // all.
        EXPECT_FALSE((*frozen->iterms().begin())->is_vcc_or_gnd());
        EXPECT_EQ(f.debug_lines_with("Grounding unsourced iterms on blackbox u_open").size(), 1u);
        EXPECT_EQ(f.debug_lines_with("...Grounding iterm din").size(), 1u);
    }
    {
        FIT_FIXTURE f;
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        const std::string port(5000, 'p');
        // An input marked high without a driver is not grounded silently. The step stops with an
        // internal error that names the port and the box.
        add_box_with_input(GANDE_ENV::get_env()->get_atom_netlist(), "u_high", "en", true, true);
        EXPECT_EQ(internal_error_of([] { HOLMA_EXPERT::get_instance()->ground_blackbox_inputs(); }),
                  "Port en on bb u_high has no driver but is set to be driven high.");
        add_box_with_input(GANDE_ENV::get_env()->get_atom_netlist(), "u_long", port, true, true);
        const std::string long_error =
            internal_error_of([] { HOLMA_EXPERT::get_instance()->ground_blackbox_inputs(); });
        EXPECT_LT(long_error.size(), 4096u);
    }
}

TEST(HolmaPrefit, ClockSkewRunsAfterAFailedLoad)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // The constraint loading comes after these two stages in the flow, so they have to succeed
    // first.
    ASSERT_TRUE(holma_process_design_without_device() && holma_run_j4h4_prefit());
    {
        // The RAM location check makes the load fail, yet the clock-skew operation has still run
        // once. With false as the argument it is not run, so the count stays at 1 after the second
        // failed load.
        FAULT_SCOPE fault("VOSK_RAM_LOCATION_CHECK");
        EXPECT_FALSE(holma_load_user_constraints(true));
        EXPECT_EQ(VOSK_PROGRAMMABLE_CLOCK_SKEW_OP::get_run_count_for_test(), 1);
        EXPECT_FALSE(holma_load_user_constraints(false));
        EXPECT_EQ(VOSK_PROGRAMMABLE_CLOCK_SKEW_OP::get_run_count_for_test(), 1);
    }
    // With the fault cleared the same fit loads normally, so the two failed loads leave nothing
    // behind that blocks a retry.
    EXPECT_TRUE(holma_load_user_constraints(true));
}

TEST(HolmaPrefit, PostPlanWritesOrSkipsTheTimingNetlist)
{
    // Two designs with opposite defaults, each tried with and without the switch that reverses the
    // default. skip_line tells whether the step must report that it wrote nothing.
    struct CASE {
        const char* design;
        const char* part;
        std::vector<std::string> on;
        bool skip_line;
    } cases[] = {
        {"counter", "KVS10", {}, true}, // family 45: delay estimation by default
        {"counter", "KVS10", {"tov_write_out_roz_netlist_after_plan"}, false},
        {"partitioned", "MDS20", {}, false}, // family 47 writes after the plan
        {"partitioned", "MDS20", {"dax_use_dem"}, true},
    };
    for (const CASE& c : cases) {
        HUB_SETUP setup;
        setup.design = c.design;
        setup.on_part(c.part);
        for (const std::string& key : c.on) setup.switch_on(key);
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp)) << c.part;
        // On failure the last captured message is printed, as it is the likeliest to tell which
        // stage stopped. The empty test guards the call to back().
        ASSERT_TRUE(run_plan_stages()) << c.part << (f.capture.messages.empty() ? "" : f.capture.messages.back().text);
        EXPECT_TRUE(holma_post_plan_ops(false)) << c.part;
        const auto skipped = f.debug_lines_with("Skipping post-plan ROZ netlist write because dax_use_dem=");
        EXPECT_EQ(skipped.size(), c.skip_line ? 1u : 0u) << c.part;
        // Only the case without switches has its values checked: the line must show delay
        // estimation at 1 and the forced write at 0, the defaults that led to the skip.
        if (c.skip_line && c.on.empty()) {
            EXPECT_NE(skipped[0].find("dax_use_dem=1 or tov_write_out_roz_netlist_after_plan=0"), std::string::npos);
        }
        holma_shutdown_fitter();
    }
}

// A fast recompile in which every partition keeps its fit: post-plan runs
// only the id step, the forced depopulation and the timing-netlist step, and
// the routing-model prefit hands the configuration creator an empty atom
// set. Family 47 writes the timing netlist after the plan with the caller's
// final-write flag: without intermediate snapshots only a final write
// reaches the hub.
TEST(HolmaPrefit, EveryPartitionSkippingRunsOnlyTheIdDepopulationAndTimingNetlistSteps)
{
    for (const bool at_final : {false, true}) {
        SCOPED_TRACE(at_final);
        HUB_SETUP setup;
        setup.design = "partitioned";
        setup.on_part("MDS20");
        FIT_FIXTURE f(setup);
        holma_reset_process_state_for_test();
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(run_plan_stages());
        // Set after the plan stages have run normally, so only the post-plan and the later prefit
        // call see preserved partitions.
        for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions()) p->set_read_only(true);
        // Makes sure the shortcut really applies. Otherwise the checks below would be describing
        // an ordinary post-plan run.
        ASSERT_TRUE(QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions());
        ASSERT_FALSE(holma_write_intermediate_snapshot());
        // The plan stages have already filled the profile bins and called the configuration
        // creator. Both are reset so that what follows is counted from zero.
        GEN_PROFILE_BINS::reset_for_test();
        J4H4_CONFIG_CREATOR_MODULE::reset_for_test();
        EXPECT_TRUE(holma_post_plan_ops(at_final));
        EXPECT_EQ(f.debug_lines_with("Skip post-plan ops because QM says all partitions are preserved!").size(), 1u);
        // Post-plan steps are recognized by their profile bins. The key is module, space, name, so
        // module "HOLMA" with name "Lutram Conversion" becomes "HOLMA Lutram Conversion".
        std::set<std::string> bins;
        for (const GEN_PROFILE_BIN_INFO& bin : GEN_PROFILE_BINS::snapshot()) bins.insert(bin.module + " " + bin.name);
        EXPECT_EQ(bins.count("HOLMA Force Depopulate Netlist (early)"), 1u);
        for (const char* skipped : {"HOLMA Register Packing (User)", "HOLMA Lutram Conversion",
                                    "HOLMA HOLMA_EXPERT::pex_translate_current_strengths"})
            EXPECT_EQ(bins.count(skipped), 0u) << skipped;
        // The bin appears only when the netlist is really written, which here depends on the
        // final-write flag alone.
        EXPECT_EQ(bins.count("GANDE write_out_roz_netlist"), at_final ? 1u : 0u);
        // In the non-final round nothing is written either, but that is not the delay-estimation
        // skip, so its line must be missing in both rounds.
        EXPECT_TRUE(f.debug_lines_with("Skipping post-plan ROZ netlist write").empty());

        // Reset again, so the call count of 1 below belongs to this prefit call alone.
        J4H4_CONFIG_CREATOR_MODULE::reset_for_test();
        EXPECT_TRUE(holma_run_j4h4_prefit());
        EXPECT_EQ(J4H4_CONFIG_CREATOR_MODULE::get_call_count(), 1);
        // The creator is still called once, for the current chip database entry, although there is
        // no atom to configure.
        EXPECT_TRUE(J4H4_CONFIG_CREATOR_MODULE::get_last_atom_ids().empty());
        EXPECT_EQ(J4H4_CONFIG_CREATOR_MODULE::get_last_entry(), GANDE_ENV::get_env()->get_chip_db_entry());
        for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions()) p->set_read_only(false);
        holma_shutdown_fitter();
        holma_reset_process_state_for_test();
    }
}

// An early retiming that fails (a register that powers up high with a clear)
// ends the post-plan chain: with the depopulation after it switched on, no
// register is depopulated, the current strengths are not translated, and the
// timing-netlist step only says why it writes nothing.
TEST(HolmaPrefit, AFailedEarlyRetimingSkipsTheDepopulationAndTheCurrentStrengths)
{
    HUB_SETUP setup;
    setup.design = "counter_pipelined";
    setup.on_part("KVS10P");
    // Turns the depopulation on. If it stayed skipped, finding no depopulated register at the end
    // would prove nothing about the failed retiming.
    setup.switch_off("skip_early_depop");
    FIT_FIXTURE f(setup);
    holma_reset_process_state_for_test();
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
    // Prepares the register that makes the retiming fail. This is done before the plan stages,
    // which must still pass, so the failure belongs to post-plan.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_ff() && atom->get_string_hpath() == "cnt[0]") atom->set_bit(52);
    ASSERT_TRUE(run_plan_stages());
    GEN_PROFILE_BINS::reset_for_test();
    EXPECT_FALSE(holma_post_plan_ops(false));
    ASSERT_FALSE(f.capture.messages.empty());
    // The retiming error has to be the last message, so no later step may add one of its own.
    EXPECT_EQ(f.capture.messages.back().id, 20291) << f.capture.messages.back().text;
    // Compares the bare bin name, without the module prefix used in the previous test.
    for (const GEN_PROFILE_BIN_INFO& bin : GEN_PROFILE_BINS::snapshot())
        EXPECT_NE(bin.name, "HOLMA_EXPERT::pex_translate_current_strengths");
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        EXPECT_FALSE(HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) << atom->get_string_hpath();
    // The timing-netlist step is the one part that still runs after the failure, and its skip line
    // is the evidence.
    EXPECT_EQ(f.debug_lines_with("Skipping post-plan ROZ netlist write because dax_use_dem=").size(), 1u);
    holma_shutdown_fitter();
    holma_reset_process_state_for_test();
}

TEST(HolmaPrefit, JsonDumpIsWrittenWithoutTheTextDumps)
{
    HUB_SETUP setup;
    setup.switch_on("debug_dump_netlist_to_json");
    FIT_FIXTURE f(setup);
    holma_reset_process_state_for_test();
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Created before the dump, because the file goes to the current directory. It is declared
    // after the fixture and is therefore destroyed first.
    FOLDER_SCOPE folder("holma_dump");
    const std::filesystem::path& dir = folder.dir;
    // The test switches on only the JSON key and not the key passed here, so a single file is
    // expected.
    HOLMA_EXPERT::get_instance()->debug_dump_netlist("gande_dump_pre_fit_netlist", "pre_fit_netlist");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename().string());
    // An assertion and not an expectation, because files[0] is read next.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find(".pre_fit_netlist.json"), std::string::npos);
    // The command exits with 0 only if the file parses as JSON and its "atoms" entry is not empty.
    // A parse error makes Python exit with 1. The test therefore needs python3 on the path, and
    // the quotes allow blanks in the folder name.
    const std::string command = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                                "sys.exit(0 if len(d['atoms'])>0 else 1)\" '" + (dir / files[0]).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    holma_shutdown_fitter();
    holma_reset_process_state_for_test();
}

TEST(HolmaTcl, NamesAndRamOperationOnTheRunningFit)
{
    // An unknown name gives 0, while an empty or null name gives 4, so a caller can tell a wrong
    // argument from one without a name. Shortened names are accepted: "hel" gives 2 and "long_hel"
    // gives 3, the same as "long_help".
    EXPECT_EQ(holma_auto_argument_id(HOLMA_TCL_DO_RAM_OP, "bogus"), 0);
    EXPECT_EQ(holma_auto_argument_id(HOLMA_TCL_DO_RAM_OP, ""), 4);
    EXPECT_EQ(holma_auto_argument_id(HOLMA_TCL_DO_RAM_OP, nullptr), 4);
    EXPECT_EQ(holma_auto_argument_id(HOLMA_TCL_DO_DSP_SIGN_EXT, "hel"), 2);
    EXPECT_EQ(holma_auto_argument_id(HOLMA_TCL_DO_DSP_SIGN_EXT, "long_hel"), 3);
    EXPECT_EQ(holma_auto_argument_id(HOLMA_TCL_DO_DSP_SIGN_EXT, "long_help"), 3);
    EXPECT_STREQ(holma_auto_argument_name(1), "h");
    EXPECT_EQ(internal_error_of([] { holma_auto_argument_name(5); }),
              "The calling function has passed an illegal HOLMA_AUTO_ARGUMENT_ENUM");

    HUB_SETUP setup;
    setup.design = "lutram_dup";
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    Tcl_Interp* interp = btcl_get_interpreter();
    ASSERT_NE(interp, nullptr);
    ASSERT_EQ(holma_holma_register_tcl(), TCL_OK);
    // Remembered so that a comparison of pointers shows whether the command has replaced the
    // packer.
    BOXAL_RAM_PACKER* packer = BOXAL_ENV::get_boxal_ram_packer();
    {
        // If a step of the command fails, Tcl gets an error and the old packer stays in use. The
        // successful call below leaves a different one.
        FAULT_SCOPE fault("VOSK_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP");
        EXPECT_EQ(Tcl_Eval(interp, "::veltrim::holma::holma_do_ram_op"), TCL_ERROR);
        EXPECT_EQ(BOXAL_ENV::get_boxal_ram_packer(), packer);
    }
    EXPECT_EQ(Tcl_Eval(interp, "::veltrim::holma::holma_do_ram_op"), TCL_OK);
    EXPECT_NE(BOXAL_ENV::get_boxal_ram_packer(), packer);
    holma_holma_unregister_tcl();
}

TEST(HolmaPrefit, TclSignExtensionWidensTheFitsDspBlock)
{
    // The DSP block "mult" of the RAM and DSP example, given a signed input
    // of one bit whose natural width is three: the command copies its top
    // bit's driver onto bits 1 and 2.
    constexpr auto SIGNED_INPUT = static_cast<DB_INPUT_PORT_TYPE>(408);
    HUB_SETUP setup;
    setup.design = "ram_dsp_mds";
    setup.on_part("MDS20");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    KRB_ATOM_NODE* mult = nullptr;
    for (KRB_ATOM_NODE* atom : GANDE_ENV::get_env()->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->get_string_hpath() == "mult") mult = atom;
    ASSERT_NE(mult, nullptr);
    // Borrows the driver of an input that is already connected, which saves creating a new source
    // atom for the sign.
    const KRB_ATOM_ITERM* data_a = mult->get_input_term_by_type(DB_DATA_A, 0);
    ASSERT_NE(data_a, nullptr);
    KRB_ATOM_OTERM* sign = data_a->get_source();
    ASSERT_NE(sign, nullptr);
    // Width 1 against a natural width of 3 leaves two bits missing, and the signed flag makes them
    // copies of the sign bit and not zeros.
    HEP_MAC_UNIFIED_UTIL::set_param(mult, "in_width_408", 1);
    HEP_MAC_UNIFIED_UTIL::set_param(mult, "in_natural_width_408", 3);
    HEP_MAC_UNIFIED_UTIL::set_param(mult, "in_signed_408", true);
    // Connects bit 0. With a width of one this is also the top bit, whose driver the command
    // copies.
    sign->insert_fanout(mult->create_iterm_by_type(SIGNED_INPUT, 0));
    Tcl_Interp* interp = btcl_get_interpreter();
    ASSERT_NE(interp, nullptr);
    ASSERT_EQ(holma_holma_register_tcl(), TCL_OK);
    EXPECT_EQ(Tcl_Eval(interp, "::veltrim::holma::holma_do_dsp_sign_ext"), TCL_OK);
    for (unsigned bit : {1u, 2u}) {
        const KRB_ATOM_ITERM* widened = mult->get_input_term_by_type(SIGNED_INPUT, bit);
        ASSERT_NE(widened, nullptr) << bit;
        EXPECT_EQ(widened->get_source(), sign) << bit;
    }
    // One original bit plus the two added ones give the natural width of 3.
    EXPECT_EQ(HEP_MAC_UNIFIED_UTIL().get_input_port_width(mult, SIGNED_INPUT), 3);
    holma_holma_unregister_tcl();
}

TEST(HolmaDumps, FinalPlacementDumpAndTheLeapaheadSkipOfThePostFitCheck)
{
    HUB_SETUP setup;
    setup.switch_on("gande_dump_final_placement");
    FIT_FIXTURE f(setup);
    holma_reset_process_state_for_test();
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    {
        // The block ends the folder's life before the netlist checks start, so the original
        // directory is back by then.
        FOLDER_SCOPE folder("holma_final_placement");
        HOLMA_EXPERT::get_instance()->dump_final_placement();
        EXPECT_TRUE(std::filesystem::exists(folder.dir / "gande_final_placement.echo"));
        bool text = false, koj = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder.dir)) {
            const std::string name = entry.path().filename().string();
            // The tests compare the end of the name, 11 characters for ".post_place" and 15 with
            // ".koj". A ".post_place.koj" file therefore does not count as the plain dump, and a
            // longer name is required, so something must stand before the suffix.
            if (name.size() > 11 && name.compare(name.size() - 11, 11, ".post_place") == 0) text = true;
            if (name.size() > 15 && name.compare(name.size() - 15, 15, ".post_place.koj") == 0) koj = true;
        }
        EXPECT_TRUE(text);
        EXPECT_TRUE(koj);
    }
    // A netlist the check refuses: a register clock left undriven.
    KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
    KRB_ATOM_ITERM* clock = nullptr;
    for (KRB_ATOM_NODE* atom : netlist->nodes())
        if (atom->is_ff())
            for (KRB_ATOM_ITERM* iterm : atom->iterms())
                if (iterm->get_port_type() == DB_CLK) clock = iterm;
    ASSERT_NE(clock, nullptr);
    clock->remove_fanin();
    // Checked first under the ordinary snapshot, to show that this netlist is refused. The later
    // pass can then only be due to the skip.
    EXPECT_EQ(internal_error_of([&] { HOLMA_EXPERT::get_instance()->check_final_postfit_netlist(netlist); }),
              "Final postfit netlist check failed");
    // Only the current snapshot changes, the clock is still open. In this state the check returns
    // without an error and logs that it was skipped.
    TOV_ROOT::get()->get_design()->set_current_snapshot(static_cast<TOV_STATE::TYPE_BASE>(11));
    EXPECT_EQ(internal_error_of([&] { HOLMA_EXPERT::get_instance()->check_final_postfit_netlist(netlist); }), "");
    EXPECT_EQ(f.debug_lines_with("Final postfit netlist check skipped (leapahead)").size(), 1u);
    // This switch overrides the skip, so the same netlist in the same snapshot is refused again.
    // It is set directly because the fit is already running.
    cfg_set_on("enable_mz_postfit_netlist_check");
    EXPECT_EQ(internal_error_of([&] { HOLMA_EXPERT::get_instance()->check_final_postfit_netlist(netlist); }),
              "Final postfit netlist check failed");
    holma_shutdown_fitter();
    holma_reset_process_state_for_test();
}

TEST(HolmaPrefit, AnEcoCompileSkippingPlacementStillConvertsMetastableRegisters)
{
    HUB_SETUP setup;
    setup.switch_on("eco_skip_vpr");
    FIT_FIXTURE f(setup);
    // Set before the initialization. Together with the eco_skip_vpr switch it makes the expert
    // skip placement, which the assertion below confirms.
    f.cmp->set_eco_compile(true);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(HOLMA_EXPERT::get_instance()->skips_vpr());
    // Makes sure that no operation is still set to fail.
    vosk_fail_operation_for_test("");
    KRB_ATOM_NODE* first = add_located_chain(KRB_ATOM_KORVEL_LCELL_COMB_ENUM);
    EXPECT_TRUE(holma_process_design_without_device());
    // The conversion must run once even though placement is skipped, and the chain-location step
    // after it must be reached too.
    EXPECT_EQ(VOSK_METASTABLE_FF_CONVERSION_OP::get_run_count_for_test(), 1);
    EXPECT_TRUE(chain_location_propagated(first));
}

TEST(HolmaPrefit, ThePrefitNetlistCheckRunsTheFamilyCheckWhenSwitchedOn)
{
    for (const bool on : {false, true}) {
        HUB_SETUP setup;
        if (on) setup.switch_on("enable_mz_prefit_netlist_check");
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        // Returns true in both rounds: a check that is switched off counts as passed. Only the
        // debug lines tell a real check from a skipped one.
        EXPECT_TRUE(HOLMA_EXPERT::get_instance()->run_mz_prefit_netlist_check());
        EXPECT_EQ(f.debug_lines_with("HOLMA_PREFIT_NETLIST_CHECK_OP: Netlist is OK.").size(), on ? 1u : 0u);
        EXPECT_EQ(f.debug_lines_with("Skipped MZ prefit netlist check!!").size(), on ? 0u : 1u);
        if (on) {
            // The fault is tried only with the switch on, because the skipped check does not
            // report on the netlist at all.
            FAULT_SCOPE fault("VOSK_NETLIST_CHECK_OP");
            EXPECT_FALSE(HOLMA_EXPERT::get_instance()->run_mz_prefit_netlist_check());
            EXPECT_EQ(f.debug_lines_with("HOLMA_PREFIT_NETLIST_CHECK_OP operation failed").size(), 1u);
        }
        holma_shutdown_fitter();
    }
}

TEST(HolmaPrefit, ExtraEffortPowerCompileGatesRamEnablesInThePlanStage)
{
    constexpr int PDC_EFFORT = 763;
    // The two values give a pair of runs in which only the effort differs. Only 102 must convert
    // the RAM enables.
    for (const char* effort : {"101", "102"}) {
        HUB_SETUP setup;
        setup.design = "io_heavy";
        setup.on_part("MDS20");
        setup.set(PDC_EFFORT, effort);
        // Off by default, and without it holma_convert_lutram skips the LUTRAM conversion in the
        // plan stage.
        setup.switch_on("holma_perform_lutram_conversion_at_plan");
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp)) << effort;
        GANDE_ENV* env = GANDE_ENV::get_env();
        // A block RAM whose write and clock enables are both driven.
        KRB_ATOM_NODE* ram = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MIRADONTE_RAM_BLOCK_ENUM, true);
        env->get_atom_netlist()->add_node(ram, true);
        ram->set_instance_name("mem");
        env->get_design()->insert_atom(ram, false);
        KRB_ATOM_OTERM* driver = nullptr;
        // The null test keeps the first register found. Its output then drives both enables of the
        // RAM.
        for (KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes())
            if (atom->is_ff() && driver == nullptr) driver = atom->get_output_term_by_type(DB_REG_OUT);
        ASSERT_NE(driver, nullptr);
        KRB_ATOM_ITERM* write_enable = ram->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(86));
        driver->insert_fanout(write_enable);
        driver->insert_fanout(ram->create_iterm_by_type(DB_ENA));
        {
            FOLDER_SCOPE folder("holma_ram_enables");
            EXPECT_TRUE(holma_convert_lutram()) << effort;
        }
        const bool extra = std::string(effort) == "102";
        EXPECT_EQ(f.debug_lines_with("PDC is ON, perform ram enable conversion...").size(), extra ? 1u : 0u);
        // Looks up what drives the write enable after the conversion. With 102 it is a new gate
        // with RAM_ENABLE_AND in its name, with 101 it is still a source without that name.
        const KRB_ATOM_NODE* source = write_enable->get_source()->get_node();
        // Comparing the search result with the flag checks both directions in one line: the gate
        // must exist with extra effort and must be absent without it.
        EXPECT_EQ(source->get_string_hpath().find("RAM_ENABLE_AND") != std::string::npos, extra)
            << source->get_string_hpath();
        holma_shutdown_fitter();
        holma_reset_process_state_for_test();
    }
}
