/*
 * Keeps sections and assignments in owning vectors and looks them up by linear scan. A collection
 * finds or makes sections by type and name, while a section adds an assignment on every call, so
 * one variable may have several. Callers get raw pointers, which stay good while the vectors grow
 * because the objects sit on the heap, and end when the entry is removed or its holder destroyed.
 */
#include "db_zal/zal_section.h"

#include "db_zal/zal_option.h"

#include "db_wob/wob_variable.h"

#include <algorithm>

ZAL_SECTION_COL::~ZAL_SECTION_COL() = default;

ZAL_SECTION* ZAL_SECTION_COL::find_section(int section_type, const std::string& name) const
{
    for (const auto& s : m_sections)
        if (s->get_type() == section_type && s->get_name() == name) return s.get();
    return nullptr;
}

ZAL_SECTION* ZAL_SECTION_COL::create_subsection(int section_type, const std::string& name)
{
    // Looking first keeps each type and name pair unique in this collection; the same pair may
    // still exist under another parent.
    if (ZAL_SECTION* s = find_section(section_type, name)) return s;
    if (section_type == WOB_SECTION_TYPE_CHIP)
        m_sections.push_back(std::make_unique<ZAL_CHIP>(this, section_type, name));
    else
        m_sections.push_back(std::make_unique<ZAL_SECTION>(this, section_type, name));
    return m_sections.back().get();
}

ZAL_ASGN_CONTAINER::~ZAL_ASGN_CONTAINER() = default;

ZAL_ASSIGNMENT* ZAL_ASGN_CONTAINER::find_assignment(int variable) const
{
    // With several assignments of one variable, the earliest added wins.
    for (const auto& a : m_assignments)
        if (a->get_wob_type() == variable) return a.get();
    return nullptr;
}

ZAL_ASSIGNMENT* ZAL_ASGN_CONTAINER::add_assignment(std::unique_ptr<ZAL_ASSIGNMENT> assignment)
{
    m_assignments.push_back(std::move(assignment));
    return m_assignments.back().get();
}

bool ZAL_ASGN_CONTAINER::remove_assignment(ZAL_ASSIGNMENT* assignment)
{
    // Matches by address, not by variable, so another assignment of the same variable stays. A
    // null or foreign pointer matches nothing and gives false.
    auto it = std::find_if(m_assignments.begin(), m_assignments.end(),
                           [&](const std::unique_ptr<ZAL_ASSIGNMENT>& a) { return a.get() == assignment; });
    if (it == m_assignments.end()) return false;
    m_assignments.erase(it);
    return true;
}

ZAL_SECTION::ZAL_SECTION(ZAL_SECTION_COL* parent, int section_type, std::string name)
    : m_parent(parent), m_type(section_type), m_name(std::move(name))
{
}

ZAL_SECTION::~ZAL_SECTION()
{
    // Assignments go first so that their options leave their targets while
    // the section is still whole.
    clear_assignments();
}

ZAL_ASSIGNMENT* ZAL_SECTION::create_assignment(const ZAL_CREATE_ASGN_INFO& info)
{
    return add_assignment(std::make_unique<ZAL_ASSIGNMENT>(this, info));
}

bool ZAL_SECTION::destroy_assignment(ZAL_ASSIGNMENT* assignment) { return remove_assignment(assignment); }

ZAL_SECTION* ZAL_SECTION::find_section(const ZAL_SECTION_COL* holder, int section_type, const std::string& name)
{
    return holder ? holder->find_section(section_type, name) : nullptr;
}

void ZAL_SECTION::get_own_options(int variable, std::vector<ZAL_OPTION*>& out) const
{
    for (const auto& a : assignments()) {
        if (a->get_wob_type() != variable) continue;
        // Takes every matching assignment, not just the first, and appends to the caller's vector
        // without clearing it. Options that have a target name or a source are left out.
        for (const auto& o : a->options())
            if (!o->cast_target_to_iname() && !o->get_from_target()) out.push_back(o.get());
    }
}
