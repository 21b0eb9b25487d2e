/*
 * Recognises combinational cells that merely copy, invert or fix a signal, creates copying and
 * inverting cells, and moves inversion marks into LUT masks. Recognition works on function: a cell
 * must have one driven data input, and its mask is then evaluated for every input combination. The
 * wire and inverter queries share that path, and the router-wire queries build on it. Creation
 * also has one shared path, which differs only in the mask it sets. The two process functions
 * change an atom in place, altering the mask and clearing the marks together so that the cell's
 * function stays the same.
 */
#include "db_hep/hep_lcell_util.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vlg_dev/dev_enums.h"

namespace {

// The one driven data input of a combinational cell and its position; -1
// when none or several.
int hep_lcell_single_input(const KRB_ATOM_NODE* atom, KRB_ATOM_ITERM** iterm)
{
    *iterm = nullptr;
    if (atom == nullptr || !atom->is_lcell_comb()) return -1;
    int found = -1;
    for (int i = 0; i < KRB_LUTMASK::MAX_INPUTS; ++i) {
        // This relies on the data input port types being numbered consecutively from DB_DATA_A. A
        // terminal that exists but has no source does not count as driven.
        KRB_ATOM_ITERM* in = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_DATA_A + i));
        if (in == nullptr || in->get_source() == nullptr) continue;
        // On this path *iterm still holds the first input found, so callers must test the returned
        // position before using the terminal.
        if (found >= 0) return -1;
        found = i;
        *iterm = in;
    }
    return found;
}

// Whether the cell's output is input `input` (or its inverse) for every
// combination of its mask's inputs.
bool hep_lcell_follows(const KRB_ATOM_NODE* atom, int input, bool inverted)
{
    const KRB_LUTMASK& mask = atom->get_lutmask();
    const int n = mask.get_num_inputs();
    // A position outside the mask has no bit in the combinations below, so the cell cannot be said
    // to follow it.
    if (input >= n) return false;
    for (unsigned combination = 0; combination < (1u << n); ++combination)
    {
        const bool in = ((combination >> input) & 1u) != 0;
        // Undriven inputs are varied too, so the output must not depend on them. For input 1 of a
        // two-input mask, a wire must give 1 for combinations 2 and 3 and 0 for 0 and 1.
        if (mask.evaluate(combination) != (inverted ? !in : in)) return false;
    }
    return true;
}

KRB_ATOM_ITERM* hep_lcell_term_if(const KRB_ATOM_NODE* atom, bool inverted)
{
    KRB_ATOM_ITERM* iterm = nullptr;
    const int input = hep_lcell_single_input(atom, &iterm);
    // The position is tested first because hep_lcell_follows shifts by it, and a shift by -1 is
    // undefined.
    return input >= 0 && hep_lcell_follows(atom, input, inverted) ? iterm : nullptr;
}

bool hep_lcell_constant(const KRB_ATOM_NODE* node, bool vcc)
{
    if (node == nullptr || !node->is_lcell_comb()) return false;
    const KRB_LUTMASK& mask = node->get_lutmask();
    // A mask without inputs is not reported as constant, for either value.
    if (mask.get_num_inputs() == 0) return false;
    return mask == (vcc ? KRB_LUTMASK::get_vcc_mask(mask.get_num_inputs())
                        : KRB_LUTMASK::get_gnd_mask(mask.get_num_inputs()));
}

KRB_ATOM_NODE* hep_lcell_create(int family, ZAL_INSTANCE_NAME* name, KRB_ATOM_HIERARCHY* hierarchy,
                                KRB_ATOM_OTERM* source, KRB_ATOM_ITERM* sink, KRB_ATOM_NETLIST* netlist,
                                bool inverted)
{
    // All checks come before the cell is created, so a refused call leaves the netlist and the
    // sink as they were.
    if (!HEP_LCELL_UTIL::family_is_supported(family) || name == nullptr || netlist == nullptr) return nullptr;
    // The family's own logic cell, so that the timing library knows it.
    const int type = family == DEV_FAMILY_MIRADONTE ? KRB_ATOM_MIRADONTE_LCELL_COMB_ENUM
                                    : family == DEV_FAMILY_KORVEL  ? KRB_ATOM_KORVEL_LCELL_COMB_ENUM
                                                                   : KRB_ATOM_LCELL_COMB_ENUM;
    KRB_ATOM_NODE* cell = KRB_ATOM_FACTORY::create_node(type, false);
    cell->set_instance_name(name);
    if (hierarchy != nullptr) cell->set_hierarchy(hierarchy);
    const KRB_LUTMASK wire = KRB_LUTMASK::imask(1, 0);
    // Both kinds of cell start from a one-input mask that passes input 0 on; the inverter takes
    // its complement.
    cell->set_sum_lutmask(inverted ? wire.inverted() : wire, false);
    KRB_ATOM_OTERM* out = cell->create_oterm_by_type(DB_COMB_OUT);
    // The output takes its name from the cell's path, so this follows the setting of the cell's
    // name and hierarchy.
    out->set_instance_name(cell->get_string_hpath());
    KRB_ATOM_ITERM* in = cell->create_iterm_by_type(DB_DATA_A);
    netlist->add_node(cell, true);
    // Without a source, input A stays undriven, and get_wire_lut_iterm does not recognise the cell
    // until something drives it.
    if (source != nullptr) source->insert_fanout(in);
    if (sink != nullptr) {
        // The sink is released from its old driver and its tie is cleared before the new cell
        // drives it. If `source` was that old driver, the cell ends up inserted between the two.
        if (sink->get_source() != nullptr) sink->disconnect_from_source();
        sink->clear_tie();
        out->insert_fanout(sink);
    }
    return cell;
}

} // namespace

bool HEP_LCELL_UTIL::family_is_supported(int family)
{
    return HEP_ATOM_IO::is_available(static_cast<DEV_FAMILY_ENUM>(family));
}

bool HEP_LCELL_UTIL::atom_is_wire_lut(const KRB_ATOM_NODE* atom) { return get_wire_lut_iterm(atom) != nullptr; }

KRB_ATOM_ITERM* HEP_LCELL_UTIL::get_wire_lut_iterm(const KRB_ATOM_NODE* atom) { return hep_lcell_term_if(atom, false); }

bool HEP_LCELL_UTIL::atom_is_wire_lut_used_for_routing(const KRB_ATOM_NODE* atom)
{
    // This test also rejects null, so the loop below can use the atom.
    if (!atom_is_wire_lut(atom)) return false;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (oterm != nullptr && oterm->has_fanout()) return true;
    return false;
}

bool HEP_LCELL_UTIL::atom_is_inverter_lut(const KRB_ATOM_NODE* atom) { return get_inverter_lut_iterm(atom) != nullptr; }

KRB_ATOM_ITERM* HEP_LCELL_UTIL::get_inverter_lut_iterm(const KRB_ATOM_NODE* atom)
{
    return hep_lcell_term_if(atom, true);
}

bool HEP_LCELL_UTIL::atom_is_router_created_wire(const KRB_ATOM_NODE* atom)
{
    // The wire test comes first and filters out null. The bit is read only after bit_is_legal
    // accepts it for this atom.
    return atom_is_wire_lut(atom) && atom->bit_is_legal(KRB_ATOM_BITS_ROUTER_CREATED_ATOM) &&
           atom->test_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM);
}

KRB_ATOM_ITERM* HEP_LCELL_UTIL::get_iterm_from_non_router_created_wire(KRB_ATOM_ITERM* iterm)
{
    // Each step moves to another wire cell; a loop of them ends where it
    // began.
    KRB_ATOM_ITERM* at = iterm;
    // If a driver feeds router wire W2, W2 feeds W1 and W1 feeds `iterm`, the walk goes from
    // `iterm` to W1's input and then to W2's input, where it stops because the driver is no router
    // wire.
    while (at != nullptr && at->get_source() != nullptr) {
        const KRB_ATOM_NODE* wire = at->get_source()->get_node();
        if (!atom_is_router_created_wire(wire)) break;
        at = get_wire_lut_iterm(wire);
        if (at == iterm) break;
    }
    return at;
}

bool HEP_LCELL_UTIL::oterm_is_comb_vcc(const KRB_ATOM_OTERM* oterm)
{
    return oterm != nullptr && hep_lcell_constant(oterm->get_node(), true);
}

bool HEP_LCELL_UTIL::oterm_is_comb_gnd(const KRB_ATOM_OTERM* oterm)
{
    return oterm != nullptr && hep_lcell_constant(oterm->get_node(), false);
}

bool HEP_LCELL_UTIL::node_is_comb_gnd(const KRB_ATOM_NODE* node) { return hep_lcell_constant(node, false); }

KRB_ATOM_NODE* HEP_LCELL_UTIL::create_wire_lcell_atom(int family, ZAL_INSTANCE_NAME* name,
                                                      KRB_ATOM_HIERARCHY* hierarchy, KRB_ATOM_OTERM* source,
                                                      KRB_ATOM_ITERM* sink, KRB_ATOM_NETLIST* netlist)
{
    return hep_lcell_create(family, name, hierarchy, source, sink, netlist, false);
}

KRB_ATOM_NODE* HEP_LCELL_UTIL::create_inverter_lcell_atom(int family, ZAL_INSTANCE_NAME* name,
                                                          KRB_ATOM_HIERARCHY* hierarchy, KRB_ATOM_OTERM* source,
                                                          KRB_ATOM_ITERM* sink, KRB_ATOM_NETLIST* netlist)
{
    return hep_lcell_create(family, name, hierarchy, source, sink, netlist, true);
}

bool HEP_LCELL_UTIL::oterm_inversion_may_be_absorbed_by_lut(const KRB_ATOM_OTERM* oterm)
{
    const KRB_ATOM_NODE* cell = oterm != nullptr ? oterm->get_node() : nullptr;
    // The port is checked because a cell may have other outputs, such as carry out, which
    // complementing the mask is not meant to serve.
    return cell != nullptr && cell->is_lcell_comb() && oterm->get_any_usage_as() == DB_COMB_OUT &&
           !is_atom_part_of_chain(cell);
}

bool HEP_LCELL_UTIL::iterm_inversion_may_be_absorbed_by_lut(const KRB_ATOM_ITERM* iterm)
{
    const KRB_ATOM_NODE* cell = iterm != nullptr ? iterm->get_node() : nullptr;
    if (cell == nullptr || !cell->is_lcell_comb() || is_atom_part_of_chain(cell)) return false;
    // The offset from DB_DATA_A is the mask input number. Ports numbered below it come out
    // negative and those past the mask fail the upper limit, so neither is accepted.
    const int input = iterm->get_any_usage_as() - DB_DATA_A;
    return input >= 0 && input < cell->get_lutmask().get_num_inputs();
}

bool HEP_LCELL_UTIL::process_inverted_lut_output(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lcell_comb()) return false;
    KRB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_COMB_OUT);
    // Nothing to fold counts as success; false is kept for atoms of the wrong type.
    if (out == nullptr || !out->is_inverted()) return true;
    // A two-input AND, mask 1000 in binary, becomes 0111. Mask and mark must change together, or
    // the signal would be inverted twice or not at all.
    atom->set_sum_lutmask(atom->get_lutmask().inverted(), false);
    out->clear_invert();
    return true;
}

bool HEP_LCELL_UTIL::process_inverted_lut_inputs(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lcell_comb()) return false;
    const KRB_LUTMASK mask = atom->get_lutmask();
    const int n = mask.get_num_inputs();
    unsigned flip = 0;
    for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
        const int input = iterm->get_any_usage_as() - DB_DATA_A;
        // Marks on ports outside the mask's data inputs, such as controls, cannot be folded and
        // are left set.
        if (!iterm->is_inverted() || input < 0 || input >= n) continue;
        flip |= 1u << input;
        iterm->clear_invert();
    }
    if (flip == 0) return true;
    std::uint64_t value = 0;
    // Each new mask bit takes the old value at the combination with the marked inputs flipped. For
    // a two-input AND (mask 1000) with input 0 marked, only combination 2 reaches old combination
    // 3, so the new mask is 0100.
    for (unsigned combination = 0; combination < (1u << n); ++combination)
        if (mask.evaluate(combination ^ flip)) value |= std::uint64_t(1) << combination;
    atom->set_sum_lutmask(KRB_LUTMASK(n, value), false);
    return true;
}

bool HEP_LCELL_UTIL::is_atom_part_of_chain(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    const KRB_ATOM_ITERM* carry_in = atom->get_input_term_by_type(DB_CARRY_IN);
    const KRB_ATOM_OTERM* carry_out = atom->get_output_term_by_type(DB_CARRY_OUT);
    // Having carry terminals is not enough; one of them has to be connected.
    return (carry_in != nullptr && carry_in->get_source() != nullptr) ||
           (carry_out != nullptr && carry_out->has_fanout());
}

void HEP_LCELL_UTIL::get_atoms_in_chain(const KRB_ATOM_NODE* atom, std::vector<KRB_ATOM_NODE*>& chain)
{
    // The series is followed through the same two carry ports that is_atom_part_of_chain tests.
    HEP_ATOM_UTIL::get_atoms_of_same_type_connected_in_series(atom, DB_CARRY_IN, DB_CARRY_OUT, nullptr, chain,
                                                              KRB_TRAVERSE::LOCAL);
}
