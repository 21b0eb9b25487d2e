// Carry-chain edits of the design: a chain break or pass-through carry cells
// inserted after an arithmetic logic cell.
#include "fitter/gande/gande_design.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_family_expert.h"
#include "fitter/gande/gande_kub_table.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include <vector>

namespace {

// Lengthens or cuts a carry chain by creating logic cells behind a given cell and rewiring the
// carry nets around them. Each edit first has check_carry_chain_atom verify the cell and record
// the wiring as a CARRY_SITE. The new cells are then connected, given their masks and inverta
// input, entered into the design and reported in a table. The CARRY_SITE drives both kinds of
// edit: a dual chain runs on carry outputs 0 and 1, a single chain on the plain carry output. It
// has to be taken before the first rewiring, because the edits change the connections it is read
// from.
constexpr const char* GANDE_DESIGN_CARRY_SOURCE = "fitter/gande/gande_design_carry_chain";

// The port types are casts of plain numbers, so each number must stay equal to the matching value
// of the port enumerations; the compiler won't notice a mismatch.
constexpr auto CARRY_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(0);
constexpr auto COMB_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(9);
constexpr auto CARRY_OUT0 = static_cast<DB_OUTPUT_PORT_TYPE>(44);
constexpr auto CARRY_OUT1 = static_cast<DB_OUTPUT_PORT_TYPE>(45);
constexpr auto CARRY_IN = static_cast<DB_INPUT_PORT_TYPE>(2);
constexpr auto CARRY_IN0 = static_cast<DB_INPUT_PORT_TYPE>(107);
constexpr auto CARRY_IN1 = static_cast<DB_INPUT_PORT_TYPE>(108);
constexpr auto BREAK_DATA_IN = static_cast<DB_INPUT_PORT_TYPE>(13);
constexpr auto INVERTA = static_cast<DB_INPUT_PORT_TYPE>(169);
constexpr auto REG_CASCADE_IN = static_cast<DB_INPUT_PORT_TYPE>(170);

// A port the atom doesn't have counts as unconnected, so callers can ask about any output type
// without testing for it first.
bool oterm_connected(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(port);
    return oterm != nullptr && krb_is_connected(oterm, KRB_TRAVERSE::HIERARCHICAL);
}

// The source of the atom's carry input when it has one and it is connected.
KRB_ATOM_OTERM* carry_in_source(const KRB_ATOM_NODE* atom)
{
    const KRB_ATOM_ITERM* vcin = atom->get_input_term_by_type(CARRY_IN);
    // A missing or open carry input gives null, which callers take as "no carry input to share". A
    // connected input without a source is an internal error instead, so null can't hide a broken
    // net.
    if (vcin == nullptr || !vcin->is_connected()) return nullptr;
    KRB_ATOM_OTERM* vcin_src = vcin->get_source(KRB_TRAVERSE::HIERARCHICAL);
    if (vcin_src == nullptr) GANDE_INTERNAL_ERROR("vcin_src!=0", GANDE_DESIGN_CARRY_SOURCE);
    return vcin_src;
}

// One created-cell row of the carry-chain legalization.
void add_created_row(GANDE_KUB_TABLE& table, const KRB_ATOM_NODE* cell)
{
    // The row is named after the cell's preferred output, with the cell's own instance name as
    // fallback when there is none.
    const KRB_ATOM_OTERM* oterm = cell->get_preferred_oterm();
    table.add_netlist_modification(GANDE_KUB_NETLIST_MOD(
        oterm != nullptr ? oterm->get_instance_name() : cell->get_instance_name(), cell->get_wysiwyg_type(),
        GANDE_KUB_CREATED_ACTION, GANDE_PLACEMENT_TABLE, GANDE_KUB_CARRY_CHAIN_LEGALIZATION_REASON, nullptr, nullptr,
        nullptr, nullptr));
}

// The single chain's carry outputs 0 and 1 are made on ATOM to feed the
// next cell; the dual chain's are taken from their old loads.
template <typename SITE>
void feed_from_atom(GANDE_DESIGN* design, KRB_ATOM_NODE* atom, const SITE& site, KRB_ATOM_ITERM* cin0,
                    KRB_ATOM_ITERM* cin1)
{
    // In the dual case the two recorded loads must leave the atom's outputs before the new cell's
    // inputs go on. They stay without a driver until the caller reconnects them, so a dual caller
    // has to deal with vcin0 and vcin1 afterwards. In the single case the atom's plain carry
    // output isn't touched here; take_over_carry_out moves its loads.
    if (site.dual) {
        site.vcin0->disconnect_from_source(KRB_NET_ITERM::DISCONNECT);
        site.vcin1->disconnect_from_source(KRB_NET_ITERM::DISCONNECT);
        atom->get_output_term_by_type(CARRY_OUT0)->insert_fanout(cin0);
        atom->get_output_term_by_type(CARRY_OUT1)->insert_fanout(cin1);
    } else {
        design->create_new_output_term(atom, CARRY_OUT0, "_cout0")->insert_fanout(cin0);
        design->create_new_output_term(atom, CARRY_OUT1, "_cout1")->insert_fanout(cin1);
    }
}

// CELL's new carry output takes every load of ATOM's carry output.
void take_over_carry_out(GANDE_DESIGN* design, KRB_ATOM_NODE* atom, KRB_ATOM_NODE* cell)
{
    KRB_ATOM_OTERM* new_cout = design->create_new_output_term(cell, CARRY_OUT, "_cout");
    KRB_ATOM_OTERM* vcout = atom->get_output_term_by_type(CARRY_OUT);
    // Expects a single chain, where check_carry_chain_atom has already found the plain carry
    // output connected. Without loads there would be nothing to hand over.
    if (vcout == nullptr || !krb_is_connected(vcout, KRB_TRAVERSE::HIERARCHICAL))
        GANDE_INTERNAL_ERROR("::krb_is_connected(vcout)", GANDE_DESIGN_CARRY_SOURCE);
    new_cout->adopt_fanouts(vcout, KRB_TRAVERSE::LOCAL);
}

} // namespace

// Carry inputs 0 and 1 come back through cin0 and cin1 still unconnected, for feed_from_atom to
// wire. The plain carry input is created only when the atom has a source for it, and then shares
// that source, so a cell placed after an atom without carry input has none either.
KRB_ATOM_NODE* GANDE_DESIGN::new_carry_cell(KRB_ATOM_NODE* atom, const char* suffix, KRB_ATOM_OTERM* vcin_src,
                                            KRB_ATOM_ITERM*& cin0, KRB_ATOM_ITERM*& cin1)
{
    KRB_ATOM_NODE* cell = create_new_lcell(atom, suffix);
    cin0 = create_new_input_term(cell, CARRY_IN0);
    cin1 = create_new_input_term(cell, CARRY_IN1);
    if (vcin_src != nullptr) vcin_src->insert_fanout(create_new_input_term(cell, CARRY_IN));
    return cell;
}

// Read-only gate for both edits: anything but a logic cell with a connected carry output, outside
// a register cascade, ends in an internal error. The vcin0 and vcin1 fields are filled in only for
// a dual chain.
GANDE_DESIGN::CARRY_SITE GANDE_DESIGN::check_carry_chain_atom(KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom!=0", GANDE_DESIGN_CARRY_SOURCE);
    if (!atom->is_lcell()) GANDE_INTERNAL_ERROR("atom->is_lcell()", GANDE_DESIGN_CARRY_SOURCE);
    if (!oterm_connected(atom, CARRY_OUT) && !oterm_connected(atom, CARRY_OUT0))
        GANDE_INTERNAL_ERROR("This lcell is not in arithmetic mode", GANDE_DESIGN_CARRY_SOURCE);
    if (is_connected(atom->get_input_term_by_type(REG_CASCADE_IN)))
        GANDE_INTERNAL_ERROR("This lcell is part of a register cascade chain", GANDE_DESIGN_CARRY_SOURCE);
    CARRY_SITE site;
    // Carry output 0 alone decides. An atom with both the plain output and output 0 connected is
    // treated as dual.
    site.dual = oterm_connected(atom, CARRY_OUT0);
    if (site.dual) {
        site.vcin0 = atom->get_output_term_by_type(CARRY_OUT0)->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
        if (site.vcin0 == nullptr) GANDE_INTERNAL_ERROR("vcin0!=0", GANDE_DESIGN_CARRY_SOURCE);
        // The chain break starts its walk along the later cells at this node, so it has to exist.
        if (site.vcin0->get_node() == nullptr) GANDE_INTERNAL_ERROR("next_atom!=0", GANDE_DESIGN_CARRY_SOURCE);
        const KRB_ATOM_OTERM* vcout1 = atom->get_output_term_by_type(CARRY_OUT1);
        if (vcout1 == nullptr || !krb_is_connected(vcout1, KRB_TRAVERSE::HIERARCHICAL))
            GANDE_INTERNAL_ERROR("::krb_is_connected(vcout1)", GANDE_DESIGN_CARRY_SOURCE);
        site.vcin1 = vcout1->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
        if (site.vcin1 == nullptr) GANDE_INTERNAL_ERROR("vcin1!=0", GANDE_DESIGN_CARRY_SOURCE);
    }
    site.vcin_src = carry_in_source(atom);
    return site;
}

// Reconnects the loads that feed_from_atom took off the atom, so it has to run after that call.
// The plain carry output is created too but gets no loads here.
void GANDE_DESIGN::pass_dual_chain_on(KRB_ATOM_NODE* cell, const CARRY_SITE& site)
{
    create_new_output_term(cell, CARRY_OUT0, "_cout0")->insert_fanout(site.vcin0);
    create_new_output_term(cell, CARRY_OUT1, "_cout1")->insert_fanout(site.vcin1);
    create_new_output_term(cell, CARRY_OUT, "_cout");
}

// Gives the cell the same inverta input as the atom: a constant is copied as a constant, a signal
// is shared by adding the new input to its source. If the atom doesn't implement the port, or
// leaves it open, the cell gets no such input.
void GANDE_DESIGN::give_inverta_like(KRB_ATOM_NODE* atom, KRB_ATOM_NODE* cell)
{
    if (!atom->implements(INVERTA)) return;
    const KRB_ATOM_ITERM* inverta = atom->get_input_term_by_type(INVERTA);
    if (inverta == nullptr || !(inverta->is_connected() || inverta->is_vcc_or_gnd())) return;
    KRB_ATOM_ITERM* made = create_new_input_term(cell, INVERTA);
    if (inverta->is_vcc()) {
        made->set_vcc();
    } else if (inverta->is_gnd()) {
        made->set_gnd();
    } else {
        KRB_ATOM_OTERM* inverta_src = inverta->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (inverta_src == nullptr) GANDE_INTERNAL_ERROR("inverta_src!=0", GANDE_DESIGN_CARRY_SOURCE);
        inverta_src->insert_fanout(made);
    }
}

// Final step for a finished cell: it joins the atom's partition when a boundary port manager
// exists, is inserted into the design, and then receives the atom's location constraints.
void GANDE_DESIGN::enter_carry_cell(KRB_ATOM_NODE* atom, KRB_ATOM_NODE* cell)
{
    if (KSH_BOUNDARY_PORT_MANAGER* bpm = m_env->get_boundary_port_manager())
        bpm->set_partition_id(cell, bpm->get_partition_id(atom));
    insert_atom(cell, false);
    copy_atom_location_constraints(atom, cell, true, false);
}

KRB_ATOM_NODE* GANDE_DESIGN::insert_trivial_carry_cell_after_node(KRB_ATOM_NODE* atom)
{
    // Taken before any rewiring. On a single chain feed_from_atom gives the atom a connected carry
    // output 0, so a later check would wrongly report a dual chain.
    const CARRY_SITE site = check_carry_chain_atom(atom);

    KRB_ATOM_ITERM* new_cin0 = nullptr;
    KRB_ATOM_ITERM* new_cin1 = nullptr;
    KRB_ATOM_NODE* cell = new_carry_cell(atom, "_ins", site.vcin_src, new_cin0, new_cin1);
    // Feeding comes first because in the dual case it frees the old loads that pass_dual_chain_on
    // then connects to the new cell.
    feed_from_atom(this, atom, site, new_cin0, new_cin1);
    if (site.dual) {
        pass_dual_chain_on(cell, site);
    } else {
        take_over_carry_out(this, atom, cell);
    }
    cell->set_carry_lutmask(KRB_LUTMASK::imask(4, 2), true);
    gande_debug_printf("Inserted cell id %d after id %d\n", cell->get_id(), atom->get_id());
    give_inverta_like(atom, cell);
    enter_carry_cell(atom, cell);

    GANDE_KUB_TABLE table(m_env);
    add_created_row(table, cell);
    table.flush();
    return cell;
}

// Cuts the chain with two cells. The first receives the atom's carry and puts it out on its
// combinational output; the second takes that as ordinary data and drives the carry of the cells
// behind. The first cell is returned, although the rest of the chain hangs on the second.
KRB_ATOM_NODE* GANDE_DESIGN::insert_carry_chain_break_after_node(KRB_ATOM_NODE* atom)
{
    const CARRY_SITE site = check_carry_chain_atom(atom);

    KRB_ATOM_ITERM* first_cin0 = nullptr;
    KRB_ATOM_ITERM* first_cin1 = nullptr;
    KRB_ATOM_NODE* first = new_carry_cell(atom, "_brk0", site.vcin_src, first_cin0, first_cin1);
    // Created without carry inputs: its link to the first cell is the data input connected below.
    KRB_ATOM_NODE* second = create_new_lcell(atom, "_brk1");

    KRB_ATOM_OTERM* first_comb = create_new_output_term(first, COMB_OUT, "_COMBOUT");
    first->set_sum_lutmask(KRB_LUTMASK::imask(4, 2), true);
    // Each bit is changed only where it is legal for this cell. This must follow set_sum_lutmask
    // so that the mask doesn't overwrite it.
    for (int bit : {29, 3})
        if (first->bit_is_legal(bit)) first->clear_bit(bit);
    if (first->bit_is_legal(28)) first->set_bit(28);
    first_comb->insert_fanout(create_new_input_term(second, BREAK_DATA_IN));

    feed_from_atom(this, atom, site, first_cin0, first_cin1);
    if (!site.dual) {
        take_over_carry_out(this, atom, second);
    } else {
        // With a plain carry input, the dual chain's later cells are rewired one by one to the
        // second cell's plain carry output. Without one, the second cell simply passes carries 0
        // and 1 on.
        if (site.vcin_src != nullptr) {
            // Every later cell of the chain takes its carry from the break.
            KRB_ATOM_OTERM* second_cout = create_new_output_term(second, CARRY_OUT, "_cout");
            KRB_ATOM_NODE* current_atom = site.vcin0->get_node();
            // Follows carry output 0 from cell to cell. For an atom followed by B and C, B's plain
            // carry input is moved to the break, B's output 0 leads to C, C is moved too, and the
            // walk ends because C's output 0 is unconnected.
            for (;;) {
                if (current_atom == nullptr) GANDE_INTERNAL_ERROR("current_atom!=0", GANDE_DESIGN_CARRY_SOURCE);
                KRB_ATOM_ITERM* current_vcin = current_atom->get_input_term_by_type(CARRY_IN);
                // Since the atom has a plain carry input, each later cell of the chain must have a
                // connected one as well.
                if (current_vcin == nullptr || !krb_is_connected(current_vcin, KRB_TRAVERSE::HIERARCHICAL))
                    GANDE_INTERNAL_ERROR("::krb_is_connected(current_vcin)", GANDE_DESIGN_CARRY_SOURCE);
                current_vcin->disconnect_from_source(KRB_NET_ITERM::DISCONNECT);
                second_cout->insert_fanout(current_vcin);
                const KRB_ATOM_OTERM* next_cout0 = current_atom->get_output_term_by_type(CARRY_OUT0);
                if (next_cout0 == nullptr || !krb_is_connected(next_cout0, KRB_TRAVERSE::HIERARCHICAL)) break;
                const KRB_ATOM_ITERM* next_vcin0 = next_cout0->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
                if (next_vcin0 == nullptr) break;
                current_atom = next_vcin0->get_node();
            }
        } else {
            pass_dual_chain_on(second, site);
        }
    }
    second->set_carry_lutmask(KRB_LUTMASK::imask(4, 1), false);
    give_inverta_like(atom, first);
    give_inverta_like(atom, second);
    enter_carry_cell(atom, first);
    enter_carry_cell(atom, second);

    GANDE_KUB_TABLE table(m_env);
    add_created_row(table, first);
    add_created_row(table, second);
    table.flush();
    return first;
}

// A break ignores count; otherwise count must be positive. Each pass inserts behind the cell made
// just before, so count 3 after A gives A, c1, c2, c3 and then the old successor. The return value
// is c1, the cell next to A.
KRB_ATOM_NODE* GANDE_DESIGN::insert_in_carry_chain_after_atom(KRB_ATOM_NODE* preceding_atom, bool insert_break,
                                                              int count)
{
    if (preceding_atom == nullptr) GANDE_INTERNAL_ERROR("preceding_atom!=0", GANDE_DESIGN_CARRY_SOURCE);
    if (insert_break) return insert_carry_chain_break_after_node(preceding_atom);
    if (!(count > 0)) GANDE_INTERNAL_ERROR("num_dummy_lcells_to_insert>0", GANDE_DESIGN_CARRY_SOURCE);
    KRB_ATOM_NODE* first = nullptr;
    KRB_ATOM_NODE* previous = preceding_atom;
    for (int i = 0; i < count; ++i) {
        previous = insert_trivial_carry_cell_after_node(previous);
        if (first == nullptr) first = previous;
    }
    return first;
}

// The work depends on the device family, so it is left to the family expert, which must exist;
// count is handed through unchanged.
bool GANDE_DESIGN::update_carry_chain_connections(int* count)
{
    GANDE_FAMILY_EXPERT* expert = GANDE_ENV::get_family_expert();
    if (expert == nullptr) GANDE_INTERNAL_ERROR("family_expert", GANDE_DESIGN_CARRY_SOURCE);
    return expert->update_carry_chain_connections(count);
}
