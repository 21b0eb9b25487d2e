#include "fitter/gande/gande_periphery_flow.h"

#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_marku_netlist_utils.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "periph_bosk/bosk.h"
#include "periph_jov/jov_env.h"
#include "periph_marku/marku_env.h"

namespace {

// The periphery flow's algorithm in the atom-modification records.
constexpr int GANDE_PERIPHERY_FLOW_ALGORITHM = 2;

} // namespace

GANDE_PERIPHERY_FLOW::GANDE_PERIPHERY_FLOW()
{
    m_env = GANDE_ENV::get_env();
    if (m_env == nullptr) return;
    m_report_table = new GANDE_KUB_TABLE(m_env);
    // The partial-reconfiguration utility lives as long as the flow.
    GANDE_TOV_PR_UTILITY* pr_utility = GANDE_TOV_PR_UTILITY::get_new_instance();
    if (MARKU_ENV* marku = MARKU_ENV::get()) {
        marku->set_tov_pr_utility(pr_utility);
        m_amu = m_env->create_atom_mod_utility_for_algorithm(GANDE_PERIPHERY_FLOW_ALGORITHM, m_report_table);
        // Atoms the periphery makes or removes reach the design, and the
        // report, as the utility reports them.
        m_amu->set_report_changes(true);
        marku->set_amu(m_amu);
        m_netlist_utils = new GANDE_MARKU_NETLIST_UTILS_IMPL(m_env);
        marku->set_netlist_utils(m_netlist_utils);
        m_location_constraints = new GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL(m_env, m_netlist_utils);
        marku->set_location_constraints(m_location_constraints);
    }
    // The device family's periphery modules join the periphery clock
    // environment, which owns them until the compile ends.
    if (JOV_ENV::exists()) BOSK::create_modules(m_env->get_internal_family_code());
}

GANDE_PERIPHERY_FLOW::~GANDE_PERIPHERY_FLOW()
{
    if (MARKU_ENV* marku = MARKU_ENV::get()) {
        if (marku->get_amu() == m_amu) marku->set_amu(nullptr);
        if (marku->netlist_utils() == m_netlist_utils) marku->set_netlist_utils(nullptr);
        if (marku->location_constraints() == m_location_constraints) marku->set_location_constraints(nullptr);
        if (marku->get_tov_pr_utility() == GANDE_TOV_PR_UTILITY::get_existing_instance())
            marku->set_tov_pr_utility(nullptr);
    }
    if (m_env != nullptr) GANDE_TOV_PR_UTILITY::destroy_instance();
    delete m_amu;
    delete m_location_constraints;
    delete m_netlist_utils;
    delete m_report_table;
}

void GANDE_PERIPHERY_FLOW::flush_atom_mod_report()
{
    if (m_report_table != nullptr) m_report_table->flush();
}
