#pragma once
// The hierarchy namespace of a compile (its "cap instance"): the tree of
// instance names below one root, the sections with the assignments made in
// it, its source components, and its project-wide options. The namespace is
// the option scope of project settings.
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_section.h"
#include "db_zal/zal_source_component.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ZAL_OPTION;

// A source file the design was read from, with its flags (flag 12: a
// parameterised library file the user has not modified).
class ZAL_SOURCE_FILE {
public:
    explicit ZAL_SOURCE_FILE(std::string path) : m_path(std::move(path)) {}
    const std::string& get_path() const { return m_path; }
    void set_flag(int flag) { m_flags |= 1ull << flag; }
    bool test_flag(int flag) const { return flag >= 0 && flag < 64 && ((m_flags >> flag) & 1ull); }

private:
    std::string m_path;
    unsigned long long m_flags = 0;
};

class ZAL_NAMESPACE : public ZAL_OPTION_TARGET, public ZAL_SECTION_COL {
public:
    // A namespace whose root name is `root_name`; it registers with the
    // current name manager.
    explicit ZAL_NAMESPACE(const std::string& root_name);
    ~ZAL_NAMESPACE() override;
    ZAL_NAMESPACE(const ZAL_NAMESPACE&) = delete;
    ZAL_NAMESPACE& operator=(const ZAL_NAMESPACE&) = delete;

    const std::string& get_name() const;
    ZAL_INSTANCE_NAME* get_root() const { return m_root.get(); }
    ZAL_INSTANCE_NAME* get_rooted_at() const { return m_root.get(); }

    // A name under `parent` (the root when null). The two texts name the
    // entity and the source component the name comes from; the component is
    // made when missing and an empty text leaves none.
    ZAL_INSTANCE_NAME* create_instance_name(const std::string& leaf, const std::string& entity,
                                            const std::string& component, ZAL_INSTANCE_NAME* parent);
    // Every level of a '|'-separated path below `root` (the namespace root
    // when null), made where missing. `synthesized` flags the levels made.
    ZAL_INSTANCE_NAME* create_instance_name_from_path(const std::string& path, ZAL_INSTANCE_NAME* root = nullptr,
                                                      bool synthesized = false);
    // By short hierarchical path (the root by its own text); null if absent.
    ZAL_INSTANCE_NAME* get_instance_name(const std::string& short_hpath) const;
    // By id, when the name belongs to this namespace.
    ZAL_INSTANCE_NAME* get_instance_name(uint32_t id) const;
    // Every name of the namespace, parents before children.
    std::vector<ZAL_INSTANCE_NAME*> get_names() const;

    // The chip section (type 25) that node assignments go to.
    class ZAL_CHIP* get_chip();
    ZAL_SOURCE_COMPONENT_COL* get_source_components() { return &m_components; }

    // A new assignment in the section of its type and name (made when
    // missing) of this namespace.
    ZAL_ASSIGNMENT* create_assignment(const ZAL_CREATE_ASGN_INFO& info);
    // Binds assignments to names: every assignment that has a target text
    // and no option yet gets an option on each name whose short path matches
    // the text ('*' any run, '?' one character; without wildcards the name
    // is made when missing unless `existing_only`). Project settings (no
    // target text) become project-wide options. Returns the options made.
    int post_process_wildcard(bool existing_only);
    // Every option of a variable anywhere in the namespace, in name order
    // then project-wide.
    std::vector<ZAL_OPTION*> get_all_generated_options(int variable) const;
    // Source files of the design: made when missing; found by path (null
    // when unknown).
    ZAL_SOURCE_FILE* add_source_file(const std::string& path);
    ZAL_SOURCE_FILE* find_source_file(const std::string& path) const;
    // Assignments with a from-end.
    std::vector<ZAL_ASSIGNMENT*> get_pt_to_pt_assignments() const;
    // The point-to-point options of a variable on TO whose from-end is one
    // of FROM_NAMES: (from-end, assignment) pairs appended to OUT in the
    // options' order on TO, each option once. False when none was found.
    bool get_pt_to_pt_assignments(int variable, const std::vector<ZAL_INSTANCE_NAME*>& from_names,
                                  const ZAL_INSTANCE_NAME* to,
                                  std::vector<std::pair<ZAL_INSTANCE_NAME*, ZAL_ASSIGNMENT*>>& out) const;
    // The post-processing of a namespace read back from a file (PATH is the
    // folder it was read for, NAME the namespace's name, FILE_TYPE the kind
    // of file): binds its assignments to the names that exist, as
    // post_process_wildcard(true) does. Returns the options made.
    int read_koj_postprocess(const std::string& path, const std::string& name, int file_type);
    // The action an interactive compile takes for a changed variable.
    std::string string_to_smart_action(const std::string& variable_name) const;
    // The code of a smart-action name, lower for an earlier step that must
    // run again: "compile" 0, "fit" 5, "place" 8, "route" 10, "timing" 15,
    // "assemble" 18, "" (nothing to do) 20; an unknown name 0.
    static int string_to_smart_action(std::string_view action_name);

    // Option scope: project-wide options; nothing above.
    const ZAL_OPTION_INTERFACE* get_inherited_scope() const override { return nullptr; }
    ZAL_NAMESPACE* get_option_namespace() const override { return const_cast<ZAL_NAMESPACE*>(this); }
    ZAL_NAMESPACE* get_owner_namespace() const override { return const_cast<ZAL_NAMESPACE*>(this); }

private:
    std::unique_ptr<ZAL_INSTANCE_NAME> m_root;
    ZAL_SOURCE_COMPONENT_COL m_components;
    std::vector<std::unique_ptr<ZAL_SOURCE_FILE>> m_files;
};

// Process-wide registry of names by id and of the namespaces of the
// compile; the current cap instance is the namespace of the running compile.
class ZAL_NAME_MGR {
public:
    ZAL_INSTANCE_NAME* get_iname(uint32_t id) const;
    uint32_t get_iname_id(const ZAL_INSTANCE_NAME* name) const { return name ? name->get_id() : 0; }
    // One past the largest id handed out; ids start at 1 (0 is "no name").
    uint32_t get_next_iname_id() const { return m_next_id; }

    ZAL_NAMESPACE* get_cap_inst() const { return m_cap_inst; }
    void open_cap_inst(ZAL_NAMESPACE* ns);
    // Forgets the namespace before it is deleted (and as the current one).
    void close_cap_inst_for_delete(ZAL_NAMESPACE* ns);
    // Makes `replacement` current in place of `old`.
    void replace_cap_inst(ZAL_NAMESPACE* old, ZAL_NAMESPACE* replacement);

    // Used by names as they are made and destroyed.
    uint32_t allocate_id(ZAL_INSTANCE_NAME* name);
    void release_id(uint32_t id);
    void register_namespace(ZAL_NAMESPACE* ns);
    void unregister_namespace(ZAL_NAMESPACE* ns);
    ZAL_NAMESPACE* get_global_namespace() const { return m_namespaces.empty() ? nullptr : m_namespaces.front(); }

private:
    std::vector<ZAL_INSTANCE_NAME*> m_names{nullptr}; // by id
    uint32_t m_next_id = 1;
    std::vector<ZAL_NAMESPACE*> m_namespaces;
    ZAL_NAMESPACE* m_cap_inst = nullptr;
};

ZAL_NAME_MGR* zal_get_current_name_mgr();
// The namespace made first and still alive: the global one.
ZAL_NAMESPACE* zal_get_global_namespace();
