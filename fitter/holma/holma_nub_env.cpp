/*
 * Gives the retiming module a view of the current compile and obtains that module's utility in
 * return. create_nub_utility copies the hub's pointers into the environment, loads the module
 * unless the process-wide handle already holds it, and passes the environment to the module's
 * factory. The handle outlives the environments and is dropped only by holma_release_nub_module.
 */
#include "fitter/holma/holma_nub_env.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_thr/thr_drl.h"

namespace {

constexpr const char* HOLMA_NUB_ENV_SOURCE = "fitter/holma/holma_expert";

THR_DRL_HANDLE s_nub_module = nullptr;

} // namespace

HOLMA_NUB_ENV::HOLMA_NUB_ENV(bool option0, bool option1, bool option2) : m_options{option0, option1, option2} {}

HOLMA_NUB_ENV::~HOLMA_NUB_ENV()
{
    // The utility goes back to whichever hub is current now; once there is no hub, nothing is
    // freed here.
    if (m_amu != nullptr && GANDE_ENV::get_env() != nullptr)
        GANDE_ENV::get_env()->free_atom_mod_utility_for_algorithm(m_amu);
}

bool HOLMA_NUB_ENV::get_option(int index) const
{
    return index >= 0 && index < 3 && m_options[index];
}

void HOLMA_NUB_ENV::create_nub_utility(HOLMA_NUB_ENV* env, NUB_UTILITY** utility, GANDE_KUB_TABLE* table)
{
    GANDE_ENV* hub = GANDE_ENV::get_env();
    if (hub == nullptr || env == nullptr) HOLMA_INTERNAL_ERROR("env", HOLMA_NUB_ENV_SOURCE);
    env->m_cmp = hub->get_cmp();
    env->m_atom_netlist = hub->get_atom_netlist();
    // Routing may stay null, unlike the three members checked below.
    env->m_routing = hub->get_chip_db_entry() != nullptr ? hub->get_chip_db_entry()->get_routing() : nullptr;
    // An environment filled a second time gives back its earlier utility before the pointer is
    // overwritten.
    if (env->m_amu != nullptr) hub->free_atom_mod_utility_for_algorithm(env->m_amu);
    env->m_amu = hub->create_atom_mod_utility_for_algorithm(LUZ_ALGORITHM_RETIMER, table);
    if (env->m_cmp == nullptr) HOLMA_INTERNAL_ERROR("m_cmp", HOLMA_NUB_ENV_SOURCE);
    if (env->m_atom_netlist == nullptr) HOLMA_INTERNAL_ERROR("m_atom_netlist", HOLMA_NUB_ENV_SOURCE);
    if (env->m_amu == nullptr) HOLMA_INTERNAL_ERROR("m_amu", HOLMA_NUB_ENV_SOURCE);
    if (s_nub_module == nullptr) {
        s_nub_module = thr_drl_load("vrl_nub");
        if (s_nub_module == nullptr) HOLMA_INTERNAL_ERROR(thr_drl_get_error(), HOLMA_NUB_ENV_SOURCE);
    }
    auto factory = reinterpret_cast<NUB_UTILITY_FACTORY_FN>(thr_drl_find_function(s_nub_module, "nub_utility_factory"));
    if (factory == nullptr) HOLMA_INTERNAL_ERROR(thr_drl_get_error(), HOLMA_NUB_ENV_SOURCE);
    *utility = factory(env);
}

void holma_release_nub_module()
{
    if (s_nub_module == nullptr) return;
    thr_drl_unload(s_nub_module);
    // Clearing the handle makes a repeated release do nothing and lets a later create_nub_utility
    // load the module again.
    s_nub_module = nullptr;
}
