/*
 * Counts the placed combinational logic cells of a netlist and the routing nodes handed over with
 * it, and adds both to running totals.
 */
#include "legality_firo/firo_atom_converter_kz.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

FIRO_ATOM_CONVERTER_KZ::FIRO_ATOM_CONVERTER_KZ(const DEV_DEVICE* device, LUZ_ATOM_MOD_UTILITY* atom_mod)
    : m_device(device), m_atom_mod(atom_mod)
{
}

int FIRO_ATOM_CONVERTER_KZ::convert(KRB_ATOM_NETLIST* netlist, const RE_NETWORK* crf)
{
    ++m_calls;
    // This comes before the netlist check, so a call with a null netlist still adds its routing
    // nodes.
    if (crf != nullptr) m_routing_nodes += crf->num_nodes();
    if (netlist == nullptr) return 0;
    int cells = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (atom->is_lcell_comb() && atom->is_placed()) ++cells;
    m_cells += cells;
    return cells;
}
