/*
 * Builds, orders and searches the tree of instance names. A parent owns its children and its bus
 * groups through maps, a separate vector keeps the children's creation order, and raw pointers
 * lead up to the parent and group. Creation goes through create_child, which reuses a child or
 * picks a free text; make_child then links the new name and group_for supplies its bus group.
 * Paths are built by walking up to the root, and lookups split a path at '|' and walk down. A name
 * takes its id from the name manager on construction and gives it back on destruction.
 */
#include "db_zal/zal_instance_name.h"

#include "db_zal/zal_namespace.h"

#include <algorithm>
#include <charconv>

namespace {

// Cuts a path at '|' and drops empty parts, so "u1||q" and "|u1|q|" both give ("u1", "q"), and a
// path of bars alone gives no parts.
std::vector<std::string> split_path(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t bar = path.find('|', start);
        if (bar == std::string::npos) bar = path.size();
        if (bar > start) parts.push_back(path.substr(start, bar - start));
        start = bar + 1;
    }
    return parts;
}

// "q[3]" -> ("q", 3); other texts -> (text, -1).
std::pair<std::string, int> split_bus(const std::string& leaf)
{
    // The shortest bus member has four characters, as in "q[3]".
    if (leaf.size() < 4 || leaf.back() != ']') return {leaf, -1};
    // The last '[' counts, so "a[1][2]" splits into ("a[1]", 2).
    size_t open = leaf.rfind('[');
    // Refuses a missing base ("[12]") and empty brackets ("ab[]"): there open is 2, and 2 + 2
    // exceeds the last position, 3.
    if (open == std::string::npos || open == 0 || open + 2 > leaf.size() - 1) return {leaf, -1};
    std::string digits = leaf.substr(open + 1, leaf.size() - open - 2);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {leaf, -1};
    int index = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (ec != std::errc() || end != digits.data() + digits.size()) return {leaf, -1}; // too large for a bus index
    return {leaf.substr(0, open), index};
}

} // namespace

ZAL_INSTANCE_NAME::ZAL_INSTANCE_NAME(ZAL_NAMESPACE* ns, ZAL_INSTANCE_NAME* parent, std::string leaf,
                                     ZAL_INSTANCE_NAME_FLAG flags)
    : m_namespace(ns), m_parent(parent), m_leaf(std::move(leaf)), m_flags(flags),
      m_id(zal_get_current_name_mgr()->allocate_id(this))
{
}

ZAL_INSTANCE_NAME::~ZAL_INSTANCE_NAME()
{
    // Children go before groups because a bus member holds a raw pointer to its group, which must
    // outlive it. The order vector holds raw pointers too, so it is emptied before their owners.
    // The id is given back last, so the name can be found by id until then.
    m_child_order.clear();
    m_children.clear();
    m_groups.clear();
    release_options();
    zal_get_current_name_mgr()->release_id(m_id);
}

std::string ZAL_INSTANCE_NAME::get_short_hpath(int) const
{
    if (!m_parent) return m_leaf;
    std::string path;
    // Stops before the root, which has no parent. For q[3] below u1 below the root, the path grows
    // from "q[3]" to "u1|q[3]".
    for (const ZAL_INSTANCE_NAME* n = this; n && n->m_parent; n = n->m_parent)
        path = path.empty() ? n->m_leaf : n->m_leaf + "|" + path;
    return path;
}

std::string ZAL_INSTANCE_NAME::get_hierarchy_path(const ZAL_INSTANCE_NAME* base, bool include_base, int) const
{
    std::string path;
    // A base that is not on the way up is never met, so the result is then the full path from the
    // root. With this name itself as the base, the result is empty unless the base is included.
    for (const ZAL_INSTANCE_NAME* n = this; n; n = n->m_parent) {
        if (n == base && !include_base) break;
        path = path.empty() ? n->m_leaf : n->m_leaf + "|" + path;
        if (n == base) break;
    }
    return path;
}

int ZAL_INSTANCE_NAME::get_hierarchy_depth(int) const
{
    int depth = 0;
    for (const ZAL_INSTANCE_NAME* n = m_parent; n; n = n->m_parent) ++depth;
    return depth;
}

ZAL_INSTANCE_NAME* ZAL_INSTANCE_NAME::find_child(const std::string& leaf) const
{
    auto it = m_children.find(leaf);
    return it == m_children.end() ? nullptr : it->second.get();
}

ZAL_INSTANCE_NAME* ZAL_INSTANCE_NAME::find_in_descendants(const std::string& path, bool absolute_only, int) const
{
    std::vector<std::string> parts = split_path(path);
    if (parts.empty()) return nullptr;
    const ZAL_INSTANCE_NAME* at = this;
    size_t i = 0;
    // The first part may repeat this name's own leaf text, but a child with the same text takes
    // precedence. From "top", the path "top|u1" starts at part 1 and finds u1, unless "top" has a
    // child "top".
    if (parts[0] == m_leaf && !find_child(parts[0])) i = 1;
    if (i == parts.size()) return const_cast<ZAL_INSTANCE_NAME*>(this);
    for (; i < parts.size() && at; ++i) at = at->find_child(parts[i]);
    if (!at || (absolute_only && !at->check_flag(ZAL_INSTANCE_NAME_FLAG::ABSOLUTE))) return nullptr;
    return const_cast<ZAL_INSTANCE_NAME*>(at);
}

// The caller must have checked that the leaf text is free: emplace keeps an existing entry and
// would destroy the new child, leaving c dangling.
ZAL_INSTANCE_NAME* ZAL_INSTANCE_NAME::make_child(const std::string& leaf, ZAL_INSTANCE_NAME_FLAG flags)
{
    auto child = std::make_unique<ZAL_INSTANCE_NAME>(m_namespace, this, leaf, flags);
    ZAL_INSTANCE_NAME* c = child.get();
    // The bus index comes from the leaf text: "q[3]" gets index 3 and the group "q", shared with
    // "q[0]" and the other members below this parent.
    auto [base, index] = split_bus(leaf);
    if (index >= 0) {
        c->m_bus_index = index;
        c->m_group = group_for(base);
    }
    m_children.emplace(leaf, std::move(child));
    m_child_order.push_back(c);
    return c;
}

// Groups live in their own map, so find_child and get_children do not see them. A group is
// constructed directly rather than by make_child, so it never gets a group of its own, even for a
// base such as "a[1]".
ZAL_INSTANCE_NAME* ZAL_INSTANCE_NAME::group_for(const std::string& base)
{
    auto it = m_groups.find(base);
    if (it != m_groups.end()) return it->second.get();
    auto group = std::make_unique<ZAL_INSTANCE_NAME>(m_namespace, this, base,
                                                     ZAL_INSTANCE_NAME_FLAG(ZAL_INSTANCE_NAME_FLAG::GROUP));
    ZAL_INSTANCE_NAME* g = group.get();
    m_groups.emplace(base, std::move(group));
    return g;
}

ZAL_INSTANCE_NAME* ZAL_INSTANCE_NAME::create_child(const std::string& leaf, ZAL_INSTANCE_NAME_FLAG flags, int,
                                                   bool unique, ZAL_SOURCE_COMPONENT_COL*)
{
    if (leaf.empty()) return nullptr;
    ZAL_INSTANCE_NAME* existing = find_child(leaf);
    if (existing && unique) {
        // Flags are merged into the existing child; none of its flags are cleared.
        existing->m_flags.set_flag(flags.get_value());
        return existing;
    }
    if (!existing) return make_child(leaf, flags);
    // Tries "~1", "~2" and so on until a text is free. A variant such as "q[3]~1" no longer ends
    // in ']', so it is not a bus member and has no group.
    for (int n = 1;; ++n) {
        std::string text = leaf + "~" + std::to_string(n);
        if (!find_child(text)) return make_child(text, flags);
    }
}

bool ZAL_INSTANCE_NAME::create_name(const ZAL_CREATE_NAME_INFO& info, ZAL_INSTANCE_NAME** out,
                                    std::vector<ZAL_INSTANCE_NAME*>* made, bool)
{
    // Cleared first, so the caller sees null on failure rather than an old pointer.
    if (out) *out = nullptr;
    if (!info.parent || info.text.empty()) return false;
    ZAL_INSTANCE_NAME* name = info.parent->create_child(info.text, info.flags, info.bus_index, info.unique);
    if (out) *out = name;
    // An existing name that was reused is recorded here too, not just a newly made one.
    if (made && name) made->push_back(name);
    return name != nullptr;
}

ZAL_INSTANCE_NAME* ZAL_INSTANCE_NAME::create_name(ZAL_INSTANCE_NAME* parent, const std::string& leaf,
                                                  ZAL_INSTANCE_NAME_FLAG flags)
{
    ZAL_INSTANCE_NAME* name = nullptr;
    create_name(ZAL_CREATE_NAME_INFO(parent, leaf, flags), &name);
    return name;
}

ZAL_INSTANCE_NAME* ZAL_INSTANCE_NAME::create_synthesized_name(const std::string& suffix, bool uniquify, bool mark)
{
    ZAL_INSTANCE_NAME_FLAG flags;
    if (mark) flags.set_flag(ZAL_INSTANCE_NAME_FLAG::SYNTHESIZED);
    if (!uniquify)
        if (ZAL_INSTANCE_NAME* existing = find_synthesized_name(suffix)) return existing;
    // Without uniquify, a plain child of the same text is reused and, if mark is set, gains the
    // SYNTHESIZED flag.
    return create_child(suffix, flags, 0, !uniquify);
}

ZAL_INSTANCE_NAME* ZAL_INSTANCE_NAME::find_synthesized_name(const std::string& suffix, int) const
{
    ZAL_INSTANCE_NAME* c = find_child(suffix);
    return c && c->check_flag(ZAL_INSTANCE_NAME_FLAG::SYNTHESIZED) ? c : nullptr;
}

namespace {

// The full path of a name into `out`, reusing its storage.
void append_full_path(const ZAL_INSTANCE_NAME* name, std::string& out,
                      std::vector<const ZAL_INSTANCE_NAME*>& chain)
{
    // The chain runs from the name up to its root, so it is read backwards below to put the root
    // first.
    chain.clear();
    for (const ZAL_INSTANCE_NAME* n = name; n; n = n->get_parent()) chain.push_back(n);
    out.clear();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) out += '|';
        out += (*it)->get_name();
    }
}

} // namespace

int ZAL_INSTANCE_NAME::compare(const ZAL_INSTANCE_NAME* other) const
{
    if (this == other) return 0;
    if (!other) return 1;
    // Sorting calls this often: the paths are built in buffers kept per
    // thread rather than in new strings.
    thread_local std::string left, right;
    thread_local std::vector<const ZAL_INSTANCE_NAME*> chain;
    append_full_path(this, left, chain);
    append_full_path(other, right, chain);
    int c = left.compare(right);
    if (c != 0) return c < 0 ? -1 : 1;
    // Different names can share a full path: a child "q" and the bus group "q" of "q[3]" under one
    // parent do. The id keeps the order strict between them.
    return m_id < other->m_id ? -1 : (m_id > other->m_id ? 1 : 0);
}

// Gives one step of the option lookup. For a bus member "q[3]" under u1 the scopes are the group
// "q", then u1, and so on up to the root and the namespace; the group itself has no group and goes
// on to u1.
const ZAL_OPTION_INTERFACE* ZAL_INSTANCE_NAME::get_inherited_scope() const
{
    if (m_group) return m_group;
    if (m_parent) return m_parent;
    return m_namespace;
}

bool zal_is_zlp_instance(const ZAL_INSTANCE_NAME* name)
{
    for (const ZAL_INSTANCE_NAME* n = name; n; n = n->get_parent())
        if (n->check_flag(ZAL_INSTANCE_NAME_FLAG::EXPORTED_PARTITION)) return true;
    return false;
}

std::string ZAL_HPATH::remove_base_hpath(const std::string& path, const std::string& base)
{
    if (base.empty()) return path;
    if (path == base) return "";
    // The bar after the base is required, so the base "top|u1" does not cut "top|u10|q". The size
    // test comes first to keep that index inside the path.
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '|')
        return path.substr(base.size() + 1);
    return path;
}
