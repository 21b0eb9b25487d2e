/*
 * Keeps two views of one scratch placement in step: a record per atom id with coordinates and a
 * fixed flag, and a hash map from location to the atom holding it. The map decides who holds a
 * site, so coordinates change only through the place and remove methods, which free a map entry
 * only while it still names the atom concerned. The constructor and the post-fit load both feed
 * place_atom_at_loc, and apply_constraints_to_placed_atoms turns the records into design
 * constraints. A freed site stays in the map as -1, which readers treat like a missing entry.
 */
#include "fitter/gande/gande_working_placement.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"

#include "db_hep/hep_atom_util.h"
#include "vlg_molp/molp_types.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_yust/yust_utility.h"

#include <vector>

namespace {

const char* const GANDE_WORKING_PLACEMENT_SOURCE = "fitter/gande/gande_working_placement";
constexpr std::uint16_t UNPLACED = 0xFFFF;

// Resolves an id through the design, so callers can use the result without a null check: an id
// without a node ends in the internal error.
KRB_ATOM_NODE* node_of(const GANDE_ENV* env, int atom_id)
{
    KRB_ATOM_NODE* atom = env->get_design()->get_krb_atom_node(atom_id);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_WORKING_PLACEMENT_SOURCE);
    return atom;
}

// The atoms of the netlist in its node order; a null node is an internal error.
std::vector<KRB_ATOM_NODE*> netlist_atoms(const GANDE_ENV* env)
{
    std::vector<KRB_ATOM_NODE*> atoms;
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    // Without a netlist the list is empty, so the loops built on it simply have nothing to place
    // or constrain.
    if (netlist == nullptr) return atoms;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_WORKING_PLACEMENT_SOURCE);
        atoms.push_back(atom);
    }
    return atoms;
}

} // namespace

GANDE_WORKING_PLACEMENT::GANDE_WORKING_PLACEMENT(GANDE_ENV* env, const BOXAL_CONSTRAINT_SOURCE& source)
    : m_constraint_source(source), m_env(env)
{
    const bool allow_swapping = cfg_is_on("vpr_route_allow_alm_swapping_for_hard_lock", false);
    const GANDE_DEVICE* device = m_env->get_device();
    // The grid size must be known before the first placement below: place_atom_at_loc checks x and
    // y against these members, and their initial -1 would reject every coordinate.
    m_nx = device->get_nx();
    m_ny = device->get_ny();
    const GANDE_DESIGN* design = m_env->get_design();
    // Records are indexed by atom id, so the highest id needs one slot more than its number: a
    // maximum id of 9 gives 10 records, 0 to 9.
    m_atom_locations.assign(static_cast<std::size_t>(design->get_max_atom_id(false) + 1), LOCATION_RECORD());

    const int source_enum = m_constraint_source.get_source();
    for (KRB_ATOM_NODE* atom : netlist_atoms(m_env)) {
        const int atom_id = atom->get_id();
        const BOXAL_LOCATION_CONSTRAINT constraint = design->get_atom_location_constraint(atom_id);
        if (!constraint.has_locked_constraint(source_enum)) continue;
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(source_enum);
        // A lock that is not exact does not settle all three coordinates, so the atom stays
        // unplaced, just like one without a lock for this source.
        if (!locked.is_specified_exactly()) continue;
        if (allow_swapping && (atom->is_lcell() || atom->is_lcell_comb() || atom->is_lutram() || atom->is_ff()))
            continue;
        const int x = locked.get_x();
        const int y = locked.get_y();
        const int z = locked.get_sub_location();
        // place_atom_at_loc asks the same question and ends in an internal error on a no. Asking
        // first means that a lock the device cannot honour only leaves the atom unplaced.
        if (!device->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), 0, x, y, z)) continue;
        place_atom_at_loc(x, y, z, atom_id);
        // Must follow the placement, because place_atom_at_loc clears the flag on each move.
        record(atom_id).fixed = true;
    }
}

GANDE_WORKING_PLACEMENT::~GANDE_WORKING_PLACEMENT() = default;

void GANDE_WORKING_PLACEMENT::check_xy(int x, int y) const
{
    if (!(x >= 0 && x < m_nx)) GANDE_INTERNAL_ERROR("x >= 0 && x < m_nx", GANDE_WORKING_PLACEMENT_SOURCE);
    if (!(y >= 0 && y < m_ny)) GANDE_INTERNAL_ERROR("y >= 0 && y < m_ny", GANDE_WORKING_PLACEMENT_SOURCE);
}

// Grows the table when the design has gained atoms since construction: with 10 records and a
// maximum id now 14, asking for id 12 resizes to 13. A resize can move the records, so a reference
// from an earlier call must not be kept across another one. A negative id skips the growth and
// fails the range check.
GANDE_WORKING_PLACEMENT::LOCATION_RECORD& GANDE_WORKING_PLACEMENT::record(int atom_id)
{
    const int length = static_cast<int>(m_atom_locations.size());
    if (atom_id >= length && atom_id <= m_env->get_design()->get_max_atom_id(false))
        m_atom_locations.resize(static_cast<std::size_t>(atom_id) + 1);
    if (!(atom_id >= 0 && atom_id < static_cast<int>(m_atom_locations.size())))
        GANDE_INTERNAL_ERROR("atom_id >= 0 && atom_id < static_cast<int>(m_atom_locations.size())", GANDE_WORKING_PLACEMENT_SOURCE);
    return m_atom_locations[atom_id];
}

// The read-only lookup cannot grow the table, so an id the design knows but the table does not yet
// hold gets a shared default record, which reads as unplaced and not fixed.
const GANDE_WORKING_PLACEMENT::LOCATION_RECORD& GANDE_WORKING_PLACEMENT::record(int atom_id) const
{
    static const LOCATION_RECORD unplaced;
    if (atom_id >= static_cast<int>(m_atom_locations.size()) && atom_id <= m_env->get_design()->get_max_atom_id(false))
        return unplaced;
    if (!(atom_id >= 0 && atom_id < static_cast<int>(m_atom_locations.size())))
        GANDE_INTERNAL_ERROR("atom_id >= 0 && atom_id < static_cast<int>(m_atom_locations.size())", GANDE_WORKING_PLACEMENT_SOURCE);
    return m_atom_locations[atom_id];
}

// Resets coordinates and fixed flag of the record only; the caller has to free the map entry, and
// needs the old coordinates before this call to find it.
void GANDE_WORKING_PLACEMENT::unplace(LOCATION_RECORD& rec)
{
    rec = LOCATION_RECORD();
}

void GANDE_WORKING_PLACEMENT::place_atom_at_loc(int x, int y, int z, int atom_id)
{
    check_xy(x, y);
    const KRB_ATOM_NODE* atom = node_of(m_env, atom_id);
    if (!m_env->get_device()->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), 0, x, y, z))
        GANDE_INTERNAL_ERROR("GANDE_WORKING_PLACEMENT: Attempt to place atom at incompatible location", GANDE_WORKING_PLACEMENT_SOURCE);
    LOCATION_RECORD& rec = record(atom_id);
    // The old site is freed only if the map still names this atom. Say atom 5 sits at (3,4,0) and
    // atom 9 is placed on top: the map names 9 while the record of 5 still says (3,4,0). Moving 5
    // away must then leave the entry of 9 alone.
    if (rec.is_placed()) {
        const LOCATION_KEY old{static_cast<std::int16_t>(rec.x), static_cast<std::int16_t>(rec.y),
                               static_cast<std::int16_t>(rec.z)};
        auto it = m_location_map.find(old);
        if (it != m_location_map.end() && it->second == atom_id) it->second = -1;
    }
    rec.x = static_cast<std::uint16_t>(x);
    rec.y = static_cast<std::uint16_t>(y);
    rec.z = static_cast<std::uint16_t>(z);
    rec.fixed = false;
    // Written after the old site is freed, so placing an atom again where it already stands ends
    // with the entry naming it and not -1. An earlier occupant loses the entry without any notice.
    m_location_map[LOCATION_KEY{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                static_cast<std::int16_t>(z)}] = atom_id;
}

void GANDE_WORKING_PLACEMENT::remove_atom_from_loc(int atom_id)
{
    LOCATION_RECORD& rec = record(atom_id);
    if (rec.is_placed()) {
        // The location goes free only while this atom holds it: a later
        // atom placed on top of it keeps it.
        auto it = m_location_map.find(LOCATION_KEY{static_cast<std::int16_t>(rec.x), static_cast<std::int16_t>(rec.y),
                                                   static_cast<std::int16_t>(rec.z)});
        if (it != m_location_map.end() && it->second == atom_id) it->second = -1;
    }
    unplace(rec);
}

// Only the atom named by the map is unplaced. An atom covered by it keeps its record, but does not
// get the site back: the location reads as free afterwards.
void GANDE_WORKING_PLACEMENT::remove_atom_from_loc(int x, int y, int z)
{
    check_xy(x, y);
    auto it = m_location_map.find(
        LOCATION_KEY{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(z)});
    if (it == m_location_map.end() || it->second < 0) return;
    unplace(record(it->second));
    it->second = -1;
}

// A site never used has no entry and a freed one holds -1, so both give -1. Unlike the methods
// that call check_xy, this one accepts coordinates outside the grid without an error.
int GANDE_WORKING_PLACEMENT::get_atom_at_loc(int x, int y, int z) const
{
    auto it = m_location_map.find(
        LOCATION_KEY{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(z)});
    return it == m_location_map.end() ? -1 : it->second;
}

void GANDE_WORKING_PLACEMENT::get_loc_of_atom(int atom_id, int* x, int* y, int* z) const
{
    const LOCATION_RECORD& rec = record(atom_id);
    const bool placed = rec.is_placed();
    *x = placed ? rec.x : -1;
    *y = placed ? rec.y : -1;
    *z = placed ? rec.z : -1;
}

bool GANDE_WORKING_PLACEMENT::is_atom_constrained(int atom_id) const
{
    return record(atom_id).fixed;
}

// Tells about the current holder only. When another atom is placed over a fixed one, the answer
// becomes false, since a fresh placement is not fixed, although is_atom_constrained still says
// true for the covered atom.
bool GANDE_WORKING_PLACEMENT::is_location_constrained(int x, int y, int z) const
{
    check_xy(x, y);
    const int atom_id = get_atom_at_loc(x, y, z);
    return atom_id >= 0 && record(atom_id).fixed;
}

void GANDE_WORKING_PLACEMENT::apply_constraints_to_placed_atoms(const BOXAL_CONSTRAINT_SOURCE& source) const
{
    // A different source only causes the warning; the constraints are still added, under the
    // source passed in.
    if (source != m_constraint_source) {
        gande_debug_printf("WARNING: GANDE_WORKING_PLACEMENT is applying constraints to atoms");
        gande_debug_printf("         with a different source than was used to read-in those");
        gande_debug_printf("         constraints.  It is quite possible that this is a");
        gande_debug_printf("         subtle bug");
    }
    GANDE_DESIGN* design = m_env->get_design();
    const GANDE_DEVICE* device = m_env->get_device();
    const int source_enum = source.get_source();
    for (KRB_ATOM_NODE* atom : netlist_atoms(m_env)) {
        if (HEP_ATOM_UTIL::is_hierarchical(atom)) continue;
        // This is the read-only lookup, so an atom made after construction and never placed reads
        // as unplaced and is skipped.
        const LOCATION_RECORD& rec = record(atom->get_id());
        if (!rec.is_placed() || rec.fixed) continue;
        const BOXAL_LOCKED_CONSTRAINT locked(device->get_element_enum(rec.x, rec.y, rec.z), rec.x, rec.y, rec.z);
        design->add_atom_location_constraint(atom->get_id(), BOXAL_LOCATION_CONSTRAINT(locked, source_enum),
                                             source_enum);
    }
}

void GANDE_WORKING_PLACEMENT::load_post_fitter_placement()
{
    const GANDE_DEVICE* gande_device = m_env->get_device();
    if (gande_device == nullptr) GANDE_INTERNAL_ERROR("gande_device != 0", GANDE_WORKING_PLACEMENT_SOURCE);
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* dev_die_info = dev_device != nullptr ? dev_device->get_die_info() : nullptr;
    if (dev_die_info == nullptr) GANDE_INTERNAL_ERROR("dev_die_info != 0", GANDE_WORKING_PLACEMENT_SOURCE);
    const auto third = static_cast<DEV_LOCATION_ENUM>(gande_device->get_third_coordinate_enum());

    // Both passes below run over this one filtered list. Pipelining registers sitting on routing
    // elements are left out because their location index is a router id, not a site of the grid.
    std::vector<KRB_ATOM_NODE*> placeable;
    for (KRB_ATOM_NODE* atom : netlist_atoms(m_env))
        if (HEP_ATOM_UTIL::is_placeable_by_fitter(atom) && !gande_is_pipelining_register_in_routing(atom))
            placeable.push_back(atom);

    auto is_composite = [](const DEV_ELEMENT_DESC* desc) {
        return desc->is_valid_bool_enum(DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE) &&
               desc->get_bool_data(DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE);
    };
    // Ordinary blocks go first because their location names an exact site. If composite blocks
    // were filled earlier, their free choice could take a sub-location that an ordinary atom
    // needs. A missing element description is passed over here and raised as an error by the
    // second pass.
    for (KRB_ATOM_NODE* atom : placeable) {
        const DEV_ELEMENT_DESC* desc = dev_die_info->get_element_desc(atom->get_location_index());
        if (desc == nullptr || is_composite(desc)) continue;
        DEV_LOCATION location;
        dev_die_info->get_location(atom->get_location_index(), location);
        place_atom_at_loc(location.get_x(), location.get_y(), location.get_coordinate(third), atom->get_id());
    }
    for (KRB_ATOM_NODE* atom : placeable) {
        const DEV_ELEMENT_DESC* desc = dev_die_info->get_element_desc(atom->get_location_index());
        if (desc == nullptr) GANDE_INTERNAL_ERROR("element_desc != 0", GANDE_WORKING_PLACEMENT_SOURCE);
        if (!is_composite(desc)) continue;
        DEV_LOCATION location;
        dev_die_info->get_location(atom->get_location_index(), location);
        const int x = location.get_x();
        const int y = location.get_y();
        const int num_sub_locations = gande_device->get_num_sub_locations(x, y);
        if (num_sub_locations < 1) GANDE_INTERNAL_ERROR("num_sub_locations >= 1", GANDE_WORKING_PLACEMENT_SOURCE);
        bool placed = false;
        // Takes the lowest z that passes all three tests. With four sub-locations, where 0 is
        // occupied, 1 has no legal atom type and 2 refuses this atom's type, the atom lands on 3.
        // Each placement fills its site at once, so the next atom of the same block moves on to
        // another.
        for (int z = 0; z < num_sub_locations && !placed; ++z) {
            if (gande_device->get_legal_atom_type(x, y, z) == GANDE_DEVICE::NO_ATOM_TYPE) continue;
            if (get_atom_at_loc(x, y, z) >= 0) continue;
            // Only a sub-location that takes the atom's type will do.
            if (!gande_device->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), 0, x, y, z))
                continue;
            place_atom_at_loc(x, y, z, atom->get_id());
            placed = true;
        }
        if (!placed) GANDE_INTERNAL_ERROR("No valid sub_location for atom assigned to composite block was found.", GANDE_WORKING_PLACEMENT_SOURCE);
    }
}

// The location index is looked at only once the atom is known to be placed.
bool gande_is_pipelining_register_in_routing(const KRB_ATOM_NODE* atom)
{
    return HEP_ATOM_UTIL::is_utpl_marked_reg(atom) && atom->is_placed() && molp_is_router_id(atom->get_location_index());
}
