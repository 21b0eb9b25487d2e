// GANDE_ENV: reports of atom-netlist edits to the hub's listeners.
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"

namespace {

constexpr const char* SOURCE = "fitter/gande/gande_env";

} // namespace

void GANDE_ENV::indicate_that_atom_netlist_is_modified(int atom_id, bool placement_only)
{
    if (m_taint_debug)
        gande_debug_printf(" Tainting the atom netlist: %d placement_only=%d", atom_id, placement_only ? 1 : 0);
    get_atom_mod_drc()->indicate_that_atom_netlist_is_modified();
}

void GANDE_ENV::indicate_that_atom_netlist_is_modified(const std::vector<int>* atom_ids, bool placement_only)
{
    if (atom_ids == nullptr) GANDE_INTERNAL_ERROR("atom_id_vec != 0", SOURCE);
    if (m_taint_debug)
        gande_debug_printf(" Tainting the atom netlist: %u atoms (placement_only=%d)",
                           static_cast<unsigned>(atom_ids->size()), placement_only ? 1 : 0);
    get_atom_mod_drc()->indicate_that_atom_netlist_is_modified();
}

void GANDE_ENV::indicate_that_atom_netlist_is_modified()
{
    if (m_taint_debug) gande_debug_printf(" Tainting the atom netlist: netlist-level taint!");
    get_atom_mod_drc()->indicate_that_atom_netlist_is_modified();
}
