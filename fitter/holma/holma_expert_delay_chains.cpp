// The stage runner's delay-chain steps.
#include "fitter/holma/holma_expert.h"

#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "periph_hssi/hssi_tx_deskew_op.h"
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

constexpr int DESKEW_FAMILY_25 = 25;
constexpr int DESKEW_FAMILY_45 = 45;

void run_tx_deskew(GANDE_ENV* env)
{
    static const bool mz_deskew = cfg_is_on("holma_enable_hssi_mz_tx_deskew_op_post_zud", true);
    const int family = env->get_base_family_code();
    if (family == DESKEW_FAMILY_25) return;
    if (family == DESKEW_FAMILY_45) {
        HSSI_KZ_TX_DESKEW_OP op(env->get_chip_db_entry(), env->get_atom_netlist());
        if (op.init()) op.work();
        return;
    }
    if (!mz_deskew) return;
    HSSI_MZ_TX_DESKEW_OP op(env->get_atom_netlist());
    if (!op.init()) return;
    env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
                                                static_cast<dat_timing_models>(6), false, false, false, false, nullptr,
                                                false, false);
    op.work();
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
    if (!m_delay_chains_processed)
        m_delay_chains_processed =
            run_steps(m_env, {HOLMA_DELAY_CHAIN_OP::READ_USER_SETTINGS, HOLMA_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_ITSELF,
                              HOLMA_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_OTHERS});
    // The PLLs' delay chains wait for the periphery's final place (after
    // late placement). The transceivers' transmit channels are lined up
    // here; their results are not used.
    if (m_delay_chains_processed && m_env->muv_is_on()) run_tx_deskew(m_env);
    return m_delay_chains_processed;
}
