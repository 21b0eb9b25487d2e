// The fitter's periphery-to-core stage: on base families 47, 15 and 45 it
// runs the periphery-to-core transfer optimiser: UIB/ESRAM transfers first,
// then the constrained transfers; the stage's summary says what it did.
#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"
#include "fitter/holma/holma_periphery_to_core_placement.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_wapl/wapl_bundle.h"

#include <string>

namespace {

constexpr const char* HOLMA_EXPERT_P2C_SOURCE = "fitter/holma/holma_expert_p2c";

std::string& hp2c_stage_summary()
{
    static std::string summary;
    return summary;
}

} // namespace

const std::string& holma_p2c_stage_summary() { return hp2c_stage_summary(); }

HOLMA_P2C_STAGE_COUNTS holma_p2c_count_core_registers(const HOLMA_PERIPHERY_TO_CORE_PLACEMENT& optimiser,
                                                      const KRB_ATOM_NETLIST* netlist)
{
    HOLMA_P2C_STAGE_COUNTS counts;
    counts.used_route_nodes = static_cast<int>(optimiser.get_used_route_node_count());
    counts.pipelining_locations = static_cast<int>(optimiser.get_pipelining_register_locations().size());
    if (netlist == nullptr) return counts;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_ff() || HEP_ATOM_UTIL::must_be_in_periphery(atom)) continue;
        if (optimiser.is_p2c_core_register(atom)) ++counts.p2c_registers;
        if (optimiser.is_c2p_core_register(atom)) ++counts.c2p_registers;
    }
    return counts;
}

bool HOLMA_EXPERT::perform_p2c()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::perform_p2c", "VPR - Other");
    std::string& summary = hp2c_stage_summary();
    const int family = static_cast<int>(m_env->get_base_family_code());
    const bool family_ok =
        family == 47 || family == 15 || (family == 45 && cfg_is_on("holma_enable_p2c_for_g10", true));
    if (!family_ok) {
        summary = "skipped, base family " + std::to_string(family) + " has no periphery-core transfers";
        return true;
    }
    if (!cfg_is_on("holma_perform_p2c_c2p_auto", true)) {
        summary = "skipped, holma_perform_p2c_c2p_auto is off";
        return true;
    }
    if (holma_expert_detail::all_partitions_can_skip_fitter()) {
        summary = "skipped, every partition skips the fitter";
        return true;
    }
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("WAPL chip must be loaded before running p2c flow", HOLMA_EXPERT_P2C_SOURCE);
    // Only a family with the port-map director has port maps to build.
    if ((bundle->get_port_map_db() == nullptr || bundle->get_port_map_db()->empty()) &&
        m_env->get_j4h4_director() != nullptr) {
        holma_debug_printf("running j4h4 for p2c");
        m_env->run_j4h4_prefit();
    }
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(m_env);
    const HOLMA_P2C_STAGE_COUNTS counts = holma_p2c_count_core_registers(optimiser, m_env->get_atom_netlist());
    optimiser.optimize_uib_esram_c2p();
    const bool result = optimiser.optimize_periphery_core_transfers();
    int placed = 0, routed = 0;
    for (const auto* status : {&optimiser.p2c_register_status(), &optimiser.c2p_register_status()})
        for (const auto& [name, value] : *status) {
            if (value >= 1) ++placed;
            if (value == 2) ++routed;
        }
    summary = std::to_string(counts.p2c_registers) + " p2c and " + std::to_string(counts.c2p_registers) +
              " c2p core registers found; " + std::to_string(optimiser.p2c_report_rows().size()) + " p2c and " +
              std::to_string(optimiser.c2p_report_rows().size()) + " c2p transfers targeted, " +
              std::to_string(placed) + " registers placed, " + std::to_string(routed) + " of them routed";
    holma_debug_printf("periphery-to-core transfers: %s", summary.c_str());
    return result;
}
