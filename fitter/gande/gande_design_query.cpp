// GANDE_DESIGN: names, region block types and unique pin ids.
#include "fitter/gande/gande_design.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_gen/gen_process.h"

#include <algorithm>

namespace {

constexpr const char* GANDE_DESIGN_QUERY_SOURCE = "fitter/gande/gande_design";

// Types 10 and 11 count as one when a region's single type is asked for.
bool same_region_type(int a, int b)
{
    // For example, 10 and 11 match in either order, while 10 and 12 do not.
    return a == b || ((a == 10 || a == 11) && (b == 10 || b == 11));
}

} // namespace

// Uses the instance name of the atom itself, unlike get_zal_instance_name, which takes it from an
// output terminal. A missing record, atom or name is an internal error, so the result needs no
// test by the caller.
std::string GANDE_DESIGN::get_atom_name(int atom_id) const
{
    // The id indexes the vector directly in the next step, so it has to be checked first.
    check_atom_id(atom_id);
    const GANDE_ATOM_INFORMATION* record = m_atom_information_vector[atom_id];
    if (record == nullptr || record->atom_node == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_DESIGN_QUERY_SOURCE);
    const ZAL_INSTANCE_NAME* iname = record->atom_node->get_instance_name();
    if (iname == nullptr) GANDE_INTERNAL_ERROR("iname != 0", GANDE_DESIGN_QUERY_SOURCE);
    return iname->get_short_hpath(0);
}

// With debug set the device returns the enum's debug string, otherwise the user name from the
// element descriptor. The element is the atom's default one, not the place where it currently
// sits.
std::string GANDE_DESIGN::get_atom_type_name_for_atom(int atom_id, bool debug) const
{
    const GANDE_ATOM_INFORMATION& record = record_of(atom_id);
    const GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("gande_device != 0", GANDE_DESIGN_QUERY_SOURCE);
    if (record.atom_node == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_DESIGN_QUERY_SOURCE);
    // Hierarchical atoms give a warning and an empty string. Names built on this one then lose
    // their type part: atom 42 becomes "_42" in get_atom_short_debug_name.
    if (krb_is_hierarchical(record.atom_node)) {
        gen_hack_warning(GANDE_DESIGN_QUERY_SOURCE, __LINE__, "fitter", 182683, "Need to return something sensible for hierarchical atoms");
        return std::string();
    }
    return device->get_dev_element_string(record.atom_node->get_default_dev_element(), debug);
}

// Joins type and id, so an atom with id 17 whose element prints as X is shown as "X_17". The id
// keeps two atoms of one type apart.
std::string GANDE_DESIGN::get_atom_short_debug_name(int atom_id) const
{
    return get_atom_type_name_for_atom(atom_id, true) + "_" + std::to_string(atom_id);
}

// Puts the short debug name in brackets behind the instance name, as in "top|a(X_17)". It needs an
// atom that has an instance name, because get_atom_name raises an error otherwise.
std::string GANDE_DESIGN::get_atom_debug_name(int atom_id) const
{
    return get_atom_name(atom_id) + "(" + get_atom_short_debug_name(atom_id) + ")";
}

// The port type and the literal index together pick one output, so the bits of a bus are named one
// by one. An output that the atom does not have is an internal error, not an empty name.
std::string GANDE_DESIGN::get_oterm_name(int atom_id, int output_port_type, unsigned short literal_index) const
{
    check_atom_id(atom_id);
    const GANDE_ATOM_INFORMATION* record = m_atom_information_vector[atom_id];
    if (record == nullptr || record->atom_node == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_DESIGN_QUERY_SOURCE);
    const KRB_ATOM_OTERM* oterm =
        record->atom_node->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(output_port_type), literal_index);
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm != 0", GANDE_DESIGN_QUERY_SOURCE);
    const ZAL_INSTANCE_NAME* iname = oterm->get_instance_name();
    if (iname == nullptr) GANDE_INTERNAL_ERROR("iname != 0", GANDE_DESIGN_QUERY_SOURCE);
    return iname->get_short_hpath(0);
}

// Returns the name of the first output that has one, in the order of the atom's oterms. The result
// can be null, so callers must test it. The record has to hold an atom, since it is used without a
// check.
const ZAL_INSTANCE_NAME* GANDE_DESIGN::get_zal_instance_name(int atom_id) const
{
    const KRB_ATOM_NODE* atom = record_of(atom_id).atom_node;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (oterm->get_instance_name() != nullptr) return oterm->get_instance_name();
    // Input terminals carry no names of their own in this netlist.
    return nullptr;
}

// ---- region block types ----

int GANDE_DESIGN::get_region_block_type(const BOXAL_LOCKED_CONSTRAINT* region) const
{
    // Finds the one atom type a region offers. The bounds are first clipped to the grid: with 50
    // columns, a region from 48 to 60 is searched from 48 to 49. A region wholly outside ends with
    // its minimum above its maximum, so the loops do not run and NO_ATOM_TYPE comes back.
    const GANDE_DEVICE* device = m_env->get_device();
    const int xmin = std::max(region->get_xmin(), 0), ymin = std::max(region->get_ymin(), 0);
    const int xmax = std::min(region->get_xmax(), device->get_nx() - 1);
    const int ymax = std::min(region->get_ymax(), device->get_ny() - 1);
    // A sub-location has a meaning only within a single grid position, so such a region must cover
    // exactly one x and one y.
    if (region->get_sub_location() >= 0) {
        if (xmin != xmax) GANDE_INTERNAL_ERROR("xmin == xmax", GANDE_DESIGN_QUERY_SOURCE);
        if (ymin != ymax) GANDE_INTERNAL_ERROR("ymin == ymax", GANDE_DESIGN_QUERY_SOURCE);
        return device->get_legal_atom_type(xmin, ymin, region->get_sub_location());
    }
    // The first typed sub-location sets the candidate and later ones must match it. Types 10 and
    // 11 give whichever is met first; 10 followed by 12 gives NO_ATOM_TYPE at once.
    int candidate = GANDE_DEVICE::NO_ATOM_TYPE;
    for (int x = xmin; x <= xmax; ++x)
        for (int y = ymin; y <= ymax; ++y)
            for (int s = 0, n = device->get_num_sub_locations(x, y); s < n; ++s) {
                const int type = device->get_legal_atom_type(x, y, s);
                // Places that accept no known atom type say nothing about the region, so they do
                // not spoil the match.
                if (type == GANDE_DEVICE::NO_ATOM_TYPE) continue;
                if (candidate == GANDE_DEVICE::NO_ATOM_TYPE) candidate = type;
                else if (!same_region_type(candidate, type)) return GANDE_DEVICE::NO_ATOM_TYPE;
            }
    // Still NO_ATOM_TYPE when no typed place was found. That is the same answer as for a mixed
    // region, so a caller cannot tell the two apart.
    return candidate;
}

// Collects the distinct pairs of atom type and physical implementation in a region, in the order
// they are first met. Types 10 and 11 stay separate here, unlike in get_region_block_type. Earlier
// contents of the vector are lost.
bool GANDE_DESIGN::get_all_region_block_types(const BOXAL_LOCKED_CONSTRAINT* region,
                                              std::vector<std::pair<int, int>>* region_block_types) const
{
    if (region_block_types == nullptr) GANDE_INTERNAL_ERROR("region_block_types != 0", GANDE_DESIGN_QUERY_SOURCE);
    const GANDE_DEVICE* device = m_env->get_device();
    const int xmin = std::max(region->get_xmin(), 0), ymin = std::max(region->get_ymin(), 0);
    const int xmax = std::min(region->get_xmax(), device->get_nx() - 1);
    const int ymax = std::min(region->get_ymax(), device->get_ny() - 1);
    if (region->get_sub_location() >= 0) {
        if (xmin != xmax) GANDE_INTERNAL_ERROR("xmin == xmax", GANDE_DESIGN_QUERY_SOURCE);
        if (ymin != ymax) GANDE_INTERNAL_ERROR("ymin == ymax", GANDE_DESIGN_QUERY_SOURCE);
        // The device clears the vector itself. This path returns true even when the list comes
        // back empty, whereas the area search below returns false for an empty list.
        device->get_legal_atom_types_and_phys_impl(xmin, ymin, region->get_sub_location(), region_block_types);
        return true;
    }
    region_block_types->clear();
    // Reused for each place; the device empties it at the start of each call, so pairs from the
    // previous place do not carry over.
    std::vector<std::pair<int, int>> here;
    for (int x = xmin; x <= xmax; ++x)
        for (int y = ymin; y <= ymax; ++y)
            for (int s = 0, n = device->get_num_sub_locations(x, y); s < n; ++s) {
                device->get_legal_atom_types_and_phys_impl(x, y, s, &here);
                // Neighbouring places mostly repeat the same pairs, and the search keeps each pair
                // once.
                for (const auto& pair : here)
                    if (std::find(region_block_types->begin(), region_block_types->end(), pair) ==
                        region_block_types->end())
                        region_block_types->push_back(pair);
            }
    return !region_block_types->empty();
}

// ---- unique pin ids ----

int GANDE_DESIGN::get_unique_pin_id(int atom_id, GANDE_DEVICE::PORT_PIN_DIRECTION direction, int port_type,
                                    int literal_index) const
{
    // The id is the atom's first id for the direction plus the pin's offset within its type. An
    // atom that starts at 100, with a port that starts at offset 4, gives 106 for index 2. Both
    // parts must use the same direction, as inputs and outputs are numbered separately.
    const GANDE_ATOM_INFORMATION& record = record_of(atom_id);
    const KRB_ATOM_NODE* atom = record.atom_node;
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_DESIGN_QUERY_SOURCE);
    // Checked before the direction is used as an index into first_unique_pin_id.
    if (direction != GANDE_DEVICE::OUTPUT && direction != GANDE_DEVICE::INPUT)
        GANDE_INTERNAL_ERROR("GANDE_DESIGN::get_unique_pin_id: Invalid port direction.", GANDE_DESIGN_QUERY_SOURCE);
    int translated;
    if (direction == GANDE_DEVICE::INPUT) {
        if (!(port_type >= 0 && port_type < GANDE_DEVICE::DB_MAX_INPUT_PORT_TYPE))
            GANDE_INTERNAL_ERROR("port_type >= 0 && port_type < DB_MAX_INPUT_PORT_TYPE", GANDE_DESIGN_QUERY_SOURCE);
        // The device keeps its port tables by the primitive's own port types, so the netlist's
        // port type has to be translated before the lookup.
        translated = atom->get_wysiwyg_input_type(port_type);
    } else {
        if (!(port_type >= 0 && port_type < GANDE_DEVICE::DB_MAX_OUTPUT_PORT_TYPE))
            GANDE_INTERNAL_ERROR("port_type >= 0 && port_type < DB_MAX_OUTPUT_PORT_TYPE", GANDE_DESIGN_QUERY_SOURCE);
        translated = atom->get_wysiwyg_output_type(port_type);
    }
    return record.first_unique_pin_id[direction] +
           m_env->get_device()->get_unique_pin_id_for_pin_on_atom_type(atom->get_wysiwyg_type(), direction, translated,
                                                                       literal_index);
}

// The enum type of the port chooses the direction, so a caller cannot pair an input port with the
// output numbering.
int GANDE_DESIGN::get_unique_pin_id(int atom_id, DB_INPUT_PORT_TYPE port_type, int literal_index) const
{
    return get_unique_pin_id(atom_id, GANDE_DEVICE::INPUT, port_type, literal_index);
}

int GANDE_DESIGN::get_unique_pin_id(int atom_id, DB_OUTPUT_PORT_TYPE port_type, int literal_index) const
{
    return get_unique_pin_id(atom_id, GANDE_DEVICE::OUTPUT, port_type, literal_index);
}

// Derives atom, port type and index from the terminal. The atom is looked up again through its id,
// so it must be one this design has a record for.
int GANDE_DESIGN::get_unique_pin_id(const KRB_ATOM_ITERM* iterm) const
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm != 0", GANDE_DESIGN_QUERY_SOURCE);
    const KRB_ATOM_NODE* atom = iterm->get_node();
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_DESIGN_QUERY_SOURCE);
    // A terminal can report a usage outside the port range; that is stopped here, before it is
    // taken for a port type.
    const int usage = iterm->get_any_usage_as();
    if (!(usage >= 0 && usage < GANDE_DEVICE::DB_MAX_INPUT_PORT_TYPE))
        GANDE_INTERNAL_ERROR("input_port_type >= 0 && input_port_type < DB_MAX_INPUT_PORT_TYPE", GANDE_DESIGN_QUERY_SOURCE);
    return get_unique_pin_id(atom->get_id(), GANDE_DEVICE::INPUT, usage, static_cast<int>(iterm->get_literal_index()));
}

// The output side of the lookup above, with the range check made against the output port types.
int GANDE_DESIGN::get_unique_pin_id(const KRB_ATOM_OTERM* oterm) const
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm != 0", GANDE_DESIGN_QUERY_SOURCE);
    const KRB_ATOM_NODE* atom = oterm->get_node();
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_DESIGN_QUERY_SOURCE);
    const int usage = oterm->get_any_usage_as();
    if (!(usage >= 0 && usage < GANDE_DEVICE::DB_MAX_OUTPUT_PORT_TYPE))
        GANDE_INTERNAL_ERROR("output_port_type >= 0 && output_port_type < DB_MAX_OUTPUT_PORT_TYPE", GANDE_DESIGN_QUERY_SOURCE);
    return get_unique_pin_id(atom->get_id(), GANDE_DEVICE::OUTPUT, usage, static_cast<int>(oterm->get_literal_index()));
}

int GANDE_DESIGN::get_max_assigned_unique_pin_id(int port_direction) const
{
    if (!(port_direction >= 0 && port_direction < GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS))
        GANDE_INTERNAL_ERROR("port_direction >= 0 && port_direction < GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS", GANDE_DESIGN_QUERY_SOURCE);
    // The counter stands one past the last id given out: 120 means that 119 is the highest, and a
    // counter of 0 gives -1. An array indexed by pin id therefore needs this value plus one
    // entries.
    return m_unique_pin_id_counter[port_direction] - 1;
}

// ---- locations ----

const DEV_PAD* GANDE_DESIGN::get_pad_from_atom(KRB_ATOM_NODE* atom, int source) const
{
    // Gives a pad only when the constraint from this source fixes an exact location. Null is an
    // ordinary answer, for an unconstrained atom as well as for one locked to a wider region.
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != NULL", GANDE_DESIGN_QUERY_SOURCE);
    const BOXAL_LOCATION_CONSTRAINT& constraint = get_atom_location_constraint(atom->get_id());
    if (!constraint.has_any_constraint(source) || !constraint.has_locked_constraint(source)) return nullptr;
    const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(source);
    // A region covers several places, so it cannot name one pad.
    if (!locked.is_specified_exactly()) return nullptr;
    return m_env->get_device()->get_pad_from_location(locked.get_x(), locked.get_y(), locked.get_sub_location());
}

// A debugging aid that changes nothing. A null atom, an unknown id and a missing record each get a
// line in the log, so it can be called on atoms the design does not know.
void GANDE_DESIGN::dump_atom_assignments(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) {
        gande_debug_printf("NO SUCH ATOM!");
        return;
    }
    if (netlist_is_empty()) GANDE_INTERNAL_ERROR("atom_node != 0 && !m_env->get_atom_netlist()->empty()", GANDE_DESIGN_QUERY_SOURCE);
    const int atom_id = atom->get_id();
    // Tested before indexing, since an atom created after the records were built can have an id
    // past the end of the vector.
    if (atom_id < 0 || atom_id >= static_cast<int>(m_atom_information_vector.size())) {
        gande_debug_printf("NO INFORMATION ON SUCH ATOM (id: %d)!", atom_id);
        return;
    }
    const GANDE_ATOM_INFORMATION* record = m_atom_information_vector[atom_id];
    if (record == nullptr) {
        gande_debug_printf("Information on atom id %d missing!", atom_id);
        return;
    }
    const BOXAL_LOCATION_CONSTRAINT& constraint = record->location_constraint;
    // Only the assignment-checking source picks the branch, so an atom constrained solely by
    // another source is printed as having no constraints.
    if (constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
        gande_debug_printf("Atom %s is user assigned to %s due to %s.", get_atom_debug_name(atom_id).c_str(),
                           constraint.get_location_string().c_str(), constraint.get_source_string().c_str());
    else
        gande_debug_printf("Atom %s has no constraints", get_atom_debug_name(atom_id).c_str());
}
