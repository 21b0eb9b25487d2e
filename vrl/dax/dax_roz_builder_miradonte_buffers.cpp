// Timing of the MIRADONTE I/O input and output buffers: their edges from
// the block's arcs when the block visit had them, from the advanced I/O
// timing data otherwise; the input delay widening of some pad
// configurations, the buried node joining two drivers of an output
// buffer's data input and the tolerated missing output-enable arc.
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_config_block_types.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_edge_corners.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl_roz/roz_netlist.h"

#include <utility>
#include <vector>

namespace {

constexpr const char* DAX_RBMB_SOURCE = "vrl/dax/dax_roz_builder_miradonte";
// Every edge that the functions below make, including the one to the pad, carries this type.
constexpr int DAX_RBMB_EDGE_INPUT_TYPE = 27938;
// Port type codes of an output buffer's data and enable inputs. They are compared with
// get_port_type() when a terminal is looked up and cast to DB_INPUT_PORT_TYPE when an arc is
// classified.
constexpr int DAX_RBMB_DATA_IN = 9;
constexpr int DAX_RBMB_ENABLE = 22;

// A missing terminal and an unconnected one are treated alike: neither is expected to have an arc
// and neither gets an edge.
bool dax_rbmb_counts(const KRB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected(); }

// The first terminal of the type wins. Null means the atom has none, which is an error for an
// input buffer's data but an accepted case for an output buffer's inputs.
KRB_ATOM_ITERM* dax_rbmb_input_of_type(const KRB_ATOM_NODE* atom, int type)
{
    for (KRB_ATOM_ITERM* iterm : atom->iterms())
        if (static_cast<int>(iterm->get_port_type()) == type) return iterm;
    return nullptr;
}

bool dax_rbmb_is_spiblock(const KRB_ATOM_NODE* atom) { return atom != nullptr && krb_is_spiblock(atom); }

// m_count covers every input-to-output arc of the atom, also those that are neither data nor
// enable, so it can be larger than the number of indices set. An index stays NONE when no such arc
// was found.
struct DAX_RBMB_BUFFER_ARCS {
    int m_count = 0;
    std::int32_t m_data = DAX_ATOM_TIMING_GRAPH::NONE;
    std::int32_t m_enable = DAX_ATOM_TIMING_GRAPH::NONE;
};

// Arcs from an input node to an output node, both of this atom.
DAX_RBMB_BUFFER_ARCS dax_rbmb_buffer_arcs(const DAX_ATOM_TIMING_GRAPH& graph, const KRB_ATOM_NODE* atom)
{
    DAX_RBMB_BUFFER_ARCS r;
    for (std::int32_t e : graph.edges()) {
        const DAX_ATOM_TIMING_NODE& src = graph.node(graph.edge_src(e));
        const DAX_ATOM_TIMING_NODE& dst = graph.node(graph.edge_dst(e));
        // Only direct input-to-output arcs matter here; arcs that touch any other kind of node are
        // not counted.
        if (src.get_direction() != KEVO_PORT_DIRECTION_INPUT || dst.get_direction() != KEVO_PORT_DIRECTION_OUTPUT)
            continue;
        const KRB_ATOM_ITERM* in = src.get_iterm();
        const KRB_ATOM_OTERM* out = dst.get_oterm();
        if (in == nullptr || out == nullptr || in->get_node() != atom || out->get_node() != atom) continue;
        ++r.m_count;
        // If several arcs start at the same kind of input, the last one in edge order is kept,
        // while each of them still raises the count.
        if (in->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(DAX_RBMB_DATA_IN))) r.m_data = e;
        else if (in->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(DAX_RBMB_ENABLE))) r.m_enable = e;
    }
    return r;
}

} // namespace

// The group code picks the column and the setting code the row. Codes 33 and 41 give group B and
// the second row, so 150 ps; codes 29 and 41 give group A in that same row, so 0. Unlisted group
// codes return before the table is read, so NONE is never used as an index.
int DAX_ROZ_BUILDER_MIRADONTE::input_buffer_widening_ps(int group_code, int setting_code)
{
    enum { NONE = -1, A = 0, B = 1, C = 2 };
    int group = NONE;
    switch (group_code) {
    case 29: case 30: case 48: case 49: case 71: case 72: case 80: case 81: group = A; break;
    case 33: case 44: case 45: case 84: group = B; break;
    case 34: case 37: case 40: case 85: case 88: case 91: group = C; break;
    default: return 0;
    }
    // By setting: the widening of groups A, B, C (0: none).
    static constexpr int table[3][3] = {{100, 65, 100}, {0, 150, 200}, {0, 15, 50}};
    switch (setting_code) {
    case 23: return table[0][group];
    case 41: return table[1][group];
    case 43: return table[2][group];
    default: return 0;
    }
}

// Looks up the two nodes and the edge first and creates only what is absent, so update mode passes
// as long as everything already exists. With `create` false any missing piece is an internal
// error. The nodes are dereferenced right after their checks, which relies on DAX_INTERNAL_ERROR
// not returning. Both nodes are handed back through `src` and `dst` for the caller's later steps.
ROZ_EDGE* DAX_ROZ_BUILDER_MIRADONTE::get_or_create_data_edge(KRB_ATOM_ITERM* input, KRB_ATOM_OTERM* output,
                                                             ROZ_NODE*& src, ROZ_NODE*& dst, bool create)
{
    ROZ_NETLIST* netlist = get_netlist();
    const auto may_create = [&] {
        if (!create) DAX_INTERNAL_ERROR("can_create_nodes_edges", DAX_RBMB_SOURCE);
        if (update_roz_only()) DAX_INTERNAL_ERROR("!update_roz_only()", DAX_RBMB_SOURCE);
    };
    src = netlist->get_node_for_iterm(input);
    if (src == nullptr) {
        may_create();
        src = get_writer().get_iterm_node(input);
        if (src == nullptr) DAX_INTERNAL_ERROR("src_node", DAX_RBMB_SOURCE);
    }
    dst = netlist->get_node_for_oterm(output);
    if (dst == nullptr) {
        may_create();
        dst = get_writer().get_oterm_node(output);
        if (dst == nullptr) DAX_INTERNAL_ERROR("dst_node", DAX_RBMB_SOURCE);
    }
    ROZ_EDGE* edge = src->fanout_edges_find_edge_with_destination(dst);
    if (edge != nullptr) return edge;
    if (!create)
        DAX_INTERNAL_ERROR("Expected edge from " + src->get_string_name() + " to " + dst->get_string_name(),
                           DAX_RBMB_SOURCE);
    // `create` is known to be true here, so update mode is the only remaining reason to refuse.
    if (update_roz_only()) DAX_INTERNAL_ERROR("!update_roz_only()", DAX_RBMB_SOURCE);
    edge = get_writer().find_or_create_edge(src, dst, DAX_RBMB_EDGE_INPUT_TYPE);
    if (edge == nullptr) DAX_INTERNAL_ERROR("data_edge", DAX_RBMB_SOURCE);
    return edge;
}

void DAX_ROZ_BUILDER_MIRADONTE::annotate_input_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBMB_SOURCE);
    KRB_ATOM_ITERM* input = dax_rbmb_input_of_type(atom, DB_DATA);
    if (input == nullptr) DAX_INTERNAL_ERROR("iterm != 0", DAX_RBMB_SOURCE);
    KRB_ATOM_OTERM* output = atom->get_output_term_by_type(DB_BUFFER_OUT);
    if (output == nullptr) DAX_INTERNAL_ERROR("oterm != 0", DAX_RBMB_SOURCE);
    // This decides two things at once: where the delays come from, and whether the edge may be
    // created. When the block visit had arcs, the edge must already be in the netlist.
    const bool no_arcs = graph.num_edges() == 0;
    ROZ_NODE* src = nullptr;
    ROZ_NODE* dst = nullptr;
    ROZ_EDGE* edge = get_or_create_data_edge(input, output, src, dst, no_arcs);
    if (!no_arcs) {
        annotate_io_edge_from_block(edge, DB_DATA, DB_BUFFER_OUT, atom);
    } else {
        // With the switch on, an I/O-48 related atom without block arcs is an error; with it off,
        // such an atom falls back to the advanced I/O timing like any other.
        if (m_family_switches.m_ie_missing_io48_edge && is_io48_related(atom))
            DAX_INTERNAL_ERROR("!is_io48_related(krb_node)", DAX_RBMB_SOURCE);
        annotate_io_edge_from_aiot(edge, DB_DATA, DB_BUFFER_OUT, atom, false);
    }
    add_io_output_jitter(dst, output, 1);
    // Runs after either branch, so the widening applies whichever source supplied the delays.
    widen_input_buffer_delays(atom, edge);
}

void DAX_ROZ_BUILDER_MIRADONTE::widen_input_buffer_delays(KRB_ATOM_NODE* atom, ROZ_EDGE* edge)
{
    const KRB_ATOM_NODE* pad = HEP_ATOM_IO::get_pad_from_buffer(atom, true);
    // Without a pad or the I/O utility there are no codes to look up, and the delays stay as
    // annotated.
    if (pad == nullptr || get_io_util() == nullptr) return;
    const int b = input_buffer_widening_ps(get_io_util()->get_pad_group_code(pad),
                                           get_io_util()->get_pad_setting_code(pad));
    if (b == 0) return;
    // For b = 150 the array is -150, 0, 0, -150, 150, 0, 0, 150: the outer entries of the first
    // half go down and those of the second half go up by the same amount.
    const int delays[8] = {-b, 0, 0, -b, b, 0, 0, b};
    for (std::size_t c = 0; c < num_corners(); ++c) edge->set_or_add_all_delays(delays, get_internal_corner(c), true);
}

void DAX_ROZ_BUILDER_MIRADONTE::annotate_output_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBMB_SOURCE);
    KRB_ATOM_ITERM* oe = dax_rbmb_input_of_type(atom, DAX_RBMB_ENABLE);
    KRB_ATOM_ITERM* din = dax_rbmb_input_of_type(atom, DAX_RBMB_DATA_IN);
    KRB_ATOM_OTERM* o = atom->get_output_term_by_type(DB_BUFFER_OUT);
    KRB_ATOM_OTERM* obar = atom->get_output_term_by_type(DB_BUFFER_OUT_BAR);
    const bool o_used = dax_oterm_is_connected(o);
    const bool obar_used = dax_oterm_is_connected(obar);
    const bool din_ok = dax_rbmb_counts(din);
    const bool oe_ok = dax_rbmb_counts(oe);
    // The number of arcs the block should have from connected inputs: 2 with both data and enable
    // connected, 1 with one of them. An unconnected `o` gives 0 and ends the function here,
    // whatever the state of `obar`.
    const int expected = o_used ? static_cast<int>(din_ok) + static_cast<int>(oe_ok) : 0;
    if (expected == 0) return;
    if (graph.num_edges() == 0 && m_family_switches.m_ie_missing_io48_edge && is_io48_related(atom))
        DAX_INTERNAL_ERROR("!is_io48_related(krb_node)", DAX_RBMB_SOURCE);
    bool tolerated = false;
    DAX_RBMB_BUFFER_ARCS arcs;
    // Without block timing there are no arcs to count: the edges come from
    // the advanced I/O timing.
    if (oe != nullptr && graph.num_edges() != 0) {
        arcs = dax_rbmb_buffer_arcs(graph, atom);
        if (arcs.m_count != expected) {
            bool zero_data = false;
            if (arcs.m_data != DAX_ATOM_TIMING_GRAPH::NONE && graph.arc(arcs.m_data).size() > 0) {
                const DAX_TRANSITION_DELAYS& d = graph.arc(arcs.m_data).corner(0);
                // Corner 0 alone decides: the data arc counts as zero when both its smallest early
                // and its largest late delay are exactly 0.
                zero_data = dax_delays_min_of_early(d) == 0.0f && dax_delays_max_of_late(d) == 0.0f;
            }
            // The one accepted mismatch: both inputs are connected, but the block holds a single
            // arc, the data arc, with zero delay. The enable edge is then built from the advanced
            // I/O timing in annotate_output_buffer_output. Any other difference is an error.
            if (expected == 2 && arcs.m_count == 1 && din_ok && oe_ok && arcs.m_enable == DAX_ATOM_TIMING_GRAPH::NONE &&
                zero_data)
                tolerated = true;
            else
                DAX_INTERNAL_ERROR("Missing OBUF edge", DAX_RBMB_SOURCE);
        }
        // Must come before the outputs are annotated: in the tolerated case
        // copy_data_fanin_to_enable_node accepts at most one driver on the data node, and this
        // step merges two into one.
        if (arcs.m_count != 0) insert_common_int_node(atom, din, din_ok);
    } else {
        arcs = dax_rbmb_buffer_arcs(graph, atom);
    }
    if (o_used) annotate_output_buffer_output(atom, graph, tolerated, arcs.m_data, arcs.m_enable, o);
    if (obar_used) annotate_output_buffer_output(atom, graph, tolerated, arcs.m_data, arcs.m_enable, obar);
}

void DAX_ROZ_BUILDER_MIRADONTE::insert_common_int_node(KRB_ATOM_NODE* atom, KRB_ATOM_ITERM* data_input,
                                                       bool data_input_counts)
{
    if (!data_input_counts) return;
    ROZ_NODE* node = get_netlist()->get_node_for_iterm(data_input);
    if (node == nullptr) DAX_INTERNAL_ERROR("buffer_in_node", DAX_RBMB_SOURCE);
    // Only exactly two drivers are joined. Afterwards the node has a single fanin from the common
    // node, so a repeated call, also in update mode, returns here.
    if (node->fanin_edges_size() != 2) return;
    if (update_roz_only()) DAX_INTERNAL_ERROR("!update_roz_only()", DAX_RBMB_SOURCE);
    ROZ_NODE* common = get_writer().get_buried_node(atom, "common_int");
    // The list is copied because reconnecting takes the edges away from `node` while the loop is
    // still walking them.
    const std::vector<ROZ_EDGE*> drivers = node->get_fanin_edges();
    for (ROZ_EDGE* edge : drivers) get_netlist()->reconnect_edge_destination(edge, common);
    get_writer().find_or_create_edge(common, node, DAX_RBMB_EDGE_INPUT_TYPE);
}

void DAX_ROZ_BUILDER_MIRADONTE::annotate_output_buffer_output(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph,
                                                              bool tolerated, std::int32_t data_arc,
                                                              std::int32_t enable_arc, KRB_ATOM_OTERM* out)
{
    // The output must lead to exactly one terminal, and that terminal's atom must have a pad
    // output.
    KRB_ATOM_NODE* pad = out->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL)->get_node();
    if (pad->get_output_term_by_type(DB_PAD_OUT) == nullptr)
        DAX_INTERNAL_ERROR("pad_out_oterm != NULL", DAX_RBMB_SOURCE);
    int reserved = 0;
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || !lof->get_enum_data(pad, LOF_ENUM_IO_RESERVED_TYPE, &reserved))
        DAX_INTERNAL_ERROR("lof_current_interface()->get_enum_data(pad_node, LOF_ENUM_IO_RESERVED_TYPE, &reserved_type)",
                           DAX_RBMB_SOURCE);
    KRB_ATOM_ITERM* din = dax_rbmb_input_of_type(atom, DAX_RBMB_DATA_IN);
    KRB_ATOM_ITERM* oe = dax_rbmb_input_of_type(atom, DAX_RBMB_ENABLE);
    bool fixed = false;
    // A pad with this reserved type is annotated only when the buffer's data comes from an SPI
    // block; otherwise the output gets no edges at all. `fixed` then affects only the data edge,
    // and only when its delays come from the advanced I/O timing.
    if (reserved == 2) {
        const KRB_ATOM_OTERM* source = din != nullptr ? din->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        if (source == nullptr || !dax_rbmb_is_spiblock(source->get_node())) return;
        fixed = true;
    }
    const bool no_arcs = graph.num_edges() == 0;
    const int out_type = static_cast<int>(out->get_port_type());
    const bool add_aiot = cfg_is_on("a2t_add_aiot_delay", true);
    ROZ_NODE* data_src = nullptr;
    ROZ_NODE* dst = nullptr;
    if (dax_rbmb_counts(din)) {
        // Also fills `data_src`, which the tolerated enable branch needs, and `dst`, which the
        // jitter and the pad edge need.
        ROZ_EDGE* edge = get_or_create_data_edge(din, out, data_src, dst, no_arcs);
        if (!no_arcs) {
            // For a buffer without an enable terminal the arc count was not checked, so a missing
            // data arc is first caught here.
            if (data_arc == DAX_ATOM_TIMING_GRAPH::NONE) DAX_INTERNAL_ERROR("o_arc_data", DAX_RBMB_SOURCE);
            DAX_EDGE_CORNERS entries;
            dax_arc_corners(graph.arc(data_arc), entries);
            // The order of the swap and the added I/O delays differs by output. For DB_BUFFER_OUT
            // the I/O delays go in first, so a swap for a pseudo-differential source's inverted
            // output exchanges them too. For the other output the arc is swapped first, and the
            // I/O delays added afterwards keep their own transitions.
            if (out_type == DB_BUFFER_OUT) {
                if (add_aiot) add_advanced_io_delays(entries, DAX_RBMB_DATA_IN, out_type, atom);
                const KRB_ATOM_OTERM* source = krb_hier_get_source_oterm(din);
                if (source != nullptr && source->get_node()->is_pseudo_diff_out() &&
                    source->is_used_as(DB_BUFFER_OUT_BAR))
                    swap_aiot_input_transitions(entries);
            } else {
                swap_aiot_input_transitions(entries);
                if (add_aiot) add_advanced_io_delays(entries, DAX_RBMB_DATA_IN, out_type, atom);
            }
            write_edge_corners(edge, entries);
        } else {
            annotate_io_edge_from_aiot(edge, DAX_RBMB_DATA_IN, out_type, atom, fixed);
        }
    }
    if (dax_rbmb_counts(oe)) {
        ROZ_NODE* enable_src = nullptr;
        ROZ_NODE* enable_dst = nullptr;
        // Creation is also allowed in the tolerated case, where the block has arcs but none for
        // the enable, so its edge may not exist yet.
        ROZ_EDGE* edge = get_or_create_data_edge(oe, out, enable_src, enable_dst, no_arcs || tolerated);
        // Data and enable edges end at the same output node; this covers a buffer with only the
        // enable connected.
        if (dst == nullptr) dst = enable_dst;
        // Tested before `no_arcs` because a tolerated buffer does have block arcs; the next branch
        // would fail on its missing enable arc.
        if (tolerated) {
            copy_data_fanin_to_enable_node(data_src, enable_src);
            annotate_io_edge_from_aiot(edge, DAX_RBMB_ENABLE, out_type, atom, false);
        } else if (!no_arcs) {
            if (enable_arc == DAX_ATOM_TIMING_GRAPH::NONE) DAX_INTERNAL_ERROR("oe_arc_data", DAX_RBMB_SOURCE);
            DAX_EDGE_CORNERS entries;
            dax_arc_corners(graph.arc(enable_arc), entries);
            if (add_aiot) add_advanced_io_delays(entries, DAX_RBMB_ENABLE, out_type, atom);
            write_edge_corners(edge, entries);
        } else {
            annotate_io_edge_from_aiot(edge, DAX_RBMB_ENABLE, out_type, atom, false);
        }
    }
    if (dst == nullptr) return;
    add_io_output_jitter(dst, out, 2);
    ROZ_NODE* pad_node = get_pad_node(pad);
    if (pad_node == nullptr) DAX_INTERNAL_ERROR("pad_out_node", DAX_RBMB_SOURCE);
    get_writer().find_or_create_edge(dst, pad_node, DAX_RBMB_EDGE_INPUT_TYPE);
}

// Gives the enable node the data node's driver with the same delays in all recorded corners, so
// both inputs are reached from one source. A data node without drivers leaves the enable node as
// it is, and more than one driver is an error.
void DAX_ROZ_BUILDER_MIRADONTE::copy_data_fanin_to_enable_node(ROZ_NODE* data_node, ROZ_NODE* enable_node)
{
    if (data_node == nullptr) DAX_INTERNAL_ERROR("o_node", DAX_RBMB_SOURCE);
    if (enable_node == nullptr) DAX_INTERNAL_ERROR("en_node", DAX_RBMB_SOURCE);
    if (data_node->fanin_edges_size() == 0) return;
    if (data_node->fanin_edges_size() != 1)
        DAX_INTERNAL_ERROR("o_node->fanin_edges_size(m_netlist) == 1", DAX_RBMB_SOURCE);
    ROZ_EDGE* driver = data_node->get_fanin_edges().front();
    if (driver->get_src_node() == nullptr) DAX_INTERNAL_ERROR("edge->get_src_node(m_netlist) != 0", DAX_RBMB_SOURCE);
    if (driver->get_dst_node() != data_node)
        DAX_INTERNAL_ERROR("edge->get_dst_node(m_netlist) == o_node", DAX_RBMB_SOURCE);
    ROZ_EDGE* copy = get_writer().find_or_create_edge(driver->get_src_node(), enable_node, DAX_RBMB_EDGE_INPUT_TYPE);
    DAX_EDGE_CORNERS entries;
    read_edge_corners(driver, entries);
    write_edge_corners(copy, entries);
}

// Within each half, R->R trades places with F->R and R->F with F->F: the output transition stays
// and only the input transition flips. For example, R->R 100 and F->R 120 become R->R 120 and F->R
// 100.
void DAX_ROZ_BUILDER_MIRADONTE::swap_aiot_input_transitions(DAX_EDGE_CORNERS& entries)
{
    entries.m_unateness = ROZ_UNATENESS_NON_UNATE;
    for (DAX_ATOM_TIMING_ARC::CORNER& entry : entries.m_corners) {
        DAX_TRANSITION_DELAYS& d = entry.m_delays;
        for (int half : {0, 4}) {
            std::swap(d[half + DAX_TRANSITION_DELAYS::MIN_RR], d[half + DAX_TRANSITION_DELAYS::MIN_FR]);
            std::swap(d[half + DAX_TRANSITION_DELAYS::MIN_RF], d[half + DAX_TRANSITION_DELAYS::MIN_FF]);
        }
        // An entry without a detailed arc is finished once its summed delays are exchanged.
        if (!entry.m_detailed.exists()) continue;
        // The buffer sees the complement of its data: a zero-delay inverter
        // ahead of the recorded arcs.
        KEVO_DETAILED_TIMING_ARC inverter;
        inverter.m_label = "AIOT";
        // Only the two inverting transitions get a delay, in both halves. Since it is zero, the
        // detailed arc shows the inversion without adding to the total.
        for (int half : {0, 4}) {
            inverter.m_delays[half + KEVO_DETAILED_TIMING_ARC::MIN_RF] = 0.0f;
            inverter.m_delays[half + KEVO_DETAILED_TIMING_ARC::MIN_FR] = 0.0f;
        }
        // The recorded detail is not rearranged; the inversion is placed in front of it, matching
        // the exchange made in the summed delays above.
        entry.m_detailed.prepend_arc(inverter);
    }
}
