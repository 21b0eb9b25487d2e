/*
 * Keeps the slacks of periphery/core transfers and answers the questions that surround their
 * estimation. Slacks enter one at a time through the record method, which picks the maps by
 * direction and narrows that direction's general window as it goes. The remaining functions hold
 * no state of their own: they decide from configuration and assignments whether estimation runs,
 * convert delays, and turn two timing models into hold scaling factors.
 */
#include "fitter/holma/holma_periphery_to_core_placement_slack.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_gou_data/gou_timing_model.h"

#include <algorithm>
#include <array>

bool HOLMA_P2C_TRANSFER_SLACKS::record(HOLMA_P2C_DIRECTION direction, HOLMA_P2C_ANALYSIS analysis,
                                       const HOLMA_P2C_TRANSFER_KEY& key, int slack)
{
    const bool p2c = direction == HOLMA_P2C_DIRECTION::P2C;
    HOLMA_P2C_TRANSFER_INT_MAP& setup = p2c ? m_nodes_p2c_setup_slack_map : m_nodes_c2p_setup_slack_map;
    HOLMA_P2C_TRANSFER_INT_MAP& required = p2c ? m_nodes_repuired_p2c_min_delay_map : m_nodes_repuired_c2p_min_delay_map;
    // Both maps lose the key, whichever analysis delivered the slack, so a transfer never keeps a
    // setup slack without a valid hold answer or the reverse. The general window is not
    // recomputed: what an earlier in-range slack of this key did to it stays.
    if (!in_range(slack)) {
        setup.erase(key);
        required.erase(key);
        return false;
    }
    if (analysis == HOLMA_P2C_ANALYSIS::SETUP) {
        setup[key] = slack;
        int& general = p2c ? m_p2c_general_max_slack : m_c2p_general_max_slack;
        if (slack < general) general = slack;
        return true;
    }
    // Only a negative hold slack asks for extra delay: -120 records a required minimum of 120 ps,
    // while +30 records 0. The range check above also keeps the negation from overflowing.
    const int min_delay = slack < 0 ? -slack : 0;
    required[key] = min_delay;
    int& general = p2c ? m_p2c_general_min_delay : m_c2p_general_min_delay;
    if (min_delay > general) general = min_delay;
    return true;
}

void HOLMA_P2C_TRANSFER_SLACKS::print_general_windows() const
{
    holma_debug_printf("P2C: GENERAL WINDOW (%d -> %d)", m_p2c_general_min_delay, m_p2c_general_max_slack);
    holma_debug_printf("C2P: GENERAL WINDOW (%d -> %d)", m_c2p_general_min_delay, m_c2p_general_max_slack);
}

int holma_p2c_scaled_hold_delay(int average_delay, float scaling_factor)
{
    return static_cast<int>(static_cast<float>(average_delay) * scaling_factor);
}

float holma_p2c_delay_ps_to_seconds(int delay)
{
    // The sentinel must be tested before the multiplication, which would otherwise turn it into an
    // ordinary time of about -0.002 seconds.
    if (delay == -2147483647) return -3e38f;
    return static_cast<float>(delay) * 1e-12f;
}

namespace {

constexpr int HPS_FAMILY_MIRADONTE = 47;
constexpr int HPS_TRANSFER_OPTIMIZATION_VARIABLE = 787;

bool HPS_optimises_transfers(const ZAL_INSTANCE_NAME* name)
{
    const auto* option =
        name != nullptr ? ZAL_DERIVED_OPTION<6, 0>::get_single_option(name, HPS_TRANSFER_OPTIMIZATION_VARIABLE, true)
                        : nullptr;
    if (option == nullptr) return false;
    const int value = option->get_value();
    if (value != 2 && value != 52) return false;
    // Honoured here: the top instance's setting reaches no atom, so the
    // report of ignored assignments would otherwise list it.
    if (ZAL_ASSIGNMENT* assignment = option->get_assignment()) assignment->set_visited(true);
    return true;
}

} // namespace

bool holma_p2c_should_perform_slack_estimation(const GANDE_ENV* env)
{
    if (env == nullptr || static_cast<int>(env->get_base_family_code()) != HPS_FAMILY_MIRADONTE) return false;
    // The tests run from cheap to costly: the configuration switch, then the top instance, and the
    // walk over the whole netlist only when both say no. That walk ends at the first atom that
    // asks for optimisation.
    if (cfg_is_on("holma_p2c_perform_slack_estimation", false)) return true;
    const CMP_FACADE* cmp = env->get_cmp();
    const ZAL_NAMESPACE* top = cmp != nullptr ? cmp->get_cap_inst() : nullptr;
    if (top != nullptr && HPS_optimises_transfers(top->get_root())) return true;
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) return false;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (HPS_optimises_transfers(atom->get_instance_name())) return true;
    return false;
}

bool holma_p2c_disallows_partial_placement(bool perform_slack_estimation)
{
    return cfg_is_on("holma_disallow_partial_p2c_placement", perform_slack_estimation);
}

HOLMA_P2C_HOLD_FACTORS HOLMA_P2C_HOLD_FACTORS::compute(const GOU_TIMING_MODEL& default_model,
                                                       const GOU_TIMING_MODEL& fast_model, bool verbose)
{
    constexpr int LOCAL = 0, GLOBAL = 1;
    const std::array<float, 4> local = default_model.get_hold_scaling_factors(fast_model, 1, LOCAL, 0);
    const std::array<float, 4> global = default_model.get_hold_scaling_factors(fast_model, 1, GLOBAL, 0);
    if (verbose) {
        holma_debug_printf("p2c hold local scaling factor: %g(min_rise), %g(min_fall)", double(local[0]),
                           double(local[1]));
        holma_debug_printf("p2c hold global scaling factor: %g(min_rise), %g(min_fall)", double(global[0]),
                           double(global[1]));
    }
    HOLMA_P2C_HOLD_FACTORS factors;
    // Entries 0 and 1 are the minimum rise and fall factors, 2 and 3 the maximum ones. Global
    // answers of 0.5, 0.6, 0.8 and 0.7 give 0.5 and 0.8, the widest spread of the four.
    factors.global_min = std::min(global[0], global[1]);
    factors.global_max = std::max(global[2], global[3]);
    return factors;
}
