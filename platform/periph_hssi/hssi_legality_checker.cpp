#include "periph_hssi/hssi_legality_checker.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

bool HSSI::hssi_legality_checker_are_coreclk_connections_valid(const KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) return true;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_hssi()) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm != nullptr && iterm->get_port_type() == DB_CLK && iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) == nullptr)
                return false;
    }
    return true;
}
