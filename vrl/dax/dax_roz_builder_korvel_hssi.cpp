// KORVEL transceivers: the edge from a transceiver PLL's or reference-clock
// divider's reference-clock buffer to the block's internal reference-clock
// node, the breaks around the channels' internal divider registers, and the
// source jitter of the blocks' clock nodes.
#include "vrl/dax/dax_roz_builder_korvel.h"

#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl_roz/roz_jitter_info_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* DAX_RBKH_SOURCE = "vrl/dax/dax_roz_builder_korvel_hssi";
constexpr const char* DAX_RBKH_UNEXPECTED = "Unexpected reference clock connectivity in the HSSI blocks";

// With nothing configured, the connections, the cuts and the jitter are active, the dumps are off,
// and the search for any buffer stays within one tile.
struct DAX_RBKH_SWITCHES {
    bool no_refclk = cfg_is_on("a2t_disable_korvel_hssi_connections_to_refclk", false);
    bool dump_refclk = cfg_is_on("a2t_output_roz_netlist_hssi_refclk_connections", false);
    bool no_cut = cfg_is_on("a2t_disable_korvel_hssi_cut_channel_connections", false);
    bool dump_cut = cfg_is_on("a2t_output_roz_netlist_hssi_cut_channel_connections", false);
    bool no_jitter = cfg_is_on("a2t_disable_korvel_hssi_source_clock_uncertainty", false);
    bool allow_any = cfg_is_on("a2t_korvel_hssi_allow_any_refclk", true);
    bool any_tile = cfg_is_on("a2t_korvel_hssi_allow_any_refclk_different_tile", false);
};

DAX_RBKH_SWITCHES& dax_rbkh_switches()
{
    static DAX_RBKH_SWITCHES switches;
    return switches;
}

int dax_rbkh_type(const KRB_ATOM_NODE* atom) { return static_cast<int>(atom->get_atom_type()); }

bool dax_rbkh_in(int type, const std::vector<int>& types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

// One step of a reference-clock pattern: from a current output on an atom of
// a current type, through the named input (any suitable one when empty),
// to the driver output on an atom of a driver type.
struct DAX_KORVEL_REFCLK_RULE {
    std::vector<int> m_driver_types;
    std::string m_port;
    std::vector<int> m_current_types;
};
using DAX_KORVEL_REFCLK_PATTERN = std::vector<DAX_KORVEL_REFCLK_RULE>;

namespace {

// The failures are kept apart because find_hssi_refclk_path lets only DAX_RBKH_NO_INPUT, met in
// the first pattern, open the way to the any-buffer fallback. A wrong atom type or driver just
// ends the pattern.
enum DAX_RBKH_RULE_RESULT { DAX_RBKH_APPLIED, DAX_RBKH_BAD_TYPE, DAX_RBKH_NO_INPUT, DAX_RBKH_BAD_DRIVER };

// The current output is both input and result: it moves to the driver only when the whole rule
// holds, so after a failure the caller still has the output where the rule stopped.
DAX_RBKH_RULE_RESULT dax_rbkh_apply(const DAX_KORVEL_REFCLK_RULE& rule, KRB_ATOM_OTERM*& current)
{
    const KRB_ATOM_NODE* atom = current->get_node();
    if (!dax_rbkh_in(dax_rbkh_type(atom), rule.m_current_types)) return DAX_RBKH_BAD_TYPE;
    const KRB_ATOM_ITERM* input = nullptr;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        // A named port is accepted here even when nothing drives it, so an undriven one ends as
        // DAX_RBKH_BAD_DRIVER below, while an absent one ends as DAX_RBKH_NO_INPUT.
        if (!rule.m_port.empty()) {
            if (krb_get_wysiwyg_port_name(iterm) == rule.m_port) {
                input = iterm;
                break;
            }
            continue;
        }
        if (!iterm->is_connected() || iterm->is_vcc_or_gnd()) continue;
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (source != nullptr && dax_oterm_is_connected(source) &&
            dax_rbkh_in(dax_rbkh_type(source->get_node()), rule.m_driver_types)) {
            input = iterm;
            break;
        }
    }
    if (input == nullptr) return DAX_RBKH_NO_INPUT;
    KRB_ATOM_OTERM* driver = input->get_source(KRB_TRAVERSE::HIERARCHICAL);
    if (driver == nullptr || !dax_rbkh_in(dax_rbkh_type(driver->get_node()), rule.m_driver_types))
        return DAX_RBKH_BAD_DRIVER;
    current = driver;
    return DAX_RBKH_APPLIED;
}

std::vector<DAX_KORVEL_REFCLK_PATTERN> dax_rbkh_patterns(int block_type)
{
    // The driver types of one rule are the current types of the next. For block type 657 the walk
    // goes 656 or 718, 658, 736 or 748, 460 and leaves four outputs in the path; the alternative
    // turns off at 658 to 659 and leaves three.
    const DAX_KORVEL_REFCLK_RULE to_selector{{658}, "REFCLKIND", {656, 718}};
    const DAX_KORVEL_REFCLK_RULE to_input{{736, 748}, "", {658}};
    const DAX_KORVEL_REFCLK_RULE to_pin{{460}, "REFCLK_INP", {736, 748}};
    const DAX_KORVEL_REFCLK_RULE to_core{{659}, "CORE_REFCLK", {658}};
    if (block_type == 657) return {{to_selector, to_input, to_pin}, {to_selector, to_core}};
    return {{to_pin}};
}

// The fan-in edges of a node: those of `type`, or by default of type 2 at a
// register-like node; every fan-in edge of a node that is not register-like.
std::vector<ROZ_EDGE*> dax_rbkh_fanin(const ROZ_NODE* node, int type = -1)
{
    // The type filter applies only to register-like nodes. For another node the argument is
    // ignored, so the calls with type 3 in get_hssi_refclk_node, made while the node is not
    // register-like, count every fan-in edge.
    if (!node->is_register_like()) return node->get_fanin_edges();
    if (type < 0) type = 2;
    std::vector<ROZ_EDGE*> edges;
    for (ROZ_EDGE* edge : node->get_fanin_edges())
        if (edge->get_fanin_type() == type) edges.push_back(edge);
    return edges;
}

// ORing in bit 0 leaves the other flag bits as they were, and a second break changes nothing.
void dax_rbkh_break(ROZ_EDGE* edge) { edge->set_flags(edge->get_flags() | 1u); }

} // namespace

// Returns the atom of the first fan-out found on a connected PLLCOUT. Null means that no such
// output drives anything, which update_korvel_hssi_connections_to_refclk takes as nothing to do.
KRB_ATOM_NODE* dax_korvel_fpll_pllcout_fanout(const KRB_ATOM_NODE* atom)
{
    const int type = dax_rbkh_type(atom);
    if (type != 656 && type != 718)
        DAX_INTERNAL_ERROR("atom_type == KRB_ATOM_KORVEL_CMU_FPLL_ENUM || atom_type == KRB_ATOM_KORVEL_HSSI_CR2_CMU_FPLL_ENUM",
                           DAX_RBKH_SOURCE);
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        if (!dax_oterm_is_connected(oterm) || krb_get_wysiwyg_port_name(oterm) != "PLLCOUT") continue;
        const KRB_ATOM_ITERM* first = oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
        if (first != nullptr && first->get_node() != nullptr) return first->get_node();
    }
    return nullptr;
}

// Accepts type 657 alone and raises an internal error for others, so both callers test the type
// first and rely on the short circuit of &&.
bool dax_korvel_has_connected_pllcout(const KRB_ATOM_NODE* atom)
{
    if (dax_rbkh_type(atom) != 657)
        DAX_INTERNAL_ERROR("atom_type == KRB_ATOM_KORVEL_CMU_FPLL_PLD_ADAPT_ENUM", DAX_RBKH_SOURCE);
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (dax_oterm_is_connected(oterm) && krb_get_wysiwyg_port_name(oterm) == "PLLCOUT") return true;
    return false;
}

KRB_ATOM_OTERM* find_any_refclk_buffer(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom)
{
    // The index is required even when any tile is allowed, so the starting atom must have one in
    // either case.
    const int tile = dax_get_atom_bcm_instance_index(atom);
    if (tile == -1) DAX_INTERNAL_ERROR("dst_id != -1", DAX_RBKH_SOURCE);
    const bool any_tile = dax_rbkh_switches().any_tile;
    if (builder->get_atom_netlist() != nullptr) {
        // The first suitable atom in netlist order wins. What comes back is the output that drives
        // the buffer's REFCLK_INP, not the buffer's own output, so it takes the place that the
        // to_pin rule would have reached.
        for (const KRB_ATOM_NODE* candidate : KRB_ATOM_NODE_RANGE(builder->get_atom_netlist(), KRB_TRAVERSE::HIERARCHICAL)) {
            const int type = dax_rbkh_type(candidate);
            if (type != 748 && type != 736) continue;
            if (!any_tile && dax_get_atom_bcm_instance_index(candidate) != tile) continue;
            for (const KRB_ATOM_ITERM* iterm : candidate->iterms()) {
                if (krb_get_wysiwyg_port_name(iterm) != "REFCLK_INP") continue;
                KRB_ATOM_OTERM* driver = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
                if (driver != nullptr) return driver;
                break;
            }
        }
    }
    DAX_INTERNAL_ERROR("buffer_oterm", DAX_RBKH_SOURCE);
}

// Returns the block's own clock input and fills the path from the block outward: the first entry
// drives that input, the last is the reference-clock source. Callers rely on the last entry, and
// failure raises an error instead of returning null.
KRB_ATOM_ITERM* find_hssi_refclk_path(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* block,
                                      std::vector<KRB_ATOM_OTERM*>& path)
{
    const int type = dax_rbkh_type(block);
    if (type != 749 && type != 657)
        DAX_INTERNAL_ERROR("(atom_type == KRB_ATOM_KORVEL_HSSI_CR_REFCLK_DIVIDER_PLD_ADAPT_ENUM) || "
                           "(atom_type == KRB_ATOM_KORVEL_CMU_FPLL_PLD_ADAPT_ENUM)",
                           DAX_RBKH_SOURCE);
    const char* wanted = type == 657 ? "INT_PLLCOUT" : "INT_REFCLK_C";
    KRB_ATOM_ITERM* input = nullptr;
    for (KRB_ATOM_ITERM* iterm : block->iterms()) {
        if (!iterm->is_connected() || iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) == nullptr) continue;
        if (krb_get_wysiwyg_port_name(iterm) != wanted) continue;
        // The input must also have a timing node, because get_hssi_refclk_node starts from it.
        if (builder->get_netlist()->get_node_for_iterm(iterm) == nullptr) continue;
        input = iterm;
        break;
    }
    if (input == nullptr) DAX_INTERNAL_ERROR(DAX_RBKH_UNEXPECTED, DAX_RBKH_SOURCE);

    const std::vector<DAX_KORVEL_REFCLK_PATTERN> patterns = dax_rbkh_patterns(type);
    KRB_ATOM_NODE* fallback_atom = nullptr;
    // Each pattern starts afresh from the block input with an emptied path, so a failed attempt
    // leaves nothing behind for the next.
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        path.clear();
        KRB_ATOM_OTERM* current = input->get_source(KRB_TRAVERSE::HIERARCHICAL);
        path.push_back(current);
        bool applied = true;
        for (const DAX_KORVEL_REFCLK_RULE& rule : patterns[p]) {
            KRB_ATOM_NODE* at = current->get_node();
            const DAX_RBKH_RULE_RESULT result = dax_rbkh_apply(rule, current);
            if (result == DAX_RBKH_APPLIED) {
                path.push_back(current);
                continue;
            }
            // Only a missing input in the first pattern counts. A 658 atom with no input from a
            // 736 or 748 atom is such a case; if a 659 atom drives its CORE_REFCLK, the second
            // pattern still succeeds and the fallback goes unused.
            if (p == 0 && result == DAX_RBKH_NO_INPUT) fallback_atom = at;
            applied = false;
            break;
        }
        if (applied) return input;
    }
    if (!dax_rbkh_switches().allow_any || fallback_atom == nullptr)
        DAX_INTERNAL_ERROR(DAX_RBKH_UNEXPECTED, DAX_RBKH_SOURCE);
    // The path still holds what the last pattern collected before it failed. For a 658 atom
    // without a usable input that is the PLL output and the 658 output, and the fallback source
    // then becomes the third and last entry.
    path.push_back(find_any_refclk_buffer(builder, fallback_atom));
    return input;
}

// Walks the timing netlist backwards from the input's node and checks at each step that exactly
// one edge fits, since taking the front edge needs a list that is neither empty nor ambiguous.
// Type 749 needs a single step.
ROZ_NODE* get_hssi_refclk_node(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* block, KRB_ATOM_ITERM* iterm)
{
    dax_debug_printf("Getting HSSI refclk node for atom:port %i:%s", block->get_id(),
                     krb_input_port_type_name(static_cast<int>(iterm->get_port_type())).c_str());
    ROZ_NODE* n = builder->get_netlist()->get_node_for_iterm(iterm);
    if (n == nullptr) DAX_INTERNAL_ERROR("iterm_roz_node", DAX_RBKH_SOURCE);
    const auto source = [](const std::vector<ROZ_EDGE*>& edges) { return edges.front()->get_src_node(); };
    const int type = dax_rbkh_type(block);
    if (type == 657) {
        if (dax_rbkh_fanin(n).size() != 1)
            DAX_INTERNAL_ERROR("iterm_roz_node->fanin_edges_size(m_netlist) == 1", DAX_RBKH_SOURCE);
        n = source(dax_rbkh_fanin(n));
        // At most two further edges are followed, so the register may sit one, two or three edges
        // behind the input's node. Its fan-in edge of type 0 then leads to the node whose single
        // edge comes from the internal reference clock.
        for (int step = 0; step < 2 && !n->is_register_like(); ++step) {
            if (dax_rbkh_fanin(n, 3).size() != 1)
                DAX_INTERNAL_ERROR("div_reg_roz_node->fanin_edges_size(m_netlist) == 1", DAX_RBKH_SOURCE);
            n = source(dax_rbkh_fanin(n, 3));
        }
        if (!n->is_register_like()) DAX_INTERNAL_ERROR("div_reg_roz_node->is_reg_or_latch()", DAX_RBKH_SOURCE);
        if (dax_rbkh_fanin(n, 0).size() != 1) DAX_INTERNAL_ERROR("num_edges == 1", DAX_RBKH_SOURCE);
        n = source(dax_rbkh_fanin(n, 0));
        if (dax_rbkh_fanin(n).size() != 1)
            DAX_INTERNAL_ERROR("div_roz_node->fanin_edges_size(m_netlist) == 1", DAX_RBKH_SOURCE);
    } else if (type == 749) {
        if (dax_rbkh_fanin(n).size() != 1)
            DAX_INTERNAL_ERROR("iterm_roz_node->fanin_edges_size(m_netlist) == 1", DAX_RBKH_SOURCE);
    } else {
        DAX_INTERNAL_ERROR("Unsupported atom", DAX_RBKH_SOURCE);
    }
    const std::vector<ROZ_EDGE*> last = dax_rbkh_fanin(n);
    ROZ_NODE* result = last.empty() ? nullptr : last.front()->get_src_node();
    if (result == nullptr) DAX_INTERNAL_ERROR("hssi_refclk_node", DAX_RBKH_SOURCE);
    return result;
}

void update_korvel_hssi_connections_to_refclk(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom, int corner)
{
    const DAX_RBKH_SWITCHES& sw = dax_rbkh_switches();
    if (sw.no_refclk) {
        dax_debug_printf("update_korvel_hssi_connections_to_refclk bypassed");
        return;
    }
    if (atom == nullptr) DAX_INTERNAL_ERROR("hssi_atom != 0", DAX_RBKH_SOURCE);
    if (sw.dump_refclk) builder->dump_netlist("hssi_before_refclk_connection.koj%i", atom->get_id(), corner);
    KRB_ATOM_NODE* block = atom;
    const int type = dax_rbkh_type(atom);
    // A PLL atom is replaced by the block its PLLCOUT drives, while a block passed in directly is
    // used as it is. With nothing on PLLCOUT no edge is added.
    if (type == 656 || type == 718) {
        block = dax_korvel_fpll_pllcout_fanout(atom);
        if (block == nullptr) return;
    }
    if (!(dax_rbkh_type(block) == 657 && !dax_korvel_has_connected_pllcout(block))) {
        std::vector<KRB_ATOM_OTERM*> path;
        KRB_ATOM_ITERM* input = find_hssi_refclk_path(builder, block, path);
        ROZ_NODE* src = path.empty() ? nullptr : builder->get_netlist()->get_node_for_oterm(path.back());
        if (src == nullptr) DAX_INTERNAL_ERROR("output_node", DAX_RBKH_SOURCE);
        ROZ_NODE* dst = get_hssi_refclk_node(builder, block, input);
        if (dst == nullptr) DAX_INTERNAL_ERROR("hssi_node", DAX_RBKH_SOURCE);
        // The edge joins the end of the atom path straight to the block's internal node. No delay
        // is set on it here.
        ROZ_EDGE* edge = builder->get_writer().find_or_create_edge(src, dst, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
        if (edge == nullptr) DAX_INTERNAL_ERROR("new_edge", DAX_RBKH_SOURCE);
    }
    if (sw.dump_refclk) builder->dump_netlist("hssi_after_refclk_connection.koj%i", atom->get_id(), corner);
}

void update_korvel_hssi_channel_connections(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom, int corner)
{
    const DAX_RBKH_SWITCHES& sw = dax_rbkh_switches();
    if (sw.no_cut) return;
    if (atom == nullptr) DAX_INTERNAL_ERROR("hssi_atom != 0", DAX_RBKH_SOURCE);
    if (sw.dump_cut) builder->dump_netlist("hssi_before.koj%i", atom->get_id(), corner);
    std::vector<const char*> names;
    const int type = dax_rbkh_type(atom);
    if (type == 762) {
        names = {"aib_tx_internal_div.reg"};
    } else if (type == 763) {
        names = {"aib_rx_internal_div.reg", "aib_hclk_internal_div.reg"};
    } else {
        char text[512];
        std::snprintf(text, sizeof text, "Unexpected atom %s (atom id %i) in update_korvel_hssi_channel_connections",
                      atom->get_string_hpath().c_str(), atom->get_id());
        DAX_INTERNAL_ERROR(text, DAX_RBKH_SOURCE);
    }
    for (const char* name : names) {
        ROZ_NODE* node = builder->get_writer().find_cell_node(atom, name, DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr);
        // A register that has no node is skipped, so its absence is not an error.
        if (node == nullptr) continue;
        // All fan-out edges are cut, but on the fan-in side only those of type 3: a register with
        // fan-in types 0, 2 and 3 keeps the first two.
        for (ROZ_EDGE* edge : node->get_fanout_edges()) dax_rbkh_break(edge);
        for (ROZ_EDGE* edge : node->get_fanin_edges())
            if (edge->get_fanin_type() == 3) dax_rbkh_break(edge);
    }
    if (sw.dump_cut) builder->dump_netlist("hssi_after.koj%i", atom->get_id(), corner);
}

void add_plova_source_jitter_for_atom(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* atom)
{
    if (dax_rbkh_switches().no_jitter) {
        dax_debug_printf("add_plova_source_jitter_for_atom bypassed");
        return;
    }
    const int type = dax_rbkh_type(atom);
    // Matches the skip in update_korvel_hssi_connections_to_refclk: a block that gets no
    // reference-clock edge gets no jitter either.
    if (type == 657 && !dax_korvel_has_connected_pllcout(atom)) return;
    // Has to come before get_micro_tnodes_dag below, whose result is used without a null check.
    builder->ensure_micro_tnodes_dag();
    ROZ_JITTER_INFO_MANAGER& jitters = builder->get_netlist()->get_jitter_info_manager();
    const char* name = nullptr;
    bool through_refclk = false;
    KRB_ATOM_ITERM* input = nullptr;
    int key = 0;
    std::vector<KRB_ATOM_OTERM*> path;
    switch (type) {
    case 657:
        name = "fpll_ref_clk";
        through_refclk = true;
        input = find_hssi_refclk_path(builder, atom, path);
        // The key follows the atom the path ends on: 460 when the first pattern matched, 659 when
        // the second did. A fallback source on a 460 atom also takes 3264.
        key = dax_rbkh_type(path.back()->get_node()) == 460 ? 3264 : 5591; // FPLL : CORE_REFCLK
        break;
    case 749:
        name = "fpll_ref_clk";
        through_refclk = true;
        input = find_hssi_refclk_path(builder, atom, path);
        key = 4167; // REFCLK
        break;
    case 762:
        name = "aib_rx_clk_source";
        key = 5583; // RX_CHANNEL
        break;
    case 763:
        name = "aib_tx_clk_source";
        key = 5584; // TX_CHANNEL
        break;
    default: DAX_INTERNAL_ERROR("Unsupported atom", DAX_RBKH_SOURCE);
    }
    const auto jitter_key = static_cast<ZEB_MICRO_TNODES_ENUM>(key);
    const auto hfr = static_cast<ZEB_MICRO_TNODES_ENUM>(3259);
    ZEB_DAG_NODE* root = builder->get_micro_tnodes_dag();
    if (!root->data_exists(2, jitter_key, hfr))
        DAX_INTERNAL_ERROR("m_micro_tnodes_dag->data_exists(2, jitter_enum, ZEB_MICRO_TNODES_HFR)", DAX_RBKH_SOURCE);
    const int j = dax_korvel_dag_seconds_to_ps(root->get_data(2, jitter_key, hfr));
    int found = 0;
    ROZ_NODE* node = through_refclk ? get_hssi_refclk_node(builder, atom, input)
                                    : builder->get_writer().find_pll_cell_node(atom, name);
    if (node != nullptr) {
        // A node that already has jitter is left as it is, so reaching it again does not add the
        // amount twice. The integer value is split in halves around zero: 7 ps gives 3 and -3.
        if (jitters.get_jitter_count_for_node(node->get_id()) == 0)
            jitters.add_jitter_for_node(node->get_id(), {3, 1, j / 2, -(j / 2)});
        ++found;
    }
    if (found == 0) DAX_INTERNAL_ERROR("num_nodes_found > 0", DAX_RBKH_SOURCE);
}

// A fresh object reads the configuration again and is copied over the shared one, so references
// taken earlier see the new values too.
void dax_korvel_reload_hssi_switches() { dax_rbkh_switches() = DAX_RBKH_SWITCHES{}; }
