#pragma once
// Walks the atoms of a netlist in node-list order, in a traversal mode
// (krb_atom_enums.h): LOCAL stays in the netlist; HIERARCHICAL enters the
// child netlist of every blackbox whose child netlist is not empty in place
// of the blackbox and skips boundary ports below the starting netlist;
// FULL_HIERARCHICAL yields every atom, a blackbox before the atoms of its
// child netlist. The walk returns to the atom after a blackbox at the end of
// its child netlist.
//
// Made "for blackboxes", the walk lists only the blackboxes of a netlist
// that is not modifiable (its other atoms are frozen) and still descends
// through them.
//
// A null atom in a node list is the internal error "atom"; the checks of
// entering and leaving child netlists have texts of their own
// (krb_atom_iterator.cpp).
//
// Atoms added to a netlist while it is walked are met later in the walk;
// walks that add atoms step with post_increment. Removing the current atom
// invalidates the walk.
#include "db_krb_atom/krb_atom_enums.h"

#include <cstddef>
#include <iterator>
#include <list>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;

class KRB_ATOM_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = KRB_ATOM_NODE*;
    using difference_type = std::ptrdiff_t;
    using pointer = KRB_ATOM_NODE* const*;
    using reference = KRB_ATOM_NODE*;

    // The end of every walk.
    KRB_ATOM_ITERATOR() = default;
    KRB_ATOM_ITERATOR(const KRB_ATOM_NETLIST* netlist, KRB_TRAVERSE traverse, bool for_blackboxes = false);

    KRB_ATOM_NODE* operator*() const;
    KRB_ATOM_ITERATOR& operator++()
    {
        increment();
        return *this;
    }
    KRB_ATOM_ITERATOR operator++(int) { return post_increment(); }

    void increment();
    // Returns the iterator as it was and advances this one.
    KRB_ATOM_ITERATOR post_increment();

    // True when the current atom is not a blackbox the walk can enter (no
    // child netlist, or an empty one).
    bool is_at_leaf() const;
    // Enters the child netlist of the current blackbox now; the next atom is
    // its first (the walk goes on in the child's mode). An internal error
    // when the current atom cannot be entered.
    void push_blackbox_level();
    // Leaves the current child netlist: the walk goes on after its
    // blackbox. An internal error ("!m_stack.empty()") at the top level.
    void pop_level();
    // 0 in the starting netlist, one more per blackbox entered.
    std::size_t get_depth() const { return m_stack.size(); }
    const KRB_ATOM_NETLIST* get_current_netlist() const { return m_current.netlist; }

    bool at_end() const { return m_current.netlist == nullptr; }
    friend bool operator==(const KRB_ATOM_ITERATOR& a, const KRB_ATOM_ITERATOR& b);

private:
    struct LEVEL {
        const KRB_ATOM_NETLIST* netlist = nullptr;
        std::list<KRB_ATOM_NODE*>::const_iterator it{};
        bool boxes_only = false;
        std::size_t box_index = 0;
    };

    LEVEL make_level(const KRB_ATOM_NETLIST* netlist) const;
    bool level_at_end(const LEVEL& level) const;
    KRB_ATOM_NODE* level_node(const LEVEL& level) const;
    void advance(LEVEL& level) const;
    bool enterable(const KRB_ATOM_NODE* node) const;
    void settle();
    void enter();
    void pop();

    LEVEL m_current;
    std::vector<LEVEL> m_stack;
    KRB_TRAVERSE m_traverse = KRB_TRAVERSE::LOCAL;
    bool m_for_blackboxes = false;
};

class KRB_ATOM_NODE_RANGE {
public:
    KRB_ATOM_NODE_RANGE(const KRB_ATOM_NETLIST* netlist, KRB_TRAVERSE traverse, bool for_blackboxes = false)
        : m_begin(netlist, traverse, for_blackboxes)
    {
    }
    KRB_ATOM_ITERATOR begin() const { return m_begin; }
    KRB_ATOM_ITERATOR end() const { return {}; }

private:
    KRB_ATOM_ITERATOR m_begin;
};

// The hierarchical walk under the name some callers use.
using KRB_HIER_ATOM_ITERATOR = KRB_ATOM_ITERATOR;
