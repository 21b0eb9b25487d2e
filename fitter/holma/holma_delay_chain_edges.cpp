// I/O timing edges: which edges run from a pin into the core or from the
// core out to a pin, which delay-chain kinds move their delays, which atom
// carries a kind's setting, and the collection of the edges.
#include "fitter/holma/holma_delay_chain_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_delay_chain_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_periphery_types.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <string>

namespace {

// Passed as the location with each internal error raised below. It names the operation, not this
// source file, so search by the message text to find the failing check.
constexpr const char* DCE_SOURCE = "fitter/holma/holma_delay_chain_op";
constexpr std::uint32_t REGISTER_FLAG = 1u << 15;
// The delay-chain type of the pad-to-core chains on an input terminal.
constexpr int PAD_TO_CORE_CHAIN = 8;
// Option 982 (DQ group) and its value for "no group".
constexpr int DQ_GROUP_VARIABLE = 982;
// Also stands in when the option is not set on an instance, so "never assigned" and "assigned to
// no group" are treated alike in filter_dq_dqs.
constexpr int DQ_GROUP_NONE = 272;

bool is_register_node(const ROZ_NODE* node) { return (node->get_flags() & REGISTER_FLAG) != 0; }

// Physical implementation modes of the I/O registers.
bool is_input_register(const KRB_ATOM_NODE* a) { return a != nullptr && a->is_ff() && a->get_mode() == 396; }
// The null test matters: get_core_to_pin_delay_chain_type passes the source atom straight in, and
// that is null when the source node has no output terminal.
bool is_output_register(const KRB_ATOM_NODE* a) { return a != nullptr && a->is_ff() && a->get_mode() == 397; }
bool is_oe_register(const KRB_ATOM_NODE* a) { return a != nullptr && a->is_ff() && a->get_mode() == 398; }
bool is_ddio_in(const KRB_ATOM_NODE* a) { return krb_is_ddio_in(a); }
bool is_ddio_out(const KRB_ATOM_NODE* a) { return krb_is_ddio_out(a); }
bool is_delay_chain_atom(const KRB_ATOM_NODE* a) { return krb_is_delay_chain(a); }
// The netlist model has no DQS delay-chain, LVDS SERDES, DDIO output-enable
// or phase-alignment atoms of their own: those tests answer no.
bool is_dqs_delay_chain(const KRB_ATOM_NODE*) { return false; }
bool is_lvds_rx(const KRB_ATOM_NODE*) { return false; }
bool is_lvds_tx(const KRB_ATOM_NODE*) { return false; }
bool is_ddio_oe(const KRB_ATOM_NODE*) { return false; }
bool is_output_phase_alignment(const KRB_ATOM_NODE*) { return false; }
bool is_hssi_rx(const KRB_ATOM_NODE* a) { return a != nullptr && HEP_ATOM_IO::is_hssi_pma_rx(a); }
bool is_hssi_tx(const KRB_ATOM_NODE* a) { return a != nullptr && HEP_ATOM_IO::is_hssi_pma_tx(a); }
// These families have no D2 kind. d3_kinds and the index 1 case leave D2 out for them, and the new
// form puts D1 in its place on a delay-chain atom.
bool is_d3_only_family(int family) { return family == 8 || family == 12 || family == 19; }

const char* debug_type_name(const KRB_ATOM_NODE* atom)
{
    // Static storage keeps the returned pointer valid after the return. The next call on the same
    // thread overwrites it, so use one result before asking for another.
    static thread_local std::string name;
    name = KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type());
    return name.c_str();
}

// A null terminal answers false, so callers can pass the result of node_iterm or node_oterm
// unchecked. Port numbers are plain ints here and are cast to the database enum in this one place.
bool iterm_used_as(const KRB_ATOM_ITERM* iterm, int port) { return iterm != nullptr && iterm->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(port)); }
bool oterm_used_as(const KRB_ATOM_OTERM* oterm, int port) { return oterm != nullptr && oterm->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(port)); }

} // namespace

// ---- recognising I/O edges -------------------------------------------------------------

// Both ends of an I/O edge must exist; the terminal index follows their
// netlist.
void HOLMA_DELAY_CHAIN_OP::edge_ends(const ROZ_EDGE* edge, const ROZ_NODE*& src, const ROZ_NODE*& dst)
{
    // The null check has to come before index_terminals, which takes its netlist from the source
    // node. Callers look up terminals with node_iterm and node_oterm only after this call, so that
    // the index matches the netlist of the edge at hand.
    src = edge->get_src_node();
    dst = edge->get_dst_node();
    if (src == nullptr || dst == nullptr) HOLMA_INTERNAL_ERROR("src_node != 0 && dst_node != 0", DCE_SOURCE);
    index_terminals(src->get_netlist());
}

// Null covers three cases: the source has no output terminal, its atom is not an input buffer, or
// the destination has no input terminal. Callers read any of them as "not an input edge".
const KRB_ATOM_NODE* HOLMA_DELAY_CHAIN_OP::ibuf_edge_destination(const ROZ_EDGE* edge)
{
    const ROZ_NODE* src = nullptr;
    const ROZ_NODE* dst = nullptr;
    edge_ends(edge, src, dst);
    const KRB_ATOM_OTERM* oterm = node_oterm(src);
    const KRB_ATOM_ITERM* iterm = node_iterm(dst);
    if (oterm == nullptr || !oterm->get_node()->is_io_ibuf() || iterm == nullptr) return nullptr;
    return iterm->get_node();
}

// Works on one of two netlist models. Without I/O buffer edges a pin is a single atom holding its
// own registers, so edges inside that atom count too; with them the edge must leave an input
// buffer, and the atom it reaches decides.
bool HOLMA_DELAY_CHAIN_OP::is_pin_to_core(const ROZ_EDGE* edge)
{
    const ROZ_NODE* src = nullptr;
    const ROZ_NODE* dst = nullptr;
    edge_ends(edge, src, dst);
    if (!m_io_buffer_edges) {
        if (is_port_node(src) && is_register_node(dst)) return true;
        // A register buried in the pin atom: the edge runs from the atom's input terminal, used as
        // port 380, to a register node of the same cell. get_pin_to_core_delay_chain_type repeats
        // this test, so change both together.
        if (is_register_node(dst) && in_same_cell(src, dst) && is_ipin_node(src) && node_atom(src)->is_pin() &&
            iterm_used_as(node_iterm(src), 380))
            return true;
        const KRB_ATOM_OTERM* oterm = node_oterm(src);
        if (oterm == nullptr || !oterm->get_node()->is_pin() || !oterm_used_as(oterm, 9)) return false;
        const KRB_ATOM_ITERM* serdes_iterm = nullptr;
        // Only the first fanout is examined and it decides for the whole output. An output with no
        // fanout leaves the pointer null and raises the error below.
        for (const KRB_ATOM_ITERM* fanout : oterm->fanout()) {
            serdes_iterm = fanout;
            break;
        }
        if (serdes_iterm == nullptr) HOLMA_INTERNAL_ERROR("serdes_iterm != 0", DCE_SOURCE);
        const KRB_ATOM_NODE* serdes_atom = serdes_iterm->get_node();
        if (serdes_atom == nullptr) HOLMA_INTERNAL_ERROR("serdes_atom != 0", DCE_SOURCE);
        return !is_lvds_rx(serdes_atom) && !is_hssi_rx(serdes_atom);
    }
    const KRB_ATOM_NODE* d = ibuf_edge_destination(edge);
    if (d == nullptr) return false;
    if (is_input_register(d) || is_ddio_in(d) || is_delay_chain_atom(d)) return true;
    if (is_dqs_delay_chain(d) || is_lvds_rx(d) || is_hssi_rx(d)) return false;
    // Anything else fed by an input buffer, such as ordinary core logic, counts as pin to core. A
    // new kind of hard receiver must be added to the rejections above or it will be accepted here.
    return true;
}

// Differs from is_pin_to_core only in the buffer model: a lane atom is accepted by name, a JTAG
// atom is rejected, and a destination accepted by default is written to the debug output.
bool HOLMA_DELAY_CHAIN_OP::is_pin_to_core_new(const ROZ_EDGE* edge)
{
    if (!m_io_buffer_edges) return is_pin_to_core(edge);
    const KRB_ATOM_NODE* d = ibuf_edge_destination(edge);
    if (d == nullptr) return false;
    if (is_input_register(d) || is_ddio_in(d) || is_delay_chain_atom(d) || d->is_io_12_lane()) return true;
    if (is_lvds_rx(d) || is_hssi_rx(d) || d->is_jtag_ela()) return false;
    holma_debug_printf("dst_atom_type = %s", debug_type_name(d));
    return true;
}

bool HOLMA_DELAY_CHAIN_OP::is_core_to_pin(const ROZ_EDGE* edge)
{
    const ROZ_NODE* src = nullptr;
    const ROZ_NODE* dst = nullptr;
    edge_ends(edge, src, dst);
    if (!m_io_buffer_edges) {
        if (is_register_node(src) && is_port_node(dst)) return true;
        // An edge that leaves the cell is still allowed when it ends at a port node with a
        // negative atom id, that is, one that belongs to no atom. Any other edge between different
        // cells is not an output edge.
        if (!in_same_cell(src, dst) && !(dst->get_atom_id() < 0 && is_port_node(dst))) return false;
        if (!is_ipin_node(src)) return false;
        return node_atom(src)->is_pin();
    }
    const KRB_ATOM_OTERM* oterm = node_oterm(src);
    const KRB_ATOM_ITERM* iterm = node_iterm(dst);
    // In the buffer model the destination must be an output buffer. The source atom is then judged
    // as on the input side: known I/O atoms pass, transmitter and JTAG atoms fail, and everything
    // else passes with a debug line.
    if (oterm == nullptr || iterm == nullptr || !iterm->get_node()->is_io_obuf()) return false;
    const KRB_ATOM_NODE* s = oterm->get_node();
    if (is_output_register(s) || is_oe_register(s) || is_ddio_oe(s) || is_ddio_out(s) ||
        is_output_phase_alignment(s) || is_delay_chain_atom(s))
        return true;
    if (is_lvds_tx(s) || is_hssi_tx(s) || s->is_jtag_ela()) return false;
    holma_debug_printf("src_atom_type = %s", debug_type_name(s));
    return true;
}

// ---- kinds of an edge ------------------------------------------------------------------

LOF_UINT_DATA_ENUM HOLMA_DELAY_CHAIN_OP::final_filter(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind)
{
    // An invalid kind must leave here, because the atom lookup below treats a missing atom as an
    // internal error.
    if (kind == LOF_UINT_DATA_INVALID) return kind;
    KRB_ATOM_NODE* atom = get_io_atom(edge, kind);
    if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != 0", DCE_SOURCE);
    // Two separate reasons drop a kind: the chain is not in use on this particular atom, or the
    // kind is not in the supported list. Both come back as LOF_UINT_DATA_INVALID, so the caller
    // cannot tell them apart.
    if (!is_delay_chain_used(kind, atom)) return LOF_UINT_DATA_INVALID;
    if (std::find(m_supported_chain_types.begin(), m_supported_chain_types.end(), kind) == m_supported_chain_types.end())
        return LOF_UINT_DATA_INVALID;
    return kind;
}

// Picks at most one kind for an input edge and passes it through final_filter. Both ends of the
// edge must exist, since the source is dereferenced without a check. The early returns give the
// invalid kind, which final_filter would hand back unchanged.
LOF_UINT_DATA_ENUM HOLMA_DELAY_CHAIN_OP::get_pin_to_core_delay_chain_type(const ROZ_EDGE* edge)
{
    const ROZ_NODE* src = edge->get_src_node();
    const ROZ_NODE* dst = edge->get_dst_node();
    index_terminals(src->get_netlist());
    LOF_UINT_DATA_ENUM kind = LOF_UINT_DATA_INVALID;
    // Turns the chain index of a core-side terminal into a kind: index 0 gives PAD_TO_CORE_0,
    // index 1 gives PAD_TO_CORE_1, and another index is an error. A global terminal, or one not
    // connected to a pad-to-core chain, has no kind. The terminal must not be null.
    auto by_chain_index = [&](const KRB_ATOM_ITERM* iterm) {
        if (iterm->is_global() || !iterm->is_connected_to_delay_chain(PAD_TO_CORE_CHAIN)) return LOF_UINT_DATA_INVALID;
        if (iterm->get_delay_chain_index() == 0) return LOF_UINT_PAD_TO_CORE_0_DELAY;
        if (iterm->get_delay_chain_index() == 1) return LOF_UINT_PAD_TO_CORE_1_DELAY;
        HOLMA_INTERNAL_ERROR("Illegal PAD-TO-CORE delay chain index", DCE_SOURCE);
        return LOF_UINT_DATA_INVALID;
    };
    const KRB_ATOM_OTERM* src_oterm = node_oterm(src);
    if (m_io_buffer_edges && src_oterm != nullptr && src_oterm->get_node()->is_io_ibuf()) {
        const KRB_ATOM_ITERM* dst_iterm = node_iterm(dst);
        const KRB_ATOM_NODE* d = dst_iterm != nullptr ? dst_iterm->get_node() : nullptr;
        if (!m_split_input_register_kinds && (is_input_register(d) || is_ddio_in(d) || is_delay_chain_atom(d))) {
            kind = LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY;
        } else if (m_split_input_register_kinds && (is_input_register(d) || (m_family == 50 && is_ddio_in(d)))) {
            // With split kinds a DDIO input atom gets this kind only in family 50. In other
            // families it falls through to by_chain_index, as a delay-chain atom does in split
            // mode.
            kind = LOF_UINT_SPLIT_INPUT_REGISTER_DELAY;
        } else if (d == nullptr || is_dqs_delay_chain(d) || is_lvds_rx(d) || is_hssi_rx(d)) {
            // A missing destination terminal has to stop here, because the last branch hands the
            // terminal to by_chain_index, which dereferences it.
            kind = LOF_UINT_DATA_INVALID;
        } else {
            kind = by_chain_index(dst_iterm);
        }
    } else if (m_io_buffer_edges) {
        // The source is not an input buffer here, so the one case left is an edge inside a DDIO
        // input atom, from its port 20 to one of its registers. The register's output port picks
        // the kind: 511 gives the DDIO kind, 510 the split input register kind, and other ports
        // none.
        if (!m_split_input_register_kinds) return LOF_UINT_DATA_INVALID;
        const KRB_ATOM_ITERM* src_iterm = node_iterm(src);
        if (src_iterm == nullptr || !iterm_used_as(src_iterm, 20) || !is_ddio_in(src_iterm->get_node()) ||
            !is_register_node(dst))
            return LOF_UINT_DATA_INVALID;
        const KRB_ATOM_OTERM* dst_oterm = node_oterm(dst);
        if (oterm_used_as(dst_oterm, 511)) kind = LOF_UINT_PAD_TO_DDIO_REGISTER_DELAY;
        else if (oterm_used_as(dst_oterm, 510)) kind = LOF_UINT_SPLIT_INPUT_REGISTER_DELAY;
    } else {
        // The same conditions as in is_pin_to_core. A port or the pin's own input reaching a
        // register gives the register kind; otherwise the edge must leave the pin's output port 9
        // for the core, and the chain index of its load decides.
        if ((is_port_node(src) && is_register_node(dst)) ||
            (is_register_node(dst) && in_same_cell(src, dst) && is_ipin_node(src) && node_atom(src)->is_pin() &&
             iterm_used_as(node_iterm(src), 380))) {
            kind = LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY;
        } else {
            if (src_oterm == nullptr || !src_oterm->get_node()->is_pin() || !oterm_used_as(src_oterm, 9))
                return LOF_UINT_DATA_INVALID;
            const KRB_ATOM_ITERM* dst_iterm = node_iterm(dst);
            if (dst_iterm == nullptr)
                HOLMA_INTERNAL_ERROR("Found edge with source node of IO opin type but the dest node is not ipin type",
                                     DCE_SOURCE);
            kind = by_chain_index(dst_iterm);
        }
    }
    return final_filter(edge, kind);
}

LOF_UINT_DATA_ENUM HOLMA_DELAY_CHAIN_OP::get_core_to_pin_delay_chain_type(const ROZ_EDGE* edge)
{
    const ROZ_NODE* src = edge->get_src_node();
    const ROZ_NODE* dst = edge->get_dst_node();
    index_terminals(src->get_netlist());
    LOF_UINT_DATA_ENUM kind = LOF_UINT_DATA_INVALID;
    // The destination port separates output enable (22) from data (9), and the source must be a
    // matching I/O atom. An output buffer driven directly by core logic therefore gets no kind
    // here, although is_core_to_pin accepts such an edge.
    if (m_io_buffer_edges) {
        const KRB_ATOM_OTERM* src_oterm = node_oterm(src);
        const KRB_ATOM_NODE* s = src_oterm != nullptr ? src_oterm->get_node() : nullptr;
        const KRB_ATOM_ITERM* dst_iterm = node_iterm(dst);
        if (iterm_used_as(dst_iterm, 22) &&
            (is_oe_register(s) || is_ddio_oe(s) || is_output_phase_alignment(s) || is_delay_chain_atom(s)))
            kind = LOF_UINT_TCOE_DELAY;
        else if (iterm_used_as(dst_iterm, 9) &&
                 (is_output_register(s) || is_ddio_out(s) || is_output_phase_alignment(s) || is_delay_chain_atom(s)))
            kind = LOF_UINT_TCO_DELAY;
    } else if (is_register_node(src) && is_port_node(dst)) {
        // The register sits inside the pin atom, so only its output terminal tells what it drives:
        // port 254 is the output enable and 253 the data. A register without that terminal cannot
        // be classified and is an error.
        const KRB_ATOM_OTERM* oterm = node_oterm(src);
        if (oterm == nullptr)
            HOLMA_INTERNAL_ERROR("Found buried IO register ROZ NODE without an associated observable oterm", DCE_SOURCE);
        if (oterm_used_as(oterm, 254)) kind = LOF_UINT_TCOE_DELAY;
        else if (oterm_used_as(oterm, 253)) kind = LOF_UINT_TCO_DELAY;
    } else if (iterm_used_as(node_iterm(src), 22)) {
        kind = LOF_UINT_TCOE_DELAY;
    } else if (dst->get_atom_id() < 0 && is_port_node(dst) && is_ipin_node(src) && node_atom(src)->is_pin() &&
               iterm_used_as(node_iterm(src), 68)) {
        kind = LOF_UINT_TCO_DELAY;
    }
    return final_filter(edge, kind);
}

// Appends to the list without clearing it. For family 50 it adds D2 and then D3_0; for family 12
// it adds D3_0 alone.
void HOLMA_DELAY_CHAIN_OP::d3_kinds(std::vector<LOF_UINT_DATA_ENUM>& out) const
{
    if (!is_d3_only_family(m_family)) out.push_back(LOF_UINT_D2_DELAY);
    out.push_back(LOF_UINT_D3_0_DELAY);
}

// The input terminal an edge from an input buffer's output reaches; null
// for an edge from anything else.
const KRB_ATOM_ITERM* HOLMA_DELAY_CHAIN_OP::input_buffer_load(const ROZ_EDGE* edge)
{
    const ROZ_NODE* src = edge->get_src_node();
    const ROZ_NODE* dst = edge->get_dst_node();
    if (src == nullptr || dst == nullptr) HOLMA_INTERNAL_ERROR("src_node != 0 && dst_node != 0", DCE_SOURCE);
    index_terminals(src->get_netlist());
    const KRB_ATOM_OTERM* src_oterm = node_oterm(src);
    const KRB_ATOM_ITERM* dst_iterm = node_iterm(dst);
    if (src_oterm == nullptr || !src_oterm->get_node()->is_io_ibuf()) return nullptr;
    return dst_iterm;
}

void HOLMA_DELAY_CHAIN_OP::get_pin_to_core_delay_chain_type_vec(const ROZ_EDGE* edge,
                                                                std::vector<LOF_UINT_DATA_ENUM>& out)
{
    // Direct kinds come from the load alone and do not pass through final_filter. An input
    // register in family 50 yields D1, D2, D3_0, while in family 12 it yields D1, D3_0. The order
    // matters, because filter_dq_dqs looks up the atom by the first entry.
    if (m_direct_chain_kinds) {
        const KRB_ATOM_ITERM* dst_iterm = input_buffer_load(edge);
        if (dst_iterm == nullptr) return;
        const KRB_ATOM_NODE* d = dst_iterm->get_node();
        if (is_input_register(d) || is_ddio_in(d)) {
            out.push_back(LOF_UINT_D1_DELAY);
            d3_kinds(out);
        } else if (is_delay_chain_atom(d)) {
            d3_kinds(out);
        } else if (is_dqs_delay_chain(d) || is_lvds_rx(d) || is_hssi_rx(d) || dst_iterm->is_global() ||
                   !dst_iterm->is_connected_to_delay_chain(PAD_TO_CORE_CHAIN)) {
            return;
        } else if (dst_iterm->get_delay_chain_index() == 0) {
            d3_kinds(out);
        } else if (dst_iterm->get_delay_chain_index() == 1) {
            // Chain index 1 swaps D3_0 for D3_1, so d3_kinds cannot be used here. Family 12 ends
            // up with D3_1 alone, the others with D2 and D3_1.
            if (!is_d3_only_family(m_family)) out.push_back(LOF_UINT_D2_DELAY);
            out.push_back(LOF_UINT_D3_1_DELAY);
        } else {
            HOLMA_INTERNAL_ERROR("Illegal T3 delay chain index", DCE_SOURCE);
        }
        return;
    }
    const LOF_UINT_DATA_ENUM kind = get_pin_to_core_delay_chain_type(edge);
    if (kind == LOF_UINT_DATA_INVALID) return;
    out.push_back(kind);
    // In family 50 one input register edge is moved by two chains, so the DDIO register kind is
    // listed next to the split kind.
    if (m_family == 50 && kind == LOF_UINT_SPLIT_INPUT_REGISTER_DELAY) out.push_back(LOF_UINT_PAD_TO_DDIO_REGISTER_DELAY);
}

void HOLMA_DELAY_CHAIN_OP::get_pin_to_core_delay_chain_type_vec_new(const ROZ_EDGE* edge,
                                                                    std::vector<LOF_UINT_DATA_ENUM>& out)
{
    // Without direct kinds this yields at most one entry: the extra DDIO register kind that the
    // older form adds for family 50 is left out.
    if (!m_direct_chain_kinds) {
        const LOF_UINT_DATA_ENUM kind = get_pin_to_core_delay_chain_type(edge);
        if (kind != LOF_UINT_DATA_INVALID) out.push_back(kind);
        return;
    }
    const KRB_ATOM_ITERM* dst_iterm = input_buffer_load(edge);
    if (dst_iterm == nullptr) return;
    const KRB_ATOM_NODE* d = dst_iterm->get_node();
    if (is_input_register(d) || is_ddio_in(d)) {
        out.push_back(LOF_UINT_INPUT_DELAY_CHAIN);
    } else if (d->is_io_12_lane()) {
        out.push_back(LOF_UINT_IO_12_LANE_INPUT_DELAY_CHAIN);
    } else if (is_delay_chain_atom(d)) {
        // A delay-chain atom is the one load given two separate kinds, D1 or D2 by family and then
        // D3_0. Registers, lanes and core loads get one combined input kind instead.
        out.push_back(is_d3_only_family(m_family) ? LOF_UINT_D1_DELAY : LOF_UINT_D2_DELAY);
        out.push_back(LOF_UINT_D3_0_DELAY);
    } else if (is_dqs_delay_chain(d)) {
        const LOF_UINT_DATA_ENUM dqs = m_hep_delay_chain_util->get_dqs_delay_chain_type();
        if (dqs == LOF_UINT_DATA_INVALID) HOLMA_INTERNAL_ERROR("dqs_delay_chain_type != LOF_UINT_DATA_INVALID", DCE_SOURCE);
        out.push_back(dqs);
    } else if (is_lvds_rx(d) || is_hssi_rx(d)) {
        return;
    } else if (!dst_iterm->is_global() && dst_iterm->is_connected_to_delay_chain(PAD_TO_CORE_CHAIN)) {
        // The chain index is not looked at, so terminals on index 0 and index 1 share this kind. A
        // global or unconnected load leaves the list empty.
        out.push_back(LOF_UINT_INPUT_DELAY_CHAIN);
    }
}

void HOLMA_DELAY_CHAIN_OP::get_core_to_pin_delay_chain_type_vec(const ROZ_EDGE* edge,
                                                                std::vector<LOF_UINT_DATA_ENUM>& out,
                                                                bool* need_oe_offset, bool* is_oe_edge)
{
    // Both flags are optional here, since get_delay_chain_type_vec calls without them. They are
    // reset before any return so that a caller does not read a stale value.
    if (need_oe_offset != nullptr) *need_oe_offset = false;
    if (is_oe_edge != nullptr) *is_oe_edge = false;
    if (!m_direct_chain_kinds) {
        const LOF_UINT_DATA_ENUM kind = get_core_to_pin_delay_chain_type(edge);
        if (kind != LOF_UINT_DATA_INVALID) out.push_back(kind);
        return;
    }
    const ROZ_NODE* src = nullptr;
    const ROZ_NODE* dst = nullptr;
    edge_ends(edge, src, dst);
    const KRB_ATOM_ITERM* dst_iterm = node_iterm(dst);
    // Only the destination port counts with direct kinds: 22 gives the output enable chain and 9
    // the data chain. The source atom is not checked, unlike in get_core_to_pin_delay_chain_type.
    if (iterm_used_as(dst_iterm, 22)) out.push_back(LOF_UINT_OE_DELAY_CHAIN);
    else if (iterm_used_as(dst_iterm, 9)) out.push_back(LOF_UINT_OUTPUT_DELAY_CHAIN);
}

void HOLMA_DELAY_CHAIN_OP::get_pll_delay_chain_type_vec(const ROZ_EDGE*, std::vector<LOF_UINT_DATA_ENUM>& out)
{
    // Adds four consecutive kinds, 414 to 417 inclusive, whatever the edge. get_io_atom has no
    // atom for these numbers, so filter_dq_dqs leaves a PLL list as it is.
    for (std::uint32_t kind = 414; kind <= 417; ++kind) out.push_back(static_cast<LOF_UINT_DATA_ENUM>(kind));
}

void HOLMA_DELAY_CHAIN_OP::get_pll_phase_shift_type_vec(const ROZ_EDGE*, std::vector<LOF_UINT_DATA_ENUM>& out)
{
    out.push_back(LOF_UINT_PLL_PHASE_SHIFT);
}

// The DQ/DQS filter over the first kind's atom and its partner.
void HOLMA_DELAY_CHAIN_OP::filter_dq_dqs(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out, bool new_form)
{
    if (out.empty()) return;
    // One atom, found through the first kind, decides for the whole list: it is either kept
    // entirely or cleared. With no atom there is nothing to judge and the list stays.
    KRB_ATOM_NODE* atom = get_io_atom(edge, out.front());
    if (atom == nullptr) return;
    const KRB_ATOM_NODE* partner =
        m_hep_atom_io_util != nullptr ? m_hep_atom_io_util->get_delay_chain_partner(atom) : nullptr;
    // With this switch on, DQ and DQS pins lose their kinds whatever their group or family, and so
    // does an atom whose delay-chain partner is a DQS pin.
    if (m_filter_dq_dqs_pins) {
        if (is_dq(atom) || is_dqs(atom) || (partner != nullptr && is_dqs(partner))) out.clear();
        return;
    }
    const bool dq_group_family = new_form ? (m_family == 7 || m_family == 35 || m_family == 36 || m_family == 50 ||
                                             m_family == 59)
                                          : (m_family == 7 || m_family == 50 || m_family == 59);
    if (dq_group_family) {
        const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
        if (iname == nullptr) HOLMA_INTERNAL_ERROR("iname != NULL", DCE_SOURCE);
        const auto* option = ZAL_DERIVED_OPTION<6, 0>::get_single_option(iname, DQ_GROUP_VARIABLE, true);
        // An instance with no option gets 272 and so counts as ungrouped. A DQ atom without the
        // option is cleared below in both forms; one with a group of, say, 5 is kept unless
        // another condition applies.
        const int group = option != nullptr ? option->get_value() : DQ_GROUP_NONE;
        const bool dqs_pin = is_dqs(atom) || (partner != nullptr && is_dqs(partner));
        if (!new_form) {
            // The older form clears a DQS pin even when it has a group. The new form below keeps a
            // grouped DQS pin, but clears an atom that is_dqsn accepts whether it is grouped or
            // not.
            if ((is_dq(atom) && group == DQ_GROUP_NONE) || dqs_pin) out.clear();
            return;
        }
        if ((is_dq(atom) && group == DQ_GROUP_NONE) || (dqs_pin && group == DQ_GROUP_NONE) ||
            m_hep_delay_chain_util->is_dqsn(atom))
            out.clear();
        return;
    }
    if (new_form && m_hep_delay_chain_util->is_dqsn(atom)) out.clear();
}

void HOLMA_DELAY_CHAIN_OP::get_delay_chain_type_vec(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out,
                                                    HOLMA_OPT_ELEMENT_GROUP_TYPE group)
{
    // The caller's list is replaced, not extended. A group type without a branch here, such as the
    // PLL phase shift, simply gives an empty list, whereas the new form raises an error for a type
    // it does not know.
    out.clear();
    if (group == HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN) get_pin_to_core_delay_chain_type_vec(edge, out);
    else if (group == HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN) get_core_to_pin_delay_chain_type_vec(edge, out);
    else if (group == HOLMA_OPT_ELEMENT_PLL_DELAY_CHAIN) get_pll_delay_chain_type_vec(edge, out);
    filter_dq_dqs(edge, out, false);
}

void HOLMA_DELAY_CHAIN_OP::get_delay_chain_type_vec_new(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out,
                                                        HOLMA_OPT_ELEMENT_GROUP_TYPE group, bool* need_oe_offset,
                                                        bool* is_oe_edge)
{
    out.clear();
    switch (group) {
    case HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN: get_pin_to_core_delay_chain_type_vec_new(edge, out); break;
    case HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN:
        // Unlike the older entry point, this one insists on both flag pointers, but only for
        // core-to-pin edges. The other groups neither check nor write them.
        if (need_oe_offset == nullptr) HOLMA_INTERNAL_ERROR("need_oe_offset != NULL", DCE_SOURCE);
        if (is_oe_edge == nullptr) HOLMA_INTERNAL_ERROR("is_oe_edge != NULL", DCE_SOURCE);
        get_core_to_pin_delay_chain_type_vec(edge, out, need_oe_offset, is_oe_edge);
        break;
    case HOLMA_OPT_ELEMENT_PLL_DELAY_CHAIN: get_pll_delay_chain_type_vec(edge, out); break;
    case HOLMA_OPT_ELEMENT_PLL_PHASE_SHIFT: get_pll_phase_shift_type_vec(edge, out); break;
    default: HOLMA_INTERNAL_ERROR("Unsupported element group type.", DCE_SOURCE);
    }
    filter_dq_dqs(edge, out, true);
}

KRB_ATOM_NODE* HOLMA_DELAY_CHAIN_OP::get_io_atom(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind)
{
    const ROZ_NODE* src = edge->get_src_node();
    const ROZ_NODE* dst = edge->get_dst_node();
    if (src != nullptr) index_terminals(src->get_netlist());
    if (!m_io_buffer_edges) {
        if (src == nullptr) HOLMA_INTERNAL_ERROR("src_node != 0", DCE_SOURCE);
        // In the pin model only kinds 12 to 16 have an atom, and it is always the one at the
        // source end. Kind 17, for example, returns null, which final_filter treats as an error
        // and filter_dq_dqs as "do not filter".
        if (kind < 12 || kind > 16) return nullptr;
        if (const KRB_ATOM_ITERM* iterm = node_iterm(src)) return iterm->get_node();
        const KRB_ATOM_OTERM* oterm = node_oterm(src);
        return oterm != nullptr ? oterm->get_node() : nullptr;
    }
    KRB_ATOM_NODE* atom = nullptr;
    // The kind decides which end of the edge carries the setting: the first group takes the atom
    // driving the edge, the second the atom being driven, and 294 and 296 the source atom through
    // whichever terminal it has. A new kind must be listed here, or it gets no atom.
    switch (static_cast<std::uint32_t>(kind)) {
    case 12: case 13: case 15: case 19: case 144: case 145: case 146: case 147: case 149: case 300:
    case 446: case 447: case 448: case 449: {
        if (src == nullptr) HOLMA_INTERNAL_ERROR("src_node != 0", DCE_SOURCE);
        const KRB_ATOM_OTERM* oterm = node_oterm(src);
        atom = oterm != nullptr ? oterm->get_node() : nullptr;
        break;
    }
    case 14: case 16: case 148: case 150: case 151: case 152: case 153: case 154: case 155: case 156:
    case 298: case 299: case 301: case 305: case 430: case 431: {
        if (dst == nullptr) HOLMA_INTERNAL_ERROR("dst_node != 0", DCE_SOURCE);
        const KRB_ATOM_ITERM* iterm = node_iterm(dst);
        atom = iterm != nullptr ? iterm->get_node() : nullptr;
        break;
    }
    case 294: case 296:
        if (const KRB_ATOM_ITERM* iterm = node_iterm(src)) atom = iterm->get_node();
        else if (const KRB_ATOM_OTERM* oterm = node_oterm(src)) atom = oterm->get_node();
        break;
    default: return nullptr;
    }
    // The atom at the edge's end is only the starting point; the helper decides which atom holds
    // the property for this kind. The starting atom may be null when the node has no terminal.
    return m_vosk_delay_chain_util->get_atom_with_delay_chain_property(atom, kind);
}

bool HOLMA_DELAY_CHAIN_OP::is_dq(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != NULL", DCE_SOURCE);
    return m_vosk_delay_chain_util->is_dq(atom);
}

bool HOLMA_DELAY_CHAIN_OP::is_dqs(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != NULL", DCE_SOURCE);
    // DQS pins are looked up in a table indexed by atom id. The sign test is needed because a
    // negative id becomes a huge value in the cast, and an id beyond the table counts as not DQS.
    const auto id = static_cast<std::size_t>(atom->get_id());
    return atom->get_id() >= 0 && id < m_atom_is_dqs.size() && m_atom_is_dqs[id];
}

// ---- collecting the I/O edges ----------------------------------------------------------

void HOLMA_DELAY_CHAIN_OP::hand_thru_edges(MUV_ACCESSORIES* accessories)
{
    // With nothing collected, the accessories keep whatever edges they had. Otherwise the old set
    // is cleared first, so the new list replaces it.
    if (m_thru_edges.empty()) return;
    accessories->clear_edges_to_process();
    accessories->set_edges_to_process(m_thru_edges, false);
}

void HOLMA_DELAY_CHAIN_OP::clear_edge_lists()
{
    // Edge and id lists are parallel: entry i of one belongs to entry i of the other. They must be
    // cleared and filled together, or a rebuild would attach edges to the wrong entries.
    m_thru_edges.clear();
    m_pin_to_core_edges.clear();
    m_core_to_pin_edges.clear();
    m_pin_to_core_edge_ids.clear();
    m_core_to_pin_edge_ids.clear();
}

void HOLMA_DELAY_CHAIN_OP::init_roz_edges_for_processing(MUV_ACCESSORIES* accessories, bool also_thru)
{
    // The lists are cleared before the netlist is tested, so without a netlist they end up empty
    // instead of holding edges of an earlier one.
    ROZ_NETLIST* netlist = accessories->get_timing_netlist();
    clear_edge_lists();
    if (netlist == nullptr) return;
    index_terminals(netlist);
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        ROZ_EDGE* edge = netlist->get_edge(id);
        // Edges lacking an end must be skipped here, because edge_ends raises an error for them.
        // The loop index is what gets stored as the edge id, and the rebuild uses it to find the
        // edge again.
        if (edge == nullptr || edge->get_src_node() == nullptr || edge->get_dst_node() == nullptr) continue;
        // The input test goes first, so an edge that would pass both tests is listed once, as pin
        // to core.
        if (is_pin_to_core(edge)) {
            m_pin_to_core_edges.push_back(edge);
            m_pin_to_core_edge_ids.push_back(static_cast<int>(id));
        } else if (is_core_to_pin(edge)) {
            m_core_to_pin_edges.push_back(edge);
            m_core_to_pin_edge_ids.push_back(static_cast<int>(id));
        } else {
            continue;
        }
        if (also_thru) m_thru_edges.push_back(edge);
    }
    hand_thru_edges(accessories);
}

void HOLMA_DELAY_CHAIN_OP::init_roz_edges_for_processing_new(MUV_ACCESSORIES* accessories, bool also_thru)
{
    ROZ_NETLIST* netlist = accessories->get_timing_netlist();
    clear_edge_lists();
    m_extra_obuf_atoms.clear();
    if (netlist == nullptr) return;
    index_terminals(netlist);
    const bool t9_oe = m_set_t9_oe && m_set_t9_oe_on_unconstrained_pins;
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        ROZ_EDGE* edge = netlist->get_edge(id);
        if (edge == nullptr || edge->get_src_node() == nullptr || edge->get_dst_node() == nullptr) continue;
        // Edges without a timing requirement are left out before any sorting. They also add
        // nothing to m_extra_obuf_atoms, since that step comes later in the loop.
        if (edge->get_wc_slack() == HOLMA_NO_REQUIREMENT_SLACK) continue;
        if (is_pin_to_core_new(edge)) {
            m_pin_to_core_edges.push_back(edge);
            m_pin_to_core_edge_ids.push_back(static_cast<int>(id));
        } else if (is_core_to_pin(edge)) {
            m_core_to_pin_edges.push_back(edge);
            m_core_to_pin_edge_ids.push_back(static_cast<int>(id));
        } else {
            if (t9_oe) {
                const KRB_ATOM_OTERM* oterm = node_oterm(edge->get_src_node());
                // Collects output buffers seen as the source of an edge in neither list. Whether
                // the buffer also has a listed core-to-pin edge is unknown until the loop ends, so
                // the set is trimmed afterwards.
                if (oterm != nullptr && oterm->get_node()->is_io_obuf()) m_extra_obuf_atoms.insert(oterm->get_node());
            }
            continue;
        }
        holma_debug_printf("edge %d slack %d", static_cast<int>(id), edge->get_wc_slack());
        if (also_thru) m_thru_edges.push_back(edge);
    }
    if (t9_oe) {
        holma_debug_printf("Total number of obuf atoms found: %d", static_cast<int>(m_extra_obuf_atoms.size()));
        // Removes each buffer that a collected core-to-pin edge drives. For example, with buffers
        // A and B in the set and one listed edge into A, only B remains.
        for (ROZ_EDGE* edge : m_core_to_pin_edges)
            if (const KRB_ATOM_ITERM* iterm = node_iterm(edge->get_dst_node())) m_extra_obuf_atoms.erase(iterm->get_node());
        holma_debug_printf("Number of obuf atoms that are not found in the core-to-pin roz edge list: %d",
                           static_cast<int>(m_extra_obuf_atoms.size()));
    }
    hand_thru_edges(accessories);
}

// After the timing netlist was rebuilt: every edge pointer is looked up by
// its id again. Both PLL maps are refreshed, so that their records stay
// valid for as long as the operation keeps them.
void HOLMA_DELAY_CHAIN_OP::rebuild_roz_edges_for_processing()
{
    // Prefers the current timing netlist of the accessories and falls back to the one last indexed
    // when there are no accessories or they hold no netlist.
    const MUV_ACCESSORIES* accessories = muv_get_accessories();
    const ROZ_NETLIST* netlist = accessories != nullptr && accessories->get_timing_netlist() != nullptr
                                     ? accessories->get_timing_netlist()
                                     : m_indexed_netlist;
    rebuild_roz_edges_for_processing(netlist);
}

void HOLMA_DELAY_CHAIN_OP::rebuild_roz_edges_for_processing(const ROZ_NETLIST* netlist)
{
    // The terminal index has to follow the new netlist as well, or later node lookups would still
    // use the old one.
    if (netlist != nullptr) index_terminals(netlist);
    auto lookup = [netlist](int id) -> ROZ_EDGE* {
        return netlist != nullptr && id >= 0 ? netlist->get_edge(static_cast<std::size_t>(id)) : nullptr;
    };
    // Pointers are replaced in place, so positions in the list keep their meaning. An entry
    // becomes null when there is no netlist or its id is negative.
    for (std::size_t i = 0; i < m_pin_to_core_edges.size() && i < m_pin_to_core_edge_ids.size(); ++i)
        m_pin_to_core_edges[i] = lookup(m_pin_to_core_edge_ids[i]);
    for (std::size_t i = 0; i < m_core_to_pin_edges.size() && i < m_core_to_pin_edge_ids.size(); ++i)
        m_core_to_pin_edges[i] = lookup(m_core_to_pin_edge_ids[i]);
    // The PLL maps are keyed by edge id, so the key is enough to find the edge. Here a missing
    // edge is an error, while the two lists above accept a null entry.
    for (auto* map : {&m_pll_edges, &m_pll_phase_edges})
        for (auto& [id, record] : *map) {
            record.edge = lookup(id);
            if (record.edge == nullptr) HOLMA_INTERNAL_ERROR("edge", DCE_SOURCE);
        }
}
