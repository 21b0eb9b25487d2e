/*
 * Holds just a constructor that sets up the shared base checker for one plug-in class: the atom
 * types by role, a second pair of input and output buffer types, the condition texts for internal
 * errors, the Korvel flag and the source name.
 */
#include "periph/pex/pex_atom_legality_plugin.h"

PEX_ATOM_KZ_LEGALITY_PLUGIN::PEX_ATOM_KZ_LEGALITY_PLUGIN()
    : PEX_ATOM_LEGALITY_PLUGIN_BASE(
          {KRB_ATOM_KORVEL_IO_PAD_ENUM, KRB_ATOM_KORVEL_IO_IBUF_ENUM, KRB_ATOM_KORVEL_IO_OBUF_ENUM,
           KRB_ATOM_KORVEL_PSEUDO_DIFF_OUT_ENUM, KRB_ATOM_DRUMWELLIS_IO_IBUF_ENUM, KRB_ATOM_DRUMWELLIS_IO_OBUF_ENUM,
           "atom->get_atom_type() == KRB_ATOM_KORVEL_IO_PAD_ENUM",
           "atom->get_atom_type() == KRB_ATOM_KORVEL_IO_IBUF_ENUM || "
           "atom->get_atom_type() == KRB_ATOM_DRUMWELLIS_IO_IBUF_ENUM",
           "atom->get_atom_type() == KRB_ATOM_KORVEL_IO_OBUF_ENUM || "
           "atom->get_atom_type() == KRB_ATOM_DRUMWELLIS_IO_OBUF_ENUM",
           "atom->get_atom_type() == KRB_ATOM_KORVEL_PSEUDO_DIFF_OUT_ENUM"},
          true, "periph/pex/pex_atom_kz_legality_plugin")
{
}
