// GANDE_DESIGN: the user location constraints of every atom and the Corral
// regions with their members, written to a text file for inspection.
#include "fitter/gande/gande_design.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "kfm_fio/fio_atomic_file.h"

namespace {

// Writes a readable text dump of the atoms' location constraints and of the regions. One pass over
// the atom records prints each constraint and collects the atom ids by region; the second pass
// prints each region with the members collected. The atom pass therefore has to come first.
// Failures to open or commit the file are reported as debug output only and don't reach the
// caller.
constexpr const char* GANDE_DESIGN_CONSTRAINT_DUMP_SOURCE = "fitter/gande/gande_design";

} // namespace

void GANDE_DESIGN::dump_user_location_constraints(std::string file_name) const
{
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    // Without a region list the count is 0, so the member table is empty and the region section
    // prints just its heading.
    const int num_regions = regions != nullptr ? regions->get_num_regions() : 0;
    FIO_ATOMIC_FILE file(file_name);
    if (!file.open()) {
        gande_debug_printf("Error opening %s", file_name.c_str());
        return;
    }
    std::ostream& out = file.stream();
    std::vector<std::vector<int>> members(static_cast<std::size_t>(num_regions));

    out << "----- User Constraints on Atoms -----\n";
    for (int atom_id = 0; atom_id < static_cast<int>(m_atom_information_vector.size()); ++atom_id) {
        const GANDE_ATOM_INFORMATION* record = m_atom_information_vector[atom_id];
        // The vector index is the atom id, and ids without a record leave null slots, which are
        // skipped.
        if (record == nullptr) continue;
        check_atom_in_netlist(record->atom_node);
        const BOXAL_LOCATION_CONSTRAINT& constraint = record->location_constraint;
        out << "\nAtom #" << atom_id << ": " << get_atom_name(atom_id) << "\n";
        constraint.dump(out);
        out << "\n";
        // Only atoms with a floating part have a region to print and to be listed under.
        if (constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) &&
            constraint.has_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) {
            const int region_id = constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
            out << "  Region #" << region_id << ": " << regions->get_name(region_id) << "\n";
            if (region_id < num_regions) members[region_id].push_back(atom_id);
        }
        // The hard constraint is what the sources' locked parts leave together.
        out << "Hard Constraint: "
            << constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).get_descriptive_location_string()
            << "\n";
        out << "Soft Constraint: "
            << constraint.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET).get_descriptive_location_string()
            << "\n";
        out << "Source:          " << constraint.get_source_string() << "\n";
    }

    out << "\n----------- Burin Regions -----------\n";
    for (int region_id = 0; region_id < num_regions; ++region_id) {
        out << "\n";
        regions->dump_burin_region(out, region_id);
        out << "Members:   ";
        const std::vector<int>& list = members[region_id];
        if (list.empty()) out << "<none>";
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Later members start on a new line, indented by eleven spaces to line up behind
            // "Members:   ".
            if (i > 0) out << "\n           ";
            out << list[i] << " (" << get_atom_name(list[i]) << ")";
        }
        out << "\n";
    }
    // The output counts as written only once the commit succeeds; leaving early through the failed
    // open never gets here.
    if (!file.commit()) gande_debug_printf("%s", file.error().c_str());
}
