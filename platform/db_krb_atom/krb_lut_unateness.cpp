/*
 * Turns a port type into a variable index and asks the LUT mask for its unateness.
 */
#include "db_krb_atom/krb_lut_unateness.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"

#include <algorithm>

int krb_get_lut_input_unateness(const KRB_ATOM_NODE* atom, int input_port_type, int output_port_type)
{
    if (atom == nullptr || output_port_type != DB_COMB_OUT) return 3;
    const auto& order = atom->get_type_info().ordered_inputs;
    const auto it = std::find(order.begin(), order.end(), static_cast<DB_INPUT_PORT_TYPE>(input_port_type));
    // Carry-in answers 3 even when the order lists it, so the mask is not asked about it.
    if (it == order.end() || *it == DB_CARRY_IN) return 3;
    return atom->get_lutmask().get_unateness(static_cast<int>(it - order.begin()));
}
