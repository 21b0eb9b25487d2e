/*
 * Finds the pipelining registers that hold no placement site and credits their outputs to the atom
 * that feeds them. The walk starts at each atom's own outputs and passes through data inputs only,
 * so a shared clock or enable links nothing. Each result entry lines up with the atom at the same
 * position.
 */
#include "fitter_boxal/boxal_pipelining.h"

#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vlg_molp/molp_types.h"

#include <unordered_set>

bool boxal_is_depopulated_register(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->bit_is_legal(KRB_ATOM_BITS_UTPL_MARKED) &&
           atom->test_bit(KRB_ATOM_BITS_UTPL_MARKED) && (!atom->is_placed() || molp_is_router_id(atom->get_location_index()));
}

std::vector<std::vector<KRB_ATOM_OTERM*>>
boxal_outputs_carried_by(const std::vector<KRB_ATOM_NODE*>& atoms,
                         const std::unordered_map<const KRB_ATOM_NODE*, int>& index)
{
    std::vector<std::vector<KRB_ATOM_OTERM*>> carried(atoms.size());
    // Shared by all starting atoms, so a register's outputs are credited once, to the first atom
    // that reaches it.
    std::unordered_set<const KRB_ATOM_NODE*> seen;
    std::vector<const KRB_ATOM_OTERM*> stack;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        stack.clear();
        for (const KRB_ATOM_OTERM* oterm : atoms[a]->oterms()) stack.push_back(oterm);
        // Depth first down each chain; the explicit stack keeps a long chain
        // off the call stack.
        while (!stack.empty()) {
            const KRB_ATOM_OTERM* oterm = stack.back();
            stack.pop_back();
            for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                KRB_ATOM_NODE* reg = iterm->get_node();
                // The insertion is tested last, so only registers that pass the other checks are
                // marked as seen. Registers in the index are placed atoms themselves and end the
                // chain.
                if (iterm->get_port_type() != DB_DATA_IN || !boxal_is_depopulated_register(reg) ||
                    index.count(reg) != 0 || !seen.insert(reg).second)
                    continue;
                for (KRB_ATOM_OTERM* out : reg->oterms()) {
                    carried[a].push_back(out);
                    stack.push_back(out);
                }
            }
        }
    }
    return carried;
}
