/*
 * Stores the tree as a growing vector of nodes in which a node's id is its position, so ids stay
 * valid as nodes are added and a parent's id is lower than its children's. Paths are resolved one
 * name at a time through get_child, which scans short child lists and uses a shared hash index for
 * long ones. add_node keeps that index in step with the child lists.
 */
#include "vlg_wapl/wapl_tree.h"

#include "kfm_msg/msg_internal_error.h"

WAPL_TREE::WAPL_TREE() { m_nodes.push_back(NODE{BLIX(), BLIX(), INVALID, 0, {}}); }

int WAPL_TREE::add_node(int parent, BLIX name, BLIX type)
{
    if (!is_valid_id(parent)) {
        MSG_INTERNAL_ERROR::report("is_valid_id(parent)", "WAPL", "platform/vlg_wapl/wapl_tree", __LINE__);
    }
    const int id = get_num_nodes();
    const int depth = m_nodes[static_cast<std::size_t>(parent)].depth + 1;
    m_nodes.push_back(NODE{name, type, parent, depth, {}});
    // Taken after the push_back, which may move the nodes and would leave an earlier reference
    // dangling.
    std::vector<int>& children = m_nodes[static_cast<std::size_t>(parent)].children;
    children.push_back(id);
    // On reaching the threshold all children, the new one included, enter the index at once; later
    // ones are added singly. emplace keeps the first of two equal names, which is also the one the
    // scan in get_child finds.
    if (children.size() == INDEXED_CHILDREN) {
        for (int child : children)
            m_child_index.emplace(child_key(parent, m_nodes[static_cast<std::size_t>(child)].name), child);
    } else if (children.size() > INDEXED_CHILDREN) {
        m_child_index.emplace(child_key(parent, name), id);
    }
    return id;
}

int WAPL_TREE::get_id(const std::vector<BLIX>& path, bool must_exist) const
{
    int id = ROOT;
    for (BLIX name : path) {
        id = get_child(id, name);
        if (id == INVALID) break;
    }
    // Without must_exist a missing path is an ordinary answer, as find_port_key needs when it
    // tries several prefixes.
    if (id == INVALID && must_exist) {
        MSG_INTERNAL_ERROR::report("the configuration tree has the path", "WAPL", "platform/vlg_wapl/wapl_tree",
                                   __LINE__);
    }
    return id;
}

int WAPL_TREE::get_id(const std::string& path, bool must_exist) const
{
    std::vector<BLIX> names;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        // Empty parts are skipped, so "a//b/" means "a/b", and an empty path gives the root.
        if (end > start) {
            const BLIX name = BLIX::get(BLIX(1), std::string_view(path).substr(start, end - start));
            // A name nobody interned is in no tree; the lookup below fails on it.
            names.push_back(name);
        }
        start = end + 1;
    }
    return get_id(names, must_exist);
}

int WAPL_TREE::get_child(int parent, BLIX name) const
{
    // Must use the same threshold as add_node: below it the index has no entries for this parent,
    // and a lookup would miss existing children.
    if (get_children(parent).size() >= INDEXED_CHILDREN) {
        const auto it = m_child_index.find(child_key(parent, name));
        return it != m_child_index.end() ? it->second : INVALID;
    }
    for (int child : get_children(parent)) {
        if (m_nodes[static_cast<std::size_t>(child)].name == name) return child;
    }
    return INVALID;
}

// An unknown id gets a shared empty list, so callers can loop without a check. The reference must
// not be held across add_node, which may move the nodes.
const std::vector<int>& WAPL_TREE::get_children(int id) const
{
    static const std::vector<int> none;
    return is_valid_id(id) ? m_nodes[static_cast<std::size_t>(id)].children : none;
}

int WAPL_TREE::get_parent(int id) const { return is_valid_id(id) ? m_nodes[static_cast<std::size_t>(id)].parent : INVALID; }

std::vector<BLIX> WAPL_TREE::get_path(int id) const
{
    std::vector<BLIX> path;
    for (int at = id; is_valid_id(at) && at != ROOT; at = get_parent(at)) {
        // The climb runs from the instance upwards, so each name goes in front. The root is left
        // out, and its own path is empty.
        path.insert(path.begin(), m_nodes[static_cast<std::size_t>(at)].name);
    }
    return path;
}

BLIX WAPL_TREE::get_name(int id) const { return is_valid_id(id) ? m_nodes[static_cast<std::size_t>(id)].name : BLIX(); }

BLIX WAPL_TREE::get_type(int id) const { return is_valid_id(id) ? m_nodes[static_cast<std::size_t>(id)].type : BLIX(); }

int WAPL_TREE::get_depth(int id) const { return is_valid_id(id) ? m_nodes[static_cast<std::size_t>(id)].depth : -1; }

// Climbs until the parent is the root, so a top-level instance is its own answer. The root is
// rejected first because it has no parent, and the climb from it would not end.
int WAPL_TREE::get_top_level_id(int id) const
{
    if (!is_valid_id(id) || id == ROOT) return INVALID;
    int at = id;
    while (get_parent(at) != ROOT) at = get_parent(at);
    return at;
}
