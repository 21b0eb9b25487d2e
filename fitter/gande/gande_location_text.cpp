// Reading one location text of an atom into a location constraint, with the
// legality checks of the place it names.
#include "h/veltrim_name_limit.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_narv/narv_translator.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include <atomic>
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"

#include <algorithm>

namespace {

// Turns one location text into a constraint and merges it into the set collected for an atom. The
// text is translated to a NARV_LOCATION, converted to a GANDE_LOCATION with corners, element and
// sub-location, and then checked for atom type, agreement with the collected constraints and
// bonded pads. Element type 0 marks a plain rectangle, which skips the type and pad checks.
// Failures are recorded in the ok flag, which this code sets to false but never to true, so the
// caller must start it as true. Most errors are gathered in the caller's GANDE_MSGR; a few are
// posted at once.
constexpr const char* GANDE_LOCATION_TEXT_SOURCE = "fitter/gande/gande_design";
// A block whose physical implementation has this type is refused by convert_location_description,
// although its coordinates are valid.
constexpr int IMPLEMENTATION_TYPE_NOT_PLACEABLE = 401;
constexpr int REGISTER_MODE_392 = 392;
constexpr int ATOM_BIT_41 = 41;
constexpr int INPUT_PORT_TYPE_7 = 7;
constexpr int GENERIC_ATTRIBUTE_25 = 25;
// The value that attribute GENERIC_ATTRIBUTE_25 must have for check_ram_anywhere to accept a RAM
// atom.
constexpr int RAM_ANYWHERE_VALUE = 3;
constexpr int ELEMENT_BOOL_14 = 14;
constexpr int ELEMENT_INT_12 = 12;
constexpr int PAD_BOOL_0 = 0;

} // namespace

// Gives an empty string when there is no region list, so callers that put the name into a text
// should test for that.
std::string GANDE_DESIGN::region_name(int region_index) const
{
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    return regions != nullptr ? regions->get_name(region_index) : std::string();
}

// The return value and ok say different things, and a caller must look at both. False means that
// reading stopped: the text is unreadable, a preferred location is a rectangle, or a region
// member's location conflicts. A type mismatch, an unbonded pad or a conflict outside a region
// returns true with ok false. The constraint changes only if ok is still true and add is set, so
// add false gives a pure check.
bool GANDE_DESIGN::load_atom_location_string(KRB_ATOM_NODE* atom_node, const std::string& text,
                                             BOXAL_LOCATION_CONSTRAINT& constraint, int region_index, bool& ok,
                                             GANDE_MSGR* msgr, bool quiet, int source, bool add)
{
    const GANDE_DEVICE* device = m_env->get_device();
    const NARV_TRANSLATOR* translator = device != nullptr ? device->get_loc_device() : nullptr;
    if (translator == nullptr) GANDE_INTERNAL_ERROR("narv_translator != 0", GANDE_LOCATION_TEXT_SOURCE);

    NARV_LOCATION description;
    GANDE_LOCATION location;
    const bool translated = translator->translate_location(text, description) == NARV_STATUS_OK;
    // A pin located in an I/O bank ("IOBANK_2A"): the periphery places it
    // among the bank's pads, from the assignment itself; the core placement
    // has no constraint to add.
    if (translated && description.element == DEV_ELEMENT_IO_BANK && atom_node->is_io_pad()) return true;
    // Conversion runs only after a successful translation, because description holds nothing
    // usable otherwise. Both failures end in the same message for the user.
    const bool readable = translated && convert_location_description(description, location);
    if (!readable) {
        check_atom_in_netlist(atom_node);
        const std::string name = get_atom_name(atom_node->get_id());
        // A name or location may be as long as a design file allows: the
        // message shows the start of each and its length.
        MSG_E* error = region_index == -1
                           ? msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT(veltrim_shown(name), veltrim_shown(text))
                           : msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT_ZRG(veltrim_shown(name), veltrim_shown(text),
                                                                              veltrim_shown(region_name(region_index)));
        // This error goes into a GANDE_MSGR of its own instead of the caller's, so quiet can
        // suppress it without touching messages gathered earlier.
        GANDE_MSGR fresh(m_env);
        fresh.add_msg(error, atom_node, nullptr);
        if (!quiet) fresh.post();
        ok = false;
        return false;
    }

    // Type 0 is set by convert_location_description for rectangles. A preferred location has to
    // name an element, so a rectangle from that source is rejected before any constraint is built.
    if (location.type_of_dev_element == 0) {
        if (source == CONSTRAINT_SOURCE_PREFERRED_LOCATION) {
            GANDE_MSGR::post_now(m_env,
                     msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT_PREFLOC_NO_CR(
                         get_atom_name(atom_node->get_id()), text),
                     atom_node);
            ok = false;
            return false;
        }
        const BOXAL_LOCATION_CONSTRAINT added(
            BOXAL_LOCKED_CONSTRAINT::make_region(0, location.x1, location.y1, location.x2, location.y2), source);
        if (is_switch_on(ATOM_ASSIGN_DEBUG))
            gande_debug_printf("  ... new custom region constraint is %s", added.get_location_string().c_str());
        // A conflict ends the call only for a region member. Without a region the check has
        // already set ok to false, so the next line adds nothing and the function still returns
        // true.
        if (!check_location_compatibility(atom_node, constraint, added, source, region_index, ok, msgr, quiet) &&
            region_index != -1)
            return false;
        if (ok && add) constraint.add_constraint(added, source);
        return true;
    }

    const int element = location.type_of_dev_element;
    // Decides whether the third coordinate counts for this element. If it does not, a sub-location
    // found in the text is ignored and the whole block is locked.
    const bool uses_third = is_switch_on(ALWAYS_USE_THIRD) || element_uses_third_coordinate(element);
    BOXAL_LOCKED_CONSTRAINT locked;
    // With a usable sub-location the lock is one exact place. Otherwise it covers the block's
    // footprint from (x1,y1) to (x2,y2), and the check compares block types instead of asking
    // about a single sub-location.
    if (location.sub_location != -1 && uses_third) {
        if (!check_sub_location_assignment(location, atom_node, text, region_index, msgr)) ok = false;
        locked = BOXAL_LOCKED_CONSTRAINT(element, location.x1, location.y1, location.sub_location);
    } else {
        if (!check_block_assignment(location, atom_node, text, msgr)) ok = false;
        locked = BOXAL_LOCKED_CONSTRAINT::make_region(element, location.x1, location.y1, location.x2, location.y2);
    }
    const BOXAL_LOCATION_CONSTRAINT added(locked, source);
    if (is_switch_on(ATOM_ASSIGN_DEBUG))
        gande_debug_printf("  ... new %s constraint constraint is %s", location.sub_location != -1 ? "subloc" : "region",
                           added.get_location_string().c_str());
    // Runs even if the type check has failed, so that the user sees both problems in one pass.
    if (!check_location_compatibility(atom_node, constraint, added, source, region_index, ok, msgr, quiet) &&
        region_index != -1)
        return false;
    // The pad check comes first and does not depend on ok, so its message also appears after
    // earlier failures. The constraint is merged only when all checks have passed.
    if (!check_bonded_pad(location, atom_node, msgr))
        ok = false;
    else if (ok && add)
        constraint.add_constraint(added, source);
    return true;
}

// Tests an added constraint against those collected so far and sets ok to false on a conflict. For
// a region member the message is posted at once unless quiet is set; otherwise the conflicting
// assignments are listed in msgr, whatever quiet says.
bool GANDE_DESIGN::check_location_compatibility(KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& collected,
                                                const BOXAL_LOCATION_CONSTRAINT& added, int source, int region_index,
                                                bool& ok, GANDE_MSGR* msgr, bool quiet) const
{
    if (collected.check_constraint(added, source, nullptr)) return true;
    ok = false;
    if (region_index != -1) {
        // A member's location outside its locked region: the user's to fix.
        if (!quiet)
            GANDE_MSGR::post_now(m_env,
                     msg_EGANDE_GANDE_LOCATION_ASSIGNMENT_CANNOT_BE_ADDED_TO_ATOM(
                         added.get_location_string(), get_atom_name(atom->get_id()), collected.get_location_string()),
                     atom);
        return false;
    }
    report_multiple_user_locations_give_nofit(atom, msgr);
    return false;
}

// Fills location from a translated description. False means that the text is well formed but names
// no usable place, which the caller reports as unreadable; missing device data is an internal
// error instead. On false, location may be partly filled and must not be used.
bool GANDE_DESIGN::convert_location_description(const NARV_LOCATION& description, GANDE_LOCATION& location) const
{
    const GANDE_DEVICE* view = m_env->get_device();
    const DEV_DEVICE* device = view != nullptr ? view->get_dev_device() : nullptr;
    if (device == nullptr) GANDE_INTERNAL_ERROR("device != 0", GANDE_LOCATION_TEXT_SOURCE);
    if (device->get_die_info() == nullptr) GANDE_INTERNAL_ERROR("molp_info != 0", GANDE_LOCATION_TEXT_SOURCE);
    const MOLP_PLACE_INFO* place_info = view->get_place_info();
    if (place_info == nullptr) GANDE_INTERNAL_ERROR("place_info != 0", GANDE_LOCATION_TEXT_SOURCE);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (basic_info == nullptr) GANDE_INTERNAL_ERROR("basic_info != 0", GANDE_LOCATION_TEXT_SOURCE);

    // Resets the fields first, so nothing from an earlier use of the caller's object remains.
    location = GANDE_LOCATION();
    location.x1 = description.first.get_x();
    location.y1 = description.first.get_y();
    location.type_of_dev_element = static_cast<std::uint16_t>(description.element);
    // The element of a rectangle is overwritten with 0, since the caller tells rectangles from
    // element locations by that value alone.
    if (description.type == NARV_LOCATION_RECTANGLE) {
        location.x2 = description.second.get_x();
        location.y2 = description.second.get_y();
        location.type_of_dev_element = 0;
        location.sub_location = -1;
        return true;
    }
    if (description.type != NARV_LOCATION_POINT)
        GANDE_INTERNAL_ERROR("loc_location.type == NARV_LOCATION_POINT", GANDE_LOCATION_TEXT_SOURCE);

    const int element = description.element;
    // Elements with a block type must exist on this device: they are looked up by element and
    // coordinates, and their size comes from the block found.
    if (place_info->get_block_type(static_cast<MOLP_ELEMENT>(element)) != nullptr) {
        location.sub_location =
            description.first.get_coordinate(static_cast<DEV_LOCATION_ENUM>(view->get_third_coordinate_enum()));
        // The value -1 is allowed and means that the text gave no third coordinate.
        if (location.sub_location < -1) GANDE_INTERNAL_ERROR("gande_location->sub_location >= -1", GANDE_LOCATION_TEXT_SOURCE);
        const MOLP_GID gid = place_info->get_global_id(element, location.x1, location.y1, location.sub_location);
        // An illegal id means that there is no such element at these coordinates, for instance
        // because the text was written for a different device.
        if (gid == MOLP_ILLEGAL_GID) return false;
        const MOLP_PLACE_BLOCK* block = place_info->get_place_block(gid);
        if (block == nullptr) GANDE_INTERNAL_ERROR("blk", GANDE_LOCATION_TEXT_SOURCE);
        const MOLP_PHYS_IMPL* impl = block->get_physical_implementation();
        if (impl == nullptr) GANDE_INTERNAL_ERROR("phys_impl", GANDE_LOCATION_TEXT_SOURCE);
        if (impl->get_type() == IMPLEMENTATION_TYPE_NOT_PLACEABLE) return false;
        // Corners are inclusive, hence the minus one: a block at x1 = 10 with width 3 gets x2 =
        // 12, and a width of 1 gives x2 = x1.
        if (!(is_switch_on(ALWAYS_USE_THIRD) || element_uses_third_coordinate(element))) {
            location.x2 = location.x1 + impl->get_width() - 1;
            location.y2 = location.y1 + impl->get_height() - 1;
        } else {
            // A text that leaves out the third coordinate of such an element
            // names no single location: the caller reports it as unreadable.
            if (location.sub_location < 0) return false;
            // Equal corners are required by check_sub_location_assignment, which treats any
            // difference as an internal error.
            location.x2 = location.x1;
            location.y2 = location.y1;
        }
        return true;
    }

    const DEV_ELEMENT_DESC* element_desc = basic_info->get_element_by_enum(description.element);
    if (element_desc == nullptr) GANDE_INTERNAL_ERROR("element_desc != 0", GANDE_LOCATION_TEXT_SOURCE);
    // An element without a block type can still stand for an area if its description carries both
    // attributes. It is then handled as a rectangle, with the second point as its far corner.
    // Validity is asked before the value is read.
    if (element_desc->is_valid_bool_enum(ELEMENT_BOOL_14) && element_desc->get_bool_data(ELEMENT_BOOL_14) &&
        element_desc->is_valid_vec_int_enum(ELEMENT_INT_12)) {
        location.x2 = description.second.get_x();
        location.y2 = description.second.get_y();
        location.type_of_dev_element = 0;
        location.sub_location = -1;
        return true;
    }
    // Any other element has neither a block nor an area to lock, so the text is refused.
    return false;
}

// Checks one exact place for an atom. Elements that are not atom level have no single atom
// position to test and are passed on to check_block_assignment. The other path separates two
// failures: nothing exists at the sub-location, or something does but the atom's type does not fit
// it.
bool GANDE_DESIGN::check_sub_location_assignment(const GANDE_LOCATION& location, KRB_ATOM_NODE* atom,
                                                 const std::string& text, int region_index, GANDE_MSGR* msgr)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_LOCATION_TEXT_SOURCE);
    if (!element_is_atom_level(location.type_of_dev_element))
        return check_block_assignment(location, atom, text, msgr);
    const GANDE_DEVICE* device = m_env->get_device();
    // These are preconditions, not user errors: convert_location_description has already set equal
    // corners and refused a missing sub-location.
    if (!(location.x1 == location.x2 && location.y1 == location.y2))
        GANDE_INTERNAL_ERROR("location_constraint.x1 == location_constraint.x2 && location_constraint.y1 == "
                             "location_constraint.y2",
                             GANDE_LOCATION_TEXT_SOURCE);
    if (!(location.x1 >= 0 && location.x1 < device->get_nx()))
        GANDE_INTERNAL_ERROR("location_constraint.x1 >= 0 && location_constraint.x1 < device->get_nx()", GANDE_LOCATION_TEXT_SOURCE);
    if (!(location.y1 >= 0 && location.y1 < device->get_ny()))
        GANDE_INTERNAL_ERROR("location_constraint.y1 >= 0 && location_constraint.y1 < device->get_ny()", GANDE_LOCATION_TEXT_SOURCE);
    if (location.sub_location < 0) GANDE_INTERNAL_ERROR("location_constraint.sub_location >= 0", GANDE_LOCATION_TEXT_SOURCE);

    const int x = location.x1, y = location.y1, sub = location.sub_location;
    // Zero stands for no element. With 4 sub-locations at (x,y), sub 0 to 3 are looked up, while
    // sub 4 leaves element at 0 and leads to the disabled-location message.
    int element = 0;
    if (sub < device->get_num_sub_locations(x, y)) element = device->get_element_enum(x, y, sub);
    const std::string name = get_atom_name(atom->get_id());
    if (element != 0) {
        const int type = atom->get_wysiwyg_type();
        if (type == KRB_MAXIMUM_WYSIWYG_TYPE_ENUM)
            GANDE_INTERNAL_ERROR("wysiwyg_type_of_atom != KRB_MAXIMUM_WYSIWYG_TYPE_ENUM", GANDE_LOCATION_TEXT_SOURCE);
        // The device's placement table is asked first; the register and RAM rules admit atoms that
        // the table turns down. Any one of the three is enough.
        if (device->can_atom_type_and_mode_be_placed_at_location(type, 0, x, y, sub) ||
            check_register_at_element(atom, location) || check_ram_anywhere(atom, location))
            return true;
        // The atom-modification rules may let a dont-touch atom keep an
        // element its type does not fit.
        if (GANDE_ATOM_MOD_DRC* drc = m_env->get_atom_mod_drc();
            drc != nullptr && drc->is_atom_dont_touch(atom->get_id(), LUZ_ATOM_MOD_OP_LOCATION_ELEMENT))
            return true;
        const std::string type_name = get_atom_type_name_for_atom(atom->get_id(), false);
        // With a region the message names it, so the user can tell a member's assignment from one
        // made directly on the atom.
        msgr->add_msg(region_index == -1
                          ? msg_EGANDE_GANDE_TYPE_OF_ATOM_LOCATION_ASSIGNED_MISMATCH(name, text, type_name)
                          : msg_EGANDE_GANDE_TYPE_OF_ATOM_LOCATION_ASSIGNED_MISMATCH_ZRG(
                                name, region_name(region_index), type_name, text),
                      atom, nullptr);
        return false;
    }
    // Reached only when element is 0, that is, when the named place holds nothing an atom could
    // use on this device.
    msgr->add_msg(region_index == -1
                      ? msg_EGANDE_GANDE_ASSIGNMENT_TO_DISABLED_LOC(name, text)
                      : msg_EGANDE_GANDE_ZRG_ASSIGNMENT_TO_DISABLED_LOC(name, region_name(region_index), text),
                  atom, nullptr);
    return false;
}

// Checks whether an atom of this type may live in the named kind of block. Both corners must lie
// on the device and the element must not be atom level; a breach is an internal error, as such a
// location should never get here. A type mismatch is a user error and goes to msgr.
bool GANDE_DESIGN::check_block_assignment(const GANDE_LOCATION& location, KRB_ATOM_NODE* atom,
                                          const std::string& text, GANDE_MSGR* msgr)
{
    const GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr || device->get_loc_device() == nullptr)
        GANDE_INTERNAL_ERROR("narv_translator != 0", GANDE_LOCATION_TEXT_SOURCE);
    if (!(location.x1 >= 0 && location.x1 < device->get_nx()))
        GANDE_INTERNAL_ERROR("location_constraint.x1 >= 0 && location_constraint.x1 < device->get_nx()", GANDE_LOCATION_TEXT_SOURCE);
    if (!(location.y1 >= 0 && location.y1 < device->get_ny()))
        GANDE_INTERNAL_ERROR("location_constraint.y1 >= 0 && location_constraint.y1 < device->get_ny()", GANDE_LOCATION_TEXT_SOURCE);
    // The far corner needs its own test because it is computed from the block's width and height,
    // so a valid first corner does not imply a valid second one.
    if (!(location.x2 >= 0 && location.x2 < device->get_nx()))
        GANDE_INTERNAL_ERROR("location_constraint.x2 >= 0 && location_constraint.x2 < device->get_nx()", GANDE_LOCATION_TEXT_SOURCE);
    if (!(location.y2 >= 0 && location.y2 < device->get_ny()))
        GANDE_INTERNAL_ERROR("location_constraint.y2 >= 0 && location_constraint.y2 < device->get_ny()", GANDE_LOCATION_TEXT_SOURCE);
    if (element_is_atom_level(location.type_of_dev_element))
        GANDE_INTERNAL_ERROR("!is_atom_level(location_constraint.type_of_dev_element)", GANDE_LOCATION_TEXT_SOURCE);

    const int type = atom->get_wysiwyg_type();
    // The range test guards the lookup by type. An atom whose type lies outside it can still pass
    // through the register or RAM rule below.
    if (type >= 0 && type < GANDE_DEVICE::NO_ATOM_TYPE) {
        const std::vector<std::uint16_t>& parents = device->get_parent_block_types(type);
        // It is enough that the named element is among the block types that can contain this atom
        // type; which position inside the block is used stays open.
        if (std::find(parents.begin(), parents.end(), location.type_of_dev_element) != parents.end()) return true;
    }
    if (check_register_at_element(atom, location) || check_ram_anywhere(atom, location)) return true;
    msgr->add_msg(msg_EGANDE_GANDE_TYPE_OF_ATOM_TYPE_OF_CONSTRAINT_MISMATCH(
                      get_atom_name(atom->get_id()), text, get_atom_type_name_for_atom(atom->get_id(), false),
                      device->get_dev_element_string(location.type_of_dev_element, false)),
                  atom, nullptr);
    return false;
}

// Admits a logic cell, or a flip-flop in mode 392, at one of a fixed list of elements, provided
// its type 7 input is connected. All conditions must hold, and failing one is no error in itself:
// the callers go on to their other rules.
bool GANDE_DESIGN::check_register_at_element(KRB_ATOM_NODE* atom, const GANDE_LOCATION& location) const
{
    if (!(atom->is_lcell() || (atom->is_ff() && atom->get_mode() == REGISTER_MODE_392))) return false;
    // Legality is asked before the bit is tested, since the bit need not apply to each atom. An
    // atom for which it is legal and set is excluded.
    if (atom->bit_is_legal(ATOM_BIT_41) && atom->test_bit(ATOM_BIT_41)) return false;
    static constexpr int ELEMENTS[] = {162, 261, 262, 263, 264, 328, 329, 1336};
    if (std::find(std::begin(ELEMENTS), std::end(ELEMENTS), location.type_of_dev_element) == std::end(ELEMENTS))
        return false;
    const KRB_ATOM_ITERM* input = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(INPUT_PORT_TYPE_7), 0);
    // A terminal that exists but is unconnected does not count, so the answer can change when the
    // netlist is edited.
    return input != nullptr && input->is_connected();
}

// The location plays no part: the answer depends on the atom, its attribute and
// element_648_seen(). A RAM that passes here is accepted at each place the callers ask about.
bool GANDE_DESIGN::check_ram_anywhere(KRB_ATOM_NODE* atom, const GANDE_LOCATION&) const
{
    if (!atom->is_ram() || !element_648_seen()) return false;
    const LOF_INTERFACE* lof = lof_current_interface();
    int value = 0;
    // The value is compared only after the attribute was read successfully, so a missing interface
    // or attribute gives false.
    return lof != nullptr &&
           lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(GENERIC_ATTRIBUTE_25), &value) &&
           value == RAM_ANYWHERE_VALUE;
}

// Refuses an exact location on a pad that is not bonded out of the package. Only a pad known to be
// unbonded fails; locations without pad information pass.
bool GANDE_DESIGN::check_bonded_pad(const GANDE_LOCATION& location, KRB_ATOM_NODE* atom, GANDE_MSGR* msgr)
{
    if (!element_is_atom_level(location.type_of_dev_element)) {
        // Shared by all designs in the process. exchange returns the previous value, so only the
        // first caller sees false and prints the notice, even with several threads.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true)) {
            gande_debug_printf("****** HACK WARNING ******");
            gande_debug_printf("\t%s(%d) contains a hack by %s.", GANDE_LOCATION_TEXT_SOURCE, __LINE__, "the fitter team");
            gande_debug_printf("\tIt should be fixed by %s.", "6.1: check that Lorma IO are bonded out");
            gande_debug_printf("**** END HACK WARNING ****");
        }
        return true;
    }
    // Without a sub-location no single pad is named, so there is nothing to look up.
    if (location.sub_location < 0) return true;
    const GANDE_DEVICE* device = m_env->get_device();
    const DEV_PAD* pad = device->get_pad_from_location(location.x1, location.y1, location.sub_location);
    // Three cases pass: no pad at this place, a pad without this attribute, and a pad whose
    // attribute is true. Validity is tested first so that the value is read only where it exists.
    if (pad == nullptr || !pad->is_valid_bool_enum(PAD_BOOL_0) || pad->get_bool_data(PAD_BOOL_0)) return true;
    const DEV_DEVICE* dev = device->get_dev_device();
    // Affects only the wording of the message: devices whose family has migration families get the
    // variant that mentions migration. The location is refused either way.
    const bool migratable =
        dev != nullptr && !DEV_FAMILY_MANAGER().get_tech_migration_families_of(dev->get_family_enum()).empty();
    const std::string name = get_atom_name(atom->get_id());
    msgr->add_msg(migratable ? msg_EGANDE_GANDE_CSF_ASSIGNMENT_TO_UNBONDED_OUT_IO_DURING_MIGRATION(
                                   name, location.x1, location.y1, location.sub_location)
                             : msg_EGANDE_GANDE_CSF_ASSIGNMENT_TO_UNBONDED_OUT_IO(name, location.x1, location.y1,
                                                                                  location.sub_location),
                  atom, nullptr);
    return false;
}

// Builds one error for an atom whose location assignments cannot all be met and attaches a line
// for each assignment found, so the user can see which ones compete. The error is handed to msgr
// and not posted here.
void GANDE_DESIGN::report_multiple_user_locations_give_nofit(KRB_ATOM_NODE* atom, GANDE_MSGR* msgr) const
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_LOCATION_TEXT_SOURCE);
    MSG_E* error = msg_EGANDE_GANDE_MULTIPLE_USER_LOCATIONS_GIVE_NOFIT(get_atom_name(atom->get_id()));
    // Assignments may have been made on the names of the atom's outputs as well as on the atom
    // itself, so both are searched. Empty terminal slots are skipped, but a terminal without a
    // name is an internal error.
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        if (oterm == nullptr) continue;
        const ZAL_INSTANCE_NAME* name = oterm->get_instance_name();
        if (name == nullptr) GANDE_INTERNAL_ERROR("oterm_inst_name != 0", GANDE_LOCATION_TEXT_SOURCE);
        if (const ZAL_OPTION* option = ZAL_LOCATION_OPTION::get_option(name, true))
            error->add_msg(msg_IGANDE_GANDE_MULTIPLE_LOCATION_ASSIGNMENTS_INFO(option->get_value_str(),
                                                                                   name->get_short_hpath()));
    }
    // The atom's own name is searched only if it is unique; otherwise it would not identify this
    // atom alone.
    if (atom->is_instance_name_unique()) {
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        if (name == nullptr) GANDE_INTERNAL_ERROR("atom_inst_name != 0", GANDE_LOCATION_TEXT_SOURCE);
        if (const ZAL_OPTION* option = ZAL_LOCATION_OPTION::get_option(name, true))
            error->add_msg(msg_IGANDE_GANDE_MULTIPLE_LOCATION_ASSIGNMENTS_INFO(option->get_value_str(),
                                                                                   name->get_short_hpath()));
    }
    // Added last, once the error has all its detail lines.
    msgr->add_msg(error, atom, nullptr);
}
