#pragma once
// How the register clean-ups compare the inputs of two registers. An input
// is connected when it has a source or is tied to a constant; two inputs
// are equivalent when both are missing or unconnected, or both are
// connected and both tied to VCC, or both to GND, or neither is tied and
// both see the same source with the same inversion.
#include "db_krb_atom/krb_atom_iterm.h"

inline bool gande_iterm_is_connected(const KRB_ATOM_ITERM* iterm)
{
    return iterm != nullptr && (iterm->is_connected() || iterm->is_vcc_or_gnd());
}

inline bool gande_iterms_are_equivalent(const KRB_ATOM_ITERM* a, const KRB_ATOM_ITERM* b)
{
    const bool a_on = gande_iterm_is_connected(a), b_on = gande_iterm_is_connected(b);
    if (!a_on || !b_on) return a_on == b_on;
    if (a->is_vcc() || b->is_vcc()) return a->is_vcc() && b->is_vcc();
    if (a->is_gnd() || b->is_gnd()) return a->is_gnd() && b->is_gnd();
    return a->is_inverted() == b->is_inverted() &&
           a->get_source(KRB_TRAVERSE::LOCAL) == b->get_source(KRB_TRAVERSE::LOCAL);
}
