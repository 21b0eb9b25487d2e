#pragma once
// Watches, while preserved placements become location constraints, that no
// two atoms claim one location. A clash is reported (an error collection in
// error mode, a warning collection otherwise) and a row goes to the
// incremental-compile report's placement-conflict table; in warning mode the
// weaker placement is dropped from the constraint map when the monitor ends.
#include "fitter_boxal/boxal_location_constraint.h"
#include "h/vek_hash_lite.h"

#include <cstdint>
#include <memory>
#include <vector>

class DEV_DIE_INFO;
class KRB_ATOM_NODE;
class KSH_BOUNDARY_PORT_MANAGER;
class MSG_POST;

using GANDE_WUD_CONSTRAINT_MAP = VEK_HASH_LITE<KRB_ATOM_NODE*, BOXAL_LOCATION_CONSTRAINT>;

class GANDE_WUD_PLACEMENT_MONITOR {
public:
    GANDE_WUD_PLACEMENT_MONITOR(KSH_BOUNDARY_PORT_MANAGER* bp_manager, GANDE_WUD_CONSTRAINT_MAP* new_constraints);
    // Drops the constraints of the dropped atoms (last first), then posts
    // the error collection, else the warning collection.
    ~GANDE_WUD_PLACEMENT_MONITOR();
    GANDE_WUD_PLACEMENT_MONITOR(const GANDE_WUD_PLACEMENT_MONITOR&) = delete;
    GANDE_WUD_PLACEMENT_MONITOR& operator=(const GANDE_WUD_PLACEMENT_MONITOR&) = delete;

    // Claims a location (-1: the atom's own) for the atom; false when the
    // atom loses it to an earlier holder.
    bool reserve_location(KRB_ATOM_NODE* atom, std::int64_t location_index);
    bool has_error() const { return m_top_error != nullptr; }

private:
    void add_conflict_row(std::uint32_t location, const KRB_ATOM_NODE* atom, const KRB_ATOM_NODE* other) const;
    void drop_constraints(KRB_ATOM_NODE* atom);
    std::string location_name(std::uint32_t location) const;

    KSH_BOUNDARY_PORT_MANAGER* m_bp_manager;
    GANDE_WUD_CONSTRAINT_MAP* m_new_constraints;
    std::unique_ptr<MSG_POST> m_top_error;
    std::unique_ptr<MSG_POST> m_top_warning;
    const DEV_DIE_INFO* m_die_info = nullptr;
    bool m_error_on_conflict;
    VEK_HASH_LITE<std::uint32_t, KRB_ATOM_NODE*> m_location_owner;
    std::vector<KRB_ATOM_NODE*> m_dropped_atoms;
};
