#include "fitter/gande/gande_atom_mod_drc.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"

GANDE_ATOM_MOD_DRC::GANDE_ATOM_MOD_DRC(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", "fitter/gande/gande_atom_mod_drc");
}

GANDE_ATOM_MOD_DRC::~GANDE_ATOM_MOD_DRC() = default;

namespace {

void print_refresh(const char* text, bool force)
{
    gande_debug_printf(text, force ? 1 : 0);
    gande_debug_print_stack_trace();
}

} // namespace

void GANDE_ATOM_MOD_DRC::refresh_if_necessary(bool force)
{
    const bool debug = GANDE_CONFIG::once("gande_atom_mod_debug_refresh", false);
    if (m_is_built && (!force || m_built_from_timing_netlist)) {
        if (debug) print_refresh("GANDE_ATOM_MOD::refresh_if_necessary(%d): rebuild NOT required!", force);
        ++m_num_refreshes_not_required;
        return;
    }
    if (debug)
        print_refresh(m_is_built ? "GANDE_ATOM_MOD::refresh_if_necessary(%d): rebuild required because netlist "
                                   "ROZ-based rules requested!"
                                 : "GANDE_ATOM_MOD::refresh_if_necessary(%d): rebuild required because netlist "
                                   "was changed!",
                      force);
    if (force) {
        m_is_built = true;
        m_built_from_timing_netlist = true;
        ++m_num_forced_rebuilds;
    } else {
        m_is_built = false;
        m_built_from_timing_netlist = false;
        ++m_num_lazy_invalidations;
    }
}
