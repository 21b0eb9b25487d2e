/*
 * Answers the placement engine's questions about the design, device, family and timing netlist by
 * passing them on to the hub. The design and fit device are fetched from the hub on each call and
 * not kept here, so the answers follow whatever the hub holds at that moment. Most methods forward
 * directly; the constraint and region methods first check that an atom really belongs to the hub's
 * design. Two getters have no meaning in this flow and raise an internal error.
 */
#include "fitter/gande/gande_boxal_interface.h"

#include "comp_zof_facade/cmp_facade.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_roz/roz_manager.h"

namespace {
constexpr const char* GANDE_BOXAL_INTERFACE_SOURCE = "fitter/gande/gande_boxal_interface";
}

GANDE_BOXAL_INTERFACE::~GANDE_BOXAL_INTERFACE() = default;

NARV_TRANSLATOR* GANDE_BOXAL_INTERFACE::get_loc_device() const
{
    // Code running in this flow has to call get_loc_base_device, which takes the translator from
    // the fit device.
    GANDE_INTERNAL_ERROR("Should be in get_loc_base_device() for GANDE flow", GANDE_BOXAL_INTERFACE_SOURCE);
    return nullptr;
}

NARV_TRANSLATOR* GANDE_BOXAL_INTERFACE::get_loc_base_device() const
{
    return m_env->get_device()->get_loc_device();
}

ROZ_NETLIST* GANDE_BOXAL_INTERFACE::get_roz_netlist()
{
    // Called for its effect, and the utility it returns is ignored: it makes sure timing
    // information that reflects the netlist exists before the manager is asked for its netlist.
    // The order of the two statements therefore matters.
    m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
                                                  static_cast<dat_timing_models>(5), false, false, true, false,
                                                  nullptr, false, false);
    return ROZ_MANAGER::get()->get_roz_netlist();
}

// Removes the whole timing utility, not just the netlist, so the next get_roz_netlist has to
// create it again.
void GANDE_BOXAL_INTERFACE::remove_roz_netlist() { m_env->delete_muv_utility_completely(); }

DEV_FAMILY_ENUM GANDE_BOXAL_INTERFACE::get_base_family_enum() const
{
    return m_env->get_base_family_code();
}

DEV_FAMILY_ENUM GANDE_BOXAL_INTERFACE::get_internal_family_enum() const
{
    return m_env->get_internal_family_code();
}

KRB_CHIP_DB_ENTRY* GANDE_BOXAL_INTERFACE::get_krb_chip_db_entry() const
{
    return m_env->get_chip_db_entry();
}

ZAL_NAMESPACE* GANDE_BOXAL_INTERFACE::get_cap() const
{
    return m_env->get_cmp()->get_cap_inst();
}

void* GANDE_BOXAL_INTERFACE::get_vlg_die() const
{
    GANDE_INTERNAL_ERROR("GANDE_BOXAL_INTERFACE::get_vlg_die() for FIT_FLOW only", GANDE_BOXAL_INTERFACE_SOURCE);
    return nullptr;
}

DEV_DEVICE* GANDE_BOXAL_INTERFACE::get_dev_device() const
{
    // Taken from the process-wide current device, not from the hub as in most of the other
    // getters.
    return YUST_UTILITY::get_current_device();
}

void GANDE_BOXAL_INTERFACE::get_atom_real_name(const KRB_ATOM_NODE* atom, std::string& name) const
{
    const GANDE_DESIGN* design = m_env->get_design();
    // Names are looked up by the design's own id for the atom, so the node is translated to that
    // id first. The caller's string is overwritten.
    name = design->get_atom_name(static_cast<int>(design->get_atom_id(atom)));
}

void GANDE_BOXAL_INTERFACE::get_atom_debug_name(const KRB_ATOM_NODE* atom, std::string& name) const
{
    const GANDE_DESIGN* design = m_env->get_design();
    name = design->get_atom_debug_name(static_cast<int>(design->get_atom_id(atom)));
}

int GANDE_BOXAL_INTERFACE::gande_device_demote_subloc_to_composite(const BOXAL_LOCKED_CONSTRAINT* in,
                                                                   BOXAL_LOCKED_CONSTRAINT* out) const
{
    return m_env->get_device()->demote_subloc_to_composite(in, out);
}

bool GANDE_BOXAL_INTERFACE::gande_device_is_atom_type_valid_for_packing_in_region(
    int atom_type, const BOXAL_LOCKED_CONSTRAINT* region) const
{
    // The interface carries no mode, so the question is always asked for mode 0.
    return m_env->get_device()->is_atom_type_and_mode_valid_for_packing_in_region(atom_type, 0, region, nullptr);
}

int GANDE_BOXAL_INTERFACE::gande_device_get_corresponding_atom_type(int element) const
{
    return m_env->get_device()->get_corresponding_atom_type(element);
}

bool GANDE_BOXAL_INTERFACE::get_atom_location_constraint(const KRB_ATOM_NODE* atom,
                                                         BOXAL_LOCATION_CONSTRAINT& constraint) const
{
    const GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr || atom == nullptr) return false;
    const int atom_id = atom->get_id();
    // The highest id is inclusive: with a maximum of 99, id 99 passes and 100 does not. The range
    // is tested before the lookup, and the pointer comparison then rejects an atom of another
    // netlist that happens to share an id. On false the caller's constraint is left untouched.
    if (atom_id < 0 || atom_id > design->get_max_atom_id(false) || design->get_krb_atom_node(atom_id) != atom)
        return false;
    constraint = design->get_atom_location_constraint(atom_id);
    return true;
}

bool GANDE_BOXAL_INTERFACE::legalise_group_regions(const std::vector<const KRB_ATOM_NODE*>& atoms, int source)
{
    GANDE_DESIGN* design = m_env->get_design();
    // Without a design or a region list there are no regions to reconcile, so the group is
    // accepted as it is.
    if (design == nullptr || m_env->get_burin_region_list() == nullptr) return true;
    std::vector<int> atom_ids;
    atom_ids.reserve(atoms.size());
    for (const KRB_ATOM_NODE* atom : atoms) {
        // Only atoms of the design's table take part.
        const int atom_id = atom == nullptr ? -1 : atom->get_id();
        // One null or foreign atom ends the whole call with true, and no region is changed. With
        // atoms 4 and 9 followed by a foreign one, 4 and 9 are not brought together either.
        if (atom_id < 0 || atom_id > design->get_max_atom_id(false) || design->get_krb_atom_node(atom_id) != atom)
            return true;
        atom_ids.push_back(atom_id);
    }
    // The design is asked first whether the group needs a common region at all; if not, nothing is
    // changed.
    if (!design->must_i_call_set_atoms_to_common_zrg_id(atom_ids, source)) return true;
    // The single place where false can arise, so a false result comes from the design's attempt to
    // give the group a common region.
    return design->set_atoms_to_common_zrg_id(atom_ids, source, nullptr);
}

bool GANDE_BOXAL_INTERFACE::gande_device_can_atom_type_be_placed_at_location(int atom_type, int x, int y,
                                                                             int sub_loc) const
{
    return m_env->get_device()->can_atom_type_be_placed_at_location(atom_type, x, y, sub_loc);
}

void GANDE_BOXAL_INTERFACE::gande_device_place_atom_at_sub_location(int x, int y, int sub_loc,
                                                                    const KRB_ATOM_NODE* atom)
{
    GANDE_DEVICE* device = m_env->get_device();
    // The old location is cleared before the new one is set, so that the atom does not stay
    // registered at both. Whether the new location suits the atom is not tested here; the caller
    // can ask that beforehand through the method above.
    device->clear_atom_location(atom->get_id());
    device->place_atom_at_sub_location(x, y, sub_loc, atom->get_id());
}

void GANDE_BOXAL_INTERFACE::gande_device_clear_atom_location(const KRB_ATOM_NODE* atom)
{
    m_env->get_device()->clear_atom_location(atom->get_id());
}
