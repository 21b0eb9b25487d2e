/*
 * Decides whether a PLL reference clock comes straight from a pin by looking up the input's source
 * through the hierarchy; the netlist argument is not used.
 */
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "vrl_roz/roz_utility.h"

bool ROZ_UTILITY::check_dedicated_pll_refclk(const ROZ_NETLIST*, const KRB_ATOM_ITERM* input)
{
    if (input == nullptr) return true;
    const KRB_ATOM_OTERM* source = krb_hier_get_source_oterm(input);
    if (source == nullptr) return true;
    return source->get_node()->is_io_ibuf();
}
