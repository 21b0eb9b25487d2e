/*
 * Keeps the places an atom may go as a short list of parts sorted by slot, source slots first and
 * set slots after them. Reads go through find and fall back to shared default parts; writes of a
 * single slot go through set_slot_parts, which keeps the list sorted and free of default entries.
 * A query for source 14 folds the source slots into one effective locked box and one region, and
 * both check_constraint overloads, add_constraint and the location text work on that pair. The
 * reserved region check also needs the process-wide environment to be set beforehand.
 */
#include "fitter_boxal/boxal_location_constraint.h"

#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_locked_constraint_expander_util.h"
#include <ostream>

namespace {

struct FITTER_ENVIRONMENT {
    int flow = 0;
    CMP_FACADE* cmp = nullptr;
    BOXAL_BURIN_REGION_LIST* regions = nullptr;
    BOXAL_INTERFACE* fitter = nullptr;
};

// One instance serves the whole process, built on the first call. Until set_fitter_environment
// runs, the flow reads 0 and the pointers null.
FITTER_ENVIRONMENT& environment()
{
    static FITTER_ENVIRONMENT env;
    return env;
}

} // namespace

void BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(int flow, CMP_FACADE* cmp, BOXAL_BURIN_REGION_LIST* regions,
                                                       BOXAL_INTERFACE* fitter)
{
    // All four values are replaced together, so a later call leaves nothing of the earlier
    // environment behind.
    environment() = FITTER_ENVIRONMENT{flow, cmp, regions, fitter};
}

int BOXAL_LOCATION_CONSTRAINT::get_fitter_flow()
{
    return environment().flow;
}

CMP_FACADE* BOXAL_LOCATION_CONSTRAINT::get_cmp()
{
    return environment().cmp;
}

BOXAL_BURIN_REGION_LIST* BOXAL_LOCATION_CONSTRAINT::get_region_list()
{
    return environment().regions;
}

BOXAL_INTERFACE* BOXAL_LOCATION_CONSTRAINT::get_fitter_interface()
{
    return environment().fitter;
}

std::string BOXAL_CONSTRAINT_SOURCE_DESCRIPTIONS::get_desc(int source)
{
    // Values 3 and 11 lie inside the slot range but have no enumerator, so they come out as
    // "Unknown" too.
    switch (source) {
    case CONSTRAINT_SOURCE_NONE: return "None";
    case CONSTRAINT_SOURCE_POST_FIT_PLACEMENT: return "Post-Fit Placement";
    case CONSTRAINT_SOURCE_CASCADE_CHAIN: return "Cascade Chain";
    case CONSTRAINT_SOURCE_FAST_IO_REGISTER: return "Fast I/O Register";
    case CONSTRAINT_SOURCE_5: return "Reserved";
    case CONSTRAINT_SOURCE_PREFERRED_LOCATION: return "Preferred Location";
    case CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT: return "User Location";
    case CONSTRAINT_SOURCE_USER_REGION: return "User Region";
    case CONSTRAINT_SOURCE_LAB_RULE: return "LAB Rule";
    case CONSTRAINT_SOURCE_CARRY_CHAIN: return "Carry Chain";
    case CONSTRAINT_SOURCE_DSP_SLICE: return "DSP Slice";
    case CONSTRAINT_SOURCE_PLACEMENT_LOCK: return "Placement Lock";
    case CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING: return "Assignment Checking";
    case CONSTRAINT_SOURCE_PERIPHERY_LOCK: return "Periphery Lock";
    case CONSTRAINT_SOURCE_PERIPHERY_REGION: return "Periphery Region";
    default: return "Unknown";
    }
}

const BOXAL_LOCATION_CONSTRAINT::PART* BOXAL_LOCATION_CONSTRAINT::find(int slot) const
{
    // The list ascends by slot, so the first entry at or past SLOT settles the search: with slots
    // 7 and 10 stored, a search for 8 stops at 10 and returns null. The pointer is good only until
    // the list next changes.
    for (const PART& part : m_parts)
        if (part.slot >= slot) return part.slot == slot ? &part : nullptr;
    return nullptr;
}

const BOXAL_LOCKED_CONSTRAINT& BOXAL_LOCATION_CONSTRAINT::locked_at(int slot) const
{
    // A slot that is not stored reads as this shared default, so callers get a valid reference
    // either way. A reference to a stored part must not be kept across a change of the list.
    static const BOXAL_LOCKED_CONSTRAINT none;
    const PART* part = find(slot);
    return part != nullptr ? part->locked : none;
}

const BOXAL_FLOATING_CONSTRAINT& BOXAL_LOCATION_CONSTRAINT::floating_at(int slot) const
{
    static const BOXAL_FLOATING_CONSTRAINT none;
    const PART* part = find(slot);
    return part != nullptr ? part->floating : none;
}

void BOXAL_LOCATION_CONSTRAINT::set_slot_parts(int slot, const BOXAL_LOCKED_CONSTRAINT& locked,
                                               const BOXAL_FLOATING_CONSTRAINT& floating)
{
    // Judged before the list is touched, because the arguments may refer to parts stored in it.
    const bool is_default = locked == BOXAL_LOCKED_CONSTRAINT() && floating == BOXAL_FLOATING_CONSTRAINT();
    auto at = m_parts.begin();
    while (at != m_parts.end() && at->slot < slot) ++at;
    if (at != m_parts.end() && at->slot == slot) {
        if (is_default) {
            m_parts.erase(at);
        } else {
            at->locked = locked;
            at->floating = floating;
        }
        return;
    }
    // AT is the first entry with a higher slot, or the end, so inserting here keeps the order that
    // find and the defaulted comparison rely on.
    if (!is_default) m_parts.insert(at, PART{slot, locked, floating});
}

BOXAL_LOCATION_CONSTRAINT::BOXAL_LOCATION_CONSTRAINT(const BOXAL_LOCKED_CONSTRAINT& locked, int source)
    : BOXAL_LOCATION_CONSTRAINT(locked, BOXAL_FLOATING_CONSTRAINT(), source)
{
}

BOXAL_LOCATION_CONSTRAINT::BOXAL_LOCATION_CONSTRAINT(const BOXAL_LOCKED_CONSTRAINT& locked,
                                                     const BOXAL_FLOATING_CONSTRAINT& floating, int source)
{
    // A source outside 0 to 16 gives an empty constraint with no source recorded.
    if (!is_slot(source)) return;
    set_slot_parts(source, locked, floating);
    // The source is recorded only when a part holds something, unlike add_constraint, which
    // records it in any case.
    if (!locked.is_empty() || !floating.is_empty()) m_sources |= bit(source);
}

void BOXAL_LOCATION_CONSTRAINT::clear_zrg_constraint()
{
    for (PART& part : m_parts) part.floating = BOXAL_FLOATING_CONSTRAINT();
    // A part left with a default box as well must go, or two equal constraints could have
    // different lists. The recorded sources stay.
    std::erase_if(m_parts, [](const PART& part) { return part.locked == BOXAL_LOCKED_CONSTRAINT(); });
}

void BOXAL_LOCATION_CONSTRAINT::clear_region_parts()
{
    // The whole entry goes, locked box included; entries without a region, set slots among them,
    // are kept.
    std::erase_if(m_parts, [](const PART& part) { return !part.floating.is_empty(); });
}

bool BOXAL_LOCATION_CONSTRAINT::has_locked_constraint(int source) const
{
    return !get_locked_constraint(source).is_empty();
}

bool BOXAL_LOCATION_CONSTRAINT::has_floating_constraint(int source) const
{
    return !get_floating_constraint(source).is_empty();
}

bool BOXAL_LOCATION_CONSTRAINT::has_any_constraint(int source) const
{
    if (source == CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) {
        // Set slots are looked at too, so a soft set alone gives true here although the effective
        // locked part leaves it out.
        for (const PART& part : m_parts)
            if (!part.locked.is_empty() || !part.floating.is_empty()) return true;
        return false;
    }
    return has_locked_constraint(source) || has_floating_constraint(source);
}

BOXAL_LOCKED_CONSTRAINT BOXAL_LOCATION_CONSTRAINT::get_locked_constraint(int source) const
{
    if (source == CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) {
        BOXAL_LOCKED_CONSTRAINT all;
        // Boxes intersect in slot order: X0 to X5 from slot 7 and X3 to X8 from slot 10 give X3 to
        // X5. The slot test keeps the sets out of the result.
        for (const PART& part : m_parts)
            if (is_slot(part.slot)) all.add_constraint(part.locked);
        return all;
    }
    return is_slot(source) ? locked_at(source) : BOXAL_LOCKED_CONSTRAINT();
}

BOXAL_FLOATING_CONSTRAINT BOXAL_LOCATION_CONSTRAINT::get_floating_constraint(int source) const
{
    // The lowest slot with a region wins, so one under slot 8 hides one under slot 16. Set slots
    // need no filter, as their floating part stays empty.
    if (source == CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) {
        for (const PART& part : m_parts)
            if (!part.floating.is_empty()) return part.floating;
        return BOXAL_FLOATING_CONSTRAINT();
    }
    return is_slot(source) ? floating_at(source) : BOXAL_FLOATING_CONSTRAINT();
}

bool BOXAL_LOCATION_CONSTRAINT::check_constraint(const BOXAL_LOCATION_CONSTRAINT& other, int /*source*/,
                                                 int* reason) const
{
    int why = 0;
    // An empty locked part on either side meets everything, so only two real boxes can clash here.
    if (!get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
             .check_constraint(other.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)))
        why = 1;
    const BOXAL_FLOATING_CONSTRAINT mine = get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    const BOXAL_FLOATING_CONSTRAINT theirs = other.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    // Only region ids are compared, not offsets. A locked clash found earlier keeps its reason 1.
    if (why == 0 && !mine.is_empty() && !theirs.is_empty() && mine.region_id != theirs.region_id) why = 2;
    if (reason != nullptr) *reason = why;
    return why == 0;
}

bool BOXAL_LOCATION_CONSTRAINT::check_constraint(const BOXAL_LOCATION_CONSTRAINT& other,
                                                 const BOXAL_CONSTRAINT_SOURCE& source, int* conflicting_region,
                                                 const KRB_ATOM_NODE* /*node*/) const
{
    // Set before the first test, so a plain locked or region clash returns false with -1 here,
    // which tells it apart from a reserved region clash.
    if (conflicting_region != nullptr) *conflicting_region = -1;
    if (!check_constraint(other, source.get_source(), nullptr)) return false;
    const BOXAL_BURIN_REGION_LIST* regions = get_region_list();
    const BOXAL_LOCKED_CONSTRAINT wanted = other.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    // Without a region list or a wanted box there is nothing to hold against reserved regions.
    if (regions == nullptr || wanted.is_empty()) return true;
    // The region the merged constraint would have: OTHER's if it names one, else ours, matching
    // what add_constraint keeps when OTHER names none.
    int member_of = other.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
    if (member_of < 0) member_of = get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
    for (int r = 0; r < regions->get_num_regions(); ++r) {
        const BOXAL_BURIN_REGION& region = regions->get_region(r);
        if (!region.reserved || region.x1 < 0) continue;
        // The wanted box must lie wholly inside, edges included: X3 to X5 is inside a region
        // spanning X2 to X6, but X5 to X7 only overlaps it and passes.
        const bool inside = wanted.get_xmin() >= region.x1 && wanted.get_xmax() <= region.x2 &&
                            wanted.get_ymin() >= region.y1 && wanted.get_ymax() <= region.y2;
        if (!inside) continue;
        int common = -1;
        // The atom may use the reserved region when the common child of that region and its own is
        // its own region.
        if (member_of >= 0 && regions->get_common_child_region(r, member_of, common) && common == member_of) continue;
        if (conflicting_region != nullptr) *conflicting_region = r;
        return false;
    }
    return true;
}

void BOXAL_LOCATION_CONSTRAINT::add_constraint(const BOXAL_LOCATION_CONSTRAINT& other, int source)
{
    if (!is_slot(source)) return;
    const BOXAL_LOCKED_CONSTRAINT locked = other.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    BOXAL_LOCKED_CONSTRAINT narrowed = locked_at(source);
    narrowed.add_constraint(locked);
    const BOXAL_FLOATING_CONSTRAINT floating = other.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    // With no region in OTHER, the slot's present one is written back, so narrowing the box alone
    // does not lose it.
    set_slot_parts(source, narrowed, floating.is_empty() ? floating_at(source) : floating);
    // Runs after the slot is written, so the region just written back is dropped along with those
    // of the other sources.
    if (floating.is_empty() && locked.is_specified_exactly()) clear_zrg_constraint();
    // Sets narrow set by set, apart from the source slots; an empty set in OTHER changes nothing.
    for (int set = 0; set < NUM_SETS; ++set) add_locked_for_set(set, other.get_locked_for_set(set));
    m_sources |= other.m_sources | bit(source);
}

void BOXAL_LOCATION_CONSTRAINT::block_expand(const BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL* util)
{
    if (util == nullptr) return;
    for (int s = 0; s < NUM_CONSTRAINT_SOURCES; ++s) {
        // Looked up afresh for each slot, since set_slot_parts may erase an entry and so
        // invalidate pointers into the list. Set slots lie past this range and are not expanded.
        const PART* part = find(s);
        if (part == nullptr || part->locked.is_empty()) continue;
        BOXAL_LOCKED_CONSTRAINT expanded;
        if (util->expand(part->locked, expanded)) set_slot_parts(s, expanded, BOXAL_FLOATING_CONSTRAINT(part->floating));
    }
}

bool BOXAL_LOCATION_CONSTRAINT::check_locked_for_set(int set, const BOXAL_LOCKED_CONSTRAINT& locked) const
{
    // A set out of range is refused, while a set in range that is still empty accepts any box.
    return set >= 0 && set < NUM_SETS && locked_at(set_slot(set)).check_constraint(locked);
}

void BOXAL_LOCATION_CONSTRAINT::add_locked_for_set(int set, const BOXAL_LOCKED_CONSTRAINT& locked)
{
    // A set out of range is ignored. Sets leave no trace in the recorded sources.
    if (set < 0 || set >= NUM_SETS) return;
    BOXAL_LOCKED_CONSTRAINT narrowed = locked_at(set_slot(set));
    narrowed.add_constraint(locked);
    set_slot_parts(set_slot(set), narrowed, BOXAL_FLOATING_CONSTRAINT());
}

const BOXAL_LOCKED_CONSTRAINT& BOXAL_LOCATION_CONSTRAINT::get_locked_for_set(int set) const
{
    static const BOXAL_LOCKED_CONSTRAINT none;
    return set >= 0 && set < NUM_SETS ? locked_at(set_slot(set)) : none;
}

std::string BOXAL_LOCATION_CONSTRAINT::get_location_string() const
{
    const BOXAL_LOCKED_CONSTRAINT locked = get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    const BOXAL_FLOATING_CONSTRAINT floating = get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    // With neither part present, the "<empty>" text comes from the locked part.
    if (floating.is_empty()) return locked.get_descriptive_location_string();
    const std::string region = "region " + std::to_string(floating.region_id);
    return locked.is_empty() ? region : locked.get_descriptive_location_string() + " in " + region;
}

std::string BOXAL_LOCATION_CONSTRAINT::get_source_string() const
{
    return get_sources().get_descriptive_source_string();
}

void BOXAL_LOCATION_CONSTRAINT::dump(std::ostream& out) const
{
    out << "Location constraint:";
    bool any = false;
    // Walks the slots one by one rather than the effective parts, so each source shows its own box
    // before any narrowing.
    for (int s = 0; s < NUM_CONSTRAINT_SOURCES; ++s) {
        const std::string source = BOXAL_CONSTRAINT_SOURCE_DESCRIPTIONS::get_desc(s);
        const BOXAL_LOCKED_CONSTRAINT& locked = locked_at(s);
        if (!locked.is_empty()) {
            out << "\n  " << source << ": locked " << locked.get_descriptive_location_string();
            any = true;
        }
        const BOXAL_FLOATING_CONSTRAINT& floating = floating_at(s);
        if (floating.is_empty()) continue;
        out << "\n  " << source << ": region " << floating.region_id;
        if (floating.has_relloc())
            out << " at offset (" << floating.x_offset << ", " << floating.y_offset << ")";
        else
            out << " offset unknown";
        if (floating.sub_location >= 0) out << ", sub-location " << floating.sub_location;
        any = true;
    }
    for (int set = 0; set < NUM_SETS; ++set) {
        // Set slots follow the 17 source slots, so the soft set, set 1, is read from slot 18.
        const BOXAL_LOCKED_CONSTRAINT& locked = locked_at(set_slot(set));
        if (locked.is_empty()) continue;
        out << "\n  " << (set == SOFT_SET ? std::string("Soft set") : "Set " + std::to_string(set)) << ": "
            << locked.get_descriptive_location_string();
        any = true;
    }
    if (!any) out << " <none>";
}
