/*
 * Runs the outside netlist check on the hub's netlist, follows it with the LUTRAM checks where the
 * family has them, and returns the combined verdict. A failure raises no error here, so the caller
 * must act on the returned value.
 */
#include "fitter/holma/holma_prefit_netlist_check_op.h"

#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_vosk/vosk_netlist_check_op.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "vlg_dev/dev_family_manager.h"

HOLMA_PREFIT_NETLIST_CHECK_OP::HOLMA_PREFIT_NETLIST_CHECK_OP(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) HOLMA_INTERNAL_ERROR("m_env!=0", "fitter/holma/holma_prefit_netlist_check_op");
}

bool HOLMA_PREFIT_NETLIST_CHECK_OP::work()
{
    holma_debug_printf("HOLMA_PREFIT_NETLIST_CHECK_OP: Starting...");
    bool ok = VOSK_NETLIST_CHECK_OP(m_env).netlist_is_ok();
    // The LUTRAM checks run only when the first check passed and the family has trait 150. A
    // netlist that already failed therefore gets no LUTRAM result.
    if (ok && DEV_FAMILY_MANAGER().test_trait_of(m_env->get_internal_family_code(),
                                                 static_cast<DEV_FAMILY_TRAIT_ENUM>(150)))
        ok = VOSK_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks();
    if (ok) {
        holma_debug_printf("HOLMA_PREFIT_NETLIST_CHECK_OP: Netlist is OK.");
    } else {
        holma_debug_printf("HOLMA_PREFIT_NETLIST_CHECK_OP: Netlist is broken.");
        holma_debug_printf("HOLMA_PREFIT_NETLIST_CHECK_OP: We can rebuild it. We have the technology.");
        holma_debug_printf("Netlist consistency check failed.");
    }
    holma_debug_printf("HOLMA_PREFIT_NETLIST_CHECK_OP: Done.");
    return ok;
}
