#pragma once
// A source component: one design unit (an entity of a source file, an IP)
// whose assignments are kept in its own sections.
#include "db_zal/zal_section.h"

#include <memory>
#include <string>
#include <vector>

class ZAL_SOURCE_FILE;

// One design unit (entity) of a source component and the source file it
// was read from (null when unknown; not owned).
struct ZAL_ENTITY {
    std::string name;
    ZAL_SOURCE_FILE* file = nullptr;
    ZAL_SOURCE_FILE* get_file() const { return file; }
};

class ZAL_SOURCE_COMPONENT : public ZAL_SECTION_COL {
public:
    ZAL_SOURCE_COMPONENT(ZAL_NAMESPACE* owner, std::string name, int type);

    const std::string& get_name() const { return m_name; }
    int get_type() const { return m_type; }
    // The section that the record names (its section type and section
    // name), made when missing.
    ZAL_SECTION* create_section(const struct ZAL_CREATE_ASGN_INFO& info);
    ZAL_NAMESPACE* get_owner_namespace() const override { return m_owner; }

    // The component's design units, in the order added.
    void add_entity(const std::string& name, ZAL_SOURCE_FILE* file) { m_entities.push_back({name, file}); }
    const std::vector<ZAL_ENTITY>& get_entities() const { return m_entities; }

private:
    ZAL_NAMESPACE* m_owner;
    std::string m_name;
    int m_type;
    std::vector<ZAL_ENTITY> m_entities;
};

class ZAL_SOURCE_COMPONENT_COL {
public:
    explicit ZAL_SOURCE_COMPONENT_COL(ZAL_NAMESPACE* owner) : m_owner(owner) {}
    ZAL_SOURCE_COMPONENT* find(const std::string& name) const;
    // The component of that name; made with the type when missing.
    ZAL_SOURCE_COMPONENT* create(const std::string& name, int type);
    const std::vector<std::unique_ptr<ZAL_SOURCE_COMPONENT>>& components() const { return m_components; }

private:
    ZAL_NAMESPACE* m_owner;
    std::vector<std::unique_ptr<ZAL_SOURCE_COMPONENT>> m_components;
};
