// PLL clock constraints on the timing nodes of PLL outputs, and the min/max
// spread of register clock paths in core blocks (power-supply-induced
// jitter).
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Turns PLL clock constraints into clock records kept in the netlist under the node by which each
// clock leaves, and puts a 0.5% min/max spread on the paths that clock registers. For each
// constraint, apply_clock_constraints resolves the output node and the reference edge, notes the
// output terminal in m_clock_out_oterms and then calls add_pll_clock_info, which reads that note
// back to add phase and time delay; the note has to come first. The spread pass walks back from
// the registers once, gathering cell edges and routing hops, and then writes spreads for one
// corner after another.
constexpr const char* DAX_RBPLL_SOURCE = "vrl/dax/dax_roz_builder_pll";
// As a 32-bit int this is -2147483647, one above the smallest int. add_pll_clock_info compares a
// PLL's time delay with it before the value is stored.
constexpr int DAX_RBPLL_ILLEGAL = static_cast<int>(0x80000001u);
constexpr int DAX_RBPLL_UNUSED_OUTPUT_USAGE = 4142;

__attribute__((format(printf, 1, 2))) std::string dax_rbpll_format(const char* format, ...)
{
    // The text is formatted twice, first to measure and then to write. The measuring call uses up
    // args, so the second call needs its own copy, taken before the first one runs.
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // vsnprintf also writes a terminating zero, so the string is one character longer while it is
    // filled and is cut back afterwards. For "a%d" with 10 the size is 3, the buffer 4 and the
    // result 3 characters. An empty or failed format gives an empty string.
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(size));
    }
    va_end(again);
    return text;
}

std::string dax_rbpll_hpath(const KRB_ATOM_NODE* atom)
{
    // A null atom gives an empty path, so the error texts below can be built even when a terminal
    // has no node.
    return atom == nullptr ? std::string() : atom->get_string_hpath();
}

std::string dax_rbpll_port_name(const KRB_ATOM_OTERM* oterm)
{
    // The atom maps its own port type to the output type that the name table is asked for. A
    // terminal without an atom has no such mapping and is named by its raw type.
    const KRB_ATOM_NODE* atom = oterm->get_node();
    const int type = static_cast<int>(oterm->get_port_type());
    return krb_output_port_type_name(atom != nullptr ? atom->get_wysiwyg_output_type(type) : type);
}

std::string dax_rbpll_port_name(const KRB_ATOM_ITERM* iterm)
{
    const KRB_ATOM_NODE* atom = iterm->get_node();
    const int type = static_cast<int>(iterm->get_port_type());
    return krb_input_port_type_name(atom != nullptr ? atom->get_wysiwyg_input_type(type) : type);
}

int dax_rbpll_index(const KRB_ATOM_OTERM* oterm) { return static_cast<int>(oterm->get_literal_index()); }
int dax_rbpll_index(const KRB_ATOM_ITERM* iterm) { return static_cast<int>(iterm->get_literal_index()); }

// "atom:port[index]" of an output or input terminal.
template <typename TERM>
std::string dax_rbpll_display_name(const TERM* term)
{
    return dax_rbpll_hpath(term->get_node()) + ":" + dax_rbpll_port_name(term) + "[" +
           std::to_string(dax_rbpll_index(term)) + "]";
}

// The terminal's node; a terminal without one is an internal error.
template <typename TERM>
ROZ_NODE* dax_rbpll_required_term_node(const TERM* term, ROZ_NODE* node)
{
    // There is no return after the error, so callers rely on DAX_INTERNAL_ERROR not coming back
    // and use the result without a null check.
    if (node != nullptr) return node;
    const KRB_ATOM_NODE* atom = term->get_node();
    DAX_INTERNAL_ERROR(dax_rbpll_format("ROZ node not found for koj%d %s:%s[%d]", atom != nullptr ? atom->get_id() : -1,
                                        dax_rbpll_hpath(atom).c_str(), dax_rbpll_port_name(term).c_str(),
                                        dax_rbpll_index(term)),
                       DAX_RBPLL_SOURCE);
}

bool dax_rbpll_has_usage(const KRB_ATOM_OTERM* oterm, int usage)
{
    return std::find(oterm->begin_usage(), oterm->end_usage(), usage) != oterm->end_usage();
}

// The first fan-in edge of the node's group: data inputs of a register-like
// node, any input otherwise.
ROZ_EDGE* dax_rbpll_first_fanin(const ROZ_NODE* node)
{
    // The order of the fan-in list decides which edge is returned. A register-like node with no
    // fan-in of type 2 gives null even if it has other inputs, and the caller reports that as a
    // missing edge.
    for (ROZ_EDGE* edge : node->get_fanin_edges()) {
        if (!node->is_register_like() || edge->get_fanin_type() == 2) return edge;
    }
    return nullptr;
}

} // namespace

void DAX_ROZ_BUILDER::apply_clock_constraints(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    // Constraints are written in build passes only. add_pll_clock_info treats a call in update
    // mode as an internal error, so this return has to come before any work.
    if (update_roz_only()) return;
    // The dump is taken before any constraint is applied, and it needs at least one corner because
    // it reads corner 0.
    if (cfg_is_on("a2t_dump_pre_morek_netlist", false) && !m_corners.empty()) {
        const int mode = cfg_is_on("a2t_dump_pre_morek_netlist_use_node_names", false) ? 26 : 10;
        m_netlist->dump_sequential_netlist("pre_morek", get_internal_corner(0), mode);
    }

    // Constraints are generated from atom ids, and null entries are dropped here because their id
    // cannot be read.
    std::vector<int> ids;
    ids.reserve(atoms.size());
    for (const KRB_ATOM_NODE* atom : atoms)
        if (atom != nullptr) ids.push_back(atom->get_id());
    std::vector<MOREK_CLOCK_INFO> constraints;
    m_clk_constraint_gen.generate_clk_constraints(ids, constraints);
    // Records marked outdated may belong to PLLs that are not among the given atoms. Their
    // constraints are asked for through the same vector and so take the same path through the loop
    // below.
    ROZ_PLL_CLOCK_INFO_MANAGER& store = m_netlist->get_pll_clock_info_manager();
    if (store.has_outdated_pll_clk_info())
        m_clk_constraint_gen.generate_clk_constraints(store.get_and_clear_atoms_for_each_outdated_pll_clk_info(),
                                                      constraints);

    for (const MOREK_CLOCK_INFO& constraint : constraints) {
        dax_debug_printf("Applying clock constraint: %s", constraint.msg_vdebug_print().c_str());
        if (constraint.m_pll_atom == nullptr) DAX_INTERNAL_ERROR("pll_atom", DAX_RBPLL_SOURCE);
        // Timing asked for before placement: an unplaced PLL may have no
        // node for its clock output yet, and its clock then waits for the
        // placement.
        const auto waits_for_placement = [&] {
            // True means the constraint is to be skipped for now. It is asked only after the node
            // lookup has failed, so an unplaced PLL whose node already exists gets its clock at
            // once, while a placed PLL without a node goes on to the error handling.
            if (constraint.m_pll_atom->is_placed()) return false;
            dax_debug_printf("PLL %s is not placed: its clock constraint waits for placement",
                             constraint.m_pll_atom->get_string_hpath().c_str());
            return true;
        };

        // The node the PLL clock leaves by.
        ROZ_NODE* clk_out = nullptr;
        // Set only when the clock leaves by an output terminal. It stays null for input terminals
        // and for nodes found by name, and such clocks get no note in m_clock_out_oterms from this
        // constraint.
        const KRB_ATOM_OTERM* clk_out_oterm = nullptr;
        // The output is looked for in a fixed order: an output terminal, then an input terminal,
        // then a node of m_clk_out_atom found by its synthesized name.
        if (constraint.m_clk_out_oterm != nullptr || constraint.m_clk_out_iterm != nullptr) {
            std::string kind;
            std::string term_name;
            if (constraint.m_clk_out_oterm != nullptr) {
                clk_out = m_netlist->get_node_for_oterm(constraint.m_clk_out_oterm);
                clk_out_oterm = constraint.m_clk_out_oterm;
                kind = "oterm";
                term_name = dax_rbpll_display_name(constraint.m_clk_out_oterm);
            } else {
                clk_out = m_netlist->get_node_for_iterm(constraint.m_clk_out_iterm);
                kind = "iterm";
                term_name = dax_rbpll_display_name(constraint.m_clk_out_iterm);
            }
            // The placement test comes before the missing-node error. In the other order, timing
            // asked for before placement would stop on a node that may still be made.
            if (clk_out == nullptr && waits_for_placement()) continue;
            if (clk_out == nullptr) {
                const std::string text =
                    dax_rbpll_format("Cannot generate clock constraint since ROZ node is missing for %s %s \"%s\"",
                                     KIP_TRANSLATOR::get_debug_string_name(constraint.m_pll_atom->get_atom_type()).c_str(),
                                     kind.c_str(), term_name.c_str());
                // m_skip_missing_clock_out_node turns this error into a logged skip. It covers
                // outputs given by a terminal; a synthesized name that is not found for a placed
                // PLL is still an error.
                if (!m_skip_missing_clock_out_node) DAX_INTERNAL_ERROR(text, DAX_RBPLL_SOURCE);
                dax_debug_printf("%s", text.c_str());
                continue;
            }
        } else {
            const KRB_ATOM_NODE* cell_atom = constraint.m_clk_out_atom;
            if (cell_atom != nullptr)
                clk_out = m_writer.find_cell_node(cell_atom, constraint.get_clk_out_node_name(), 0, nullptr);
            if (clk_out == nullptr && waits_for_placement()) continue;
            if (clk_out == nullptr)
                DAX_INTERNAL_ERROR(dax_rbpll_format("Cannot find ROZ node with synthesized name %s in atom %d",
                                                    constraint.get_clk_out_node_name().c_str(),
                                                    cell_atom != nullptr ? cell_atom->get_id() : -1),
                                   DAX_RBPLL_SOURCE);
        }
        if (clk_out == nullptr) DAX_INTERNAL_ERROR("clk_out_roz_node", DAX_RBPLL_SOURCE);

        // The reference clock edge, source then destination.
        ROZ_NODE* ref_src = nullptr;
        // A reference source is optional. With neither terminal set, ref_src and ref_edge stay
        // null and the clock is recorded without a reference edge.
        if (constraint.m_ref_src_iterm != nullptr)
            ref_src = dax_rbpll_required_term_node(constraint.m_ref_src_iterm,
                                                   m_netlist->get_node_for_iterm(constraint.m_ref_src_iterm));
        else if (constraint.m_ref_src_oterm != nullptr)
            ref_src = dax_rbpll_required_term_node(constraint.m_ref_src_oterm,
                                                   m_netlist->get_node_for_oterm(constraint.m_ref_src_oterm));
        ROZ_EDGE* ref_edge = nullptr;
        if (ref_src != nullptr) {
            ROZ_NODE* ref_dst = nullptr;
            // The destination is taken from the first of these that is given: output terminal,
            // input terminal, named node. With no terminal and an empty name, the end of the
            // source's first fan-out edge is used, which is why a source without fan-out is an
            // error there.
            if (constraint.m_ref_dst_oterm != nullptr) {
                ref_dst = dax_rbpll_required_term_node(constraint.m_ref_dst_oterm,
                                                       m_netlist->get_node_for_oterm(constraint.m_ref_dst_oterm));
            } else if (constraint.m_ref_dst_iterm != nullptr) {
                ref_dst = dax_rbpll_required_term_node(constraint.m_ref_dst_iterm,
                                                       m_netlist->get_node_for_iterm(constraint.m_ref_dst_iterm));
            } else if (constraint.get_ref_clk_edge_dst_name().empty()) {
                if (ref_src->get_fanout_edges().empty())
                    DAX_INTERNAL_ERROR(dax_rbpll_format("No ROZ edge for ref_clk_edge_src_node %s",
                                                        ref_src->get_string_name().c_str()),
                                       DAX_RBPLL_SOURCE);
                ref_dst = ref_src->get_fanout_edges().front()->get_dst_node();
            } else {
                const std::string& name = constraint.get_ref_clk_edge_dst_name();
                if (constraint.m_ref_dst_atom != nullptr)
                    ref_dst = m_writer.find_cell_node(constraint.m_ref_dst_atom, name, 0, nullptr);
                if (ref_dst == nullptr) {
                    if (constraint.m_ref_src_iterm != nullptr || constraint.m_ref_src_oterm != nullptr) {
                        const KRB_ATOM_NODE* src_atom = constraint.m_ref_src_iterm != nullptr
                                                            ? constraint.m_ref_src_iterm->get_node()
                                                            : constraint.m_ref_src_oterm->get_node();
                        const std::string port = constraint.m_ref_src_iterm != nullptr
                                                     ? dax_rbpll_port_name(constraint.m_ref_src_iterm)
                                                     : dax_rbpll_port_name(constraint.m_ref_src_oterm);
                        const int index = constraint.m_ref_src_iterm != nullptr
                                              ? dax_rbpll_index(constraint.m_ref_src_iterm)
                                              : dax_rbpll_index(constraint.m_ref_src_oterm);
                        DAX_INTERNAL_ERROR(
                            dax_rbpll_format("Buried ROZ node (%s) not found for edge\n\t%s:%s[%d]\n\tto atom\n\t%s",
                                             name.c_str(), dax_rbpll_hpath(src_atom).c_str(), port.c_str(), index,
                                             dax_rbpll_hpath(constraint.m_ref_dst_atom).c_str()),
                            DAX_RBPLL_SOURCE);
                    }
                    DAX_INTERNAL_ERROR(dax_rbpll_format("Buried ROZ node (%s) not found", name.c_str()),
                                       DAX_RBPLL_SOURCE);
                }
            }
            if (ref_dst == nullptr) DAX_INTERNAL_ERROR("ref_clk_edge_dst_node", DAX_RBPLL_SOURCE);
            // The direct edge from source to destination is preferred. If the two are not
            // neighbours, the first suitable fan-in of the destination stands in for it, so
            // ref_edge may start at a node other than ref_src. Only when the destination has no
            // such fan-in either does the constraint fail.
            ref_edge = ref_src->fanout_edges_find_edge_with_destination(ref_dst);
            if (ref_edge == nullptr) ref_edge = dax_rbpll_first_fanin(ref_dst);
            if (ref_edge == nullptr)
                DAX_INTERNAL_ERROR(
                    dax_rbpll_format("No ROZ edge for\nref_clk_edge_src_node\n\t%s\nref_clk_edge_dst_node\n\t%s",
                                     ref_src->get_string_name().c_str(), ref_dst->get_string_name().c_str()),
                    DAX_RBPLL_SOURCE);
        }

        // The record is filled from the constraint alone here. The output phase and time delay
        // need the output terminal and are added later by add_pll_clock_info.
        ROZ_PLL_CLOCK_INFO info;
        info.m_pll_atom_id = constraint.m_pll_atom->get_id();
        info.m_value_a = constraint.m_value_a;
        info.m_value_b = constraint.m_value_b;
        info.m_phase_offset = constraint.get_phase_offset_by();
        info.m_duty_cycle = constraint.get_duty_cycle();
        info.m_zero = 0;
        info.m_flags = constraint.m_flags;
        info.set_clock_name(constraint.m_clock_name);
        // Having no period takes both signs together: the illegal period marker and a frequency of
        // exactly 0. With a period of 5000 and frequency 0, or with an illegal period and a
        // non-zero frequency, the values are passed on. A null ref_edge also takes the second
        // branch, whatever the period.
        if (ref_edge != nullptr && constraint.m_in_clk_period_ps == MOREK_ILLEGAL_PERIOD &&
            constraint.m_in_clk_frequency == 0.0)
            info.add_in_clk_without_period(ref_edge);
        else
            info.add_in_clk_period(ref_edge, constraint.m_in_clk_period_ps, constraint.m_in_clk_frequency);
        // add_pll_clock_info finds the terminal by this node id, so the entry has to be written
        // before the call. A second constraint on the same node replaces the entry.
        if (clk_out_oterm != nullptr) m_clock_out_oterms[clk_out->get_id()] = clk_out_oterm;
        add_pll_clock_info(clk_out, info);
    }
}

// Completes the caller's record in place and stores it under the node's id. Phase and delay are
// filled in only if m_clock_out_oterms knows an output terminal for the node; without one the
// record is stored as it came.
void DAX_ROZ_BUILDER::add_pll_clock_info(ROZ_NODE* node, ROZ_PLL_CLOCK_INFO& info)
{
    if (update_roz_only()) DAX_INTERNAL_ERROR("!update_roz_only()", DAX_RBPLL_SOURCE);
    if (node == nullptr) DAX_INTERNAL_ERROR("node != 0", DAX_RBPLL_SOURCE);
    const auto found = m_clock_out_oterms.find(node->get_id());
    const KRB_ATOM_OTERM* oterm = found == m_clock_out_oterms.end() ? nullptr : found->second;
    const KRB_ATOM_NODE* pll = oterm != nullptr ? oterm->get_node() : nullptr;
    if (oterm != nullptr && pll == nullptr) DAX_INTERNAL_ERROR("pll != 0", DAX_RBPLL_SOURCE);
    // The PLL queries are made only for terminals of real PLL atoms, and not for outputs that
    // carry the unused-output usage. Those keep the phase and delay the record already had.
    if (pll != nullptr && pll->is_pll() && !dax_rbpll_has_usage(oterm, DAX_RBPLL_UNUSED_OUTPUT_USAGE)) {
        // The shift is stored as a fraction of the clock period: 90 degrees becomes 0.25 and 180
        // degrees becomes 0.5.
        info.m_output_phase = m_pll_util.get_real_output_clock_phase_shift_in_degrees(oterm) / 360.0;
        if (m_pll_util.is_time_delay_supported(pll)) {
            // A PLL that supports time delay must give a legal one, since the illegal marker would
            // otherwise be stored as a huge negative delay. A delay of 0 is legal and is also
            // recorded in m_delay_is_zero; 250 leaves that flag false and is kept in m_delay_ps.
            const int delay = m_pll_util.get_clk_time_delay(oterm);
            if (delay == DAX_RBPLL_ILLEGAL)
                DAX_INTERNAL_ERROR("time_delay != KRB_ILLEGAL_VRL_DELAY", DAX_RBPLL_SOURCE);
            info.m_delay_zero = 0;
            info.m_delay_is_zero = delay == 0;
            info.m_delay_ps = delay;
        }
    }
    m_netlist->get_pll_clock_info_manager().add_pll_clk_info(node->get_id(), info);
}

// ---- clock-path spread ---------------------------------------------------------

namespace {

// Routing-element types that carry clocks.
bool dax_rbpll_is_clock_element(int type)
{
    // A type that is not listed counts as no clock element. dax_collect_clock_re_hops leaves such
    // a hop out of its list but still walks on to the hop's parent.
    switch (type) {
    case 264: case 267: case 270: case 271: case 273: case 276:
    case 278: case 279: case 280: case 281: case 282: case 283: case 284:
    case 286: case 287: case 288: case 289: case 290: case 291: case 292: case 293: case 294:
    case 300: case 557: case 643: case 648: case 911:
        return true;
    default:
        return false;
    }
}

const MOLP_ROUTE_INFO* dax_rbpll_route_info()
{
    // The route data is loaded on first use and found loaded afterwards. The result is null when
    // there is no current device or no die information, and the caller turns that into an error.
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    MOLP_DIE_INFO* die = device != nullptr && device->get_die_info() != nullptr
                             ? device->get_die_info()->get_molp_die_info()
                             : nullptr;
    if (die == nullptr) return nullptr;
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
    return die->get_route_info();
}

} // namespace

void dax_collect_clock_re_hops(DAX_ROZ_BUILDER* builder, const ROZ_EDGE* edge, std::vector<int>& hops,
                               std::unordered_set<int>& visited)
{
    // Appends the clock-carrying hops between the edge's input terminal and the start of its
    // route. The walk goes from the terminal up through the parents, so hops are listed from the
    // sink backwards. The edge must have an input terminal; cell edges are handled by the caller.
    if (builder == nullptr || edge == nullptr) DAX_INTERNAL_ERROR("roz_edge", DAX_RBPLL_SOURCE);
    if (edge->get_iterm() == nullptr)
        DAX_INTERNAL_ERROR("roz_edge->get_delay_element() == ::ROZ_IC", DAX_RBPLL_SOURCE);
    const KRB_ATOM_ITERM* iterm = edge->get_iterm();
    const ROZ_RE_HOP_MANAGER* manager = builder->get_netlist()->get_re_hop_manager();
    const MOLP_ROUTE_INFO* route_info = nullptr;
    for (int hop = manager->get_hop_for_iterm(iterm); hop != -1; hop = manager->get_parent(hop)) {
        // The set is shared by all calls of one spread pass, so a common trunk is walked once and
        // each hop is listed at most once. If the first route is 5, 3, 1 and the second 6, 3, 1,
        // the second call looks at 6 and stops at 3, since 3 and its parents were dealt with
        // before.
        if (!visited.insert(hop).second) break;
        const std::uint32_t gid = manager->get_gid(hop);
        // A gid of 0 names no routing element to look up, so the walk ends here, before the lookup
        // that would report an error.
        if (gid == 0) break;
        // Fetched when the first hop needs it and reused for the rest of the walk; an edge whose
        // hops were all seen before does not touch the device data.
        if (route_info == nullptr) route_info = dax_rbpll_route_info();
        if (route_info == nullptr || route_info->get_route_element(gid) == nullptr)
            DAX_INTERNAL_ERROR("elem_desc != 0", DAX_RBPLL_SOURCE);
        if (dax_rbpll_is_clock_element(static_cast<int>(route_info->get_dev_element_from_gid(gid))))
            hops.push_back(hop);
    }
}

void DAX_ROZ_BUILDER::add_psij_spread(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    // The spread is on unless dax_add_psij_core_resources turns it off.
    if (is_miradonte() || !cfg_is_on("dax_add_psij_core_resources", true)) return;

    // The atoms a cell may name, gathered when the first cell edge is met.
    std::unordered_map<int, const KRB_ATOM_NODE*> by_id;
    // Cell nodes know their atom by id only, so an index is needed. It is built at the first
    // question, which spares passes that meet no cell edge from walking the whole hierarchy. The
    // given atoms are entered last and win over netlist atoms with the same id.
    const auto owner_of = [&](int atom_id) -> const KRB_ATOM_NODE* {
        if (by_id.empty()) {
            if (m_atom_netlist != nullptr)
                for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
                    by_id[atom->get_id()] = atom;
            for (const KRB_ATOM_NODE* atom : atoms)
                if (atom != nullptr) by_id[atom->get_id()] = atom;
        }
        const auto found = by_id.find(atom_id);
        return found == by_id.end() ? nullptr : found->second;
    };

    // Clock-path edges behind every register of the atoms' cells.
    std::vector<ROZ_EDGE*> cell_edges;
    std::vector<int> hops;
    std::unordered_set<int> visited_hops;
    // Shared by all start registers. A fan-in edge reached a second time is skipped together with
    // everything behind it, so a clock tree that feeds many registers is walked once and the
    // search ends even if the graph has loops.
    std::unordered_set<std::size_t> visited_edges;
    std::vector<ROZ_NODE*> stack;
    for (const KRB_ATOM_NODE* atom : atoms) {
        if (atom == nullptr || !m_netlist->has_cell_for_atom(atom->get_id())) continue;
        for (ROZ_NODE* start : m_netlist->get_cell_nodes(atom->get_id())) {
            if (!start->is_register_like()) continue;
            stack.assign(1, start);
            while (!stack.empty()) {
                ROZ_NODE* node = stack.back();
                stack.pop_back();
                // At a register-like node the walk follows only fan-in of type 0. At other nodes
                // every fan-in is followed; the value 3 here merely means that no filter applies.
                const int group = node->is_register_like() ? 0 : 3;
                for (ROZ_EDGE* edge : node->get_fanin_edges()) {
                    if (group == 0 && edge->get_fanin_type() != 0) continue;
                    if (!visited_edges.insert(edge->get_id()).second) continue;
                    // An edge without an input terminal lies inside a cell and can take a spread
                    // itself. An edge with one is routing, and its spread goes on the hops of its
                    // route instead.
                    if (edge->get_iterm() == nullptr) {
                        const ROZ_NODE* dst = edge->get_dst_node();
                        const KRB_ATOM_NODE* owner = owner_of(dst->get_atom_id());
                        if (owner == nullptr) DAX_INTERNAL_ERROR("atom != nullptr", DAX_RBPLL_SOURCE);
                        if (DAX_DELAY_ANNOTATOR::is_core_block(owner)) cell_edges.push_back(edge);
                    } else {
                        dax_collect_clock_re_hops(this, edge, hops, visited_hops);
                    }
                    ROZ_NODE* src = edge->get_src_node();
                    // The walk stops at register-like sources, so it covers the path back to the
                    // nearest such node and does not run on through that node's own inputs.
                    if (src != nullptr && !src->is_register_like()) stack.push_back(src);
                }
            }
        }
    }

    // The edges and hops do not depend on the corner, so they were gathered once; only the delays
    // read and the spreads written differ from corner to corner.
    for (std::size_t corner = 0; corner < m_corners.size(); ++corner) {
        const int internal = get_internal_corner(corner);
        for (ROZ_EDGE* edge : cell_edges) {
            int four[4];
            edge->get_4_delays_for_corner(internal, four);
            // Only legal maxima count; an edge without one gets no spread.
            int worst = 0;
            for (int k = 0; k < 2; ++k)
                if (four[k] != ROZ_ILLEGAL_DELAY) worst = std::max(worst, four[k]);
            // The spread is 0.5% of the larger value, cut to whole units: 1000 gives 5, 250 gives
            // 1 and 150 gives 0. A zero spread is not written, so such an edge keeps whatever
            // spread it had.
            const int d = static_cast<int>(0.005 * static_cast<double>(worst));
            if (d == 0) continue;
            const int spread[4] = {d, d, d, d};
            edge->set_min_max_spread_for_type(0, spread, internal);
        }
        // Without hops the per-corner hop delays are not even fetched.
        if (hops.empty()) continue;
        ROZ_RE_HOP_DELAYS& delays = m_netlist->get_re_hop_delays(internal);
        for (int hop : hops) {
            const ROZ_RE_HOP& record = delays.get_partial_sum(hop);
            float worst = 0.0f;
            // Values that are infinite or not a number are passed over, and since worst starts at
            // 0 a negative one has no effect either.
            for (int k = 0; k < 2; ++k)
                if (std::isfinite(record.m_delays[k]) && record.m_delays[k] > worst) worst = record.m_delays[k];
            // Hop spreads stay fractional, unlike those of the cell edges: a delay of 100 gives
            // 0.5 here, where the integer rule above would give 0.
            const float g = 0.005f * worst;
            if (g == 0.0f) continue;
            delays.set_min_max_spread_for_type(hop, 0, ROZ_RE_MIN_MAX_SPREAD{g, g});
        }
    }
}
