/*
 * Hands side-clock pairs and clock buffers to one fix-up object, which the constructor fetches
 * from BOXAL_ENV and keeps as a plain pointer without owning it. That object has to be in place
 * before construction, since the other methods use the pointer without a check.
 */
#include "fitter/gande/gande_marku_sideclk_fixer.h"

#include "fitter/gande/gande_debug.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"

GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL::GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL()
    : m_clkbuf_fix_atom_netlist(BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist())
{
    if (m_clkbuf_fix_atom_netlist == nullptr)
        GANDE_INTERNAL_ERROR("m_clkbuf_fix_atom_netlist != 0", "fitter/gande/gande_periphery_flow");
}

void GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL::add_pair(int first, int second)
{
    m_clkbuf_fix_atom_netlist->add_pair(first, second);
}

void GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL::add_clkbuf(int a, int b, int c, int d, int e, int f, int g, int h, int i)
{
    m_clkbuf_fix_atom_netlist->add_clkbuf(a, b, c, d, e, f, g, h, i);
}

bool GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL::find_pair(int first, int* second)
{
    return m_clkbuf_fix_atom_netlist->find_pair(first, second);
}
