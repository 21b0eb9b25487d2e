// Clock paths the MIRADONTE periphery compensates in hardware: IOPLL
// feedback, clock-phase alignment between an I/O tile and the core, and the
// output-phase and DQS delays of the I/O 12-lane block. Each routine runs
// once per corner after the netlist is built.
#include "vrl_roz/roz_utility.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "kfm_big/big_time.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_types.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_set>

namespace {

constexpr const char* DAX_RBMC_SOURCE = "vrl/dax/dax_roz_builder_miradonte";
// Flag bit on an edge. dax_rbmc_break sets it, and a walk called with skip_broken passes over
// edges that carry it. The edge stays in the netlist, so a walk without skip_broken can still use
// it.
constexpr std::uint32_t DAX_RBMC_BREAK = 0x1;
// Flag bit on a node, not an edge. The IOPLL routine sets it on vcoph[0] and, when the PLL's VCO
// output is connected, on the node of that output.
constexpr std::uint32_t DAX_RBMC_VCO_RATE = 0x40000;

using DAX_RBMC_TARGET = std::function<bool(const ROZ_NODE*)>;

// Depth-first walk from `node` along fan-in (or fan-out) edges to the first
// node `target` accepts, at most `depth` edges, never entering `avoid`. The
// edges are appended in walk order; nodes found dead are not walked again.
bool dax_rbmc_walk(const ROZ_NODE* node, bool fanin, const DAX_RBMC_TARGET& target, const ROZ_NODE* avoid,
                   int depth, bool skip_broken, std::vector<ROZ_EDGE*>& path,
                   std::unordered_set<const ROZ_NODE*>& dead)
{
    // The depth is the number of edges still allowed: with 1 left, the direct neighbours are still
    // tested, but nothing is walked beyond them. A node counts as dead only after its edges have
    // failed, so in a loop of edges it is this limit that ends the recursion.
    if (depth <= 0) return false;
    const std::vector<ROZ_EDGE*>& edges = fanin ? node->get_fanin_edges() : node->get_fanout_edges();
    for (ROZ_EDGE* edge : edges) {
        if (skip_broken && (edge->get_flags() & DAX_RBMC_BREAK) != 0) continue;
        const ROZ_NODE* next = fanin ? edge->get_src_node() : edge->get_dst_node();
        // The checks come before the target test, so a node passed as `avoid` cannot be the result
        // even if `target` would accept it. A null `avoid` excludes nothing, because null
        // neighbours are dropped anyway.
        if (next == nullptr || next == avoid || dead.count(next) != 0) continue;
        // The edge is pushed before its end is tested, so the edge that reaches the target is part
        // of the path. Every failed branch takes its own edge off again, which leaves just the
        // successful chain when true is returned.
        path.push_back(edge);
        if (target(next)) return true;
        if (dax_rbmc_walk(next, fanin, target, avoid, depth - 1, skip_broken, path, dead)) return true;
        path.pop_back();
    }
    dead.insert(node);
    return false;
}

// The path from `from` to a node `target` accepts, in signal order (for a
// fan-in walk the target end first); empty when there is none.
std::vector<ROZ_EDGE*> dax_rbmc_trace(const ROZ_NODE* from, bool fanin, const DAX_RBMC_TARGET& target,
                                      const ROZ_NODE* avoid, int depth, bool skip_broken)
{
    std::vector<ROZ_EDGE*> path;
    std::unordered_set<const ROZ_NODE*> dead;
    // A null start gives an empty path, so callers may pass a node they failed to find and need
    // only check for emptiness. The start node itself is not offered to `target`; only nodes
    // reached over an edge are.
    if (from == nullptr || !dax_rbmc_walk(from, fanin, target, avoid, depth, skip_broken, path, dead)) return {};
    if (fanin) std::reverse(path.begin(), path.end());
    return path;
}

std::vector<ROZ_EDGE*> dax_rbmc_trace_to(const ROZ_NODE* from, bool fanin, const ROZ_NODE* to, const ROZ_NODE* avoid,
                                         int depth, bool skip_broken)
{
    // A null `to` matches nothing, since the walk skips null neighbours before testing them. The
    // result is then empty, the same as for an unreachable node.
    return dax_rbmc_trace(from, fanin, [to](const ROZ_NODE* n) { return n == to; }, avoid, depth, skip_broken);
}

// from -> through -> target, both legs in signal order, joined.
std::vector<ROZ_EDGE*> dax_rbmc_trace_through(const ROZ_NODE* from, bool fanin, const ROZ_NODE* through,
                                              const DAX_RBMC_TARGET& target, const ROZ_NODE* avoid, int depth,
                                              bool skip_broken)
{
    // Each leg is a separate trace with its own depth allowance and its own set of dead nodes, so
    // the joined path can be up to twice `depth` edges long. A missing `through` node empties this
    // first leg and the second is not tried.
    std::vector<ROZ_EDGE*> first = dax_rbmc_trace_to(from, fanin, through, avoid, depth, skip_broken);
    if (first.empty()) return {};
    std::vector<ROZ_EDGE*> second = dax_rbmc_trace(through, fanin, target, avoid, depth, skip_broken);
    if (second.empty()) return {};
    // Signal order: a fan-in walk meets the later part of the signal first.
    if (fanin) {
        // With fan-in from C through B to A, the first leg is B to C and the second is A to B.
        // Putting the second in front gives A to B to C.
        second.insert(second.end(), first.begin(), first.end());
        return second;
    }
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Negates a delay range so that it can be placed on an edge as compensation. Slots 0 to 3 hold the
// minima and 4 to 7 the maxima, and negation reverses their order, so each pair is also crossed
// over: 800 to 900 ps becomes -900 to -800 ps. Without the crossing the minimum would end up above
// the maximum. An illegal delay stays illegal instead of turning into a large negative number.
DAX_TRANSITION_DELAYS dax_rbmc_negate_for_compensation(const DAX_TRANSITION_DELAYS& d)
{
    DAX_TRANSITION_DELAYS r;
    for (int t = 0; t < 4; ++t) {
        const float max = d[4 + t];
        const float min = d[t];
        r[t] = DAX_TRANSITION_DELAYS::is_legal(max) ? -max : DAX_ILLEGAL_DELAY;
        r[4 + t] = DAX_TRANSITION_DELAYS::is_legal(min) ? -min : DAX_ILLEGAL_DELAY;
    }
    return r;
}

void dax_rbmc_break(ROZ_EDGE* edge)
{
    // The bit is OR-ed in so that other flags of the edge survive, and repeating it for a later
    // corner changes nothing. A null edge is ignored.
    if (edge != nullptr) edge->set_flags(edge->get_flags() | DAX_RBMC_BREAK);
}

// Reads an enumerated setting of an atom. A failed read and a stored 0 both return 0, so a caller
// that must tell them apart has to pass `ok`. The tile-control routine does; the IOPLL routine
// does not, and there an unreadable setting takes the same branch as 0.
int dax_rbmc_enum(const KRB_ATOM_NODE* atom, int attribute, bool* ok = nullptr)
{
    LOF_INTERFACE* lof = lof_current_interface();
    int value = 0;
    const bool read = lof != nullptr && lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(attribute), &value);
    if (ok != nullptr) *ok = read;
    return read ? value : 0;
}

// Attribute numbers of the I/O 12-lane and tile-control settings.
constexpr int DAX_RBMC_M_CNT_IN_SRC = 20167;
constexpr int DAX_RBMC_COMPENSATION_MODE = 8908;
constexpr int DAX_RBMC_PA_FEEDBACK_MUX_SEL = 9120;
constexpr int DAX_RBMC_LANE_OUTPUT_PHASE_FIRST = 9130; // twelve consecutive bit vectors
constexpr int DAX_RBMC_LANE_PHY_CLK_PHS_FREQ = 2600;   // unsigned, MHz
constexpr int DAX_RBMC_DQS_INPUT_DELAY_A = 9150;
constexpr int DAX_RBMC_DQS_INPUT_DELAY_B = 9151;

// Packs the vector with element 0 as the least significant bit: elements 1, 0, 1 give 5. Elements
// from `count` on are ignored and a shorter vector simply leaves the upper bits 0. `count` must
// not exceed the width of unsigned, or the shift is undefined.
unsigned dax_rbmc_bits(const VEK_BOOL_VECTOR& bits, unsigned count)
{
    unsigned value = 0;
    for (std::uint32_t i = 0; i < bits.size() && i < count; ++i)
        if (bits.get(i)) value |= 1u << i;
    return value;
}

std::string dax_rbmc_delays_text(const DAX_TRANSITION_DELAYS& d)
{
    char line[160];
    // Upper-case labels are the maxima and lower-case ones the minima. Only the RR and FF
    // transitions are printed; RF and FR are left out of this text although the calculations carry
    // them.
    std::snprintf(line, sizeof line, "RR %e FF %e rr %e ff %e", static_cast<double>(d[DAX_TRANSITION_DELAYS::MAX_RR]),
                  static_cast<double>(d[DAX_TRANSITION_DELAYS::MAX_FF]),
                  static_cast<double>(d[DAX_TRANSITION_DELAYS::MIN_RR]),
                  static_cast<double>(d[DAX_TRANSITION_DELAYS::MIN_FF]));
    return line;
}

} // namespace

// ---- shared helpers ---------------------------------------------------------------

ROZ_NODE* DAX_ROZ_BUILDER_MIRADONTE::find_cell_node(const KRB_ATOM_NODE* atom, const std::string& name) const
{
    if (atom == nullptr) return nullptr;
    return get_netlist()->find_cell_node(atom->get_id(), name, DAX_ROZ_NETLIST_WRITER::NODE_BURIED,
                                         atom->get_string_hpath());
}

ROZ_NODE* DAX_ROZ_BUILDER_MIRADONTE::find_tile_node(const KRB_ATOM_NODE* tile_control, const std::string& name) const
{
    // `name` is relative to the tile, and the prefixes are tried in this order until one names an
    // existing node. A tile control found under none of them gives null, which the caller has to
    // check.
    for (const char* tile : {"io_48_lvds_tile/", "io_48_lvds_tile_hps/", "io_48_lvds_tile_edge/", "io_48_3v_tile/"})
        if (ROZ_NODE* node = find_cell_node(tile_control, tile + name)) return node;
    return nullptr;
}

DAX_TRANSITION_DELAYS DAX_ROZ_BUILDER_MIRADONTE::sum_delays_on_path(const std::vector<ROZ_EDGE*>& path,
                                                                    int corner) const
{
    // The corner is translated here, so callers pass the builder's own corner number. Passing one
    // that has already been through get_internal_corner would translate it twice.
    const int internal = get_internal_corner(static_cast<std::size_t>(corner));
    return dax_transition_delays_from_kevo(ROZ_UTILITY::sum_delays_on_path(path, internal, nullptr));
}

void DAX_ROZ_BUILDER_MIRADONTE::dump_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner) const
{
    const int internal = get_internal_corner(static_cast<std::size_t>(corner));
    // Prints each edge with its delays and then the total from sum_delays_on_path, so the log
    // shows the same sum the compensation uses. Both ends of every edge must exist, which holds
    // for paths from the trace functions.
    for (const ROZ_EDGE* edge : path)
        dax_debug_printf("%s -> %s : %s", edge->get_src_node()->get_string_name().c_str(),
                         edge->get_dst_node()->get_string_name().c_str(),
                         dax_transition_delays_to_string(dax_roz_edge_delays(edge, internal)).c_str());
    dax_debug_printf("Total : %s", dax_transition_delays_to_string(sum_delays_on_path(path, corner)).c_str());
}

// ---- IOPLL ----------------------------------------------------------------------------

void update_miradonte_pll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* pll, int corner)
{
    // The bypass is tested before the atom, so with the option on, no edge delay, break or flag is
    // set for this PLL.
    if (cfg_is_on("a2t_disable_update_miradonte_iopll_timing", false)) {
        dax_debug_printf("DAX_ROZ_BUILDER_MIRADONTE::update_miradonte_pll_timing_for_atom bypassed");
        return;
    }
    if (pll == nullptr) DAX_INTERNAL_ERROR("pll_atom != 0", DAX_RBMC_SOURCE);
    const bool dump = builder.get_family_switches().m_dump_iopll_paths;
    // With this setting at 2 the PLL is left as built: no compensation delay is written, the
    // feedback loop is not broken and no node is flagged. An unreadable setting counts as 0 and
    // goes on.
    if (dax_rbmc_enum(pll, DAX_RBMC_M_CNT_IN_SRC) == 2) return;

    const KRB_ATOM_OTERM* fb_out = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4379));
    const KRB_ATOM_ITERM* fb_fanout = fb_out != nullptr ? fb_out->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    const KRB_ATOM_NODE* fb_atom = fb_fanout != nullptr ? fb_fanout->get_node() : nullptr;
    // Part of the feedback path may belong to the atom driven by output 4379 instead of the PLL
    // itself, so a name not found on the PLL is looked up there. The PLL has precedence when both
    // carry the name. `mout` below does without this fallback.
    const auto node = [&](const char* name) {
        ROZ_NODE* found = builder.find_cell_node(pll, name);
        if (found == nullptr && fb_atom != nullptr) found = builder.find_cell_node(fb_atom, name);
        return found;
    };
    ROZ_NODE* vcoph = node("vcoph[0]");
    ROZ_NODE* fbout = node("fb_clkout");
    ROZ_NODE* mout = builder.find_cell_node(pll, "pllmout");
    ROZ_NODE* fbin = node("vco_fbclk");
    ROZ_NODE* refin = node("vco_refclk");
    ROZ_NODE* vctrl = node("vctrl");
    // These two nodes are the ends of the edge that receives the compensation, so they are
    // required in both modes. The nodes checked less strictly here show up later: a missing `fbin`
    // or `mout` makes the traced path through it empty, and the checks on the paths report that.
    if (vcoph == nullptr) DAX_INTERNAL_ERROR("vcoph_node", DAX_RBMC_SOURCE);
    if (vctrl == nullptr) DAX_INTERNAL_ERROR("vctrl_node", DAX_RBMC_SOURCE);

    DAX_TRANSITION_DELAYS total;
    // In this mode the loop closes outside the device, so no single path in the netlist covers it.
    // It is put together from three pieces: input pin through `fbin` to `vctrl`, `vcoph` through
    // `mout` to an output pin, and the board delay between the two pins.
    if (dax_rbmc_enum(pll, DAX_RBMC_COMPENSATION_MODE) == 7) {
        const auto input_pin = [](const ROZ_NODE* n) { return (n->get_flags() & 0x1) != 0; };
        const auto output_pin = [](const ROZ_NODE* n) { return (n->get_flags() & 0x2) != 0; };
        const std::vector<ROZ_EDGE*> in_path = dax_rbmc_trace_through(vctrl, true, fbin, input_pin, nullptr, 1000, false);
        if (in_path.empty()) DAX_INTERNAL_ERROR("!fb_in_edges.empty()", DAX_RBMC_SOURCE);
        const DAX_TRANSITION_DELAYS in_sum = builder.sum_delays_on_path(in_path, corner);
        if (dump) {
            dax_debug_printf("*********************************************************************************");
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : Input Pin to IOPLL");
            builder.dump_delays_on_path(in_path, corner);
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : End");
            dax_debug_printf("*********************************************************************************");
        }
        // This fan-out walk skips broken edges, so it cannot run into the feedback edge that an
        // earlier corner has already cut below. It is also limited to 15 edges per leg, where the
        // fan-in walks may take 1000.
        const std::vector<ROZ_EDGE*> out_path = dax_rbmc_trace_through(vcoph, false, mout, output_pin, nullptr, 15, true);
        if (out_path.empty()) DAX_INTERNAL_ERROR("!extclk_fanout_edges.empty()", DAX_RBMC_SOURCE);
        const DAX_TRANSITION_DELAYS out_sum = builder.sum_delays_on_path(out_path, corner);
        if (dump) {
            dax_debug_printf("**********************************************************************************");
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : IOPLL to Output Pin");
            builder.dump_delays_on_path(out_path, corner);
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : End");
            dax_debug_printf("**********************************************************************************");
        }
        total = dax_combine_arc_delays_in_series(in_sum, out_sum);
        // The board trace between the zero-delay buffer's output pin and its
        // input pin, from the pad's assignment.
        const KRB_ATOM_ITERM* zdb_in = pll->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10614));
        const KRB_ATOM_OTERM* zdb_src = zdb_in != nullptr ? krb_hier_get_source_oterm(zdb_in) : nullptr;
        if (zdb_src == nullptr) DAX_INTERNAL_ERROR("zdbin_src_oterm", DAX_RBMC_SOURCE);
        const KRB_ATOM_NODE* zdb_pad = HEP_ATOM_IO::get_pad_from_buffer(zdb_src->get_node(), true);
        if (zdb_pad == nullptr) DAX_INTERNAL_ERROR("zdb_pad", DAX_RBMC_SOURCE);
        const KRB_ATOM_OTERM* pad_out = zdb_pad->get_preferred_oterm();
        if (pad_out == nullptr) DAX_INTERNAL_ERROR("zdb_pad_oterm", DAX_RBMC_SOURCE);
        const ZAL_INSTANCE_NAME* iname = pad_out->get_instance_name();
        if (iname == nullptr) DAX_INTERNAL_ERROR("iname", DAX_RBMC_SOURCE);
        const auto* board = ZAL_DERIVED_OPTION<7, 8>::get_single_option(iname, 242, true);
        // The board delay is in whole picoseconds, and a pad without the assignment counts as 0.
        // The other delays are in seconds, hence the factor 1e-12: an assignment of 150 ps adds
        // 1.5e-10.
        const int board_ps = board != nullptr ? board->get_value().convert_to_vrl_delay() : 0;
        if (dump) {
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : Board Delay");
            dax_debug_printf("Board : %e", board_ps * 1e-12);
        }
        // The board delay has no spread of its own, so the same amount goes onto minima and maxima
        // and the width of each range is unchanged. Illegal slots are left alone so that they
        // remain recognisable as illegal.
        for (int i = 0; i < 8; ++i)
            if (DAX_TRANSITION_DELAYS::is_legal(total[i])) total[i] += static_cast<float>(board_ps * 1e-12);
    } else {
        // The feedback loop runs from `vcoph` back to `vctrl`, traced against the signal. `refin`
        // is avoided because the reference input also leads to `vctrl` and is not part of the
        // loop. Broken edges have to be allowed: the edge from `fbout` to `fbin` is marked broken
        // at the end of the first corner, and later corners still need to measure through it.
        const std::vector<ROZ_EDGE*> path = dax_rbmc_trace_to(vctrl, true, vcoph, refin, 1000, false);
        if (path.empty()) {
            DAX_INTERNAL_ERROR("Unable to find the feedback loop to calculate the compensation delay for PLL " +
                                   pll->get_string_hpath(),
                               DAX_RBMC_SOURCE);
            return;
        }
        total = builder.sum_delays_on_path(path, corner);
        if (dump) {
            dax_debug_printf("****************************************************");
            dax_debug_printf("IOPLL Compensation delay calculation : Feedback path");
            builder.dump_delays_on_path(path, corner);
            dax_debug_printf("IOPLL Compensation delay calculation : End");
            dax_debug_printf("****************************************************");
        }
    }
    // The edge from `vctrl` to `vcoph` gets the negated loop delay, so a clock that passes it
    // starts early by what the feedback path costs. A loop of 800 to 900 ps puts -900 to -800 ps
    // on the edge for this corner.
    builder.set_edge_delays(vctrl, vcoph, dax_rbmc_negate_for_compensation(total), corner);
    ROZ_EDGE* loop = fbout != nullptr ? fbout->fanout_edges_find_edge_with_destination(fbin) : nullptr;
    if (loop == nullptr) DAX_INTERNAL_ERROR("fb_clkout_to_vco_fbclk_edge", DAX_RBMC_SOURCE);
    // The loop is cut only after its delay has been measured. The edge from `vctrl` to `vcoph`
    // together with the feedback path forms a cycle, and this is the edge at which it is opened.
    dax_rbmc_break(loop);
    vcoph->set_flags(vcoph->get_flags() | DAX_RBMC_VCO_RATE);
    const KRB_ATOM_OTERM* vco_out = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4350));
    if (dax_oterm_is_connected(vco_out)) {
        ROZ_NODE* vco_node = builder.get_netlist()->get_node_for_oterm(vco_out);
        if (vco_node == nullptr) DAX_INTERNAL_ERROR("vco_out_node", DAX_RBMC_SOURCE);
        vco_node->set_flags(vco_node->get_flags() | DAX_RBMC_VCO_RATE);
    }
}

// ---- I/O 12-lane --------------------------------------------------------------------

void update_miradonte_io12lane_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* lane, int corner)
{
    if (builder.get_family_switches().m_disable_io12lane) {
        dax_debug_printf("a2t_disable_miradonte_io12lane_compensation bypassed");
        return;
    }
    if (lane == nullptr) DAX_INTERNAL_ERROR("lane_atom != 0", DAX_RBMC_SOURCE);
    ROZ_NETLIST* netlist = builder.get_netlist();
    if (!netlist->has_cell_for_atom(lane->get_id())) DAX_INTERNAL_ERROR("cell != 0", DAX_RBMC_SOURCE);
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) DAX_INTERNAL_ERROR("iface != NULL", DAX_RBMC_SOURCE);

    struct OUTPUT {
        const KRB_ATOM_OTERM* oterm;
        unsigned phase;
    };
    std::vector<OUTPUT> outputs;
    unsigned minphase = 0;
    for (unsigned i = 0; i < 12; ++i) {
        const KRB_ATOM_OTERM* out = lane->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(3), i);
        // Unconnected outputs are dropped before their phase is read, so an unused output with a
        // small phase setting cannot lower `minphase` and shift the outputs that are in use.
        if (!dax_oterm_is_connected(out)) continue;
        VEK_BOOL_VECTOR bits;
        if (!lof->get_bitvec_data(lane, static_cast<LOF_BITVEC_DATA_ENUM>(DAX_RBMC_LANE_OUTPUT_PHASE_FIRST + i), &bits))
            DAX_INTERNAL_ERROR("Could not retrieve LOF parameter for output phase", DAX_RBMC_SOURCE);
        const unsigned phase = dax_rbmc_bits(bits, 12);
        // The first connected output sets the minimum outright; comparing it with the initial 0
        // would pin the minimum at 0.
        minphase = outputs.empty() ? phase : std::min(minphase, phase);
        outputs.push_back({out, phase});
    }
    std::uint32_t freq = 0;
    if (!lof->get_uint_data(lane, static_cast<LOF_UINT_DATA_ENUM>(DAX_RBMC_LANE_PHY_CLK_PHS_FREQ), &freq))
        DAX_INTERNAL_ERROR("Could not retrieve LOF parameter for LANE_PHY_CLK_PHS_FREQ", DAX_RBMC_SOURCE);
    // A lane whose phase clock has no frequency has no phase step to scale.
    if (freq == 0)
        DAX_INTERNAL_ERROR("Phase-clock frequency of I/O lane " + lane->get_string_hpath() + " is 0",
                           DAX_RBMC_SOURCE);
    // The frequency is in MHz, so this is the period in picoseconds: 800 MHz gives 1250 ps. The
    // zero check above has to come first because of this division.
    const double period = 1e6 / static_cast<double>(freq);
    const int internal = builder.get_internal_corner(static_cast<std::size_t>(corner));

    // Adds to maximum and minimum of every transition; a delay this routine
    // added before, still in place, is replaced rather than added again.
    const auto add_delay = [&](ROZ_EDGE* edge, int delay, const char* what) {
        int current[8];
        dax_delays_to_int_ps(dax_roz_edge_delays(edge, internal), current);
        ROZ_NETLIST::ADDED_DELAY earlier;
        int base = 0;
        // The recorded result tells whether the earlier addition is still in the edge. Take 500 ps
        // plus 78 ps: the edge and the record both hold 578, and a second run computes 578 - 78 +
        // 78 = 578. If the edge has been given new delays since, the eight values no longer match,
        // the base stays 0 and the full delay is added once.
        if (netlist->get_added_delay(edge->get_id(), internal, earlier) &&
            std::equal(earlier.m_result.begin(), earlier.m_result.end(), current))
            base = earlier.m_added;
        ROZ_NETLIST::ADDED_DELAY now;
        now.m_added = delay;
        for (int k = 0; k < 8; ++k)
            now.m_result[static_cast<std::size_t>(k)] =
                current[k] == ROZ_ILLEGAL_DELAY ? ROZ_ILLEGAL_DELAY : current[k] - base + delay;
        edge->set_or_add_all_delays(now.m_result.data(), internal, false);
        // The record must hold exactly the values just written to the edge, in integer picoseconds
        // and for this internal corner, because the next run compares against them to recognise
        // its own addition.
        netlist->set_added_delay(edge->get_id(), internal, now);
        dax_debug_printf("Added %s of %d to edge ID: %d", what, delay, static_cast<int>(edge->get_id()));
    };

    // Holds the ids of the output buffers already handled in this call. Every matching register
    // node below goes through the complete list of outputs, not only its own, so the first one
    // does the work and the rest find their targets here.
    std::unordered_set<int> done;
    for (ROZ_NODE* node : netlist->get_cell_nodes(lane->get_id())) {
        const std::string& name = node->get_string_name();
        if (node->is_register_like()) {
            if (name.find("~out_phy_reg") == std::string::npos || name.find("~out_phy_reg__nff") != std::string::npos)
                continue;
            for (const OUTPUT& output : outputs) {
                const KRB_ATOM_ITERM* first = output.oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
                if (first == nullptr || !first->is_connected()) continue;
                std::vector<const KRB_ATOM_NODE*> targets;
                const KRB_ATOM_NODE* atom = first->get_node();
                // A pseudo-differential output stands between the lane and two real buffers. The
                // delay belongs on the inputs of those, so the routine looks one step further
                // along both the true and the inverted output and gives each buffer the same
                // delay.
                if (atom->is_pseudo_diff_out()) {
                    for (const DB_OUTPUT_PORT_TYPE t : {DB_BUFFER_OUT, DB_BUFFER_OUT_BAR}) {
                        const KRB_ATOM_OTERM* o = atom->get_output_term_by_type(t);
                        const KRB_ATOM_ITERM* f = o != nullptr ? o->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
                        if (f != nullptr && f->is_connected()) targets.push_back(f->get_node());
                    }
                } else {
                    targets.push_back(atom);
                }
                for (const KRB_ATOM_NODE* target : targets) {
                    if (!done.insert(target->get_id()).second) continue;
                    // One phase step is 1/128 of the period, and phases count from the smallest
                    // one in the lane, so the earliest output gets 0. At 1250 ps, 32 steps above
                    // the minimum give 1250 * 32 / 128 = 312.5, cut to 312 ps. The subtraction is
                    // unsigned and relies on `minphase` being the minimum over the whole list.
                    const int delay = static_cast<int>(period * static_cast<double>(output.phase - minphase) * 0.0078125);
                    if (!netlist->has_cell_for_atom(target->get_id())) DAX_INTERNAL_ERROR("obuf_cell != 0", DAX_RBMC_SOURCE);
                    for (const KRB_ATOM_ITERM* in : target->iterms()) {
                        ROZ_NODE* in_node = netlist->get_node_for_iterm(in);
                        if (in_node == nullptr) continue;
                        // The fan-in type picks which edges into the buffer take the delay, and it
                        // depends on whether the input node is register-like. Edges of other types
                        // into the same node keep their delays.
                        const int group = in_node->is_register_like() ? 2 : 3;
                        for (ROZ_EDGE* edge : in_node->get_fanin_edges()) {
                            if (edge == nullptr) DAX_INTERNAL_ERROR("obuf_in_edge != 0", DAX_RBMC_SOURCE);
                            if (edge->get_fanin_type() != group) continue;
                            if (edge->get_src_node() == nullptr)
                                DAX_INTERNAL_ERROR("obuf_in_edge->get_src_node(m_netlist) != 0", DAX_RBMC_SOURCE);
                            add_delay(edge, delay, "lane output phase delay of_delay");
                        }
                    }
                }
            }
        } else if (name.find("xio_12_lane/xio_dqs_lgc_top/dqs_out_a") != std::string::npos ||
                   name.find("xio_12_lane/xio_dqs_lgc_top/dqs_out_b") != std::string::npos) {
            const bool side_a = name.find("dqs_out_a") != std::string::npos;
            VEK_BOOL_VECTOR bits;
            if (!lof->get_bitvec_data(lane,
                                      static_cast<LOF_BITVEC_DATA_ENUM>(side_a ? DAX_RBMC_DQS_INPUT_DELAY_A
                                                                               : DAX_RBMC_DQS_INPUT_DELAY_B),
                                      &bits))
                DAX_INTERNAL_ERROR("Could not retrieve LOF parameter for DQS_LGC_PVT_INPUT_DELAY", DAX_RBMC_SOURCE);
            // Here the step is 1/256 of the period and the setting is used as it stands, not
            // relative to a minimum. At 1250 ps a setting of 64 gives 312 ps after truncation, and
            // the largest 10-bit value, 1023, gives 4995 ps, nearly four periods.
            const int delay = static_cast<int>(period * static_cast<double>(dax_rbmc_bits(bits, 10)) * 0.00390625);
            for (ROZ_EDGE* edge : node->get_fanout_edges()) {
                if (edge == nullptr) DAX_INTERNAL_ERROR("dqs_reg_edge != 0", DAX_RBMC_SOURCE);
                if (edge->get_dst_node() == nullptr)
                    DAX_INTERNAL_ERROR("dqs_reg_edge->get_dst_node(m_netlist) != 0", DAX_RBMC_SOURCE);
                if (!edge->get_dst_node()->is_register_like())
                    DAX_INTERNAL_ERROR("dqs_reg_edge->get_dst_node(m_netlist)->cast_to_reg() != 0", DAX_RBMC_SOURCE);
                add_delay(edge, delay, "dqs_delay");
            }
        }
    }
}

// ---- clock-phase alignment of a tile control ---------------------------------------

void dax_add_dcm_routing_delay(DAX_ROZ_BUILDER_MIRADONTE& builder, const KRB_ATOM_ITERM* input,
                               DAX_TRANSITION_DELAYS& common, int corner)
{
    const bool verbose = builder.get_family_switches().m_cpa_verbose;
    ROZ_NETLIST* netlist = builder.get_netlist();
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    std::vector<int> chain;
    // The hop manager only links a hop to its parent, so the route is collected from the input
    // back to its root and then read in reverse, which is the signal's direction. The order
    // matters because an inverting hop affects what was summed before it.
    for (int hop = hops->get_re_hop_for_iterm(input); hop >= 0; hop = hops->get_parent(hop)) chain.push_back(hop);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const ROZ_RE_HOP_DELAYS& delays = netlist->get_re_hop_delays(builder.get_internal_corner(static_cast<std::size_t>(corner)));
    float a = 0.0f, b = 0.0f, e = 0.0f, g = 0.0f;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::uint32_t gid = hops->get_gid(*it);
        const DEV_ELEMENT_DESC* desc = die != nullptr ? die->get_element_desc(gid) : nullptr;
        if (desc == nullptr) DAX_INTERNAL_ERROR("elem_desc != 0", DAX_RBMC_SOURCE);
        // Summing ends at the first hop of this element type seen from the root. That hop and
        // everything after it, down to the input, add nothing to the common portion.
        if (static_cast<int>(desc->get_element_enum()) == 656) break;
        const ROZ_RE_HOP& hop = static_cast<std::size_t>(*it) < delays.size() ? delays.get_partial_sum(*it) : ROZ_RE_HOP{};
        // After a hop that inverts, what was the sum for a rising edge belongs to the falling one,
        // so the sums change places before the hop's own delays are added. With a = 30 and b = 40,
        // an inverting hop of 5 and 7 gives a = 45 and b = 37.
        if (hop.m_value != 1) {
            std::swap(a, b);
            std::swap(e, g);
        }
        e += hop.m_delays[0];
        g += hop.m_delays[1];
        a += hop.m_delays[2];
        b += hop.m_delays[3];
        if (verbose)
            dax_debug_printf("CPA compensation algorithm : DCM GID = %u(%d %d %d %d)--> (%d %d %d %d)", gid,
                             dax_delays_to_int_ps(hop.m_delays[0]), dax_delays_to_int_ps(hop.m_delays[1]),
                             dax_delays_to_int_ps(hop.m_delays[2]), dax_delays_to_int_ps(hop.m_delays[3]),
                             dax_delays_to_int_ps(a), dax_delays_to_int_ps(b), dax_delays_to_int_ps(e),
                             dax_delays_to_int_ps(g));
    }
    const auto add = [&common](int slot, float v) {
        if (DAX_TRANSITION_DELAYS::is_legal(common[slot])) common[slot] += v;
    };
    // The sums are kept by output edge: `a` and `b` are the minima for a rising and a falling
    // output, `e` and `g` the maxima. RR and FR both end in a rise and so share a value, as RF and
    // FF share the one for a fall. Slots illegal in `common` stay so.
    add(DAX_TRANSITION_DELAYS::MIN_RR, a);
    add(DAX_TRANSITION_DELAYS::MIN_FR, a);
    add(DAX_TRANSITION_DELAYS::MIN_RF, b);
    add(DAX_TRANSITION_DELAYS::MIN_FF, b);
    add(DAX_TRANSITION_DELAYS::MAX_RR, e);
    add(DAX_TRANSITION_DELAYS::MAX_FR, e);
    add(DAX_TRANSITION_DELAYS::MAX_RF, g);
    add(DAX_TRANSITION_DELAYS::MAX_FF, g);
}

void update_miradonte_tile_ctrl_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* tc, int corner)
{
    const DAX_ROZ_BUILDER_MIRADONTE::FAMILY_SWITCHES& switches = builder.get_family_switches();
    const bool verbose = switches.m_cpa_verbose;
    const bool remove_common = switches.m_cpa_remove_common;
    const bool ie_partial_route = switches.m_ie_partial_core_route;
    if (switches.m_disable_cpa) {
        dax_debug_printf("update_miradonte_tile_ctrl_timing_for_atom bypassed");
        return;
    }
    if (tc == nullptr) DAX_INTERNAL_ERROR("tc_atom != 0", DAX_RBMC_SOURCE);
    ROZ_NETLIST* netlist = builder.get_netlist();
    const auto in_term = [&](int type, unsigned index) {
        return tc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(type), index);
    };
    const auto out_term = [&](int type, unsigned index) {
        return tc->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type), index);
    };
    bool active[2] = {false, false};
    for (unsigned j = 0; j < 2; ++j) {
        const KRB_ATOM_ITERM* clk = in_term(10664, j);
        // A slot takes part only when its clock output is connected and the matching clock input
        // is too. Otherwise there is no core clock path to align, and the main loop skips it.
        active[j] = dax_oterm_is_connected(out_term(12696, j)) && clk != nullptr && clk->is_connected();
    }
    ROZ_NODE* vcoph = nullptr;
    ROZ_NODE* fbtile = nullptr;
    ROZ_NODE* fbin[2] = {nullptr, nullptr};
    ROZ_NODE* vcoin = nullptr;
    ROZ_NODE* pd = nullptr;
    ROZ_NODE* pd2 = nullptr;
    if (active[0] || active[1]) {
        const KRB_ATOM_ITERM* fb = in_term(10672, 0);
        const KRB_ATOM_OTERM* fb_src = fb != nullptr ? krb_hier_get_source_oterm(fb) : nullptr;
        const KRB_ATOM_NODE* pll = fb_src != nullptr ? fb_src->get_node() : nullptr;
        if (pll == nullptr) {
            DAX_INTERNAL_ERROR("pll_atom", DAX_RBMC_SOURCE);
            return;
        }
        vcoph = builder.find_cell_node(pll, "vcoph[0]");
        fbtile = netlist->get_node_for_oterm(fb_src);
        fbin[0] = netlist->get_node_for_iterm(fb);
        fbin[1] = builder.find_tile_node(tc, "xio_center/xio_phase_alignment/fbclk_pa[1]");
        const KRB_ATOM_ITERM* vco = in_term(10680, 0);
        vcoin = vco != nullptr ? netlist->get_node_for_iterm(vco) : nullptr;
        pd = netlist->find_cell_node(tc->get_id(), "pa_pd", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, tc->get_string_hpath());
        pd2 = netlist->find_cell_node(tc->get_id(), "pa_pd2", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER,
                                      tc->get_string_hpath());
        if (vcoph == nullptr) DAX_INTERNAL_ERROR("pll_vco_ph_output_node", DAX_RBMC_SOURCE);
        if (fbtile == nullptr) DAX_INTERNAL_ERROR("pll_fb_clk_to_tile_node", DAX_RBMC_SOURCE);
        if (fbin[0] == nullptr) DAX_INTERNAL_ERROR("tc_pa_fb_clk_in[0]", DAX_RBMC_SOURCE);
        if (vcoin == nullptr) DAX_INTERNAL_ERROR("tc_vco_in", DAX_RBMC_SOURCE);
        if (pd == nullptr) DAX_INTERNAL_ERROR("tc_pd_node[0]", DAX_RBMC_SOURCE);
        if (!pd->is_register_like()) DAX_INTERNAL_ERROR("tc_pd_node[0]->is_reg_or_latch()", DAX_RBMC_SOURCE);
    }
    bool ok = false;
    // The setting is read before the early return, so a failed read is reported even for a tile
    // control with no active slot.
    const int mux = dax_rbmc_enum(tc, DAX_RBMC_PA_FEEDBACK_MUX_SEL, &ok);
    if (!ok) DAX_INTERNAL_ERROR("Could not retrieve LOF parameter for LANE_PHY_CLK_PHS_FREQ", DAX_RBMC_SOURCE);
    if (!active[0] && !active[1]) return;
    // At 2 the feedback clock has to be traced through the PLL's tile output `fbtile`; with any
    // other value that node is avoided, so the two settings cannot pick up each other's path.
    bool through[2] = {mux == 2, mux == 2};
    if (pd2 != nullptr) {
        if (!cfg_is_on("j4h4_a2t_allow_cpa_pe_setting", false))
            DAX_INTERNAL_ERROR("pa_pd2 node should not exist", DAX_RBMC_SOURCE);
        // A separate second detector has its own feedback input, and its path is traced around
        // `fbtile` whatever the multiplexer setting says.
        through[1] = false;
        if (fbin[1] == nullptr) fbin[1] = builder.find_tile_node(tc, "xio_center/xio_phase_alignment/fbclk_pa[0]");
        if (fbin[1] == nullptr) DAX_INTERNAL_ERROR("tc_pa_fb_clk_in[1]", DAX_RBMC_SOURCE);
    } else {
        // With a single detector both slots are measured against the same feedback input, so the
        // loop below can index by slot without a special case.
        pd2 = pd;
        fbin[1] = fbin[0];
    }
    for (unsigned j = 0; j < 2; ++j) {
        if (!active[j]) continue;
        const KRB_ATOM_ITERM* clk_term = in_term(10664, j);
        const KRB_ATOM_OTERM* out_oterm = out_term(12696, j);
        ROZ_NODE* clkin = netlist->get_node_for_iterm(clk_term);
        ROZ_NODE* out = netlist->get_node_for_oterm(out_oterm);
        if (out_oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) != 1)
            DAX_INTERNAL_ERROR("num_fanouts == 1", DAX_RBMC_SOURCE);
        const KRB_ATOM_ITERM* fanout = out_oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
        ROZ_NODE* fnode = netlist->get_node_for_iterm(fanout);
        const KRB_ATOM_OTERM* buf_out = fanout->get_node()->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(22));
        ROZ_NODE* bufout = buf_out != nullptr ? netlist->get_node_for_oterm(buf_out) : nullptr;
        // The edge is set to zero before the core path is traced and summed. That path leads back
        // through `out` and can contain this very edge, so a compensation left from an earlier run
        // would otherwise be measured as part of the clock delay.
        builder.set_edge_delays(vcoin, out, DAX_TRANSITION_DELAYS::all(0.0f), corner);

        const std::vector<ROZ_EDGE*> phy =
            through[j] ? dax_rbmc_trace_through(fbin[j], true, fbtile, [vcoph](const ROZ_NODE* n) { return n == vcoph; },
                                                nullptr, 1000, false)
                       : dax_rbmc_trace_to(fbin[j], true, vcoph, fbtile, 1000, false);
        if (phy.empty()) DAX_INTERNAL_ERROR("!phyclk_path.empty()", DAX_RBMC_SOURCE);
        const DAX_TRANSITION_DELAYS p = builder.sum_delays_on_path(phy, corner);
        dax_debug_printf("CPA compensation algorithm : PHYCLK: %s", dax_rbmc_delays_text(p).c_str());
        const std::vector<ROZ_EDGE*> core = dax_rbmc_trace_through(
            clkin, true, out, [vcoph](const ROZ_NODE* n) { return n == vcoph; }, nullptr, 1000, false);
        if (core.empty()) DAX_INTERNAL_ERROR("!coreclk_path.empty()", DAX_RBMC_SOURCE);
        const DAX_TRANSITION_DELAYS c = builder.sum_delays_on_path(core, corner);
        if (verbose) builder.dump_delays_on_path(core, corner);
        dax_debug_printf("CPA compensation algorithm : CORECLK: %s", dax_rbmc_delays_text(c).c_str());

        const int hop = netlist->get_re_hop_manager()->get_re_hop_for_iterm(clk_term);
        if (hop < 0) DAX_INTERNAL_ERROR("iterm_re_hop != FOM::INVALID_ID", DAX_RBMC_SOURCE);
        const std::uint32_t gid = netlist->get_re_hop_manager()->get_gid(hop);
        if (gid == MOLP_ILLEGAL_GID) DAX_INTERNAL_ERROR("iterm_re_gid != DEV_ILLEGAL_GLOBAL_ID", DAX_RBMC_SOURCE);
        if (ie_partial_route && molp_is_router_id(gid))
            DAX_INTERNAL_ERROR("!molp_is_router_id(iterm_re_gid)", DAX_RBMC_SOURCE);

        // The common portion starts inside the clock buffer, from its input `fnode` to its output
        // `bufout`; the routing behind it is added in the next step. A fanout atom without the
        // buffer output gives a null start and so an empty path.
        const std::vector<ROZ_EDGE*> common_path = dax_rbmc_trace_to(bufout, true, fnode, nullptr, 1000, false);
        if (common_path.empty()) DAX_INTERNAL_ERROR("!dcm_clkbuf_path.empty()", DAX_RBMC_SOURCE);
        DAX_TRANSITION_DELAYS k = builder.sum_delays_on_path(common_path, corner);
        dax_add_dcm_routing_delay(builder, clk_term, k, corner);
        dax_debug_printf("CPA compensation algorithm : common portion : %s", dax_rbmc_delays_text(k).c_str());

        // The register arc of the phase detector, for the debug output only.
        if (!fbin[j]->get_fanout_edges().empty()) {
            const ROZ_NODE* detector = fbin[j]->get_fanout_edges().front()->get_dst_node();
            if (const ROZ_EDGE* arc = clkin->fanout_edges_find_edge_with_destination(detector)) {
                int four[4];
                arc->get_4_delays(four);
                if ((arc->get_flags() & 0xC000u) != 0x4000u) {
                    std::swap(four[0], four[1]);
                    std::swap(four[2], four[3]);
                }
                dax_debug_printf("CPA compensation algorithm : REGARC: RR %e FF %e rr %e ff %e", -four[0] * 1e-12,
                                 -four[1] * 1e-12, -four[2] * 1e-12, -four[3] * 1e-12);
            }
        }
        DAX_TRANSITION_DELAYS comp = dax_delays_subtract(p, c);
        // The subtraction can leave the minimum above the maximum. The RR pair decides for all
        // four transitions, which are then swapped together: -200 and -230 ps become -230 and -200
        // ps.
        if (comp[DAX_TRANSITION_DELAYS::MIN_RR] > comp[DAX_TRANSITION_DELAYS::MAX_RR])
            for (int t = 0; t < 4; ++t) std::swap(comp[t], comp[4 + t]);
        dax_debug_printf("CPA compensation algorithm : COMP: %s", dax_rbmc_delays_text(comp).c_str());
        if (remove_common) {
            for (int t = 0; t < 4; ++t) {
                if (!DAX_TRANSITION_DELAYS::is_legal(k[t]) || !DAX_TRANSITION_DELAYS::is_legal(k[4 + t])) continue;
                // The common portion is one physical route, so its minimum and maximum cannot
                // apply at the same time, and its spread is taken out at both ends of the range.
                // With 400 to 450 ps in common the spread is 50 ps, and a compensation of -300 to
                // -150 ps narrows to -250 to -200 ps. A transition with an illegal common delay
                // keeps its range.
                const float spread = k[4 + t] - k[t];
                if (DAX_TRANSITION_DELAYS::is_legal(comp[t])) comp[t] += spread;
                if (DAX_TRANSITION_DELAYS::is_legal(comp[4 + t])) comp[4 + t] -= spread;
            }
            dax_debug_printf("CPA compensation algorithm : COMP (after pessimism removal): %s",
                             dax_rbmc_delays_text(comp).c_str());
        }
        // Replaces the zero written at the start of this slot's pass, for this corner only.
        builder.set_edge_delays(vcoin, out, comp, corner);
    }
    // Reached only when a slot is active, which is also when the detector nodes have been looked
    // up. The detectors serve for measuring the alignment, so after both slots are done their
    // selected fan-in edges are broken.
    for (ROZ_NODE* detector : {pd, pd2}) {
        const int group = detector->is_register_like() ? 1 : 3;
        for (ROZ_EDGE* edge : detector->get_fanin_edges())
            if (edge->get_fanin_type() == group) dax_rbmc_break(edge);
        // Without a second phase detector pd2 is pd itself.
        if (pd2 == pd) break;
    }
}
