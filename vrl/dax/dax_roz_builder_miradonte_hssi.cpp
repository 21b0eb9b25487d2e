// Transceiver timing of the MIRADONTE family: the feedback loops of the LC
// PLL, the fractional PLL and the channel PLL, each turned into
// compensation edges and a broken loop edge per corner, and the edge breaks
// after the build that keep transceiver clocks off paths the hardware does
// not have.
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

constexpr const char* DAX_RBMH_SOURCE = "vrl/dax/dax_roz_builder_miradonte_hssi";
// Bit ORed into an edge's flags to break it. The edge object stays in the netlist, so code that
// walks edges still meets broken ones and has to test this bit itself, as
// break_stray_output_fanins does.
constexpr std::uint32_t DAX_RBMH_BREAK = 0x1;

// Adds the break bit and keeps the other flags, so breaking an edge twice changes nothing. A null
// edge is ignored.
void dax_rbmh_break(ROZ_EDGE* edge)
{
    if (edge != nullptr) edge->set_flags(edge->get_flags() | DAX_RBMH_BREAK);
}

// Picks the fanin group that the loop search and the channel PLL breaks follow: group 2 for a
// register-like node, group 3 for others. Fanins in the remaining groups are invisible to those
// callers.
int dax_rbmh_fanin_group(const ROZ_NODE* node) { return node->is_register_like() ? 2 : 3; }

// Returns a copied list of edge pointers in fanin order, empty when the group has no edge. Callers
// may therefore flag the edges while looping over the result.
std::vector<ROZ_EDGE*> dax_rbmh_group(const ROZ_NODE* node, int group)
{
    std::vector<ROZ_EDGE*> edges;
    for (ROZ_EDGE* edge : node->get_fanin_edges())
        if (edge->get_fanin_type() == group) edges.push_back(edge);
    return edges;
}

// Compares the one usage code the output reports with the list of port types, so the lists at the
// call sites must hold the same numeric codes.
bool dax_rbmh_output_in(const KRB_ATOM_OTERM* oterm, std::initializer_list<int> types)
{
    const int usage = static_cast<int>(oterm->get_any_usage_as());
    return std::find(types.begin(), types.end(), usage) != types.end();
}

// Whether some connected output of the PLL is one of its clock outputs.
const KRB_ATOM_OTERM* dax_rbmh_used_clock_output(const KRB_ATOM_NODE* pll, std::initializer_list<int> types)
{
    // The first match is enough, because the callers only test for its presence and name it in the
    // error about a missing feedback loop.
    for (const KRB_ATOM_OTERM* oterm : pll->oterms())
        if (dax_oterm_is_connected(oterm) && dax_rbmh_output_in(oterm, types)) return oterm;
    return nullptr;
}

// Reads the configuration at each call, unlike the family switches held by the builder; the
// fallback is the value handed to cfg_is_on as the default.
bool dax_rbmh_switch_now(const char* name, bool fallback) { return cfg_is_on(name, fallback); }

void dax_rbmh_dump(const DAX_ROZ_BUILDER_MIRADONTE& builder, const char* kind, const std::vector<ROZ_EDGE*>& path,
                   int corner)
{
    // Leaves before any text is built, so the dump costs nothing when the switch is off.
    if (!builder.get_family_switches().m_dump_hssi_paths) return;
    const std::string stars(81, '*');
    dax_debug_printf("%s", stars.c_str());
    dax_debug_printf("%s compensation delay calculation : Start", kind);
    builder.dump_delays_on_path(path, corner);
    dax_debug_printf("%s compensation delay calculation : End", kind);
    dax_debug_printf("%s", stars.c_str());
}

// The compensation of a feedback loop: `comp` edges get the negated loop
// delay, the loop closing edge is broken.
void dax_rbmh_compensate(DAX_ROZ_BUILDER_MIRADONTE& builder, const char* kind, const std::vector<ROZ_EDGE*>& path,
                         std::initializer_list<std::pair<ROZ_NODE*, ROZ_NODE*>> comp, ROZ_NODE* break_src,
                         ROZ_NODE* break_dst, int corner)
{
    dax_rbmh_dump(builder, kind, path, corner);
    // The loop delay is summed before any edge is changed, so the compensation comes from the
    // uncompensated delays of this corner.
    const DAX_TRANSITION_DELAYS c = dax_miradonte_scalar_compensation(builder.sum_delays_on_path(path, corner));
    // Each pair names an edge by its end nodes, and every pair receives the same values. The LC
    // PLL passes two pairs, the other two PLLs one each.
    for (const auto& [src, dst] : comp) builder.set_edge_delays(src, dst, c, corner);
    // Without this break the loop would stay a cycle in the timing graph. The edge must exist, so
    // a missing one is an internal error and is not skipped. The flag belongs to the edge and not
    // to a corner, so calls for further corners just set it again.
    ROZ_EDGE* loop = break_src->fanout_edges_find_edge_with_destination(break_dst);
    if (loop == nullptr) DAX_INTERNAL_ERROR("feedback_break_edge != NULL", DAX_RBMH_SOURCE);
    dax_rbmh_break(loop);
}

// An LC PLL's clock-generation block output fed from its output 17791: the
// node of output 17791 and of the block's output 17789; false when the
// output is not connected or no block is found.
bool dax_rbmh_lc_pll_cgb(ROZ_NETLIST* netlist, const KRB_ATOM_NODE* pll, ROZ_NODE*& lc_out, ROZ_NODE*& cgb_out)
{
    // Both results are cleared first. A false return can still leave lc_out set, so callers must
    // go by the return value and not by the pointers.
    lc_out = nullptr;
    cgb_out = nullptr;
    const KRB_ATOM_OTERM* out = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(17791));
    if (!dax_oterm_is_connected(out)) return false;
    lc_out = netlist->get_node_for_oterm(out);
    const KRB_ATOM_OTERM* found = nullptr;
    for (const KRB_ATOM_ITERM* reader : out->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
        const KRB_ATOM_NODE* atom = reader->get_node();
        // Only readers of the master clock-generation block type with a connected output of their
        // own can close the external loop; other readers of the PLL output are passed over.
        if (static_cast<int>(atom->get_atom_type()) != KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM) continue;
        const KRB_ATOM_OTERM* cgb = atom->get_output_term_by_type(DB_OPORT_TX_IQTXRXCLK_OUT);
        if (!dax_oterm_is_connected(cgb)) continue;
        // At most one reader may qualify. A second one, even at the same block, is an internal
        // error, since the feedback path would then be ambiguous.
        if (found != nullptr) DAX_INTERNAL_ERROR("tx_iqtxrxclk_out == NULL", DAX_RBMH_SOURCE);
        found = cgb;
        cgb_out = netlist->get_node_for_oterm(cgb);
        if (cgb_out == nullptr) DAX_INTERNAL_ERROR("tx_iqtxrxclk_out != NULL", DAX_RBMH_SOURCE);
    }
    return cgb_out != nullptr && lc_out != nullptr;
}

// Whether `to` is fed in two steps from `from`.
bool dax_rbmh_fed_in_two_steps(const ROZ_NODE* from, const ROZ_NODE* to)
{
    // Looks for exactly one node in between: from, middle, to. A direct edge or a longer chain
    // does not count, and fanins of every group are considered here, unlike in the loop search.
    for (const ROZ_EDGE* edge : to->get_fanin_edges()) {
        const ROZ_NODE* middle = edge->get_src_node();
        if (middle == nullptr) continue;
        for (const ROZ_EDGE* first : middle->get_fanin_edges())
            if (first->get_src_node() == from) return true;
    }
    return false;
}

} // namespace

// Turns a loop delay into a negative delay that cancels it. Negation swaps the bounds: a path with
// a minimum of 4 and a maximum of 5 gives a minimum of -5 and a maximum of -4, so minimum stays
// below maximum. Only the RR values of the path are read, and they fill all the transitions.
DAX_TRANSITION_DELAYS dax_miradonte_scalar_compensation(const DAX_TRANSITION_DELAYS& path)
{
    const float min = -path[DAX_TRANSITION_DELAYS::MAX_RR];
    const float max = -path[DAX_TRANSITION_DELAYS::MIN_RR];
    return DAX_TRANSITION_DELAYS::make(min, min, min, min, max, max, max, max);
}

// Breadth-first search backwards from sink over fanin edges until source is met, so the result has
// the fewest edges, whatever their delays. The path comes back in signal order, source to sink. It
// is empty when an end is null, when nothing connects them, or when both ends are the same node.
// The break bit is not tested here.
std::vector<ROZ_EDGE*> dax_find_shortest_path(ROZ_NETLIST*, ROZ_NODE* sink, ROZ_NODE* source)
{
    if (sink == nullptr || source == nullptr) return {};
    // Maps each node reached to the edge that leads from it one step towards the sink. It also
    // serves as the visited set, which is what ends the search on a cyclic netlist.
    std::unordered_map<const ROZ_NODE*, ROZ_EDGE*> reached;
    std::vector<ROZ_NODE*> frontier{sink};
    bool found = false;
    while (!frontier.empty() && !found) {
        std::vector<ROZ_NODE*> next;
        for (ROZ_NODE* node : frontier) {
            // Only the group chosen for this node is followed, so a route through another fanin
            // group is not found even if it is shorter.
            for (ROZ_EDGE* edge : dax_rbmh_group(node, dax_rbmh_fanin_group(node))) {
                ROZ_NODE* src = edge->get_src_node();
                // The first edge to reach a node wins. Overwriting it later could replace a short
                // route with a longer one.
                if (src == nullptr || reached.count(src) != 0) continue;
                reached[src] = edge;
                if (src == source) {
                    found = true;
                    break;
                }
                next.push_back(src);
            }
            if (found) break;
        }
        // Whole levels are finished one at a time; this order is what makes the first hit on the
        // source a shortest path.
        frontier = std::move(next);
    }
    if (!found) return {};
    std::vector<ROZ_EDGE*> path;
    // Follows the stored edges forward from the source, so no reversal is needed. With edges A to
    // B and B to C, sink C and source A, the map holds B with its edge to C and A with its edge to
    // B, and the walk yields A to B, then B to C.
    for (const ROZ_NODE* node = source; node != sink;) {
        const auto it = reached.find(node);
        if (it == reached.end()) DAX_INTERNAL_ERROR("iter != node_to_fanout_edge_map.end()", DAX_RBMH_SOURCE);
        if (it->second->get_src_node() != node)
            DAX_INTERNAL_ERROR("fanout_edge->get_src_node(netlist) == node", DAX_RBMH_SOURCE);
        path.push_back(it->second);
        node = it->second->get_dst_node();
    }
    return path;
}

// ---- compensation routines ------------------------------------------------------

void update_miradonte_lc_pll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* pll, int corner)
{
    const DAX_ROZ_BUILDER_MIRADONTE::FAMILY_SWITCHES& switches = builder.get_family_switches();
    if (switches.m_disable_lc_pll) {
        dax_debug_printf("DAX_ROZ_BUILDER_MIRADONTE::a2t_disable_update_miradonte_lc_pll_timing bypassed");
        return;
    }
    ROZ_NETLIST* netlist = builder.get_netlist();
    // The internal corner number is used for the netlist dumps only; the delay calls take the
    // caller's corner.
    const int internal = builder.get_internal_corner(static_cast<std::size_t>(corner));
    if (switches.m_lc_pll_debug) netlist->dump_sequential_netlist("lcpll_comp_before", internal, 10);
    int fb = 0;
    LOF_INTERFACE* lof = lof_current_interface();
    // The feedback selection decides which loop must exist, so failing to read it is an error
    // here, while the fractional PLL routine carries on with a default mode.
    if (lof == nullptr || !lof->get_enum_data(pll, LOF_ENUM_LC_CMU_FB_SELECT, &fb))
        DAX_INTERNAL_ERROR("iface->get_enum_data(pll_atom, LOF_ENUM_LC_CMU_FB_SELECT, &fb_select)", DAX_RBMH_SOURCE);
    ROZ_NODE* fbclk = builder.find_cell_node(pll, "lc_pfd_fbclk");
    // A missing feedback node is acceptable only for a PLL whose clock outputs are all
    // unconnected; such a PLL is logged and left alone. With a connected clock output its timing
    // would be wrong without compensation, so that is an error.
    if (fbclk == nullptr) {
        if (const KRB_ATOM_OTERM* out = dax_rbmh_used_clock_output(pll, {16225, 16226, 17790, 17791, 17796}))
            DAX_INTERNAL_ERROR("Found LC PLL " + std::to_string(pll->get_id()) + " which has clock output " +
                                   std::to_string(static_cast<int>(out->get_any_usage_as())) +
                                   ", but its timing netlist is missing its feedback loop",
                               DAX_RBMH_SOURCE);
        dax_debug_printf("Found LC PLL atom %d with no clock outputs!", pll->get_id());
        return;
    }
    // All four nodes are required, although only the down branch is measured: the up branch gets
    // the same compensation.
    ROZ_NODE* core_dn = builder.find_cell_node(pll, "lc_core_dnpfd");
    if (core_dn == nullptr) DAX_INTERNAL_ERROR("lc_core_dnpfd_node", DAX_RBMH_SOURCE);
    ROZ_NODE* pfd_dn = builder.find_cell_node(pll, "lc_pfd_dn");
    if (pfd_dn == nullptr) DAX_INTERNAL_ERROR("lc_pfd_dn_node", DAX_RBMH_SOURCE);
    ROZ_NODE* core_up = builder.find_cell_node(pll, "lc_core_uppfd");
    if (core_up == nullptr) DAX_INTERNAL_ERROR("lc_core_uppfd_node", DAX_RBMH_SOURCE);
    ROZ_NODE* pfd_up = builder.find_cell_node(pll, "lc_pfd_up");
    if (pfd_up == nullptr) DAX_INTERNAL_ERROR("lc_pfd_up_node", DAX_RBMH_SOURCE);

    // Shared by both feedback modes, which differ in the checks made before it and in the error
    // text. An empty path means the loop is not closed in the netlist.
    const auto compensate = [&](const char* missing) {
        const std::vector<ROZ_EDGE*> path = dax_find_shortest_path(netlist, pfd_dn, core_dn);
        if (path.empty()) DAX_INTERNAL_ERROR(missing, DAX_RBMH_SOURCE);
        dax_rbmh_compensate(builder, "LC PLL", path, {{pfd_up, core_up}, {pfd_dn, core_dn}}, fbclk, pfd_dn, corner);
    };
    // Value 1 is direct feedback and 0 is feedback through iqtxrxclk; other values raise an error.
    if (fb == 1) {
        compensate("Found LC PLL in the design with direct feedback, but was not able to find the feedback loop to "
                   "calculate the compensation delay");
    } else if (fb == 0) {
        static const char* missing = "Found LC PLL in the design with iqtxrxclk feedback, but was not able to find "
                                     "the feedback loop to calculate the compensation delay";
        ROZ_NODE* lc_out = nullptr;
        ROZ_NODE* cgb_out = nullptr;
        // For external feedback the clock-generation block has to be present and fed from this PLL
        // before the search is tried. Otherwise the delay would be computed for a loop that does
        // not run through the block.
        const bool found = dax_rbmh_lc_pll_cgb(netlist, pll, lc_out, cgb_out) &&
                           dax_rbmh_fed_in_two_steps(lc_out, cgb_out);
        if (!found) DAX_INTERNAL_ERROR(missing, DAX_RBMH_SOURCE);
        compensate(missing);
    } else {
        DAX_INTERNAL_ERROR("Unsupported LCPLL compensation mode", DAX_RBMH_SOURCE);
    }
    if (switches.m_lc_pll_debug) netlist->dump_sequential_netlist("lcpll_comp_after", internal, 10);
}

namespace {

// The reference input 3156 must be connected and driven.
void dax_rbmh_check_refclk(const KRB_ATOM_NODE* pll)
{
    const KRB_ATOM_ITERM* refclk = pll->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3156));
    if (refclk == nullptr || !refclk->is_connected()) DAX_INTERNAL_ERROR("::krb_is_connected(refclkin)", DAX_RBMH_SOURCE);
    if (refclk->get_source(KRB_TRAVERSE::HIERARCHICAL) == nullptr)
        DAX_INTERNAL_ERROR("refclkin->get_source() != NULL", DAX_RBMH_SOURCE);
}

} // namespace

// Compensates one fractional PLL for one corner. The loop delay runs from fpll_vco_vcoph0 to
// fpll_vco_dnpfd, its negation goes on the edge from fpll_vco_vcoph0 to fpll_vcoph0, and the edge
// from fpll_vco_dnpfd back to fpll_vco_vcoph0 is broken.
void update_miradonte_fpll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* pll, int corner)
{
    if (dax_rbmh_switch_now("a2t_disable_update_miradonte_fpll_timing", false)) {
        dax_debug_printf("DAX_ROZ_BUILDER_MIRADONTE::a2t_disable_update_miradonte_fpll_timing bypassed");
        return;
    }
    if (pll == nullptr) DAX_INTERNAL_ERROR("pll_atom != 0", DAX_RBMH_SOURCE);
    // Comes before the test for unused PLLs, so even a PLL without clock outputs must have a
    // driven reference clock.
    dax_rbmh_check_refclk(pll);
    ROZ_NODE* dn = builder.find_cell_node(pll, "fpll_vco_dnpfd");
    // Same rule as for the LC PLL: no loop node is fine without a connected clock output and an
    // error with one. The list holds the output types that count as clocks for this PLL.
    if (dn == nullptr) {
        if (const KRB_ATOM_OTERM* out = dax_rbmh_used_clock_output(pll, {16222, 16223, 16225, 16226, 4541, 12641}))
            DAX_INTERNAL_ERROR("Found fpll " + std::to_string(pll->get_id()) + " which has clock output " +
                                   std::to_string(static_cast<int>(out->get_any_usage_as())) +
                                   ", but its timing netlist is missing its feedback loop",
                               DAX_RBMH_SOURCE);
        dax_debug_printf("Found fPLL atom %d with no clock outputs!", pll->get_id());
        return;
    }
    ROZ_NODE* vco = builder.find_cell_node(pll, "fpll_vco_vcoph0");
    if (vco == nullptr) DAX_INTERNAL_ERROR("fpll_vco_vcoph0_node", DAX_RBMH_SOURCE);
    ROZ_NODE* out = builder.find_cell_node(pll, "fpll_vcoph0");
    // Without an active interface the mode stays 0, which passes the test below and is compensated
    // like the supported modes.
    int mode = 0;
    if (LOF_INTERFACE* lof = lof_current_interface())
        lof->get_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8908), &mode);
    // Apart from these two rejected values the mode has no influence: all other modes use the same
    // loop and the same compensation edge.
    if (mode == 6 || mode == 7) DAX_INTERNAL_ERROR("Unsupported FPLL compensation mode", DAX_RBMH_SOURCE);
    const std::vector<ROZ_EDGE*> path = dax_find_shortest_path(builder.get_netlist(), dn, vco);
    if (path.empty())
        DAX_INTERNAL_ERROR("Found CMU FPLL in the design, but was not able to find the feedback loop to calculate the "
                           "compensation delay",
                           DAX_RBMH_SOURCE);
    dax_rbmh_compensate(builder, "CMU f-PLL", path, {{vco, out}}, dn, vco, corner);
}

// Compensates one channel PLL that serves as a transmit PLL. The loop delay runs from cmu_cp_vctrl
// to cmu_cp_dnpfd, its negation goes on the edge from cmu_cp_vctrl to cmu_vco_vctrl, and the edge
// from cmu_cp_dnpfd back to cmu_cp_vctrl is broken.
void update_miradonte_cmu_pll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* pll, int corner)
{
    if (dax_rbmh_switch_now("a2t_disable_update_miradonte_cmu_pll_timing", false)) {
        dax_debug_printf("DAX_ROZ_BUILDER_MIRADONTE::a2t_disable_update_miradonte_cmu_pll_timing bypassed");
        return;
    }
    if (pll == nullptr) DAX_INTERNAL_ERROR("pll_atom != 0", DAX_RBMH_SOURCE);
    int protection = 0;
    if (LOF_INTERFACE* lof = lof_current_interface())
        lof->get_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(12540), &protection);
    // Zero marks a channel PLL that is not a transmit PLL, and it is also the value left when
    // there is no interface. The exit comes before the reference check, so such a PLL may have an
    // undriven reference input.
    if (protection == 0) {
        dax_debug_printf("Skipped channel PLL atom %d - not a TX PLL", pll->get_id());
        return;
    }
    dax_rbmh_check_refclk(pll);
    ROZ_NODE* dn = builder.find_cell_node(pll, "cmu_cp_dnpfd");
    // As in the other two routines, a missing loop node is tolerated only when none of the listed
    // clock outputs is connected.
    if (dn == nullptr) {
        if (const KRB_ATOM_OTERM* out = dax_rbmh_used_clock_output(pll, {4259, 4260, 17757, 17758, 17761, 17764, 17766}))
            DAX_INTERNAL_ERROR("Found CMU PLL " + std::to_string(pll->get_id()) + " which has clock output " +
                                   std::to_string(static_cast<int>(out->get_any_usage_as())) +
                                   ", but its timing netlist is missing its feedback loop",
                               DAX_RBMH_SOURCE);
        dax_debug_printf("Found CMU PLL atom %d with no clock outputs!", pll->get_id());
        return;
    }
    ROZ_NODE* vctrl = builder.find_cell_node(pll, "cmu_cp_vctrl");
    if (vctrl == nullptr) DAX_INTERNAL_ERROR("cmu_cp_vctrl_node", DAX_RBMH_SOURCE);
    ROZ_NODE* out = builder.find_cell_node(pll, "cmu_vco_vctrl");
    if (out == nullptr) DAX_INTERNAL_ERROR("cmu_vco_vctrl_node", DAX_RBMH_SOURCE);
    const std::vector<ROZ_EDGE*> path = dax_find_shortest_path(builder.get_netlist(), dn, vctrl);
    if (path.empty())
        DAX_INTERNAL_ERROR("Found CMU TXPLL in the design, but was not able to find the feedback loop to calculate the "
                           "compensation delay",
                           DAX_RBMH_SOURCE);
    dax_rbmh_compensate(builder, "CMU TXPLL", path, {{vctrl, out}}, dn, vctrl, corner);
}

// ---- edge breaks after the build ----------------------------------------------------

void break_cgb_unused_clock_edges(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom)
{
    if (!dax_rbmh_switch_now("a2t_hssi_cut_unconnected_fanin_edges_enabled", true)) return;
    const KRB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_OPORT_TX_IQTXRXCLK_OUT);
    if (!dax_oterm_is_connected(out)) return;
    ROZ_NODE* node = netlist->get_node_for_oterm(out);
    if (node == nullptr) return;
    for (ROZ_EDGE* edge : node->get_fanout_edges()) {
        ROZ_NODE* dst = edge->get_dst_node();
        // An edge that ends at an atom input is a real connection and is kept.
        if (dst == nullptr || netlist->find_iterm_of_node(dst) != nullptr) continue;
        if ((dst->get_flags() & 0x8000) != 0) {
            const std::vector<ROZ_EDGE*> clocks = dax_rbmh_group(dst, 0);
            // A node with this flag is dead only if it is no atom output, has nothing in fanin
            // groups 1 and 2, drives nothing, and has this edge as its sole group 0 fanin. One
            // more clock or a single fanout keeps the edge.
            const bool dead = netlist->find_oterm_of_node(dst) == nullptr && dst->fanin_group_size(1) == 0 &&
                              dst->fanin_group_size(2) == 0 && dst->fanout_edges_size() == 0 && clocks.size() == 1 &&
                              clocks.front() == edge;
            if (dead) dax_rbmh_break(edge);
            continue;
        }
        if ((dst->get_flags() & (0x10000 | 0x4000)) != 0) continue;
        const KRB_ATOM_OTERM* dst_out = netlist->find_oterm_of_node(dst);
        // What is left are nodes with none of the three tested flags. The edge is broken only
        // where it reaches output 4260 of an atom of type 892, the channel PLL, without passing
        // through one of its inputs.
        if (dst_out != nullptr && dst_out->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(4260)) &&
            static_cast<int>(dst_out->get_node()->get_atom_type()) == 892)
            dax_rbmh_break(edge);
    }
}

namespace {

// Transceiver atoms by type code.
bool dax_rbmh_is(const KRB_ATOM_NODE* atom, int type)
{
    return atom != nullptr && static_cast<int>(atom->get_atom_type()) == type;
}
// The dispatch at the end of the file and break_cgb_unused_clock_edges write several of these
// codes as plain numbers, so a changed value has to be changed there as well.
constexpr int DAX_RBMH_CMU_FPLL = 831;
constexpr int DAX_RBMH_CDR_PLL = 892;
constexpr int DAX_RBMH_CDR_REFCLK_SELECT_MUX = 893;
constexpr int DAX_RBMH_LC_PLL = 895;
constexpr int DAX_RBMH_RX_DESER = 905;
constexpr int DAX_RBMH_TX_SER = KRB_ATOM_MIRADONTE_HSSI_PMA_TX_ENUM;
constexpr int DAX_RBMH_RX_BUF = KRB_ATOM_MIRADONTE_HSSI_PMA_RX_ENUM;

// Whether an atom driven by a channel PLL output counts as live. The two
// variants of outputs 4260 and 4259 differ in their port types.
struct DAX_RBMH_LIVE_RULE {
    int m_in;           // the element 3303's input
    int m_out;          // its output
    int m_dead_in;      // element 3309's input that makes it dead
    int m_second_in;    // element 3304's input at the second level
    int m_second_out[2];
};
// Rule for output 4260. The -1 stands for no second output; dax_rbmh_output_dead counts a negative
// type as dead, so only output 17722 decides.
constexpr DAX_RBMH_LIVE_RULE DAX_RBMH_LIVE_A{18174, 17637, 3201, 18203, {17722, -1}};
// Rule for output 4259. Here both second-level outputs must be without readers before the element
// counts as dead.
constexpr DAX_RBMH_LIVE_RULE DAX_RBMH_LIVE_B{18175, 17638, 3225, 18204, {17723, 17669}};

bool dax_rbmh_input_used_as(const KRB_ATOM_NODE* atom, int type)
{
    for (const KRB_ATOM_ITERM* iterm : atom->iterms())
        if (iterm->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(type))) return true;
    return false;
}

// An output is dead when the atom does not have it or when nothing reads it across the hierarchy.
bool dax_rbmh_output_dead(const KRB_ATOM_NODE* atom, int type)
{
    if (type < 0) return true;
    const KRB_ATOM_OTERM* out = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type));
    return out == nullptr || !out->has_fanout(KRB_TRAVERSE::HIERARCHICAL);
}

// Decides by the atom's device element whether a reader really uses the clock, looking at most one
// level further. Elements not named here count as live, so an unknown reader keeps its edges.
bool dax_rbmh_is_live(const KRB_ATOM_NODE* atom, const DAX_RBMH_LIVE_RULE& rule)
{
    switch (atom->get_default_dev_element()) {
    case 3303: {
        // An element 3303 is live only if it uses the rule's input and its output has at least one
        // reader that is not dead. With no readers the loop below never runs and the result is
        // false.
        if (!dax_rbmh_input_used_as(atom, rule.m_in)) return false;
        const KRB_ATOM_OTERM* out = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(rule.m_out));
        if (out == nullptr) return false;
        for (const KRB_ATOM_ITERM* reader : out->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
            const KRB_ATOM_NODE* next = reader->get_node();
            // Under rule A, an element 3303 with input 18174 whose output 17637 feeds only a 3304
            // using input 18203, with output 17722 unread, is not live. One reader of another kind
            // would make it live.
            const bool dead = next->get_default_dev_element() == 3304 && dax_rbmh_input_used_as(next, rule.m_second_in) &&
                              dax_rbmh_output_dead(next, rule.m_second_out[0]) &&
                              dax_rbmh_output_dead(next, rule.m_second_out[1]);
            if (!dead) return true;
        }
        return false;
    }
    case 3309: return !dax_rbmh_input_used_as(atom, rule.m_dead_in);
    default: return true;
    }
}

// One live reader is enough. An output without readers is unused.
bool dax_rbmh_channel_output_used(const KRB_ATOM_OTERM* out, const DAX_RBMH_LIVE_RULE& rule)
{
    for (const KRB_ATOM_ITERM* reader : out->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (dax_rbmh_is_live(reader->get_node(), rule)) return true;
    return false;
}

// Works in two stages on one output node. If no reader is live, all fanins of the chosen group are
// broken; if the output is used and sources_too is set, the fanins from clock sources that this
// PLL does not select are broken one by one.
void dax_rbmh_channel_pll_output_fanins(ROZ_NETLIST* netlist, KRB_ATOM_NODE* pll, int type,
                                        const DAX_RBMH_LIVE_RULE& rule, bool sources_too)
{
    const KRB_ATOM_OTERM* out = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type));
    ROZ_NODE* node = out != nullptr ? netlist->get_node_for_oterm(out) : nullptr;
    if (node == nullptr) return;
    const std::vector<ROZ_EDGE*> fanin = dax_rbmh_group(node, dax_rbmh_fanin_group(node));
    if (!dax_rbmh_channel_output_used(out, rule)) {
        for (ROZ_EDGE* edge : fanin) dax_rbmh_break(edge);
        return;
    }
    if (!sources_too) return;
    for (ROZ_EDGE* edge : fanin) {
        const ROZ_NODE* src = edge->get_src_node();
        // Sources with either flag are left alone, as are edges without a source node.
        if (src == nullptr || (src->get_flags() & (0x10000 | 0x4000)) != 0) continue;
        if (const KRB_ATOM_ITERM* in = netlist->find_iterm_of_node(src)) {
            // For a source that is an atom input, only input 3034 of a reference clock select mux
            // leads to a break; edges from other inputs are kept.
            if (in->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(3034)) &&
                dax_rbmh_is(in->get_node(), DAX_RBMH_CDR_REFCLK_SELECT_MUX))
                dax_rbmh_break(edge);
            continue;
        }
        const KRB_ATOM_OTERM* o = netlist->find_oterm_of_node(src);
        if (o == nullptr) continue;
        const KRB_ATOM_NODE* a = o->get_node();
        const auto used = [o](int t) { return o->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(t)); };
        // Output type and atom type must match together, because a port code alone is ambiguous:
        // 16226 appears on both the fractional PLL and the LC PLL. Sources outside these pairs are
        // kept.
        const bool clock_source = ((used(16226) || used(4541)) && dax_rbmh_is(a, DAX_RBMH_CMU_FPLL)) ||
                                  (used(17789) && dax_rbmh_is(a, KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM)) ||
                                  (used(16226) && dax_rbmh_is(a, DAX_RBMH_LC_PLL)) ||
                                  (used(17805) && dax_rbmh_is(a, DAX_RBMH_RX_BUF)) ||
                                  (used(17807) && dax_rbmh_is(a, DAX_RBMH_RX_DESER)) ||
                                  (used(4196) && dax_rbmh_is(a, DAX_RBMH_TX_SER));
        if (!clock_source) continue;
        // The netlist may hold an edge from each possible clock source. The source is kept if one
        // of this PLL's 3034 inputs is driven by that very output, traced through the hierarchy.
        bool selected = false;
        for (const KRB_ATOM_ITERM* in : pll->iterms())
            if (in->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(3034)) &&
                in->get_source(KRB_TRAVERSE::HIERARCHICAL) == o)
                selected = true;
        if (!selected) dax_rbmh_break(edge);
    }
}

} // namespace

// Handles output 4260 with rule A and also breaks fanins from clock sources that are not selected.
void break_channel_pll_output_fanins(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom)
{
    dax_rbmh_channel_pll_output_fanins(netlist, atom, 4260, DAX_RBMH_LIVE_A, true);
}

// Handles output 4259 with rule B. It stops after the liveness test, so a used output keeps all
// its fanins.
void break_channel_pll_output_fanins_b(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom)
{
    dax_rbmh_channel_pll_output_fanins(netlist, atom, 4259, DAX_RBMH_LIVE_B, false);
}

// For an LC PLL with external feedback, breaks the edges by which the clock-generation block's
// output would also reach atoms of types 896 and 832. Other fanouts, the feedback among them, stay
// intact.
void break_lc_pll_non_feedback_fanouts(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom)
{
    if (!dax_rbmh_switch_now("a2t_hssi_cut_non_feedback_fanouts_from_lc_pll_external_feedback_path", true)) return;
    int fb = 0;
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || !lof->get_enum_data(atom, LOF_ENUM_LC_CMU_FB_SELECT, &fb))
        DAX_INTERNAL_ERROR("iface->get_enum_data(pll_atom, LOF_ENUM_LC_CMU_FB_SELECT, &fb_select)", DAX_RBMH_SOURCE);
    // Only selection 0 routes the feedback through the block. In the other modes its output is
    // left alone.
    if (fb != 0) return;
    ROZ_NODE* lc_out = nullptr;
    ROZ_NODE* cgb_out = nullptr;
    // A missing loop simply ends the routine here, while the compensation routine treats the same
    // result as an error.
    if (!dax_rbmh_lc_pll_cgb(netlist, atom, lc_out, cgb_out) || !dax_rbmh_fed_in_two_steps(lc_out, cgb_out)) return;
    for (ROZ_EDGE* edge : cgb_out->get_fanout_edges()) {
        const ROZ_NODE* dst = edge->get_dst_node();
        if (dst == nullptr) DAX_INTERNAL_ERROR("iqtxrxclk_dst != NULL", DAX_RBMH_SOURCE);
        const KRB_ATOM_ITERM* in = netlist->find_iterm_of_node(dst);
        const KRB_ATOM_OTERM* out = in == nullptr ? netlist->find_oterm_of_node(dst) : nullptr;
        // The owner is taken from the input at the node, or else from the output. A node that is
        // neither has no owner and its edge is kept.
        const KRB_ATOM_NODE* owner = in != nullptr ? in->get_node() : out != nullptr ? out->get_node() : nullptr;
        if (dax_rbmh_is(owner, 896) || dax_rbmh_is(owner, 832)) dax_rbmh_break(edge);
    }
}

// Finds edges that run into this output directly from another atom output. If that source also
// reaches an input of the same atom, the direct edge bypasses the input and is broken. If not, it
// may be the only link, so it is kept and logged.
void break_stray_output_fanins(ROZ_NETLIST* netlist, const KRB_ATOM_OTERM* output)
{
    ROZ_NODE* node = output != nullptr ? netlist->get_node_for_oterm(output) : nullptr;
    if (node == nullptr) return;
    const KRB_ATOM_NODE* atom = output->get_node();
    for (ROZ_EDGE* edge : node->get_fanin_edges()) {
        const ROZ_NODE* src = edge->get_src_node();
        if (src == nullptr || netlist->find_iterm_of_node(src) != nullptr || netlist->find_oterm_of_node(src) == nullptr)
            continue;
        bool elsewhere = false;
        for (const ROZ_EDGE* out : src->get_fanout_edges()) {
            // Broken edges do not count as another way in, and neither do parallel edges to this
            // same output node.
            if ((out->get_flags() & DAX_RBMH_BREAK) != 0 || out->get_dst_node() == node) continue;
            const KRB_ATOM_ITERM* in = netlist->find_iterm_of_node(out->get_dst_node());
            if (in != nullptr && in->get_node() == atom) elsewhere = true;
        }
        if (elsewhere) dax_rbmh_break(edge);
        else dax_debug_printf("Missing J4H4 input port mapping of timing edge to atom oterm %s!",
                              output->get_string_hpath().c_str());
    }
}

// Keeps, at each connected output, only the fanins that start at a connected input of the same
// atom. Edges from internal nodes, other atoms or unconnected inputs are broken; an edge without a
// source node is left as it is.
void break_unconnected_fanins(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom)
{
    if (!builder.get_family_switches().m_cut_refclk_mux_fanins) return;
    ROZ_NETLIST* netlist = builder.get_netlist();
    // The dumps use corner 0, so they need at least one corner.
    const bool dump = builder.get_family_switches().m_lc_pll_debug && builder.num_corners() > 0;
    if (dump) netlist->dump_sequential_netlist("cut_unconnected_fanin_edges_before", builder.get_internal_corner(0), 10);
    for (const KRB_ATOM_OTERM* out : atom->oterms()) {
        if (!dax_oterm_is_connected(out)) continue;
        ROZ_NODE* node = netlist->get_node_for_oterm(out);
        if (node == nullptr) continue;
        for (ROZ_EDGE* edge : node->get_fanin_edges()) {
            const ROZ_NODE* src = edge->get_src_node();
            if (src == nullptr) continue;
            const KRB_ATOM_ITERM* in = netlist->find_iterm_of_node(src);
            if (in == nullptr || in->get_node() != atom || !in->is_connected()) dax_rbmh_break(edge);
        }
    }
    if (dump) netlist->dump_sequential_netlist("cut_unconnected_fanin_edges_after", builder.get_internal_corner(0), 10);
}

// Breaks fanins of the reference clock node that come from another atom. A null refclk is
// accepted, so the caller may pass the result of a failed lookup.
void break_fpll_refclk_foreign_fanins(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom, ROZ_NODE* refclk)
{
    if (refclk == nullptr) return;
    // Takes the part of the name before the first '~' as the instance name, or an empty string
    // when there is none.
    const auto iname = [](const ROZ_NODE* n) {
        const std::string& name = n->get_string_name();
        const std::size_t tilde = name.find('~');
        return tilde == std::string::npos ? std::string() : name.substr(0, tilde);
    };
    for (ROZ_EDGE* edge : refclk->get_fanin_edges()) {
        const ROZ_NODE* src = edge->get_src_node();
        if (src == nullptr) continue;
        if (const KRB_ATOM_ITERM* in = netlist->find_iterm_of_node(src)) {
            if (in->get_node() != atom) dax_rbmh_break(edge);
            continue;
        }
        const std::string a = iname(src);
        const std::string b = iname(refclk);
        // Used when the source is no atom input and its owner can only be judged by name: pll0~x
        // feeding pll1~y is broken, pll0~x feeding pll0~y is kept. If either name has no '~', the
        // edge is kept for lack of evidence.
        if (!a.empty() && !b.empty() && a != b) dax_rbmh_break(edge);
    }
}

// Breaks every fanout of output 25992 when both settings read below are 0. If either is nonzero
// the clock is taken to be in use and nothing is touched.
void break_pma_if_hclk_by2_edges(ROZ_NETLIST* netlist, KRB_ATOM_NODE* atom)
{
    if (!dax_rbmh_switch_now("a2t_cut_common_pcs_pma_interface_pma_hclk_by2_edges", true)) return;
    if (atom == nullptr) DAX_INTERNAL_ERROR("interface_atom != nullptr", DAX_RBMH_SOURCE);
    LOF_INTERFACE* lof = lof_current_interface();
    int asn = 0;
    int cdr = 0;
    // Both settings must be readable. A default of 0 on failure would cut the edges of a clock
    // that may be needed.
    if (lof == nullptr || !lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(9986), &asn))
        DAX_INTERNAL_ERROR("::lof_current_interface()->get_enum_data(interface_atom, "
                           "LOF_ENUM_HD_PCS_CHANNEL_PMA_IF_CMN_ASN_CLK_ENABLE, &asn_clk_enable)",
                           DAX_RBMH_SOURCE);
    if (!lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(9996), &cdr))
        DAX_INTERNAL_ERROR("::lof_current_interface()->get_enum_data(interface_atom, "
                           "LOF_ENUM_HD_PCS_CHANNEL_PMA_IF_CMN_CDR_CONTROL, &cdr_control)",
                           DAX_RBMH_SOURCE);
    if (asn != 0 || cdr != 0) return;
    const KRB_ATOM_OTERM* out = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(25992));
    ROZ_NODE* node = out != nullptr ? netlist->get_node_for_oterm(out) : nullptr;
    if (node == nullptr) return;
    for (ROZ_EDGE* edge : node->get_fanout_edges()) dax_rbmh_break(edge);
}

// Picks the breaks for one atom by its type code; types not listed are left untouched. Most
// routines test their own switch, but the stray output breaks and the fractional PLL reference
// breaks run without one.
void dax_miradonte_break_hssi_edges(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom)
{
    ROZ_NETLIST* netlist = builder.get_netlist();
    const auto stray = [&](int type) {
        break_stray_output_fanins(netlist, atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type)));
    };
    switch (static_cast<int>(atom->get_atom_type())) {
    case 831: break_fpll_refclk_foreign_fanins(netlist, atom, builder.find_cell_node(atom, "fpll_pfd_refclk")); break;
    case 832:
        // The stray check runs whatever the switch says, so direct edges into this output are
        // handled even when break_unconnected_fanins returns at once.
        stray(4541);
        break_unconnected_fanins(builder, atom);
        break;
    case 879: break_pma_if_hclk_by2_edges(netlist, atom); break;
    case 892:
        // The switch is tested here because neither channel PLL routine looks at one itself.
        if (builder.get_family_switches().m_cut_unconnected_fanins) {
            break_channel_pll_output_fanins(netlist, atom);
            break_channel_pll_output_fanins_b(netlist, atom);
        }
        break;
    case 893:
    case 896:
        stray(17798);
        break_unconnected_fanins(builder, atom);
        break;
    case KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM: break_cgb_unused_clock_edges(netlist, atom); break;
    case 895: break_lc_pll_non_feedback_fanouts(netlist, atom); break;
    case 903:
        stray(17847);
        stray(17786);
        break_unconnected_fanins(builder, atom);
        stray(17846);
        break;
    default: break;
    }
}
