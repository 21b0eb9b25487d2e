/*
 * Finds the atom's input and output by port type and turns the input's inversion into a positive
 * or negative sense; non-unate is never returned.
 */
#include "vrl_roz/roz_node_unateness.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

ROZ_UNATENESS_TYPE roz_get_unateness_for_node(const KRB_ATOM_NODE* atom, int input_port_type, int output_port_type)
{
    if (atom == nullptr) return ROZ_UNATENESS_POSITIVE;
    const KRB_ATOM_ITERM* in = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(input_port_type));
    const KRB_ATOM_OTERM* out = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(output_port_type));
    // The output only has to exist; nothing about it affects the sense.
    if (in == nullptr || out == nullptr) return ROZ_UNATENESS_POSITIVE;
    return in->is_inverted() ? ROZ_UNATENESS_NEGATIVE : ROZ_UNATENESS_POSITIVE;
}
