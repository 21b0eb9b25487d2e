/*
 * Keeps register-packing hints in a multimap keyed by atom id, answers queries about them, and
 * decides whether a hinted register and input buffer meet across a differential pair. Adding a
 * hint does not test how many the atom has; that is tested when hints are counted or partners are
 * listed. The differential test turns each atom's locked place into a global id, looks up the
 * parent block of each, and compares the pads of those blocks. It works through the device, die
 * and placement pointers that the constructor fetches, so these have to be current when it is
 * called.
 */
#include "fitter/gande/gande_register_packing_hints_for_vpr.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <string>

namespace {

const char* const GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE = "fitter/gande/gande_register_packing_hints_for_vpr";

// The option that allows a register to be packed across a differential
// pair, and the value that does.
constexpr int VARIABLE_REGISTER_PACKING = 927;
constexpr int REGISTER_PACKING_AUTO = 85;
constexpr int DEV_ELEMENT_REGISTER = 643;
constexpr int DEV_ELEMENT_INPUT_BUFFER = 646;
// All ones is -1 as a 32-bit unsigned value, and it marks a place without an element. Callers have
// to test for it before they use the id in a hierarchy lookup.
constexpr unsigned int NO_GID = 0xFFFFFFFFu;

} // namespace

GANDE_REGISTER_PACKING_HINTS_FOR_VPR::GANDE_REGISTER_PACKING_HINTS_FOR_VPR()
{
    m_env = GANDE_ENV::get_env();
    m_dev_device = YUST_UTILITY::get_current_device();
    if (m_dev_device == nullptr) GANDE_INTERNAL_ERROR("m_dev_device != NULL", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    m_dev_die_info = m_dev_device->get_die_info();
    if (m_dev_die_info == nullptr) GANDE_INTERNAL_ERROR("m_dev_die_info != NULL", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    // Comes last because it starts from m_dev_die_info, which has only just been set.
    refresh_ptr_to_molp_placement_info();
}

GANDE_REGISTER_PACKING_HINTS_FOR_VPR::~GANDE_REGISTER_PACKING_HINTS_FOR_VPR() = default;

GANDE_DESIGN* GANDE_REGISTER_PACKING_HINTS_FOR_VPR::get_design() const
{
    // A null hub is accepted by the constructor and shows up here as a null design, so a caller
    // has to test the result before it uses it.
    return m_env != nullptr ? m_env->get_design() : nullptr;
}

void GANDE_REGISTER_PACKING_HINTS_FOR_VPR::refresh_ptr_to_molp_placement_info()
{
    if (m_dev_die_info == nullptr) GANDE_INTERNAL_ERROR("m_dev_die_info != NULL", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    const MOLP_DIE_INFO* die = m_dev_die_info->get_molp_die_info();
    // A missing die also ends as a null m_molp_place_info, so the one check below covers both
    // cases.
    m_molp_place_info = die != nullptr ? die->get_place_info() : nullptr;
    if (m_molp_place_info == nullptr) GANDE_INTERNAL_ERROR("m_molp_place_info != NULL", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    // The hierarchy pointer comes from the placement data just fetched. The two are renewed
    // together so that they do not describe different builds of the device data.
    m_block_hierarchy_info = m_molp_place_info->get_hierarchy_info();
    if (m_block_hierarchy_info == nullptr) GANDE_INTERNAL_ERROR("m_block_hierarchy_info", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
}

int GANDE_REGISTER_PACKING_HINTS_FOR_VPR::count_hints(int atom_id) const
{
    const int count = static_cast<int>(m_hints.count(atom_id));
    // Duplicates count too: the same partner added twice uses two of the three places. A fourth
    // hint for an atom is therefore reported here, not when it is added.
    if (count > get_max_num_register_packing_partners_per_atom())
        GANDE_INTERNAL_ERROR("num_rp_partners <= this->get_max_num_register_packing_partners_per_atom()", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    return count;
}

void GANDE_REGISTER_PACKING_HINTS_FOR_VPR::add_hint(int atom_id, int partner_atom_id, bool hard)
{
    const bool debug = GANDE_CONFIG::once("gande_rp_hints_debug", false);
    if (!(atom_id >= 0)) GANDE_INTERNAL_ERROR("atom_id >= 0", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    // Neither the partner nor the number of partners is checked here: an
    // atom with more than the maximum fails at its next count or partner
    // query, before any partner is written.
    m_hints.emplace(atom_id, HINT{partner_atom_id, hard});
    if (debug) gande_debug_printf(" rp_hints: add_hint (%8d %8d) %s", atom_id, partner_atom_id, hard ? "hard" : "soft");
}

bool GANDE_REGISTER_PACKING_HINTS_FOR_VPR::atoms_are_register_packed(int atom_id1, int atom_id2) const
{
    if (!((atom_id1 >= 0) && (atom_id2 >= 0))) GANDE_INTERNAL_ERROR("(atom_id1 >= 0) && (atom_id2 >= 0)", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    // Only hints stored under the first id are searched, so the order of the arguments matters.
    // After add_hint(5, 9, true) the pair (5, 9) is found and (9, 5) is not.
    auto [first, last] = m_hints.equal_range(atom_id1);
    for (auto it = first; it != last; ++it)
        if (it->second.partner_atom_id == atom_id2) return true;
    return false;
}

int GANDE_REGISTER_PACKING_HINTS_FOR_VPR::get_num_register_packing_hints_for_atom(int atom_id)
{
    if (!(atom_id >= 0)) GANDE_INTERNAL_ERROR("atom_id >= 0", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    return count_hints(atom_id);
}

void GANDE_REGISTER_PACKING_HINTS_FOR_VPR::get_register_packing_partners_for_atom(int atom_id, int* num_partners,
                                                                                 int* partners) const
{
    if (!(atom_id >= 0)) GANDE_INTERNAL_ERROR("atom_id >= 0", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    // Called for its check alone. An atom with four hints is stopped here, before the loop could
    // write a fourth entry into a caller's array that has room for three.
    count_hints(atom_id);
    int n = 0;
    auto [first, last] = m_hints.equal_range(atom_id);
    // A multimap keeps entries with equal keys in the order of insertion, which is what gives the
    // partners their order.
    for (auto it = first; it != last; ++it) partners[n++] = it->second.partner_atom_id;
    *num_partners = n;
}

bool GANDE_REGISTER_PACKING_HINTS_FOR_VPR::hint_for_atom_pair_is_hard(int atom_id, int partner_atom_id) const
{
    if (!((atom_id >= 0) && (partner_atom_id >= 0)))
        GANDE_INTERNAL_ERROR("(atom_id1 >= 0) && (atom_id2 >= 0)", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    auto [first, last] = m_hints.equal_range(atom_id);
    // The first match decides. If (5, 9) was added as soft and later again as hard, the answer
    // stays soft.
    for (auto it = first; it != last; ++it)
        if (it->second.partner_atom_id == partner_atom_id) return it->second.hard;
    // False already means a soft hint, so it cannot also stand for a pair without one; such a pair
    // is an internal error instead.
    GANDE_INTERNAL_ERROR("No valid register Packing hint found for atom pair", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    return false;
}

// The caller must already have checked that there is a design and that the atom's constraint from
// this source is exact, because neither is tested here.
unsigned int GANDE_REGISTER_PACKING_HINTS_FOR_VPR::placement_gid_of_locked_atom(int atom_id, int element)
{
    const BOXAL_LOCKED_CONSTRAINT locked =
        get_design()->get_atom_location_constraint(atom_id).get_locked_constraint(CONSTRAINT_SOURCE_LAB_RULE);
    // The scratch location is a member reused by each call, so coordinates left from the previous
    // atom have to go first. This is also why the method is not const.
    m_scratch_location.clear();
    m_scratch_location.set_coordinate(DEV_LOCATION_X, locked.get_x());
    m_scratch_location.set_coordinate(DEV_LOCATION_Y, locked.get_y());
    // The sub-location, whichever third coordinate the device reads.
    m_scratch_location.set_coordinate(DEV_LOCATION_SUB_LOC, locked.get_sub_location());
    m_scratch_location.set_coordinate(DEV_LOCATION_Z, locked.get_sub_location());
    const DEV_ELEMENT_DESC* desc =
        m_dev_device->get_basic_info()->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element));
    // The descriptor serves only to find out whether the device has this element kind at all; the
    // lookup below takes the enum itself.
    if (desc == nullptr) return NO_GID;
    return m_dev_die_info->get_global_id(m_scratch_location, static_cast<DEV_ELEMENT_ENUM>(element));
}

bool GANDE_REGISTER_PACKING_HINTS_FOR_VPR::packing_uses_differential_sneak_path(int reg_atom_id, int io_buf_atom_id)
{
    if (!((reg_atom_id >= 0) && (io_buf_atom_id >= 0)))
        GANDE_INTERNAL_ERROR("(reg_atom_id >= 0) && (io_buf_atom_id >= 0)", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    GANDE_DESIGN* design = get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("m_design", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    const KRB_ATOM_NODE* reg_atom = design->get_krb_atom_node(reg_atom_id);
    if (!(reg_atom && reg_atom->is_ff())) GANDE_INTERNAL_ERROR("reg_atom && reg_atom->is_ff()", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    const KRB_ATOM_NODE* io_buf_atom = design->get_krb_atom_node(io_buf_atom_id);
    if (!(io_buf_atom && io_buf_atom->is_io_ibuf())) GANDE_INTERNAL_ERROR("io_buf_atom && io_buf_atom->is_io_ibuf()", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);
    // The hint must have been added with the register as its first atom. One stored only under the
    // buffer does not count and ends in the internal error.
    if (!atoms_are_register_packed(reg_atom_id, io_buf_atom_id))
        GANDE_INTERNAL_ERROR("this->atoms_are_register_packed(reg_atom_id, io_buf_atom_id)", GANDE_REGISTER_PACKING_HINTS_FOR_VPR_SOURCE);

    const KRB_ATOM_OTERM* reg_out = reg_atom->get_output_term_by_type(DB_REG_OUT, 0);
    const ZAL_INSTANCE_NAME* name = reg_out != nullptr ? reg_out->get_instance_name() : nullptr;
    // The option is read from the name of the register's output. A register without that output,
    // or without a name on it, leaves the option null and the answer is false.
    const auto* option =
        name != nullptr ? ZAL_DERIVED_OPTION<6, 0>::get_single_option(name, VARIABLE_REGISTER_PACKING, true) : nullptr;
    if (option == nullptr || option->get_value() != REGISTER_PACKING_AUTO) return false;

    for (int atom_id : {reg_atom_id, io_buf_atom_id}) {
        const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(atom_id);
        // Both atoms need one exact place, since the lookup that follows reads a single x, y and
        // sub-location from each constraint.
        if (!constraint.has_locked_constraint(CONSTRAINT_SOURCE_LAB_RULE) ||
            !constraint.get_locked_constraint(CONSTRAINT_SOURCE_LAB_RULE).is_specified_exactly())
            return false;
    }
    const unsigned int reg_gid = placement_gid_of_locked_atom(reg_atom_id, DEV_ELEMENT_REGISTER);
    const unsigned int buf_gid = placement_gid_of_locked_atom(io_buf_atom_id, DEV_ELEMENT_INPUT_BUFFER);
    if (reg_gid == NO_GID || buf_gid == NO_GID) return false;

    const MOLP_GID reg_parent = m_block_hierarchy_info->get_parent(reg_gid);
    const MOLP_GID buf_parent = m_block_hierarchy_info->get_parent(buf_gid);
    // With the same parent, register and buffer already share one block, so no path between two
    // pads is involved.
    if (reg_parent == buf_parent) return false;

    const DEV_PAD_INFO* pads = m_dev_device->get_pad_info();
    const DEV_PAD* reg_pad = pads != nullptr ? pads->get_pad_by_global_id(reg_parent) : nullptr;
    const DEV_PAD* buf_pad = pads != nullptr ? pads->get_pad_by_global_id(buf_parent) : nullptr;
    // The partner entry is tested for validity before it is read, since a pad need not have one.
    if (reg_pad == nullptr || buf_pad == nullptr || !buf_pad->is_valid_int_enum(DEV_PAD_INT_DIFF_PARTNER_PAD_ID))
        return false;
    const int partner_id = buf_pad->get_int_data(DEV_PAD_INT_DIFF_PARTNER_PAD_ID);
    // The sign is tested before the cast, because -1 would otherwise become pad number 4294967295.
    const DEV_PAD* partner_pad = partner_id >= 0 ? pads->get_pad(static_cast<unsigned int>(partner_id)) : nullptr;
    if (partner_pad == nullptr) return false;
    // The register has to sit in the partner's block. If the buffer's pad names pad 5 as its
    // partner, a register whose parent block belongs to pad 5 gives true, and one in the block of
    // pad 7 gives false.
    return partner_pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID) ==
           reg_pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID);
}
