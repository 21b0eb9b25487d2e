/*
 * Copies one atom into the netlist it already sits in. The duplication begins with the legality
 * test, so both methods refuse the same atoms and ports. The copy is built outside the netlist,
 * given its inputs and its one output, and only then added and named.
 */
#include "fitter_vosk/vosk_atom_dup_utility.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

VOSK_ATOM_DUP_UTILITY::~VOSK_ATOM_DUP_UTILITY() = default;

bool VOSK_ATOM_DUP_UTILITY::is_legal_to_duplicate(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    // The null tests come first because every later term dereferences the atom.
    return atom != nullptr && atom->get_parent_netlist() != nullptr && atom->is_modifiable() && !atom->is_box() &&
           !atom->is_port() && atom->get_output_term_by_type(port) != nullptr;
}

KRB_ATOM_NODE* VOSK_ATOM_DUP_UTILITY::duplicate(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port,
                                                ZAL_INSTANCE_NAME* atom_name, ZAL_INSTANCE_NAME* oterm_name,
                                                bool copy_fanin)
{
    if (!is_legal_to_duplicate(atom, port)) return nullptr;
    KRB_ATOM_NODE* copy = KRB_ATOM_FACTORY::create_node(atom->get_atom_type(), false);
    if (copy == nullptr) return nullptr;
    copy->set_mode(atom->get_mode());
    // Only logic cells have their LUT masks copied; other types get the mode alone.
    if (atom->is_lcell() || atom->is_lcell_comb()) {
        copy->set_sum_lutmask(atom->get_lutmask(), atom->is_sum_lutmask_from_user());
        copy->set_carry_lutmask(atom->get_carry_lutmask(), false);
    }
    for (const KRB_ATOM_ITERM* original : atom->iterms()) {
        KRB_ATOM_ITERM* iterm = copy->create_iterm_by_type(original->get_port_type(), original->get_literal_index());
        // An inversion is part of the cell's function, wired or not.
        if (original->is_inverted()) iterm->set_invert();
        if (!copy_fanin) continue;
        // A real driver wins over a tie. Logical ties are asked for before plain ones, so an input
        // answering to both stays logical.
        if (KRB_ATOM_OTERM* source = original->get_source()) {
            iterm->insert_fanin(source);
        } else if (original->is_logical_vcc()) {
            iterm->set_logical_vcc();
        } else if (original->is_logical_gnd()) {
            iterm->set_logical_gnd();
        } else if (original->is_vcc()) {
            iterm->set_vcc();
        } else if (original->is_gnd()) {
            iterm->set_gnd();
        }
        // A copied input is used as the original's is: timing reads the flag.
        iterm->set_used(original->is_used());
    }
    // The literal index is taken from the original's output, so a bit of a bus stays the same bit.
    KRB_ATOM_OTERM* output = copy->create_oterm_by_type(port, atom->get_output_term_by_type(port)->get_literal_index());
    if (oterm_name != nullptr) output->set_instance_name(oterm_name);
    // Nothing past this point returns null, so a refused duplication adds no atom.
    atom->get_parent_netlist()->add_node(copy);
    if (atom_name != nullptr) copy->set_instance_name(atom_name);
    return copy;
}
