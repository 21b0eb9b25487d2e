/*
 * Adds family-specific timing on top of the base netlist builder, choosing the work by atom type
 * code. One path, post_process_atoms, looks up a compensation routine in a table and runs it for a
 * given corner. The other, update_family_timing_for_atom, adds jitter or register uncertainty and
 * is gated by has_family_timing. Both depend on state set up by the constructor, which reads the
 * configuration switches once. Types 914, 831, 895 and 892 take part in both paths, so a change to
 * one of them may need edits in two places.
 */
#include "vrl/dax/dax_roz_builder_miradonte.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_mem/mem_manager.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl_roz/roz_netlist.h"

namespace {

constexpr const char* DAX_RBM_SOURCE = "vrl/dax/dax_roz_builder_miradonte";

struct DAX_RBM_ROUTINE_ROW {
    int atom_type;
    DAX_ROZ_BUILDER_MIRADONTE::ROUTINE routine;
};

// The single list behind both requires_compensation_update and post_process_atoms, so a new row
// makes a type accepted by both. The scan stops at the first match, so a second row for the same
// type would never be used.
const DAX_RBM_ROUTINE_ROW DAX_RBM_ROUTINES[] = {
    {914, &update_miradonte_pll_timing_for_atom},    {920, &update_miradonte_tile_ctrl_timing_for_atom},
    {911, &update_miradonte_io12lane_timing_for_atom}, {895, &update_miradonte_lc_pll_timing_for_atom},
    {831, &update_miradonte_fpll_timing_for_atom},   {892, &update_miradonte_cmu_pll_timing_for_atom},
};

} // namespace

// Switches are copied into the object here, so a configuration change made later does not reach a
// builder that already exists.
DAX_ROZ_BUILDER_MIRADONTE::DAX_ROZ_BUILDER_MIRADONTE(const ARGS& args) : DAX_ROZ_BUILDER(args)
{
    set_jitter(cfg_is_on("a2t_enable_miradonte_jitter", true));
    FAMILY_SWITCHES& f = m_family_switches;
    f.m_gpio_jitter = cfg_is_on("a2t_enable_miradonte_gpio_jitter", false);
    f.m_hssi_pll_jitter = cfg_is_on("a2t_enable_miradonte_hssi_pll_jitter", true);
    f.m_dcm_jitter = cfg_is_on("a2t_enable_miradonte_dcm_jitter", true);
    f.m_cascading_pll_jitter = cfg_is_on("e10_add_jitter_cascading_pll", true);
    f.m_dump_iopll_paths = cfg_is_on("a2t_mz_dump_iopll_feedback_path_delays", false);
    f.m_disable_cpa = cfg_is_on("a2t_disable_miradonte_cpa_compensation", false);
    f.m_cpa_verbose = cfg_is_on("a2t_cpa_debug_msg_verbose", false);
    f.m_cpa_remove_common = cfg_is_on("a2t_remove_common_clock_min_max_for_cpa", true);
    f.m_ie_partial_core_route = cfg_is_on("dax_mz_ie_on_partial_core_clock_route", true);
    f.m_disable_io12lane = cfg_is_on("a2t_disable_miradonte_io12lane_compensation", false);
    f.m_ie_missing_io48_edge = cfg_is_on("a2t_ie_on_missing_io48_buffer_edge", true);
    f.m_disable_lc_pll = cfg_is_on("a2t_disable_update_miradonte_lc_pll_timing", false);
    f.m_dump_hssi_paths = cfg_is_on("a2t_mz_dump_hssi_pll_feedback_path_delays", false);
    f.m_lc_pll_debug = cfg_is_on("a2t_update_miradonte_lc_pll_timing_debug", false);
    f.m_cut_unconnected_fanins = cfg_is_on("a2t_hssi_cut_unconnected_fanin_edges_enabled", true);
    f.m_cut_refclk_mux_fanins = cfg_is_on("a2t_hssi_cut_refclk_mux_unconnected_fanin_edges", true);
    // The facade's family wins when a facade is supplied; otherwise the builder's own family code
    // is used.
    const DEV_FAMILY_ENUM family = args.m_facade != nullptr ? args.m_facade->get_family()
                                                            : static_cast<DEV_FAMILY_ENUM>(get_family_code());
    set_io_util(HEP_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), family, false));
}

DAX_ROZ_BUILDER_MIRADONTE::~DAX_ROZ_BUILDER_MIRADONTE()
{
    // Only this pointer is deleted; m_micro_tnodes_dag is just cleared. Both are null by the time
    // the base class destructor runs, since it follows this body.
    delete m_zeb_micro_tnodes_dag;
    m_zeb_micro_tnodes_dag = nullptr;
    m_micro_tnodes_dag = nullptr;
    set_io_util(nullptr);
}

// Returns null for a type without a row, which callers use as the test for "no compensation
// needed".
DAX_ROZ_BUILDER_MIRADONTE::ROUTINE DAX_ROZ_BUILDER_MIRADONTE::compensation_routine_for(int atom_type)
{
    for (const DAX_RBM_ROUTINE_ROW& row : DAX_RBM_ROUTINES)
        if (row.atom_type == atom_type) return row.routine;
    return nullptr;
}

bool DAX_ROZ_BUILDER_MIRADONTE::requires_compensation_update(const KRB_ATOM_NODE* atom) const
{
    return atom != nullptr && compensation_routine_for(static_cast<int>(atom->get_atom_type())) != nullptr;
}

// The caller must pass only atoms that requires_compensation_update accepts: a null or unlisted
// atom is an internal error, not a skip. A null list does nothing.
void DAX_ROZ_BUILDER_MIRADONTE::post_process_atoms(const std::vector<KRB_ATOM_NODE*>* atoms, int corner)
{
    if (atoms == nullptr) return;
    for (KRB_ATOM_NODE* atom : *atoms) {
        if (!requires_compensation_update(atom))
            DAX_INTERNAL_ERROR("requires_compensation_update(atom)", DAX_RBM_SOURCE);
        // Atoms whose cell timing no block visit produced have nothing to
        // compensate.
        if (!is_cell_supported(atom->get_id())) continue;
        const ROUTINE routine = compensation_routine_for(static_cast<int>(atom->get_atom_type()));
        if (routine == nullptr) DAX_INTERNAL_ERROR("unknown atom for pll timing", DAX_RBM_SOURCE);
        routine(*this, atom, corner);
    }
}

void DAX_ROZ_BUILDER_MIRADONTE::update_family_timing_for_atom(KRB_ATOM_NODE* atom)
{
    // The same test that lets a block commit without the lock: an atom type
    // added below but not there is never timed, on one thread or many.
    if (!has_family_timing(atom)) return;
    // This switch gates types 895 and 892 only; 914 and 831 get PLL jitter whatever its value.
    const bool hssi_pll_jitter = m_family_switches.m_hssi_pll_jitter;
    const int type = static_cast<int>(atom->get_atom_type());
    switch (type) {
    // The expert is a temporary that dies at the end of this statement, so add_pll_jitter must not
    // keep a reference to it.
    case 914: add_pll_jitter(*this, atom, DAX_MIRADONTE_IOPLL_EXPERT(atom)); break;
    case 831: add_pll_jitter(*this, atom, DAX_MIRADONTE_FPLL_EXPERT(atom)); break;
    case 895:
        if (hssi_pll_jitter) add_pll_jitter(*this, atom, DAX_MIRADONTE_LCPLL_EXPERT(atom));
        break;
    case 892:
        if (hssi_pll_jitter) add_pll_jitter(*this, atom, DAX_MIRADONTE_CMU_CDR_EXPERT(atom));
        break;
    case 434: add_clkbuf_jitter(atom); break;
    case 431: {
        const int mode = atom->get_mode();
        // Type 431 gets uncertainty in these three modes only, while 435 to 437 get it in every
        // mode.
        if (mode == 396 || mode == 397 || mode == 398) add_gpio_register_uncertainty(atom);
        break;
    }
    case 435:
    case 436:
    case 437: add_gpio_register_uncertainty(atom); break;
    default: break;
    }
}

// Answers by type alone, so true does not promise that something is added: type 431 in another
// mode, or 895 with its switch off, passes here and is then left unchanged. Keep the list in step
// with the switch in update_family_timing_for_atom.
bool DAX_ROZ_BUILDER_MIRADONTE::has_family_timing(const KRB_ATOM_NODE* atom) const
{
    // The atom types update_family_timing_for_atom adds uncertainty to.
    if (atom == nullptr || !get_jitter() || is_update_pass()) return false;
    switch (static_cast<int>(atom->get_atom_type())) {
    case 914:
    case 831:
    case 895:
    case 892:
    case 434:
    case 431:
    case 435:
    case 436:
    case 437: return true;
    default: return false;
    }
}

void DAX_ROZ_BUILDER_MIRADONTE::build_or_update_roz_netlist(const std::vector<KRB_ATOM_NODE*>& atoms,
                                                            ROZ_NETLIST_ATOM_DELETOR* deleter, bool reorder)
{
    // The base build must come first, because the loop breaks edges in the netlist it produces.
    // Null entries are skipped in the loop.
    DAX_ROZ_BUILDER::build_or_update_roz_netlist(atoms, deleter, reorder);
    for (KRB_ATOM_NODE* atom : atoms)
        if (atom != nullptr) dax_miradonte_break_hssi_edges(*this, atom);
}

// Finds an existing edge rather than creating one. It steps back over the destination's single
// matching fan-in edge and returns the edge from source_node to that edge's driver.
// destination_node is an in-out argument and is moved to the driver, even when the final lookup
// finds nothing.
ROZ_EDGE* DAX_ROZ_BUILDER_MIRADONTE::create_register_output_edge(KRB_ATOM_NODE* source_atom,
                                                                 KRB_ATOM_NODE* destination_atom,
                                                                 ROZ_NODE* source_node, ROZ_NODE*& destination_node,
                                                                 int corner)
{
    if (source_atom == nullptr || destination_atom == nullptr || source_node == nullptr ||
        destination_node == nullptr)
        return nullptr;
    if (!source_atom->is_io_12_lane() || static_cast<int>(destination_atom->get_atom_type()) != 428) return nullptr;
    const int fanin_type = destination_node->is_register_like() ? 2 : 3;
    ROZ_EDGE* only = nullptr;
    for (ROZ_EDGE* edge : destination_node->get_fanin_edges()) {
        if (edge->get_fanin_type() != fanin_type) continue;
        // Two matching edges leave the driver ambiguous, so the result is null. This happens
        // before any delay is written or destination_node is moved.
        if (only != nullptr) return nullptr;
        only = edge;
    }
    if (only == nullptr) return nullptr;
    const int zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The stepped-over edge is handed zero delays for this corner only, so other corners need
    // their own call.
    only->set_or_add_all_delays(zeros, get_internal_corner(static_cast<std::size_t>(corner)), false);
    // From here on the caller's pointer has changed, and it becomes null if the edge has no
    // source.
    destination_node = only->get_src_node();
    if (destination_node == nullptr) return nullptr;
    return source_node->fanout_edges_find_edge_with_destination(destination_node);
}

void DAX_ROZ_BUILDER_MIRADONTE::add_jitter_record(ROZ_NODE* node, int name_code, int type_code, int ps)
{
    if (node == nullptr) return;
    // The single ps figure is split into a plus and a minus part, and the record is filed under
    // the node's id, not its pointer.
    const auto [plus, minus] = jitter_halves(ps);
    get_netlist()->get_jitter_info_manager().add_jitter_for_node(node->get_id(), {name_code, type_code, plus, minus});
}
