// The builder's checks of atoms that end up without block timing: whether
// an atom may lack timing arcs, and whether an interconnect edge may lack its
// source node.
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "koj_lof/lof_interface.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/dax_roz_builder_checks.h"

#include <set>

namespace {

// Judges an atom or connection from its atom type, port types and how its terminals are driven,
// and takes lack of timing as acceptable where a rule here excuses it. For a whole atom, control
// runs from the claim, which marks the atom in the builder's shared bit set, through the verdict
// of dax_zero_arcs_allowed to the finish, which either reports the atom or writes its own timing.
// Claiming must come first, because the mark is what stops a second caller from timing the same
// atom again. The verdict for a missing interconnect source stands apart from that sequence, but
// uses the same terminal and carry-chain helpers.
constexpr const char* DAX_RBA_SOURCE = "vrl/dax/dax_roz_builder";

bool dax_rba_in(int type, int first, int last) { return type >= first && type <= last; }

// Both conditions count: an input that is used but has no source is not driven, and the
// carry-chain rules below rely on that difference.
bool dax_rba_driven(const KRB_ATOM_ITERM* iterm) { return iterm->is_used() && iterm->get_source() != nullptr; }

bool dax_rba_strict_checks() { return cfg_is_on("enable_strict_timing_checks", false); }

std::size_t dax_rba_fanouts(const KRB_ATOM_OTERM* oterm)
{
    std::size_t count = 0;
    for (auto it = oterm->fanout().begin(); it != oterm->fanout().end(); ++it) ++count;
    return count;
}

// Sums over every output of the port type, so two such outputs with one fanout each give 2.
std::size_t dax_rba_fanouts_of_type(const KRB_ATOM_NODE* atom, int port_type)
{
    std::size_t count = 0;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (static_cast<int>(oterm->get_port_type()) == port_type) count += dax_rba_fanouts(oterm);
    return count;
}

bool dax_rba_has_input(const KRB_ATOM_NODE* atom, int port_type)
{
    for (const KRB_ATOM_ITERM* iterm : atom->iterms())
        if (static_cast<int>(iterm->get_port_type()) == port_type) return true;
    return false;
}

// The carry-in of an atom, or null.
const KRB_ATOM_ITERM* dax_rba_carry_in(const KRB_ATOM_NODE* atom)
{
    // The carry-in's port type depends on the kind of atom: 2 on a combinational cell, 3672 on the
    // others.
    const int type = atom->is_lcell_comb() ? 2 : 3672;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms())
        if (static_cast<int>(iterm->get_port_type()) == type) return iterm;
    return nullptr;
}

bool dax_rba_same_bcm(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b)
{
    int chip_a = 0;
    int chip_b = 0;
    const auto ia = dax_get_bcm_instance_for_atom(a, chip_a);
    const auto ib = dax_get_bcm_instance_for_atom(b, chip_b);
    // The chip indices must match as well as the instances; an atom whose lookup finds no instance
    // matches nothing, not even itself.
    return ia && ib && ia->is_valid() && *ia == *ib && chip_a == chip_b;
}

// Carry-in inputs followed back reach an atom whose only used input is an
// undriven carry-in. The walk stops at an atom met before.
bool dax_rba_reaches_chain_start(const KRB_ATOM_NODE* atom)
{
    // The set of visited atoms ends the walk on a carry loop, which then answers false.
    std::set<const KRB_ATOM_NODE*> seen;
    while (atom != nullptr && seen.insert(atom).second) {
        const KRB_ATOM_ITERM* carry = dax_rba_carry_in(atom);
        if (carry == nullptr) return false;
        bool other_used = false;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm != carry && iterm->is_used()) other_used = true;
        const KRB_ATOM_OTERM* source = carry->get_source();
        // For example, if A's carry-in comes from B and B's carry-in is used but has no source,
        // the answer is true only when no other input of B is used.
        if (source == nullptr) return carry->is_used() && !other_used;
        atom = source->get_node();
    }
    return false;
}

} // namespace

bool dax_zero_arcs_allowed(const DAX_ROZ_BUILDER* builder, const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBA_SOURCE);
    if (DAX_ROZ_BUILDER::is_virtual_io(atom)) DAX_INTERNAL_ERROR("!is_virtual_io(krb_node)", DAX_RBA_SOURCE);
    bool has_output = false;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) has_output = has_output || oterm != nullptr;
    bool driven = false;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) driven = driven || dax_rba_driven(iterm);
    // Without an output or a driven input there is no path through the atom that could have an
    // arc, so the type no longer matters.
    if (!has_output || !driven) return true;

    const int type = static_cast<int>(atom->get_atom_type());
    switch (type) {
    case 427: case 428: case 460: case 461: case 477: case 478: {
        if (builder == nullptr || !builder->is_io48_related(atom)) return true;
        // Inside an IO48 tile only types 428 and 461 can still be excused, and only while their
        // inputs of port types 9 and 22 are undriven.
        if (type != 428 && type != 461) return false;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const int port = static_cast<int>(iterm->get_port_type());
            if ((port == 9 || port == 22) && dax_rba_driven(iterm)) return false;
        }
        return true;
    }
    case 429:
        // An unused input of port type 7 refuses just as a driven one does; only a used input
        // without a source is excused.
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (static_cast<int>(iterm->get_port_type()) == 7 && (!iterm->is_used() || iterm->get_source() != nullptr))
                return false;
        return true;
    case 430: case 462: case 490: {
        gen_hack_warning(DAX_RBA_SOURCE, __LINE__, "timing team", 394246, "allow adders with zero timing arcs");
        if (dax_rba_has_input(atom, 2)) return true;
        const std::size_t sum = dax_rba_fanouts_of_type(atom, 0);
        const std::size_t carry = dax_rba_fanouts_of_type(atom, 252);
        // Without an input of port type 2, exactly one sum fanout and at most one carry fanout are
        // accepted: 1 and 1 passes, while 2 and 0 or 0 and 1 is refused.
        return (sum == 1 && carry == 0) || (sum == 1 && carry == 1);
    }
    case 463: {
        const LOF_INTERFACE* lof = lof_current_interface();
        if (lof == nullptr) DAX_INTERNAL_ERROR("lof_interface", DAX_RBA_SOURCE);
        bool on = false;
        lof->get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(5), &on);
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const bool clock = static_cast<int>(iterm->get_port_type()) == 7;
            // With the flag off, the first input of port type 7 decides alone; if there is none,
            // the loop runs out and the final return gives false.
            if (!on && clock) return iterm->is_used() && iterm->get_source() == nullptr;
            if (on && !clock && dax_rba_driven(iterm)) return false;
        }
        return on;
    }
    default: break;
    }
    // These types are tolerated only while strict checks are off; those in the last return are
    // accepted either way, and any other type is refused.
    if (type == 442 || type == 445 || type == 446 || dax_rba_in(type, 449, 458) || dax_rba_in(type, 831, 910) ||
        type == 915)
        return !dax_rba_strict_checks();
    return type == 444 || type == 473 || type == 481 || dax_rba_in(type, 822, 824) || dax_rba_in(type, 917, 919);
}

void DAX_ROZ_BUILDER::check_atom_timing_arcs(KRB_ATOM_NODE* atom)
{
    if (claim_atom_timing_arcs_check(atom)) finish_atom_timing_arcs_check(atom);
}

bool DAX_ROZ_BUILDER::claim_atom_timing_arcs_check(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBA_SOURCE);
    return mark_cell_supported(atom->get_id());
}

void DAX_ROZ_BUILDER::give_back_atom_timing_arcs_check(const KRB_ATOM_NODE* atom)
{
    // Clears the same bit the claim set, so it is only for a caller whose own claim was not
    // finished; clearing it for an atom already timed would let that atom be claimed and timed
    // again.
    m_cell_supported.reset(static_cast<std::uint32_t>(atom->get_id()));
}

void DAX_ROZ_BUILDER::finish_atom_timing_arcs_check(KRB_ATOM_NODE* atom)
{
    finish_atom_timing_arcs_check(atom, dax_zero_arcs_allowed(this, atom));
}

void DAX_ROZ_BUILDER::finish_atom_timing_arcs_check(KRB_ATOM_NODE* atom, bool zero_arcs_allowed)
{
    // A refused atom gets no buffer annotation and no family timing.
    if (!zero_arcs_allowed) {
        dax_report_zero_timing_arcs(atom, is_miradonte());
        return;
    }
    if (is_virtual_io(atom)) DAX_INTERNAL_ERROR("!is_virtual_io(krb_node)", DAX_RBA_SOURCE);
    // No block visit supplied arcs, so the buffer hooks get an empty graph. Family timing comes
    // last because it builds on the cell timing made before it.
    const DAX_ATOM_TIMING_GRAPH empty;
    if (atom->is_io_ibuf()) annotate_input_buffer(atom, empty);
    else if (atom->is_io_obuf()) annotate_output_buffer(atom, empty);
    update_family_timing_for_atom(atom);
}

bool dax_missing_source_node_allowed(const DAX_ROZ_BUILDER* builder, const KRB_ATOM_NODE* atom,
                                     const KRB_ATOM_OTERM* oterm, const KRB_ATOM_ITERM* iterm)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("atom != NULL", DAX_RBA_SOURCE);
    if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm != NULL", DAX_RBA_SOURCE);
    // A black-box output that nothing drives inside the box (an empty box,
    // or a port its partition leaves open) has no source to time.
    if (dynamic_cast<const KRB_ATOM_BLACKBOX*>(atom) != nullptr && iterm != nullptr) {
        const KRB_ATOM_OTERM* driver = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (driver == nullptr || driver == oterm) return true;
    }
    const bool strict = dax_rba_strict_checks();
    const int usage = static_cast<int>(oterm->get_port_type());
    const bool comb = atom->is_lcell_comb();
    // Atoms that are neither combinational cells nor of basic type 314 are settled here. Under
    // strict checks, only port 12699 of a tile control and port 12615 of a 12-lane atom may still
    // lack a node.
    if (!comb && atom->get_basic_type() != 314) {
        if (atom->is_tile_ctrl()) return !strict || usage == 12699;
        if (atom->is_io_12_lane()) return !strict || usage == 12615;
        return !strict;
    }
    if (builder == nullptr || !builder->is_miradonte()) {
        gen_hack_warning(DAX_RBA_SOURCE, __LINE__, "timing team", 478458,
                         "Ignoring LCELL_COMB oterm for IC edge creation");
        return true;
    }
    if (dax_rba_fanouts(oterm) == 0) return true;
    bool any_source = false;
    for (const KRB_ATOM_ITERM* in : atom->iterms())
        any_source = any_source || in->get_source_including_boundary_ports() != nullptr;
    if (!any_source) return true;
    if (usage == 252) return true;
    // An output of port type 0 feeding a combinational cell's carry-in within the same block
    // instance needs no interconnect source.
    if (iterm != nullptr && usage == 0 && static_cast<int>(iterm->get_port_type()) == 2 &&
        dax_rba_same_bcm(atom, iterm->get_node()))
        return true;
    const KRB_ATOM_ITERM* carry = dax_rba_carry_in(atom);
    if (carry != nullptr) {
        if (const KRB_ATOM_OTERM* feeder = carry->get_source()) {
            const KRB_ATOM_NODE* up = feeder->get_node();
            for (const KRB_ATOM_ITERM* in : up->iterms()) {
                const int port = static_cast<int>(in->get_port_type());
                // Looks one atom back along the carry chain: a driven input of port type 273, or a
                // driven carry-in, on the feeding atom is enough.
                if ((port == 273 || in == dax_rba_carry_in(up)) && dax_rba_driven(in)) return true;
            }
        }
        // Also covers a carry-in without a source on this atom itself, which the feeder test above
        // skips.
        if (dax_rba_reaches_chain_start(atom)) return true;
    }
    const int expected_usage = comb ? 0 : 4872;
    // The last excuse needs all three: a carry-in, the expected output port and an all-zero adder
    // mask. A combinational cell without a carry-in is refused here even if its mask is 0.
    return carry != nullptr && usage == expected_usage && atom->get_adder_lutmask(true).get_value() == 0;
}
