/*
 * Counts the RAM atoms of the latest netlist and how many collections were asked for.
 */
#include "fitter_lumo/lumo_ram_usage.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

LUMO_RAM_USAGE* LUMO_RAM_USAGE::get_instance()
{
    static LUMO_RAM_USAGE usage;
    return &usage;
}

void LUMO_RAM_USAGE::collect_tb2_data(const KRB_ATOM_NETLIST* netlist)
{
    ++m_num_collections;
    // Cleared before the null check, so a null netlist counts as a collection with 0 atoms.
    m_num_ram_atoms = 0;
    if (netlist == nullptr) return;
    for (const KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (node->is_ram()) ++m_num_ram_atoms;
}

void LUMO_RAM_USAGE::reset_for_test()
{
    m_num_ram_atoms = 0;
    m_num_collections = 0;
}
