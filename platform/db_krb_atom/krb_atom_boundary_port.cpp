/*
 * Makes a port atom and encodes its direction in three exclusive bits.
 */
#include "db_krb_atom/krb_atom_boundary_port.h"

KRB_ATOM_BOUNDARY_PORT::KRB_ATOM_BOUNDARY_PORT() : KRB_ATOM_NODE(KRB_ATOM_BOUNDARY_PORT_ENUM, SUBCLASS_TAG{}) {}

void KRB_ATOM_BOUNDARY_PORT::set_direction(bool input, bool output)
{
    // Clearing all three lets a new direction replace the old one; (false, false) leaves none set.
    clear_bit(KRB_ATOM_BITS_INPUT_PIN);
    clear_bit(KRB_ATOM_BITS_OUTPUT_PIN);
    clear_bit(KRB_ATOM_BITS_BIDIR_PIN);
    if (input && output) set_bit(KRB_ATOM_BITS_BIDIR_PIN);
    else if (input) set_bit(KRB_ATOM_BITS_INPUT_PIN);
    else if (output) set_bit(KRB_ATOM_BITS_OUTPUT_PIN);
}
