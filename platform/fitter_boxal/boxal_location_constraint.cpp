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

FITTER_ENVIRONMENT& environment()
{
    static FITTER_ENVIRONMENT env;
    return env;
}

} // namespace

void BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(int flow, CMP_FACADE* cmp, BOXAL_BURIN_REGION_LIST* regions,
                                                       BOXAL_INTERFACE* fitter)
{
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

BOXAL_LOCATION_CONSTRAINT::BOXAL_LOCATION_CONSTRAINT(const BOXAL_LOCKED_CONSTRAINT& locked, int source)
    : BOXAL_LOCATION_CONSTRAINT(locked, BOXAL_FLOATING_CONSTRAINT(), source)
{
}

BOXAL_LOCATION_CONSTRAINT::BOXAL_LOCATION_CONSTRAINT(const BOXAL_LOCKED_CONSTRAINT& locked,
                                                     const BOXAL_FLOATING_CONSTRAINT& floating, int source)
{
    if (!is_slot(source)) return;
    m_locked[source] = locked;
    m_floating[source] = floating;
    if (!locked.is_empty() || !floating.is_empty()) m_sources |= bit(source);
}

void BOXAL_LOCATION_CONSTRAINT::clear_zrg_constraint()
{
    for (BOXAL_FLOATING_CONSTRAINT& f : m_floating) f = BOXAL_FLOATING_CONSTRAINT();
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
        for (int s = 0; s < NUM_CONSTRAINT_SOURCES; ++s)
            if (!m_locked[s].is_empty() || !m_floating[s].is_empty()) return true;
        for (const BOXAL_LOCKED_CONSTRAINT& l : m_set_locked)
            if (!l.is_empty()) return true;
        return false;
    }
    return has_locked_constraint(source) || has_floating_constraint(source);
}

BOXAL_LOCKED_CONSTRAINT BOXAL_LOCATION_CONSTRAINT::get_locked_constraint(int source) const
{
    if (source == CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) {
        BOXAL_LOCKED_CONSTRAINT all;
        for (const BOXAL_LOCKED_CONSTRAINT& l : m_locked) all.add_constraint(l);
        return all;
    }
    return is_slot(source) ? m_locked[source] : BOXAL_LOCKED_CONSTRAINT();
}

BOXAL_FLOATING_CONSTRAINT BOXAL_LOCATION_CONSTRAINT::get_floating_constraint(int source) const
{
    if (source == CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) {
        for (const BOXAL_FLOATING_CONSTRAINT& f : m_floating)
            if (!f.is_empty()) return f;
        return BOXAL_FLOATING_CONSTRAINT();
    }
    return is_slot(source) ? m_floating[source] : BOXAL_FLOATING_CONSTRAINT();
}

bool BOXAL_LOCATION_CONSTRAINT::check_constraint(const BOXAL_LOCATION_CONSTRAINT& other, int /*source*/,
                                                 int* reason) const
{
    int why = 0;
    if (!get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
             .check_constraint(other.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)))
        why = 1;
    const BOXAL_FLOATING_CONSTRAINT mine = get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    const BOXAL_FLOATING_CONSTRAINT theirs = other.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    if (why == 0 && !mine.is_empty() && !theirs.is_empty() && mine.region_id != theirs.region_id) why = 2;
    if (reason != nullptr) *reason = why;
    return why == 0;
}

bool BOXAL_LOCATION_CONSTRAINT::check_constraint(const BOXAL_LOCATION_CONSTRAINT& other,
                                                 const BOXAL_CONSTRAINT_SOURCE& source, int* conflicting_region,
                                                 const KRB_ATOM_NODE* /*node*/) const
{
    if (conflicting_region != nullptr) *conflicting_region = -1;
    if (!check_constraint(other, source.get_source(), nullptr)) return false;
    const BOXAL_BURIN_REGION_LIST* regions = get_region_list();
    const BOXAL_LOCKED_CONSTRAINT wanted = other.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    if (regions == nullptr || wanted.is_empty()) return true;
    int member_of = other.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
    if (member_of < 0) member_of = get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
    for (int r = 0; r < regions->get_num_regions(); ++r) {
        const BOXAL_BURIN_REGION& region = regions->get_region(r);
        if (!region.reserved || region.x1 < 0) continue;
        const bool inside = wanted.get_xmin() >= region.x1 && wanted.get_xmax() <= region.x2 &&
                            wanted.get_ymin() >= region.y1 && wanted.get_ymax() <= region.y2;
        if (!inside) continue;
        int common = -1;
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
    m_locked[source].add_constraint(locked);
    const BOXAL_FLOATING_CONSTRAINT floating = other.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    if (!floating.is_empty()) m_floating[source] = floating;
    else if (locked.is_specified_exactly()) clear_zrg_constraint();
    for (int set = 0; set < NUM_SETS; ++set) m_set_locked[set].add_constraint(other.m_set_locked[set]);
    m_sources |= other.m_sources | bit(source);
}

void BOXAL_LOCATION_CONSTRAINT::block_expand(const BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL* util)
{
    if (util == nullptr) return;
    for (BOXAL_LOCKED_CONSTRAINT& locked : m_locked) {
        if (locked.is_empty()) continue;
        BOXAL_LOCKED_CONSTRAINT expanded;
        if (util->expand(locked, expanded)) locked = expanded;
    }
}

bool BOXAL_LOCATION_CONSTRAINT::check_locked_for_set(int set, const BOXAL_LOCKED_CONSTRAINT& locked) const
{
    return set >= 0 && set < NUM_SETS && m_set_locked[set].check_constraint(locked);
}

void BOXAL_LOCATION_CONSTRAINT::add_locked_for_set(int set, const BOXAL_LOCKED_CONSTRAINT& locked)
{
    if (set >= 0 && set < NUM_SETS) m_set_locked[set].add_constraint(locked);
}

const BOXAL_LOCKED_CONSTRAINT& BOXAL_LOCATION_CONSTRAINT::get_locked_for_set(int set) const
{
    static const BOXAL_LOCKED_CONSTRAINT none;
    return set >= 0 && set < NUM_SETS ? m_set_locked[set] : none;
}

std::string BOXAL_LOCATION_CONSTRAINT::get_location_string() const
{
    const BOXAL_LOCKED_CONSTRAINT locked = get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    const BOXAL_FLOATING_CONSTRAINT floating = get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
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
    for (int s = 0; s < NUM_CONSTRAINT_SOURCES; ++s) {
        const std::string source = BOXAL_CONSTRAINT_SOURCE_DESCRIPTIONS::get_desc(s);
        if (!m_locked[s].is_empty()) {
            out << "\n  " << source << ": locked " << m_locked[s].get_descriptive_location_string();
            any = true;
        }
        const BOXAL_FLOATING_CONSTRAINT& floating = m_floating[s];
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
        if (m_set_locked[set].is_empty()) continue;
        out << "\n  " << (set == SOFT_SET ? std::string("Soft set") : "Set " + std::to_string(set)) << ": "
            << m_set_locked[set].get_descriptive_location_string();
        any = true;
    }
    if (!any) out << " <none>";
}
