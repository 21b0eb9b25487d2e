#pragma once
// Sections group assignments by kind (project settings, chip, I/O bank,
// ...). A section may hold subsections; namespaces and source components
// hold sections. A section is also an option scope: its project-wide
// options are those of its own assignments.
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_option_target.h"

#include <memory>
#include <string>
#include <vector>

class ZAL_NAMESPACE;
class ZAL_SECTION;

class ZAL_SECTION_COL {
public:
    virtual ~ZAL_SECTION_COL();
    // The section of a type and name directly here; null when absent.
    ZAL_SECTION* find_section(int section_type, const std::string& name = "") const;
    // The section of that type and name, made when missing.
    ZAL_SECTION* create_subsection(int section_type, const std::string& name = "");
    const std::vector<std::unique_ptr<ZAL_SECTION>>& sections() const { return m_sections; }
    virtual ZAL_NAMESPACE* get_owner_namespace() const = 0;

private:
    std::vector<std::unique_ptr<ZAL_SECTION>> m_sections;
};

// Holds assignments.
class ZAL_ASGN_CONTAINER {
public:
    virtual ~ZAL_ASGN_CONTAINER();
    // The first assignment of a variable, or null.
    ZAL_ASSIGNMENT* find_assignment(int variable) const;
    const std::vector<std::unique_ptr<ZAL_ASSIGNMENT>>& assignments() const { return m_assignments; }

protected:
    ZAL_ASSIGNMENT* add_assignment(std::unique_ptr<ZAL_ASSIGNMENT> assignment);
    bool remove_assignment(ZAL_ASSIGNMENT* assignment);
    void clear_assignments() { m_assignments.clear(); }

private:
    std::vector<std::unique_ptr<ZAL_ASSIGNMENT>> m_assignments;
};

class ZAL_SECTION : public ZAL_SECTION_COL, public ZAL_ASGN_CONTAINER, public ZAL_OPTION_INTERFACE {
public:
    ZAL_SECTION(ZAL_SECTION_COL* parent, int section_type, std::string name);
    ~ZAL_SECTION() override;
    using ZAL_SECTION_COL::find_section;

    const std::string& get_name() const { return m_name; }
    int get_type() const { return m_type; }
    ZAL_SECTION_COL* get_parent() const { return m_parent; }

    // A new assignment in this section. Its option is made when the
    // assignment is applied (ZAL_ASSIGNMENT::create_option) or when the
    // namespace resolves target texts (ZAL_NAMESPACE::post_process_wildcard).
    ZAL_ASSIGNMENT* create_assignment(const ZAL_CREATE_ASGN_INFO& info);
    // Removes the assignment with its options; false when it is not here.
    bool destroy_assignment(ZAL_ASSIGNMENT* assignment);

    // The section of a type and name directly in a holder (a namespace, a
    // source component or a section); null when absent or no holder.
    static ZAL_SECTION* find_section(const ZAL_SECTION_COL* holder, int section_type, const std::string& name = "");

    void get_own_options(int variable, std::vector<ZAL_OPTION*>& out) const override;
    const ZAL_OPTION_INTERFACE* get_inherited_scope() const override { return nullptr; }
    ZAL_NAMESPACE* get_option_namespace() const override { return get_owner_namespace(); }
    ZAL_NAMESPACE* get_owner_namespace() const override { return m_parent->get_owner_namespace(); }

private:
    ZAL_SECTION_COL* m_parent;
    int m_type;
    std::string m_name;
};

// The chip section of a namespace: assignments to nodes of the design.
class ZAL_CHIP : public ZAL_SECTION {
public:
    using ZAL_SECTION::ZAL_SECTION;
};
