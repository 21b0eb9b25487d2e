/*
 * Chains the register-packing stage together from static functions that hold no object state and
 * report success as a bool. do_packing is the spine: a combined on/off switch, a skip test over
 * the partitions, then hook, user packing and opportunistic packing. User packing first scans the
 * atom netlist for registers tied down by constraints and usually returns early when it finds
 * none. The one value kept between calls is the cached switch, so a configuration change after the
 * first call has no effect until that cache is reset.
 */
#include "fitter/holma/holma_register_packer.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_vosk/vosk_register_packer.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "periph_jov/jov_periph_flow.h"
#include "vlg_dev/dev_family_manager.h"

#include <optional>

namespace {

constexpr const char* REGPACK_SOURCE = "fitter/holma/holma_register_packer";
constexpr const char* REGPACK_TAG = "Prefit - Regpack";
constexpr int REGPACK_USER_SOURCE = 9;
constexpr int POST_FIT_ATOM_BIT = 46;

// An empty optional means the switches have not been read yet, which a plain bool could not tell
// apart from "off".
std::optional<bool>& packing_enabled()
{
    static std::optional<bool> enabled;
    return enabled;
}

} // namespace

void HOLMA_REGISTER_PACKER::reset_for_test()
{
    packing_enabled().reset();
}

bool HOLMA_REGISTER_PACKER::do_packing(GANDE_ENV* env)
{
    if (!packing_enabled().has_value())
        packing_enabled() = cfg_is_on("holma_enable_regpack", true) && cfg_is_on("holma_enable_all_prefit_ops", true);
    if (!*packing_enabled()) return true;
    // Every partition preserved: nothing to pack.
    if (QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions()) return true;

    bool result = JOV_PERIPH_FLOW::pre_regpack();
    if (result) {
        result = do_user_register_packing(env);
        if (result) result = do_opportunistic_register_packing(env);
    }
    // Stands before the test of the result so that a failed pre-packing hook or a failed packing
    // pass releases the packer's data too.
    VOSK_FF_REGISTER_PACKER_OP::free_permanent_data();
    if (!result) return false;
    return JOV_PERIPH_FLOW::post_regpack();
}

bool HOLMA_REGISTER_PACKER::do_packing_with_j4h4(GANDE_ENV* env)
{
    // do_packing also answers true when packing is switched off or skipped, so the prefit step
    // still runs in those cases.
    return do_packing(env) && env->run_j4h4_prefit();
}

bool HOLMA_REGISTER_PACKER::do_user_register_packing(GANDE_ENV* env)
{
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", REGPACK_SOURCE);
    GEN_PROFILER bin("HOLMA", "Register Packing (User)", REGPACK_TAG);
    DEV_FAMILY_MANAGER family_mgr;
    if (family_mgr.test_trait_of(GANDE_ENV::get_env()->get_base_family_code(),
                                 DEV_FAMILY_TRAIT_HAS_TECHNOLOGY_MIGRATION_SUPPORT))
        HOLMA_INTERNAL_ERROR("!family_mgr.test_trait_of(GANDE_ENV::get_env()->get_base_family_code(), "
                             "DEV_FAMILY_TRAIT_HAS_TECHNOLOGY_MIGRATION_SUPPORT)",
                             REGPACK_SOURCE);
    // With no constrained register there is no user packing to do. Returning true, not false, lets
    // do_packing go on to the opportunistic pass.
    if (!check_for_user_locked_ffs(env) && cfg_is_on("holma_allow_early_exit_skip_of_user_regpack", true)) return true;
    {
        GEN_PROFILER sweep("HOLMA", "Sweep inverters and wire LUTs at packable boundaries");
        VOSK_RP_UTIL::sweep_inverters_and_wire_luts_at_packable_boundaries(env);
    }
    bool result = VOSK_FF_REGISTER_PACKER_OP(env).initialize_and_sweep_netlist();
    if (result) result = VOSK_FF_REGISTER_PACKER_OP(env).pack_registers_due_to_location_assignments();
    return result;
}

bool HOLMA_REGISTER_PACKER::do_opportunistic_register_packing(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "Register Packing (Opportunistic)", REGPACK_TAG);
    return VOSK_FF_REGISTER_PACKER_OP(env).pack_registers_opportunistically();
}

// Stops at the first register that qualifies; a missing netlist counts as having none.
bool HOLMA_REGISTER_PACKER::check_for_user_locked_ffs(GANDE_ENV* env)
{
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) return false;
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        const KRB_ATOM_NODE* atom = *it;
        if (!atom->is_ff()) continue;
        // The legality test comes first because && then keeps test_bit away from atoms for which
        // this bit is not legal.
        if (atom->bit_is_legal(POST_FIT_ATOM_BIT) && atom->test_bit(POST_FIT_ATOM_BIT)) continue;
        const BOXAL_LOCATION_CONSTRAINT& c = env->get_design()->get_atom_location_constraint(atom->get_id());
        if (c.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) || c.has_floating_constraint(REGPACK_USER_SOURCE))
            return true;
    }
    return false;
}
