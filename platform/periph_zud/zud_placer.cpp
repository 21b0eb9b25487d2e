/*
 * Searches locations for the design's unplaced top cells and the cells below them. place() orders
 * the top cells and gives each to place_tree(), which walks the list from candidates_for();
 * try_location() takes the resources for one cell through take() and use(), and place_below() then
 * fits the cells under it. Resource use and placements are logged on m_trail, so a mark, which is
 * just the trail's length, lets rollback() return to an earlier state. When a tree does not fit,
 * repair() takes back the latest trees and tries a new order; what still fails goes through
 * report() and post().
 */
#include "periph_zud/zud_placer.h"

#include "periph_zud/zud_resource.h"

#include "kfm_msg/msg.h"
#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <climits>
#include <random>

// The condition is evaluated in every build, and replay() relies on that: it passes a take() call
// whose effect is needed. Compiling the check away would lose those resources.
#define ZUD_PLACER_CHECK(cond)                                                                                        \
    do {                                                                                                               \
        if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "ZUD", "platform/periph_zud/zud_placer", __LINE__);            \
    } while (0)

namespace {

int zud_placer_seed = 1;

// Parallel arrays: the type at an index belongs to the id at the same index, and the registrar is
// told their length, so a new id needs an entry in both and a higher count.
const unsigned zud_placer_msg_ids[] = {ZUD_PLACER::MSG_ID_CANNOT_PLACE, ZUD_PLACER::MSG_ID_NO_LOCATION};
const MSG_POST_TYPE zud_placer_msg_types[] = {MSG_POST_ERROR, MSG_POST_ERROR};
const MSG_ID_REGISTRAR zud_placer_registrar(zud_placer_msg_ids, zud_placer_msg_types, 2, "ZUD");

// Counts the requirements of the cell and of everything below it; place() uses the sum to put the
// more demanding trees first.
int zud_placer_tree_requirements(const ZUD_CELL* cell)
{
    int n = static_cast<int>(cell->get_requirements().size());
    if (cell->children().empty()) return n;
    std::vector<ZUD_CELL*> tree;
    cell->get_descendants(tree);
    for (const ZUD_CELL* c : tree) n += static_cast<int>(c->get_requirements().size());
    return n;
}

bool zud_placer_is_at_or_below(const ZUD_LOCATION* location, const ZUD_LOCATION* top)
{
    if (location == top) return true;
    // Most locations have one parent: walk up without a list while so.
    while (location->parents().size() == 1) {
        location = location->parents().front();
        if (location == top) return true;
    }
    if (location->parents().empty()) return false;
    // Here the location has several parents. The list serves as queue and visited set at once, so
    // an ancestor reached over two paths is looked at once.
    std::vector<const ZUD_LOCATION*> todo{location};
    for (std::size_t i = 0; i < todo.size(); ++i) {
        if (todo[i] == top) return true;
        for (const ZUD_LOCATION* p : todo[i]->parents())
            if (std::find(todo.begin(), todo.end(), p) == todo.end()) todo.push_back(p);
    }
    return false;
}

// The locations of the type at or above the location, breadth first.
void zud_placer_types_at_or_above(const ZUD_LOCATION* location, ZUD_SYMBOL type, std::vector<ZUD_LOCATION*>& out)
{
    out.clear();
    std::vector<const ZUD_LOCATION*> todo{location};
    for (std::size_t i = 0; i < todo.size(); ++i) {
        if (todo[i]->type() == type) out.push_back(const_cast<ZUD_LOCATION*>(todo[i]));
        for (const ZUD_LOCATION* p : todo[i]->parents())
            if (std::find(todo.begin(), todo.end(), p) == todo.end()) todo.push_back(p);
    }
}

} // namespace

// A placer copies the seed when it is constructed, so a change here affects only placers made
// afterwards.
void zud_set_seed(int seed)
{
    zud_placer_seed = seed;
}

int zud_get_seed()
{
    return zud_placer_seed;
}

// Counts, per requirement, the candidates that were lost to it. Requirements are told apart by
// address, and in_use stays true once one candidate had the value but could not give it. report()
// later names the requirement with the highest count.
void ZUD_PLACER::FAILURE_STATS::note(const ZUD_REQUIREMENT* r, bool r_in_use)
{
    for (FAILED_REQUIREMENT& f : counts)
        if (f.requirement == r) {
            ++f.candidates;
            f.in_use = f.in_use || r_in_use;
            return;
        }
    counts.push_back({r, 1, r_in_use});
}

ZUD_PLACER::ZUD_PLACER(ZUD_DEVICE* device, ZUD_DESIGN* design)
    : m_device(device), m_design(design), m_seed(zud_placer_seed)
{
    ZUD_PLACER_CHECK(device != nullptr);
    ZUD_PLACER_CHECK(design != nullptr);
}

ZUD_PLACER::~ZUD_PLACER() = default;

// Shuffles the locations of a type once and keeps the result, so later cells of the type see the
// same order. The three side lists run parallel to the locations and let candidates_for() filter
// without touching the location objects. Locations added to the device after the first call for a
// type are not picked up.
const ZUD_PLACER::SEEDED& ZUD_PLACER::seeded_locations(ZUD_SYMBOL type)
{
    auto it = m_seeded.find(type.id());
    if (it != m_seeded.end()) return it->second;
    SEEDED seeded;
    seeded.locations = m_device->get_locations(type);
    std::vector<ZUD_LOCATION*>& order = seeded.locations;
    std::mt19937 rng(static_cast<unsigned>(m_seed) * 2654435761u + static_cast<unsigned>(type.id()));
    // A hand-written shuffle on raw generator output: the standard fixes the sequence of mt19937
    // but not how std::shuffle uses it, so this order for a given seed does not depend on the
    // library.
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng() % i]);
    for (const ZUD_LOCATION* l : order) {
        seeded.ids.push_back(static_cast<std::size_t>(l->id()));
        // INT_MIN marks a location without exact coordinates; candidates_for() leaves such
        // locations out when the region consists of boxes.
        seeded.xs.push_back(l->has_exact_coordinate() ? l->x() : INT_MIN);
        seeded.ys.push_back(l->has_exact_coordinate() ? l->y() : INT_MIN);
    }
    return m_seeded.emplace(type.id(), std::move(seeded)).first->second;
}

// Checks the cell's own restrictions, not whether the location is free or of the right type.
// Anchors are the places of fixed cells further down the tree, so the location has to be at or
// above each of them, or those cells could not be reached from it.
bool ZUD_PLACER::allowed(const ZUD_CELL* cell, const ZUD_LOCATION* location, const ZUD_LOCATION* fixed,
                         const std::vector<ZUD_LOCATION*>* anchors) const
{
    if (fixed != nullptr && fixed != location) return false;
    if (!cell->region().allows(location)) return false;
    if (anchors != nullptr)
        for (const ZUD_LOCATION* a : *anchors)
            if (!zud_placer_is_at_or_below(a, location)) return false;
    return true;
}

// Collects the free locations to try, in order. A fixed cell has one possible place; a top cell
// above a fixed one looks upwards from that place; another top cell takes the seeded order of its
// type; a child looks only below its parent's location. An empty list means that the cell cannot
// be placed from the present state.
void ZUD_PLACER::candidates_for(ZUD_CELL* cell, ZUD_LOCATION* parent_location, std::vector<ZUD_LOCATION*>& out)
{
    out.clear();
    auto fixed_it = m_fixed.find(cell);
    auto anchors_it = m_anchors.find(cell);
    const ZUD_LOCATION* fixed = fixed_it == m_fixed.end() ? nullptr : fixed_it->second;
    const std::vector<ZUD_LOCATION*>* anchors = anchors_it == m_anchors.end() ? nullptr : &anchors_it->second;
    // When nothing restricts the cell, allowed() would say yes to each location, so the loops
    // below skip the call.
    const bool unconstrained = fixed == nullptr && anchors == nullptr && cell->region().is_unconstrained();
    if (fixed != nullptr) {
        // Only the fixed location can do.
        if (is_free(fixed) && fixed->type() == cell->type() && allowed(cell, fixed, fixed, anchors) &&
            (parent_location == nullptr || zud_placer_is_at_or_below(fixed, parent_location)))
            out.push_back(const_cast<ZUD_LOCATION*>(fixed));
    } else if (parent_location == nullptr && anchors != nullptr) {
        // A cell whose tree holds a fixed cell can only go above it.
        std::vector<ZUD_LOCATION*> above;
        // Starting from the first anchor is enough: a valid location must be above all of them,
        // and allowed() tests the rest. The list must not be empty here; place() adds a location
        // whenever it makes an entry.
        zud_placer_types_at_or_above(anchors->front(), cell->type(), above);
        for (ZUD_LOCATION* l : above)
            if (is_free(l) && allowed(cell, l, fixed, anchors)) out.push_back(l);
    } else if (parent_location == nullptr) {
        const SEEDED& seeded = seeded_locations(cell->type());
        const std::size_t n = seeded.ids.size();
        const ZUD_REGION_CONSTRAINT& region = cell->region();
        if (anchors == nullptr && region.location() == nullptr && !region.is_unconstrained()) {
            // Boxes only: tested on the coordinates kept with the order.
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t id = seeded.ids[i];
                // m_free is indexed by location id. An id beyond its end, as before place() has
                // filled it, is judged by the cells on the location instead.
                if (id < m_free.size() ? m_free[id] == 0 : !seeded.locations[i]->m_cells.empty()) continue;
                if (seeded.xs[i] == INT_MIN) continue;
                for (const ZUD_BBOX& b : region.bboxes())
                    if (b.contains(seeded.xs[i], seeded.ys[i])) {
                        out.push_back(seeded.locations[i]);
                        // Overlapping boxes may both contain the point; stopping at the first
                        // keeps the location from being listed twice.
                        break;
                    }
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t id = seeded.ids[i];
                ZUD_LOCATION* l = seeded.locations[i];
                const bool free = id < m_free.size() ? m_free[id] != 0 : l->m_cells.empty();
                if (free && (unconstrained || allowed(cell, l, fixed, anchors))) out.push_back(l);
            }
        }
    } else {
        // Children are tried in the order of the walk below the parent, not in the seeded order.
        // m_below is a member so that its storage is reused from call to call.
        parent_location->get_descendants(m_below, cell->type());
        for (ZUD_LOCATION* l : m_below)
            if (is_free(l) && (unconstrained || allowed(cell, l, fixed, anchors))) out.push_back(l);
    }
    ZUD_MODULE* module = cell->module();
    if (module == nullptr) return;
    if (ZUD_LOCATION* hint = module->get_placer_hint(cell)) {
        auto it = std::find(out.begin(), out.end(), hint);
        // Moves the hint to the front and keeps the order of the others: A, B, C with hint C
        // becomes C, A, B. A hint that is not among the candidates is ignored.
        if (it != out.end()) std::rotate(out.begin(), it, it + 1);
    }
    // Runs last, so the module's order overrides the hint's place at the front.
    module->sort_locations(cell, out);
}

// Tries to meet the requirement from one resource. On success it logs the old state on the trail
// and then books the units and any narrowed values; on failure the resource is as before. in_use
// is only ever raised, and tells that the value is offered but taken or bound otherwise. With
// takes_units false the values are still checked and bound, but no units are booked.
bool ZUD_PLACER::use(ZUD_RESOURCE* r, const ZUD_REQUIREMENT& req, bool& in_use, const ZUD_LOCATION* holder,
                     bool takes_units)
{
    if (r->m_kind == ZUD_RESOURCE_SUMMARY_ACTIVE) {
        // A nameless summary stands for its members of the requirement's
        // name; a named one for all its members. A requirement of count n
        // takes one use from each of n members.
        const bool by_name = r->m_name.is_null();
        // A count of 0 still has to find one member that fits, but the requirement is passed on
        // unchanged and so books no units there.
        const int need = std::max(1, req.count());
        const ZUD_REQUIREMENT one(req.name(), req.values(), 1, req.flags());
        const std::size_t mark = m_trail.size();
        int got = 0;
        for (ZUD_RESOURCE* m : r->m_members) {
            if (by_name && m->m_name != req.name()) continue;
            // Members get no holder, so an option inside a summary is charged against its total
            // use, not per location.
            if (use(m, need == 1 ? req : one, in_use, nullptr, takes_units) && ++got == need) return true;
        }
        if (got > 0) in_use = true;
        // A partial match must not stay booked: if three uses are needed and only two members
        // accept, both are given back.
        rollback(mark);
        return false;
    }
    const bool property_only = req.is_property_only();
    auto offered_at_all = [&] {
        for (const ZUD_VAL& v : req.values())
            if (r->has_value(v)) return true;
        return false;
    };
    bool bind = false;
    std::vector<ZUD_VAL> new_bound;
    if (!property_only) {
        switch (r->m_kind) {
        case ZUD_RESOURCE_SIMPLE:
        case ZUD_RESOURCE_CONSTANT:
            if (!offered_at_all()) return false;
            break;
        case ZUD_RESOURCE_OPTION: {
            const std::vector<ZUD_VAL>& allowed_now = r->allowed();
            auto v = std::find_if(req.values().begin(), req.values().end(), [&](const ZUD_VAL& x) {
                return std::find(allowed_now.begin(), allowed_now.end(), x) != allowed_now.end();
            });
            if (v == req.values().end()) {
                // The value is not open now. If the resource has it in principle, an earlier
                // choice stands in the way, which is reported as in use rather than not offered.
                in_use = in_use || offered_at_all();
                return false;
            }
            if (r->m_bound.empty()) {
                // The first user of an unbound option decides its value: the first one in the
                // requirement's list that is allowed. Once bound, the option is not bound again.
                bind = true;
                new_bound = {*v};
            }
            break;
        }
        case ZUD_RESOURCE_MULTIVALUE: {
            const std::vector<ZUD_VAL>& allowed_now = r->allowed();
            for (const ZUD_VAL& a : allowed_now)
                if (req.accepts(a)) new_bound.push_back(a);
            if (new_bound.empty()) {
                in_use = in_use || offered_at_all();
                return false;
            }
            // Keeps only the values the requirement accepts. If two of three allowed values fit,
            // those two become the bound set; if all three fit, nothing has changed and no binding
            // is logged.
            bind = new_bound.size() != allowed_now.size();
            break;
        }
        case ZUD_RESOURCE_SUMMARY_ACTIVE:
            break;
        }
    }
    // A simple resource multiplies by its units per use: count 2 at 4 units each books 8. With
    // capacity 8 that fits an unused resource, and a further use of 4 gives 12 and is refused. A
    // capacity of 0 or less sets no limit.
    const int units =
        takes_units ? std::max(0, req.count()) * (r->m_kind == ZUD_RESOURCE_SIMPLE ? r->m_units_per_use : 1) : 0;
    // An option's holders share its choice; its capacity is the room at
    // each holder.
    const bool per_holder = r->m_kind == ZUD_RESOURCE_OPTION && holder != nullptr;
    const int used_before = per_holder ? r->used_at(holder) : r->m_used;
    if (r->m_capacity > 0 && used_before + units > r->m_capacity) {
        in_use = true;
        return false;
    }
    // Logged before the changes below, since it must hold the old values. The bound values are
    // copied only when they are about to be replaced.
    m_trail.push_back({nullptr, r, r->m_used, bind, bind ? r->m_bound : std::vector<ZUD_VAL>(),
                       per_holder ? holder : nullptr, used_before});
    r->m_used += units;
    if (per_holder) r->set_used_at(holder, used_before + units);
    if (bind) r->m_bound = std::move(new_bound);
    return true;
}

// Meets the requirement from the first resource that accepts it, so one on the location itself
// wins over one on an ancestor. in_use gathers over all resources tried and has a meaning only
// when the result is false.
bool ZUD_PLACER::take(const ZUD_REQUIREMENT& req, ZUD_LOCATION* location, bool& in_use, bool takes_units)
{
    // The location first, then its ancestors breadth first, each once.
    ZUD_LOCATION* small[8];
    std::vector<ZUD_LOCATION*> more;
    std::size_t n = 0;
    auto seen = [&](ZUD_LOCATION* l) {
        for (std::size_t i = 0; i < n && i < 8; ++i)
            if (small[i] == l) return true;
        return std::find(more.begin(), more.end(), l) != more.end();
    };
    auto push = [&](ZUD_LOCATION* l) {
        if (n < 8)
            small[n] = l;
        else
            more.push_back(l);
        ++n;
    };
    auto at = [&](std::size_t i) { return i < 8 ? small[i] : more[i - 8]; };
    push(location);
    for (std::size_t i = 0; i < n; ++i) {
        ZUD_LOCATION* l = at(i);
        for (const ZUD_LOCATION::HELD& held : l->m_resources) {
            ZUD_RESOURCE* r = held.resource;
            const bool named = r->m_name == req.name() ||
                               (r->m_kind == ZUD_RESOURCE_SUMMARY_ACTIVE && r->m_name.is_null() &&
                                r->has_member_named(req.name()));
            if (named && use(r, req, in_use, l, takes_units)) return true;
        }
        for (ZUD_LOCATION* p : l->m_parents)
            if (!seen(p)) push(p);
    }
    return false;
}

void ZUD_PLACER::place_on(ZUD_CELL* cell, ZUD_LOCATION* location)
{
    cell->m_location = location;
    location->m_cells.push_back(cell);
    set_free(location, false);
    // The cell's entry goes on after those of its resources, so undoing takes the cell off first.
    // The module is told last, when location and trail agree.
    m_trail.push_back({cell, nullptr, 0, false, {}, nullptr, 0});
    if (ZUD_MODULE* module = cell->module()) module->on_place(cell, location);
}

// Undoes entries from the newest back until the trail has the marked length. The order matters
// when a resource was used twice: with old counts 0 and then 2 logged, it goes back to 2 and then
// to 0.
void ZUD_PLACER::rollback(std::size_t mark)
{
    while (m_trail.size() > mark) {
        TRAIL_ENTRY& e = m_trail.back();
        if (e.cell != nullptr) {
            ZUD_LOCATION* location = e.cell->m_location;
            auto it = std::find(location->m_cells.rbegin(), location->m_cells.rend(), e.cell);
            // Turns the reverse iterator into a forward one to the same element, as erase() needs;
            // base() alone would point one past it.
            location->m_cells.erase(std::next(it).base());
            // The location may still hold another cell, so it becomes free only when its list is
            // empty.
            set_free(location, location->m_cells.empty());
            e.cell->m_location = nullptr;
            if (ZUD_MODULE* module = e.cell->module()) module->on_unplace(e.cell, location);
        } else {
            e.resource->m_used = e.old_used;
            if (e.holder != nullptr) e.resource->set_used_at(e.holder, e.old_holder_used);
            if (e.bound_changed) e.resource->m_bound = std::move(e.old_bound);
        }
        m_trail.pop_back();
    }
}

// Puts one cell on one location or leaves everything as it was. The module's quick checks come
// first because nothing is booked yet and a refusal costs no rollback; forward_check() comes after
// the requirements are taken, so it sees the resources as they would be, with the cell not yet
// placed.
bool ZUD_PLACER::try_location(ZUD_CELL* cell, ZUD_LOCATION* location, FAILURE_STATS& stats)
{
    ++m_steps;
    ++m_checks;
    ZUD_MODULE* module = cell->module();
    if (module != nullptr) {
        if (!module->move(cell, location)) return false;
        // The directive skips only can_likely_place() for this type; move() and forward_check()
        // are still asked.
        if (!m_design->test_directive(ONLY_CHECK_MODULE_ON_COMMIT, cell->type()) &&
            !module->can_likely_place(cell, location))
            return false;
    }
    const std::size_t mark = m_trail.size();
    for (const auto& req : cell->get_requirements()) {
        bool in_use = false;
        // A requirement cell binds values but books no units. The first requirement that fails
        // ends the attempt, so at most one is noted per candidate.
        if (!take(*req, location, in_use, !cell->is_requirement_cell())) {
            stats.note(req.get(), in_use);
            rollback(mark);
            return false;
        }
    }
    if (module != nullptr && !module->forward_check(cell, location)) {
        rollback(mark);
        return false;
    }
    place_on(cell, location);
    return true;
}

bool ZUD_PLACER::place_below(ZUD_CELL* cell)
{
    // The cell's tree in preorder (a parent before its children): each cell
    // takes a candidate below its parent's location; when a cell finds
    // none, the cell before it takes its next candidate (a loop with a
    // frame per cell, not recursion: the tree can be as deep as a module
    // makes it).
    std::vector<ZUD_CELL*> tree;
    cell->get_descendants(tree);
    // Cells that already have a location stay there and take no part in the search.
    std::erase_if(tree, [](const ZUD_CELL* c) { return c->m_location != nullptr; });
    struct FRAME {
        std::vector<ZUD_LOCATION*> candidates;
        std::size_t next = 0;
        std::size_t mark = 0;
        bool built = false;
        FAILURE_STATS stats;
    };
    std::vector<FRAME> frames(tree.size());
    std::size_t i = 0;
    while (i < tree.size()) {
        FRAME& f = frames[i];
        ZUD_CELL* c = tree[i];
        if (!f.built) {
            // Starts afresh, since the candidates depend on where the parent is now and the parent
            // may have moved since the last visit.
            f = FRAME();
            ZUD_LOCATION* parent_location = c->parent()->m_location;
            if (parent_location != nullptr) candidates_for(c, parent_location, f.candidates);
            f.mark = m_trail.size();
            f.built = true;
        }
        bool placed = false;
        // Once the budget is spent no frame tries anything more, so the loop backs up frame by
        // frame to the first and returns false.
        while (!placed && f.next < f.candidates.size() && m_steps <= m_budget)
            placed = try_location(c, f.candidates[f.next++], f.stats);
        if (placed) {
            ++i;
            if (i < frames.size()) frames[i].built = false;
            continue;
        }
        // Keep the most telling failure: one with a failed requirement.
        if (!f.stats.counts.empty() || m_child_failure.cell == nullptr) {
            // The first failure is kept until one with a failed requirement comes along; each
            // later one of that sort replaces it. report() uses this when the top cell itself had
            // no failed requirement.
            m_child_failure.cell = c;
            m_child_failure.stats = std::move(f.stats);
            m_child_failure.stats.candidates = std::move(f.candidates);
        }
        f.built = false;
        if (i == 0) return false;
        --i;
        // Takes back the previous cell and all booked since. Its frame stays built, so it goes on
        // with its next candidate.
        rollback(frames[i].mark);
    }
    return true;
}

// Places a cell and its tree on the first candidate where both fit. The steps are counted over the
// whole tree and reset by the callers for each top cell. On failure the trail is back at its
// length on entry and stats holds the candidates.
bool ZUD_PLACER::place_tree(ZUD_CELL* cell, ZUD_LOCATION* parent_location, FAILURE_STATS& stats)
{
    std::vector<ZUD_LOCATION*> candidates;
    candidates_for(cell, parent_location, candidates);
    for (ZUD_LOCATION* l : candidates) {
        if (m_steps > m_budget) break;
        const std::size_t mark = m_trail.size();
        if (!try_location(cell, l, stats)) continue;
        if (place_below(cell)) return true;
        stats.children_failed = true;
        rollback(mark);
    }
    stats.candidates = std::move(candidates);
    return false;
}

void ZUD_PLACER::lock_tree(ZUD_CELL* cell)
{
    std::vector<ZUD_CELL*> tree;
    cell->get_descendants(tree);
    tree.insert(tree.begin(), cell);
    bool locked = false;
    for (ZUD_CELL* c : tree) {
        ZUD_MODULE* module = c->module();
        c->m_locked = module != nullptr && module->lock_placed_cells(c);
        locked = locked || c->m_locked;
    }
    // The top cell also counts as locked when any cell of its tree is, whatever its own module
    // answered.
    cell->m_locked = locked;
}

void ZUD_PLACER::record_tree(ZUD_CELL* cell, std::vector<std::pair<ZUD_CELL*, ZUD_LOCATION*>>& out) const
{
    std::vector<ZUD_CELL*> tree;
    cell->get_descendants(tree);
    out.emplace_back(cell, cell->m_location);
    for (ZUD_CELL* c : tree) out.emplace_back(c, c->m_location);
}

void ZUD_PLACER::replay(const std::vector<std::pair<ZUD_CELL*, ZUD_LOCATION*>>& placed)
{
    // The same cells on the same locations from the same state: every
    // requirement is met again as it was.
    for (const auto& [cell, location] : placed) {
        if (location == nullptr) continue;
        for (const auto& req : cell->get_requirements()) {
            bool in_use = false;
            ZUD_PLACER_CHECK(take(*req, location, in_use, !cell->is_requirement_cell()));
        }
        place_on(cell, location);
    }
}

// Makes room for a failed cell by taking back the last w trees, w growing from 1 to m_window, and
// placing the failed cell before them. With A, B, C placed and D failed it tries D, C after A and
// B, then D, B, C after A. The first order that fits is kept; otherwise the old placement is
// restored before the window grows. order and marks must stay parallel throughout.
bool ZUD_PLACER::repair(ZUD_CELL* failed, std::vector<ZUD_CELL*>& order, std::vector<std::size_t>& marks)
{
    const std::size_t n = order.size();
    for (std::size_t w = 1; w <= static_cast<std::size_t>(std::max(0, m_window)) && w <= n; ++w) {
        const std::size_t j = n - w;
        std::vector<std::vector<std::pair<ZUD_CELL*, ZUD_LOCATION*>>> saved(w);
        for (std::size_t t = j; t < n; ++t) record_tree(order[t], saved[t - j]);
        rollback(marks[j]);
        m_backtracks += static_cast<long>(w);
        std::vector<ZUD_CELL*> new_order{failed};
        new_order.insert(new_order.end(), order.begin() + static_cast<std::ptrdiff_t>(j), order.end());
        std::vector<std::size_t> new_marks;
        bool ok = true;
        for (ZUD_CELL* c : new_order) {
            new_marks.push_back(m_trail.size());
            // Each tree gets the full step budget again. The statistics are dropped, because
            // place() reports the failure from the first attempt.
            m_steps = 0;
            FAILURE_STATS ignored;
            if (!place_tree(c, nullptr, ignored)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            order.resize(j);
            marks.resize(j);
            order.insert(order.end(), new_order.begin(), new_order.end());
            marks.insert(marks.end(), new_marks.begin(), new_marks.end());
            for (ZUD_CELL* c : new_order) lock_tree(c);
            return true;
        }
        rollback(marks[j]);
        for (std::size_t t = 0; t < w; ++t) {
            // Replaying writes new trail entries, so each mark is taken again just before its tree
            // goes back.
            marks[j + t] = m_trail.size();
            replay(saved[t]);
        }
    }
    return false;
}

bool ZUD_PLACER::place()
{
    m_failures.clear();
    // Starts from the user's anchors on each call, so those derived from fixed cells do not pile
    // up. Each fixed location is then handed to all ancestors of its cell.
    m_anchors = m_user_anchors;
    for (const auto& [cell, location] : m_fixed)
        for (const ZUD_CELL* a = cell->parent(); a != nullptr; a = a->parent()) m_anchors[a].push_back(location);

    m_free.assign(m_device->get_locations().size(), 1);
    for (ZUD_LOCATION* l : m_device->get_locations()) set_free(l, l->m_cells.empty());
    std::vector<ZUD_CELL*> waiting;
    for (ZUD_CELL* c : m_design->get_cells())
        if (c->parent() == nullptr && c->m_location == nullptr) waiting.push_back(c);
    std::vector<std::pair<int, int>> keys(m_design->get_cells().size());
    // A cell held to a place, itself or through a cell below it (a pin's
    // pad with the user's location), goes first: placed after the free
    // cells, it may find its only place taken.
    const auto constrained_at = [this](ZUD_CELL* c) {
        return m_fixed.count(c) != 0 || m_anchors.count(c) != 0 || !c->region().is_unconstrained();
    };
    std::vector<ZUD_CELL*> tree;
    for (ZUD_CELL* c : waiting) {
        bool constrained = constrained_at(c);
        if (!constrained && !c->children().empty()) {
            tree.clear();
            c->get_descendants(tree);
            for (ZUD_CELL* below : tree)
                if (constrained_at(below)) {
                    constrained = true;
                    break;
                }
        }
        // Smaller keys go first: a constrained tree with 2 requirements is (0, -2), free ones with
        // 9 and 5 are (1, -9) and (1, -5), and they are placed in that order. Indexing by id needs
        // cell ids below the number of cells. Ties keep the design's order, as the sort is stable.
        keys[static_cast<std::size_t>(c->id())] = {constrained ? 0 : 1, -zud_placer_tree_requirements(c)};
    }
    std::stable_sort(waiting.begin(), waiting.end(), [&](const ZUD_CELL* a, const ZUD_CELL* b) {
        return keys[static_cast<std::size_t>(a->id())] < keys[static_cast<std::size_t>(b->id())];
    });
    std::vector<ZUD_MODULE*> modules;
    for (ZUD_CELL* c : waiting)
        for (ZUD_MODULE* m : c->modules())
            if (std::find(modules.begin(), modules.end(), m) == modules.end()) modules.push_back(m);

    std::vector<ZUD_CELL*> order;
    std::vector<std::size_t> marks;
    std::vector<std::pair<ZUD_CELL*, std::pair<FAILURE_STATS, CHILD_FAILURE>>> failed;
    while (!waiting.empty()) {
        auto next = waiting.begin();
        for (ZUD_MODULE* m : modules) {
            // The first module to name a cell that is still waiting decides; null or a cell not in
            // the list passes the question on. If none does, the front of the sorted list is next.
            ZUD_CELL* wanted = m->next_cell_to_place(waiting);
            auto it = wanted == nullptr ? waiting.end() : std::find(waiting.begin(), waiting.end(), wanted);
            if (it != waiting.end()) {
                next = it;
                break;
            }
        }
        ZUD_CELL* cell = *next;
        waiting.erase(next);
        const std::size_t mark = m_trail.size();
        m_steps = 0;
        m_child_failure = CHILD_FAILURE();
        FAILURE_STATS stats;
        if (place_tree(cell, nullptr, stats)) {
            order.push_back(cell);
            marks.push_back(mark);
            lock_tree(cell);
            continue;
        }
        // Saved before repair(), whose own attempts go through place_below() and may overwrite
        // m_child_failure.
        CHILD_FAILURE child = std::move(m_child_failure);
        // A failed cell does not stop the run: the remaining cells are still placed, and the
        // failures are reported together at the end.
        if (!repair(cell, order, marks)) failed.emplace_back(cell, std::make_pair(std::move(stats), std::move(child)));
    }
    for (const auto& [cell, why] : failed) report(cell, why.first, why.second);
    for (const ZUD_FAILED_CONSTRAINT& f : m_failures) post(f);
    return m_failures.empty();
}

// Turns the statistics into one failure. If the top cell failed no requirement but its children
// did not fit, the child is blamed in its place.
void ZUD_PLACER::report(ZUD_CELL* cell, const FAILURE_STATS& stats, const CHILD_FAILURE& child)
{
    const FAILURE_STATS* s = &stats;
    if (stats.counts.empty() && stats.children_failed && child.cell != nullptr) {
        cell = child.cell;
        s = &child.stats;
    }
    std::set<ZUD_LOC_AND_EXTENT> candidates;
    for (ZUD_LOCATION* l : s->candidates) candidates.emplace(l);
    if (s->counts.empty()) {
        // With no requirement to blame, an empty list means no usable location, while a list with
        // entries means that they were refused further on.
        const int kind = s->candidates.empty() ? ZUD_FAILED_CONSTRAINT::NO_LOCATION
                                               : ZUD_FAILED_CONSTRAINT::CHILD_PLACEMENT;
        m_failures.emplace_back(kind, cell, nullptr, ZUD_FAILED_CONSTRAINT::NOT_OFFERED, std::move(candidates));
        return;
    }
    const FAILED_REQUIREMENT* worst = &s->counts.front();
    // The requirement that ruled out most candidates is named: 5 beats 3, and on a tie the one
    // noted first stays.
    for (const FAILED_REQUIREMENT& f : s->counts)
        if (f.candidates > worst->candidates) worst = &f;
    m_failures.emplace_back(ZUD_FAILED_CONSTRAINT::REQUIREMENT, cell, worst->requirement,
                            worst->in_use ? ZUD_FAILED_CONSTRAINT::IN_USE : ZUD_FAILED_CONSTRAINT::NOT_OFFERED,
                            std::move(candidates));
}

void ZUD_PLACER::post(const ZUD_FAILED_CONSTRAINT& failure)
{
    ZUD_CELL* cell = failure.cell();
    ZUD_MODULE* module = cell->module();
    ZUD_MSG_OVERRIDE override_message;
    if (module != nullptr) module->user_error(failure, override_message);
    // The module's message wins even if the flag is set too; the flag alone keeps the framework
    // silent.
    if (override_message.message() != nullptr) {
        override_message.message()->post();
        return;
    }
    if (override_message.flag()) return;
    std::string type = cell->type().name();
    if (module != nullptr) module->user_type(cell->type(), type);
    const std::string name = module != nullptr ? module->user_name(cell, true) : type + " " + cell->name();
    MSG_E msg;
    if (failure.requirement() != nullptr) {
        msg.fill_args(std::string_view("Can't place %1!s!: no location meets its requirement %2!s!/EZUD_CANNOT_PLACE"),
                      name, failure.requirement()->to_string());
        msg.set_id(MSG_ID_CANNOT_PLACE);
    } else {
        msg.fill_args(std::string_view("Can't place %1!s!: no free location of type %2!s! can take it/EZUD_NO_LOCATION"),
                      name, type);
        msg.set_id(MSG_ID_NO_LOCATION);
    }
    msg.post();
}
