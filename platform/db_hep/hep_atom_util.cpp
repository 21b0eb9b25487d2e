/*
 * Answers yes-or-no questions about one atom and searches its neighbours through input and output
 * terminals. The predicates accept a null atom and return false for it. The searches follow a
 * terminal to its source or its fan-out, match ports by port type or by usage, and pass candidates
 * through hep_util_accepts where they take a filter. The series search builds on two chain
 * helpers, one stepping towards the head and one towards the tail.
 */
#include "db_hep/hep_atom_util.h"

#include "db_hep/hep_lcell_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"

#include <algorithm>
#include <unordered_set>

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_hier.h"

bool HEP_ATOM_UTIL::is_periphery_ff(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->is_peripheral();
}

bool HEP_ATOM_UTIL::is_utpl_marked_reg(const KRB_ATOM_NODE* atom)
{
    // The legality test comes first, so test_bit is not asked about a bit that the register's type
    // lacks.
    return atom != nullptr && atom->is_ff() && atom->bit_is_legal(KRB_ATOM_BITS_UTPL_MARKED) &&
           atom->test_bit(KRB_ATOM_BITS_UTPL_MARKED);
}

bool HEP_ATOM_UTIL::is_utpl_marked_reg_with_place_check(const KRB_ATOM_NODE* atom, bool place_check)
{
    return is_utpl_marked_reg(atom) && (!place_check || is_placeable_by_fitter(atom));
}

bool HEP_ATOM_UTIL::must_be_in_periphery(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_peripheral();
}

bool HEP_ATOM_UTIL::is_hierarchical(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && krb_is_hierarchical(atom);
}

bool HEP_ATOM_UTIL::is_placeable_by_fitter(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || krb_is_hierarchical(atom)) return false;
    const KRB_WYSIWYG_TYPE type = atom->get_wysiwyg_type();
    // KRB_MAXIMUM_WYSIWYG_TYPE_ENUM is an end marker, not a type, so it is excluded along with
    // negative values.
    return type >= 0 && type < KRB_MAXIMUM_WYSIWYG_TYPE_ENUM;
}

namespace {

// An empty filter accepts each atom, but null is rejected before the filter runs. Callers may
// therefore pass a driver that was not found, and filters need not handle null.
bool hep_util_accepts(const HEP_ATOM_UTIL::FILTER& filter, const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && (!filter || filter(atom));
}

// The next atom of the chain after `atom`: the first load of output oport
// on an input iport of an atom of the same type.
KRB_ATOM_NODE* hep_util_chain_next(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport, DB_OUTPUT_PORT_TYPE oport,
                                   const HEP_ATOM_UTIL::FILTER& filter, KRB_TRAVERSE traverse)
{
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        // A terminal matches by its own port type or by a usage it also serves; both chain helpers
        // apply this to both ends of a link, so a link found one way also matches the other way.
        if (oterm->get_port_type() != oport && !oterm->is_used_as(oport)) continue;
        for (const KRB_ATOM_ITERM* load : oterm->fanout(traverse)) {
            KRB_ATOM_NODE* next = load->get_node();
            // Where the output branches, the first matching load in fan-out order is taken and the
            // other branches are not followed.
            if ((load->get_port_type() == iport || load->is_used_as(iport)) &&
                next->get_atom_type() == atom->get_atom_type() && hep_util_accepts(filter, next))
                return next;
        }
    }
    return nullptr;
}

KRB_ATOM_NODE* hep_util_chain_previous(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport,
                                       DB_OUTPUT_PORT_TYPE oport, const HEP_ATOM_UTIL::FILTER& filter,
                                       KRB_TRAVERSE traverse)
{
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        if (iterm->get_port_type() != iport && !iterm->is_used_as(iport)) continue;
        const KRB_ATOM_OTERM* source = iterm->get_source(traverse);
        // An undriven input, or one driven from a different kind of output, does not end the
        // search; the next matching input is tried.
        if (source == nullptr || (source->get_port_type() != oport && !source->is_used_as(oport))) continue;
        KRB_ATOM_NODE* previous = source->get_node();
        if (previous->get_atom_type() == atom->get_atom_type() && hep_util_accepts(filter, previous)) return previous;
    }
    return nullptr;
}

} // namespace

KRB_ATOM_NODE* HEP_ATOM_UTIL::get_atom_via_atom_iterm(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port,
                                                      unsigned index, bool through_wire_luts, const FILTER& filter,
                                                      KRB_TRAVERSE traverse)
{
    if (atom == nullptr) return nullptr;
    const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port, index);
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(traverse) : nullptr;
    KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
    // Each wire cell passed is a different atom; a loop of wire cells ends
    // where it began.
    for (const KRB_ATOM_NODE* start = driver; through_wire_luts && driver != nullptr &&
                                              HEP_LCELL_UTIL::atom_is_wire_lut(driver);) {
        // Steps from the wire cell to whatever drives its input. For a source A feeding the atom
        // through W1 and W2, driver goes from W2 to W1 to A; without through_wire_luts the result
        // would be W2. An undriven wire cell makes driver null, which ends the loop.
        const KRB_ATOM_ITERM* wire_in = HEP_LCELL_UTIL::get_wire_lut_iterm(driver);
        const KRB_ATOM_OTERM* wire_source = wire_in != nullptr ? wire_in->get_source(traverse) : nullptr;
        driver = wire_source != nullptr ? wire_source->get_node() : nullptr;
        if (driver == start) break;
    }
    // The filter sees only the final driver; wire cells passed on the way are not shown to it.
    return hep_util_accepts(filter, driver) ? driver : nullptr;
}

KRB_ATOM_NODE* HEP_ATOM_UTIL::get_atom_via_atom_oterm(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port,
                                                      unsigned index, const FILTER& filter, KRB_TRAVERSE traverse)
{
    const KRB_ATOM_OTERM* oterm = atom != nullptr ? atom->get_output_term_by_type(port, index) : nullptr;
    if (oterm == nullptr) return nullptr;
    for (const KRB_ATOM_ITERM* load : oterm->fanout(traverse))
        if (hep_util_accepts(filter, load->get_node())) return load->get_node();
    return nullptr;
}

KRB_ATOM_NODE* HEP_ATOM_UTIL::get_atom_via_oterm_iterm(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport,
                                                       const FILTER& filter, KRB_TRAVERSE traverse)
{
    if (atom == nullptr) return nullptr;
    // Outputs are tried in terminal order and the loads of each in fan-out order, so the first
    // output with an accepted load decides the result.
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        for (const KRB_ATOM_ITERM* load : oterm->fanout(traverse))
            if ((load->get_port_type() == iport || load->is_used_as(iport)) && hep_util_accepts(filter, load->get_node()))
                return load->get_node();
    return nullptr;
}

void HEP_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport,
                                                        DB_INPUT_PORT_TYPE iport, int basic_type,
                                                        std::vector<KRB_ATOM_NODE*>& atoms, KRB_TRAVERSE traverse)
{
    const KRB_ATOM_OTERM* oterm = atom != nullptr ? atom->get_output_term_by_type(oport) : nullptr;
    if (oterm == nullptr) return;
    // Duplicates are searched only among the atoms added by this call. If the list already holds A
    // and the output drives A, B and A again, the result is A, A, B. Callers who gather from
    // several outputs must remove repeats themselves.
    const std::size_t first = atoms.size();
    for (const KRB_ATOM_ITERM* load : oterm->fanout(traverse)) {
        KRB_ATOM_NODE* node = load->get_node();
        if (load->get_port_type() != iport && !load->is_used_as(iport)) continue;
        // A negative basic_type switches this test off.
        if (basic_type >= 0 && node->get_basic_type() != basic_type) continue;
        if (std::find(atoms.begin() + static_cast<std::ptrdiff_t>(first), atoms.end(), node) == atoms.end())
            atoms.push_back(node);
    }
}

void HEP_ATOM_UTIL::get_atoms_of_same_type_connected_in_series(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport,
                                                               DB_OUTPUT_PORT_TYPE oport, const FILTER& filter,
                                                               std::vector<KRB_ATOM_NODE*>& atoms,
                                                               KRB_TRAVERSE traverse)
{
    // A null or rejected starting atom leaves the list untouched.
    if (!hep_util_accepts(filter, atom)) return;
    // The starting atom is in the set from the outset, so a walk back around a ring stops on
    // reaching it.
    std::unordered_set<const KRB_ATOM_NODE*> seen{atom};
    const KRB_ATOM_NODE* head = atom;
    // Walks back to the head first, so that the forward pass can list the chain in order. In a
    // ring A to B to C to A entered at B, it visits A and C, meets B again and stops with C as the
    // head; the forward pass then lists C, A, B.
    while (KRB_ATOM_NODE* previous = hep_util_chain_previous(head, iport, oport, filter, traverse)) {
        if (!seen.insert(previous).second) break;
        head = previous;
    }
    // The forward pass visits the same atoms again, so it must start with an empty set or it would
    // stop at once.
    seen.clear();
    // The insert in the condition ends a ring when the head comes round a second time.
    for (const KRB_ATOM_NODE* at = head; at != nullptr && seen.insert(at).second;
         at = hep_util_chain_next(at, iport, oport, filter, traverse))
        atoms.push_back(const_cast<KRB_ATOM_NODE*>(at));
}
