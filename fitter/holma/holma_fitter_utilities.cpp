/*
 * Builds the set of helper objects a fit depends on, hands most of them to the libraries that use
 * them, and takes them down again at the end. Creation first checks the hub and gives the
 * libraries their environment, then makes each helper and installs it through a static setter. The
 * libraries hold the pointers, but this code owns the objects: deletion fetches most of them back
 * through the matching getter, while three are also kept in static variables here. Deletion starts
 * with the placer facade, clears the environment only after the helpers are gone, and ends with a
 * check that the placer library holds nothing more. A helper added to creation therefore needs its
 * counterpart in deletion.
 */
#include "fitter/holma/holma_fitter_utilities.h"

#include "comp_zof_facade/cmp_facade.h"
#include "fitter/gande/gande_atom_dup_utility.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_lut_ram_conversion_util.h"
#include "fitter/gande/gande_lut_ram_utility.h"
#include "fitter/gande/gande_pdc_utility.h"
#include "fitter/gande/gande_register_packing_hints_for_vpr.h"
#include "fitter/holma/holma_clkgate_fanout_rewirer.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_lcell_atom_util.h"
#include "fitter/holma/holma_ram_enable_conversion_util.h"
#include "fitter/holma/holma_register_packer_op_interface.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_timing.h"
#include "fitter_boxal/boxal_utilities.h"
#include "fitter_boxal/boxal_vpr_facade.h"
#include "fitter_vosk/vosk_atom_dup_utility.h"
#include "fitter_vosk/vosk_device_factory.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "fitter_ziq/ziq_periphery_placement_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"

namespace {

constexpr const char* HOLMA_FITTER_UTILITIES_SOURCE = "fitter/holma/holma_main";

// These three are owned here and reset to null on deletion, so the getters at the end of the file
// return null before creation and after deletion.
HOLMA_LCELL_ATOM_UTIL* s_lcell_atom_util = nullptr;
HOLMA_REGISTER_PACKER_OP_INTERFACE* s_register_packer_op_interface = nullptr;
GANDE_PERIPHERY_FLOW* s_periphery_placement_util = nullptr;

void created(const char* name)
{
    holma_debug_printf("Created fitter utility %s", name);
}

// Deletes a helper registered with the placer library and clears the
// registration.
template <typename T>
void delete_registered(const char* name, T* (*get)(), void (*set)(T*))
{
    // The library's own slot is read, so whatever is registered at this moment gets deleted, and
    // an empty slot is skipped without a debug line. The delete goes through T, so T needs a
    // virtual destructor wherever the installed object is of a derived class.
    T* util = get();
    if (util == nullptr) return;
    delete util;
    set(nullptr);
    holma_debug_printf("Deleted fitter utility %s", name);
}

} // namespace

void holma_create_fitter_utilities(CMP_FACADE* cmp)
{
    // Lives until the function returns, so the profile covers the creation of all the helpers.
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::Create fitter utilities", "Prefit - Other");
    GANDE_ENV* env = GANDE_ENV::get_env();
    // Both checks must come before the family is read, since that goes through env and its
    // compiler facade.
    if (env == nullptr) HOLMA_INTERNAL_ERROR("GANDE_ENV::get_env() != NULL", HOLMA_FITTER_UTILITIES_SOURCE);
    if (env->get_cmp() == nullptr) HOLMA_INTERNAL_ERROR("GANDE_ENV::get_env()->get_cmp() != NULL", HOLMA_FITTER_UTILITIES_SOURCE);
    // Read from the hub's compiler facade, not from the cmp argument, which goes only to the
    // placer library.
    const DEV_FAMILY_ENUM family = env->get_cmp()->get_family();
    BOXAL_ENV::set_cmp_facade(cmp);
    // The facade and the hub are set before the first helper is made; deletion clears them in turn
    // after the last helper is gone.
    vosk_bin_set_env(env);

    GANDE_ENV::set_atom_dup_util(new VOSK_ATOM_DUP_UTILITY());
    created("VOSK_ATOM_DUP_UTILITY");
    GANDE_ENV::set_lut_ram_conversion_util(new VOSK_LUT_RAM_CONVERSION_UTIL(env));
    created("VOSK_LUT_RAM_CONVERSION_UTIL");
    BOXAL_ENV::set_delay_chain_util(new VOSK_DELAY_CHAIN_UTIL_BODY(family));
    created("VOSK_DELAY_CHAIN_UTIL_BODY");
    // Registered with no library; other code reaches it through holma_get_lcell_atom_util.
    s_lcell_atom_util = new HOLMA_LCELL_ATOM_UTIL();
    created("HOLMA_LCELL_ATOM_UTIL");
    s_register_packer_op_interface = new HOLMA_REGISTER_PACKER_OP_INTERFACE();
    // The packer operation keeps a second pointer to this object, so deletion has to clear both
    // the static variable and this registration.
    VOSK_FF_REGISTER_PACKER_OP::set_op_interface(s_register_packer_op_interface);
    created("HOLMA_REGISTER_PACKER_OP_INTERFACE");
    // No object is passed in here, unlike the calls around it, yet deletion fetches the facade
    // with get_vpr_facade and deletes it itself.
    BOXAL_ENV::set_vpr20k_facade();
    created("BOXAL_VPR_FACADE");
    BOXAL_ENV::set_boxal_ram_packer(new VOSK_RAM_PACKING_CHECK_BODY(env));
    created("VOSK_RAM_PACKING_CHECK_BODY");
    BOXAL_ENV::set_boxal_ram_merger(new VOSK_MZ_MERGE_RAM_OP_BODY(env, true));
    created("VOSK_MZ_MERGE_RAM_OP_BODY");
    BOXAL_ENV::set_boxal_clkbuf_fix_atom_netlist(new VOSK_CLKBUF_FIX_ATOM_NETLIST(env));
    created("VOSK_CLKBUF_FIX_ATOM_NETLIST");
    BOXAL_ENV::set_boxal_clkgate_fanout_rewirer(new HOLMA_CLKGATE_FANOUT_REWIRER(env));
    created("HOLMA_CLKGATE_FANOUT_REWIRER");
    BOXAL_ENV::set_boxal_gnd_lcell_manager(new VOSK_GND_LCELL_MANAGER(env));
    created("VOSK_GND_LCELL_MANAGER");
    BOXAL_ENV::set_boxal_device_migration_constraints_util(new VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY(env));
    created("VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY");
    // The argument is 0 when the setting is on and 6 when it is off or absent.
    GANDE_LUT_RAM_UTILITY::create_utility(
        cfg_is_on("fitter_enable_full_opportunistic_dout_regpack_for_lutram", false) ? 0 : 6);
    created("GANDE_LUT_RAM_UTILITY");
    // Deletion looks this one up and destroys it through VOSK_RAM_ENABLE_CONVERSION_UTIL, not
    // through the class named here.
    HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_utility();
    created("HOLMA_RAM_ENABLE_CONVERSION_UTIL");
    BOXAL_ENV::set_boxal_pdc_utility(new GANDE_PDC_UTILITY());
    created("GANDE_PDC_UTILITY");
    BOXAL_ENV::set_timing_hook(holma_create_timing_hook(env));
    created("HOLMA_TIMING_HOOK");
    s_periphery_placement_util = new ZIQ_PERIPHERY_PLACEMENT_UTIL();
    created("ZIQ_PERIPHERY_PLACEMENT_UTIL");
    // Hints the hub already has are kept, not replaced. New ones pass to the hub, which frees them
    // through free_register_packing_hints_for_vpr.
    if (env->get_register_packing_hints_for_vpr() == nullptr) {
        auto* gande_rp_hints = new GANDE_REGISTER_PACKING_HINTS_FOR_VPR();
        if (gande_rp_hints == nullptr) HOLMA_INTERNAL_ERROR("gande_rp_hints", HOLMA_FITTER_UTILITIES_SOURCE);
        env->set_register_packing_hints_for_vpr(gande_rp_hints);
        created("GANDE_REGISTER_PACKING_HINTS_FOR_VPR");
    }
}

void holma_delete_fitter_utilities()
{
    holma_debug_printf("Deleting all memory required to exist until the end of the fitter...");
    if (BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade()) {
        // The placer is unloaded through the facade, so this has to come before the delete. The
        // whole block runs first, while the helpers registered with the placer library still
        // exist.
        vpr->unload_placer();
        delete vpr;
        BOXAL_ENV::clear_vpr_facade();
        holma_debug_printf("Deleted fitter utility %s", "BOXAL_VPR_FACADE");
    }
    if (s_periphery_placement_util != nullptr) {
        delete s_periphery_placement_util;
        s_periphery_placement_util = nullptr;
        holma_debug_printf("Deleted fitter utility %s", "ZIQ_PERIPHERY_PLACEMENT_UTIL");
    }
    // Getter and setter must belong to the same slot: with a mismatched pair the deleted object
    // would stay registered. T is deduced from both, so the compiler rejects a pair of different
    // types.
    delete_registered("VOSK_RAM_PACKING_CHECK_BODY", &BOXAL_ENV::get_boxal_ram_packer,
                      &BOXAL_ENV::set_boxal_ram_packer);
    delete_registered("VOSK_MZ_MERGE_RAM_OP_BODY", &BOXAL_ENV::get_boxal_ram_merger, &BOXAL_ENV::set_boxal_ram_merger);
    delete_registered("VOSK_CLKBUF_FIX_ATOM_NETLIST", &BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist,
                      &BOXAL_ENV::set_boxal_clkbuf_fix_atom_netlist);
    delete_registered("HOLMA_CLKGATE_FANOUT_REWIRER", &BOXAL_ENV::get_boxal_clkgate_fanout_rewirer,
                      &BOXAL_ENV::set_boxal_clkgate_fanout_rewirer);
    delete_registered("VOSK_GND_LCELL_MANAGER", &BOXAL_ENV::get_boxal_gnd_lcell_manager,
                      &BOXAL_ENV::set_boxal_gnd_lcell_manager);
    delete_registered("VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY", &BOXAL_ENV::get_boxal_device_migration_constraints_util,
                      &BOXAL_ENV::set_boxal_device_migration_constraints_util);
    // This helper is a singleton with its own destroy function, so delete_registered does not fit.
    // The placer library's separate pointer to it is cleared by hand.
    if (GANDE_LUT_RAM_UTILITY::get_utility() != nullptr) {
        GANDE_LUT_RAM_UTILITY::destroy_utility();
        BOXAL_ENV::set_lut_ram_utility(nullptr);
        holma_debug_printf("Deleted fitter utility %s", "GANDE_LUT_RAM_UTILITY");
    }
    delete_registered("GANDE_PDC_UTILITY", &BOXAL_ENV::get_boxal_pdc_utility, &BOXAL_ENV::set_boxal_pdc_utility);
    delete_registered("HOLMA_TIMING_HOOK", &BOXAL_ENV::get_timing_hook, &BOXAL_ENV::set_timing_hook);
    if (GANDE_ATOM_DUP_UTILITY* dup = GANDE_ENV::get_atom_dup_util()) {
        delete dup;
        holma_debug_printf("Deleted fitter utility %s", "VOSK_ATOM_DUP_UTILITY");
    }
    if (s_lcell_atom_util != nullptr) {
        delete s_lcell_atom_util;
        s_lcell_atom_util = nullptr;
        holma_debug_printf("Deleted fitter utility %s", "HOLMA_LCELL_ATOM_UTIL");
    }
    if (GANDE_LUT_RAM_CONVERSION_UTIL* conversion = GANDE_ENV::get_lut_ram_conversion_util()) {
        delete conversion;
        holma_debug_printf("Deleted fitter utility %s", "VOSK_LUT_RAM_CONVERSION_UTIL");
    }
    // Same pattern as the LUT RAM utility: destroy the singleton, then clear the placer library's
    // pointer to it.
    if (VOSK_RAM_ENABLE_CONVERSION_UTIL::get_utility() != nullptr) {
        VOSK_RAM_ENABLE_CONVERSION_UTIL::destroy_utility();
        BOXAL_ENV::set_ram_enable_conversion_util(nullptr);
        holma_debug_printf("Deleted fitter utility %s", "HOLMA_RAM_ENABLE_CONVERSION_UTIL");
    }
    delete_registered("VOSK_DELAY_CHAIN_UTIL_BODY", &BOXAL_ENV::get_delay_chain_util, &BOXAL_ENV::set_delay_chain_util);
    // Creation in this file installs no device factory; this clears whatever function is
    // registered by now.
    GANDE_ENV::set_gande_device_factory_fn(nullptr);
    if (s_register_packer_op_interface != nullptr) {
        delete s_register_packer_op_interface;
        s_register_packer_op_interface = nullptr;
        VOSK_FF_REGISTER_PACKER_OP::set_op_interface(nullptr);
        holma_debug_printf("Deleted fitter utility %s", "HOLMA_REGISTER_PACKER_OP_INTERFACE");
    }
    // Only now, with the helpers deleted, do the libraries lose the hub and the compiler facade.
    vosk_bin_set_env(nullptr);
    BOXAL_ENV::set_cmp_facade(nullptr);
    // A missing hub is accepted here, whereas creation treats it as an internal error; there are
    // then no hints to free.
    if (GANDE_ENV* env = GANDE_ENV::get_env()) {
        gen_hack_warning(HOLMA_FITTER_UTILITIES_SOURCE, __LINE__, "the fitter team", 2, "Remove regpacking hints for VPR");
        if (env->get_register_packing_hints_for_vpr() != nullptr) env->free_register_packing_hints_for_vpr();
    }
    // Catches a helper that was installed in the placer library but has no matching deletion
    // above.
    if (BOXAL_ENV::has_allocated_interface_objects())
        HOLMA_INTERNAL_ERROR("!BOXAL_ENV::has_allocated_interface_objects()", HOLMA_FITTER_UTILITIES_SOURCE);
}

// This getter and the two below lend their pointers: the objects end with
// holma_delete_fitter_utilities, so callers must neither delete them nor keep them longer.
GANDE_PERIPHERY_FLOW* holma_get_periphery_placement_util()
{
    return s_periphery_placement_util;
}

HOLMA_LCELL_ATOM_UTIL* holma_get_lcell_atom_util()
{
    return s_lcell_atom_util;
}

HOLMA_REGISTER_PACKER_OP_INTERFACE* holma_get_register_packer_op_interface()
{
    return s_register_packer_op_interface;
}
