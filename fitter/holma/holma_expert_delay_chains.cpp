// The stage runner's delay-chain steps.
#include "fitter/holma/holma_expert.h"

#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_yust/yust_utility.h"

namespace {

// Runs the steps in order on one operation, stopping at the first failure.
bool run_steps(GANDE_ENV* env, std::initializer_list<HOLMA_DELAY_CHAIN_OP::DELAY_CHAIN_STEP> steps)
{
    HOLMA_DELAY_CHAIN_OP op(env);
    for (HOLMA_DELAY_CHAIN_OP::DELAY_CHAIN_STEP step : steps)
        if (!op.work(step)) return false;
    return true;
}

} // namespace

bool HOLMA_EXPERT::prepare_delay_chains()
{
    // The chains belong to a device; a compile without one has none.
    if (YUST_UTILITY::get_current_device() == nullptr) return true;
    if (!run_steps(m_env, {HOLMA_DELAY_CHAIN_OP::READ_USER_SETTINGS_QUIET, HOLMA_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_ITSELF})) {
        holma_debug_printf("Delay chain preparation failed");
        return false;
    }
    return true;
}

bool HOLMA_EXPERT::process_delay_chains()
{
    GEN_PROFILER bin("HOLMA", "Process delay chains (2)");
    if (YUST_UTILITY::get_current_device() == nullptr) return true;
    // Early placement and placement both pre-process the netlist: the
    // users' settings are read, repaired and warned about once per fit.
    if (m_delay_chains_processed) return true;
    m_delay_chains_processed =
        run_steps(m_env, {HOLMA_DELAY_CHAIN_OP::READ_USER_SETTINGS, HOLMA_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_ITSELF,
                          HOLMA_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_OTHERS});
    return m_delay_chains_processed;
}
