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
constexpr std::uint32_t DAX_RBMH_BREAK = 0x1;

void dax_rbmh_break(ROZ_EDGE* edge)
{
    if (edge != nullptr) edge->set_flags(edge->get_flags() | DAX_RBMH_BREAK);
}

int dax_rbmh_fanin_group(const ROZ_NODE* node) { return node->is_register_like() ? 2 : 3; }

std::vector<ROZ_EDGE*> dax_rbmh_group(const ROZ_NODE* node, int group)
{
    std::vector<ROZ_EDGE*> edges;
    for (ROZ_EDGE* edge : node->get_fanin_edges())
        if (edge->get_fanin_type() == group) edges.push_back(edge);
    return edges;
}

bool dax_rbmh_output_in(const KRB_ATOM_OTERM* oterm, std::initializer_list<int> types)
{
    const int usage = static_cast<int>(oterm->get_any_usage_as());
    return std::find(types.begin(), types.end(), usage) != types.end();
}

// Whether some connected output of the PLL is one of its clock outputs.
const KRB_ATOM_OTERM* dax_rbmh_used_clock_output(const KRB_ATOM_NODE* pll, std::initializer_list<int> types)
{
    for (const KRB_ATOM_OTERM* oterm : pll->oterms())
        if (dax_oterm_is_connected(oterm) && dax_rbmh_output_in(oterm, types)) return oterm;
    return nullptr;
}

bool dax_rbmh_switch_now(const char* name, bool fallback) { return cfg_is_on(name, fallback); }

void dax_rbmh_dump(const DAX_ROZ_BUILDER_MIRADONTE& builder, const char* kind, const std::vector<ROZ_EDGE*>& path,
                   int corner)
{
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
    const DAX_TRANSITION_DELAYS c = dax_miradonte_scalar_compensation(builder.sum_delays_on_path(path, corner));
    for (const auto& [src, dst] : comp) builder.set_edge_delays(src, dst, c, corner);
    ROZ_EDGE* loop = break_src->fanout_edges_find_edge_with_destination(break_dst);
    if (loop == nullptr) DAX_INTERNAL_ERROR("feedback_break_edge != NULL", DAX_RBMH_SOURCE);
    dax_rbmh_break(loop);
}

// An LC PLL's clock-generation block output fed from its output 17791: the
// node of output 17791 and of the block's output 17789; false when the
// output is not connected or no block is found.
bool dax_rbmh_lc_pll_cgb(ROZ_NETLIST* netlist, const KRB_ATOM_NODE* pll, ROZ_NODE*& lc_out, ROZ_NODE*& cgb_out)
{
    lc_out = nullptr;
    cgb_out = nullptr;
    const KRB_ATOM_OTERM* out = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(17791));
    if (!dax_oterm_is_connected(out)) return false;
    lc_out = netlist->get_node_for_oterm(out);
    const KRB_ATOM_OTERM* found = nullptr;
    for (const KRB_ATOM_ITERM* reader : out->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
        const KRB_ATOM_NODE* atom = reader->get_node();
        if (static_cast<int>(atom->get_atom_type()) != KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM) continue;
        const KRB_ATOM_OTERM* cgb = atom->get_output_term_by_type(DB_OPORT_TX_IQTXRXCLK_OUT);
        if (!dax_oterm_is_connected(cgb)) continue;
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
    for (const ROZ_EDGE* edge : to->get_fanin_edges()) {
        const ROZ_NODE* middle = edge->get_src_node();
        if (middle == nullptr) continue;
        for (const ROZ_EDGE* first : middle->get_fanin_edges())
            if (first->get_src_node() == from) return true;
    }
    return false;
}

} // namespace

DAX_TRANSITION_DELAYS dax_miradonte_scalar_compensation(const DAX_TRANSITION_DELAYS& path)
{
    const float min = -path[DAX_TRANSITION_DELAYS::MAX_RR];
    const float max = -path[DAX_TRANSITION_DELAYS::MIN_RR];
    return DAX_TRANSITION_DELAYS::make(min, min, min, min, max, max, max, max);
}

std::vector<ROZ_EDGE*> dax_find_shortest_path(ROZ_NETLIST*, ROZ_NODE* sink, ROZ_NODE* source)
{
    if (sink == nullptr || source == nullptr) return {};
    std::unordered_map<const ROZ_NODE*, ROZ_EDGE*> reached;
    std::vector<ROZ_NODE*> frontier{sink};
    bool found = false;
    while (!frontier.empty() && !found) {
        std::vector<ROZ_NODE*> next;
        for (ROZ_NODE* node : frontier) {
            for (ROZ_EDGE* edge : dax_rbmh_group(node, dax_rbmh_fanin_group(node))) {
                ROZ_NODE* src = edge->get_src_node();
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
        frontier = std::move(next);
    }
    if (!found) return {};
    std::vector<ROZ_EDGE*> path;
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
    const int internal = builder.get_internal_corner(static_cast<std::size_t>(corner));
    if (switches.m_lc_pll_debug) netlist->dump_sequential_netlist("lcpll_comp_before", internal, 10);
    int fb = 0;
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || !lof->get_enum_data(pll, LOF_ENUM_LC_CMU_FB_SELECT, &fb))
        DAX_INTERNAL_ERROR("iface->get_enum_data(pll_atom, LOF_ENUM_LC_CMU_FB_SELECT, &fb_select)", DAX_RBMH_SOURCE);
    ROZ_NODE* fbclk = builder.find_cell_node(pll, "lc_pfd_fbclk");
    if (fbclk == nullptr) {
        if (const KRB_ATOM_OTERM* out = dax_rbmh_used_clock_output(pll, {16225, 16226, 17790, 17791, 17796}))
            DAX_INTERNAL_ERROR("Found LC PLL " + std::to_string(pll->get_id()) + " which has clock output " +
                                   std::to_string(static_cast<int>(out->get_any_usage_as())) +
                                   ", but its timing netlist is missing its feedback loop",
                               DAX_RBMH_SOURCE);
        dax_debug_printf("Found LC PLL atom %d with no clock outputs!", pll->get_id());
        return;
    }
    ROZ_NODE* core_dn = builder.find_cell_node(pll, "lc_core_dnpfd");
    if (core_dn == nullptr) DAX_INTERNAL_ERROR("lc_core_dnpfd_node", DAX_RBMH_SOURCE);
    ROZ_NODE* pfd_dn = builder.find_cell_node(pll, "lc_pfd_dn");
    if (pfd_dn == nullptr) DAX_INTERNAL_ERROR("lc_pfd_dn_node", DAX_RBMH_SOURCE);
    ROZ_NODE* core_up = builder.find_cell_node(pll, "lc_core_uppfd");
    if (core_up == nullptr) DAX_INTERNAL_ERROR("lc_core_uppfd_node", DAX_RBMH_SOURCE);
    ROZ_NODE* pfd_up = builder.find_cell_node(pll, "lc_pfd_up");
    if (pfd_up == nullptr) DAX_INTERNAL_ERROR("lc_pfd_up_node", DAX_RBMH_SOURCE);

    const auto compensate = [&](const char* missing) {
        const std::vector<ROZ_EDGE*> path = dax_find_shortest_path(netlist, pfd_dn, core_dn);
        if (path.empty()) DAX_INTERNAL_ERROR(missing, DAX_RBMH_SOURCE);
        dax_rbmh_compensate(builder, "LC PLL", path, {{pfd_up, core_up}, {pfd_dn, core_dn}}, fbclk, pfd_dn, corner);
    };
    if (fb == 1) {
        compensate("Found LC PLL in the design with direct feedback, but was not able to find the feedback loop to "
                   "calculate the compensation delay");
    } else if (fb == 0) {
        static const char* missing = "Found LC PLL in the design with iqtxrxclk feedback, but was not able to find "
                                     "the feedback loop to calculate the compensation delay";
        ROZ_NODE* lc_out = nullptr;
        ROZ_NODE* cgb_out = nullptr;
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

void update_miradonte_fpll_timing_for_atom(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* pll, int corner)
{
    if (dax_rbmh_switch_now("a2t_disable_update_miradonte_fpll_timing", false)) {
        dax_debug_printf("DAX_ROZ_BUILDER_MIRADONTE::a2t_disable_update_miradonte_fpll_timing bypassed");
        return;
    }
    if (pll == nullptr) DAX_INTERNAL_ERROR("pll_atom != 0", DAX_RBMH_SOURCE);
    dax_rbmh_check_refclk(pll);
    ROZ_NODE* dn = builder.find_cell_node(pll, "fpll_vco_dnpfd");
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
    int mode = 0;
    if (LOF_INTERFACE* lof = lof_current_interface())
        lof->get_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8908), &mode);
    if (mode == 6 || mode == 7) DAX_INTERNAL_ERROR("Unsupported FPLL compensation mode", DAX_RBMH_SOURCE);
    const std::vector<ROZ_EDGE*> path = dax_find_shortest_path(builder.get_netlist(), dn, vco);
    if (path.empty())
        DAX_INTERNAL_ERROR("Found CMU FPLL in the design, but was not able to find the feedback loop to calculate the "
                           "compensation delay",
                           DAX_RBMH_SOURCE);
    dax_rbmh_compensate(builder, "CMU f-PLL", path, {{vco, out}}, dn, vco, corner);
}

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
    if (protection == 0) {
        dax_debug_printf("Skipped channel PLL atom %d - not a TX PLL", pll->get_id());
        return;
    }
    dax_rbmh_check_refclk(pll);
    ROZ_NODE* dn = builder.find_cell_node(pll, "cmu_cp_dnpfd");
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
        if (dst == nullptr || netlist->find_iterm_of_node(dst) != nullptr) continue;
        if ((dst->get_flags() & 0x8000) != 0) {
            const std::vector<ROZ_EDGE*> clocks = dax_rbmh_group(dst, 0);
            const bool dead = netlist->find_oterm_of_node(dst) == nullptr && dst->fanin_group_size(1) == 0 &&
                              dst->fanin_group_size(2) == 0 && dst->fanout_edges_size() == 0 && clocks.size() == 1 &&
                              clocks.front() == edge;
            if (dead) dax_rbmh_break(edge);
            continue;
        }
        if ((dst->get_flags() & (0x10000 | 0x4000)) != 0) continue;
        const KRB_ATOM_OTERM* dst_out = netlist->find_oterm_of_node(dst);
        if (dst_out != nullptr && dst_out->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(4260)) &&
            static_cast<int>(dst_out->get_node()->get_atom_type()) == 892)
            dax_rbmh_break(edge);
    }
}

void dax_miradonte_break_hssi_edges(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* atom)
{
    switch (static_cast<int>(atom->get_atom_type())) {
    case KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM: break_cgb_unused_clock_edges(builder.get_netlist(), atom); break;
    default: break;
    }
}
