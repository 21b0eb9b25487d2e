/*
 * Ties a tree of instance names to the sections, components and source files of one namespace.
 * Assignments are stored as text in sections; post_process_wildcard resolves their from and target
 * texts against the tree and creates options on the names found. The option queries then read
 * those options back from the names, their bus groups and the namespace itself. Names are looked
 * up by short path or by process-wide id, and the namespace stays registered with the name manager
 * for its whole life.
 */
#include "db_zal/zal_namespace.h"

#include "db_zal/zal_option.h"

#include "db_wob/wob_variable.h"

#include <algorithm>
#include <functional>

namespace {

// Matches the whole text: '?' stands for one character and '*' for any run, including '|'. A '['
// has no special meaning, so bus names such as "q[3]" can be written as they are.
bool glob_match(const char* pattern, const char* text)
{
    for (; *pattern; ++pattern, ++text) {
        if (*pattern == '*') {
            while (pattern[1] == '*') ++pattern;
            if (!pattern[1]) return true;
            // Tries the rest of the pattern at each later position. For "u*|q" on "u1|q" the rest
            // "|q" fails at "1|q" and matches at "|q". The end of the text need not be tried,
            // because the rest starts with something that needs a character.
            for (const char* t = text; *t; ++t)
                if (glob_match(pattern + 1, t)) return true;
            return false;
        }
        if (!*text || (*pattern != '?' && *pattern != *text)) return false;
    }
    return *text == '\0';
}

bool has_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Calls fn on a section before its subsections; the collection passed in at the top is not itself
// visited.
void visit_sections(const ZAL_SECTION_COL& col, const std::function<void(ZAL_SECTION&)>& fn)
{
    for (const auto& s : col.sections()) {
        fn(*s);
        visit_sections(*s, fn);
    }
}

} // namespace

ZAL_NAMESPACE::ZAL_NAMESPACE(const std::string& root_name) : m_components(this)
{
    zal_get_current_name_mgr()->register_namespace(this);
    m_root = std::make_unique<ZAL_INSTANCE_NAME>(this, nullptr, root_name, ZAL_INSTANCE_NAME_FLAG());
    create_subsection(WOB_SECTION_TYPE_PROJECT, "");
    create_subsection(WOB_SECTION_TYPE_CHIP, "");
}

ZAL_NAMESPACE::~ZAL_NAMESPACE()
{
    // The names go first, while the sections, components and registration of the namespace still
    // exist; left to member destruction, they would outlive the unregistering below.
    m_root.reset();
    zal_get_current_name_mgr()->unregister_namespace(this);
}

const std::string& ZAL_NAMESPACE::get_name() const { return m_root->get_name(); }

ZAL_CHIP* ZAL_NAMESPACE::get_chip()
{
    // The cast is unchecked and relies on create_subsection giving a ZAL_CHIP for this section
    // type.
    return static_cast<ZAL_CHIP*>(create_subsection(WOB_SECTION_TYPE_CHIP, ""));
}

ZAL_INSTANCE_NAME* ZAL_NAMESPACE::create_instance_name(const std::string& leaf, const std::string& entity,
                                                       const std::string& component, ZAL_INSTANCE_NAME* parent)
{
    if (!parent) parent = m_root.get();
    // A parent from another namespace is refused, so one tree never mixes names of two namespaces.
    if (parent->get_namespace() != this) return nullptr;
    ZAL_INSTANCE_NAME* name = parent->create_child(leaf);
    if (name && !component.empty())
        name->set_source_component(m_components.create(component, entity.empty() ? 0 : 1));
    return name;
}

ZAL_INSTANCE_NAME* ZAL_NAMESPACE::create_instance_name_from_path(const std::string& path, ZAL_INSTANCE_NAME* root,
                                                                 bool synthesized)
{
    ZAL_INSTANCE_NAME* at = root ? root : m_root.get();
    size_t start = 0;
    bool any = false;
    while (start <= path.size()) {
        size_t bar = path.find('|', start);
        if (bar == std::string::npos) bar = path.size();
        if (bar > start) {
            std::string leaf = path.substr(start, bar - start);
            // Looks the level up first because create_child would add the SYNTHESIZED flag to an
            // existing name. Only levels made here get it.
            ZAL_INSTANCE_NAME* next = at->find_child(leaf);
            if (!next)
                next = at->create_child(leaf, synthesized ? ZAL_INSTANCE_NAME_FLAG(ZAL_INSTANCE_NAME_FLAG::SYNTHESIZED)
                                                          : ZAL_INSTANCE_NAME_FLAG());
            at = next;
            any = true;
        }
        start = bar + 1;
    }
    // A path without any leaf text, empty or bars alone, gives null rather than the starting name.
    return any ? at : nullptr;
}

ZAL_INSTANCE_NAME* ZAL_NAMESPACE::get_instance_name(const std::string& short_hpath) const
{
    if (short_hpath == m_root->get_name()) return m_root.get();
    if (ZAL_INSTANCE_NAME* n = m_root->find_in_descendants(short_hpath)) return n;
    // A bus group: "u1|q" for the members "u1|q[n]".
    size_t bar = short_hpath.rfind('|');
    // Groups are not children, so the lookup above misses them. "u1|q" is split into the parent u1
    // and the base "q"; without a bar the group is sought below the root.
    ZAL_INSTANCE_NAME* parent = bar == std::string::npos ? m_root.get()
                                                         : m_root->find_in_descendants(short_hpath.substr(0, bar));
    return parent ? parent->find_group(bar == std::string::npos ? short_hpath : short_hpath.substr(bar + 1))
                  : nullptr;
}

ZAL_INSTANCE_NAME* ZAL_NAMESPACE::get_instance_name(uint32_t id) const
{
    // Ids are shared by all namespaces, so a name found by id may belong to another one.
    ZAL_INSTANCE_NAME* n = zal_get_current_name_mgr()->get_iname(id);
    return n && n->get_namespace() == this ? n : nullptr;
}

// Lists the root first and each name before its children. Bus groups are left out because
// get_children does not hold them.
std::vector<ZAL_INSTANCE_NAME*> ZAL_NAMESPACE::get_names() const
{
    std::vector<ZAL_INSTANCE_NAME*> out;
    std::function<void(ZAL_INSTANCE_NAME*)> walk = [&](ZAL_INSTANCE_NAME* n) {
        out.push_back(n);
        for (ZAL_INSTANCE_NAME* c : n->get_children()) walk(c);
    };
    walk(m_root.get());
    return out;
}

ZAL_ASSIGNMENT* ZAL_NAMESPACE::create_assignment(const ZAL_CREATE_ASGN_INFO& info)
{
    return create_subsection(info.section_type, info.section_name)->create_assignment(info);
}

int ZAL_NAMESPACE::read_koj_postprocess(const std::string&, const std::string&, int)
{
    // Passes true so that targets missing from the tree are not created.
    return post_process_wildcard(true);
}

// Creates options for assignments that have none yet and returns the number of options made, not
// of assignments. With existing_only, a plain text that names nothing resolves to nothing;
// otherwise its path is created. Assignments that already have options are passed over, so a
// repeated call does not double them.
int ZAL_NAMESPACE::post_process_wildcard(bool existing_only)
{
    int made = 0;
    std::vector<ZAL_INSTANCE_NAME*> names;
    bool names_taken = false;
    auto resolve = [&](const std::string& text) -> std::vector<ZAL_OPTION_TARGET*> {
        if (!has_wildcard(text)) {
            // A plain text can also name a bus group, which the wildcard branch never yields.
            ZAL_INSTANCE_NAME* n = get_instance_name(text);
            if (!n && !existing_only) n = create_instance_name_from_path(text);
            if (!n) return {};
            return {n};
        }
        // Walking the tree is costly, so the list is taken at the first wildcard and reused for
        // the later ones.
        if (!names_taken) {
            names = get_names();
            names_taken = true;
        }
        std::vector<ZAL_OPTION_TARGET*> out;
        // Patterns are matched against short paths, so they must not start with the root's name;
        // the root itself never matches.
        for (ZAL_INSTANCE_NAME* n : names)
            if (!n->is_root() && glob_match(text.c_str(), n->get_short_hpath().c_str())) out.push_back(n);
        return out;
    };
    // Collected before any option is created, so the sections are not being walked while
    // assignments change.
    std::vector<ZAL_ASSIGNMENT*> pending;
    auto collect = [&](ZAL_SECTION& s) {
        for (const auto& a : s.assignments())
            if (!a->has_options()) pending.push_back(a.get());
    };
    visit_sections(*this, collect);
    for (const auto& c : m_components.components()) visit_sections(*c, collect);
    for (ZAL_ASSIGNMENT* a : pending) {
        if (a->get_target_str().empty()) {
            // An assignment without a target applies to the namespace as a whole: its option has
            // no target name.
            a->create_option(nullptr, this);
            ++made;
            continue;
        }
        ZAL_OPTION_TARGET* from = nullptr;
        if (!a->get_from_str().empty()) {
            std::vector<ZAL_OPTION_TARGET*> f = resolve(a->get_from_str());
            // The source must be exactly one name. If a from text such as "u*" matches two names,
            // or none, the assignment gets no option in this run.
            if (f.size() != 1) continue;
            from = f.front();
        }
        for (ZAL_OPTION_TARGET* t : resolve(a->get_target_str())) {
            a->create_option(t, this, from);
            ++made;
        }
    }
    return made;
}

std::vector<ZAL_OPTION*> ZAL_NAMESPACE::get_all_generated_options(int variable) const
{
    std::vector<ZAL_OPTION*> out;
    for (ZAL_INSTANCE_NAME* n : get_names()) {
        n->get_own_options(variable, out);
        // The groups are reached through their parent, since get_names does not list them.
        for (ZAL_INSTANCE_NAME* g : n->get_groups()) g->get_own_options(variable, out);
    }
    get_own_options(variable, out);
    return out;
}

// Selects by the from text alone, so assignments that have not been resolved to options are
// included.
std::vector<ZAL_ASSIGNMENT*> ZAL_NAMESPACE::get_pt_to_pt_assignments() const
{
    std::vector<ZAL_ASSIGNMENT*> out;
    auto collect = [&](ZAL_SECTION& s) {
        for (const auto& a : s.assignments())
            if (!a->get_from_str().empty()) out.push_back(a.get());
    };
    visit_sections(*this, collect);
    for (const auto& c : m_components.components()) visit_sections(*c, collect);
    return out;
}

bool ZAL_NAMESPACE::get_pt_to_pt_assignments(int variable, const std::vector<ZAL_INSTANCE_NAME*>& from_names,
                                             const ZAL_INSTANCE_NAME* to,
                                             std::vector<std::pair<ZAL_INSTANCE_NAME*, ZAL_ASSIGNMENT*>>& out) const
{
    if (to == nullptr) return false;
    bool found = false;
    std::vector<ZAL_OPTION*> own;
    // Works on the resolved options of the target name itself; options inherited from its group or
    // parents are not considered.
    to->get_own_options(variable, own);
    for (ZAL_OPTION* option : own) {
        auto* from = dynamic_cast<ZAL_INSTANCE_NAME*>(option->get_from_target());
        if (from == nullptr || std::find(from_names.begin(), from_names.end(), from) == from_names.end()) continue;
        // Appends to out without clearing it, one entry per matching option, so a source can
        // appear more than once.
        out.emplace_back(from, option->get_assignment());
        found = true;
    }
    return found;
}

std::string ZAL_NAMESPACE::string_to_smart_action(const std::string& variable_name) const
{
    return wob_get_variable_cmp_smart_action_string(wob_string_to_variable_type_enum(variable_name));
}

int ZAL_NAMESPACE::string_to_smart_action(std::string_view action_name)
{
    static const std::pair<std::string_view, int> codes[] = {{"compile", 0}, {"fit", 5},       {"place", 8},
                                                             {"route", 10},  {"timing", 15},  {"assemble", 18},
                                                             {"", 20}};
    for (const auto& [name, code] : codes)
        if (name == action_name) return code;
    // An unknown action name gets 0, the same code as "compile", so callers cannot tell the two
    // apart.
    return 0;
}


ZAL_SOURCE_FILE* ZAL_NAMESPACE::add_source_file(const std::string& path)
{
    // Adding a known path returns the existing object. Paths are compared as text, so two
    // spellings of one file give two entries.
    if (ZAL_SOURCE_FILE* f = find_source_file(path)) return f;
    m_files.push_back(std::make_unique<ZAL_SOURCE_FILE>(path));
    return m_files.back().get();
}

ZAL_SOURCE_FILE* ZAL_NAMESPACE::find_source_file(const std::string& path) const
{
    for (const auto& f : m_files)
        if (f->get_path() == path) return f.get();
    return nullptr;
}
