#pragma once
// The configuration tree of a device: the root (id 0, the empty path), one
// top-level instance per configurable block, and their child instances.
// Ids are positions in the tree, parents before children.
#include "vlg_wapl/wapl_types.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class WAPL_TREE {
public:
    static constexpr int INVALID = -1;
    static constexpr int ROOT = 0;

    WAPL_TREE();

    int get_num_nodes() const { return static_cast<int>(m_nodes.size()); }
    bool is_valid_id(int id) const { return id >= 0 && id < get_num_nodes(); }

    // The id of a path of names below the root; the empty path is the root.
    // A missing path is INVALID, or an internal error with must_exist.
    int get_id(const std::vector<BLIX>& path, bool must_exist) const;
    // The same for a "/"-separated text.
    int get_id(const std::string& path, bool must_exist) const;
    // The child of that name; INVALID when there is none.
    int get_child(int parent, BLIX name) const;
    // Children in tree order; empty for an invalid id.
    const std::vector<int>& get_children(int id) const;
    int get_parent(int id) const;
    // The names from the root's child down to the node.
    std::vector<BLIX> get_path(int id) const;
    BLIX get_name(int id) const;
    BLIX get_type(int id) const;
    // 0 for the root, 1 for a top-level instance.
    int get_depth(int id) const;
    // The top-level instance above (or at) a node; INVALID for the root.
    int get_top_level_id(int id) const;

    // Builder side.
    int add_node(int parent, BLIX name, BLIX type);

private:
    struct NODE {
        BLIX name;
        BLIX type;
        int parent;
        int depth;
        std::vector<int> children;
    };
    // A node with many children (the root holds one per configurable block)
    // finds a child by name here rather than by scanning them: (parent,
    // name) -> the first child of that name.
    static constexpr std::size_t INDEXED_CHILDREN = 16;
    static std::uint64_t child_key(int parent, BLIX name)
    {
        return (std::uint64_t(std::uint32_t(parent)) << 32) | name.value();
    }
    std::vector<NODE> m_nodes;
    std::unordered_map<std::uint64_t, int> m_child_index;
};
