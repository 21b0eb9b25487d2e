// Placement locks: atoms that must stay where an earlier step put them get
// their current placement as a location constraint.
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"

namespace {

constexpr const char* SOURCE = "fitter/gande/gande_design";

} // namespace

void GANDE_DESIGN::lock_atom_placement(KRB_ATOM_NODE* atom_node)
{
    const GANDE_DEVICE* device = m_env->get_device();
    const DEV_DEVICE* dev = device != nullptr ? device->get_dev_device() : nullptr;
    const DEV_DIE_INFO* die_info = dev != nullptr ? dev->get_die_info() : nullptr;
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("dev_die_info", SOURCE);
    DEV_LOCATION location;
    die_info->get_location(atom_node->get_location_index(), location);
    const BOXAL_LOCKED_CONSTRAINT lock(atom_node->get_location_element(), location.get_coordinate(DEV_LOCATION_X),
                                       location.get_coordinate(DEV_LOCATION_Y),
                                       location.get_coordinate(DEV_LOCATION_SUB_LOC));
    add_atom_location_constraint(static_cast<int>(get_atom_id(atom_node)),
                                 BOXAL_LOCATION_CONSTRAINT(lock, CONSTRAINT_SOURCE_PLACEMENT_LOCK),
                                 CONSTRAINT_SOURCE_PLACEMENT_LOCK);
}

void GANDE_DESIGN::lock_readonly_netlist_placement()
{
    GEN_PROFILER bin("GANDE", "GANDE_DESIGN::lock_readonly_netlist_placement()");
    gen_hack_warning(SOURCE, __LINE__, "fitter", 179637,
                     "Teach GANDE::get_atom_location_constraint() to read atom locations directly");
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", SOURCE);
        const bool placed = atom->get_location_element() != 0 && atom->get_location_index() != NO_LOCATION;
        const KRB_ATOM_NETLIST* parent = atom->get_parent_netlist();
        if (placed && parent != nullptr && !parent->is_modifiable()) lock_atom_placement(atom);
    }
}
