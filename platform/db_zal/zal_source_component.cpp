/*
 * Finds or makes design units by name within a collection, and sections by type and name within a
 * unit.
 */
#include "db_zal/zal_source_component.h"

ZAL_SOURCE_COMPONENT::ZAL_SOURCE_COMPONENT(ZAL_NAMESPACE* owner, std::string name, int type)
    : m_owner(owner), m_name(std::move(name)), m_type(type)
{
}

ZAL_SECTION* ZAL_SOURCE_COMPONENT::create_section(const ZAL_CREATE_ASGN_INFO& info)
{
    return create_subsection(info.section_type, info.section_name);
}

ZAL_SOURCE_COMPONENT* ZAL_SOURCE_COMPONENT_COL::find(const std::string& name) const
{
    for (const auto& c : m_components)
        if (c->get_name() == name) return c.get();
    return nullptr;
}

ZAL_SOURCE_COMPONENT* ZAL_SOURCE_COMPONENT_COL::create(const std::string& name, int type)
{
    // The name alone decides: asking for an existing name with a different type returns the
    // component with its first type unchanged.
    if (ZAL_SOURCE_COMPONENT* c = find(name)) return c;
    m_components.push_back(std::make_unique<ZAL_SOURCE_COMPONENT>(m_owner, name, type));
    return m_components.back().get();
}
