// GANDE_DESIGN: soft locks of the atoms of floating regions, and the
// places the placer chose for floating regions.
#include "fitter/gande/gande_design.h"

#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_flr_propagate_util.h"
#include "legality_tuskarn/tuskarn_manager.h"

namespace {

constexpr const char* GANDE_DESIGN_FLOATING_REGIONS_SOURCE = "fitter/gande/gande_design";

} // namespace

// Asks the propagation helper for the soft lock of each atom in the table and adds it to the
// atom's soft set. The result is true whenever the method returns; trouble shows as an internal
// error instead.
bool GANDE_DESIGN::propagate_floating_constraints()
{
    gande_debug_printf("Propagating floating constraints to fixed...");
    for (GANDE_ATOM_INFORMATION* record : m_atom_information_vector) {
        if (record == nullptr) continue;
        check_atom_in_netlist(record->atom_node);
        const int atom_id = record->atom_node->get_id();
        BOXAL_LOCKED_CONSTRAINT soft_lock;
        m_flr_propagate_util->get_soft_locked_constraint_for_atom(atom_id, soft_lock);
        if (is_switch_on(FLR_PROPAGATE_DEBUG) && !soft_lock.is_empty())
            gande_debug_printf("Giving atom %s soft locked constraint %s", get_atom_name(atom_id).c_str(),
                               soft_lock.get_descriptive_location_string().c_str());
        BOXAL_LOCATION_CONSTRAINT& stored = record->location_constraint;
        // A soft lock that clashes with the stored constraint is tolerated only on structured ASIC
        // families, where the atom keeps what it had. Elsewhere it is an internal error.
        if (stored.check_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET, soft_lock))
            stored.add_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET, soft_lock);
        else if (!m_env->get_device()->is_structured_asic_family(0))
            GANDE_INTERNAL_ERROR("m_env->get_device()->is_structured_asic_family()", GANDE_DESIGN_FLOATING_REGIONS_SOURCE);
    }
    gande_debug_printf("Done propagating floating constraints");
    return true;
}

// Nothing is cleared if there is no region list or if remove is false; in the second case the
// debug message is still printed.
void GANDE_DESIGN::destroy_all_softlocked_constraints(bool remove)
{
    if (m_env->get_burin_region_list() == nullptr) return;
    gande_debug_printf("Removing all softlocked constraints . . .");
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist == nullptr || !remove) return;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int atom_id = atom->get_id();
        // The walk follows the netlist and not the table, so an atom can have an id outside the
        // table or an empty slot; both are passed over.
        if (atom_id < 0 || atom_id >= static_cast<int>(m_atom_information_vector.size())) continue;
        if (GANDE_ATOM_INFORMATION* record = m_atom_information_vector[atom_id])
            record->location_constraint.clear_softlocked_constraint();
    }
}

// Records the placer's rectangle in the netlist of the region's partition. The index only selects
// an entry of the manager's list; what is stored is the region's own id. A missing partition is an
// internal error, while a netlist that cannot be modified is skipped without a message.
void GANDE_DESIGN::back_annotate_floating_region_by_id(int floating_region_index, int x1, int y1, int x2, int y2)
{
    const std::vector<TUSKARN::FLOATING_REGION>& regions = TUSKARN::MANAGER::get()->get_floating_regions();
    if (!(floating_region_index >= 0 && floating_region_index < static_cast<int>(regions.size())))
        GANDE_INTERNAL_ERROR("floating_region_index >= 0 && floating_region_index < num_floating_regions", GANDE_DESIGN_FLOATING_REGIONS_SOURCE);
    const TUSKARN::FLOATING_REGION& region = regions[floating_region_index];
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    TOV_PARTITION* partition = design != nullptr ? design->find_partition(region.get_partition_name()) : nullptr;
    if (partition == nullptr) GANDE_INTERNAL_ERROR("partition", GANDE_DESIGN_FLOATING_REGIONS_SOURCE);
    KRB_ATOM_NETLIST* netlist = partition->get_netlist();
    if (netlist == nullptr || !netlist->is_modifiable()) return;
    netlist->append_compiler_placed_region(region.get_id(), x1, y1, x2, y2, 0);
    gande_debug_printf("Back-annotating region (%d, %d) -> (%d, %d) to floating region %d (%s)", x1, y1, x2, y2,
                       floating_region_index, region.get_name().c_str());
}

// Undoes back_annotate_floating_region_by_id for all partitions, passing the same final 0 that the
// regions were appended with. Unlike there, a missing design is simply a return.
void GANDE_DESIGN::clear_back_annotated_floating_regions()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    if (design == nullptr) return;
    for (const TOV_PARTITION* partition : design->get_partitions()) {
        KRB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (netlist != nullptr && netlist->is_modifiable()) netlist->clear_compiler_placed_regions(0);
    }
}
