// Static predicates of the delay annotator (where core-block routing edges
// are inverted on the MIRADONTE family) and the release of loaded timing
// models after a fit.
#include "vrl/dax/dax_delay_annotator.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dspf/dspf_delay_corner_manager.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator_switches.h"
#include "vrl/dax/dax_re_tree_annotator.h"

#include <string>

namespace {

constexpr const char* DAX_DELAY_ANNOTATOR_MODELS_SOURCE = "vrl/dax/dax_delay_annotator";

bool is_miradonte_family(int family) { return family == 15 || family == 47; }

// Atoms of the current compilation (0 without one).
int count_current_atoms()
{
    // Any missing link, from facade to atom netlist, gives 0 rather than an error, so the unload
    // checks can run with no design open. The size is HIERARCHICAL, not the FULL_HIERARCHICAL
    // traversal that build_multicorner uses, so the two counts need not agree.
    const CMP_FACADE* facade = ZOF_FACADE_UTIL::get_instance()->get_facade();
    if (facade == nullptr || facade->get_cap_inst() == nullptr) return 0;
    KRB_DB_ENTRIES* entries = KRB_CMP_ENTRY::get_db_entries(facade->get_cap_inst());
    KRB_CHIP_DB_ENTRY* chip = entries != nullptr ? entries->get_chip_db_entry() : nullptr;
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    return netlist != nullptr ? netlist->size(KRB_TRAVERSE::HIERARCHICAL) : 0;
}

} // namespace

bool DAX_DELAY_ANNOTATOR::is_hack_core_transfers_enabled()
{
    // The device is looked up on each call, so the answer follows a change of current device,
    // while the switch keeps its loaded value.
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr && is_miradonte_family(device->get_family_enum()) &&
           dax_annotator_switches().hack_core_transfers;
}

// Logic cells are core blocks by type code (all but the I/O-facing codes
// 396-400 and 556); registers, RAM, LUTRAM and the DSP kinds always are.
bool DAX_DELAY_ANNOTATOR::is_core_block(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    if (atom->is_lcell()) {
        const int type = atom->get_atom_type();
        // Type 398 lies in the excluded range and gives false, as does 556; 395 and 401 give true.
        return !((type >= 396 && type <= 400) || type == 556);
    }
    return atom->is_lcell_comb() || atom->is_ff() || atom->is_ram() || atom->is_lutram() || atom->is_mac() ||
           atom->is_fp_mac();
}

bool DAX_DELAY_ANNOTATOR::iterm_is_clkmx(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) return false;
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) DAX_INTERNAL_ERROR("bundle != NULL", DAX_DELAY_ANNOTATOR_MODELS_SOURCE);
    const J4H4_PORT_MAP_DB* port_maps = bundle->get_port_map_db();
    // A missing port map answers false, unlike a missing bundle, which is an internal error. The
    // same goes for a terminal with no top-level port: re_edge_should_inv_dst_iterm then treats it
    // as an ordinary input.
    if (port_maps == nullptr) return false;
    const J4H4_PORT_MAP_DB::BLOCK_PORTS& ports =
        port_maps->get(J4H4_LOGICAL_PORT_FACTORY::create(iterm), J4H4_PORT_MAP_TOP_LEVEL);
    if (ports.empty()) return false;
    if (ports.size() > 1) DAX_INTERNAL_ERROR("MORE than 1 top level port for this iterm???\n", DAX_DELAY_ANNOTATOR_MODELS_SOURCE);
    // Matches "clkmx" anywhere in the port name, in lower case only.
    return ports.front().str().find("clkmx") != std::string::npos;
}

bool DAX_DELAY_ANNOTATOR::re_edge_should_inv_dst_iterm(const KRB_ATOM_ITERM* iterm)
{
    // The order matters: the port map lookup, which can raise internal errors, runs last and only
    // for core-block inputs on an enabled family.
    return is_hack_core_transfers_enabled() && iterm != nullptr && is_core_block(iterm->get_node()) &&
           !iterm_is_clkmx(iterm);
}

bool DAX_DELAY_ANNOTATOR::re_edge_should_inv_src_oterm(const KRB_ATOM_OTERM* oterm)
{
    // Needs no clkmx test, since that exclusion concerns input terminals only.
    return is_hack_core_transfers_enabled() && oterm != nullptr && is_core_block(oterm->get_node());
}

bool DAX_DELAY_ANNOTATOR::is_unload_all_models_allowed()
{
    const DAX_ANNOTATOR_SWITCHES& sw = dax_annotator_switches();
    // The limit is inclusive: at the default of 10000, a design of 10000 atoms may unload and one
    // of 9999 may not. With no compilation the count is 0, which blocks unloading for any positive
    // limit.
    return count_current_atoms() >= sw.atom_number_limit_to_unload_models && !sw.dont_unload_models;
}

void DAX_DELAY_ANNOTATOR::unload_all_models(bool keep_common_models)
{
    const DAX_ANNOTATOR_SWITCHES& sw = dax_annotator_switches();
    // The force switch overrides a caller that wants to keep the common models; it cannot make
    // unloading happen below the atom limit.
    const bool keep = keep_common_models && !sw.force_unload_common_models;
    // Used for the trace texts only; is_unload_all_models_allowed counts again for the decision.
    const int atoms = count_current_atoms();
    if (!is_unload_all_models_allowed()) {
        dax_debug_printf("not unloading timing models: number of atoms is %d, the current atom number limit to "
                         "unload is %d ",
                         atoms, sw.atom_number_limit_to_unload_models);
        return;
    }
    dax_debug_printf("unloading timing models: number of atoms is %d, and the current atom number limit to unload is %d",
                     atoms, sw.atom_number_limit_to_unload_models);
    if (keep) dax_debug_printf("keeping common models in memory");
    // All three model stores get the same keep value, so common models are kept or released
    // consistently across them.
    VIRSK_TIMING_NETLIST_MANAGER::unload_cell_models(keep);
    DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(keep);
    DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()->clear_loaded_corners(keep);
}
