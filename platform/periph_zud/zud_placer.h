#pragma once
// The periphery placer: puts every top cell of a design on a free location
// of its type whose resources (its own or those of its ancestors) meet each
// of the cell's requirements, and its children on free locations of their
// types below it, one cell per location.
//
// Requirements and resources: a simple or constant resource meets a
// requirement that asks for one of its values; an option takes the first
// value a user asks for and then meets only requests for it, at every
// location that holds it; a multi-value narrows to the values its users
// accept together; a property-only requirement needs a resource of its name
// at all. Capacities bound the units that the users take together.
//
// Order: the module of a cell may name the next cell to place; otherwise
// cells with a user constraint (a fixed location or a region) go first,
// then cells with more requirements in their tree, then design order.
// Candidates of a cell: the free locations of its type in an order that
// the seed (zud_set_seed) shuffles, the module's placer hint first, then
// put in order by the module's sort_locations; they are tried in the order
// that leaves. The cell's children are placed with it, each trying its
// candidates in turn, backtracking over the choices of the cell's tree (a
// location is kept only when the whole tree fits below it).
// After a cell's tree is placed its modules are asked (lock_placed_cells)
// whether the stages after this placement must leave it where it is
// (ZUD_CELL::is_locked). When a later cell finds no location, the placer
// takes back up to backtrack_window cells placed earlier in the same run,
// locked or not, places the failing cell first and the others after it,
// and keeps that only when all of them find a place: the lock binds what
// comes after the placement, not the search for it (were it to, the
// first-come cells would keep whatever the seed gave them and a legal
// design would place or fail by the seed). Cells placed before the run
// are never moved. Every search is bounded by a step budget.
//
// A cell that finds no location gets a ZUD_FAILED_CONSTRAINT (the cell,
// the requirement most candidates failed, the candidates, why) that its
// module's user_error may answer with a message of its own; otherwise the
// placer posts its own error naming the cell and the requirement. The
// other cells are still placed.
#include "periph_zud/zud_module.h"

#include <functional>
#include <unordered_map>
#include <vector>

// The seed of the placer's candidate order (1 until set).
void zud_set_seed(int seed);
int zud_get_seed();

class ZUD_PLACER {
public:
    enum DIRECTIVE : int {
        // For cells of the type the modules' can_likely_place is not asked
        // while candidates are sorted out, only forward_check on commit.
        ONLY_CHECK_MODULE_ON_COMMIT = 1,
        // Kept in the design for the modules: this placer always places a
        // cell's children together with it.
        PLACE_CHILDREN_RECURSIVELY = 2,
    };
    enum : unsigned int {
        MSG_ID_CANNOT_PLACE = 297001,
        MSG_ID_NO_LOCATION = 297002,
    };

    ZUD_PLACER(ZUD_DEVICE* device, ZUD_DESIGN* design);
    ~ZUD_PLACER();
    ZUD_PLACER(const ZUD_PLACER&) = delete;
    ZUD_PLACER& operator=(const ZUD_PLACER&) = delete;

    // The cell may go only to the location.
    void set_fixed_location(ZUD_CELL* cell, ZUD_LOCATION* location) { m_fixed[cell] = location; }
    // The cell may go only to a location at or above this one (a cell
    // whose atom is constrained to a part of what the cell stands for).
    void add_anchor(ZUD_CELL* cell, ZUD_LOCATION* location) { m_user_anchors[cell].push_back(location); }
    void set_backtrack_window(int cells) { m_window = cells; }
    // Candidate checks one cell's search may take before it gives up.
    void set_step_budget(long steps) { m_budget = steps; }

    // Places every cell not yet placed. True when all found a location;
    // otherwise the failures are posted (or handed to their modules) and
    // kept in get_failures().
    bool place();
    const std::vector<ZUD_FAILED_CONSTRAINT>& get_failures() const { return m_failures; }
    // Candidate checks made in all.
    long get_num_checks() const { return m_checks; }
    // Cells taken back and placed again by the backtracking.
    long get_num_backtracks() const { return m_backtracks; }

private:
    struct TRAIL_ENTRY {
        ZUD_CELL* cell;         // placed (undo: unplace); null for a resource entry
        ZUD_RESOURCE* resource; // undo: restore used and, when bound_changed, bound
        int old_used;
        bool bound_changed;
        std::vector<ZUD_VAL> old_bound;
        const ZUD_LOCATION* holder; // an option's holder whose use to restore
        int old_holder_used;
    };
    struct FAILED_REQUIREMENT {
        const ZUD_REQUIREMENT* requirement;
        int candidates; // how many candidates it failed
        bool in_use;    // at one of them it was offered but taken or bound
    };
    struct FAILURE_STATS {
        std::vector<FAILED_REQUIREMENT> counts;
        std::vector<ZUD_LOCATION*> candidates;
        bool children_failed = false;
        void note(const ZUD_REQUIREMENT* r, bool r_in_use);
    };
    struct CHILD_FAILURE {
        ZUD_CELL* cell = nullptr;
        FAILURE_STATS stats;
    };

    std::vector<ZUD_CELL*> place_order_candidates();
    struct SEEDED {
        std::vector<ZUD_LOCATION*> locations; // of one type, in the seed's order
        std::vector<std::size_t> ids;         // their ids, in the same order
        std::vector<int> xs, ys;              // exact coordinates, or INT_MIN where none
    };
    const SEEDED& seeded_locations(ZUD_SYMBOL type);
    void candidates_for(ZUD_CELL* cell, ZUD_LOCATION* parent_location, std::vector<ZUD_LOCATION*>& out);
    bool allowed(const ZUD_CELL* cell, const ZUD_LOCATION* location, const ZUD_LOCATION* fixed,
                 const std::vector<ZUD_LOCATION*>* anchors) const;
    bool place_tree(ZUD_CELL* cell, ZUD_LOCATION* parent_location, FAILURE_STATS& stats);
    bool try_location(ZUD_CELL* cell, ZUD_LOCATION* location, FAILURE_STATS& stats);
    bool place_below(ZUD_CELL* cell);
    // takes_units false: the requirement binds values but uses no capacity.
    bool take(const ZUD_REQUIREMENT& requirement, ZUD_LOCATION* location, bool& in_use, bool takes_units = true);
    bool use(ZUD_RESOURCE* resource, const ZUD_REQUIREMENT& requirement, bool& in_use, const ZUD_LOCATION* holder,
             bool takes_units = true);
    void rollback(std::size_t mark);
    void record_tree(ZUD_CELL* cell, std::vector<std::pair<ZUD_CELL*, ZUD_LOCATION*>>& out) const;
    void replay(const std::vector<std::pair<ZUD_CELL*, ZUD_LOCATION*>>& placed);
    void place_on(ZUD_CELL* cell, ZUD_LOCATION* location);
    bool repair(ZUD_CELL* failed, std::vector<ZUD_CELL*>& placed_order, std::vector<std::size_t>& marks);
    void lock_tree(ZUD_CELL* cell);
    void report(ZUD_CELL* cell, const FAILURE_STATS& stats, const CHILD_FAILURE& child);
    void post(const ZUD_FAILED_CONSTRAINT& failure);

    // Occupancy by location id, read where candidates are gathered (a byte
    // array instead of a visit to every location).
    bool is_free(const ZUD_LOCATION* l) const
    {
        const auto id = static_cast<std::size_t>(l->id());
        return id < m_free.size() ? m_free[id] != 0 : l->m_cells.empty();
    }
    void set_free(const ZUD_LOCATION* l, bool free)
    {
        const auto id = static_cast<std::size_t>(l->id());
        if (id < m_free.size()) m_free[id] = free ? 1 : 0;
    }

    ZUD_DEVICE* m_device;
    ZUD_DESIGN* m_design;
    int m_seed;
    int m_window = 16;
    long m_budget = 200000;
    long m_steps = 0;
    long m_checks = 0;
    long m_backtracks = 0;
    std::unordered_map<ZUD_CELL*, ZUD_LOCATION*> m_fixed;
    std::unordered_map<const ZUD_CELL*, std::vector<ZUD_LOCATION*>> m_user_anchors;
    // Locations a cell must lie at or above: its own anchors and the fixed
    // locations of the cells below it.
    std::unordered_map<const ZUD_CELL*, std::vector<ZUD_LOCATION*>> m_anchors;
    std::unordered_map<int, SEEDED> m_seeded;
    std::vector<TRAIL_ENTRY> m_trail;
    std::vector<char> m_free;
    std::vector<ZUD_LOCATION*> m_below;
    CHILD_FAILURE m_child_failure;
    std::vector<ZUD_FAILED_CONSTRAINT> m_failures;
};
