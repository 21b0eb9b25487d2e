/*
 * Answers the register packer's question whether a register may be merged with another atom,
 * judged by clock resources. The constructor picks one of two engines by device family, and both
 * check methods follow that choice for the life of the object. Each method asks first and reserves
 * on a yes, so earlier answers influence later ones and a query is not free of side effects. For
 * I/O packing on the periphery engine, the method must first work out which register block sits
 * with the locked I/O block.
 */
#include "fitter/holma/holma_register_packer_clk_region_callback.h"

#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_post.h"
#include "periph_tren/tren.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

namespace {

constexpr const char* CLK_REGION_SOURCE = "fitter/holma/holma_register_packer_clk_region_callback";
constexpr int CLK_REGION_USER_SOURCE = 9;
// The element numbers are used in pairs: 647 with 654 for an output buffer, 646 with 653 for an
// input buffer. A change to one of a pair needs its partner checked.
constexpr MOLP_ELEMENT IO_OUT_ELEMENT = static_cast<MOLP_ELEMENT>(647);
constexpr MOLP_ELEMENT REG_OUT_ELEMENT = static_cast<MOLP_ELEMENT>(654);
constexpr MOLP_ELEMENT IO_IN_ELEMENT = static_cast<MOLP_ELEMENT>(646);
constexpr MOLP_ELEMENT REG_IN_ELEMENT = static_cast<MOLP_ELEMENT>(653);
constexpr MOLP_ELEMENT PARENT_KIND = static_cast<MOLP_ELEMENT>(162);

} // namespace

// The engine is settled here once. The chip manager is loaded with the netlist's devices before
// the first packing query can reach it, and is left unloaded on families 15 and 47.
HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK::HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    const int family = env != nullptr ? static_cast<int>(env->get_internal_family_code()) : 0;
    m_use_chip_manager = family != 15 && family != 47;
    if (m_use_chip_manager && env != nullptr) m_chip_manager.initialize_devices(env->get_atom_netlist(), 1, true);
}

HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK::~HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK() = default;

bool HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK::check_io_register_packing(const VOSK_ATOM_PAIR& reg_and_io, int,
                                                                          VOSK_RP_EXPLANATION* explanation)
{
    KRB_ATOM_NODE* reg = reg_and_io.first;
    KRB_ATOM_NODE* io_atom = reg_and_io.second;
    if (m_use_chip_manager) {
        const bool ok = m_chip_manager.can_pack_atoms(reg, io_atom, 0);
        if (ok)
            m_chip_manager.pack_atoms(reg, io_atom, 0);
        else if (explanation != nullptr)
            explanation->add_io_explanation(VOSK_IO_RP_STATUS_CLOCK_REGION, reg, io_atom);
        return ok;
    }
    if (!(io_atom->is_io_obuf() || io_atom->is_io_ibuf()))
        HOLMA_INTERNAL_ERROR("io_atom->is_io_obuf() || io_atom->is_io_ibuf()", CLK_REGION_SOURCE);
    const MOLP_ELEMENT io_element = io_atom->is_io_obuf() ? IO_OUT_ELEMENT : IO_IN_ELEMENT;
    const MOLP_ELEMENT reg_element = io_atom->is_io_obuf() ? REG_OUT_ELEMENT : REG_IN_ELEMENT;

    BOXAL_LOCATION_CONSTRAINT constraint;
    GANDE_ENV::get_env()->get_design()->get_pre_or_post_fit_location_constraint(io_atom->get_id(), constraint);
    // Without a locked constraint from source 9 there is no known place to test, so the packing is
    // allowed and no clocks are reserved for it.
    if (!constraint.has_locked_constraint(CLK_REGION_USER_SOURCE)) return true;
    const BOXAL_LOCKED_CONSTRAINT io_loc_locked = constraint.get_locked_constraint(CLK_REGION_USER_SOURCE);
    // The x, y and sub-location are used below to name a single block, so a lock that covers only
    // a region cannot be used.
    if (!io_loc_locked.is_specified_exactly()) HOLMA_INTERNAL_ERROR("io_loc_locked.is_specified_exactly()", CLK_REGION_SOURCE);

    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    if (molp == nullptr) HOLMA_INTERNAL_ERROR("molp_die_info", CLK_REGION_SOURCE);
    const MOLP_PLACE_INFO* place = molp->get_place_info();
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place->get_hierarchy_info();
    const int x = io_loc_locked.get_x();
    const int y = io_loc_locked.get_y();
    const MOLP_GID io_gid = place->get_global_id(io_element, x, y, io_loc_locked.get_sub_location());
    const MOLP_GID io_parent = hierarchy->find_parent(io_gid, PARENT_KIND);

    MOLP_GID target_gid = DEV_ILLEGAL_GLOBAL_ID;
    // Several register blocks can share the coordinate; the wanted one has the same ancestor of
    // kind 162 as the I/O block. The loop carries on after a hit so that a second match is caught
    // as an internal error.
    for (MOLP_GID gid : place->get_blocks_at_coordinate(x, y, reg_element)) {
        const MOLP_PLACE_BLOCK* block = place->get_place_block(gid);
        if (block == nullptr || block->get_element_enum() != reg_element) continue;
        if (hierarchy->find_parent(gid, PARENT_KIND) != io_parent) continue;
        if (target_gid != DEV_ILLEGAL_GLOBAL_ID) HOLMA_INTERNAL_ERROR("target_gid == DEV_ILLEGAL_GLOBAL_ID", CLK_REGION_SOURCE);
        target_gid = gid;
    }
    if (target_gid == DEV_ILLEGAL_GLOBAL_ID) HOLMA_INTERNAL_ERROR("target_gid != DEV_ILLEGAL_GLOBAL_ID", CLK_REGION_SOURCE);

    std::vector<MSG_POST*> messages;
    const bool ok = TREN::can_use_clocks(reg, target_gid, io_atom, messages);
    if (ok) {
        TREN::use_clocks(reg, target_gid);
    } else if (explanation != nullptr) {
        explanation->add_io_explanation(VOSK_IO_RP_STATUS_CLOCK_REGION, reg, io_atom);
        // The messages go over to the explanation here. Emptying the vector keeps the loop below
        // from deleting them; if no explanation was passed, they are still in the vector and are
        // freed.
        explanation->io_set_submessages(messages);
        messages.clear();
    }
    for (MSG_POST* m : messages) delete m;
    return ok;
}

// Uses the atom-to-atom form of the clock query on families 15 and 47, so no location is looked
// up, unlike the I/O check.
bool HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK::check_register_packing(const VOSK_ATOM_PAIR& atoms)
{
    if (m_use_chip_manager) {
        const bool ok = m_chip_manager.can_pack_atoms(atoms.first, atoms.second, 0);
        if (ok) m_chip_manager.pack_atoms(atoms.first, atoms.second, 0);
        return ok;
    }
    const bool ok = TREN::can_use_clocks(atoms.first, atoms.second);
    if (ok) TREN::use_clocks(atoms.first, atoms.second);
    return ok;
}
