// Timing edges affected by PLL outputs: walks from each eligible PLL's
// outputs forward through its clock network and, at each register it
// clocks, forward through the register's fan-out and backward through its
// fan-in and synchronous inputs; every edge met is recorded with the PLL and
// the way the PLL reached it.
#include "fitter/holma/holma_delay_chain_op.h"

#include "db_hep/hep_wob_assignment_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_periphery_types.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "koj_lof/lof_interface.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_muv/muv_clock_util.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <deque>

namespace {

constexpr const char* DCP_SOURCE = "fitter/holma/holma_delay_chain_op";
// Assignment variables: the PLL's delay-chain mode (value 144: leave the
// chains alone) and the output counter's "may shift the phase" switch.
constexpr int PLL_DELAY_CHAIN_MODE_VARIABLE = 620;
constexpr int PLL_KEEP_MODE = 144;
constexpr int COUNTER_PHASE_SHIFT_VARIABLE = 626;
constexpr int FPLL_MODE_PORT = 4516;
constexpr int COUNTER_PLL0_PORT = 7028;
constexpr int COUNTER_PLL1_PORT = 7029;
// Fan-in groups of a register node: 0 clock, 1 synchronous inputs.
constexpr int CLOCK_GROUP = 0;
constexpr int SYNCH_GROUP = 1;
// Any one of these three node flags ends a branch of the walk: the edge into such a node is still
// recorded, but what lies beyond it is followed only when the node was entered forward through its
// clock edge.
constexpr std::uint32_t END_POINT_FLAGS = (1u << 14) | (1u << 15) | (1u << 16);

// Whether the fractional PLL carries variable 620 with the value 144 on its
// output of port type 4516.
bool pll_keeps_its_chains(const KRB_ATOM_NODE* pll)
{
    const KRB_ATOM_OTERM* oterm = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(FPLL_MODE_PORT));
    // A PLL without this output has nowhere to carry the mode, so it counts as not keeping its
    // chains.
    if (oterm == nullptr) return false;
    HEP_WOB_ASSIGNMENT_LIST values;
    HEP_WOB_ASSIGNMENT_UTIL::get_wob_assignments(static_cast<WOB_VARIABLE_TYPE_ENUM>(PLL_DELAY_CHAIN_MODE_VARIABLE),
                                                 true, {}, oterm, values);
    // Only the first assignment found is compared. An empty list gives false, the same as any
    // other value.
    return !values.empty() && values.front().second == PLL_KEEP_MODE;
}

} // namespace

// Accepts two atom types and answers false for null, so the node behind a looked-up terminal can
// be passed in untested.
bool HOLMA_DELAY_CHAIN_OP::is_fractional_pll(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    const int type = atom->get_atom_type();
    return type == KRB_ATOM_KORVEL_CMU_FPLL_ENUM || type == KRB_ATOM_KORVEL_HSSI_CR2_CMU_FPLL_ENUM;
}

bool HOLMA_DELAY_CHAIN_OP::is_pll_output_counter(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_PLL_OUTPUT_COUNTER_ENUM;
}

// Fills m_pll_edges and m_pll_phase_edges by walking from the outputs of every accepted PLL, then
// prunes both maps. Pruning waits until all walks are done, because an entry may turn into
// HOLMA_PLL_EDGE_BOTH only when a later output of the same PLL reaches the edge from the other
// side. With also_thru set, the surviving edges are appended to m_thru_edges and handed over.
void HOLMA_DELAY_CHAIN_OP::init_pll_roz_edges_for_processing(MUV_ACCESSORIES* accessories, bool also_thru)
{
    KRB_ATOM_NETLIST* atoms = m_env->get_atom_netlist();
    if (atoms == nullptr) HOLMA_INTERNAL_ERROR("atom_netlist != 0", DCP_SOURCE);
    ROZ_NETLIST* netlist = accessories->get_timing_netlist();
    if (netlist == nullptr) HOLMA_INTERNAL_ERROR("roz_netlist != 0", DCP_SOURCE);
    index_terminals(netlist);
    for (KRB_ATOM_NODE* atom : atoms->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!is_acceptable_pll(atom)) continue;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            ROZ_NODE* node = netlist->get_node_for_oterm(oterm);
            if (node == nullptr) continue;
            if (!add_edges_that_node_can_affect(node, atom, HOLMA_PLL_EDGE_FORWARD, HOLMA_REG_NODE_FANOUT)) {
                // A failed walk stops midway and leaves behind the records it has made, so a
                // removal has to follow. The PLL's remaining outputs are then not walked.
                remove_invalid_atom(atom);
                break;
            }
        }
    }
    remove_invalid_relationships(false);
    remove_invalid_relationships(true);
    if (!also_thru) return;
    for (const auto& [id, record] : m_pll_edges) m_thru_edges.push_back(record.edge);
    for (const auto& [id, record] : m_pll_phase_edges) m_thru_edges.push_back(record.edge);
    hand_thru_edges(accessories);
}

// A fractional PLL needs m_pll_auto_delay_chain_support, m_set_pll_delay_chains and no keep mode.
// An output counter needs the support flag, m_set_pll_phase_shift, its own phase-shift option
// switched on, and no keep mode on either PLL that feeds it. Other atoms are refused.
bool HOLMA_DELAY_CHAIN_OP::is_acceptable_pll(KRB_ATOM_NODE* atom)
{
    if (is_fractional_pll(atom))
        return m_pll_auto_delay_chain_support && m_set_pll_delay_chains && !pll_keeps_its_chains(atom);
    if (!is_pll_output_counter(atom)) return false;
    if (!m_pll_auto_delay_chain_support || !m_set_pll_phase_shift) return false;
    const KRB_ATOM_OTERM* preferred = atom->get_preferred_oterm();
    const ZAL_INSTANCE_NAME* name = preferred != nullptr ? preferred->get_instance_name() : nullptr;
    const auto* option =
        name != nullptr ? ZAL_DERIVED_OPTION<1, 0>::get_single_option(name, COUNTER_PHASE_SHIFT_VARIABLE, true) : nullptr;
    // The option must be present and true. A counter with no preferred output, no instance name or
    // no such option is turned down here.
    if (option == nullptr || !option->get_value()) return false;
    const KRB_ATOM_ITERM* in0 = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(COUNTER_PLL0_PORT));
    const KRB_ATOM_ITERM* in1 = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(COUNTER_PLL1_PORT));
    const KRB_ATOM_OTERM* src0 = in0 != nullptr ? in0->get_source() : nullptr;
    const KRB_ATOM_OTERM* src1 = in1 != nullptr ? in1->get_source() : nullptr;
    // One connected input is enough. With neither, the netlist breaks the assumption that a
    // fractional PLL feeds the counter, which is raised as an internal error rather than treated
    // as a refusal.
    if (src0 == nullptr && src1 == nullptr) HOLMA_INTERNAL_ERROR("We must have a ffpll driving a PLL output counter", DCP_SOURCE);
    if (src0 != nullptr) {
        if (!is_fractional_pll(src0->get_node())) HOLMA_INTERNAL_ERROR("ffpll0_node->is_fractional_pll()", DCP_SOURCE);
        // One source in keep mode rules the counter out, even if the other source would allow it.
        if (pll_keeps_its_chains(src0->get_node())) return false;
    }
    if (src1 != nullptr) {
        if (!is_fractional_pll(src1->get_node())) HOLMA_INTERNAL_ERROR("ffpll1_node->is_fractional_pll()", DCP_SOURCE);
        if (pll_keeps_its_chains(src1->get_node())) return false;
    }
    return true;
}

// Walks breadth first from the node and records the edges for the PLL. io_type picks the starting
// edges and the direction: fan-out goes forward, the other two go backward. The result is false
// only when this walk or a nested one meets a PLL in LVDS mode; a null node or an empty queue
// counts as success.
bool HOLMA_DELAY_CHAIN_OP::add_edges_that_node_can_affect(ROZ_NODE* node, KRB_ATOM_NODE* pll,
                                                          HOLMA_PLL_EDGE_RELATIONSHIP relationship,
                                                          HOLMA_REG_NODE_IO_TYPE io_type)
{
    if (node == nullptr) return true;
    const bool forward = io_type == HOLMA_REG_NODE_FANOUT;
    std::deque<ROZ_EDGE*> queue;
    switch (io_type) {
    case HOLMA_REG_NODE_FANOUT:
        queue.assign(node->get_fanout_edges().begin(), node->get_fanout_edges().end());
        break;
    case HOLMA_REG_NODE_FANIN:
        // Clock edges are kept out of both backward starts, so the walk from a register follows
        // its data and synchronous inputs and does not climb back up the clock network it came by.
        for (ROZ_EDGE* edge : node->get_fanin_edges())
            if (edge->get_fanin_type() != SYNCH_GROUP && !is_clock_edge(edge)) queue.push_back(edge);
        break;
    case HOLMA_REG_NODE_SYNCH:
        for (ROZ_EDGE* edge : node->get_fanin_edges())
            if (edge->get_fanin_type() == SYNCH_GROUP && !is_clock_edge(edge)) queue.push_back(edge);
        break;
    default: HOLMA_INTERNAL_ERROR("Not a supported edge type", DCP_SOURCE);
    }
    while (!queue.empty()) {
        ROZ_EDGE* edge = queue.front();
        queue.pop_front();
        const KRB_ATOM_NODE* dst_atom = node_atom(edge->get_dst_node());
        // Tested before the edge is recorded, so this walk does not add the edge that leads into
        // the LVDS PLL.
        if (dst_atom != nullptr && is_pll_in_LVDS_mode(dst_atom)) return false;
        // This test also ends the walk on loops. For one PLL an edge passes at most twice: when it
        // is first recorded, and when the opposite relationship turns it into HOLMA_PLL_EDGE_BOTH.
        // After that its successors are not queued again.
        if (!add_pll_edge_if_unique(edge, pll, relationship)) continue;
        ROZ_NODE* next = forward ? edge->get_dst_node() : edge->get_src_node();
        if ((next->get_flags() & END_POINT_FLAGS) != 0) {
            // An end point entered forward through its clock edge is a register this PLL clocks.
            // From there the walk splits: forward along the data it launches, and backward along
            // the data and synchronous signals it captures. An end point reached in another way
            // just closes the branch.
            if (forward && is_clock_edge(edge)) {
                if (!add_edges_that_node_can_affect(next, pll, HOLMA_PLL_EDGE_FORWARD, HOLMA_REG_NODE_FANOUT) ||
                    !add_edges_that_node_can_affect(next, pll, HOLMA_PLL_EDGE_BACKWARD, HOLMA_REG_NODE_FANIN) ||
                    !add_edges_that_node_can_affect(next, pll, HOLMA_PLL_EDGE_BACKWARD, HOLMA_REG_NODE_SYNCH))
                    return false;
            }
            continue;
        }
        // Between end points all fan-in or fan-out edges are taken; the group filter applies only
        // to the starting edges.
        const std::vector<ROZ_EDGE*>& more = forward ? next->get_fanout_edges() : next->get_fanin_edges();
        queue.insert(queue.end(), more.begin(), more.end());
    }
    return true;
}

// Picks the map by PLL type, then creates or extends the edge's record. The vectors plls and
// relationships are parallel: index i of one belongs to index i of the other, so entries must be
// added and erased in pairs. True means the meeting was new and the walk should go on past this
// edge.
bool HOLMA_DELAY_CHAIN_OP::add_pll_edge_if_unique(ROZ_EDGE* edge, KRB_ATOM_NODE* pll,
                                                  HOLMA_PLL_EDGE_RELATIONSHIP relationship)
{
    std::unordered_map<int, PLL_AFFECTED_ROZ_EDGE>* map = nullptr;
    if (is_fractional_pll(pll)) map = &m_pll_edges;
    else if (is_pll_output_counter(pll)) map = &m_pll_phase_edges;
    else
        HOLMA_INTERNAL_ERROR(
            "PLL delay chains must be associated with either a fractional PLL or a PLL output counter.", DCP_SOURCE);
    const int id = static_cast<int>(edge->get_id());
    PLL_AFFECTED_ROZ_EDGE& record = (*map)[id];
    record.edge = edge;
    record.edge_id = id;
    for (std::size_t i = 0; i < record.plls.size(); ++i) {
        if (record.plls[i] != pll) continue;
        // Example: an edge between two registers clocked by the same PLL is met forward from the
        // first and backward from the second. The first meeting stores HOLMA_PLL_EDGE_FORWARD, the
        // second changes it to HOLMA_PLL_EDGE_BOTH, and a third returns false.
        if (record.relationships[i] == relationship || record.relationships[i] == HOLMA_PLL_EDGE_BOTH) return false;
        record.relationships[i] = HOLMA_PLL_EDGE_BOTH;
        return true;
    }
    record.plls.push_back(pll);
    record.relationships.push_back(relationship);
    return true;
}

// Drops the PLLs that reach an edge from both sides, where a shift of the PLL would act on both
// ends of the path at once. PLLs that reach it one way only are kept, and an edge left without a
// PLL loses its record.
void HOLMA_DELAY_CHAIN_OP::remove_invalid_relationships(bool phase_map)
{
    auto& map = phase_map ? m_pll_phase_edges : m_pll_edges;
    for (auto it = map.begin(); it != map.end();) {
        PLL_AFFECTED_ROZ_EDGE& record = it->second;
        if (record.plls.size() != record.relationships.size())
            HOLMA_INTERNAL_ERROR("atom_vec->size() == rel_vec->size()", DCP_SOURCE);
        // Counts down so that an erase moves only entries already visited. With the relationships
        // forward, both, both, index 2 goes first, then index 1, and index 0 remains.
        for (std::size_t i = record.plls.size(); i-- > 0;)
            if (record.relationships[i] == HOLMA_PLL_EDGE_BOTH) {
                record.plls.erase(record.plls.begin() + static_cast<std::ptrdiff_t>(i));
                record.relationships.erase(record.relationships.begin() + static_cast<std::ptrdiff_t>(i));
            }
        // An erased iterator must not be advanced, so the loop continues from the one that erase
        // returns.
        it = record.plls.empty() ? map.erase(it) : std::next(it);
    }
}

// Takes one PLL out of the records in m_pll_edges whatever its relationship, while other PLLs on
// the same edge keep their entries.
void HOLMA_DELAY_CHAIN_OP::remove_invalid_atom(KRB_ATOM_NODE* pll)
{
    for (auto it = m_pll_edges.begin(); it != m_pll_edges.end();) {
        PLL_AFFECTED_ROZ_EDGE& record = it->second;
        if (record.plls.size() != record.relationships.size())
            HOLMA_INTERNAL_ERROR("atom_vec->size() == rel_vec->size()", DCP_SOURCE);
        for (std::size_t i = record.plls.size(); i-- > 0;)
            if (record.plls[i] == pll) {
                record.plls.erase(record.plls.begin() + static_cast<std::ptrdiff_t>(i));
                record.relationships.erase(record.relationships.begin() + static_cast<std::ptrdiff_t>(i));
            }
        it = record.plls.empty() ? m_pll_edges.erase(it) : std::next(it);
    }
}

bool HOLMA_DELAY_CHAIN_OP::is_pll_in_LVDS_mode(const KRB_ATOM_NODE* atom) const
{
    if (!is_fractional_pll(atom) || m_lof_interface == nullptr) return false;
    int mode = 0;
    // The mode is compared only after a successful read, so a failed read counts as not being in
    // LVDS mode.
    return m_lof_interface->get_enum_data(atom, LOF_ENUM_PLL_FBCLK_MUX_1, &mode) && mode == 2;
}

// The clock edges of a node are its fan-in edges of the clock group and
// those flagged as clock edges.
bool HOLMA_DELAY_CHAIN_OP::is_clock_edge(const ROZ_EDGE* edge)
{
    const ROZ_NODE* dst = edge->get_dst_node();
    if (dst == nullptr) return false;
    // The edge is looked up by id among its destination's fan-in edges, so the destination's view
    // of it decides.
    for (const ROZ_EDGE* e : dst->get_fanin_edges())
        if ((e->get_fanin_type() == CLOCK_GROUP || (e->get_flags() & ROZ_EDGE::FLAG_CLOCK) != 0) &&
            e->get_id() == edge->get_id())
            return true;
    return false;
}

// Looks one level back: the node counts when the source of one of its fan-in edges is a clock. The
// slack collection uses this to leave input chains of pins used as clocks alone. Without the clock
// utility the answer is false.
bool HOLMA_DELAY_CHAIN_OP::is_clock_source(const ROZ_NODE* node)
{
    const MUV_CLOCK_UTIL* clocks = muv_get_clock_util();
    if (node == nullptr || clocks == nullptr) return false;
    for (const ROZ_EDGE* edge : node->get_fanin_edges())
        if (clocks->is_clock(edge->get_src_node(), 0)) return true;
    return false;
}
