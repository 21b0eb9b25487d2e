#include "fitter/gande/gande_periphery_flow.h"

#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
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
    if (MARKU_ENV* marku = MARKU_ENV::get()) {
        m_amu = m_env->create_atom_mod_utility_for_algorithm(GANDE_PERIPHERY_FLOW_ALGORITHM, m_report_table);
        marku->set_amu(m_amu);
    }
    // The family's periphery modules (BOSK::create_modules) are not made
    // yet: the generation-6 I/O module cannot place the example parts' I/O.
}

GANDE_PERIPHERY_FLOW::~GANDE_PERIPHERY_FLOW()
{
    if (MARKU_ENV* marku = MARKU_ENV::get())
        if (marku->get_amu() == m_amu) marku->set_amu(nullptr);
    delete m_amu;
    delete m_report_table;
}

void GANDE_PERIPHERY_FLOW::flush_atom_mod_report()
{
    if (m_report_table != nullptr) m_report_table->flush();
}
