#pragma once
// Forest of ordered trees in one vector of nodes indexed by id. A node holds
// its data, then first child, last child, previous sibling, next sibling and
// parent (FOM::INVALID_ID for none). Roots are siblings of each other with
// no parent. Freed slots carry -2 as previous sibling and are chained
// through their next-sibling id; new nodes reuse them first.
#include "h/vek_internal_error.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace FOM {

inline constexpr int INVALID_ID = -1;

template <typename DATA, typename ID = int>
class FOREST {
public:
    static constexpr ID NONE = static_cast<ID>(INVALID_ID);
    static constexpr ID FREE_MARK = static_cast<ID>(-2);

    struct NODE {
        DATA data;
        ID first_child;
        ID last_child;
        ID prev_sibling;
        ID next_sibling;
        ID parent;
    };

    // ---- building -------------------------------------------------------

    // A new unlinked node: the head of the free list, or a new slot.
    ID add_node(const DATA& data)
    {
        if (m_free_head != NONE) {
            ID id = m_free_head;
            NODE& n = m_nodes[std::size_t(id)];
            m_free_head = n.next_sibling;
            --m_num_free;
            n = NODE{data, NONE, NONE, NONE, NONE, NONE};
            return id;
        }
        ID new_id = static_cast<ID>(m_nodes.size());
        if (!(m_nodes.size() < std::size_t(std::numeric_limits<ID>::max())))
            VEK_TEMPLATE_INTERNAL_ERROR("new_id != std:: numeric_limits< ID >::max()", "fom_forest_detail_sys");
        m_nodes.push_back(NODE{data, NONE, NONE, NONE, NONE, NONE});
        return new_id;
    }

    // A new node with DATA as the last child of PARENT.
    ID append_child(ID parent, const DATA& data)
    {
        ID id = add_node(data);
        append_child_node(parent, id);
        return id;
    }

    // Links the unlinked node CHILD as the last child of PARENT.
    void append_child_node(ID parent, ID child)
    {
        ID last = mut(parent).last_child;
        if (last == NONE) {
            NODE& c = mut(child);
            c.prev_sibling = c.next_sibling = NONE;
            c.parent = parent;
            mut(parent).first_child = mut(parent).last_child = child;
        } else {
            insert_after(last, child);
        }
    }

    // A new node with DATA as the last root.
    ID append_root(const DATA& data)
    {
        ID id = add_node(data);
        if (m_last_root == NONE) {
            m_first_root = m_last_root = id;
        } else {
            insert_after(m_last_root, id);
        }
        return id;
    }

    // Links the unlinked node B right after A, under A's parent.
    void insert_after(ID a, ID b)
    {
        NODE& na = mut(a);
        NODE& nb = mut(b);
        ID old_next = na.next_sibling;
        nb.prev_sibling = a;
        nb.next_sibling = old_next;
        nb.parent = na.parent;
        na.next_sibling = b;
        if (old_next != NONE) mut(old_next).prev_sibling = b;
        else if (nb.parent != NONE) mut(nb.parent).last_child = b;
        else m_last_root = b;
    }

    // Links the unlinked node B right before A, under A's parent.
    void insert_before(ID a, ID b)
    {
        NODE& na = mut(a);
        NODE& nb = mut(b);
        ID old_prev = na.prev_sibling;
        nb.next_sibling = a;
        nb.prev_sibling = old_prev;
        nb.parent = na.parent;
        na.prev_sibling = b;
        if (old_prev != NONE) mut(old_prev).next_sibling = b;
        else if (nb.parent != NONE) mut(nb.parent).first_child = b;
        else m_first_root = b;
    }

    // Takes NODE out of its sibling list (or the root list); its children
    // stay attached to it.
    void unlink(ID id)
    {
        NODE& n = mut(id);
        ID prev = n.prev_sibling;
        ID next = n.next_sibling;
        ID parent = n.parent;
        if (prev != NONE) mut(prev).next_sibling = next;
        else if (parent != NONE) mut(parent).first_child = next;
        else if (m_first_root == id) m_first_root = next;
        if (next != NONE) mut(next).prev_sibling = prev;
        else if (parent != NONE) mut(parent).last_child = prev;
        else if (m_last_root == id) m_last_root = prev;
        n.prev_sibling = n.next_sibling = n.parent = NONE;
    }

    // Unlinks a childless node and puts its slot on the free list.
    void free_node(ID id)
    {
        unlink(id);
        release_slot(id);
    }

    // Removes NODE and all its descendants (descendants first) and frees
    // every slot.
    void erase_subtree(ID id)
    {
        unlink(id);
        // Post-order without recursion: deep chains must not exhaust the stack.
        ID current = leftmost_leaf(id);
        while (true) {
            NODE& n = mut(current);
            ID next = n.next_sibling;
            ID parent = n.parent;
            release_slot(current);
            if (current == id) break;
            current = next != NONE ? leftmost_leaf(next) : parent;
        }
    }

    // No nodes, no roots, empty free list.
    void clear()
    {
        m_nodes.clear();
        m_first_root = m_last_root = m_free_head = NONE;
        m_num_free = 0;
    }

    // ---- queries --------------------------------------------------------

    const NODE& node(ID id) const { return m_nodes[std::size_t(id)]; }
    const DATA& data(ID id) const { return node(id).data; }
    DATA& data(ID id) { return mut(id).data; }
    ID first_child(ID id) const { return node(id).first_child; }
    ID last_child(ID id) const { return node(id).last_child; }
    ID prev_sibling(ID id) const { return node(id).prev_sibling; }
    ID next_sibling(ID id) const { return node(id).next_sibling; }
    ID parent(ID id) const { return node(id).parent; }
    bool is_leaf(ID id) const { return node(id).first_child == NONE; }
    bool is_free(ID id) const { return node(id).prev_sibling == FREE_MARK; }

    ID first_root() const { return m_first_root; }
    ID last_root() const { return m_last_root; }
    ID free_head() const { return m_free_head; }
    ID num_free() const { return m_num_free; }
    // Slots, freed ones included.
    std::size_t num_node_ids() const { return m_nodes.size(); }
    std::size_t num_nodes() const { return m_nodes.size() - std::size_t(m_num_free); }
    bool empty() const { return num_nodes() == 0; }

    ID root_of(ID id) const
    {
        while (node(id).parent != NONE) id = node(id).parent;
        return id;
    }

    ID leftmost_leaf(ID id) const
    {
        while (node(id).first_child != NONE) id = node(id).first_child;
        return id;
    }

    // Equal data at A (this forest) and B (OTHER) and, child by child in
    // order, equal subtrees with the same number of children.
    bool subtrees_equal(ID a, const FOREST& other, ID b) const
    {
        std::vector<std::pair<ID, ID>> pending{{a, b}};
        while (!pending.empty()) {
            auto [x, y] = pending.back();
            pending.pop_back();
            if (!(data(x) == other.data(y))) return false;
            ID cx = first_child(x);
            ID cy = other.first_child(y);
            for (; cx != NONE && cy != NONE; cx = next_sibling(cx), cy = other.next_sibling(cy))
                pending.emplace_back(cx, cy);
            if (cx != NONE || cy != NONE) return false;
        }
        return true;
    }

    // Live node ids in increasing order, free slots skipped.
    class id_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ID;
        using difference_type = std::ptrdiff_t;
        using pointer = const ID*;
        using reference = ID;

        id_iterator() = default;
        id_iterator(const FOREST* forest, std::size_t index) : m_forest(forest), m_index(index) { skip_free(); }
        ID operator*() const { return static_cast<ID>(m_index); }
        id_iterator& operator++()
        {
            ++m_index;
            skip_free();
            return *this;
        }
        id_iterator operator++(int)
        {
            id_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const id_iterator& other) const { return m_index == other.m_index; }

    private:
        void skip_free()
        {
            while (m_index < m_forest->m_nodes.size() && m_forest->m_nodes[m_index].prev_sibling == FREE_MARK) ++m_index;
        }
        const FOREST* m_forest = nullptr;
        std::size_t m_index = 0;
    };
    id_iterator begin() const { return id_iterator(this, 0); }
    id_iterator end() const { return id_iterator(this, m_nodes.size()); }

    // Leaves from left to right: from a leaf the next one is the leftmost
    // leaf below the next sibling; without a next sibling the walk climbs,
    // skipping inner nodes, and ends (id -1) on reaching END_NODE.
    class const_node_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DATA;
        using difference_type = std::ptrdiff_t;
        using pointer = const DATA*;
        using reference = const DATA&;

        const_node_iterator() = default;
        const_node_iterator(const FOREST* forest, ID start, ID end_node)
            : m_forest(forest), m_current(start), m_end(end_node)
        {
        }
        ID id() const { return m_current; }
        const DATA& operator*() const { return m_forest->data(m_current); }
        const DATA* operator->() const { return &m_forest->data(m_current); }
        const_node_iterator& operator++()
        {
            if (m_current == NONE) return *this;
            ID at = m_current;
            while (true) {
                if (at == m_end) {
                    m_current = NONE;
                    break;
                }
                ID next = m_forest->next_sibling(at);
                if (next != NONE) {
                    m_current = m_forest->leftmost_leaf(next);
                    break;
                }
                at = m_forest->parent(at);
                if (at == NONE) {
                    m_current = NONE;
                    break;
                }
            }
            return *this;
        }
        bool operator==(const const_node_iterator& other) const { return m_current == other.m_current; }

    private:
        const FOREST* m_forest = nullptr;
        ID m_current = NONE;
        ID m_end = NONE;
    };
    // Leaves of the tree below TOP, or of the whole forest for FOM::INVALID_ID.
    const_node_iterator leaves_begin(ID top) const
    {
        ID start = top != NONE ? top : m_first_root;
        if (start == NONE) return leaves_end();
        return const_node_iterator(this, leftmost_leaf(start), top);
    }
    const_node_iterator leaves_end() const { return const_node_iterator(this, NONE, NONE); }

private:
    NODE& mut(ID id) { return m_nodes[std::size_t(id)]; }

    void release_slot(ID id)
    {
        NODE& n = mut(id);
        n.first_child = n.last_child = n.parent = NONE;
        n.prev_sibling = FREE_MARK;
        n.next_sibling = m_free_head;
        m_free_head = id;
        ++m_num_free;
    }

    std::vector<NODE> m_nodes;
    ID m_first_root = NONE;
    ID m_last_root = NONE;
    ID m_free_head = NONE;
    ID m_num_free = 0;
};

} // namespace FOM
