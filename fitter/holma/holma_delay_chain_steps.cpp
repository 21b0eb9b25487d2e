// The delay-chain steps the flow runs, and the exported entry point of the
// automatic optimisation.
#include "fitter/holma/holma_delay_chain_op.h"

#include "fitter/holma/holma_auto_delay_chain_op.h"

#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

#include <atomic>

namespace {

constexpr const char* DCW_SOURCE = "fitter/holma/holma_delay_chain_op";
constexpr const char* BIN = "Delay Chain Operations";
constexpr int KORVEL_FAMILY = 45;

// Read once per process (tests read it again after the reset entry).
std::atomic<int> s_g10_io_delay_chain{-1};

// The cached state is -1 until the first call and 0 or 1 afterwards, so the configuration is
// looked up while the value is negative and the switch counts as on when it is not set. A change
// of the setting later in the process has no effect until the reset entry puts -1 back.
bool g10_io_delay_chain_enabled()
{
    int state = s_g10_io_delay_chain.load();
    if (state < 0) {
        state = cfg_is_on("enable_g10_io_delay_chain", true) ? 1 : 0;
        s_g10_io_delay_chain = state;
    }
    return state == 1;
}

std::atomic<bool> s_banner_printed{false};

// The Korvel family keeps its I/O delay chains as the periphery set them
// while the switch is off: every step succeeds at once.
bool family_gate_skips(int family, int line)
{
    // The family is compared first, so a device of another family never looks up the switch.
    if (family != KORVEL_FAMILY || g10_io_delay_chain_enabled()) return false;
    // exchange returns the old value, so one caller sees false and prints the banner even when
    // several threads arrive together.
    if (!s_banner_printed.exchange(true)) {
        holma_debug_printf("****** HACK WARNING ******");
        holma_debug_printf("\t%s(%d) contains a hack by %s and is tracked by case %d", DCW_SOURCE, line,
                           "the delay-chain owner", 222343);
        holma_debug_printf("\tDescription: %s.", "Korvel Delay Chain Support");
        holma_debug_printf("**** END HACK WARNING ****");
    }
    return true;
}

} // namespace

// Both values go back together: the next gate call looks the switch up again and may print the
// banner again.
void holma_reset_delay_chain_banner_for_test()
{
    s_banner_printed = false;
    s_g10_io_delay_chain = -1;
}

// Runs one step and returns its verdict. The profile bin is opened and closed by hand, so a new
// way out of this method has to close it as well.
bool HOLMA_DELAY_CHAIN_OP::work(DELAY_CHAIN_STEP step)
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", BIN, 2147483647, nullptr);
    // __LINE__ is taken here and not in the helper, so the banner names the place that was
    // skipped.
    if (family_gate_skips(m_family, __LINE__)) {
        GEN_PROFILE_BINS::close(BIN);
        return true;
    }
    // The test relies on these two being the lowest and highest steps; one added outside them
    // would be refused here. The bin is closed first because the error leaves the method.
    if (step < READ_USER_SETTINGS_QUIET || step > DUMP_ATOMS) {
        GEN_PROFILE_BINS::close(BIN);
        HOLMA_INTERNAL_ERROR("Delay Chain step not defined", DCW_SOURCE);
    }
    // Steps that give no verdict, such as the atom dump or an automatic step on a device without
    // the feature, keep this true and count as a success.
    bool result = true;
    switch (step) {
    case READ_USER_SETTINGS_QUIET:
    case READ_USER_SETTINGS:
        holma_debug_printf("        performing:  Read User Info........");
        // Both read steps share this call; the argument is true for READ_USER_SETTINGS and false
        // for the quiet one.
        result = read_user_setting(step == READ_USER_SETTINGS);
        break;
    case VALIDATE_CHAIN_TO_ITSELF:
        result = validate_chain_to_itself(false);
        holma_debug_printf("        performing:  Validate Chain Info........");
        break;
    case VALIDATE_CHAIN_TO_OTHERS:
        result = validate_chain_to_others(false);
        holma_debug_printf("        performing:  Validate to Other Assignments........");
        break;
    case NETLIST_FLOW_LEGALITY_CHECK:
        holma_debug_printf("        performing:  Netlist Flow Legality Check........");
        result = do_netlist_flow_legality_check();
        break;
    case AUTO_DELAY_CHAIN:
        if (dev_bool(DEV_BASIC_INFO_BOOL_HAS_AUTO_DELAY_CHAIN)) {
            // The optimiser is handed this operation, so the vector is set up before the optimiser
            // exists.
            init_bool_atom_is_dqs_vec();
            HOLMA_AUTO_DELAY_CHAIN_OP optimiser(m_env, this);
            result = optimiser.work_new();
        }
        break;
    case RESOLVE_USING_ESTIMATE_TIMING:
        if (dev_bool(DEV_BASIC_INFO_BOOL_HAS_AUTO_DELAY_CHAIN)) result = resolve_using_estimate_timing();
        break;
    case DUMP_ATOMS: dump_atoms(); break;
    default: break;
    }
    // Messages are posted whether the step succeeded or failed, before the result goes to the
    // debug output.
    m_msgr->post();
    holma_debug_printf(result ? "            * SUCCESS *" : "            !!!FAILED!!!");
    GEN_PROFILE_BINS::close(BIN);
    return result;
}

bool holma_auto_delay_chain_work(GANDE_ENV* env)
{
    HOLMA_DELAY_CHAIN_OP op(env);
    return op.run_auto_delay_chain_entry();
}

// Does the same work as the AUTO_DELAY_CHAIN case of work, without a step to check. A change to
// the gate, the set-up or the reporting in one belongs in the other too.
bool HOLMA_DELAY_CHAIN_OP::run_auto_delay_chain_entry()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", BIN, 2147483647, nullptr);
    if (family_gate_skips(m_family, __LINE__)) {
        GEN_PROFILE_BINS::close(BIN);
        return true;
    }
    bool result = true;
    if (dev_bool(DEV_BASIC_INFO_BOOL_HAS_AUTO_DELAY_CHAIN)) {
        init_bool_atom_is_dqs_vec();
        HOLMA_AUTO_DELAY_CHAIN_OP optimiser(m_env, this);
        result = optimiser.work_new();
    }
    m_msgr->post();
    holma_debug_printf(result ? "            * SUCCESS *" : "            !!!FAILED!!!");
    GEN_PROFILE_BINS::close(BIN);
    return result;
}

bool holma_run_auto_delay_chain_after_routing(GANDE_ENV* env)
{
    // Without a current device there are no chains to optimise, so the answer is success before an
    // operation is built.
    if (YUST_UTILITY::get_current_device() == nullptr) return true;
    HOLMA_DELAY_CHAIN_OP op(env);
    return op.work(HOLMA_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN);
}
