#include "synth_zolb/zolb_env.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_msg/msg_debug.h"

ZOLB_ENV::ZOLB_ENV(KRB_ATOM_NETLIST* netlist, CMP_FACADE*, LUZ_ATOM_MOD_UTILITY*, const void*) : m_netlist(netlist) {}

void ZOLB_ENV::report_stats(const char* step) const
{
    if (m_netlist == nullptr) return;
    int atoms = 0, registers = 0, cells = 0;
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        ++atoms;
        if (atom->is_ff()) ++registers;
        if (atom->is_lcell_comb()) ++cells;
    }
    msg_local_debug("ZOLB", 2, "%s: %d atoms, %d registers, %d combinational cells", step != nullptr ? step : "", atoms,
                    registers, cells);
}
