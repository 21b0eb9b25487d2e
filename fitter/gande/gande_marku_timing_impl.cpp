/*
 * Readies timing for the periphery flow along one of two paths in GANDE_ENV: the MUV utility when
 * it is on, else the prefit pass if asked for. With MUV on, run_prefit has no effect; with it off,
 * force_post_map_routing has none.
 */
#include "fitter/gande/gande_marku_timing_impl.h"

#include "fitter/gande/gande_env.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_timing_model.h"

void GANDE_MARKU_TIMING_IMPL::prepare_timing(bool force_post_map_routing, bool run_prefit)
{
    if (m_env->muv_is_on()) {
        m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
                                                     static_cast<dat_timing_models>(6), false, false, false,
                                                     force_post_map_routing, nullptr, false, false);
    } else if (run_prefit) {
        m_env->run_j4h4_prefit();
    }
}

bool GANDE_MARKU_TIMING_IMPL::timing_reflects_netlist() { return m_env->muv_utility_reflects_atom_netlist_exactly(); }
