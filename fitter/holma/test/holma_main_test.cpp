/*
 * Drives the fitter's stage functions through complete compiles and checks what they leave behind.
 * Initialisation builds the hub environment, the fitter utilities and the expert; the stages then
 * run in order, and shutdown takes everything down again. These objects, and a few marks that
 * outlive a compile, are shared by the whole process, so a test that initialises also shuts down,
 * and some reset the remaining marks. Results are read from the placer's journal, the captured
 * messages and the static accessors.
 */
#include "fitter/holma/test/holma_fit_fixture.h"
#include "periph_bosk/bosk.h"
#include "periph_jov/jov_env.h"

#include "fitter/gande/gande_atom_dup_utility.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_lut_ram_utility.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_fitter_utilities.h"
#include "fitter/holma/holma_register_packer_op_interface.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_vpr20k_facade.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_thr/thr_drl.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "vlg_molp/molp_place_info.h"

#include <functional>

namespace {

// Used after shutdown, when none of these three dynamically loaded modules may be left in the
// process.
bool no_module_loaded()
{
    return !thr_drl_is_loaded("fitter_zorapi") && !thr_drl_is_loaded("db_ksh") && !thr_drl_is_loaded("vrl_nub");
}

// The stage entry points in the compiler's order, after initialisation.
struct STAGE {
    const char* name;
    std::function<bool()> run;
};

// The order matters: the placer's journal is compared entry by entry with the sequence these calls
// produce. Stages that take arguments or return nothing are wrapped to give a plain bool.
std::vector<STAGE> compiler_order()
{
    return {
        {"process_design_without_device", holma_process_design_without_device},
        {"run_j4h4_prefit", holma_run_j4h4_prefit},
        {"load_user_constraints", [] { return holma_load_user_constraints(true); }},
        {"clear_and_reload_corral_constraints", holma_clear_and_reload_corral_constraints},
        {"insert_wireluts", holma_insert_wireluts},
        {"convert_lutram", holma_convert_lutram},
        {"post_plan_ops", [] { return holma_post_plan_ops(false); }},
        {"perform_port_translation", holma_perform_port_translation},
        {"perform_user_logic_duplication", holma_perform_user_logic_duplication},
        {"pex_translate_current_strengths", holma_pex_translate_current_strengths},
        {"early_place", holma_early_place},
        {"place", holma_place},
        {"late_place", holma_late_place},
        {"post_place_operation", holma_post_place_operation},
        {"perform_p2c", holma_perform_p2c},
        {"global_route", holma_global_route},
        {"route", holma_route},
        {"bsyn", [] { return holma_bsyn("post_route"); }},
        {"bsyn_post_route_fixup_iter",
         [] {
             // Both flags start out true, so the stage passes only if the call itself sets them to
             // false, which means it changed neither routing nor netlist.
             bool routing_changed = true, netlist_changed = true;
             return holma_bsyn_post_route_fixup_iter(true, true, routing_changed, netlist_changed) &&
                    !routing_changed && !netlist_changed;
         }},
        {"retime", holma_retime},
        {"leapahead", holma_leapahead},
        {"finalize", holma_finalize},
        {"write_out_roz_netlist", [] { return holma_write_out_roz_netlist(true, false); }},
        {"check_and_report", [] { holma_check_and_report(true, true); return true; }},
    };
}

} // namespace

TEST(HolmaMain, RunsEveryStageBetweenInitialiseAndShutdownTwicePerProcess)
{
    // The timed fit's late placement refines twice: for wirelength, then,
    // once timed, for timing.
    // The post-placement operation and block resynthesis (once per
    // process) only begin their stages; routing unloads the placer.
    const std::vector<std::string> placer_runs[2] = {
        {"begin 1", "place early", "end 1", "begin 3", "place", "end 3", "begin 2", "place", "end 2", "begin 2",
         "place", "end 2", "begin 4", "post place operation", "global route", "begin 32", "prepare routing", "route",
         "end 32", "unload placer", "begin 16", "step post_route", "unload placer", "begin 8",
         "fix up resynthesized blocks", "end 8", "begin 32", "prepare finalize", "finalize", "end 32"},
        {"begin 1", "place early", "end 1", "begin 3", "place", "end 3", "begin 2", "place", "end 2", "begin 2",
         "place", "end 2", "begin 4", "post place operation", "global route", "begin 32", "prepare routing", "route",
         "end 32", "unload placer", "step post_route", "unload placer", "begin 8", "fix up resynthesized blocks",
         "end 8", "begin 32", "prepare finalize", "finalize", "end 32"}};
    // Block resynthesis begins its stage once per process. Clearing that mark makes the first
    // round show "begin 16" even if an earlier test ran it, and the second round go without; the
    // two journals differ in nothing else.
    HOLMA_EXPERT::reset_block_synthesis_for_test();
    for (int round = 0; round < 2; ++round) {
        // The stages end with the full final check, LUTRAM part included.
        // Finalisation keeps the placer here so that its journal can be read.
        FIT_FIXTURE f(HUB_SETUP().switch_off("holma_finalize_unload_vpr_after_spar"));
        // A failed initialisation ends the test here, as the stages would only raise internal
        // errors without an expert.
        ASSERT_TRUE(holma_initialize_fitter(f.cmp)) << "round " << round;
        EXPECT_TRUE(HOLMA_EXPERT::exists());
        // Retiming and the Leapahead analysis need pipelining registers,
        // which this part lacks: the stages refuse.
        for (const STAGE& stage : compiler_order())
            EXPECT_EQ(stage.run(), std::string(stage.name) != "retime" && std::string(stage.name) != "leapahead")
                << stage.name << ", round " << round;
        // The journal belongs to the concrete facade, not to the interface, hence the cast.
        // Everything needed from it is read before shutdown, which deletes the facade.
        const auto* vpr = dynamic_cast<const BOXAL_VPR20K_FACADE*>(BOXAL_ENV::get_vpr_facade());
        ASSERT_NE(vpr, nullptr);
        EXPECT_EQ(vpr->get_journal(), placer_runs[round]) << "round " << round;
        EXPECT_TRUE(vpr->is_finalized());
        EXPECT_TRUE(thr_drl_is_loaded("fitter_zorapi"));
        holma_shutdown_fitter();
        EXPECT_FALSE(HOLMA_EXPERT::exists());
        EXPECT_EQ(GANDE_ENV::get_env(), nullptr);
        EXPECT_FALSE(BOXAL_ENV::has_allocated_interface_objects());
        EXPECT_TRUE(no_module_loaded());
        // This includes the refusals of retiming and Leapahead: they return false without
        // reporting an error.
        for (const MSG_RECORD& r : f.capture.messages) EXPECT_NE(r.severity, 'E') << r.text;
    }
}

TEST(HolmaMain, GuardsTheLifeCycle)
{
    FIT_FIXTURE f;
    // Nothing initialised: shutdown is safe, any number of times.
    holma_shutdown_fitter();
    holma_shutdown_fitter();
    // The message is printed on each call, even with nothing to delete, so two calls give two
    // lines.
    EXPECT_EQ(f.debug_lines_with("Deleting all memory required to exist until the end of the fitter...").size(), 2u);
    // The expected text is the condition that failed, which shows what a function needs first: the
    // expert for most stages, the environment for the constraint functions, the periphery
    // placement utility for the final check.
    struct CASE {
        const char* name;
        std::function<void()> call;
        const char* error;
    } before_init[] = {
        {"place", [] { holma_place(); }, "exists()"},
        {"finalize", [] { holma_finalize(); }, "exists()"},
        {"load user constraints", [] { holma_load_user_constraints(false); }, "s_env != NULL"},
        {"clear and reload", [] { holma_clear_and_reload_corral_constraints(); }, "s_env != NULL"},
        {"check and report", [] { holma_check_and_report(false, false); }, "periphery_placement_util != NULL"},
    };
    for (const CASE& c : before_init) EXPECT_EQ(internal_error_of(c.call), c.error) << c.name;
    // Register packing needs only the hub.
    EXPECT_EQ(internal_error_of([] { holma_pack_registers(); }), "env");

    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    EXPECT_TRUE(holma_pack_registers());
    // Initialising twice without a shutdown is an internal error, but it leaves the first
    // environment and its expert in place, so the shutdown below still has something real to take
    // down.
    EXPECT_EQ(internal_error_of([&] { holma_initialize_fitter(f.cmp); }), "s_env == NULL");
    EXPECT_TRUE(HOLMA_EXPERT::exists());
    holma_shutdown_fitter();
    EXPECT_EQ(internal_error_of([] { holma_route(); }), "exists()");
}

TEST(HolmaMain, FamilyWithoutPreFitterSupportStopsAfterTheHub)
{
    FIT_FIXTURE f(HUB_SETUP().without_trait(151));
    // Here initialisation returns false instead of raising an internal error. The hub environment
    // exists by then and stays, while the expert, the utilities and the placer's interface objects
    // are never made. The caller therefore still has to shut down, and a second attempt before
    // that fails on the environment left over.
    EXPECT_FALSE(holma_initialize_fitter(f.cmp));
    EXPECT_EQ(f.debug_lines_with("HOLMA: Device family does not have pre fitter zud support").size(), 1u);
    EXPECT_NE(GANDE_ENV::get_env(), nullptr);
    EXPECT_FALSE(HOLMA_EXPERT::exists());
    EXPECT_FALSE(BOXAL_ENV::has_allocated_interface_objects());
    EXPECT_EQ(GANDE_ENV::get_atom_dup_util(), nullptr);
    EXPECT_EQ(internal_error_of([] { holma_early_place(); }), "exists()");
    EXPECT_EQ(internal_error_of([&] { holma_initialize_fitter(f.cmp); }), "s_env == NULL");
    holma_shutdown_fitter();
    EXPECT_EQ(GANDE_ENV::get_env(), nullptr);
    EXPECT_TRUE(no_module_loaded());
    for (const MSG_RECORD& r : f.capture.messages) EXPECT_NE(r.severity, 'E') << r.text;
}

TEST(HolmaMain, CreatesAndDeletesTheFitterUtilitiesInOrder)
{
    const std::vector<std::string> created = {
        "VOSK_ATOM_DUP_UTILITY", "VOSK_LUT_RAM_CONVERSION_UTIL", "VOSK_DELAY_CHAIN_UTIL_BODY",
        "HOLMA_LCELL_ATOM_UTIL", "HOLMA_REGISTER_PACKER_OP_INTERFACE", "BOXAL_VPR_FACADE",
        "VOSK_RAM_PACKING_CHECK_BODY", "VOSK_MZ_MERGE_RAM_OP_BODY", "VOSK_CLKBUF_FIX_ATOM_NETLIST",
        "HOLMA_CLKGATE_FANOUT_REWIRER", "VOSK_GND_LCELL_MANAGER", "VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY",
        "GANDE_LUT_RAM_UTILITY", "HOLMA_RAM_ENABLE_CONVERSION_UTIL", "GANDE_PDC_UTILITY", "HOLMA_TIMING_HOOK",
        "ZIQ_PERIPHERY_PLACEMENT_UTIL", "GANDE_REGISTER_PACKING_HINTS_FOR_VPR"};
    // Deletion is not creation in reverse. The placer's facade goes first, and the register packer
    // interface, created fifth, goes last. The packing hints, last in the list above, get a
    // creation line but no deletion line, so this list is one entry shorter.
    const std::vector<std::string> deleted = {
        "BOXAL_VPR_FACADE", "ZIQ_PERIPHERY_PLACEMENT_UTIL", "VOSK_RAM_PACKING_CHECK_BODY",
        "VOSK_MZ_MERGE_RAM_OP_BODY", "VOSK_CLKBUF_FIX_ATOM_NETLIST", "HOLMA_CLKGATE_FANOUT_REWIRER",
        "VOSK_GND_LCELL_MANAGER", "VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY", "GANDE_LUT_RAM_UTILITY",
        "GANDE_PDC_UTILITY", "HOLMA_TIMING_HOOK", "VOSK_ATOM_DUP_UTILITY", "HOLMA_LCELL_ATOM_UTIL", "VOSK_LUT_RAM_CONVERSION_UTIL",
        "HOLMA_RAM_ENABLE_CONVERSION_UTIL", "VOSK_DELAY_CHAIN_UTIL_BODY", "HOLMA_REGISTER_PACKER_OP_INTERFACE"};
    // Cuts each line after the prefix and keeps the rest. A line without the prefix would make
    // find return npos and the offset wrap round, so only lines already selected by that prefix
    // may be passed in.
    auto names = [](const std::vector<std::string>& lines, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : lines) out.push_back(line.substr(line.find(prefix) + prefix.size()));
        return out;
    };
    // The switch for full output register packing changes nothing but the mode of the LUT RAM
    // utility, 0 instead of 6; both cases expect the same lists.
    struct CASE {
        bool full_dout_regpack;
        unsigned lut_ram_mode;
    } cases[] = {{false, 6}, {true, 0}};
    for (const CASE& c : cases) {
        HUB_SETUP setup;
        if (c.full_dout_regpack) setup.switch_on("fitter_enable_full_opportunistic_dout_regpack_for_lutram");
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        EXPECT_EQ(names(f.debug_lines_with("Created fitter utility "), "Created fitter utility "), created);
        ASSERT_NE(GANDE_LUT_RAM_UTILITY::get_utility(), nullptr);
        EXPECT_EQ(GANDE_LUT_RAM_UTILITY::get_utility()->get_mode(), c.lut_ram_mode);
        EXPECT_NE(GANDE_ENV::get_atom_dup_util(), nullptr);
        EXPECT_NE(GANDE_ENV::get_env()->get_register_packing_hints_for_vpr(), nullptr);
        // The packer operation holds its interface in a static pointer, which initialisation has
        // to aim at this fitter's own object.
        EXPECT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_op_interface(), holma_get_register_packer_op_interface());
        EXPECT_EQ(BOXAL_ENV::get_cmp_facade(), f.cmp);
        holma_shutdown_fitter();
        EXPECT_EQ(names(f.debug_lines_with("Deleted fitter utility "), "Deleted fitter utility "), deleted);
        // Static pointers outlive a compile, so shutdown has to clear them as well as delete the
        // objects; otherwise the next compile would start with dangling ones.
        EXPECT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_op_interface(), nullptr);
        EXPECT_EQ(VOSK_RAM_ENABLE_CONVERSION_UTIL::get_utility(), nullptr);
        EXPECT_EQ(BOXAL_ENV::get_cmp_facade(), nullptr);
    }
}

TEST(HolmaMain, FitxFlowRunsWithoutUtilitiesAndSaysSoOnce)
{
    // An earlier test may already have used up the banner, which appears once per process; the
    // reset makes the count below independent of test order.
    holma_reset_process_state_for_test();
    int banners = 0;
    for (int compile = 0; compile < 2; ++compile) {
        FIT_FIXTURE f(HUB_SETUP().switch_on("use_fitx_flow"));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        EXPECT_TRUE(HOLMA_EXPERT::exists());
        EXPECT_FALSE(BOXAL_ENV::has_allocated_interface_objects());
        EXPECT_EQ(GANDE_ENV::get_atom_dup_util(), nullptr);
        // This flow makes no periphery placement utility, so the final check fails here even after
        // a successful initialisation.
        EXPECT_EQ(internal_error_of([] { holma_check_and_report(true, true); }), "periphery_placement_util != NULL");
        banners += static_cast<int>(f.debug_lines_with("Description: hack for the fitx flow.").size());
        holma_shutdown_fitter();
        EXPECT_FALSE(BOXAL_ENV::has_allocated_interface_objects());
    }
    // The sum runs over both compiles: one prints the banner, the other finds it already printed.
    EXPECT_EQ(banners, 1);
    holma_reset_process_state_for_test();
}

// The periphery flow works on the fitter's design: an atom it creates joins
// the compile's netlist and the design, and a location it locks an atom to
// becomes the atom's periphery-lock constraint for the core placement.
TEST(HolmaMain, ThePeripheryFlowWorksOnTheFittersDesign)
{
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    MARKU_ENV* marku = MARKU_ENV::get();
    ASSERT_NE(marku, nullptr);
    GANDE_ENV* env = GANDE_ENV::get_env();
    GANDE_DESIGN* design = env->get_design();
    ASSERT_NE(design, nullptr);
    // The flow made the family's periphery module, which the periphery clock
    // environment holds for the compile.
    ASSERT_TRUE(JOV_ENV::exists());
    // One module is expected for each factory name registered for the family. The next line is
    // needed because two empty lists would also agree.
    EXPECT_EQ(JOV_ENV::get()->get_modules().size(), BOSK::get_factory_names(env->get_internal_family_code()).size());
    EXPECT_FALSE(JOV_ENV::get()->get_modules().empty());

    KRB_ATOM_NODE* pad = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false);
    ASSERT_NE(pad, nullptr);
    // Insertion through the periphery interface gives the atom its id. The checks that follow find
    // the same node by that id in the netlist, the design and the interface itself.
    ASSERT_TRUE(marku->netlist_utils()->insert_atom(pad, false));
    ASSERT_GE(pad->get_id(), 0);
    EXPECT_EQ(pad->get_parent_netlist(), env->get_atom_netlist());
    EXPECT_EQ(design->get_krb_atom_node(pad->get_id()), pad);
    EXPECT_EQ(marku->netlist_utils()->get_atom(pad->get_id()), pad);
    // An id that is not in use gives null, and so does a negative one.
    EXPECT_EQ(marku->netlist_utils()->get_atom(pad->get_id() + 1000), nullptr);
    EXPECT_EQ(marku->netlist_utils()->get_atom(-1), nullptr);

    // The first pad site of the I/O column.
    const MOLP_PLACE_INFO* place = env->get_device()->get_place_info();
    const unsigned gid = place->get_global_id(0, 0, 0, 0);
    // Without a legal site the comparison at the end could hold for the wrong reason, so the test
    // stops here.
    ASSERT_NE(gid, MOLP_ILLEGAL_GID);
    // Looked up before locking, to show that the constraint found afterwards comes from the lock.
    EXPECT_FALSE(design->get_atom_location_constraint(pad->get_id()).has_source(CONSTRAINT_SOURCE_PERIPHERY_LOCK));
    EXPECT_TRUE(marku->location_constraints()->try_lock_atom_to_gid(pad, gid));
    const BOXAL_LOCATION_CONSTRAINT& lc = design->get_atom_location_constraint(pad->get_id());
    ASSERT_TRUE(lc.has_locked_constraint(CONSTRAINT_SOURCE_PERIPHERY_LOCK));
    const BOXAL_LOCKED_CONSTRAINT locked = lc.get_locked_constraint(CONSTRAINT_SOURCE_PERIPHERY_LOCK);
    // The constraint stores x, y and sub-location instead of the global id, so the coordinates are
    // turned back into an id and must give the site that was locked.
    EXPECT_EQ(place->get_global_id(0, locked.get_x(), locked.get_y(), locked.get_sub_location()), gid);
    holma_shutdown_fitter();
}

// On a pipelining part the registers feeding a logic cell's carry input go
// to the pipelining mode, unless they are pipelining registers already; a
// register feeding another input keeps its mode, and another part forces
// nothing.
TEST(HolmaMain, CarryChainRegistersAreForcedToThePipeliningMode)
{
    // The mode the atoms start with; a register that is forced ends up at 401 instead.
    constexpr int ORDINARY = 392;
    for (const char* part : {"KVS10P", "KVS10"}) {
        SCOPED_TRACE(part);
        FIT_FIXTURE f(HUB_SETUP().on_part(part));
        // Comes before initialisation so that the second part does not inherit process-wide marks
        // from the first.
        holma_reset_process_state_for_test();
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        // Initialisation runs the forcing itself. On the pipelining part it finds no carry chain
        // register yet and says so; on the other part the message does not appear at all.
        EXPECT_EQ(f.debug_lines_with("HOLMA: Forced 0 carry chain registers to UTPL mode").size(),
                  std::string(part) == "KVS10P" ? 1u : 0u);
        GANDE_ENV* env = GANDE_ENV::get_env();
        // Makes an atom with the ordinary mode and one named output, registered or combinational
        // by type, and only then inserts it into the design, so that the design sees it complete.
        const auto add = [&](KRB_ATOM_TYPE type, const std::string& name) {
            auto* atom = new KRB_ATOM_NODE(type);
            env->get_atom_netlist()->add_node(atom, true);
            atom->set_instance_name(name);
            atom->set_mode(ORDINARY);
            if (atom->is_ff()) atom->create_oterm_by_type(DB_REG_OUT)->set_instance_name(name);
            else atom->create_oterm_by_type(DB_COMB_OUT)->set_instance_name(name);
            env->get_design()->insert_atom(atom, false);
            return atom;
        };
        KRB_ATOM_NODE* carry = add(KRB_ATOM_KORVEL_FF_ENUM, "carry_reg");
        KRB_ATOM_NODE* marked = add(KRB_ATOM_KORVEL_FF_ENUM, "marked_reg");
        KRB_ATOM_NODE* data = add(KRB_ATOM_KORVEL_FF_ENUM, "data_reg");
        marked->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        KRB_ATOM_NODE* first = add(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "first~comb");
        KRB_ATOM_NODE* second = add(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "second~comb");
        // The first cell takes one register on its carry input and another on a data input, which
        // shows that the input decides. The marked register also drives a carry input, on a second
        // cell, so only its mark can exempt it.
        carry->get_output_term_by_type(DB_REG_OUT)->insert_fanout(first->create_iterm_by_type(DB_CARRY_IN));
        data->get_output_term_by_type(DB_REG_OUT)->insert_fanout(first->create_iterm_by_type(DB_DATA_A));
        marked->get_output_term_by_type(DB_REG_OUT)->insert_fanout(second->create_iterm_by_type(DB_CARRY_IN));
        const bool pipelining = std::string(part) == "KVS10P";
        // Just one of the three registers qualifies on the pipelining part: the second is marked
        // already and the third feeds no carry input.
        EXPECT_EQ(holma_force_carry_chain_registers_to_utpl_mode(env), pipelining ? 1 : 0);
        EXPECT_EQ(carry->get_mode(), pipelining ? 401 : ORDINARY);
        EXPECT_EQ(marked->get_mode(), ORDINARY);
        EXPECT_EQ(data->get_mode(), ORDINARY);
        EXPECT_EQ(f.debug_lines_with("HOLMA: Forced 1 carry chain registers to UTPL mode").size(), pipelining ? 1u : 0u);
        holma_shutdown_fitter();
        // Leaves the process as a later test expects it, whichever part ran last.
        holma_reset_process_state_for_test();
    }
}
