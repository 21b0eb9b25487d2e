/*
 * Configures the shared legality base for one device family: it passes the family's atom types,
 * the matching condition texts, a flag and the source name. The braced values are matched by
 * position, so their order matters.
 */
#include "periph/pex/pex_atom_legality_plugin.h"

PEX_ATOM_MZ_LEGALITY_PLUGIN::PEX_ATOM_MZ_LEGALITY_PLUGIN()
    : PEX_ATOM_LEGALITY_PLUGIN_BASE(
          {KRB_ATOM_MIRADONTE_IO_PAD_ENUM, KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, KRB_ATOM_MIRADONTE_IO_OBUF_ENUM,
           KRB_ATOM_MIRADONTE_PSEUDO_DIFF_OUT_ENUM, KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, KRB_ATOM_MIRADONTE_IO_OBUF_ENUM,
           "atom->get_atom_type() == KRB_ATOM_MIRADONTE_IO_PAD_ENUM",
           "atom->get_atom_type() == KRB_ATOM_MIRADONTE_IO_IBUF_ENUM",
           "atom->get_atom_type() == KRB_ATOM_MIRADONTE_IO_OBUF_ENUM",
           "atom->get_atom_type() == KRB_ATOM_MIRADONTE_PSEUDO_DIFF_OUT_ENUM"},
          false, "periph/pex/pex_atom_mz_legality_plugin")
{
}
