// Timing nodes and pass-through edges of the design's periphery: I/O
// buffers outside IO48 tiles and the pads they drive, the clock jitter of
// I/O output nodes and the I/O simulation's delays on I/O edges.
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_config_block_types.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "db_zal/zal_instance_name.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_physical_timing_delay_cache.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

namespace {

// Creates timing nodes and edges for I/O buffers, pads and boundary ports, and decides whether an
// output terminal counts as connected. An output buffer is linked from its inputs through its
// output to the node that get_pad_node supplies, whereas an input buffer gets a single edge. One
// configuration switch settles whether get_pad_node or create_boundary_port_nodes times a port
// that meets a pad, so both must read it the same way. The connection test relies on process-wide
// state, which dax_set_oterm_connection_context has to store before boundary ports can count.
constexpr const char* DAX_RBP_SOURCE = "vrl/dax/dax_roz_builder_periphery";
constexpr int DAX_RBP_RESERVED_PAD = 2;
// ORed into the flags of the nodes made for a boundary port, leaving their other flags as they
// are.
constexpr std::uint32_t DAX_RBP_BOUNDARY_PORT_FLAG = 0x200000;

// The pad's reserved type; unreadable is an internal error.
int dax_rbp_reserved_type(const KRB_ATOM_NODE* atom)
{
    int reserved = 0;
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || !lof->get_enum_data(atom, LOF_ENUM_IO_RESERVED_TYPE, &reserved))
        DAX_INTERNAL_ERROR("lof_current_interface()->get_enum_data(pad_node, LOF_ENUM_IO_RESERVED_TYPE, &reserved_type)",
                           DAX_RBP_SOURCE);
    return reserved;
}

// The atom driving the atom's input of `type`; null when none.
const KRB_ATOM_NODE* dax_rbp_driver(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    // Accepting a null atom lets calls be nested: get_pad_node steps from the pad to its buffer
    // and on to that buffer's driver without a test in between.
    if (atom == nullptr) return nullptr;
    const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(type);
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    return source != nullptr ? source->get_node() : nullptr;
}

// Reserved pads are timed only when the SPI block drives them.
bool dax_rbp_is_spiblock(const KRB_ATOM_NODE* atom) { return atom != nullptr && krb_is_spiblock(atom); }

bool dax_rbp_top_level_boundary_ports() { return cfg_is_on("dax_create_top_level_boundary_ports", false); }

} // namespace

namespace {

// What the last builder made left for dax_oterm_is_connected: the
// boundary-port manager of the process and the two switches.
struct DAX_RBP_BP_STATE {
    // Null until a context is stored; until then only real fanout makes a terminal connected.
    std::atomic<KSH_BOUNDARY_PORT_MANAGER*> m_manager{nullptr};
    std::atomic<bool> m_bp_aware{true};
    std::atomic<bool> m_debug{false};
};

DAX_RBP_BP_STATE& dax_rbp_bp_state()
{
    // A function-local static is built on first use, so the state does not depend on the order in
    // which globals are initialised.
    static DAX_RBP_BP_STATE state;
    return state;
}

} // namespace

// Only the pointer is stored, so the manager must outlive later connection tests or be replaced by
// another call. Each call overwrites the context of the one before.
void dax_set_oterm_connection_context(KSH_BOUNDARY_PORT_MANAGER* manager, bool bp_aware, bool debug)
{
    DAX_RBP_BP_STATE& state = dax_rbp_bp_state();
    state.m_manager.store(manager);
    state.m_bp_aware.store(bp_aware);
    state.m_debug.store(debug);
}

bool dax_oterm_is_connected(const KRB_ATOM_OTERM* oterm)
{
    // Null counts as unconnected, so the result of a terminal lookup can be passed in directly.
    if (oterm == nullptr) return false;
    // Real fanout settles the question, and the boundary-port manager is asked only when there is
    // none.
    if (oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) return true;
    const DAX_RBP_BP_STATE& state = dax_rbp_bp_state();
    if (!state.m_bp_aware.load()) return false;
    const KSH_BOUNDARY_PORT_MANAGER* manager = state.m_manager.load();
    if (manager == nullptr || manager->get_bp_index(oterm) == KSH_OPEN) return false;
    // The names are built only for the debug message, and the result is the same with debugging on
    // or off.
    if (state.m_debug.load()) {
        const KRB_ATOM_NODE* atom = oterm->get_node();
        const std::string usage = KIP_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as());
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        const std::string short_name = name != nullptr ? name->get_short_hpath() : atom->get_string_hpath();
        dax_debug_printf("WUD: treating oterm %s on atom %d as connected due to BP fanout (%s)", usage.c_str(),
                         atom->get_id(), short_name.c_str());
    }
    return true;
}

void DAX_ROZ_BUILDER::build_input_buffer_timing(KRB_ATOM_NODE* atom)
{
    // Both terminals are required here: an input buffer without its data input or its output is an
    // internal error and is not skipped.
    KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_DATA);
    if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm", DAX_RBP_SOURCE);
    KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_BUFFER_OUT);
    if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm", DAX_RBP_SOURCE);
    ROZ_NODE* in = m_writer.get_iterm_node(iterm);
    if (in == nullptr) DAX_INTERNAL_ERROR("iterm_node != NULL", DAX_RBP_SOURCE);
    ROZ_NODE* out = m_writer.get_oterm_node(oterm);
    if (out == nullptr) DAX_INTERNAL_ERROR("oterm_node != NULL", DAX_RBP_SOURCE);
    m_writer.find_or_create_edge(in, out, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
    // The code 1 marks jitter of an input buffer; output buffers pass 2.
    add_io_output_jitter(out, oterm, 1);
}

void DAX_ROZ_BUILDER::build_output_buffer_timing(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBP_SOURCE);
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist != NULL", DAX_RBP_SOURCE);
    // Handles the true and the complement output in turn. A single-ended buffer lacks a connected
    // second output, and the test below passes over it.
    for (const DB_OUTPUT_PORT_TYPE type : {DB_BUFFER_OUT, DB_BUFFER_OUT_BAR}) {
        KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(type);
        if (!dax_oterm_is_connected(oterm)) continue;
        const KRB_ATOM_NODE* pad = oterm->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL)->get_node();
        if (pad->get_output_term_by_type(DB_PAD_OUT) == nullptr)
            DAX_INTERNAL_ERROR("pad_out_oterm != NULL", DAX_RBP_SOURCE);
        // The same pad would make get_pad_node return null, which is an error further down, so it
        // is passed over here before a node is asked for.
        if (dax_rbp_reserved_type(pad) == DAX_RBP_RESERVED_PAD) {
            const KRB_ATOM_NODE* driver = dax_rbp_driver(atom, DB_BUFFER_IN);
            if (driver == nullptr || !dax_rbp_is_spiblock(driver)) continue;
        }
        ROZ_NODE* out = m_writer.get_oterm_node(oterm);
        if (out == nullptr) DAX_INTERNAL_ERROR("oterm_node != NULL", DAX_RBP_SOURCE);
        ROZ_NODE* pad_node = get_pad_node(const_cast<KRB_ATOM_NODE*>(pad));
        if (pad_node == nullptr) DAX_INTERNAL_ERROR("pad_out_node", DAX_RBP_SOURCE);
        m_writer.find_or_create_edge(out, pad_node, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
        // Data and output enable both get an edge to the output; a buffer without one of these
        // inputs is still timed through the other.
        for (const DB_INPUT_PORT_TYPE in_type : {DB_BUFFER_IN, DB_OUTPUT_ENABLE}) {
            KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(in_type);
            if (iterm == nullptr) continue;
            // A differential buffer's two outputs share its inputs: the
            // second output finds the nodes the first one made.
            ROZ_NODE* in = m_netlist->get_node_for_iterm(iterm);
            // When only the ROZ is being updated, the writer is asked even if the node already
            // exists.
            if (in == nullptr || update_roz_only()) in = m_writer.get_iterm_node(iterm);
            if (in == nullptr) DAX_INTERNAL_ERROR("iterm_node != NULL", DAX_RBP_SOURCE);
            m_writer.find_or_create_edge(in, out, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
        }
        add_io_output_jitter(out, oterm, 2);
    }
}

// Returns the node at which the pad is timed. Null is a normal result for a reserved pad without
// an SPI driver, for a pad read only through a terminated input buffer, and for a pad with a
// boundary input but no boundary output when the switch is on.
ROZ_NODE* DAX_ROZ_BUILDER::get_pad_node(KRB_ATOM_NODE* pad)
{
    if (pad == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBP_SOURCE);
    KRB_ATOM_OTERM* pad_out = pad->get_output_term_by_type(DB_PAD_OUT);
    if (pad_out == nullptr) DAX_INTERNAL_ERROR("padout_oterm != 0", DAX_RBP_SOURCE);
    if (pad_out->get_any_usage_as() != DB_PAD_OUT)
        DAX_INTERNAL_ERROR("padout_oterm->get_any_usage_as() == ::DB_PAD_OUT", DAX_RBP_SOURCE);
    KRB_ATOM_ITERM* pad_in = pad->get_input_term_by_type(DB_PAD_IN);
    KRB_ATOM_ITERM* boundary_in = pad->get_input_term_by_type(DB_PAD_BOUNDARY_IN);
    KRB_ATOM_OTERM* boundary_out = pad->get_output_term_by_type(DB_PAD_BOUNDARY_OUT);
    if (dax_rbp_reserved_type(pad) == DAX_RBP_RESERVED_PAD) {
        const KRB_ATOM_NODE* spi = dax_rbp_driver(dax_rbp_driver(pad, DB_PAD_IN), DB_BUFFER_IN);
        if (spi == nullptr || !dax_rbp_is_spiblock(spi)) return nullptr;
    }
    // At most one reader is allowed, so the first fanout taken below is the whole fanout.
    if (pad_out->has_fanout_greater_than(1)) DAX_INTERNAL_ERROR("padout_oterm->has_fanout_less_than(2)", DAX_RBP_SOURCE);
    // Concerns pads that nothing drives from inside and that have one reader. If that reader is an
    // input buffer feeding nothing but terminations, the pad needs no timing.
    if (pad_out->has_fanout_exactly(1) && (pad_in == nullptr || pad_in->get_source() == nullptr)) {
        const KRB_ATOM_NODE* ibuf = pad_out->get_first_fanout()->get_node();
        const KRB_ATOM_OTERM* ibuf_out = ibuf->is_io_ibuf() ? ibuf->get_output_term_by_type(DB_BUFFER_OUT) : nullptr;
        if (ibuf_out != nullptr) {
            // Starts as true, so an input buffer without readers also counts as terminated.
            bool terminated = true;
            for (const KRB_ATOM_ITERM* reader : ibuf_out->fanout())
                if (!reader->get_node()->is_termination()) terminated = false;
            if (terminated) return nullptr;
        }
    }
    if (dax_rbp_top_level_boundary_ports() && (boundary_in != nullptr || boundary_out != nullptr)) {
        // The pad's boundary pair carries the pad into the top level.
        if (boundary_in != nullptr) {
            ROZ_NODE* input_node = m_writer.get_iterm_node(boundary_in);
            if (input_node == nullptr) DAX_INTERNAL_ERROR("input_node", DAX_RBP_SOURCE);
            ROZ_NODE* output_node = m_writer.get_oterm_node(pad_out);
            if (output_node == nullptr) DAX_INTERNAL_ERROR("output_node", DAX_RBP_SOURCE);
            // The writer may return an edge that already exists, so its old delays are cleared
            // before it serves as a pass-through.
            reset_edge(m_writer.find_or_create_edge(input_node, output_node, 20));
        }
        // Without a boundary output the edge above, if made, is all there is to build, and the
        // caller gets no node.
        if (boundary_out == nullptr) return nullptr;
        if (pad_in == nullptr) DAX_INTERNAL_ERROR("input_node", DAX_RBP_SOURCE);
        ROZ_NODE* input_node = m_writer.get_iterm_node(pad_in);
        if (input_node == nullptr) DAX_INTERNAL_ERROR("input_node", DAX_RBP_SOURCE);
        ROZ_NODE* output_node = m_writer.get_oterm_node(boundary_out);
        if (output_node == nullptr) DAX_INTERNAL_ERROR("output_node", DAX_RBP_SOURCE);
        reset_edge(m_writer.find_or_create_edge(input_node, output_node, 20));
        // In this case the pad's input node is returned, so an output buffer's edge ends there and
        // the path continues to the boundary output.
        return input_node;
    }
    ROZ_NODE* node = m_netlist->get_node_for_oterm(pad_out);
    // A node made on an earlier call is reused, so repeated calls for one pad do not create a
    // second one.
    if (node == nullptr) node = create_boundary_oterm_node(pad_out);
    if (node == nullptr) DAX_INTERNAL_ERROR("new_node != NULL", DAX_RBP_SOURCE);
    std::uint32_t direction = 0;
    // Each bit is checked for legality before it is tested. Bidirectional comes first, so a pad
    // with both that bit and the input bit set gets 3, the union of input 1 and output 2.
    if (pad->bit_is_legal(KRB_ATOM_BITS_BIDIR_PIN) && pad->test_bit(KRB_ATOM_BITS_BIDIR_PIN)) direction = 3;
    else if (pad->bit_is_legal(KRB_ATOM_BITS_INPUT_PIN) && pad->test_bit(KRB_ATOM_BITS_INPUT_PIN)) direction = 1;
    else if (pad->bit_is_legal(KRB_ATOM_BITS_OUTPUT_PIN) && pad->test_bit(KRB_ATOM_BITS_OUTPUT_PIN)) direction = 2;
    if (direction == 0) {
        DAX_INTERNAL_ERROR("Unsupported IO mode", DAX_RBP_SOURCE);
        return nullptr;
    }
    node->set_flags(node->get_flags() | direction);
    return node;
}

void DAX_ROZ_BUILDER::add_io_output_jitter(ROZ_NODE* node, const KRB_ATOM_OTERM* oterm, int code)
{
    // Without corners there is no delay cache 0 to ask, and an update of the ROZ alone adds no
    // jitter records.
    if (update_roz_only() || m_corners.empty()) return;
    std::int32_t values[4] = {0, 0, 0, 0};
    if (!get_delay_cache(0)->get_uncertainty_by_oterm(oterm, values)) return;
    // Keeps the larger of the first two values and the smaller of the last two: 10, 14, -3 and -8
    // are recorded as 14 and -8.
    m_netlist->get_jitter_info_manager().insert_jitter_for_node(
        node->get_id(), {0, code, std::max(values[0], values[1]), std::min(values[2], values[3])});
}

// Turns an edge into a positive-unate pass-through by clearing its delay in each corner. Detailed
// timing is stored apart from the edge under its id, so it has to be erased as well when that
// feature is on.
void DAX_ROZ_BUILDER::reset_edge(ROZ_EDGE* edge)
{
    edge->set_unateness(ROZ_UNATENESS_POSITIVE);
    for (std::size_t c = 0; c < m_corners.size(); ++c) {
        edge->clear_delay(get_internal_corner(c));
        if (m_switches.m_detailed_timing) m_netlist->get_detailed_timing_manager(get_internal_corner(c)).erase(edge->get_id());
    }
}

// Builds the nodes of a port and returns the input-side node if one is made, else the output node.
// Null means that only the ROZ is being updated or that the port is left to the pad.
ROZ_NODE* DAX_ROZ_BUILDER::create_boundary_port_nodes(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node", DAX_RBP_SOURCE);
    if (!atom->is_port()) DAX_INTERNAL_ERROR("krb_node->is_port()", DAX_RBP_SOURCE);
    if (update_roz_only()) return nullptr;
    KRB_ATOM_ITERM* in = atom->get_input_term_by_type(DB_DATA_IN);
    KRB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_PORT_OUT);
    const KRB_ATOM_ITERM* first = out != nullptr ? out->get_first_fanout() : nullptr;
    const KRB_ATOM_OTERM* source = in != nullptr ? in->get_source() : nullptr;
    // Whether the port meets a pad's boundary pair.
    const bool feeds_pad = atom->is_input() && first != nullptr &&
                           static_cast<int>(first->get_port_type()) == DB_PAD_BOUNDARY_IN;
    const bool fed_by_pad = atom->is_output() && source != nullptr &&
                            static_cast<int>(source->get_port_type()) == DB_PAD_BOUNDARY_OUT;
    const bool top_level_switch = dax_rbp_top_level_boundary_ports();
    // Without the switch those ports are the pad's to time.
    if (!top_level_switch && (feeds_pad || fed_by_pad)) return nullptr;
    const bool top_level = top_level_switch && (feeds_pad || fed_by_pad);
    if (out == nullptr) DAX_INTERNAL_ERROR("output_node", DAX_RBP_SOURCE);
    ROZ_NODE* out_node = nullptr;
    if (top_level) {
        // A port that meets a pad gets a boundary node with direction flags, 1 for input, 2 for
        // output and 3 for both; other ports get an ordinary output node without them.
        out_node = create_boundary_oterm_node(out);
        if (out_node == nullptr) DAX_INTERNAL_ERROR("output_node", DAX_RBP_SOURCE);
        const std::uint32_t direction = atom->is_bidir() ? 3u : atom->is_input() ? 1u : atom->is_output() ? 2u : 0u;
        out_node->set_flags(out_node->get_flags() | direction);
    } else {
        out_node = m_writer.get_oterm_node(out);
        if (out_node == nullptr) DAX_INTERNAL_ERROR("output_node", DAX_RBP_SOURCE);
    }
    out_node->set_instance_name(atom->get_string_hpath());
    out_node->set_flags(out_node->get_flags() | DAX_RBP_BOUNDARY_PORT_FLAG);
    // A pure input at the top level starts at its output node, so no edge leads into it. A
    // bidirectional port goes on and gets the edge from its input side.
    if (in == nullptr || (top_level && atom->is_input() && !atom->is_bidir())) return out_node;
    ROZ_NODE* in_node = m_writer.get_iterm_node(in);
    if (in_node == nullptr) DAX_INTERNAL_ERROR("input_node", DAX_RBP_SOURCE);
    reset_edge(m_writer.find_or_create_edge(in_node, out_node, 20));
    in_node->set_flags(in_node->get_flags() | DAX_RBP_BOUNDARY_PORT_FLAG);
    return in_node;
}
