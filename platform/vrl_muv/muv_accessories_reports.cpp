// MUV_ACCESSORIES: clean-up and text reports of the timing view.
#include "vrl_muv/muv_accessories.h"

#include "db_krb_atom/krb_atom_node.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_debug.h"
#include "vrl_roz/roz_netlist.h"

#include <cstdio>

void MUV_ACCESSORIES::set_edges_to_process(const std::vector<ROZ_EDGE*>& edges, bool)
{
    // Replaces the earlier list instead of adding to it. Only the pointers are copied, so the
    // edges have to outlive their use here.
    m_edges_to_process = edges;
}

void MUV_ACCESSORIES::delete_tvz_utility_nodes_and_assignments()
{
    reset_analysis_nodes();
    ++m_num_analysis_cleanups;
}

bool MUV_ACCESSORIES::dump_ascii_roz_netlist(const std::string& file, bool with_delays, bool with_slacks) const
{
    const ROZ_NETLIST* netlist = get_timing_netlist();
    if (netlist == nullptr) return false;
    FIO_ATOMIC_FILE output(file);
    if (!output.open()) return false;
    std::ostream& out = output.stream();
    for (std::size_t id = 0; id < netlist->get_num_nodes(); ++id)
        out << "node " << netlist->get_node(id)->get_string_name() << "\n";
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = netlist->get_edge(id);
        // An id below the edge count may still have no edge, so each one is tested before use.
        if (edge == nullptr) continue;
        out << "edge " << edge->get_src_node()->get_string_name() << " -> " << edge->get_dst_node()->get_string_name();
        if (with_delays) {
            int delays[4];
            edge->get_4_delays(delays);
            out << " " << delays[0] << " " << delays[1] << " " << delays[2] << " " << delays[3];
        }
        if (with_slacks) out << " slack " << edge->get_wc_slack();
        out << "\n";
    }
    // The text counts as written only once the commit succeeds, so its answer is the result of the
    // whole dump.
    return output.commit();
}

bool MUV_ACCESSORIES::dump_hold_slacks(const std::string& file) const
{
    const ROZ_NETLIST* netlist = get_timing_netlist();
    if (netlist == nullptr) return false;
    FIO_ATOMIC_FILE output(file);
    if (!output.open()) return false;
    std::ostream& out = output.stream();
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = netlist->get_edge(id);
        // Edges whose slack is the illegal-delay marker are left out, so the marker never shows up
        // as a number in the list.
        if (edge == nullptr || edge->get_wc_slack() == ROZ_ILLEGAL_DELAY) continue;
        out << edge->get_src_node()->get_string_name() << " -> " << edge->get_dst_node()->get_string_name() << " "
            << edge->get_wc_slack() << "\n";
    }
    return output.commit();
}

std::vector<std::string> MUV_ACCESSORIES::print_fmax_summary(const std::string& title, bool to_debug) const
{
    std::vector<std::string> lines{"Fmax Summary: " + title};
    // The shortest workable period is the target period less its slack: 10000 ps with a slack of
    // -2500 gives 12500 ps, printed as 80.00 MHz. The cast comes first so that the subtraction is
    // done in long long.
    const long long critical = static_cast<long long>(m_figure_of_merit_period) - m_figure_of_merit;
    // A critical period of zero or less has no meaningful frequency and would divide by zero or
    // print a negative one.
    if (get_timing_netlist() == nullptr || critical <= 0) {
        lines.push_back("no constrained paths");
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f MHz", 1e6 / static_cast<double>(critical));
        lines.push_back(text);
    }
    if (to_debug)
        for (const std::string& line : lines) msg_local_debug("MUV", 2, "%s", line.c_str());
    return lines;
}

// ---- the clock of an I/O edge and re-annotation of atoms ---------------------------------

namespace {

bool is_clock_fanin(const ROZ_EDGE* edge)
{
    // Either sign is enough: fan-in type 0, or the clock flag on an edge of another type.
    return edge != nullptr && (edge->get_fanin_type() == 0 || (edge->get_flags() & ROZ_EDGE::FLAG_CLOCK) != 0);
}

const ROZ_EDGE* first_clock_fanin(const ROZ_NODE* node)
{
    // Accepting null lets the result of core_register be passed on without a test.
    if (node == nullptr) return nullptr;
    for (const ROZ_EDGE* e : node->get_fanin_edges())
        if (is_clock_fanin(e)) return e;
    return nullptr;
}

// The register-like node at the core end of an I/O edge: the end itself, or
// a register-like node one edge beyond it (through its fan-in for a
// register output, its fan-out for a register input).
const ROZ_NODE* core_register(const ROZ_EDGE* edge, bool core_to_pin)
{
    // For an output path the edge runs from the core to the pin, so its source is the core end;
    // for an input path it is the destination.
    const ROZ_NODE* end = core_to_pin ? edge->get_src_node() : edge->get_dst_node();
    if (end == nullptr) return nullptr;
    // A node with a clock fan-in qualifies even when it doesn't report itself as register-like.
    if (end->is_register_like() || first_clock_fanin(end) != nullptr) return end;
    const auto& next = core_to_pin ? end->get_fanin_edges() : end->get_fanout_edges();
    for (const ROZ_EDGE* e : next) {
        const ROZ_NODE* n = core_to_pin ? e->get_src_node() : e->get_dst_node();
        if (n != nullptr && (n->is_register_like() || first_clock_fanin(n) != nullptr)) return n;
    }
    return nullptr;
}

} // namespace

// Finds the register at the core end, takes its first clock fan-in and walks back towards the
// clock's source. The answer is the edge leaving a node without fan-in, not necessarily the edge
// that enters the register.
ROZ_EDGE* MUV_ACCESSORIES::find_clock_edge_of_io_edge(const ROZ_EDGE* edge, bool core_to_pin, bool widen) const
{
    if (edge == nullptr) return nullptr;
    const ROZ_EDGE* clock = first_clock_fanin(core_register(edge, core_to_pin));
    // Also reached when the register was found but has no clock fan-in.
    if (clock == nullptr) return nullptr;
    // Bounds the walk, since a loop in the fan-in would otherwise keep it going forever; a longer
    // clock path answers null.
    constexpr int MAX_CLOCK_HOPS = 64;
    for (int hop = 0; hop < MAX_CLOCK_HOPS; ++hop) {
        const ROZ_NODE* src = clock->get_src_node();
        if (src == nullptr) return nullptr;
        if (src->get_fanin_edges().empty()) return const_cast<ROZ_EDGE*>(clock);
        // Without widen only a register clocked straight from the source has an answer. For source
        // -> buffer -> register, widen returns the edge source -> buffer, and without it the
        // result is null.
        if (!widen) return nullptr;
        // Follows just the first fan-in at each node; other branches of the clock network are not
        // searched.
        clock = src->get_fanin_edges().front();
    }
    return nullptr;
}

bool MUV_ACCESSORIES::reannotate_atoms_incrementally(const std::vector<KRB_ATOM_NODE*>& atoms, CMP_FACADE* cmp,
                                                     bool second_model, int /*mode*/, bool /*flag1*/,
                                                     bool /*flag2*/)
{
    // Counts the request per model before the netlist check, so a request that then fails is
    // counted as well.
    ++m_num_reannotations[second_model ? 1 : 0];
    std::vector<int> ids;
    ids.reserve(atoms.size());
    for (const KRB_ATOM_NODE* atom : atoms)
        if (atom != nullptr) ids.push_back(atom->get_id());
    if (get_timing_netlist() == nullptr) return false;
    // The rebuild works from atom ids, with null atoms already dropped, and reuses the constraints
    // stored in the accessories.
    return build_timing_view_incrementally(cmp, nullptr, ids, false, false, false, m_constraints, 0);
}
