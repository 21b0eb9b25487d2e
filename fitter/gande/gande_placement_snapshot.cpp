/*
 * Keeps a working copy of the atoms' location constraints beside the design, in two parallel
 * tables indexed by atom id. A snapshot is filled from the design or from another snapshot, then
 * updated one atom at a time, and can be compared with a second one to find what changed. The
 * tables must keep the same length, since one range check serves both. The design can gain atoms
 * after a snapshot was built, so its largest atom id and the table size are treated as separate
 * limits throughout.
 */
#include "fitter/gande/gande_placement_snapshot.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"

#include "db_krb_atom/krb_atom_node.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

namespace {

const char* const GANDE_PLACEMENT_SNAPSHOT_SOURCE = "fitter/gande/gande_region_working_placement";

int s_next_snapshot_id = 1;

} // namespace

GANDE_PLACEMENT_SNAPSHOT::GANDE_PLACEMENT_SNAPSHOT(GANDE_ENV* env) : m_snapshot_id(s_next_snapshot_id++), m_env(env)
{
}

bool GANDE_PLACEMENT_SNAPSHOT::debug()
{
    return GANDE_CONFIG::once("gande_region_working_placement_debug", false);
}

void GANDE_PLACEMENT_SNAPSHOT::build_from_netlist()
{
    if (debug()) gande_debug_printf("Build snapshot %d from netlist", m_snapshot_id);
    const GANDE_DESIGN* design = m_env->get_design();
    // Ids start at 0, so a largest id of 9 needs 10 entries. A largest id of -1 gives length 0 and
    // two empty tables.
    const int length = design->get_max_atom_id(false) + 1;
    // assign() replaces the old contents, so a rebuild keeps nothing from an earlier state. Ids
    // without a node stay unconstrained.
    m_constraints.assign(static_cast<std::size_t>(std::max(length, 0)), BOXAL_LOCATION_CONSTRAINT());
    m_sources.assign(m_constraints.size(), BOXAL_CONSTRAINT_SOURCE());
    for (int id = 0; id < length; ++id)
        if (design->get_krb_atom_node(id) != nullptr) m_constraints[id] = design->get_atom_location_constraint(id);
}

// The snapshot id is not copied: snapshot 2 stays 2 after taking the tables of snapshot 1.
void GANDE_PLACEMENT_SNAPSHOT::copy_from(const GANDE_PLACEMENT_SNAPSHOT& other)
{
    if (debug()) gande_debug_printf("Copy snapshot %d to snapshot %d", other.m_snapshot_id, m_snapshot_id);
    m_constraints = other.m_constraints;
    m_sources = other.m_sources;
}

void GANDE_PLACEMENT_SNAPSHOT::validate_atom_id(int atom_id) const
{
    if (atom_id >= 0 && atom_id < size()) return;
    const GANDE_DESIGN* design = m_env->get_design();
    const int max_design_id = design->get_max_atom_id(false);
    std::string text = "Invalid atom_id " + std::to_string(atom_id) + " (max_id = " + std::to_string(size() - 1) +
                       ", max_design_id = " + std::to_string(max_design_id) + "). ";
    // With 10 entries and a largest design id of 12, id 20 is beyond the design, while id 11
    // belongs to an atom the snapshot was not told about. A negative id lands in the second branch
    // and must not reach the node lookup.
    if (atom_id > max_design_id) {
        text += "Specified ID is beyond max design id. ";
    } else {
        if (atom_id > size() - 1) text += "Atom was created without calling indicate_atom_was_added_to_netlist(). ";
        const KRB_ATOM_NODE* node = atom_id >= 0 ? design->get_krb_atom_node(atom_id) : nullptr;
        if (node != nullptr) text += "Atom name: \"" + node->get_string_hpath() + "\". ";
        else text += "No atom corresponding to id. ";
    }
    GANDE_INTERNAL_ERROR(text.c_str(), GANDE_PLACEMENT_SNAPSHOT_SOURCE);
}

// Goes through the const version so that the range check exists once; without as_const this would
// call itself. The reference is good only until the tables are resized, which
// take_design_constraint() may do.
BOXAL_LOCATION_CONSTRAINT& GANDE_PLACEMENT_SNAPSHOT::constraint(int atom_id)
{
    return const_cast<BOXAL_LOCATION_CONSTRAINT&>(std::as_const(*this).constraint(atom_id));
}

const BOXAL_LOCATION_CONSTRAINT& GANDE_PLACEMENT_SNAPSHOT::constraint(int atom_id) const
{
    validate_atom_id(atom_id);
    return m_constraints[atom_id];
}

BOXAL_CONSTRAINT_SOURCE& GANDE_PLACEMENT_SNAPSHOT::source(int atom_id)
{
    return const_cast<BOXAL_CONSTRAINT_SOURCE&>(std::as_const(*this).source(atom_id));
}

const BOXAL_CONSTRAINT_SOURCE& GANDE_PLACEMENT_SNAPSHOT::source(int atom_id) const
{
    validate_atom_id(atom_id);
    return m_sources[atom_id];
}

void GANDE_PLACEMENT_SNAPSHOT::take_design_constraint(int atom_id)
{
    // Only negative ids are refused, because an id past the end is the normal case for a new atom.
    // With size 10, id 12 grows both tables to 13 and leaves 10 and 11 unconstrained.
    if (atom_id < 0) validate_atom_id(atom_id);
    if (atom_id >= size()) {
        m_constraints.resize(static_cast<std::size_t>(atom_id) + 1);
        m_sources.resize(static_cast<std::size_t>(atom_id) + 1);
    }
    m_constraints[atom_id] = m_env->get_design()->get_atom_location_constraint(atom_id);
}

// The entry is reset but not removed, so the size and the other ids stay as they are.
void GANDE_PLACEMENT_SNAPSHOT::forget_atom(int atom_id)
{
    validate_atom_id(atom_id);
    m_constraints[atom_id] = BOXAL_LOCATION_CONSTRAINT();
    m_sources[atom_id].clear();
}

void GANDE_PLACEMENT_SNAPSHOT::list_changed_atoms(const GANDE_PLACEMENT_SNAPSHOT& other,
                                                  std::list<int>* changed) const
{
    changed->clear();
    const GANDE_DESIGN* design = m_env->get_design();
    // Covers the longer table but stops at the design's largest id. With sizes 10 and 13 and a
    // largest id of 11, the walk ends at 11.
    const int last = std::min(std::max(size(), other.size()) - 1, design->get_max_atom_id(false));
    for (int id = 0; id <= last; ++id) {
        if (design->get_krb_atom_node(id) == nullptr) continue;
        // The size tests must come first, as they keep the comparison inside both tables. Sources
        // are not compared, so an atom whose source alone differs is not listed.
        if (id >= size() || id >= other.size() || !m_constraints[id].is_equal_to(other.m_constraints[id]))
            changed->push_back(id);
    }
}

void GANDE_PLACEMENT_SNAPSHOT::write(std::ostream& out) const
{
    const GANDE_DESIGN* design = m_env->get_design();
    out << "  Snapshot " << m_snapshot_id << ":\n  {\n";
    const int last = std::min(size() - 1, design->get_max_atom_id(false));
    for (int id = 0; id <= last; ++id) {
        if (design->get_krb_atom_node(id) == nullptr) continue;
        out << "    Atom " << id << " (" << design->get_atom_name(id) << "):\n"
            << "      Location: " << m_constraints[id].get_descriptive_location_string() << "\n"
            << "      Source:   " << m_constraints[id].get_descriptive_source_string() << "\n"
            << "      Sources Added:   " << m_sources[id].get_descriptive_source_string() << "\n";
    }
    out << "  } // Snapshot " << m_snapshot_id << "\n";
}
