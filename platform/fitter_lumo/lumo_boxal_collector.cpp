/*
 * Keeps one process-wide count of a netlist's atoms, each collection replacing the last.
 */
#include "fitter_lumo/lumo_boxal_collector.h"

#include "db_krb_atom/krb_atom_netlist.h"

LUMO_BOXAL_COLLECTOR* LUMO_BOXAL_COLLECTOR::get_instance()
{
    static LUMO_BOXAL_COLLECTOR collector;
    return &collector;
}

void LUMO_BOXAL_COLLECTOR::collect_tb2_data_from_pre_fit(const KRB_ATOM_NETLIST* netlist)
{
    int atoms = 0;
    if (netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            (void)atom;
            ++atoms;
        }
    // A null netlist stores 0, distinct from the -1 that means nothing collected.
    m_pre_fit_atoms = atoms;
}
