/*
 * Finds and inserts the I/O cells of a device pin. From a boundary port it walks the netlist to
 * the pad or buffer at the far end, and it creates buffers, pads and virtual-I/O cells and splices
 * them into the port's connection. A splice moves the old loads or detaches the old driver before
 * it makes the new connection. The find_last walks give the port where a buffer goes, and the pad
 * creators take the finished buffers as arguments. The flag m_pads_in_partitions decides whether a
 * pad replaces the top port, which is then deleted, or is wired in with that port kept.
 */
#include "periph/pex/pex_insert_util.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_port_caps.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_io.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_msg.h"

#include <vector>

namespace {

constexpr const char* PEX_INSERT_UTIL_SOURCE = "periph/pex/pex_insert_util";

// A boundary port is handled as one data input (DB_DATA_IN, index 0) and one output (DB_PORT_OUT,
// index 0). Either lookup can give null, and each caller tests the result or asserts on it before
// use.
KRB_ATOM_ITERM* pex_insert_util_port_input(KRB_ATOM_NODE* port)
{
    return port->get_input_term_by_type(DB_DATA_IN, 0);
}

KRB_ATOM_OTERM* pex_insert_util_port_output(KRB_ATOM_NODE* port)
{
    return port->get_output_term_by_type(DB_PORT_OUT, 0);
}

// The loads of a terminal, taken before any of them moves.
std::vector<KRB_ATOM_ITERM*> pex_insert_util_loads(const KRB_ATOM_OTERM* oterm)
{
    std::vector<KRB_ATOM_ITERM*> loads;
    for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::LOCAL)) loads.push_back(iterm);
    return loads;
}

} // namespace

// The code dereferences pointers straight after asserting them, with no second test, so it counts
// on a failed check not returning.
#define PEX_IU_ASSERT(condition) PEX_ASSERT(condition, PEX_INSERT_UTIL_SOURCE)
#define PEX_IU_FAIL_IF(condition, text) \
    do { \
        if (condition) PEX_INTERNAL_ERROR(text, PEX_INSERT_UTIL_SOURCE); \
    } while (0)

// Replaces brackets anywhere in the text, not just in the last part: "a[1]|bus[3]" becomes
// "a(1)|bus(3)". Pass only the leaf if the rest of a path must keep its brackets.
std::string PEX_INSERT_UTIL::pex_insert_util_paren_name(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        if (c == '[') c = '(';
        else if (c == ']') c = ')';
    }
    return out;
}

namespace {

// The atom of the first hierarchical load of the port's output, and the
// atom of the hierarchical source of its input; null when there is none.
KRB_ATOM_NODE* pex_insert_util_first_load(KRB_ATOM_NODE* port)
{
    KRB_ATOM_OTERM* oterm = pex_insert_util_port_output(port);
    KRB_ATOM_ITERM* first = oterm != nullptr ? oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    if (first == nullptr) return nullptr;
    if (first->get_node() == nullptr) PEX_INTERNAL_ERROR("dest_node", PEX_INSERT_UTIL_SOURCE);
    return first->get_node();
}

// The upstream twin of the first-load lookup. A terminal has a single source, so there is no
// choice to make here: an undriven input gives null.
KRB_ATOM_NODE* pex_insert_util_source(KRB_ATOM_NODE* port)
{
    KRB_ATOM_ITERM* iterm = pex_insert_util_port_input(port);
    KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    if (source == nullptr) return nullptr;
    if (source->get_node() == nullptr) PEX_INTERNAL_ERROR("source_node", PEX_INSERT_UTIL_SOURCE);
    return source->get_node();
}

// The atom behind a terminal (its source, or its first load), when it
// has the kind.
KRB_ATOM_NODE* pex_insert_util_kind_or_null(KRB_ATOM_NODE* node, bool (KRB_ATOM_NODE::*kind)() const)
{
    return node != nullptr && (node->*kind)() ? node : nullptr;
}

} // namespace

// Accepts two layouts: port to input buffer, and port to pad to input buffer. A first load that is
// neither a buffer nor a pad gives null, and so does a pad whose first load is no input buffer. At
// most one pad is stepped over.
KRB_ATOM_NODE* PEX_INSERT_UTIL::get_destination_ibuf(KRB_ATOM_NODE* port) const
{
    KRB_ATOM_NODE* dest_node = pex_insert_util_first_load(port);
    if (dest_node == nullptr || dest_node->is_io_ibuf()) return dest_node;
    if (!dest_node->is_io_pad()) return nullptr;
    KRB_ATOM_OTERM* pad_out = dest_node->get_output_term_by_type(DB_PAD_OUT, 0);
    KRB_ATOM_ITERM* next = pad_out != nullptr ? pad_out->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    return pex_insert_util_kind_or_null(next != nullptr ? next->get_node() : nullptr, &KRB_ATOM_NODE::is_io_ibuf);
}

KRB_ATOM_NODE* PEX_INSERT_UTIL::get_destination_pad(KRB_ATOM_NODE* port) const
{
    return pex_insert_util_kind_or_null(pex_insert_util_first_load(port), &KRB_ATOM_NODE::is_io_pad);
}

// Mirror of get_destination_ibuf going upstream: the port's source is the output buffer itself, or
// a pad whose DB_PAD_IN is driven by one. Anything else gives null.
KRB_ATOM_NODE* PEX_INSERT_UTIL::get_source_obuf(KRB_ATOM_NODE* port) const
{
    KRB_ATOM_NODE* source_node = pex_insert_util_source(port);
    if (source_node == nullptr || source_node->is_io_obuf()) return source_node;
    if (!source_node->is_io_pad()) return nullptr;
    KRB_ATOM_ITERM* pad_in = source_node->get_input_term_by_type(DB_PAD_IN, 0);
    KRB_ATOM_OTERM* behind = pad_in != nullptr ? pad_in->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
    return pex_insert_util_kind_or_null(behind != nullptr ? behind->get_node() : nullptr, &KRB_ATOM_NODE::is_io_obuf);
}

KRB_ATOM_NODE* PEX_INSERT_UTIL::get_source_pad(KRB_ATOM_NODE* port) const
{
    return pex_insert_util_kind_or_null(pex_insert_util_source(port), &KRB_ATOM_NODE::is_io_pad);
}

// Callers pass the family-independent type constants of the class, so the translation for m_family
// happens here and nowhere else. The virtual cells skip it and use LCELL_ATOM_TYPE as it is.
int PEX_INSERT_UTIL::family_type(int atom_type) const
{
    return HEP_ATOM_IO::get_family_io_atom_type(static_cast<int>(m_family), atom_type);
}

// Returns null when the atom could not be created. The pad comes back unconnected and without a
// direction bit, and both are left to the caller.
KRB_ATOM_NODE* PEX_INSERT_UTIL::make_pad(const std::string& name, KRB_ATOM_NETLIST* netlist)
{
    KRB_ATOM_NODE* pad = m_amu->create_atom(family_type(PAD_ATOM_TYPE), DB_PAD_OUT, name, netlist);
    // Like a pad of the design, it has no I/O standard until one is given.
    if (pad != nullptr)
        m_amu->set_int_attribute(pad, LUZ_ATOM_MOD_UTILITY::INT_ATTRIBUTE_IO_STANDARD, DEV_IO_STANDARD_NONE);
    return pad;
}

// Puts a new input buffer between last_port and everything that port drove. Before: port to loads.
// After: port to the buffer's DB_DATA, and the buffer's output to the loads. The buffer is derived
// from last_port, while bp is only checked.
KRB_ATOM_NODE* PEX_INSERT_UTIL::create_ibuf(KRB_ATOM_NODE* bp, KRB_ATOM_NODE* last_port)
{
    check_buffer_ports(bp, last_port);
    KRB_ATOM_NODE* ibuf =
        m_amu->create_atom_from_node(family_type(IBUF_ATOM_TYPE), DB_BUFFER_OUT, last_port, "input");
    PEX_IU_ASSERT(ibuf);
    KRB_ATOM_OTERM* ibuf_oterm = ibuf->get_output_term_by_type(DB_BUFFER_OUT, 0);
    PEX_IU_ASSERT(ibuf_oterm);
    KRB_ATOM_OTERM* src_oterm = pex_insert_util_port_output(last_port);
    PEX_IU_ASSERT(src_oterm);
    // The loads must move before the port is connected to the buffer. In the other order the
    // buffer's own input would be among the port's loads and would move too, leaving the buffer
    // driving itself.
    m_amu->move_fanouts(src_oterm, ibuf_oterm, 0);
    // An inversion on the port's output belongs to the signal its loads see, so it goes along to
    // the buffer's output. Clearing it on the port keeps the signal from being inverted twice.
    if (krb_oterm_is_inverted(src_oterm)) {
        krb_oterm_set_inverted(ibuf_oterm, true);
        krb_oterm_set_inverted(src_oterm, false);
    }
    m_amu->connect_ports(last_port, DB_PORT_OUT, ibuf, DB_DATA);
    if (m_debug) pex_debug_printf("PEX_INSERT_UTIL: Creating ibuf %s", ibuf->get_string_hpath().c_str());
    return ibuf;
}

// Needs top_bp to have exactly one hierarchical load. Before: driver to the buffer's input. After:
// driver to the pad's DB_PAD_BOUNDARY_IN, and the pad's DB_PAD_OUT to the same kind of input on
// the buffer.
void PEX_INSERT_UTIL::feed_ibuf_through_pad(KRB_ATOM_NODE* top_bp, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* pad)
{
    KRB_ATOM_OTERM* bp_oterm = pex_insert_util_port_output(top_bp);
    PEX_IU_ASSERT(bp_oterm);
    KRB_ATOM_ITERM* ibuf_iterm = bp_oterm->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL);
    PEX_IU_ASSERT(ibuf_iterm);
    // Read before the move, because the buffer is reconnected below on the same usage once this
    // terminal's connection has gone to the pad.
    const DB_INPUT_PORT_TYPE usage = ibuf_iterm->get_any_usage_as();
    m_amu->move_input_terminal(ibuf_iterm->get_node(), usage, 0, pad, DB_PAD_BOUNDARY_IN, 0);
    m_amu->connect_ports(pad, DB_PAD_OUT, ibuf, usage);
}

void PEX_INSERT_UTIL::connect_to(KRB_ATOM_OTERM* source, KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE usage)
{
    LUZ_CONNECTION_RECORD record;
    record.source_oterm = source;
    record.destination_node = node;
    record.destination_port_usage = usage;
    m_amu->connect(record);
}

void PEX_INSERT_UTIL::check_buffer_ports(KRB_ATOM_NODE* bp, KRB_ATOM_NODE* last_port)
{
    PEX_IU_ASSERT(bp);
    PEX_IU_ASSERT(last_port);
    PEX_IU_ASSERT(bp->is_port());
    PEX_IU_ASSERT(last_port->is_port());
}

// Makes the buffer and checks its output, but connects nothing. That lets create_obuf_with_oe set
// the enable before hook_obuf wires the buffer in.
KRB_ATOM_NODE* PEX_INSERT_UTIL::new_obuf(KRB_ATOM_NODE* last_port)
{
    KRB_ATOM_NODE* obuf =
        m_amu->create_atom_from_node(family_type(OBUF_ATOM_TYPE), DB_BUFFER_OUT, last_port, "output");
    PEX_IU_ASSERT(obuf);
    KRB_ATOM_OTERM* obuf_oterm = obuf->get_output_term_by_type(DB_BUFFER_OUT, 0);
    PEX_IU_ASSERT(obuf_oterm);
    return obuf;
}

// Splices the buffer in front of last_port. Before: source to port. After: source to the buffer's
// DB_BUFFER_IN, and the buffer's output to the port's same input terminal. If the port had no
// source, the buffer still drives it and its own data input stays unconnected.
void PEX_INSERT_UTIL::hook_obuf(KRB_ATOM_NODE* last_port, KRB_ATOM_NODE* obuf)
{
    KRB_ATOM_ITERM* port_iterm = pex_insert_util_port_input(last_port);
    PEX_IU_ASSERT(port_iterm);
    LUZ_CONNECTION_RECORD record;
    m_amu->disconnect(port_iterm, &record);
    if (record.source_oterm != nullptr) {
        // The record filled in by disconnect still describes the port's terminal. Only its source
        // is wanted, so each destination field is overwritten, or connect would be told about the
        // old terminal.
        record.destination_node = obuf;
        record.destination_port_usage = DB_BUFFER_IN;
        record.destination_port_type = DB_MAX_INPUT_PORT_TYPE;
        record.destination_iterm = nullptr;
        KRB_ATOM_ITERM* buffer_in = nullptr;
        m_amu->connect(record, &buffer_in);
        // The data input carries the port's signal.
        if (buffer_in != nullptr) buffer_in->set_used(true);
    }
    LUZ_CONNECTION_RECORD out;
    out.source_oterm = obuf->get_output_term_by_type(DB_BUFFER_OUT, 0);
    out.destination_iterm = port_iterm;
    m_amu->connect(out);
}

// The global marking describes the signal arriving at the pin, and after insertion that signal
// ends at the buffer's data input. The buffer takes over the port's state, including "none", which
// clears any marking of its own. Nothing changes when either terminal is absent.
void PEX_INSERT_UTIL::move_global_marking(KRB_ATOM_NODE* port, KRB_ATOM_NODE* obuf)
{
    KRB_ATOM_ITERM* top_iterm = pex_insert_util_port_input(port);
    KRB_ATOM_ITERM* buffer_in = obuf->get_input_term_by_type(DB_BUFFER_IN, 0);
    if (top_iterm == nullptr || buffer_in == nullptr) return;
    const KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM type = top_iterm->get_global();
    if (type == KRB_ATOM_ITERM_GLOBAL_TYPE_NONE) buffer_in->clear_global();
    else buffer_in->set_global(type);
    top_iterm->clear_global();
}

KRB_ATOM_NODE* PEX_INSERT_UTIL::create_obuf(KRB_ATOM_NODE* bp, KRB_ATOM_NODE* last_port)
{
    check_buffer_ports(bp, last_port);
    KRB_ATOM_NODE* obuf = new_obuf(last_port);
    hook_obuf(last_port, obuf);
    // The marking is read from the top port bp, not from last_port where the buffer was hooked in.
    // The two are the same port only when the walk to the last port went nowhere.
    move_global_marking(bp, obuf);
    if (m_debug) pex_debug_printf("PEX_INSERT_UTIL: Creating obuf %s", obuf->get_string_hpath().c_str());
    return obuf;
}

KRB_ATOM_NODE* PEX_INSERT_UTIL::create_obuf_with_oe(KRB_ATOM_NODE* bp, KRB_ATOM_NODE* last_port)
{
    check_buffer_ports(bp, last_port);
    KRB_ATOM_NODE* obuf = new_obuf(last_port);
    KRB_ATOM_ITERM* oe_iterm = obuf->get_input_term_by_type(DB_OUTPUT_ENABLE, 0);
    if (oe_iterm == nullptr) oe_iterm = obuf->create_iterm_by_type(DB_OUTPUT_ENABLE, 0);
    PEX_IU_ASSERT(oe_iterm);
    // The output enable of these buffers is active high: tied to VCC the
    // buffer always drives.
    oe_iterm->set_vcc();
    hook_obuf(last_port, obuf);
    move_global_marking(bp, obuf);
    if (m_debug) pex_debug_printf("PEX_INSERT_UTIL: Creating obuf w/OE %s", obuf->get_string_hpath().c_str());
    return obuf;
}

void PEX_INSERT_UTIL::trace_pad(const char* what, KRB_ATOM_NODE* pad) const
{
    if (!m_debug) return;
    const KRB_ATOM_NETLIST* netlist = pad->get_parent_netlist();
    const std::string partition = netlist != nullptr ? netlist->get_string_hpath() : std::string();
    pex_debug_printf("PEX_INSERT_UTIL: Creating %s pad %s in %s partition", what, pad->get_string_hpath().c_str(),
                     partition.c_str());
}

// With pads in partitions, the pad goes in front of ibuf, in the netlist chosen by
// create_pad_instance_name, and top_bp stays. Otherwise the pad takes the port's path and netlist,
// inherits its loads and replaces it, so top_bp is dangling after the call and ibuf is not used.
KRB_ATOM_NODE* PEX_INSERT_UTIL::create_input_pad(KRB_ATOM_NODE* top_bp, KRB_ATOM_NODE* ibuf)
{
    PEX_IU_ASSERT(top_bp);
    PEX_IU_ASSERT(top_bp->is_port());
    KRB_ATOM_NODE* pad = nullptr;
    if (m_pads_in_partitions) {
        PEX_IU_ASSERT(ibuf);
        PEX_IU_ASSERT(ibuf->is_io_ibuf());
        std::string name;
        KRB_ATOM_NETLIST* netlist = nullptr;
        if (!create_pad_instance_name(top_bp, ibuf, nullptr, name, netlist)) return nullptr;
        pad = make_pad(name, netlist);
        PEX_IU_ASSERT(pad);
        feed_ibuf_through_pad(top_bp, ibuf, pad);
    } else {
        pad = make_pad(top_bp->get_string_hpath(), top_bp->get_parent_netlist());
        PEX_IU_ASSERT(pad);
        KRB_ATOM_OTERM* bp_oterm = pex_insert_util_port_output(top_bp);
        if (bp_oterm != nullptr) m_amu->move_fanouts(bp_oterm, pad->get_output_term_by_type(DB_PAD_OUT, 0), 0);
        m_amu->delete_atom(top_bp, 0);
    }
    pad->set_bit(KRB_IO_TYPE_INPUT);
    trace_pad("input", pad);
    return pad;
}

// With pads in partitions, the pad sits between obuf and the loads obuf had, and top_bp stays.
// Otherwise the pad takes over the port's name and driver, and the port is deleted. An undriven
// port is accepted in the second mode but is an internal error in the first.
KRB_ATOM_NODE* PEX_INSERT_UTIL::create_output_pad(KRB_ATOM_NODE* top_bp, KRB_ATOM_NODE* obuf)
{
    PEX_IU_ASSERT(top_bp);
    PEX_IU_ASSERT(top_bp->is_port());
    KRB_ATOM_NODE* pad = nullptr;
    if (m_pads_in_partitions) {
        PEX_IU_ASSERT(obuf);
        std::string name;
        KRB_ATOM_NETLIST* netlist = nullptr;
        if (!create_pad_instance_name(top_bp, nullptr, obuf, name, netlist)) return nullptr;
        pad = make_pad(name, netlist);
        PEX_IU_ASSERT(pad);
        KRB_ATOM_OTERM* sim_out_oterm = nullptr;
        m_amu->create_output_terminal(&sim_out_oterm, pad, DB_PAD_BOUNDARY_OUT, 0, "");
        PEX_IU_ASSERT(sim_out_oterm);
        KRB_ATOM_ITERM* port_iterm = pex_insert_util_port_input(top_bp);
        KRB_ATOM_OTERM* source = port_iterm != nullptr ? port_iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        if (source == nullptr) PEX_INTERNAL_ERROR("Boundary port doesn't have a valid source", PEX_INSERT_UTIL_SOURCE);
        const DB_OUTPUT_PORT_TYPE usage = source->get_any_usage_as();
        // Same order rule as in create_ibuf: the old loads of obuf move to the pad's boundary
        // output first. Were DB_PAD_IN connected before this, it would move as well and the pad
        // would feed itself.
        m_amu->move_fanouts_to_port(obuf, usage, pad, DB_PAD_BOUNDARY_OUT, 0);
        m_amu->connect_ports(obuf, usage, pad, DB_PAD_IN);
    } else {
        pad = make_pad(top_bp->get_string_hpath(), top_bp->get_parent_netlist());
        PEX_IU_ASSERT(pad);
        LUZ_CONNECTION_RECORD record;
        KRB_ATOM_ITERM* port_iterm = pex_insert_util_port_input(top_bp);
        if (port_iterm != nullptr) m_amu->disconnect(port_iterm, &record);
        if (record.source_oterm != nullptr) connect_to(record.source_oterm, pad, DB_PAD_IN);
        m_amu->delete_atom(top_bp, 0);
    }
    pad->set_bit(KRB_IO_TYPE_OUTPUT);
    trace_pad("output", pad);
    return pad;
}

// Combines the input and output cases on one pad. Replacing the port needs no buffers, while a pad
// in a partition needs both. There the wiring depends on whether the buffers share the pad's
// netlist. On a null return no pad has been made.
KRB_ATOM_NODE* PEX_INSERT_UTIL::create_bidir_pad(KRB_ATOM_NODE* top_bp, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf)
{
    PEX_IU_ASSERT(top_bp);
    PEX_IU_ASSERT(top_bp->is_port());
    KRB_ATOM_NODE* pad = nullptr;
    if (!m_pads_in_partitions) {
        pad = make_pad(top_bp->get_string_hpath(), top_bp->get_parent_netlist());
        PEX_IU_ASSERT(pad);
        KRB_ATOM_ITERM* pad_in = pad->create_iterm_by_type(DB_PAD_IN, 0);
        KRB_ATOM_OTERM* top_bp_oterm = pex_insert_util_port_output(top_bp);
        if (top_bp_oterm != nullptr) {
            PEX_IU_ASSERT(top_bp_oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) <= 1);
            m_amu->move_fanouts(top_bp_oterm, pad->get_output_term_by_type(DB_PAD_OUT, 0), 0);
        }
        LUZ_CONNECTION_RECORD cnct;
        KRB_ATOM_ITERM* port_iterm = pex_insert_util_port_input(top_bp);
        if (port_iterm != nullptr) m_amu->disconnect(port_iterm, &cnct);
        if (cnct.source_oterm != nullptr) {
            // Checked after the port has been disconnected, so any load still counted is a second
            // one. The driver of a bidirectional pad must serve that pad alone, unlike in
            // create_output_pad, which accepts other loads.
            if (cnct.source_oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) != 0)
                PEX_INTERNAL_ERROR("cnct.oterm->get_number_of_fanout() == 0", PEX_INSERT_UTIL_SOURCE);
            m_amu->change_source(pad_in, cnct.source_oterm, 0);
        }
        m_amu->delete_atom(top_bp, 0);
    } else {
        PEX_IU_ASSERT(ibuf);
        PEX_IU_ASSERT(ibuf->is_io_ibuf());
        PEX_IU_ASSERT(obuf);
        PEX_IU_ASSERT(obuf->is_io_obuf());
        std::string name;
        KRB_ATOM_NETLIST* netlist = nullptr;
        if (!create_pad_instance_name(top_bp, ibuf, obuf, name, netlist)) return nullptr;
        pad = make_pad(name, netlist);
        PEX_IU_ASSERT(pad);
        // The whole path is converted here, not just the leaf: for a port whose path is "bus[3]"
        // the terminal is named "bus(3)~SIM_OUT".
        const std::string sim_out_name = pex_insert_util_paren_name(top_bp->get_string_hpath()) + "~SIM_OUT";
        // When both buffers are in the pad's netlist the pad is wired to them directly. Otherwise
        // the pad went to the top port's netlist and is wired around the top port in the branch
        // below.
        if (ibuf->get_parent_netlist() == netlist && obuf->get_parent_netlist() == netlist) {
            feed_ibuf_through_pad(top_bp, ibuf, pad);
            KRB_ATOM_OTERM* sim_out_oterm = nullptr;
            m_amu->create_output_terminal(&sim_out_oterm, pad, DB_PAD_BOUNDARY_OUT, 0, sim_out_name.c_str());
            PEX_IU_ASSERT(sim_out_oterm);
            m_amu->move_fanouts_to_port(obuf, DB_BUFFER_OUT, pad, DB_PAD_BOUNDARY_OUT, 0);
            m_amu->connect_ports(obuf, DB_BUFFER_OUT, pad, DB_PAD_IN);
        } else {
            // Ends as: old driver to DB_PAD_IN, DB_PAD_OUT to the port's old load, port output to
            // DB_PAD_BOUNDARY_IN, DB_PAD_BOUNDARY_OUT to port input. Both moves must precede the
            // two connects, or the new boundary connections would be carried off to the pad with
            // the old ones.
            m_amu->move_input_terminal(top_bp, DB_DATA_IN, 0, pad, DB_PAD_IN, 0);
            KRB_ATOM_OTERM* top_bp_oterm = pex_insert_util_port_output(top_bp);
            PEX_IU_ASSERT(top_bp_oterm);
            PEX_IU_ASSERT(top_bp_oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) <= 1);
            m_amu->move_fanouts(top_bp_oterm, pad->get_output_term_by_type(DB_PAD_OUT, 0), 0);
            KRB_ATOM_OTERM* sim_out_oterm = nullptr;
            m_amu->create_output_terminal(&sim_out_oterm, pad, DB_PAD_BOUNDARY_OUT, 0, sim_out_name.c_str());
            PEX_IU_ASSERT(sim_out_oterm);
            m_amu->connect_ports(top_bp, DB_PORT_OUT, pad, DB_PAD_BOUNDARY_IN);
            m_amu->connect_ports(pad, DB_PAD_BOUNDARY_OUT, top_bp, DB_DATA_IN);
        }
    }
    pad->set_bit(KRB_IO_TYPE_BIDIR);
    trace_pad("bidir", pad);
    return pad;
}

// Makes the cell with the port's path and in its netlist, but leaves port and connections alone,
// so callers must rewire and then delete the port. The pin direction is recorded only when the
// atom has an instance name.
KRB_ATOM_NODE* PEX_INSERT_UTIL::create_virtual_cell(KRB_ATOM_NODE* port, std::uint64_t mask, int direction)
{
    PEX_IU_ASSERT(port);
    PEX_IU_ASSERT(port->is_port());
    KRB_ATOM_NODE* atom = m_amu->create_atom(LCELL_ATOM_TYPE, DB_COMB_OUT, port->get_string_hpath(),
                                             port->get_parent_netlist());
    PEX_IU_ASSERT(atom);
    PEX_IU_ASSERT(atom->bit_is_legal(KRB_ATOM_BITS_VIRTUAL_IO));
    atom->set_bit(KRB_ATOM_BITS_VIRTUAL_IO);
    m_amu->set_lut_mask(atom, mask, 6);
    if (ZAL_INSTANCE_NAME* name = atom->get_instance_name()) {
        ZAL_INSTANCE_NAME_FLAG& flags = name->get_flags();
        if (direction == 0) flags.set_input_pin(true);
        else if (direction == 1) flags.set_output_pin(true);
        else flags.set_bidir_pin(true);
    }
    return atom;
}

// The mask is 0, so the cell's logic function is constant zero and nothing feeds it. It only
// stands as the source of the port's former loads, which must be moved before the port is deleted.
KRB_ATOM_NODE* PEX_INSERT_UTIL::create_virtual_input(KRB_ATOM_NODE* port)
{
    KRB_ATOM_NODE* atom = create_virtual_cell(port, 0, 0);
    KRB_ATOM_OTERM* oterm = pex_insert_util_port_output(port);
    if (oterm != nullptr) m_amu->move_fanouts(oterm, atom->get_output_term_by_type(DB_COMB_OUT, 0), 0);
    if (m_debug) pex_debug_printf("PEX_INSERT_UTIL: Creating virtual_io input %s", atom->get_string_hpath().c_str());
    m_amu->delete_atom(port, 0);
    return atom;
}

// The cell takes the port's place as a load: the port's driver is detached and connected to
// DB_DATA_A. An undriven port still yields a cell, with that input left open.
KRB_ATOM_NODE* PEX_INSERT_UTIL::create_virtual_output(KRB_ATOM_NODE* port)
{
    KRB_ATOM_NODE* atom = create_virtual_cell(port, KRB_LUTMASK::imask(6, 0).get_value(), 1);
    LUZ_CONNECTION_RECORD record;
    KRB_ATOM_ITERM* iterm = pex_insert_util_port_input(port);
    if (iterm != nullptr) m_amu->disconnect(iterm, &record);
    if (record.source_oterm != nullptr) connect_to(record.source_oterm, atom, DB_DATA_A);
    if (m_debug) pex_debug_printf("PEX_INSERT_UTIL: Creating output virtual_io %s", atom->get_string_hpath().c_str());
    m_amu->delete_atom(port, 0);
    return atom;
}

// Does the work of both other virtual cells on one atom: the loads move to its output and the
// driver goes to DB_DATA_A. As with a bidirectional pad, the driver may have no load besides this
// port.
KRB_ATOM_NODE* PEX_INSERT_UTIL::create_virtual_bidir(KRB_ATOM_NODE* port)
{
    KRB_ATOM_NODE* atom = create_virtual_cell(port, KRB_LUTMASK::imask(6, 0).get_value(), 2);
    KRB_ATOM_OTERM* oterm = pex_insert_util_port_output(port);
    if (oterm != nullptr) m_amu->move_fanouts(oterm, atom->get_output_term_by_type(DB_COMB_OUT, 0), 0);
    LUZ_CONNECTION_RECORD cnct;
    KRB_ATOM_ITERM* iterm = pex_insert_util_port_input(port);
    if (iterm != nullptr) m_amu->disconnect(iterm, &cnct);
    if (cnct.source_oterm != nullptr) {
        if (cnct.source_oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) != 0)
            PEX_INTERNAL_ERROR("cnct.oterm->get_number_of_fanout() == 0", PEX_INSERT_UTIL_SOURCE);
        connect_to(cnct.source_oterm, atom, DB_DATA_A);
    }
    if (m_debug) pex_debug_printf("PEX_INSERT_UTIL: Creating bidir virtual_io %s", atom->get_string_hpath().c_str());
    m_amu->delete_atom(port, 0);
    return atom;
}

void PEX_INSERT_UTIL::remove_buffer(KRB_ATOM_NODE* buffer)
{
    PEX_IU_ASSERT(buffer);
    LUZ_CONNECTION_RECORD buffer_in, ndata, data;
    m_amu->disconnect(buffer->get_input_term_by_type(DB_BUFFER_IN, 0), &buffer_in);
    m_amu->disconnect(buffer->get_input_term_by_type(DB_NDATA, 0), &ndata);
    m_amu->disconnect(buffer->get_input_term_by_type(DB_DATA, 0), &data);
    // Buffers made here are fed on different inputs: an output buffer on DB_BUFFER_IN, an input
    // buffer on DB_DATA. Both are therefore looked at, and DB_BUFFER_IN wins if both are driven.
    KRB_ATOM_OTERM* driver = buffer_in.source_oterm != nullptr ? buffer_in.source_oterm : data.source_oterm;
    KRB_ATOM_OTERM* out = buffer->get_output_term_by_type(DB_BUFFER_OUT, 0);
    if (driver != nullptr && out != nullptr) {
        // Works on a copied list, since change_source takes each load out of the fanout that would
        // otherwise be under iteration.
        for (KRB_ATOM_ITERM* load : pex_insert_util_loads(out)) m_amu->change_source(load, driver, 0);
    }
    m_amu->delete_atom(buffer, 0);
}

namespace {

// Whether the child netlist lies in a reconfigurable partition of the
// current design (the partition whose netlist it is).
bool pex_insert_util_in_pr_partition(const KRB_ATOM_NETLIST* child)
{
    TOV_ROOT* root = TOV_ROOT::get();
    TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr;
    if (design == nullptr) return false;
    for (TOV_PARTITION* partition : design->get_partitions())
        if (partition->get_netlist() == child) return partition->is_pr_partition();
    return false;
}

// The child netlist behind a blackbox that a last-port walk may enter.
KRB_ATOM_NETLIST* pex_insert_util_enterable_child(KRB_ATOM_NODE* node)
{
    if (node == nullptr || !node->is_box()) return nullptr;
    KRB_ATOM_NETLIST* child = node->cast_to_blackbox()->get_child_netlist();
    if (child == nullptr || !child->is_modifiable() || pex_insert_util_in_pr_partition(child)) return nullptr;
    return child;
}

} // namespace

// Goes one level down per turn: the port's only local load sits on a blackbox, and the terminal's
// name there picks the child's boundary port. For a top port feeding box A, whose port feeds box
// B, the result is B's port. With two loads at the top, the top port itself is returned.
KRB_ATOM_NODE* PEX_INSERT_UTIL::find_last_input_port(KRB_ATOM_NODE* port) const
{
    KRB_ATOM_NODE* current = port;
    for (;;) {
        KRB_ATOM_OTERM* out = pex_insert_util_port_output(current);
        if (out == nullptr || !out->has_fanout_exactly(1, KRB_TRAVERSE::LOCAL)) return current;
        KRB_ATOM_ITERM* load = out->get_first_fanout(KRB_TRAVERSE::LOCAL);
        KRB_ATOM_NETLIST* child = pex_insert_util_enterable_child(load->get_node());
        if (child == nullptr) return current;
        const std::string& name = load->get_node()->cast_to_blackbox()->get_name(load);
        KRB_ATOM_NODE* next = child->get_boundary_port(name);
        if (next == nullptr) PEX_INTERNAL_ERROR("last_port", PEX_INSERT_UTIL_SOURCE);
        current = next;
    }
}

// Same walk towards the driver. The fanout test is on the source, not on the port: if the box
// output also feeds something else, a buffer placed inside would affect that load too, so the walk
// stops outside.
KRB_ATOM_NODE* PEX_INSERT_UTIL::find_last_output_port(KRB_ATOM_NODE* port) const
{
    KRB_ATOM_NODE* current = port;
    for (;;) {
        KRB_ATOM_ITERM* in = pex_insert_util_port_input(current);
        KRB_ATOM_OTERM* source = in != nullptr ? in->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
        if (source == nullptr || !source->has_fanout_exactly(1, KRB_TRAVERSE::LOCAL)) return current;
        KRB_ATOM_NETLIST* child = pex_insert_util_enterable_child(source->get_node());
        if (child == nullptr) return current;
        const std::string& name = source->get_node()->cast_to_blackbox()->get_name(source);
        KRB_ATOM_NODE* next = child->get_boundary_port(name);
        if (next == nullptr) PEX_INTERNAL_ERROR("last_port", PEX_INSERT_UTIL_SOURCE);
        current = next;
    }
}

#undef PEX_IU_ASSERT
#undef PEX_IU_FAIL_IF
