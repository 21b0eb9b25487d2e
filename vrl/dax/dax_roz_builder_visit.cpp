// The block visit: one block's atom timing graph becomes timing-netlist
// nodes, combinational cell edges and the constraints of its registers.
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_values.h"
#include "db_krb_atom/krb_lut_unateness.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_msg/msg_internal_error.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_lab_timing_cache.h"
#include "vrl/dax/dax_roz_builder.h"
#include "kfm_thr/thr_lock_wait.h"
#include "kfm_thr/thr_mutex.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_small_vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Writes a block's atom timing graph into the shared timing netlist in two phases. plan_visit
// works out delays, senses, node names, clock pins and atoms without writing to the netlist; the
// commit then makes the nodes, the combinational edges, the register constraints and each atom's
// own steps, in that order, because every later step looks up nodes made earlier. Where the plan
// allows it, nodes and cell edges are written beside other threads and the remainder under the
// mutex; otherwise the whole commit holds it. A plan points at its graph and context, so both must
// outlive the commit.
constexpr const char* DAX_RBV_SOURCE = "vrl/dax/dax_roz_builder";
using DAX_RBV_D = DAX_TRANSITION_DELAYS;

// Legality is a plain comparison with the marker value. Negative and zero delays are legal, and so
// is a value that is not a number.
bool dax_rbv_legal(float v) { return v != DAX_ILLEGAL_DELAY; }

std::string dax_rbv_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string dax_rbv_format(const char* format, ...)
{
    // Texts longer than 2047 characters are cut; vsnprintf still ends the buffer with a zero.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace

// A register's four values: min rise, min fall, max rise, max fall (seconds).
struct DAX_RISE_FALL_DELAYS {
    // A record starts out wholly illegal, so one that was never filled can be told from real data,
    // as build_clocked_timing does for its kept clock-to-output record.
    float m_min_rise = DAX_ILLEGAL_DELAY;
    float m_min_fall = DAX_ILLEGAL_DELAY;
    float m_max_rise = DAX_ILLEGAL_DELAY;
    float m_max_fall = DAX_ILLEGAL_DELAY;

    // The test to use before arithmetic on all four values, since a single marker would spoil the
    // result.
    bool any_illegal() const
    {
        return !dax_rbv_legal(m_min_rise) || !dax_rbv_legal(m_min_fall) || !dax_rbv_legal(m_max_rise) ||
               !dax_rbv_legal(m_max_fall);
    }
    // The weaker test: a record with at least one usable transition passes.
    bool all_illegal() const
    {
        return !dax_rbv_legal(m_min_rise) && !dax_rbv_legal(m_min_fall) && !dax_rbv_legal(m_max_rise) &&
               !dax_rbv_legal(m_max_fall);
    }
    // Smaller minimums, larger maximums.
    void widen(const DAX_RISE_FALL_DELAYS& o)
    {
        // The merge would otherwise compare the illegal marker with real delays and might keep it
        // as a minimum or maximum.
        if (any_illegal()) DAX_INTERNAL_ERROR("!any_illegal()", DAX_RBV_SOURCE);
        m_min_rise = std::min(m_min_rise, o.m_min_rise);
        m_min_fall = std::min(m_min_fall, o.m_min_fall);
        m_max_rise = std::max(m_max_rise, o.m_max_rise);
        m_max_fall = std::max(m_max_fall, o.m_max_fall);
    }
    // The values of one trigger edge of an eight-value record: rise from
    // R->R and R->F for a rising edge, F->R and F->F for a falling one.
    static DAX_RISE_FALL_DELAYS pick(const DAX_RBV_D& d, int edge)
    {
        // The maximums sit four places after their minimums in the eight-value record, so one
        // index serves both. For edge 0 the result is MIN_RR, MIN_RF, MAX_RR, MAX_RF; for edge 1
        // it is MIN_FR, MIN_FF, MAX_FR, MAX_FF.
        if (edge != 0 && edge != 1) DAX_INTERNAL_ERROR("Found invalid trigger edge when setting constraints.", DAX_RBV_SOURCE);
        const int rise = edge == 0 ? DAX_RBV_D::MIN_RR : DAX_RBV_D::MIN_FR;
        const int fall = edge == 0 ? DAX_RBV_D::MIN_RF : DAX_RBV_D::MIN_FF;
        return {d[rise], d[fall], d[rise + 4], d[fall + 4]};
    }
};

// Trigger edges of a clock arc: (edge, inverted) pairs.
struct DAX_RBV_TRIGGER {
    // The edge, 0 for rising and 1 for falling, selects the delays and the sense of the clock
    // edge. The inversion is separate: it takes part in choosing the keeper node, so a falling
    // trigger may still use the plain keeper.
    int m_edge = 0;
    bool m_inverted = false;
};

// Remembers a keeper already fetched for one clock pin. The name and the inversion together are
// the key, because the same register name can have a plain and an inverted keeper.
struct DAX_RBV_CLOCK_ENTRY {
    ROZ_NODE* m_node = nullptr;
    std::string m_name;
    bool m_inverted = false;
};

namespace {

// The node table of the thread's last visit, for its next one: a block's
// visit allocates only what it hands to the netlist.
thread_local std::vector<ROZ_NODE*> t_dax_rbv_spare_table;

std::vector<ROZ_NODE*> dax_rbv_take_table()
{
    // Moving the vector out leaves the spare in an unspecified state, so it is set to empty
    // explicitly. clear drops the old node pointers but keeps the room, which is the reason for
    // reusing the table at all.
    std::vector<ROZ_NODE*> table = std::move(t_dax_rbv_spare_table);
    t_dax_rbv_spare_table = {};
    table.clear();
    return table;
}

} // namespace

// The state of one block's commit. It holds references to the graph and context and a table from
// graph node index to netlist node, which write_visit_cells must fill before build_clocked_timing
// reads it.
struct DAX_ROZ_BUILDER::VISIT {
    const DAX_ATOM_TIMING_GRAPH& m_graph;
    const DAX_BLOCK_CONTEXT& m_context;
    std::vector<ROZ_NODE*> m_table;
    int m_true_latch = -1; // -1 not determined yet
    // A block's table is kept for the thread's next visit (a big one's goes).
    ~VISIT()
    {
        // The larger table wins: one with room for 200 nodes replaces a spare of 64, while one
        // with room for 300 is freed so that a single large block does not hold memory for the
        // thread's lifetime. As a destructor this also runs when a visit is left by an exception.
        if (m_table.capacity() <= 256 && t_dax_rbv_spare_table.capacity() < m_table.capacity())
            t_dax_rbv_spare_table.swap(m_table);
    }
};

namespace {

bool dax_rbv_time_borrow(const KRB_ATOM_NODE* atom, int& borrow_ps)
{
    // Set first, so the caller has 0 on the paths that do not read a value. LUTRAM atoms return
    // true with this 0, which means borrowing with no extra picoseconds.
    borrow_ps = 0;
    if (!DAX_DELAY_ANNOTATOR::is_core_block(atom)) return false;
    if (atom->is_ff()) {
        const LOF_INTERFACE* lof = lof_current_interface();
        if (lof == nullptr) return false;
        int mode = 0;
        // A flip-flop borrows only if both settings can be read. The mode value itself is not
        // used, just whether the lookup succeeded; the second lookup supplies the borrow in
        // picoseconds.
        return lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(72), &mode) &&
               lof->get_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(120), &borrow_ps);
    }
    return atom->is_lutram();
}

bool dax_rbv_pulse_clock_atom(const KRB_ATOM_NODE* atom)
{
    // Atoms other than clock buffers are answered before the settings interface is needed. For a
    // clock buffer the setting is required, so a missing interface or value is an error here,
    // whereas dax_rbv_time_borrow takes it as no borrowing.
    if (!atom->is_clkbuf()) return false;
    const LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) DAX_INTERNAL_ERROR("iface != NULL", DAX_RBV_SOURCE);
    int value = 0;
    if (!lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(42), &value))
        DAX_INTERNAL_ERROR("Could not retrieve LOF parameter", DAX_RBV_SOURCE);
    return value != 1 && value != 2;
}

// The marker is translated from the float form to the integer form instead of being scaled like a
// delay.
int dax_rbv_ps(float seconds) { return dax_rbv_legal(seconds) ? dax_delays_to_int_ps(seconds) : ROZ_ILLEGAL_DELAY; }

// Spread of one set of factors over (min, max) pairs of RR, RF, FR, FF.
void dax_rbv_spread(const float mins[4], const float maxs[4], const float factors[4], int out[4])
{
    // The spread is what the late factor adds to the maximum less what the early factor adds to
    // the minimum. With minimum and maximum both 1 ns, late 1.25 and early 0.8, that is (1 - 0.8)
    // - (1 - 1.25) = 0.45 ns, about 450 ps. Both factors are divisors and must not be 0.
    const float late = factors[0];
    for (int k = 0; k < 4; ++k) {
        // A transition with an illegal minimum or maximum gets a spread of 0, so all four outputs
        // are set whatever the input.
        out[k] = 0;
        if (!dax_rbv_legal(mins[k]) || !dax_rbv_legal(maxs[k])) continue;
        // Slots 0 and 2 are RR and FR, the transitions that end in a rise, and slots 1 and 3 are
        // RF and FF, which end in a fall. The early factor follows the output transition; the late
        // one is common to all four.
        const float early = (k == 0 || k == 2) ? factors[2] : factors[3];
        const double spread = (maxs[k] - maxs[k] / late) - (mins[k] - mins[k] / early);
        out[k] = dax_delays_to_int_ps(static_cast<float>(spread));
    }
}

} // namespace

// The triggers of a register's clock arc.
static int dax_get_trigger_edges(const DAX_ATOM_TIMING_NODE& clock_node, const std::string& register_name,
                                 int arc_edge, bool fix_lutram_nff, DAX_RBV_TRIGGER out[2])
{
    // Returns how many entries of out are set, one or two. An arc without a trigger edge cannot be
    // tied to a keeper, so it is refused before anything else is looked at.
    if (arc_edge == DAX_RBV_D::TRIGGER_NONE) DAX_INTERNAL_ERROR("No keeper arc to derive trigger edge", DAX_RBV_SOURCE);
    const KRB_ATOM_NODE* atom = clock_node.get_atom();
    bool strict = false;
    if (DAX_DELAY_ANNOTATOR::is_core_block(atom)) {
        if (clock_node.get_iterm() == nullptr) {
            DAX_INTERNAL_ERROR(dax_rbv_format("Keeper for clock atom %s %d (%s): atom does not have have a clock iterm!",
                                              atom->get_string_hpath().c_str(), atom->get_id(),
                                              KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type()).c_str()),
                               DAX_RBV_SOURCE);
        }
        // Flip-flops and LUTRAMs of core blocks must trigger on a single edge. The flag is tested
        // only after the single-edge cases have returned.
        strict = atom->is_ff() || atom->is_lutram();
    }
    const int type = static_cast<int>(atom->get_atom_type());
    // This mode overrides the edge stored on the arc. It has to come before the tests below so
    // that they see the rising edge.
    if ((type == 431 || type == 463) && atom->get_mode() == 396) arc_edge = 0;
    // With the switch on, this atom type gets one rising, non-inverted trigger whatever its arc
    // says, and the checks below do not apply to it.
    if (fix_lutram_nff && type == 432) {
        out[0] = {0, false};
        return 1;
    }
    if (arc_edge == 0 || arc_edge == 1) {
        // A falling arc normally leads to the inverted keeper. Flip-flops, and lane registers
        // whose name contains low_dff or high_dff, keep the plain keeper although their edge
        // remains 1; their delays and clock sense are still those of a falling edge.
        bool inverted = arc_edge == 1;
        if (atom->is_ff()) inverted = false;
        else if (atom->is_io_12_lane() && (register_name.find("low_dff") != std::string::npos ||
                                           register_name.find("high_dff") != std::string::npos))
            inverted = false;
        out[0] = {arc_edge, inverted};
        return 1;
    }
    if (strict) {
        DAX_INTERNAL_ERROR(dax_rbv_format("Found an atom (%s) triggering on both clock edges unexpectedly",
                                          atom->get_string_hpath().c_str()),
                           DAX_RBV_SOURCE);
    }
    // What is left triggers on both edges. It becomes two triggers with separate keepers, the
    // plain one for the rising edge and the inverted one for the falling edge, and the callers
    // write one set of constraints for each.
    out[0] = {0, false};
    out[1] = {1, true};
    return 2;
}

ROZ_NODE* DAX_ROZ_BUILDER::get_graph_node_timing_node(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t index,
                                                      KRB_ATOM_NODE* atom, std::string* name,
                                                      const DAX_ROZ_NETLIST_WRITER& writer)
{
    // Finds or makes the netlist node for one graph node. Inputs and outputs go by their terminal,
    // anything else by its port name inside the atom. A prepared name is moved from in build mode,
    // so the caller cannot count on its contents afterwards.
    const DAX_ATOM_TIMING_NODE& node = graph.node(index);
    // The mode is read from the writer that was passed in, not from the builder, since the
    // concurrent path uses a different writer from the locked one.
    const bool update = writer.update_roz_only();
    ROZ_NODE* made = nullptr;
    // A build visit takes a terminal's node when the netlist has one.
    if (node.get_direction() == KEVO_PORT_DIRECTION_INPUT) {
        KRB_ATOM_ITERM* iterm = node.get_iterm();
        if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm != NULL", DAX_RBV_SOURCE);
        made = !update ? m_netlist->find_or_create_node(DAX_ROZ_NETLIST_WRITER::NODE_BURIED, iterm,
                                                        name != nullptr ? std::move(*name)
                                                                        : ROZ_NETLIST::term_node_name(iterm))
                       : writer.get_iterm_node(iterm, name);
    } else if (node.get_direction() == KEVO_PORT_DIRECTION_OUTPUT) {
        KRB_ATOM_OTERM* oterm = node.get_oterm();
        if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm != NULL", DAX_RBV_SOURCE);
        made = !update ? m_netlist->find_or_create_node(DAX_ROZ_NETLIST_WRITER::NODE_BURIED, oterm,
                                                        name != nullptr ? std::move(*name)
                                                                        : ROZ_NETLIST::term_node_name(oterm))
                       : writer.get_oterm_node(oterm, name);
    } else {
        // A node that is neither input nor output has no terminal to identify it. The port name is
        // its only key, so it may not be empty.
        if (node.m_port_name.empty()) DAX_INTERNAL_ERROR("port.has_name()", DAX_RBV_SOURCE);
        made = writer.get_buried_node(atom, node.m_port_name);
    }
    if (made == nullptr) {
        DAX_INTERNAL_ERROR("CANNOT CREATE node\nATOM_TYPE = " +
                               KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type()) +
                               "\nATOM_NAME: " + atom->get_string_hpath() + "\n",
                           DAX_RBV_SOURCE);
    }
    // The port id is set by build passes and only where the graph carries one, so an id already on
    // the node is not replaced by the illegal value.
    if (!update && node.m_bcm_port_id != DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID)
        made->set_bcm_port_id(node.m_bcm_port_id);
    return made;
}

void DAX_ROZ_BUILDER::store_detailed_graph(ROZ_EDGE* edge, int corner, const KEVO_DETAILED_TIMING_GRAPH& detailed)
{
    // With detailed timing off nothing is touched. With it on, an arc without a detailed graph
    // removes the entry for this edge and corner; otherwise an old breakdown would remain beside
    // the new delays.
    if (!m_switches.m_detailed_timing) return;
    ROZ_DETAILED_TIMING_MANAGER& manager = m_netlist->get_detailed_timing_manager(corner);
    if (detailed.exists()) manager.insert(edge->get_id(), detailed);
    else manager.erase(edge->get_id());
}

// One combinational arc as the timing netlist takes it: its sense and, per
// corner, the eight delays in ps and the spreads the block context asks
// for. Worked out from the graph alone.
struct DAX_ROZ_BUILDER::PLANNED_ARC {
    // The delays have no initial value because plan_cell_arc fills all eight. The spreads are
    // meaningful only when m_has_spread is true; their first index is the factor set and the
    // second the transition.
    struct CORNER {
        int m_ps[8];
        bool m_has_spread = false;
        int m_spread[2][4];
    };
    // The arc's index in the graph. The commit uses it to find the two end nodes and the detailed
    // graphs, which are not copied into the plan.
    std::int32_t m_arc = -1;
    ROZ_UNATENESS_TYPE m_unateness = ROZ_UNATENESS_POSITIVE;
    // Two corners (the usual case) are kept in place: planning an arc
    // allocates nothing.
    ROZ_SMALL_VECTOR<CORNER, 2> m_corners;
};

namespace {

// The sense a LUT input has towards its own cell's combinational output,
// read from the cell's LUT mask (0 positive, 1 negative, 2 both ways, 3
// independent); -1 for any other arc.
int dax_rbv_lut_sense(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t e)
{
    // The answer is -1 unless both ends are terminals of one LUT cell, the output is its
    // combinational one and the arc is combinational. Only there does the cell's mask describe the
    // path.
    const DAX_ATOM_TIMING_NODE& src = graph.node(graph.edge_src(e));
    const DAX_ATOM_TIMING_NODE& dst = graph.node(graph.edge_dst(e));
    const KRB_ATOM_ITERM* iterm = src.get_direction() == KEVO_PORT_DIRECTION_INPUT ? src.get_iterm() : nullptr;
    const KRB_ATOM_OTERM* oterm = dst.get_direction() == KEVO_PORT_DIRECTION_OUTPUT ? dst.get_oterm() : nullptr;
    if (iterm == nullptr || oterm == nullptr || graph.arc(e).get_type() != KEVO_PHYSICAL_EDGE_SYNC) return -1;
    const KRB_ATOM_NODE* atom = iterm->get_node();
    if (atom != oterm->get_node() || atom->get_basic_type() != KRB_ATOM_BASIC_TYPE_LCELL_COMB ||
        static_cast<int>(oterm->get_port_type()) != DB_COMB_OUT)
        return -1;
    return krb_get_lut_input_unateness(atom, static_cast<int>(iterm->get_port_type()), DB_COMB_OUT);
}

} // namespace

// Works out one combinational arc without touching the netlist, so it can run outside the lock. It
// is used for whole blocks by plan_visit and for single D-to-Q arcs by create_cell_edge.
void DAX_ROZ_BUILDER::plan_cell_arc(const DAX_ATOM_TIMING_GRAPH& graph, const DAX_BLOCK_CONTEXT& context,
                                    std::int32_t e, PLANNED_ARC& out) const
{
    const DAX_ATOM_TIMING_ARC& arc = graph.arc(e);
    // Setup, clock-to-output and similar arcs need a keeper node and are handled by
    // build_clocked_timing; written here they would become plain cell edges.
    if (kevo_edge_type_is_clock_related(arc.get_type()))
        DAX_INTERNAL_ERROR("!kevo_edge_type_is_clock_related(arc_type)", DAX_RBV_SOURCE);
    // The sense is taken from corner 0 and stands for all corners of the edge.
    int krb_unateness = arc.size() > 0 ? arc.corner(0).get_unateness() : DAX_RBV_D::UNATENESS_NONE;
    // A LUT input that is unate in its cell's mask takes only the transitions
    // the mask can make: an inverter's input never rises its output.
    const int lut_sense = dax_rbv_lut_sense(graph, e);
    // The mask is applied only when the arc claims both senses while the mask allows one. An arc
    // that already names a single sense is left alone, and so is a LUT input that is really both
    // ways or independent.
    const bool masked = (lut_sense == 0 || lut_sense == 1) && krb_unateness == 2;
    if (masked) krb_unateness = lut_sense;
    // Checked after the mask has been applied, so the sense compared with the cache is the one the
    // edge will get.
    if (m_switches.m_verify_cache_unateness) verify_lut_arc_with_cache(graph, e, krb_unateness);
    out.m_arc = e;
    out.m_unateness = roz_get_unateness_from_krb_unateness(static_cast<KRB_UNATENESS_ENUM>(krb_unateness));
    // Limited to the builder's corners as well as the arc's own, because write_cell_arc uses the
    // same index in m_corners.
    out.m_corners.resize(std::min(arc.size(), m_corners.size()));
    for (std::size_t i = 0; i < out.m_corners.size(); ++i) {
        PLANNED_ARC::CORNER& planned = out.m_corners[i];
        const DAX_RBV_D& d = arc.corner(i);
        for (int k = 0; k < 8; ++k) planned.m_ps[k] = dax_rbv_ps(d[k]);
        if (masked) {
            const bool positive = lut_sense == 0;
            // A positive input keeps RR and FF and loses RF and FR; a negative one the reverse.
            // For an inverter, sense 1, the four RR and FF values become illegal and only RF and
            // FR remain.
            for (int k : {DAX_RBV_D::MIN_RR, DAX_RBV_D::MIN_FF, DAX_RBV_D::MAX_RR, DAX_RBV_D::MAX_FF})
                if (!positive) planned.m_ps[k] = ROZ_ILLEGAL_DELAY;
            for (int k : {DAX_RBV_D::MIN_RF, DAX_RBV_D::MIN_FR, DAX_RBV_D::MAX_RF, DAX_RBV_D::MAX_FR})
                if (positive) planned.m_ps[k] = ROZ_ILLEGAL_DELAY;
        }
        if (i >= context.m_corners.size() || !context.m_corners[i].m_has_spread) continue;
        const float largest_max = dax_delays_max_of_late(d);
        const float smallest_min = dax_delays_min_of_early(d);
        // Arcs with a min/max spread of their own keep it.
        if (largest_max - smallest_min > 1e-7f || smallest_min < 0.0f) continue;
        // Both factor sets are applied to the same delays. The first four floats of the record are
        // its minimums and the next four its maximums, in the order RR, RF, FR, FF that
        // dax_rbv_spread expects.
        planned.m_has_spread = true;
        for (int set = 0; set < 2; ++set)
            dax_rbv_spread(&d.m_delays[0], &d.m_delays[4], context.m_corners[i].m_spread[set], planned.m_spread[set]);
    }
}

void DAX_ROZ_BUILDER::write_cell_arc(const VISIT& visit, const PLANNED_ARC& planned, ROZ_NODE* src, ROZ_NODE* dst,
                                     std::uint32_t flags, const DAX_ROZ_NETLIST_WRITER& writer)
{
    // The edge is looked for first, so an arc between two nodes that are already joined updates
    // that edge.
    ROZ_EDGE* edge = writer.find_or_create_edge(src, dst, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
    if (edge == nullptr) DAX_INTERNAL_ERROR("data_edge", DAX_RBV_SOURCE);
    const bool update = writer.update_roz_only();
    // New flags are added to those on the edge. In update mode the structure, meaning flags and
    // sense, is left as the build pass made it and only the timing values change.
    if (flags != 0 && !update) edge->set_flags(edge->get_flags() | flags);
    const DAX_ATOM_TIMING_ARC& arc = visit.m_graph.arc(planned.m_arc);
    for (std::size_t i = 0; i < planned.m_corners.size(); ++i) {
        // The plan counts corners by their position in the builder, whereas the netlist has its
        // own corner numbers.
        const int internal = m_corners[i]->m_internal;
        const PLANNED_ARC::CORNER& corner = planned.m_corners[i];
        if (!update) edge->set_unateness(planned.m_unateness);
        edge->set_or_add_all_delays(corner.m_ps, internal, false);
        if (corner.m_has_spread)
            for (int set = 0; set < 2; ++set) edge->set_min_max_spread_for_type(set, corner.m_spread[set], internal);
        store_detailed_graph(edge, internal, arc.corner_detailed_graph(i));
    }
}

void DAX_ROZ_BUILDER::create_cell_edge(VISIT& visit, std::int32_t e, ROZ_NODE* src, ROZ_NODE* dst,
                                       std::uint32_t flags)
{
    // Plans and writes a single arc in one go. It serves the D-to-Q arcs of latches, which
    // plan_visit leaves out of its list because only the register step can tell whether they are
    // to be written. It goes through m_writer and so belongs to the locked part of a commit.
    PLANNED_ARC planned;
    plan_cell_arc(visit.m_graph, visit.m_context, e, planned);
    write_cell_arc(visit, planned, src, dst, flags, m_writer);
}

// With dax_verify_cache_unateness: an arc from a LUT's input to its own
// output must be combinational and have the sense the LAB timing cache
// derives from the LUT mask.
void DAX_ROZ_BUILDER::verify_lut_arc_with_cache(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t e,
                                                int unateness) const
{
    // The check cannot be made without the cache, so turning the switch on requires it to exist.
    if (!m_lab_timing_cache) DAX_INTERNAL_ERROR("m_lab_timing_cache", DAX_RBV_SOURCE);
    const DAX_ATOM_TIMING_NODE& src = graph.node(graph.edge_src(e));
    const KRB_ATOM_ITERM* iterm = src.get_direction() == KEVO_PORT_DIRECTION_INPUT ? src.get_iterm() : nullptr;
    if (iterm == nullptr) return;
    const KRB_ATOM_NODE* atom = iterm->get_node();
    // Arcs that do not start at a LUT input and end in the same atom are outside this check and
    // pass unexamined.
    if (atom != graph.node(graph.edge_dst(e)).get_atom() || atom->get_basic_type() != KRB_ATOM_BASIC_TYPE_LCELL_COMB)
        return;
    const int type = graph.arc(e).get_type();
    if (type != KEVO_PHYSICAL_EDGE_SYNC) {
        DAX_INTERNAL_ERROR(dax_rbv_format("Found non-combinational arc through a LUT (arc type: %d, atom: %s)", type,
                                          atom->get_string_hpath().c_str()),
                           DAX_RBV_SOURCE);
    }
    m_lab_timing_cache->verify_lut_unateness(iterm, static_cast<KRB_UNATENESS_ENUM>(unateness));
}

namespace {

// Spread step of a register edge from its four values.
void dax_rbv_register_spread(ROZ_EDGE* edge, const DAX_RISE_FALL_DELAYS& r, const DAX_BLOCK_CONTEXT& context,
                             std::size_t corner, int internal)
{
    // A corner the context has no entry for, or one without spread factors, leaves the edge's
    // spread as it was.
    if (corner >= context.m_corners.size() || !context.m_corners[corner].m_has_spread) return;
    const float larger_min = std::max(r.m_min_rise, r.m_min_fall);
    const float smallest = std::min({r.m_min_rise, r.m_min_fall, r.m_max_rise, r.m_max_fall});
    if (larger_min - smallest > 1e-7f) return;
    // A register record has two transitions but the spread routine takes four. The rise values go
    // to slots 0 and 2 and the fall values to 1 and 3, which match the rise and fall early factors
    // there.
    const float mins[4] = {r.m_min_rise, r.m_min_fall, r.m_min_rise, r.m_min_fall};
    const float maxs[4] = {r.m_max_rise, r.m_max_fall, r.m_max_rise, r.m_max_fall};
    for (int set = 0; set < 2; ++set) {
        int spread[4];
        dax_rbv_spread(mins, maxs, context.m_corners[corner].m_spread[set], spread);
        edge->set_min_max_spread_for_type(set, spread, internal);
    }
}

// A detailed arc "TBFF" of the difference, on R->R and F->F only.
KEVO_DETAILED_TIMING_ARC dax_rbv_tbff_arc(const DAX_RISE_FALL_DELAYS& a, const DAX_RISE_FALL_DELAYS& b)
{
    // The argument order sets the sign. The setup caller passes the old record less the adjusted
    // one; the clock-to-output caller passes the new record less the kept one.
    KEVO_DETAILED_TIMING_ARC arc;
    arc.m_label = "TBFF";
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_RR] = a.m_min_rise - b.m_min_rise;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_FF] = a.m_min_fall - b.m_min_fall;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR] = a.m_max_rise - b.m_max_rise;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_FF] = a.m_max_fall - b.m_max_fall;
    return arc;
}

// Time borrowing of a flip-flop: the setup record S becomes the adjusted
// setup record, `tco_out` the clock-to-output record T''. T is the kept
// clock-to-output record, D the data-to-output summary, P and Pmax the
// pulse widths (s), B the borrow value (ps).
void dax_roz_builder_borrow(DAX_RISE_FALL_DELAYS& s, const DAX_RISE_FALL_DELAYS& t, const DAX_RISE_FALL_DELAYS& d,
                            float p, float pmax, int borrow_ps, const KRB_ATOM_NODE* atom, int input_type,
                            const DAX_ROZ_BUILDER::SWITCHES& switches, DAX_RISE_FALL_DELAYS& tco_out)
{
    // The window is what the shortest pulse leaves after setup. With a pulse of 100 ps and a setup
    // of 20 ps, data may arrive up to 80 ps after the opening edge. xr and xf are the same for the
    // longest pulse and limit the latest output further down.
    float wr = p - s.m_max_rise;
    float wf = p - s.m_max_fall;
    const float xr = pmax - s.m_max_rise;
    const float xf = pmax - s.m_max_fall;
    if (switches.m_debug_msgs) {
        const std::string setup = KIP_TRANSLATOR::get_debug_string_name(static_cast<DB_INPUT_PORT_TYPE>(input_type));
        const struct {
            const char* edge;
            float window, setup, tco, tdq;
        } edges[] = {{"rising", wr - (t.m_max_rise - d.m_max_rise), s.m_max_rise, t.m_max_rise, d.m_max_rise},
                     {"falling", wf - (t.m_max_fall - d.m_max_fall), s.m_max_fall, t.m_max_fall, d.m_max_fall}};
        // The printed window is smaller than wr: the gap between clock-to-output and
        // data-to-output is taken off. With wr 80 ps, Tco 60 ps and Tdq 30 ps it is 50 ps.
        for (const auto& e : edges)
            dax_debug_printf("TBFF ATOM_ID=%d %s %s has %e s borrowing window (Pulse width: %e s, Tsu (falling edge): "
                             "%e s, max Tco: %e s, max Tdq: %e s)",
                             atom->get_id(), setup.c_str(), e.edge, static_cast<double>(e.window), static_cast<double>(p),
                             static_cast<double>(e.setup), static_cast<double>(e.tco), static_cast<double>(e.tdq));
    }
    if (switches.m_debug_tdq_min_max) {
        const double rise = d.m_max_rise - d.m_min_rise;
        const double fall = d.m_max_fall - d.m_min_fall;
        dax_debug_printf("TDQ_DEBUG: ATOM %s (gid: %u) has TDQ min-max spread of %g (delta: %g) for rise and %g "
                         "(delta: %g) for fall.",
                         atom->get_string_hpath().c_str(), static_cast<unsigned>(atom->get_location_index()),
                         rise / d.m_max_rise, rise, fall / d.m_max_fall, fall);
    }
    // The borrow is added to the maximums only, after conversion from picoseconds to seconds. The
    // minimums stay those of T, so borrowing does not move the earliest output.
    DAX_RISE_FALL_DELAYS tp = t;
    tp.m_max_rise += static_cast<float>(borrow_ps) * 1e-12f;
    tp.m_max_fall += static_cast<float>(borrow_ps) * 1e-12f;
    DAX_RISE_FALL_DELAYS adjusted;
    adjusted.m_min_rise = s.m_min_rise - pmax;
    adjusted.m_min_fall = s.m_min_fall - pmax;
    // Data must also arrive early enough to leave by the allowed clock-to-output time. With Tco 60
    // ps, borrow 10 ps and Tdq 30 ps that limit is 40 ps, so a window of 80 ps shrinks to 40 ps
    // and the adjusted setup becomes -40 ps, measured from the opening edge.
    wr = std::min(wr, tp.m_max_rise - d.m_max_rise);
    wf = std::min(wf, tp.m_max_fall - d.m_max_fall);
    adjusted.m_max_rise = -wr;
    adjusted.m_max_fall = -wf;
    if (!dax_rbv_legal(wr) || !dax_rbv_legal(wf) || !dax_rbv_legal(xr) || !dax_rbv_legal(xf) || tp.any_illegal())
        DAX_INTERNAL_ERROR("!any_illegal()", DAX_RBV_SOURCE);
    // The latest output is the smaller of T plus borrow and the path of data arriving at the end
    // of the longest pulse. With T 60 ps, borrow 10 ps, xr 100 ps and Tdq 30 ps it is min(70, 130)
    // = 70 ps.
    DAX_RISE_FALL_DELAYS veltrim_tco{std::min(tp.m_min_rise, wr + d.m_min_rise), std::min(tp.m_min_fall, wf + d.m_min_fall),
                                     std::min(tp.m_max_rise, xr + d.m_max_rise), std::min(tp.m_max_fall, xf + d.m_max_fall)};
    // The result may not be faster than T itself. The minimums therefore come out equal to T's,
    // and with a borrow of 0 the maximums do too, so only a positive borrow slows the output.
    veltrim_tco = {std::max(veltrim_tco.m_min_rise, t.m_min_rise), std::max(veltrim_tco.m_min_fall, t.m_min_fall),
                   std::max(veltrim_tco.m_max_rise, t.m_max_rise), std::max(veltrim_tco.m_max_fall, t.m_max_fall)};
    // Written as a negated comparison so that a value that is not a number fails as well.
    if (!(veltrim_tco.m_max_rise >= veltrim_tco.m_min_rise))
        DAX_INTERNAL_ERROR("veltrim_tco.m_max_rise >= veltrim_tco.m_min_rise", DAX_RBV_SOURCE);
    if (!(veltrim_tco.m_max_fall >= veltrim_tco.m_min_fall))
        DAX_INTERNAL_ERROR("veltrim_tco.m_max_fall >= veltrim_tco.m_min_fall", DAX_RBV_SOURCE);
    // Assigned last because the steps above still read the original setup record.
    s = adjusted;
    tco_out = veltrim_tco;
}

} // namespace

// Writes the constraints of all registers clocked by graph node k for one corner. Three passes
// over its arcs are needed: the first gathers the values for borrowing, the second writes setup,
// recovery and pulse constraints and builds up the adjusted clock-to-output record, and the third
// writes the outputs from it. The node table must be complete before the call.
void DAX_ROZ_BUILDER::build_clocked_timing(VISIT& visit, std::int32_t k, int corner)
{
    const DAX_ATOM_TIMING_GRAPH& graph = visit.m_graph;
    ROZ_NODE* clk_node = visit.m_table[static_cast<std::size_t>(k)];
    if (clk_node == nullptr) DAX_INTERNAL_ERROR("clk_node", DAX_RBV_SOURCE);
    const DAX_ATOM_TIMING_NODE& clock = graph.node(k);
    KRB_ATOM_NODE* atom = clock.get_atom();
    const int internal = m_corners[static_cast<std::size_t>(corner)]->m_internal;
    // Setup arcs run from the clock to the data pin and clock-to-output arcs from the clock to the
    // output, so the clock's fan-out holds all its constraints.
    const std::vector<std::int32_t> arcs = graph.fanout(k);
    const auto corner_delays = [&](std::int32_t e) -> const DAX_RBV_D& {
        // Arcs may carry fewer corners than the builder has. Here this is an error, while
        // plan_cell_arc just plans the corners that exist.
        const DAX_ATOM_TIMING_ARC& arc = graph.arc(e);
        if (static_cast<std::size_t>(corner) >= arc.size()) DAX_INTERNAL_ERROR("corner < arc.size()", DAX_RBV_SOURCE);
        return arc.corner(static_cast<std::size_t>(corner));
    };
    // The register name has to be worked out first, since dax_get_trigger_edges looks at it to
    // decide on inversion.
    const auto triggers = [&](std::int32_t e, DAX_RBV_TRIGGER out[2], std::string& name, bool& hierarchical) {
        name = graph.arc(e).get_register_name(graph.node(graph.edge_src(e)), graph.node(graph.edge_dst(e)), hierarchical);
        return dax_get_trigger_edges(clock, name, graph.arc(e).get_trigger_edge(), m_switches.m_fix_lutram_nff, out);
    };
    std::vector<DAX_RBV_CLOCK_ENTRY> cache;
    // Gives the keeper for a name and inversion, fetching it and its clock edge at the first
    // request. Later requests in the same call come from the list, so the clock edge is set up
    // once per corner. Its delay is cleared because the register's delays sit on the setup and
    // output edges.
    const auto keeper_of = [&](const std::string& name, bool hierarchical, const DAX_RBV_TRIGGER& t) {
        for (const DAX_RBV_CLOCK_ENTRY& entry : cache)
            if (entry.m_name == name && entry.m_inverted == t.m_inverted) return entry.m_node;
        ROZ_NODE* keeper = m_writer.get_keeper_node(atom, name, hierarchical, t.m_inverted);
        cache.push_back({keeper, name, t.m_inverted});
        ROZ_EDGE* clock_edge = m_writer.find_or_create_edge(clk_node, keeper, 7);
        clock_edge->set_unateness(t.m_edge == 1 ? ROZ_UNATENESS_NEGATIVE : ROZ_UNATENESS_POSITIVE);
        clock_edge->clear_delay(internal);
        return keeper;
    };
    // The hold amount is added to the two minimums only: a minimum of 40 ps with a hold of 5 is
    // written as 45, and an illegal one stays illegal. The arguments go in the order max rise, min
    // rise, max fall, min fall.
    const auto write_four = [&](ROZ_EDGE* edge, const DAX_RISE_FALL_DELAYS& r, int hold) {
        const auto held = [hold](float v) { return dax_rbv_legal(v) ? dax_delays_to_int_ps(v) + hold : ROZ_ILLEGAL_DELAY; };
        edge->set_4_delays(dax_rbv_ps(r.m_max_rise), held(r.m_min_rise), dax_rbv_ps(r.m_max_fall), held(r.m_min_fall),
                           internal);
    };

    // Time borrowing.
    bool tbff = false;
    int borrow_ps = 0;
    DAX_RISE_FALL_DELAYS kept_tco;
    DAX_RISE_FALL_DELAYS running;
    bool has_running = false;
    std::int32_t data_output = -1;
    float pulse_min = DAX_ILLEGAL_DELAY;
    float pulse_max = DAX_ILLEGAL_DELAY;
    // Done ahead of the main loop because a setup arc may come before the output or pulse arc
    // whose values it needs.
    if (m_switches.m_enable_tborrow && dax_rbv_time_borrow(atom, borrow_ps)) {
        int num_tco = 0;
        for (std::int32_t e : arcs) {
            const int type = graph.arc(e).get_type();
            if (type == KEVO_PHYSICAL_EDGE_TCO) {
                DAX_RBV_TRIGGER t[2];
                std::string name;
                bool hierarchical = false;
                // Borrowing works with a single clock-to-output record, which a register that
                // triggers on both edges could not supply.
                if (triggers(e, t, name, hierarchical) != 1) DAX_INTERNAL_ERROR("nedges == 1", DAX_RBV_SOURCE);
                kept_tco = DAX_RISE_FALL_DELAYS::pick(corner_delays(e), t[0].m_edge);
                // The output of the first such arc is the one that data-to-output arcs must reach
                // to be considered. It is kept even if no pulse width turns up, so that the
                // true-latch case can still find its arc.
                if (num_tco == 0) data_output = graph.edge_dst(e);
                ++num_tco;
            } else if (type == KEVO_PHYSICAL_EDGE_PULSE_WIDTH) {
                const DAX_RBV_D& d = corner_delays(e);
                pulse_min = dax_delays_min_of_early(d);
                pulse_max = dax_delays_max_of_late(d);
                if (!dax_rbv_legal(pulse_min))
                    DAX_INTERNAL_ERROR("delays.get_min_delay() != BIQ_ILLEGAL_FLOAT_DELAY", DAX_RBV_SOURCE);
                if (!dax_rbv_legal(pulse_max))
                    DAX_INTERNAL_ERROR("delays.get_max_delay() != BIQ_ILLEGAL_FLOAT_DELAY", DAX_RBV_SOURCE);
                if (!(pulse_max >= pulse_min)) DAX_INTERNAL_ERROR("pulse_width_max >= pulse_width_min", DAX_RBV_SOURCE);
            }
        }
        // Borrowing needs exactly one clock-to-output arc and a pulse width. Without a pulse width
        // several outputs are accepted and the register is treated as an ordinary one.
        if (num_tco >= 1 && dax_rbv_legal(pulse_min)) {
            if (num_tco != 1) DAX_INTERNAL_ERROR("num_tco == 1", DAX_RBV_SOURCE);
            tbff = true;
        }
    }
    // The device is asked at most once per visit, and the answer is kept in the visit for its
    // other clocks and corners. The switch forces support; otherwise having no current device also
    // counts as support.
    const auto true_latch = [&] {
        if (visit.m_true_latch < 0) {
            bool supported = m_switches.m_force_true_latch_support;
            if (!supported) {
                const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
                supported = device == nullptr || !DEV_PART_MANAGER().test_device_trait_of(
                                                     device->get_device_enum(), static_cast<DEV_DEVICE_TRAIT_ENUM>(51));
            }
            visit.m_true_latch = supported ? 1 : 0;
        }
        return visit.m_true_latch == 1;
    };
    // Set once a D-to-Q arc has been written as a true latch. It stays set, so the clock-to-output
    // edges written after this loop are flagged as latch edges too.
    bool latch_found = false;

    for (std::int32_t e : arcs) {
        const DAX_ATOM_TIMING_ARC& arc = graph.arc(e);
        const int type = arc.get_type();
        if (type == KEVO_PHYSICAL_EDGE_TSU || type == KEVO_PHYSICAL_EDGE_RECOVERY) {
            const int input_type = type == KEVO_PHYSICAL_EDGE_TSU ? 10 : 6;
            DAX_RBV_TRIGGER t[2];
            std::string name;
            bool hierarchical = false;
            const int count = triggers(e, t, name, hierarchical);
            // A register that triggers on both edges gets the constraint twice, each time with the
            // delays of one edge and a keeper of its own.
            for (int n = 0; n < count; ++n) {
                const std::int32_t data_index = graph.edge_dst(e);
                ROZ_NODE* data_node = visit.m_table[static_cast<std::size_t>(data_index)];
                if (data_node == nullptr) DAX_INTERNAL_ERROR("data_node", DAX_RBV_SOURCE);
                const DAX_RBV_D negated = dax_delays_negated(corner_delays(e));
                // Negation swaps minimum and maximum.
                const DAX_RISE_FALL_DELAYS picked = DAX_RISE_FALL_DELAYS::pick(negated, t[n].m_edge);
                DAX_RISE_FALL_DELAYS setup{picked.m_max_rise, picked.m_max_fall, picked.m_min_rise, picked.m_min_fall};
                KEVO_DETAILED_TIMING_GRAPH detailed = arc.corner_detailed_graph(static_cast<std::size_t>(corner));
                std::int32_t tdq = -1;
                // Data-to-output arcs are looked for only when the borrowing scan has found an
                // output. They start at the data pin, not at the clock, and must end at that same
                // output.
                if (data_output >= 0) {
                    for (std::int32_t f : graph.fanout(data_index))
                        if (graph.arc(f).get_type() == KEVO_PHYSICAL_EDGE_TDQ && graph.edge_dst(f) == data_output) tdq = f;
                }
                if (tdq >= 0) {
                    const DAX_RBV_D& q = corner_delays(tdq);
                    // An illegal value gives way to the other one: an illegal MIN_RR with a MIN_FR
                    // of 30 ps gives 30 ps. The result is illegal only if both are.
                    const auto lmin = [](float a, float b) {
                        return !dax_rbv_legal(a) ? b : !dax_rbv_legal(b) ? a : std::min(a, b);
                    };
                    const auto lmax = [](float a, float b) {
                        return !dax_rbv_legal(a) ? b : !dax_rbv_legal(b) ? a : std::max(a, b);
                    };
                    // The input transition is folded away because the borrowing sums need just one
                    // range for an output rise and one for an output fall.
                    const DAX_RISE_FALL_DELAYS dq{lmin(q[DAX_RBV_D::MIN_RR], q[DAX_RBV_D::MIN_FR]),
                                                  lmin(q[DAX_RBV_D::MIN_RF], q[DAX_RBV_D::MIN_FF]),
                                                  lmax(q[DAX_RBV_D::MAX_RR], q[DAX_RBV_D::MAX_FR]),
                                                  lmax(q[DAX_RBV_D::MAX_RF], q[DAX_RBV_D::MAX_FF])};
                    if (dq.all_illegal()) DAX_INTERNAL_ERROR("!liberty_tdq.all_illegal()", DAX_RBV_SOURCE);
                    // A D-to-Q arc without borrowing must belong to a true latch and becomes a
                    // cell edge of its own. On a device without true latches the output and pulse
                    // arcs should have been there, so this is an error unless
                    // m_bypass_missing_pulse_ie lets it pass.
                    if (!tbff) {
                        if (true_latch()) {
                            latch_found = true;
                            create_cell_edge(visit, tdq, data_node, visit.m_table[static_cast<std::size_t>(data_output)],
                                             ROZ_EDGE::FLAG_TRUE_LATCH_DQ);
                        } else if (!m_switches.m_bypass_missing_pulse_ie) {
                            DAX_INTERNAL_ERROR(
                                dax_rbv_format("Found a TDQ arc for atom %s but the TCO and/or PULSE_WIDTH arcs are "
                                               "missing (tco is %s, pulse is %s) and the device does not support true "
                                               "latches",
                                               atom->get_string_hpath().c_str(), kept_tco.all_illegal() ? "INVALID" : "VALID",
                                               dax_rbv_legal(pulse_min) ? "VALID" : "INVALID"),
                                DAX_RBV_SOURCE);
                        }
                    } else {
                        // The borrowing step overwrites setup, so the old record is kept for the
                        // "TBFF" entry that explains the difference in the detailed graph.
                        const DAX_RISE_FALL_DELAYS unadjusted = setup;
                        DAX_RISE_FALL_DELAYS next_tco;
                        dax_roz_builder_borrow(setup, kept_tco, dq, pulse_min, pulse_max, borrow_ps, atom, input_type,
                                               m_switches, next_tco);
                        if (detailed.exists()) detailed.append_arc(dax_rbv_tbff_arc(unadjusted, setup));
                        // A register may have several data pins, each with its own adjusted output
                        // record. They are merged into the widest range: latest outputs of 70 ps
                        // and 85 ps give 85 ps, so the one output edge covers all pins.
                        if (!has_running) running = next_tco;
                        else running.widen(next_tco);
                        has_running = true;
                    }
                }
                ROZ_NODE* keeper = keeper_of(name, hierarchical, t[n]);
                ROZ_EDGE* edge = m_writer.find_or_create_edge(data_node, keeper, input_type);
                edge->set_unateness(ROZ_UNATENESS_POSITIVE);
                if (latch_found && !update_roz_only()) edge->set_flags(edge->get_flags() | ROZ_EDGE::FLAG_LATCH);
                // The hold reduction is applied to setup and recovery edges alone; the
                // clock-to-output edges pass 0.
                write_four(edge, setup, m_switches.m_hold_reduction);
                dax_rbv_register_spread(edge, setup, visit.m_context, static_cast<std::size_t>(corner), internal);
                store_detailed_graph(edge, internal, detailed);
            }
        } else if (type == KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH || type == KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD) {
            DAX_RBV_TRIGGER t[2];
            std::string name;
            bool hierarchical = false;
            const int count = triggers(e, t, name, hierarchical);
            const DAX_RBV_D& d = corner_delays(e);
            for (int n = 0; n < count; ++n) {
                ROZ_NODE* keeper = keeper_of(name, hierarchical, t[n]);
                const bool rising = t[n].m_edge == 0;
                if (type == KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH) {
                    // An arc of this kind with no legal maximum carries no limit at all and is
                    // refused.
                    if (!dax_rbv_legal(d[DAX_RBV_D::MAX_RR]) && !dax_rbv_legal(d[DAX_RBV_D::MAX_RF]) &&
                        !dax_rbv_legal(d[DAX_RBV_D::MAX_FF]) && !dax_rbv_legal(d[DAX_RBV_D::MAX_FR])) {
                        DAX_INTERNAL_ERROR(
                            "delays.get_max_rise_rise_delay() != BIQ_ILLEGAL_FLOAT_DELAY || "
                            "delays.get_max_rise_fall_delay() != BIQ_ILLEGAL_FLOAT_DELAY || "
                            "delays.get_max_fall_fall_delay() != BIQ_ILLEGAL_FLOAT_DELAY || "
                            "delays.get_max_fall_rise_delay() != BIQ_ILLEGAL_FLOAT_DELAY",
                            DAX_RBV_SOURCE);
                    }
                    // Slot 0 takes RR for a rising trigger and FR for a falling one. If just the
                    // opposite edge has a value the slot is set to 0, and if neither has one it is
                    // left untouched. Slot 1 takes RF or FF and is written only when legal.
                    const float md0 = d[rising ? DAX_RBV_D::MAX_RR : DAX_RBV_D::MAX_FR];
                    const float other0 = d[rising ? DAX_RBV_D::MAX_FR : DAX_RBV_D::MAX_RR];
                    const float md1 = d[rising ? DAX_RBV_D::MAX_RF : DAX_RBV_D::MAX_FF];
                    if (dax_rbv_legal(md0)) keeper->set_micro_delay(0, dax_delays_to_int_ps(md0), internal);
                    else if (dax_rbv_legal(other0)) keeper->set_micro_delay(0, 0, internal);
                    if (dax_rbv_legal(md1)) keeper->set_micro_delay(1, dax_delays_to_int_ps(md1), internal);
                    const float rf = d[DAX_RBV_D::MAX_RF];
                    const float ff = d[DAX_RBV_D::MAX_FF];
                    if (dax_rbv_legal(rf) && dax_rbv_legal(ff)) {
                        // The allowed difference grows with the values, since fixed limits would
                        // not suit delays in seconds. frexp gives a power of two above the larger
                        // value: for 1.0 and 1.00001 it is 2, so the limit is 0.00002 and the
                        // difference of 0.00001 passes.
                        int exponent = 0;
                        std::frexp(std::max(std::fabs(rf), std::fabs(ff)), &exponent);
                        if (std::fabs(rf - ff) > 1e-5 * std::ldexp(1.0, exponent)) {
                            DAX_INTERNAL_ERROR(dax_rbv_format("clock_fall %e and clock_rise %e values for "
                                                              "min_pulse_width are not the same",
                                                              static_cast<double>(ff), static_cast<double>(rf)),
                                               DAX_RBV_SOURCE);
                        }
                    }
                } else {
                    const float a = d[rising ? DAX_RBV_D::MAX_RF : DAX_RBV_D::MAX_FF];
                    const float b = d[rising ? DAX_RBV_D::MAX_RR : DAX_RBV_D::MAX_FR];
                    if (t[n].m_edge > 1 || (!dax_rbv_legal(a) && !dax_rbv_legal(b)))
                        DAX_INTERNAL_ERROR("minimum_period has no valid transition", DAX_RBV_SOURCE);
                    // The stricter of the two values counts, that is the longer period; if one is
                    // illegal the other is used alone. The period goes in slot 2, apart from the
                    // two pulse-width slots.
                    const float period = !dax_rbv_legal(a) ? b : !dax_rbv_legal(b) ? a : std::max(a, b);
                    keeper->set_micro_delay(2, dax_delays_to_int_ps(period), internal);
                }
                // The mode is tested first, so update passes skip the settings lookup as well as
                // the flag.
                if (!update_roz_only() && dax_rbv_pulse_clock_atom(atom))
                    keeper->set_flags(keeper->get_flags() | ROZ_NODE::FLAG_PULSE_CLOCK);
            }
        }
    }

    // Clock-to-output edges.
    for (std::int32_t e : arcs) {
        // A separate loop after the setup arcs, because the running record is complete only when
        // every data pin has been merged into it.
        const DAX_ATOM_TIMING_ARC& arc = graph.arc(e);
        if (arc.get_type() != KEVO_PHYSICAL_EDGE_TCO) continue;
        KRB_ATOM_NODE* output_atom = graph.node(graph.edge_dst(e)).get_atom();
        DAX_RBV_TRIGGER t[2];
        std::string name;
        bool hierarchical = false;
        const int count = triggers(e, t, name, hierarchical);
        for (int n = 0; n < count; ++n) {
            ROZ_NODE* out_node = visit.m_table[static_cast<std::size_t>(graph.edge_dst(e))];
            if (out_node == nullptr) DAX_INTERNAL_ERROR("out_node", DAX_RBV_SOURCE);
            DAX_RISE_FALL_DELAYS tco = DAX_RISE_FALL_DELAYS::pick(corner_delays(e), t[n].m_edge);
            KEVO_DETAILED_TIMING_GRAPH detailed = arc.corner_detailed_graph(static_cast<std::size_t>(corner));
            if (tbff && has_running) {
                // The sums below use all eight values, so a marker in either record would turn
                // into a meaningless delay.
                if (tco.any_illegal() || kept_tco.any_illegal()) DAX_INTERNAL_ERROR("!any_illegal()", DAX_RBV_SOURCE);
                // The kept record is replaced by the running one. Since borrowing allows a single
                // clock-to-output arc, tco starts equal to kept_tco: 60 - 60 + 70 gives 70 ps.
                tco = {tco.m_min_rise - kept_tco.m_min_rise + running.m_min_rise,
                       tco.m_min_fall - kept_tco.m_min_fall + running.m_min_fall,
                       tco.m_max_rise - kept_tco.m_max_rise + running.m_max_rise,
                       tco.m_max_fall - kept_tco.m_max_fall + running.m_max_fall};
                if (detailed.exists()) detailed.append_arc(dax_rbv_tbff_arc(running, kept_tco));
            }
            ROZ_NODE* keeper = keeper_of(name, hierarchical, t[n]);
            // An edge that exists is reused. In an update pass a missing one is first handed to
            // create_register_output_edge, and only if that gives nothing does the general route
            // make it.
            ROZ_EDGE* edge = m_writer.find_edge(keeper, out_node, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
            if (edge == nullptr && update_roz_only())
                edge = create_register_output_edge(atom, output_atom, keeper, out_node, corner);
            if (edge == nullptr)
                edge = m_writer.find_or_create_edge(keeper, out_node, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
            edge->set_unateness(ROZ_UNATENESS_POSITIVE);
            write_four(edge, tco, 0);
            if (latch_found && !update_roz_only()) edge->set_flags(edge->get_flags() | ROZ_EDGE::FLAG_LATCH);
            dax_rbv_register_spread(edge, tco, visit.m_context, static_cast<std::size_t>(corner), internal);
            store_detailed_graph(edge, internal, detailed);
        }
    }
}

// What a block visit writes that the graph alone tells: the cell arcs with
// their delays, the clock pins of the registers and the block's atoms.
struct DAX_ROZ_BUILDER::VISIT_PLAN {
    // Neither pointer is owned. The deleter clears them before a plan is kept for reuse, so a
    // spare plan does not refer to a graph that is gone.
    const DAX_ATOM_TIMING_GRAPH* m_graph = nullptr;
    const DAX_BLOCK_CONTEXT* m_context = nullptr;
    std::vector<PLANNED_ARC> m_cell_arcs;
    // A set, because several arcs usually leave the same clock pin: each pin is then built once,
    // in the order of node indices.
    std::set<std::int32_t> m_clock_nodes;
    std::vector<KRB_ATOM_NODE*> m_atoms; // in node order, each once
    // Whether some atom is a virtual pin or boundary port (their nodes are
    // made by the periphery rules) or an I/O buffer (whose steps reach the
    // pads beside it).
    bool m_has_periphery = false;
    // By graph node: the name of a terminal's node, built here for a node
    // the netlist does not hold yet (empty otherwise); the commit moves
    // them out, so that its lock does not wait on names being formatted.
    mutable std::vector<std::string> m_term_names;
};

namespace {

// A plan given back, kept for the thread's next block: its lists keep
// their room, so that planning a block seldom allocates.
thread_local std::unique_ptr<DAX_ROZ_BUILDER::VISIT_PLAN> t_dax_rbv_spare_plan;
// A plan whose lists grew past this many arcs is not kept.
constexpr std::size_t DAX_RBV_KEPT_PLAN_ARCS = 256;

} // namespace

DAX_ROZ_BUILDER::VISIT_PLAN_PTR DAX_ROZ_BUILDER::plan_visit(const DAX_ATOM_TIMING_GRAPH& graph,
                                                              const DAX_BLOCK_CONTEXT& context) const
{
    // Taking the spare leaves the thread without one, so a second plan made while this one is
    // alive is newly allocated. Spare plans were emptied by the deleter and need no clearing here.
    VISIT_PLAN_PTR plan(t_dax_rbv_spare_plan ? t_dax_rbv_spare_plan.release() : new VISIT_PLAN);
    plan->m_graph = &graph;
    plan->m_context = &context;
    // A block has few atoms: they are looked for along the list, and in a
    // set once there are many.
    constexpr std::size_t FEW_ATOMS = 16;
    std::set<KRB_ATOM_NODE*> seen;
    // The list is searched directly while it has fewer than 16 atoms. When the 16th is added all
    // of them are copied into the set, and from the 17th on the set decides, so no atom is listed
    // twice across the change.
    const auto list_atom = [&](KRB_ATOM_NODE* atom) {
        std::vector<KRB_ATOM_NODE*>& listed = plan->m_atoms;
        if (listed.size() < FEW_ATOMS) {
            if (std::find(listed.begin(), listed.end(), atom) != listed.end()) return;
            listed.push_back(atom);
            if (listed.size() == FEW_ATOMS) seen.insert(listed.begin(), listed.end());
        } else if (seen.insert(atom).second) {
            listed.push_back(atom);
        }
    };
    plan->m_term_names.reserve(graph.num_node_slots());
    plan->m_cell_arcs.reserve(graph.num_edges());
    for (std::int32_t index = 0; static_cast<std::size_t>(index) < graph.num_node_slots(); ++index) {
        // Slots of removed nodes remain in the graph, so indices can have gaps; the count of
        // slots, not of nodes, bounds the loop.
        if (!graph.is_live_node(index)) continue;
        KRB_ATOM_NODE* atom = graph.node(index).get_atom();
        if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBV_SOURCE);
        list_atom(atom);
        // Other writers may be adding to the netlist (and switching the
        // writer's mode) meanwhile: only the name is prepared here, and
        // the commit decides whether a node is made.
        if (atom->is_io_ibuf() || atom->is_io_obuf()) plan->m_has_periphery = true;
        // No name is prepared for these atoms, since their nodes are asked for by atom and not by
        // terminal. The atom is still listed above and gets its own steps in the commit.
        if (is_virtual_io(atom)) {
            plan->m_has_periphery = true;
            continue;
        }
        const DAX_ATOM_TIMING_NODE& node = graph.node(index);
        std::string name;
        if (node.get_direction() == KEVO_PORT_DIRECTION_INPUT && node.get_iterm() != nullptr)
            name = ROZ_NETLIST::term_node_name(node.get_iterm());
        else if (node.get_direction() == KEVO_PORT_DIRECTION_OUTPUT && node.get_oterm() != nullptr)
            name = ROZ_NETLIST::term_node_name(node.get_oterm());
        if (name.empty()) continue;
        // The list grows only as far as the last named node. If node 3 is the first with a name it
        // gets four entries, three of them empty, and readers must check both the size and
        // emptiness.
        if (plan->m_term_names.size() <= static_cast<std::size_t>(index))
            plan->m_term_names.resize(static_cast<std::size_t>(index) + 1);
        plan->m_term_names[static_cast<std::size_t>(index)] = std::move(name);
    }
    for (std::int32_t e = 0; static_cast<std::size_t>(e) < graph.num_edge_slots(); ++e) {
        if (!graph.is_live_edge(e)) continue;
        switch (graph.arc(e).get_type()) {
        // Left out of the plan on purpose: build_clocked_timing looks at these arcs from the data
        // pin and either uses them for borrowing or writes them as a latch edge.
        case KEVO_PHYSICAL_EDGE_TDQ: break;
        case KEVO_PHYSICAL_EDGE_TSU:
        case KEVO_PHYSICAL_EDGE_TCO:
        case KEVO_PHYSICAL_EDGE_ASYNC:
        case KEVO_PHYSICAL_EDGE_RECOVERY:
        case KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH:
        case KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD:
        case KEVO_PHYSICAL_EDGE_PULSE_WIDTH: plan->m_clock_nodes.insert(graph.edge_src(e)); break;
        default:
            // The entry is added first and then planned in place, which avoids copying its
            // per-corner delays.
            plan->m_cell_arcs.emplace_back();
            plan_cell_arc(graph, context, e, plan->m_cell_arcs.back());
        }
    }
    return plan;
}

void DAX_ROZ_BUILDER::VISIT_PLAN_DELETER::operator()(VISIT_PLAN* plan) const
{
    if (plan == nullptr) return;
    // A thread keeps one spare at most. A plan with room for more than 256 arcs is freed, so that
    // one large block does not tie up memory afterwards.
    if (t_dax_rbv_spare_plan || plan->m_cell_arcs.capacity() > DAX_RBV_KEPT_PLAN_ARCS) {
        delete plan;
        return;
    }
    plan->m_graph = nullptr;
    plan->m_context = nullptr;
    // Clearing the vectors drops their contents but keeps their storage, which is what the next
    // plan gains from the spare.
    plan->m_cell_arcs.clear();
    plan->m_clock_nodes.clear();
    plan->m_atoms.clear();
    plan->m_has_periphery = false;
    plan->m_term_names.clear();
    t_dax_rbv_spare_plan.reset(plan);
}

void DAX_ROZ_BUILDER::visit_timing_for_bcm(const DAX_ATOM_TIMING_GRAPH& graph, const DAX_BLOCK_CONTEXT& context)
{
    // The temporary plan lives until the commit has returned. No mutex is taken here, so a caller
    // with other writers at work must use commit_visit_with_others.
    commit_visit(*plan_visit(graph, context));
}

// The block's nodes and its combinational cell edges.
void DAX_ROZ_BUILDER::write_visit_cells(VISIT& visit, const VISIT_PLAN& plan, const DAX_ROZ_NETLIST_WRITER& writer)
{
    const DAX_ATOM_TIMING_GRAPH& graph = visit.m_graph;
    // Up to the last live node.
    std::size_t slots = graph.num_node_slots();
    while (slots > 0 && !graph.is_live_node(static_cast<std::int32_t>(slots - 1))) --slots;
    // Dead slots keep a null entry, so the table can be read directly by graph index.
    visit.m_table.assign(slots, nullptr);
    for (std::int32_t index = 0; static_cast<std::size_t>(index) < slots; ++index) {
        if (!graph.is_live_node(index)) continue;
        KRB_ATOM_NODE* atom = graph.node(index).get_atom();
        ROZ_NODE* node = nullptr;
        // Virtual pins and boundary ports have makers of their own. If these return no node, the
        // atom falls through to the general lookup below like any other.
        if (is_virtual_io(atom))
            node = static_cast<int>(atom->get_atom_type()) == 420 ? create_boundary_port_nodes(atom)
                                                                  : create_virtual_pin_node(atom);
        // Without a prepared name a null pointer is passed, and the name is then worked out where
        // it is needed.
        std::string* name = static_cast<std::size_t>(index) < plan.m_term_names.size() &&
                                    !plan.m_term_names[static_cast<std::size_t>(index)].empty()
                                ? &plan.m_term_names[static_cast<std::size_t>(index)]
                                : nullptr;
        if (node == nullptr) node = get_graph_node_timing_node(graph, index, atom, name, writer);
        visit.m_table[static_cast<std::size_t>(index)] = node;
    }
    // Each node's edge lists get room for the block's cell arcs at once.
    thread_local std::vector<std::array<std::uint32_t, 2>> fans;
    // Counts incoming arcs in the first place and outgoing in the second. Arcs 0 to 2 and 1 to 2
    // give node 2 the pair {2, 0}, so its lists are sized once instead of growing edge by edge.
    fans.assign(slots, {0, 0});
    for (const PLANNED_ARC& planned : plan.m_cell_arcs) {
        ++fans[static_cast<std::size_t>(graph.edge_dst(planned.m_arc))][0];
        ++fans[static_cast<std::size_t>(graph.edge_src(planned.m_arc))][1];
    }
    for (std::size_t index = 0; index < slots; ++index)
        ROZ_NETLIST::reserve_edge_lists(visit.m_table[index], fans[index][0], fans[index][1]);
    // Starts only after the node loop, because an arc may lead to a node with a higher index than
    // its source.
    for (const PLANNED_ARC& planned : plan.m_cell_arcs) {
        write_cell_arc(visit, planned, visit.m_table[static_cast<std::size_t>(graph.edge_src(planned.m_arc))],
                       visit.m_table[static_cast<std::size_t>(graph.edge_dst(planned.m_arc))], 0, writer);
    }
}

// The registers' clock nodes and constraints and each atom's own steps;
// `shrink`: the atoms' edge lists give back their spare room.
void DAX_ROZ_BUILDER::write_visit_registers_and_atoms(VISIT& visit, const VISIT_PLAN& plan, bool shrink)
{
    // Corner 0 makes what is missing; later corners only find it.
    const bool update = update_roz_only();
    for (std::int32_t k : plan.m_clock_nodes) {
        for (std::size_t c = 0; c < m_corners.size(); ++c) {
            // The mode belongs to the shared writer, so it is set before each corner and put back
            // after each clock node.
            m_writer.set_update_roz_only(update || c > 0);
            try {
                build_clocked_timing(visit, k, static_cast<int>(c));
            } catch (...) {
                // Restored before the exception goes on; otherwise the writer would stay in update
                // mode and later blocks would not get their missing nodes and edges made.
                m_writer.set_update_roz_only(update);
                throw;
            }
        }
        m_writer.set_update_roz_only(update);
    }
    for (KRB_ATOM_NODE* atom : plan.m_atoms) {
        // The mark also guards against double work: an atom that is already marked was written by
        // an earlier visit, and that is an error.
        if (!mark_cell_supported(atom->get_id()))
            DAX_INTERNAL_ERROR("!m_cell_supported.test(krb_node->get_id())", DAX_RBV_SOURCE);
        if (atom->is_io_ibuf()) annotate_input_buffer(atom, visit.m_graph);
        else if (atom->is_io_obuf()) annotate_output_buffer(atom, visit.m_graph);
        update_family_timing_for_atom(atom);
        // Comes after the atom's last step, since edges added later would have to grow the lists
        // again. The concurrent path passes false and does this once the lock is released.
        if (shrink) m_netlist->shrink_atom_edge_lists(atom->get_id());
    }
}

void DAX_ROZ_BUILDER::commit_visit(const VISIT_PLAN& plan)
{
    // Writes a whole plan through m_writer, whose mode and snapshot state are shared by all
    // blocks. With other threads at work the caller has to hold the mutex, as
    // commit_visit_with_others does.
    const DAX_BLOCK_CONTEXT& context = *plan.m_context;
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist != 0", DAX_RBV_SOURCE);
    if (m_switches.m_dump_bcm_messages)
        dax_debug_printf("%s", "\n*****************\nVISITING TIMING FOR BCM\n*****************\n");
    const bool snapshot = !context.m_snapshot.empty();
    // The snapshot has to be open before the first node is written and closed before it is stored,
    // so that it spans the cells, the registers and the atoms' steps.
    if (snapshot) {
        m_writer.begin_snapshot(context.m_snapshot_name,
                                m_netlist->get_design_snapshot_manager().get_snapshot(context.m_snapshot_name),
                                &context.m_snapshot);
    }
    VISIT visit{*plan.m_graph, context, dax_rbv_take_table(), -1};
    write_visit_cells(visit, plan, m_writer);
    write_visit_registers_and_atoms(visit, plan, true);
    if (snapshot) {
        m_writer.end_snapshot();
        m_netlist->get_design_snapshot_manager().insert_snapshot(context.m_snapshot_name, context.m_snapshot);
        dax_debug_printf("Design snapshot %s inserted (%d bytes)", context.m_snapshot_name.c_str(),
                         static_cast<int>(context.m_snapshot.size()));
    }
    if (m_switches.m_dump_bcm_messages)
        dax_debug_printf("%s", "\n*****************\nEND VISITING TIMING FOR BCM\n*****************\n");
}

// Decides whether nodes and cell edges may be written without the mutex. With no netlist the
// answer is no, which sends the plan to commit_visit and its error.
bool DAX_ROZ_BUILDER::writes_cells_unlocked(const VISIT_PLAN& plan) const
{
    // Update passes, snapshots, the periphery rules of virtual pins and I/O
    // buffers, the per-corner detailed graphs and the visit banners all go
    // through state shared by every block: those visits keep the lock
    // throughout.
    return m_netlist != nullptr && !m_update_pass && plan.m_context->m_snapshot.empty() && !plan.m_has_periphery &&
           !m_switches.m_detailed_timing && !m_switches.m_dump_bcm_messages && m_netlist->takes_concurrent_writes();
}

namespace {

// Takes the builder context's mutex. The locked writes are short: a thread
// that finds them taken tries a while before it sleeps, so that the blocks
// don't queue behind wake-ups.
class DAX_RBV_SINK_LOCK {
public:
    // Holds the mutex for the lifetime of the object. The mutex is tried once without any
    // accounting, then up to 499 times with the wait timed, and only then does the thread block.
    explicit DAX_RBV_SINK_LOCK(THR_MUTEX* mutex) : m_mutex(mutex)
    {
        if (thr_mutex_try_lock(m_mutex)) return;
        // Held: the wait counts in the thread's lock waits.
        const THR_LOCK_WAIT_TIMER timer;
        for (int attempt = 1; attempt < 500; ++attempt) {
#if defined(__x86_64__) || defined(__i386__)
            // Tells the processor that this is a waiting loop, which saves power and leaves more
            // room to a sibling hardware thread.
            __builtin_ia32_pause();
#endif
            if (thr_mutex_try_lock(m_mutex)) return;
        }
        thr_mutex_lock(m_mutex);
    }
    // Releasing in the destructor also covers commits that are left by an exception.
    ~DAX_RBV_SINK_LOCK() { thr_mutex_unlock(m_mutex); }
    // A copy would unlock the same mutex a second time.
    DAX_RBV_SINK_LOCK(const DAX_RBV_SINK_LOCK&) = delete;
    DAX_RBV_SINK_LOCK& operator=(const DAX_RBV_SINK_LOCK&) = delete;

private:
    THR_MUTEX* m_mutex;
};

} // namespace

void DAX_ROZ_BUILDER::commit_visit_with_others(const VISIT_PLAN& plan, THR_MUTEX* mutex)
{
    // The netlist's next storage is made (and first touched) here, not by
    // a thread holding the lock.
    if (m_netlist != nullptr) m_netlist->prepare_for_writes();
    if (!writes_cells_unlocked(plan)) {
        DAX_RBV_SINK_LOCK hold(mutex);
        // Just a counter, so relaxed ordering is enough; the mutex orders the netlist writes
        // themselves.
        m_locked_commits.fetch_add(1, std::memory_order_relaxed);
        commit_visit(plan);
        return;
    }
    // The block's own nodes and cell edges touch no other block's: they are
    // written beside the other blocks' (through the build-mode writer, whose
    // mode no register visit switches). The rest waits for the lock.
    VISIT visit{*plan.m_graph, *plan.m_context, dax_rbv_take_table(), -1};
    {
        // The block's ids are taken at once: the other writers take theirs
        // from the same counters.
        ROZ_NETLIST::RESERVED_IDS ids(*m_netlist, plan.m_graph->num_nodes(), plan.m_cell_arcs.size());
        // Uses m_build_writer because another thread may be switching the mode of m_writer under
        // the lock at this moment.
        write_visit_cells(visit, plan, m_build_writer);
        // The reserved ids serve the nodes and cell edges only, so they are settled before this
        // thread starts to wait for the mutex.
        ids.finish();
    }
    // A block without clocked timing whose atoms have no family timing (a
    // lone LUT: most blocks of a design) has nothing left that others
    // share but the atom marks, which take no lock.
    const bool shared_rest = !plan.m_clock_nodes.empty() ||
                             std::any_of(plan.m_atoms.begin(), plan.m_atoms.end(),
                                         [this](const KRB_ATOM_NODE* atom) { return has_family_timing(atom); });
    // I/O buffers do not get here, as their plans have m_has_periphery set and were committed
    // under the lock above. The register step may therefore find its nodes in the table already
    // filled without the lock.
    if (shared_rest) {
        DAX_RBV_SINK_LOCK hold(mutex);
        m_locked_commits.fetch_add(1, std::memory_order_relaxed);
        write_visit_registers_and_atoms(visit, plan, false);
    } else {
        // The marking that write_visit_registers_and_atoms would have done is repeated here,
        // because the test for an atom visited twice must hold on this path too.
        for (KRB_ATOM_NODE* atom : plan.m_atoms)
            if (!mark_cell_supported(atom->get_id()))
                DAX_INTERNAL_ERROR("!m_cell_supported.test(krb_node->get_id())", DAX_RBV_SOURCE);
    }
    // Done last and outside the mutex: the register edges are in place by now, and the lists
    // belong to this block's own atoms.
    for (KRB_ATOM_NODE* atom : plan.m_atoms) m_netlist->shrink_atom_edge_lists(atom->get_id());
}

void dax_hand_over_atom_graph(DAX_ROZ_BUILDER_CONTEXT& sink, DAX_ATOM_TIMING_GRAPH& graph,
                              const DAX_BLOCK_CONTEXT& context)
{
    // The entry point for a finished block graph, which it changes in place. The inversions and
    // the clock-buffer check come before planning because the plan copies the delays; a later
    // change to the graph would not reach the netlist.
    if (sink.m_builder == nullptr) DAX_INTERNAL_ERROR("sink.m_builder != NULL", DAX_RBV_SOURCE);
    graph.apply_terminal_inversions(sink.m_builder->get_family_code());
    graph.check_clkbuf_min_period_arcs();
    // Only the writes into the timing netlist wait for the other blocks.
    const DAX_ROZ_BUILDER::VISIT_PLAN_PTR plan = sink.m_builder->plan_visit(graph, context);
    // The plan is destroyed on return, after the commit, and goes back to this thread as its spare
    // if there is room for it.
    sink.m_builder->commit_visit_with_others(*plan, sink.m_mutex);
}
