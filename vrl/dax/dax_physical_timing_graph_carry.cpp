// Carry chains and internal registers of a block's timing graph: the carry
// skip that takes the chain's pass-through ports off the paths between the
// block's data inputs and its carry output, the clock push-back and
// unateness swap of register-pipelining clock inputs, and the internal
// registers of hard blocks as named pseudo-register nodes.
#include "vrl/dax/dax_physical_timing_graph.h"

#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_logical_port.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "kfm_blix/blix.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* DAX_PTG_CARRY_SOURCE = "vrl/dax/dax_physical_timing_api";

std::atomic<bool> dax_ptg_carry_banner_done[2];

// Prints the warning of slot `which` once per process. The atomic exchange hands back the old
// value, so when graphs of several blocks are built at the same time only the first thread gets
// past it. `which` must be 0 or 1; the retimer notice in is_carry_walk_node uses slot 0 and
// swap_utpl_clock_unateness uses slot 1.
void dax_ptg_carry_banner(int which, int line, int case_number, const char* description)
{
    if (dax_ptg_carry_banner_done[which].exchange(true)) return;
    gen_hack_warning(DAX_PTG_CARRY_SOURCE, line, "the timing team", case_number, description);
}

[[noreturn]] void dax_ptg_carry_error(const std::string& text)
{
    // Callers rely on this not returning: they go on to use pointers and node numbers they have
    // just tested, with no else branch. The unreachable mark below turns a returning error macro
    // into undefined behaviour.
    DAX_INTERNAL_ERROR(text.c_str(), DAX_PTG_CARRY_SOURCE);
    __builtin_unreachable();
}

// The carry and data-input symbols of logical port records.
struct DAX_PTGC_CARRY_SYMBOLS {
    // Members are initialised in declaration order, so both name spaces have to stay above the
    // symbols looked up in them.
    BLIX input_space = BLIX::use_namespace("DB_INPUT_PORT_TYPE");
    BLIX output_space = BLIX::use_namespace("DB_OUTPUT_PORT_TYPE");
    BLIX carry_in = BLIX::use(input_space, "DB_IPORT_CARRY_IN");
    BLIX carry_out = BLIX::use(output_space, "DB_OPORT_CARRY_OUT");
    std::vector<BLIX> data_inputs{BLIX::use(input_space, "DB_IPORT_DATA_A"), BLIX::use(input_space, "DB_IPORT_DATA_B"),
                                  BLIX::use(input_space, "DB_IPORT_DATA_C"), BLIX::use(input_space, "DB_IPORT_DATA_D"),
                                  BLIX::use(input_space, "DB_IPORT_DATA_E"), BLIX::use(input_space, "DB_IPORT_DATA_F"),
                                  BLIX::use(input_space, "DB_IPORT_DATA_IN")};
    bool is_data_input(BLIX symbol) const
    {
        return std::find(data_inputs.begin(), data_inputs.end(), symbol) != data_inputs.end();
    }
};
const DAX_PTGC_CARRY_SYMBOLS& dax_ptgc_carry_symbols()
{
    // Built on first use, which C++ guarantees to happen once even with several threads, and only
    // read afterwards.
    static const DAX_PTGC_CARRY_SYMBOLS symbols;
    return symbols;
}

// Tells which way an edge runs. Forward types lead along the signal towards the later port; for
// the rest, such as TSU, the walks below treat the edge as running from the register side back to
// the constrained port.
bool dax_ptgc_is_forward_type(int type)
{
    return type == KEVO_PHYSICAL_EDGE_TCO || type == KEVO_PHYSICAL_EDGE_TDQ || type == KEVO_PHYSICAL_EDGE_SYNC ||
           type == KEVO_PHYSICAL_EDGE_ASYNC;
}

// The register name of a flagged arc without "~" and "!".
std::string dax_ptgc_clean_register_name(const DAX_ATOM_TIMING_ARC& arc)
{
    // Every occurrence goes, not just a leading one: "!a~b" becomes "ab". Arcs whose names differ
    // only in these characters therefore share one pseudo-register node.
    std::string name = arc.get_name();
    name.erase(std::remove(name.begin(), name.end(), '~'), name.end());
    name.erase(std::remove(name.begin(), name.end(), '!'), name.end());
    return name;
}

// Starts from a full copy so that everything but the delays is kept. It serves the edge between a
// clock and its pseudo register, whose delay has already been joined into the neighbouring data
// arcs and would otherwise count twice.
DAX_ATOM_TIMING_ARC dax_ptgc_zeroed_copy(const DAX_ATOM_TIMING_ARC& arc)
{
    DAX_ATOM_TIMING_ARC copy = arc;
    for (std::size_t c = 0; c < copy.size(); ++c) {
        copy.corner(c).derate(0.0f);
        copy.corner_detailed_graph(c).clear();
    }
    return copy;
}

// Input port type and terminal flag of the clock inputs of
// register-pipelining LAB registers.
constexpr int DAX_PTGC_UTPL_CLOCK_PORT = 7;
constexpr std::uint32_t DAX_PTGC_UTPL_CLOCK_FLAG = 0x20;

// The walked arc carried one fan-in edge further back: behind the fan-in
// arc for SYNC walks, in front of the reversed constraint otherwise.
DAX_ATOM_TIMING_ARC dax_ptgc_extended_arc(const DAX_ATOM_TIMING_ARC& walked, const DAX_ATOM_TIMING_ARC& fanin, int type)
{
    DAX_ATOM_TIMING_ARC extended = walked;
    if (type != KEVO_PHYSICAL_EDGE_SYNC) {
        // A walked constraint runs start to n, while the fan-in runs s to n. Reversing gives n to
        // start, the fan-in then fits in front to give s to start, and the second reversal
        // restores the constraint's direction, start to s.
        extended.reverse();
        extended.prepend(fanin);
        extended.reverse();
    } else {
        // The walks let every forward type through, but a SYNC walk can only be lengthened by SYNC
        // arcs. A TCO, TDQ or ASYNC fan-in met on such a walk ends in an error instead of being
        // skipped.
        if (fanin.get_type() != KEVO_PHYSICAL_EDGE_SYNC)
            dax_ptg_carry_error("fanin_curr_node_arc.get_edge_type() == KEVO_PHYSICAL_EDGE_TYPE_SYNC");
        extended.prepend(fanin);
    }
    return extended;
}

// The graph's pseudo-register set has no mutator of its own; the graph
// itself is never const here.
void dax_ptgc_mark_pseudo_register(DAX_PHYSICAL_TIMING_GRAPH& graph, std::int32_t node)
{
    const_cast<VEK_HASH_SET_LITE<std::int32_t>&>(graph.get_pseudo_register_nodes()).insert(node);
}

} // namespace

// The return value only says whether some top-level port is a data input; the ends are reported
// separately and stay -1 when not found. With `utpl` set, carry_out is the register node behind
// the carry port, not the port itself. The tests compare with -1, so a second hit is an error even
// on the same node.
bool DAX_PHYSICAL_TIMING_GRAPH::find_carry_chain_ends(std::int32_t& carry_in, std::int32_t& carry_out, bool& utpl,
                                                      bool& low_half, bool& high_half)
{
    const DAX_PTGC_CARRY_SYMBOLS& symbols = dax_ptgc_carry_symbols();
    bool result = false;
    carry_in = carry_out = -1;
    utpl = low_half = high_half = false;
    const auto already = [&](const char* port, std::int32_t now, std::int32_t before) {
        char buffer[4096];
        std::snprintf(buffer, sizeof buffer, "Found %s at %s, but already found one at %s", port, port_name(now).c_str(),
                      port_name(before).c_str());
        dax_ptg_carry_error(buffer);
    };
    for (std::int32_t j : nodes()) {
        if (get_mapping_count(j) == 0) continue;
        const KRB_ATOM_NODE* atom = node(j).get_atom();
        if (atom != nullptr && atom->get_basic_type() == 306) {
            const KRB_ATOM_OTERM* sum = atom->get_output_term_by_type(DB_SUMOUT);
            const KRB_ATOM_OTERM* cout = atom->get_output_term_by_type(DB_CARRY_OUT);
            // An atom counts towards a half only if its sum or carry output is connected, so
            // unused positions don't cause arcs to be removed later.
            const bool used = (sum != nullptr && krb_is_connected(sum)) || (cout != nullptr && krb_is_connected(cout));
            const J4H4_CFG_DB_MANAGER* manager = J4H4_CFG_DB_MANAGER::get_instance();
            if (used && !HEP_ATOM_UTIL::is_utpl_marked_reg(atom) && manager != nullptr) {
                const WAPL_COORDINATE where = manager->get_location(static_cast<std::uint32_t>(atom->get_id()), false);
                // The split lies between z 29 (low) and z 30 (high); layer -1 is left out.
                // Different atoms can set both flags, and skip_carry_chain then lets the low half
                // decide.
                if (where.layer != -1) (where.z >= 30 ? high_half : low_half) = true;
            }
        }
        for (const KRB_ATOM_LOGICAL_PORT& record : get_logical_ports(j)) {
            if (node(j).is_top_level()) {
                if (record.port == symbols.carry_in) {
                    if (carry_in != -1) already("nccin", j, carry_in);
                    carry_in = j;
                } else if (record.port == symbols.carry_out) {
                    if (carry_out != -1) already("nccout", j, carry_out);
                    carry_out = j;
                } else if (symbols.is_data_input(record.port)) {
                    result = true;
                }
            } else if (record.port == symbols.carry_out) {
                // An internal carry output is recognised by its setup arcs, whose source is the
                // register side. A marked register as source becomes the chain's end itself; with
                // a top-level source the port j is the end. Other sources leave the result
                // unchanged.
                for (std::int32_t e : fanin(j)) {
                    if (arc(e).get_type() != KEVO_PHYSICAL_EDGE_TSU) continue;
                    const std::int32_t h = edge_src(e);
                    const KRB_ATOM_NODE* h_atom = node(h).get_atom();
                    if (h_atom != nullptr && HEP_ATOM_UTIL::is_utpl_marked_reg(h_atom)) {
                        if (carry_out != -1) already("UTPL nccout", h, carry_out);
                        carry_out = h;
                        utpl = true;
                    } else if (node(h).is_top_level()) {
                        if (carry_out != -1) already("nccout", j, carry_out);
                        carry_out = j;
                        utpl = false;
                    }
                }
            }
        }
    }
    return result;
}

bool DAX_PHYSICAL_TIMING_GRAPH::is_carry_in_node(std::int32_t n) const
{
    // The path must be tested first: with an empty path, a node without a name would otherwise
    // match.
    return !get_carry_in_path().empty() && port_name(n) == get_carry_in_path();
}

// Several parallel edges to the same carry input are accepted, but two different destinations that
// both match are an error, because the callers work with a single bottom node.
std::int32_t DAX_PHYSICAL_TIMING_GRAPH::find_bottom_carry_in(std::int32_t n) const
{
    std::int32_t found = -1;
    for (std::int32_t e : fanout(n)) {
        if (!is_carry_in_node(edge_dst(e))) continue;
        if (found != -1 && found != edge_dst(e)) dax_ptg_carry_error("bot_cin == -1");
        found = edge_dst(e);
    }
    return found;
}

// Takes out the direct arcs among the three chain nodes; -1 stands for a node that is absent or
// should be left alone. The edges are collected first and removed at the end, so the fan-in and
// fan-out lists don't change while they are read.
void DAX_PHYSICAL_TIMING_GRAPH::remove_carry_chain_arcs(std::int32_t carry_in, std::int32_t carry_out,
                                                        std::int32_t bottom)
{
    if (carry_out == -1 && bottom == -1) return;
    std::int32_t in_to_out = -1, in_to_bottom = -1, bottom_to_out = -1;
    if (carry_in != -1) {
        for (std::int32_t e : fanout(carry_in)) {
            if (carry_out != -1 && edge_dst(e) == carry_out) in_to_out = e;
            // When bottom and carry_out are the same node, the line above has already recorded
            // this edge, and recording it again would remove it twice.
            if (bottom != -1 && bottom != carry_out && edge_dst(e) == bottom) in_to_bottom = e;
        }
    }
    if (carry_out != -1 && bottom != -1)
        for (std::int32_t e : fanin(carry_out))
            if (edge_src(e) == bottom) bottom_to_out = e;
    for (std::int32_t e : {in_to_out, in_to_bottom, bottom_to_out})
        if (e != -1) remove_edge(e);
}

// True means the walk passes through the node, false means the arc ends there. A mapped node is
// passed only if one of its logical ports is a carry port; `default_value` decides for nodes
// without an atom or without a mapping. The walks in this file pass true, so they go through such
// nodes.
bool DAX_PHYSICAL_TIMING_GRAPH::is_carry_walk_node(std::int32_t n, bool default_value) const
{
    if (node(n).get_atom() == nullptr) return default_value;
    if (get_mapping_count(n) > 0) {
        const DAX_PTGC_CARRY_SYMBOLS& symbols = dax_ptgc_carry_symbols();
        for (const KRB_ATOM_LOGICAL_PORT& record : get_logical_ports(n))
            if (record.port == symbols.carry_in || record.port == symbols.carry_out) return true;
        return false;
    }
    if (is_retimer_mode()) {
        dax_ptg_carry_banner(0, 3299, 356332,
                             "Retimer mode introduces new nodes that are unmapped and not top level ports. Skip them.");
        // An unmapped node that has an atom must be a top-level port, or in retimer mode a retimer
        // port. Anything else means the mapping is inconsistent, so it is an error and not a
        // silent pass.
        if (!node(n).is_top_level() && !is_retimer_port(node(n).m_virsk_port_id))
            dax_ptg_carry_error("port.get_is_top_level_port() || use_port_as_retimer_node(virsk_port_id)");
        return default_value;
    }
    if (!node(n).is_top_level()) dax_ptg_carry_error("port.get_is_top_level_port()");
    return default_value;
}

// Asked only about nodes the walk would pass through. Stopping here adds no arc, so a path that
// reaches the block's boundary, a node without fan-in or the bottom carry input through carry
// ports alone is dropped.
bool DAX_PHYSICAL_TIMING_GRAPH::is_carry_walk_stop(std::int32_t n) const
{
    if (node(n).is_top_level() || fanin(n).empty()) return true;
    return is_carry_in_node(n);
}

// Restores the direction that belongs to the type: a SYNC walk from COUT that ends at A adds A to
// COUT, a TSU walk adds COUT to A. An edge of the same type between the two nodes is merged with,
// not duplicated.
void DAX_PHYSICAL_TIMING_GRAPH::add_oriented_arc(std::int32_t n, std::int32_t start, const DAX_ATOM_TIMING_ARC& walked)
{
    if (node(n).get_atom() == nullptr) dax_ptg_carry_error("m_graph.get_node_ref(curr_node).get_atom()");
    if (dax_ptgc_is_forward_type(walked.get_type())) add_or_merge_arc(n, start, walked);
    else add_or_merge_arc(start, n, walked);
}

// The walk runs on an explicit stack; each step knows the pass-through
// nodes of its own path, so a loop of carry ports drops the arc that comes
// round again instead of walking forever, while two paths that meet again
// still each add their arc.
void DAX_PHYSICAL_TIMING_GRAPH::walk_carry_arc(std::int32_t n, std::int32_t start, const DAX_ATOM_TIMING_ARC& walked,
                                               int type)
{
    struct STEP {
        std::int32_t node;
        DAX_ATOM_TIMING_ARC arc;
        // Pass-through nodes already visited on this branch, copied for each fan-in. One visited
        // set shared by all branches would lose the second of two paths that meet again.
        std::vector<std::int32_t> path;
    };
    std::vector<STEP> stack;
    stack.push_back({n, walked, {}});
    while (!stack.empty()) {
        STEP step = std::move(stack.back());
        stack.pop_back();
        // This test has to come before the stop test: a data port that is top-level or has no
        // fan-in is where an arc should end, and the stop test would discard it.
        if (!is_carry_walk_node(step.node, true)) {
            add_oriented_arc(step.node, start, step.arc);
            continue;
        }
        if (is_carry_walk_stop(step.node)) continue;
        if (std::find(step.path.begin(), step.path.end(), step.node) != step.path.end()) continue;
        if (step.arc.get_type() != type) dax_ptg_carry_error("prev_arc.get_edge_type() == arc_type_to_find");
        step.path.push_back(step.node);
        // The fan-ins are gathered before anything is pushed or added, so no edge is inserted
        // while this node's fan-in list is being read.
        std::vector<STEP> next;
        for (std::int32_t e : fanin(step.node)) {
            const int t = arc(e).get_type();
            if (!dax_ptgc_is_forward_type(t)) continue;
            next.push_back({edge_src(e), dax_ptgc_extended_arc(step.arc, arc(e), type), step.path});
        }
        // Pushed in reverse so the fan-ins are walked in chain order.
        for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
    }
}

// Takes n as already passed and starts one step behind it, so n itself is neither classified nor
// tested as a stop. Each accepted fan-in becomes a separate walk with an empty path.
void DAX_PHYSICAL_TIMING_GRAPH::extend_carry_walk(std::int32_t n, std::int32_t start, const DAX_ATOM_TIMING_ARC& walked,
                                                  int type)
{
    if (walked.get_type() != type) dax_ptg_carry_error("prev_arc.get_edge_type() == arc_type_to_find");
    for (std::int32_t e : fanin(n)) {
        const int t = arc(e).get_type();
        if (!dax_ptgc_is_forward_type(t)) continue;
        walk_carry_arc(edge_src(e), start, dax_ptgc_extended_arc(walked, arc(e), type), type);
    }
}

// Replaces the arcs between x and carry pass-through nodes by arcs to the ports behind them. With
// A to C1 to COUT and x = COUT, the walk adds A to COUT with both delays and C1 to COUT is
// removed. For non-forward types it follows x's fan-out, since those edges start at the register.
void DAX_PHYSICAL_TIMING_GRAPH::skip_carry_arcs_at(std::int32_t x, int type)
{
    const bool forward = dax_ptgc_is_forward_type(type);
    // A copy of the list, because the loop removes edges at x and the walk adds new ones there.
    // Edges added by the walk are not visited again.
    const std::vector<std::int32_t> edges = forward ? fanin(x) : fanout(x);
    for (std::int32_t e : edges) {
        const std::int32_t y = forward ? edge_src(e) : edge_dst(e);
        // A top-level neighbour keeps its direct arc, because the walk would stop at once there
        // and the arc would be lost.
        if (!is_carry_walk_node(y, true) || node(y).is_top_level() || arc(e).get_type() != type) continue;
        const DAX_ATOM_TIMING_ARC copy = arc(e);
        walk_carry_arc(y, x, copy, type);
        // Removed even if the walk reached no port to attach to, so a path made up only of carry
        // nodes disappears.
        remove_edge(e);
    }
}

// Finds the chain ends, removes the direct arcs that the occupied halves call for, then skips the
// pass-through ports behind the carry output and the bottom carry input. The graph stays unchanged
// when no top-level data input is found, when both ends are missing, or when both exist without an
// arc joining them.
void DAX_PHYSICAL_TIMING_GRAPH::skip_carry_chain()
{
    std::int32_t carry_in = -1, carry_out = -1;
    bool utpl = false, low_half = false, high_half = false;
    if (!find_carry_chain_ends(carry_in, carry_out, utpl, low_half, high_half)) return;
    if (carry_in == -1 && carry_out == -1) return;
    if (carry_in != -1 && carry_out != -1) {
        // The joining arc runs from the register to the carry input as TSU in the UTPL case, and
        // from carry input to carry output as SYNC otherwise. This must be tested before the
        // removal below, which can delete that SYNC arc.
        const bool chain = utpl ? find_edge(carry_out, carry_in, KEVO_PHYSICAL_EDGE_TSU) != -1
                                : find_edge(carry_in, carry_out, KEVO_PHYSICAL_EDGE_SYNC) != -1;
        if (!chain) return;
    }
    const std::int32_t bottom = carry_in == -1 ? -1 : find_bottom_carry_in(carry_in);
    // With the low half in use, the arcs into and out of the bottom carry input go as well. With
    // only the high half in use, passing -1 limits the removal to the direct arc from carry_in to
    // carry_out.
    if (low_half) remove_carry_chain_arcs(carry_in, carry_out, bottom);
    else if (high_half) remove_carry_chain_arcs(carry_in, carry_out, -1);
    if (carry_out != -1) skip_carry_arcs_at(carry_out, utpl ? KEVO_PHYSICAL_EDGE_TSU : KEVO_PHYSICAL_EDGE_SYNC);
    if (bottom != -1) skip_carry_arcs_at(bottom, KEVO_PHYSICAL_EDGE_SYNC);
}

// Gives each clock arc that reaches such a register from another clock input a new top-level start
// node beside the register. The arc keeps its delay but no longer starts at the old source, which
// loses that edge.
void DAX_PHYSICAL_TIMING_GRAPH::push_back_carry_utpl_clocks()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) dax_ptg_carry_error("dev_device != 0");
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) dax_ptg_carry_error("dev_die != NULL");
    for (std::int32_t i : nodes()) {
        if (node(i).get_direction() != KEVO_PORT_DIRECTION_INPUT) continue;
        KRB_ATOM_ITERM* terminal = node(i).get_iterm();
        KRB_ATOM_NODE* atom = terminal != nullptr ? terminal->get_node() : nullptr;
        if (atom == nullptr || !atom->is_placed() || !HEP_ATOM_UTIL::is_utpl_marked_reg(atom) ||
            HEP_DEV_UTPL_UTIL::get_utpl_lab_type(die, static_cast<unsigned>(atom->get_location_index())) != 3 ||
            atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DAX_PTGC_UTPL_CLOCK_PORT), 0) != terminal)
            continue;
        for (std::int32_t e : fanin(i)) {
            const std::int32_t s = edge_src(e);
            const KRB_ATOM_ITERM* source_terminal =
                node(s).get_direction() == KEVO_PORT_DIRECTION_INPUT ? node(s).get_iterm() : nullptr;
            if (source_terminal == nullptr || static_cast<int>(source_terminal->get_port_type()) != DAX_PTGC_UTPL_CLOCK_PORT)
                continue;
            // The new node takes over this id and becomes top-level, so an input without one can't
            // be handled and is an error.
            if (node(i).m_bcm_port_id == DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID)
                dax_ptg_carry_error("m_bcm_port_id != IHC_ILLEGAL_PORT_ID");
            // The INTERNAL direction also keeps the node out of this pass: both the node test and
            // the source test above accept only INPUT nodes, so a new node or edge met by the
            // running loops is passed over.
            DAX_ATOM_TIMING_NODE clock(KEVO_PORT_DIRECTION_INTERNAL);
            clock.set_atom(atom);
            // The port id first: a top-level node without one is refused.
            clock.m_bcm_port_id = node(i).m_bcm_port_id;
            clock.set_top_level(true);
            clock.m_virsk_port_id = node(i).m_virsk_port_id;
            // The ids come from the register's input but the name from the old source, so two
            // sources of one input give two nodes with equal ids that differ by name.
            clock.m_port_name = port_name(s);
            const std::int32_t added = add_node(clock);
            const DAX_ATOM_TIMING_ARC copy = arc(e);
            add_arc(added, i, copy);
            remove_edge(e);
        }
    }
}

// Swaps the transitions on clock-related arcs leaving flagged clock inputs of placed atoms on two
// element kinds. Nothing records that an arc was swapped, so a second call on the same graph would
// swap it again. Unplaced atoms are skipped, while a missing device, die or element description is
// an error.
void DAX_PHYSICAL_TIMING_GRAPH::swap_utpl_clock_unateness()
{
    dax_ptg_carry_banner(1, 985, 372190, "Hack LAB LEIM UTPL unateness until proper handling is available");
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) dax_ptg_carry_error("dev_device != 0");
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) dax_ptg_carry_error("die_info != NULL");
    for (std::int32_t n : nodes()) {
        if (node(n).get_direction() != KEVO_PORT_DIRECTION_INPUT) continue;
        const KRB_ATOM_ITERM* terminal = node(n).get_iterm();
        if (terminal == nullptr || static_cast<int>(terminal->get_port_type()) != DAX_PTGC_UTPL_CLOCK_PORT ||
            !terminal->test_flag_bits(DAX_PTGC_UTPL_CLOCK_FLAG))
            continue;
        const KRB_ATOM_NODE* atom = terminal->get_node();
        if (atom == nullptr || !atom->is_placed()) continue;
        const DEV_ELEMENT_DESC* desc = die->get_element_desc(atom->get_location_index());
        if (desc == nullptr) dax_ptg_carry_error("dev_desc != NULL");
        const int kind = static_cast<int>(desc->get_element_enum());
        if (kind != 281 && kind != 282) continue;
        for (std::int32_t e : fanout(n))
            if (kevo_edge_type_is_clock_related(arc(e).get_type())) arc(e).swap_transitions();
    }
}

// Turns each flagged register arc that ends at an internal node into a named pseudo register. The
// register's own delay moves into the neighbouring data arcs, and a zero-delay copy links the
// clock to the new node. Constraints give "-input" nodes in the first phase, TCO arcs give
// "-output" nodes in the second.
void DAX_PHYSICAL_TIMING_GRAPH::expand_internal_registers()
{
    std::unordered_map<std::string, std::int32_t> names;
    struct NEW_EDGE {
        std::int32_t src, dst;
        DAX_ATOM_TIMING_ARC arc;
    };
    // Arcs with the same cleaned name share one node, which takes its atom from the node of the
    // first arc seen. The suffix in the key keeps the input and output sides of a register apart.
    const auto pseudo_node = [&](const std::string& key, std::int32_t m) {
        const auto found = names.find(key);
        if (found != names.end()) return found->second;
        const std::int32_t w = add_named_node(key, node(m).get_atom());
        names.emplace(key, w);
        return w;
    };
    // The second phase must see the edges of the first. For clk1 to q (TCO), q to d and clk2 to d
    // (TSU), phase 0 makes q to r2-input with the setup included; phase 1 then makes r1-output to
    // r2-input, which holds clock-to-out, data delay and setup.
    for (int phase = 0; phase < 2; ++phase) {
        std::vector<std::int32_t> marked;
        // Additions and removals wait until all edges have been scanned, so every join uses the
        // arcs as they stood at the start of the phase, and new edges aren't expanded again within
        // it.
        std::vector<NEW_EDGE> added;
        for (std::int32_t e : edges()) {
            const DAX_ATOM_TIMING_ARC& flagged = arc(e);
            const int type = flagged.get_type();
            if ((flagged.get_flags() & DAX_ATOM_TIMING_ARC::FLAG_REGISTER_MAP) == 0) continue;
            const std::int32_t s = edge_src(e);
            const std::int32_t m = edge_dst(e);
            // A top-level port has to stay in the graph as the block's connection to the outside,
            // so its flagged arcs are left as they are.
            if (node(m).is_top_level()) continue;
            if (phase == 0) {
                if (type != KEVO_PHYSICAL_EDGE_TSU && type != KEVO_PHYSICAL_EDGE_RECOVERY &&
                    !kevo_edge_type_is_self_feeding_constraint(type))
                    continue;
                const std::int32_t w = pseudo_node(dax_ptgc_clean_register_name(flagged) + "-input", m);
                dax_ptgc_mark_pseudo_register(*this, w);
                marked.push_back(e);
                DAX_ATOM_TIMING_ARC constraint = flagged;
                constraint.build_detailed_graphs();
                // The constraint runs clock to m. Reversed, it starts at m, where the data arc f
                // ends, so it can be appended to f.
                constraint.reverse();
                for (std::int32_t f : fanin(m)) {
                    if (!dax_ptgc_is_forward_type(arc(f).get_type())) continue;
                    DAX_ATOM_TIMING_ARC joined = arc(f);
                    joined.append(constraint);
                    added.push_back({edge_src(f), w, std::move(joined)});
                    marked.push_back(f);
                }
                // Added even when m has no forward fan-in, so the pseudo register still hangs on
                // its clock.
                added.push_back({s, w, dax_ptgc_zeroed_copy(flagged)});
            } else {
                if (type != KEVO_PHYSICAL_EDGE_TCO) continue;
                const std::int32_t w = pseudo_node(dax_ptgc_clean_register_name(flagged) + "-output", m);
                dax_ptgc_mark_pseudo_register(*this, w);
                marked.push_back(e);
                DAX_ATOM_TIMING_ARC clock_to_out = flagged;
                clock_to_out.build_detailed_graphs();
                // Unlike the fan-ins in phase 0, the fan-outs are not filtered by type: everything
                // that leaves m moves to the pseudo register.
                for (std::int32_t f : fanout(m)) {
                    DAX_ATOM_TIMING_ARC joined = arc(f);
                    joined.prepend(clock_to_out);
                    added.push_back({w, edge_dst(f), std::move(joined)});
                    marked.push_back(f);
                }
                added.push_back({s, w, dax_ptgc_zeroed_copy(flagged)});
            }
        }
        // One data arc can be marked several times, for instance when m has both a setup and a
        // recovery arc. Marks 7, 4, 7 become 4, 7, so each edge is removed once.
        std::sort(marked.begin(), marked.end());
        marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
        for (std::int32_t e : marked) remove_edge(e);
        // Uses add_arc and not the merging variant, so parallel arcs at a shared pseudo register
        // remain separate edges.
        for (const NEW_EDGE& n : added) add_arc(n.src, n.dst, n.arc);
    }
}
