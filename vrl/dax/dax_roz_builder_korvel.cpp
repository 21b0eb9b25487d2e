// The KORVEL builder itself: construction, the compensation and jitter
// dispatch by atom type, the clock-uncertainty DAG, the family's I/O buffer
// edges and the small helpers its routines share.
#include "vrl/dax/dax_roz_builder_korvel.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_string.h"
#include "koj_lof/lof_interface.h"
#include "vlg_kolv/kolv.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_timing_managers.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr const char* DAX_RBK_SOURCE = "vrl/dax/dax_roz_builder_korvel";

// Switches read once when the library is loaded.
bool& dax_rbk_io48_switch()
{
    // The configuration is read on the first call and then kept. A reference is returned so that
    // the reload function below can overwrite the kept value in place.
    static bool on = cfg_is_on("a2t_ie_on_missing_io48_buffer_edge", true);
    return on;
}

bool dax_rbk_ie_on_missing_io48_edge() { return dax_rbk_io48_switch(); }

// The atom's first input terminal of the port type, any index.
KRB_ATOM_ITERM* dax_rbk_iterm_of_type(const KRB_ATOM_NODE* atom, int type)
{
    for (KRB_ATOM_ITERM* iterm : atom->iterms())
        if (static_cast<int>(iterm->get_port_type()) == type) return iterm;
    return nullptr;
}

// A null terminal counts as not connected, so the result of a lookup can be passed straight in.
// Being connected is not enough: a source must also be found through the hierarchy.
bool dax_rbk_connected_with_driver(const KRB_ATOM_ITERM* iterm)
{
    return iterm != nullptr && iterm->is_connected() && iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != nullptr;
}

} // namespace

void dax_korvel_reload_iopll_switches();
void dax_korvel_reload_lane_switches();
void dax_korvel_reload_cpa_switches();
void dax_korvel_reload_hssi_switches();

void dax_korvel_reload_switches_for_test()
{
    // Key and default must stay the same as in the initialiser of dax_rbk_io48_switch, or a reload
    // with unchanged configuration would alter the behaviour.
    dax_rbk_io48_switch() = cfg_is_on("a2t_ie_on_missing_io48_buffer_edge", true);
    dax_korvel_reload_iopll_switches();
    dax_korvel_reload_lane_switches();
    dax_korvel_reload_cpa_switches();
    dax_korvel_reload_hssi_switches();
}

// ---- construction and dispatch ----------------------------------------------------

DAX_ROZ_BUILDER_KORVEL::DAX_ROZ_BUILDER_KORVEL(const ARGS& args) : DAX_ROZ_BUILDER(args), m_atoms(args.m_atom_netlist)
{
    // With jitter switched off, has_family_timing answers false for every atom, so
    // update_family_timing_for_atom does nothing.
    set_jitter(cfg_is_on("a2t_enable_korvel_jitter", true));
    // Only the default depends on the buffer switch: 0 ps with it on, -150 ps with it off. An
    // adjustment set explicitly in the configuration overrides either.
    const int adjustment_default = cfg_is_on("g10_refclk_input_buffer_fix", true) ? 0 : -150;
    set_iopll_compensation_ps(cfg_get_int_value("g10_iopll_compensation_adjustment_ps", adjustment_default));
}

DAX_ROZ_BUILDER_KORVEL::~DAX_ROZ_BUILDER_KORVEL()
{
    // Only the DAG is deleted. The other pointer is the root node obtained from that DAG, so it is
    // cleared and never deleted by itself. If the DAG was never loaded, the pointer is null and
    // the delete does nothing.
    delete m_zeb_micro_tnodes_dag;
    m_zeb_micro_tnodes_dag = nullptr;
    m_micro_tnodes_dag = nullptr;
}

DAX_ROZ_BUILDER* dax_create_korvel_roz_builder(const DAX_ROZ_BUILDER_RECORD& record)
{
    // Nothing here keeps the new builder, so whoever receives the pointer has to delete it.
    return new DAX_ROZ_BUILDER_KORVEL(record);
}

// The null result is part of the contract: requires_compensation_update is defined by it, so a
// case added here also makes its type acceptable to post_process_atoms. The list is not the one
// used for jitter: 787, 656 and 718 have compensation but no jitter.
DAX_ROZ_BUILDER_KORVEL::COMPENSATION_ROUTINE DAX_ROZ_BUILDER_KORVEL::compensation_routine_for(int atom_type)
{
    switch (atom_type) {
    case 790: return update_korvel_pll_timing_for_atom;
    case 660:
    case 825: return update_korvel_tile_ctrl_timing_for_atom;
    case 787: return update_korvel_io12lane_timing_for_atom;
    case 656:
    case 657:
    case 718:
    case 749: return update_korvel_hssi_connections_to_refclk;
    case 762:
    case 763: return update_korvel_hssi_channel_connections;
    default: return nullptr;
    }
}

void DAX_ROZ_BUILDER_KORVEL::update_family_timing_for_atom(KRB_ATOM_NODE* atom)
{
    // The same test that lets a block commit without the lock: an atom type
    // added below but not there is never timed, on one thread or many.
    if (!has_family_timing(atom)) return;
    switch (static_cast<int>(atom->get_atom_type())) {
    case 790: {
        // The expert only wraps this atom and lives for the one call.
        const DAX_KORVEL_IOPLL_EXPERT expert(atom);
        add_iopll_jitter(this, atom, expert);
        break;
    }
    case 660:
    case 825: add_tile_ctrl_jitter(this, atom); break;
    case 657:
    case 749:
    case 762:
    case 763: add_plova_source_jitter_for_atom(this, atom); break;
    default: break;
    }
}

bool DAX_ROZ_BUILDER_KORVEL::has_family_timing(const KRB_ATOM_NODE* atom) const
{
    // The atom types update_family_timing_for_atom adds jitter to.
    if (!get_jitter() || is_update_pass() || atom == nullptr) return false;
    // Keep these cases equal to those of update_family_timing_for_atom. A type listed only here
    // would be reported as having family timing although nothing is added for it.
    switch (static_cast<int>(atom->get_atom_type())) {
    case 790:
    case 660:
    case 825:
    case 657:
    case 749:
    case 762:
    case 763: return true;
    default: return false;
    }
}

bool DAX_ROZ_BUILDER_KORVEL::requires_compensation_update(const KRB_ATOM_NODE* atom) const
{
    // The answer comes from the routine table itself rather than from a second list of types, so
    // the two cannot drift apart.
    return atom != nullptr && compensation_routine_for(static_cast<int>(atom->get_atom_type())) != nullptr;
}

void DAX_ROZ_BUILDER_KORVEL::post_process_atoms(const std::vector<KRB_ATOM_NODE*>* atoms, int corner)
{
    if (atoms == nullptr) return;
    for (KRB_ATOM_NODE* atom : *atoms) {
        // Callers must pass only atoms that requires_compensation_update accepts. A null entry
        // fails this test too, before its id is asked for.
        if (!requires_compensation_update(atom)) DAX_INTERNAL_ERROR("requires_compensation_update(atom)", DAX_RBK_SOURCE);
        // An unsupported cell is passed over without an error, and the remaining atoms are still
        // processed.
        if (!is_cell_supported(atom->get_id())) continue;
        const COMPENSATION_ROUTINE routine = compensation_routine_for(static_cast<int>(atom->get_atom_type()));
        if (routine == nullptr) DAX_INTERNAL_ERROR("unknown atom for pll timing", DAX_RBK_SOURCE);
        routine(this, atom, corner);
    }
}

// ---- clock-uncertainty DAG ------------------------------------------------------------

std::pair<ZEB_MICRO_TNODES_DAG*, ZEB_DAG_NODE*> DAX_ROZ_BUILDER_KORVEL::load_clock_uncertainty_dag() const
{
    const auto family = static_cast<DEV_FAMILY_ENUM>(get_family_code());
    const char* debug = kolv_get_debug_string(family);
    // The family's debug string is lowercased into the middle of the name, so "ABC" would give
    // "vlg_abc_clock_uncertainty". A null string is replaced by an empty one because std::string
    // cannot be built from null.
    const std::string name = "vlg_" + gen_tolower(debug != nullptr ? debug : "") + "_clock_uncertainty";
    ZEB_MICRO_TNODES_DAG* dag = read_dag_from_yem(name, family);
    if (dag == nullptr) DAX_INTERNAL_ERROR("dag != NULL", DAX_RBK_SOURCE);
    ZEB_DAG_NODE* root = dag->get_root();
    if (root == nullptr) {
        // The DAG still belongs to this function here, so it is freed before the error is raised.
        delete dag;
        DAX_INTERNAL_ERROR("result != NULL", DAX_RBK_SOURCE);
    }
    // Ownership of the DAG passes to the caller. The root is a node of that DAG and must not be
    // used after the DAG is deleted.
    return {dag, root};
}

void DAX_ROZ_BUILDER_KORVEL::ensure_micro_tnodes_dag()
{
    // Both pointers are set together, so testing the DAG alone decides whether to load. Later
    // calls reuse what the first one loaded, until the destructor frees it.
    if (m_zeb_micro_tnodes_dag == nullptr) {
        const auto loaded = load_clock_uncertainty_dag();
        m_zeb_micro_tnodes_dag = loaded.first;
        m_micro_tnodes_dag = loaded.second;
    }
    if (m_zeb_micro_tnodes_dag == nullptr) DAX_INTERNAL_ERROR("m_zeb_micro_tnodes_dag != NULL", DAX_RBK_SOURCE);
    if (m_micro_tnodes_dag == nullptr) DAX_INTERNAL_ERROR("m_micro_tnodes_dag != NULL", DAX_RBK_SOURCE);
}

// ---- netlist helpers ----------------------------------------------------------------------

void DAX_ROZ_BUILDER_KORVEL::get_or_create_data_edge(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm, ROZ_NODE*& src,
                                                     ROZ_NODE*& dst, ROZ_EDGE*& edge, bool can_create)
{
    ROZ_NETLIST* netlist = get_netlist();
    // This guards each creation below, not the call as a whole: in update mode, or with can_create
    // false, the function still works as long as both nodes and the edge already exist.
    const auto check_create = [&] {
        if (!can_create) DAX_INTERNAL_ERROR("can_create_nodes_edges", DAX_RBK_SOURCE);
        if (update_roz_only()) DAX_INTERNAL_ERROR("!update_roz_only()", DAX_RBK_SOURCE);
    };
    // The netlist is searched first and the writer is asked only on a miss, so an existing node is
    // reused. The output node and the edge follow the same order, and the edge comes last because
    // it is looked up among the fanout of the source node.
    src = netlist->get_node_for_iterm(iterm);
    if (src == nullptr) {
        check_create();
        src = get_writer().get_iterm_node(iterm);
    }
    if (src == nullptr) DAX_INTERNAL_ERROR("src_node", DAX_RBK_SOURCE);
    dst = netlist->get_node_for_oterm(oterm);
    if (dst == nullptr) {
        check_create();
        dst = get_writer().get_oterm_node(oterm);
    }
    if (dst == nullptr) DAX_INTERNAL_ERROR("dst_node", DAX_RBK_SOURCE);
    edge = src->fanout_edges_find_edge_with_destination(dst);
    if (edge == nullptr) {
        check_create();
        edge = get_writer().find_or_create_edge(src, dst, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
    }
    if (edge == nullptr) DAX_INTERNAL_ERROR("data_edge", DAX_RBK_SOURCE);
}

namespace {

// The edge's eight delays for the corner, or its four (and illegal rest).
std::array<int, 8> dax_rbk_current_delays(const ROZ_EDGE* edge, int corner, bool& eight)
{
    std::array<int, 8> d;
    // Filling first gives the unused upper half a fixed value when only four delays are read.
    // add_compensation_delay compares whole arrays, so leftover garbage there would make equal
    // delays look different.
    d.fill(ROZ_ILLEGAL_DELAY);
    eight = edge->get_all_delays(corner, d.data());
    if (!eight) edge->get_4_delays_for_corner(corner, d.data());
    return d;
}

} // namespace

void DAX_ROZ_BUILDER_KORVEL::add_compensation_delay(ROZ_EDGE* edge, int wanted, int corner)
{
    ROZ_NETLIST* netlist = get_netlist();
    bool eight = false;
    const std::array<int, 8> now = dax_rbk_current_delays(edge, corner, eight);
    ROZ_NETLIST::ADDED_DELAY earlier;
    const bool recorded = netlist->get_added_delay(edge->get_id(), corner, earlier);
    // Suppose an edge at 500 ps gets 120 and is recorded at 620. If a later run wants 100 and
    // still finds 620, it adds 100 - 120 = -20 and ends at 600. If the edge was annotated afresh
    // to 500 in between, the record no longer matches and the full 100 is added.
    const int ps = recorded && earlier.m_result == now ? wanted - earlier.m_added : wanted;
    if (ps != 0) {
        if (eight) {
            const int all[8] = {ps, ps, ps, ps, ps, ps, ps, ps};
            edge->set_or_add_all_delays(all, corner, true);
        } else {
            int four[4] = {now[0], now[1], now[2], now[3]};
            // Illegal entries are left alone, since adding to the marker would turn it into a
            // number that passes for a real delay.
            for (int& d : four)
                if (d != ROZ_ILLEGAL_DELAY) d += ps;
            edge->set_4_delays_for_corner(corner, four);
        }
    }
    // The delays are read back from the edge instead of being computed, so the record holds
    // exactly what the next run will read and compare. It is written even when nothing was added,
    // which keeps the wanted amount current.
    netlist->set_added_delay(edge->get_id(), corner, {wanted, dax_rbk_current_delays(edge, corner, eight)});
}

void DAX_ROZ_BUILDER_KORVEL::dump_netlist(const char* format, int atom_id, int corner)
{
    // The name is the caller's with the atom's id for its "%i".
    std::string name = format;
    // Only the first "%i" is replaced, and a name without one is used as it is. For atom 42,
    // "pll_%i" becomes "pll_42". The text is never used as a printf format.
    const std::size_t at = name.find("%i");
    if (at != std::string::npos) name.replace(at, 2, std::to_string(atom_id));
    get_netlist()->dump_sequential_netlist(name, get_internal_corner(static_cast<std::size_t>(corner)), 10);
}

// ---- helpers ------------------------------------------------------------------------------

double dax_korvel_interpolate(double x, double x0, double x1, double y0, double y1)
{
    // Equal ends return before the range check, so x is not examined in that case and the division
    // below never sees a zero width.
    if (x0 == x1) return y0;
    // There is no extrapolation. The negated form also rejects a NaN x, and ends given in
    // descending order fail for every x. With x = 15 between 10 and 20, and y from 100 to 200, the
    // result is 5 * 100 / 10 + 100 = 150.
    if (!(x >= x0 && x <= x1)) DAX_INTERNAL_ERROR("(x >= x0) && (x <= x1)", DAX_RBK_SOURCE);
    return (x - x0) * (y1 - y0) / (x1 - x0) + y0;
}

int dax_korvel_serdes_factor_class(int factor)
{
    dax_debug_printf("serdes factor %d", factor);
    // Without this test a factor such as 2 or 12 would fall through to the last return and be
    // taken for class 2.
    if (factor < 3 || factor > 10) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid data width %d", factor);
        DAX_INTERNAL_ERROR(text, DAX_RBK_SOURCE);
    }
    if (factor == 4 || factor == 8) return 0;
    if (factor == 6 || factor == 10) return 1;
    return 2;
}

void dax_korvel_check_hpath_contains(const KRB_ATOM_NODE* atom, const char* text)
{
    // Null or empty text means that nothing is expected, so the check passes. Otherwise the text
    // may stand anywhere in the path, with matching case.
    if (text == nullptr || *text == '\0') return;
    const std::string& hpath = atom->get_string_hpath();
    if (hpath.find(text) != std::string::npos) return;
    DAX_INTERNAL_ERROR("Expected to find substring '" + std::string(text) + "' in atom id: " +
                           std::to_string(atom->get_id()) + " hpath: '" + hpath + "'",
                       DAX_RBK_SOURCE);
}

// ---- I/O buffers ----------------------------------------------------------------------------

void DAX_ROZ_BUILDER_KORVEL::annotate_input_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBK_SOURCE);
    KRB_ATOM_ITERM* iterm = dax_rbk_iterm_of_type(atom, DB_DATA);
    KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_BUFFER_OUT, 0);
    if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm != 0", DAX_RBK_SOURCE);
    // This comes before the input check on purpose: a missing data input is an error only when the
    // buffer's output is used.
    if (!dax_oterm_is_connected(oterm)) return;
    if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm != 0", DAX_RBK_SOURCE);
    // Arcs in the block's graph decide two things: the edge must then exist already, and its
    // delays come from the block. Without arcs the edge may be created here and is annotated
    // through the AIOT call.
    const bool has_arcs = graph.num_edges() != 0;
    ROZ_NODE* src = nullptr;
    ROZ_NODE* dst = nullptr;
    ROZ_EDGE* edge = nullptr;
    get_or_create_data_edge(iterm, oterm, src, dst, edge, !has_arcs);
    if (has_arcs) {
        annotate_io_edge_from_block(edge, DB_DATA, DB_BUFFER_OUT, atom);
    } else {
        if (dax_rbk_ie_on_missing_io48_edge() && is_io48_related(atom))
            DAX_INTERNAL_ERROR("!is_io48_related(krb_node)", DAX_RBK_SOURCE);
        annotate_io_edge_from_aiot(edge, DB_DATA, DB_BUFFER_OUT, atom, false);
    }
    add_io_output_jitter(dst, oterm, 1);
    if (!cfg_is_on("add_aiot_timing_spread", false)) return;
    for (std::size_t c = 0; c < num_corners(); ++c) {
        const int internal = get_internal_corner(c);
        int four[4];
        edge->get_4_delays_for_corner(internal, four);
        // Only corners whose four delays are all equal are changed. A common delay of 80 becomes
        // 0, 0, 0, 0, 80, 80, 80, 80; a corner with any difference keeps its delays.
        if (four[0] != four[1] || four[0] != four[2] || four[0] != four[3]) continue;
        const int d = four[0];
        const int all[8] = {0, 0, 0, 0, d, d, d, d};
        edge->set_or_add_all_delays(all, internal, false);
    }
}

void DAX_ROZ_BUILDER_KORVEL::annotate_output_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBK_SOURCE);
    KRB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_BUFFER_OUT, 0);
    KRB_ATOM_OTERM* out_bar = atom->get_output_term_by_type(DB_BUFFER_OUT_BAR, 0);
    const bool out_counts = dax_oterm_is_connected(out);
    const bool bar_counts = dax_oterm_is_connected(out_bar);
    // This counts the input-to-output arcs the buffer should have, going by its connected inputs,
    // for comparison with the arcs in the graph.
    int expected = 0;
    if (out_counts) {
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const int type = static_cast<int>(iterm->get_port_type());
            if ((type == DB_BUFFER_IN || type == DB_OUTPUT_ENABLE) && dax_rbk_connected_with_driver(iterm)) ++expected;
        }
        for (unsigned index = 0; index < 2; ++index) {
            const KRB_ATOM_ITERM* emif = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3659), index);
            if (emif != nullptr && emif->is_connected()) ++expected;
        }
    }
    // Each counted input needs an arc to both outputs, so two inputs call for four arcs.
    if (bar_counts) expected *= 2;
    if (expected == 0) return;
    if (graph.num_edges() != 0) {
        int found = 0;
        for (const std::int32_t e : graph.edges()) {
            const DAX_ATOM_TIMING_NODE& from = graph.node(graph.edge_src(e));
            const DAX_ATOM_TIMING_NODE& to = graph.node(graph.edge_dst(e));
            // Only arcs running from an input terminal to an output terminal of this same atom
            // count; arcs that touch other graph nodes are ignored.
            if (from.get_iterm() != nullptr && to.get_oterm() != nullptr && from.get_iterm()->get_node() == atom &&
                to.get_oterm()->get_node() == atom)
                ++found;
        }
        // The match must be exact, so surplus arcs are an error as well as absent ones.
        if (found != expected) {
            char text[512];
            std::snprintf(text, sizeof text, "Missing OBUF edge for OBUF %s (atom id %i)",
                          atom->get_string_hpath().c_str(), atom->get_id());
            DAX_INTERNAL_ERROR(text, DAX_RBK_SOURCE);
        }
    } else if (dax_rbk_ie_on_missing_io48_edge() && is_io48_related(atom)) {
        DAX_INTERNAL_ERROR("!is_io48_related(krb_node)", DAX_RBK_SOURCE);
    }
    if (out_counts) annotate_output_buffer_output(atom, graph, out);
    if (bar_counts) annotate_output_buffer_output(atom, graph, out_bar);
}

void DAX_ROZ_BUILDER_KORVEL::annotate_output_buffer_output(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH& graph,
                                                           KRB_ATOM_OTERM* oterm)
{
    // The output must drive exactly one terminal, and the atom behind it must have a pad output,
    // which the next check enforces.
    KRB_ATOM_NODE* pad = oterm->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL)->get_node();
    if (pad->get_output_term_by_type(DB_PAD_OUT) == nullptr) DAX_INTERNAL_ERROR("pad_out_oterm != NULL", DAX_RBK_SOURCE);
    int reserved = 0;
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || !lof->get_enum_data(pad, LOF_ENUM_IO_RESERVED_TYPE, &reserved))
        DAX_INTERNAL_ERROR("lof_current_interface()->get_enum_data(pad_node, LOF_ENUM_IO_RESERVED_TYPE, &reserved_type)",
                           DAX_RBK_SOURCE);
    // With this reserved type the output gets no edges, no jitter and no link to the pad.
    if (reserved == 2) return;
    const bool has_arcs = graph.num_edges() != 0;
    std::vector<std::pair<KRB_ATOM_ITERM*, bool>> inputs; // (input, EMIF input)
    for (const int type : {static_cast<int>(DB_BUFFER_IN), static_cast<int>(DB_OUTPUT_ENABLE)}) {
        KRB_ATOM_ITERM* iterm = dax_rbk_iterm_of_type(atom, type);
        if (dax_rbk_connected_with_driver(iterm)) inputs.emplace_back(iterm, false);
    }
    KRB_ATOM_ITERM* emif0 = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3659), 0);
    KRB_ATOM_ITERM* emif1 = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3659), 1);
    if (dax_rbk_connected_with_driver(emif0)) inputs.emplace_back(emif0, true);
    // The second EMIF input is taken only when the first is connected, even if the first has no
    // driver and was itself left out.
    if (dax_rbk_connected_with_driver(emif1) && emif0 != nullptr && emif0->is_connected())
        inputs.emplace_back(emif1, true);
    const int output_type = static_cast<int>(oterm->get_any_usage_as());
    // Declared outside the loop because every input leads to the same output node. It stays null
    // when there are no inputs, which the test after the loop relies on.
    ROZ_NODE* dst = nullptr;
    for (const auto& [iterm, emif] : inputs) {
        ROZ_NODE* src = nullptr;
        ROZ_EDGE* edge = nullptr;
        get_or_create_data_edge(iterm, oterm, src, dst, edge, !has_arcs);
        // EMIF inputs are annotated under the buffer-input type instead of their own port type.
        const int input_type = emif ? static_cast<int>(DB_BUFFER_IN) : static_cast<int>(iterm->get_port_type());
        if (has_arcs) annotate_io_edge_from_block(edge, input_type, output_type, atom);
        else if (emif) DAX_INTERNAL_ERROR("Shouldn't ever get here for EMIF ITERM", DAX_RBK_SOURCE);
        else annotate_io_edge_from_aiot(edge, input_type, output_type, atom, false);
    }
    if (dst == nullptr) return;
    // Done once after the loop, so the jitter is not added again for each input.
    add_io_output_jitter(dst, oterm, 2);
    ROZ_NODE* pad_node = get_pad_node(pad);
    if (pad_node == nullptr) DAX_INTERNAL_ERROR("pad_out_node", DAX_RBK_SOURCE);
    // Carries the path on from the buffer output to the pad. An edge that is already there is
    // reused, so a repeated call does not add a second one.
    get_writer().find_or_create_edge(dst, pad_node, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE);
}
