#pragma once
// A hierarchical instance name of the design: a leaf text under a parent, up
// to the root name of its namespace. Names carry options (they are option
// targets), a flag word, a process-wide id and, for bus members such as
// "q[3]", a bus group ("q") that is itself a name and option target.
//
// Paths join leaf texts with '|'. The short hierarchical path leaves out the
// root ("u1|q[3]"); the root's own short path is its leaf text.
#include "db_zal/zal_instance_name_flag.h"
#include "db_zal/zal_option_target.h"
#include "kfm_msg/msg_location_schema.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ZAL_NAMESPACE;
class ZAL_SOURCE_COMPONENT;
class ZAL_SOURCE_COMPONENT_COL;
class ZAL_INSTANCE_NAME;

struct ZAL_CREATE_NAME_INFO {
    ZAL_CREATE_NAME_INFO() = default;
    ZAL_CREATE_NAME_INFO(ZAL_INSTANCE_NAME* parent, std::string text, ZAL_INSTANCE_NAME_FLAG flags = {},
                         int bus_index = 0, bool unique = true)
        : parent(parent), text(std::move(text)), flags(flags), bus_index(bus_index), unique(unique)
    {
    }
    ZAL_INSTANCE_NAME* parent = nullptr;
    std::string text;
    ZAL_INSTANCE_NAME_FLAG flags;
    int bus_index = 0;
    bool unique = true; // false: a second name of the same text is made apart
};

class ZAL_INSTANCE_NAME : public ZAL_OPTION_TARGET {
public:
    ~ZAL_INSTANCE_NAME() override;

    const std::string& get_name() const { return m_leaf; }
    ZAL_INSTANCE_NAME* get_parent() const { return m_parent; }
    ZAL_NAMESPACE* get_namespace() const { return m_namespace; }
    uint32_t get_id() const { return m_id; }
    bool is_root() const { return m_parent == nullptr; }

    // Paths (format 0 is the only format).
    std::string get_short_hpath(int format = 0) const;
    // The path from `base` (excluded unless `include_base`) down to this
    // name; without a base, the full path from the root.
    std::string get_hierarchy_path(const ZAL_INSTANCE_NAME* base = nullptr, bool include_base = false,
                                   int format = 0) const;
    // Levels below the root (the root is 0, its children 1, ...).
    int get_hierarchy_depth(int scope = 0) const;

    // Children in creation order; lookups by leaf text.
    const std::vector<ZAL_INSTANCE_NAME*>& get_children() const { return m_child_order; }
    ZAL_INSTANCE_NAME* find_child(const std::string& leaf) const;
    // A descendant by path relative to this name ("u1|q[3]"); a path that
    // starts with this name's own leaf text is read from here as well.
    ZAL_INSTANCE_NAME* find_in_descendants(const std::string& path, bool absolute_only = false,
                                           int scope = 0) const;
    // The child of that leaf text, made when missing (flags are added to an
    // existing child).
    ZAL_INSTANCE_NAME* create_child(const std::string& leaf, ZAL_INSTANCE_NAME_FLAG flags = {}, int bus_index = 0,
                                    bool unique = true, ZAL_SOURCE_COMPONENT_COL* components = nullptr);
    // Makes the name that the record describes; false when the record has no
    // parent or no text.
    static bool create_name(const ZAL_CREATE_NAME_INFO& info, ZAL_INSTANCE_NAME** out,
                            std::vector<ZAL_INSTANCE_NAME*>* made = nullptr, bool notify = true);
    static ZAL_INSTANCE_NAME* create_name(ZAL_INSTANCE_NAME* parent, const std::string& leaf,
                                          ZAL_INSTANCE_NAME_FLAG flags = {});

    // Names the compiler makes below this one ("reg|_INV"). `uniquify`
    // makes a fresh name ("_INV~1") when the text is taken; otherwise the
    // existing synthesized name is returned.
    ZAL_INSTANCE_NAME* create_synthesized_name(const std::string& suffix, bool uniquify = false,
                                               bool mark = true);
    ZAL_INSTANCE_NAME* find_synthesized_name(const std::string& suffix, int scope = 0) const;
    // The name's own numeric counter for numbered variants of it ("ext_1",
    // "ext_2", ...): 1 on the first call, one more on every further call.
    int get_next_index() { return ++m_next_index; }
    // The name a synthesized name was made from (the name it was made
    // below); null for other names.
    ZAL_INSTANCE_NAME* get_derived_from() const
    {
        return check_flag(ZAL_INSTANCE_NAME_FLAG::SYNTHESIZED) ? m_parent : nullptr;
    }

    // The name that stands for this one when names are merged; a name
    // nobody merged stands for itself.
    ZAL_INSTANCE_NAME* get_representative() const
    {
        return m_representative != nullptr ? m_representative : const_cast<ZAL_INSTANCE_NAME*>(this);
    }
    void set_representative(ZAL_INSTANCE_NAME* name) { m_representative = name; }

    // Orders names by full path, then id; 0 for the same name.
    int compare(const ZAL_INSTANCE_NAME* other) const;

    bool check_flag(unsigned bits) const { return m_flags.test_flag(bits); }
    void set_flag(unsigned bits) { m_flags.set_flag(bits); }
    ZAL_INSTANCE_NAME_FLAG& get_flags() { return m_flags; }
    const ZAL_INSTANCE_NAME_FLAG& get_flags() const { return m_flags; }

    // The bus group of a bus member ("q" for "q[3]"), null for other names.
    ZAL_INSTANCE_NAME* get_group() const { return m_group; }
    // The bus group of the children named "<base>[n]"; null when none.
    ZAL_INSTANCE_NAME* find_group(const std::string& base) const
    {
        auto it = m_groups.find(base);
        return it == m_groups.end() ? nullptr : it->second.get();
    }
    // The bus groups of the children, in name order.
    std::vector<ZAL_INSTANCE_NAME*> get_groups() const
    {
        std::vector<ZAL_INSTANCE_NAME*> out;
        for (const auto& [base, group] : m_groups) out.push_back(group.get());
        return out;
    }
    // The bus index of "q[3]" (3); -1 for names without one.
    int get_bus_index() const { return m_bus_index; }

    ZAL_SOURCE_COMPONENT* get_source_component() const { return m_source_component; }
    void set_source_component(ZAL_SOURCE_COMPONENT* component) { m_source_component = component; }
    // Where in the sources the name was declared; null when unknown.
    const MSG_LOCATION_SCHEMA* get_source_location() const { return m_source_location.get(); }
    void set_source_location(std::unique_ptr<MSG_LOCATION_SCHEMA> location) { m_source_location = std::move(location); }

    // The kind of IP ("emif", ...) when the name is the instance of an IP
    // that a generator made; empty for other names (see ZAL_IP).
    const std::string& get_ip_kind() const { return m_ip_kind; }
    void set_ip_kind(std::string kind) { m_ip_kind = std::move(kind); }

    // Option scope: the group, else the parent, else the namespace.
    void get_own_options(int variable, std::vector<ZAL_OPTION*>& out) const override
    {
        ZAL_OPTION_TARGET::get_own_options(variable, out);
    }
    const ZAL_OPTION_INTERFACE* get_inherited_scope() const override;
    ZAL_NAMESPACE* get_option_namespace() const override { return m_namespace; }

    // Made by the namespace (roots) and by create_child.
    ZAL_INSTANCE_NAME(ZAL_NAMESPACE* ns, ZAL_INSTANCE_NAME* parent, std::string leaf, ZAL_INSTANCE_NAME_FLAG flags);

private:
    ZAL_INSTANCE_NAME* make_child(const std::string& leaf, ZAL_INSTANCE_NAME_FLAG flags);
    ZAL_INSTANCE_NAME* group_for(const std::string& base);

    ZAL_NAMESPACE* m_namespace;
    ZAL_INSTANCE_NAME* m_parent;
    std::string m_leaf;
    ZAL_INSTANCE_NAME_FLAG m_flags;
    uint32_t m_id;
    std::unique_ptr<MSG_LOCATION_SCHEMA> m_source_location;
    ZAL_INSTANCE_NAME* m_representative = nullptr;
    int m_bus_index = -1;
    int m_next_index = 0;
    ZAL_INSTANCE_NAME* m_group = nullptr;
    ZAL_SOURCE_COMPONENT* m_source_component = nullptr;
    std::string m_ip_kind;
    std::map<std::string, std::unique_ptr<ZAL_INSTANCE_NAME>> m_children;
    std::vector<ZAL_INSTANCE_NAME*> m_child_order;
    std::map<std::string, std::unique_ptr<ZAL_INSTANCE_NAME>> m_groups; // bus groups of the children
};

// True when the name comes from an exported (imported-from-elsewhere)
// partition.
bool zal_is_zlp_instance(const ZAL_INSTANCE_NAME* name);

// Path helpers.
class ZAL_HPATH {
public:
    // "top|u1|q" less the base "top|u1" gives "q"; a path not under the base
    // is returned unchanged.
    static std::string remove_base_hpath(const std::string& path, const std::string& base);
};
