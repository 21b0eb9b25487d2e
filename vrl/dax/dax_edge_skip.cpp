/*
 * Decides, arc by arc, whether an edge of a block's timing graph is dropped.
 * dax_skip_atom_timing_arc runs the rules in a fixed order and stops at the first one that drops
 * the arc; an arc that no rule claims is kept. The rules first gather the atom, its type and the
 * port direction of an end into a small record, and compare those records instead of walking the
 * graph themselves. The arithmetic rule also follows the carry chain through the atom netlist.
 * Shared state is limited to the switches, read at load, and one flag per banner.
 */
#include "vrl/dax/dax_edge_skip.h"

#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "koj_lof/lof_interface.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_debug.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

constexpr const char* DAX_EDGE_SKIP_SOURCE = "vrl/dax/dax_edge_skip_helper";

// Atom type codes the rules test. The logic cell (LUT and adder) and the
// register of the fabric have a code per family: both families' blocks
// reach these rules, and a Korvel LAB left out would keep the arcs from
// one cell's inputs through the unused adders beside it into the next
// chain's carry output.
constexpr int DAX_ES_LCELL = 430;
constexpr int DAX_ES_FF = 431;
constexpr int DAX_ES_KORVEL_LCELL = 462;
constexpr int DAX_ES_KORVEL_FF = 463;
// The rules test atom types through this helper and the next one, so that both codes of a kind are
// treated alike. A comparison with a single code would leave the other family's cells out of a
// rule.
bool dax_es_is_lcell(int type) { return type == DAX_ES_LCELL || type == DAX_ES_KORVEL_LCELL; }
bool dax_es_is_ff(int type) { return type == DAX_ES_FF || type == DAX_ES_KORVEL_FF; }
constexpr int DAX_ES_LUTRAM = 432;
constexpr int DAX_ES_CLKBUF = 434;
constexpr int DAX_ES_CDR_PLL = 892;
// Port type codes.
constexpr int DAX_ES_IN_CARRY = 2;
constexpr int DAX_ES_IN_DATA = 20;
constexpr int DAX_ES_IN_CLOCK0 = 35;
constexpr int DAX_ES_IN_PORT_A_ADDRESS = 109;
constexpr int DAX_ES_IN_PMA_CLOCK = 18564;
constexpr int DAX_ES_OUT_CARRY = 0;
constexpr int DAX_ES_OUT_SUM = 8;
constexpr int DAX_ES_OUT_COMB = 9;
constexpr int DAX_ES_OUT_PORT_B_DATA = 42;
// The CDR PLL's attribute that says its feedback arcs are false.
constexpr int DAX_ES_CDR_FEEDBACK_ATTRIBUTE = 12528;

// The fallback values match the member initialisers of DAX_EDGE_SKIP_SWITCHES; keep the two in
// step. Only the clock-arc cut and the message dump are off by default.
DAX_EDGE_SKIP_SWITCHES dax_es_read_switches()
{
    DAX_EDGE_SKIP_SWITCHES s;
    s.cut_lutmask_ignorant_arcs = cfg_is_on("a2t_mz_cut_lutmask_ignorant_arcs", true);
    s.cut_false_arith_arcs = cfg_is_on("a2t_mz_cut_false_arith_arcs", true);
    s.cut_false_pma_tx_pma_clk_arcs = cfg_is_on("a2t_mz_cut_false_pma_tx_pma_clk_arcs", true);
    s.cut_false_cdr_feedback_arcs = cfg_is_on("a2t_mz_cut_false_cdr_feedback_arcs", true);
    s.cut_false_clock_arcs = cfg_is_on("a2t_mz_cut_false_clock_arcs", false);
    s.dump_bcm_supported_atom_messages = cfg_is_on("a2t_dump_bcm_supported_atom_messages", false);
    return s;
}

// Kept as one object that a reload overwrites in place, so a reference from dax_edge_skip_switches
// stays valid.
DAX_EDGE_SKIP_SWITCHES dax_es_switches = dax_es_read_switches();

// Once-per-process banners, one flag each.
enum DAX_ES_BANNER : int {
    DAX_ES_BANNER_ARITH = 0,
    DAX_ES_BANNER_LUT_INI,
    DAX_ES_BANNER_LUT,
    DAX_ES_BANNER_LUTRAM_ADDRESS,
    DAX_ES_BANNER_LUTRAM_CLOCK,
    // Sizes the flag array, so new banners go before it.
    DAX_ES_BANNER_COUNT
};
std::atomic<bool> dax_es_banner_done[DAX_ES_BANNER_COUNT];

void dax_es_banner(DAX_ES_BANNER which, int line, int case_number, const char* description)
{
    // The exchange sets the flag and returns its old value in one step. If several threads arrive
    // together, just one sees false and posts the warning.
    if (dax_es_banner_done[which].exchange(true)) return;
    gen_hack_warning(DAX_EDGE_SKIP_SOURCE, line, "the timing team", case_number, description);
}

// What the rules read of one end of the edge.
struct DAX_ES_END {
    const DAX_ATOM_TIMING_NODE* node = nullptr;
    const KRB_ATOM_NODE* atom = nullptr;
    // The id and type stay -1 for a node without an atom, which matches none of the type codes
    // tested below.
    int atom_id = -1;
    int atom_type = -1;
    int direction = KEVO_PORT_DIRECTION_INTERNAL;
    bool is_input() const { return direction == KEVO_PORT_DIRECTION_INPUT; }
    bool is_output() const { return direction == KEVO_PORT_DIRECTION_OUTPUT; }
    // Port type of the terminal; -1 for a node without one.
    int iterm_type() const
    {
        // The terminal is asked for only when the direction fits, so an output or internal node
        // answers -1 here. Zero could not serve as "no port", because it is the code of the carry
        // output.
        const KRB_ATOM_ITERM* t = is_input() ? node->get_iterm() : nullptr;
        return t != nullptr ? static_cast<int>(t->get_port_type()) : -1;
    }
    int oterm_type() const
    {
        const KRB_ATOM_OTERM* t = is_output() ? node->get_oterm() : nullptr;
        return t != nullptr ? static_cast<int>(t->get_port_type()) : -1;
    }
};

// The record points into the graph, so it is valid only while the graph and its nodes stay in
// place.
DAX_ES_END dax_es_end(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t index)
{
    DAX_ES_END end;
    end.node = &graph.node(index);
    end.direction = end.node->get_direction();
    if (end.node->has_object()) {
        end.atom = end.node->get_atom();
        if (end.atom != nullptr) {
            end.atom_id = end.atom->get_id();
            end.atom_type = static_cast<int>(end.atom->get_atom_type());
        }
    }
    return end;
}

// Compares ids, not pointers. Two ends without an atom both carry -1 and count as the same atom,
// while an end with an atom differs from one without.
bool dax_es_different_atoms(const DAX_ES_END& a, const DAX_ES_END& b) { return a.atom_id != b.atom_id; }

std::string dax_es_bcm_port_name(std::int64_t bcm_port_id)
{
    // A negative id means the node has no such port. The name is then empty, as it is when no
    // bundle or device is loaded, and the message is still printed.
    if (bcm_port_id < 0) return std::string();
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    const WAPL_DEVICE* device = bundle != nullptr ? bundle->get_device() : nullptr;
    return device != nullptr ? device->get_port_name(static_cast<std::uint64_t>(bcm_port_id)) : std::string();
}

std::string dax_es_clkbuf_text(const char* head, const char* separator, const DAX_ES_END& s, const DAX_ES_END& d)
{
    // Longer text is cut to fit the buffer, so very long port names shorten the message but cannot
    // overrun it.
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, "%sFrom %s (atom %d ihc %lld (%s)) %sTo %s (atom %d ihc %lld (%s))", head,
                  s.node->m_port_name.c_str(), s.atom_id, static_cast<long long>(s.node->m_bcm_port_id),
                  dax_es_bcm_port_name(s.node->m_bcm_port_id).c_str(), separator, d.node->m_port_name.c_str(),
                  d.atom_id, static_cast<long long>(d.node->m_bcm_port_id),
                  dax_es_bcm_port_name(d.node->m_bcm_port_id).c_str());
    return buffer;
}

// The types go in fixed groups: 909 pairs with 876 or 908, and 907 with 877 or 910. A mixed pair
// such as 909 to 877 is kept, and so is an arc whose source is not the PMA clock input.
bool dax_es_is_false_pma_clock_arc(const DAX_ES_END& s, const DAX_ES_END& d)
{
    if (!s.is_input() || !d.is_output() || s.iterm_type() != DAX_ES_IN_PMA_CLOCK) return false;
    if (s.atom_type == 909) return d.atom_type == 876 || d.atom_type == 908;
    if (s.atom_type == 907) return d.atom_type == 877 || d.atom_type == 910;
    return false;
}

bool dax_es_is_false_cdr_feedback_end(const DAX_ES_END& end)
{
    if (end.atom == nullptr) return false;
    const std::string& name = end.node->m_port_name;
    // The three names accepted at the end share this prefix, so the test loses nothing and spares
    // most other nodes the attribute lookup.
    if (dax_compare_with_cmu_prefix(name.c_str()) != 0) return false;
    // On this atom type the name alone is not enough: the attribute must be readable and equal to
    // 1. With "cmu_pfd_dn" and the attribute at 0 the arc is kept, while the same name on another
    // atom type is accepted without the lookup.
    if (end.atom_type == DAX_ES_CDR_PLL) {
        const LOF_INTERFACE* lof = lof_current_interface();
        int value = 0;
        if (lof == nullptr ||
            !lof->get_enum_data(end.atom, static_cast<LOF_ENUM_DATA_ENUM>(DAX_ES_CDR_FEEDBACK_ATTRIBUTE), &value) ||
            value != 1)
            return false;
    }
    return name == "cmu_pfd_fbclk" || name == "cmu_cp_dnpfd" || name == "cmu_pfd_dn";
}

} // namespace

int dax_compare_with_cmu_prefix(const char* name)
{
    const int order = std::strncmp(name != nullptr ? name : "", "cmu_", 4);
    // strncmp promises only the sign of its result, so it is reduced to -1, 0 or 1. For "cmu" the
    // terminating zero is compared with the underscore, which gives -1; "cmv" gives 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

const DAX_EDGE_SKIP_SWITCHES& dax_edge_skip_switches() { return dax_es_switches; }

void dax_edge_skip_reload_for_test()
{
    dax_es_switches = dax_es_read_switches();
    // Without this a second test in the same process would never see a banner again.
    for (auto& done : dax_es_banner_done) done.store(false);
}

// An arc from an input of one logic cell to another cell is real only if the carry can travel from
// the first to the second. With a chain A to B to C, an arc from A to C is kept, because walking
// up from C meets B and then A. An arc from C to A is false, because A has no carry source to
// follow.
bool dax_is_false_arith_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst)
{
    const DAX_ES_END s = dax_es_end(graph, src);
    const DAX_ES_END d = dax_es_end(graph, dst);
    if (!s.is_input() || !dax_es_different_atoms(s, d)) return false;
    if (!dax_es_is_lcell(s.atom_type) || !dax_es_is_lcell(d.atom_type)) return false;
    // Walk up the carry chain from the destination; a chain that loops back
    // on itself ends where it meets an atom it has seen.
    std::unordered_set<const KRB_ATOM_NODE*> seen{d.atom};
    const KRB_ATOM_NODE* current = d.atom;
    for (;;) {
        const KRB_ATOM_ITERM* carry = current->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DAX_ES_IN_CARRY));
        const KRB_ATOM_OTERM* source = carry != nullptr ? carry->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        const KRB_ATOM_NODE* up = source != nullptr ? source->get_node() : nullptr;
        // The top of the chain was reached without meeting the source cell, so the arc is false. A
        // destination without a carry input ends here on the first pass.
        if (up == nullptr) break;
        if (up == s.atom) return false;
        // Each further pass adds an atom not seen before, which bounds the walk. The destination
        // is in the set from the start, so a ring that leads back to it also stops.
        if (!seen.insert(up).second) break;
        current = up;
    }
    return true;
}

bool dax_is_lutmask_ignorant_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst,
                                 VIRSK_PORT_ID carry_in_port_id)
{
    const DAX_ES_END s = dax_es_end(graph, src);
    const DAX_ES_END d = dax_es_end(graph, dst);
    // Posted on the first call whether or not that arc is then dropped.
    dax_es_banner(DAX_ES_BANNER_LUT, 415, 91956, "don't cut LUT edges in a2t");
    if (!dax_es_different_atoms(s, d)) return false;
    bool drop = false;
    if (dax_es_is_lcell(d.atom_type) && d.is_output()) {
        const int out_type = d.oterm_type();
        // The combinational output depends on its own cell only, so an arc to it from any other
        // atom goes. An arc from a register to any output of the cell goes too, since a register
        // reaches the cell through its inputs.
        if (out_type == DAX_ES_OUT_COMB || dax_es_is_ff(s.atom_type)) {
            drop = true;
        } else if (out_type == DAX_ES_OUT_SUM && s.is_input() && s.atom != nullptr) {
            const KRB_ATOM_OTERM* carry_out =
                d.atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(DAX_ES_OUT_CARRY));
            const KRB_ATOM_ITERM* carry_in =
                s.atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DAX_ES_IN_CARRY));
            // The source cell takes its carry from the destination, so it sits after it in the
            // chain and its inputs cannot affect the destination's sum. In a chain A to B, an arc
            // from an input of B to the sum of A is dropped, while one from A to the sum of B is
            // kept.
            if (carry_out != nullptr && carry_in != nullptr) drop = carry_in->get_source() == carry_out;
        }
    } else if (dax_es_is_lcell(d.atom_type)) {
        // A register output that feeds an ordinary input of the cell is a real connection and is
        // kept. Dropped are arcs that start at a register's input, and arcs from a register into
        // the block's carry input.
        drop = dax_es_is_ff(s.atom_type) &&
               (s.is_input() || (d.is_input() && d.node->m_virsk_port_id == carry_in_port_id));
    } else if (dax_es_is_ff(d.atom_type)) {
        // Input to input between a register and another atom is dropped; an arc from an output
        // into the register's input is kept.
        drop = s.is_input() && d.is_input();
    }
    if (drop && dax_es_switches.dump_bcm_supported_atom_messages) {
        dax_debug_printf("Cutting LAB/MLAB LUT path %s~%s -> %s~%s",
                         s.atom != nullptr ? s.atom->get_string_hpath().c_str() : "", s.node->m_port_name.c_str(),
                         d.atom != nullptr ? d.atom->get_string_hpath().c_str() : "", d.node->m_port_name.c_str());
    }
    return drop;
}

bool dax_is_invalid_lutram_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst,
                               const DAX_ATOM_TIMING_ARC& arc)
{
    const DAX_ES_END s = dax_es_end(graph, src);
    const DAX_ES_END d = dax_es_end(graph, dst);
    // Both LUTRAM cases end at the port B data output, so other arcs leave here before anything is
    // printed.
    if (!s.is_input() || !d.is_output() || d.oterm_type() != DAX_ES_OUT_PORT_B_DATA) return false;
    const int in_type = s.iterm_type();
    if (in_type == DAX_ES_IN_PORT_A_ADDRESS) {
        dax_debug_printf("Invalid LUTRAM arc %s (DB_PORT_A_ADDRESS) -> %s (DB_PORT_B_DATA_OUT) in ATOM_ID=%d",
                         s.node->m_port_name.c_str(), d.node->m_port_name.c_str(), d.atom_id);
        dax_es_banner(DAX_ES_BANNER_LUTRAM_ADDRESS, 556, 115544, "Cutting invalid LUTRAM arcs");
        return true;
    }
    // The arc type matters for the clock but not for the address: a clock-related arc from the
    // clock to the data is kept, and any other type between the same two ports is dropped.
    if (in_type == DAX_ES_IN_CLOCK0 && !kevo_edge_type_is_clock_related(arc.get_type())) {
        dax_debug_printf("Invalid LUTRAM arc %s (DB_CLOCK0) -> %s (DB_PORT_B_DATA_OUT) in ATOM_ID=%d",
                         s.node->m_port_name.c_str(), d.node->m_port_name.c_str(), d.atom_id);
        dax_es_banner(DAX_ES_BANNER_LUTRAM_CLOCK, 564, 135097, "Cutting invalid LUTRAM arcs");
        return true;
    }
    return false;
}

// Makes no test of its own. The caller must already know that the two ends belong to different
// atoms.
void dax_check_clkbuf_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst)
{
    const DAX_ES_END s = dax_es_end(graph, src);
    const DAX_ES_END d = dax_es_end(graph, dst);
    const std::string text = dax_es_clkbuf_text("Found clkbuf arcs between different atoms:\n", "\n", s, d);
    DAX_INTERNAL_ERROR(text.c_str(), DAX_EDGE_SKIP_SOURCE);
}

bool dax_skip_clkbuf_arc(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst)
{
    const DAX_ES_END s = dax_es_end(graph, src);
    const DAX_ES_END d = dax_es_end(graph, dst);
    if (!dax_es_different_atoms(s, d) || !s.is_input() || !d.is_output()) return false;
    // With the switch off, the internal error ends the matter here. The debug line and the true
    // answer below are reached only with the switch on.
    if (!dax_es_switches.cut_false_clock_arcs) dax_check_clkbuf_arc(graph, src, dst);
    const std::string text = dax_es_clkbuf_text("Skipping clkbuf arcs between different atoms: ", "", s, d);
    dax_debug_printf("%s", text.c_str());
    return true;
}

void dax_report_comb_self_edge(const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t node)
{
    const DAX_ES_END n = dax_es_end(graph, node);
    const std::string type_name =
        n.atom != nullptr ? KIP_TRANSLATOR::get_debug_string_name(n.atom->get_atom_type()) : std::string("(none)");
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, " ATOM Type: %s (atom id %d) with node %s has a combinational edge to itself",
                  type_name.c_str(), n.atom_id, n.node->m_port_name.c_str());
    DAX_INTERNAL_ERROR(buffer, DAX_EDGE_SKIP_SOURCE);
}

bool dax_skip_atom_timing_arc(const KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src,
                              std::int32_t dst, const DAX_ATOM_TIMING_ARC& arc, VIRSK_PORT_ID carry_in_port_id,
                              bool clock_related)
{
    // This is the type of the atom passed in. Without an atom it is -1, which turns off the rules
    // selected by type; the PMA and CDR rules still run, as they read the types from the ends of
    // the arc.
    const int type = atom != nullptr ? static_cast<int>(atom->get_atom_type()) : -1;
    const int arc_type = arc.get_type();
    const bool self_feeding = kevo_edge_type_is_self_feeding_constraint(arc_type);

    if (dax_es_switches.cut_false_arith_arcs && dax_es_is_lcell(type)) {
        dax_es_banner(DAX_ES_BANNER_ARITH, 66, 113085, "Disable ini to cut arithmetic edges in a2t");
        if (dax_is_false_arith_arc(graph, src, dst)) return true;
    }
    if (dax_es_switches.cut_lutmask_ignorant_arcs && (dax_es_is_lcell(type) || dax_es_is_ff(type))) {
        dax_es_banner(DAX_ES_BANNER_LUT_INI, 78, 91956, "Disable ini to cut LUT edges in a2t");
        if (dax_is_lutmask_ignorant_arc(graph, src, dst, carry_in_port_id)) return true;
    }
    if (type == DAX_ES_CLKBUF && dax_skip_clkbuf_arc(graph, src, dst)) return true;
    // The cell and clock-buffer rules above need two different atoms, so none of them can swallow
    // a self loop before it gets here. A clock-related self loop is allowed and goes on to the
    // rules below.
    if (!clock_related && src == dst) dax_report_comb_self_edge(graph, src);
    // These types lose each self-feeding constraint arc, whatever port it starts from. Type 787
    // loses only those that start at a data input.
    if (type == 427 || type == 460 || type == 790 || type == 914) {
        if (self_feeding) return true;
    } else if (type == 787) {
        const DAX_ES_END s = dax_es_end(graph, src);
        if (self_feeding && s.is_input() && s.iterm_type() == DAX_ES_IN_DATA) return true;
    }
    if (type == DAX_ES_LUTRAM && dax_is_invalid_lutram_arc(graph, src, dst, arc)) return true;
    if (dax_es_switches.cut_false_pma_tx_pma_clk_arcs &&
        dax_es_is_false_pma_clock_arc(dax_es_end(graph, src), dax_es_end(graph, dst)))
        return true;
    // One matching end is enough, so arcs into and out of a feedback node are both cut.
    if (dax_es_switches.cut_false_cdr_feedback_arcs &&
        (dax_es_is_false_cdr_feedback_end(dax_es_end(graph, src)) ||
         dax_es_is_false_cdr_feedback_end(dax_es_end(graph, dst))))
        return true;
    return false;
}
