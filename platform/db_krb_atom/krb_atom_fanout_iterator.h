#pragma once
// Walks the input terminals an output terminal drives. LOCAL walks its own
// fan-out list. The hierarchical modes also look through blackbox
// boundaries: a fan-out terminal that has an output terminal on the other
// side of a boundary (krb_hier_get_equivalent_oterm) is replaced by the
// fan-out of that terminal, unless that fan-out is empty, in which case the
// boundary terminal itself is yielded; the walk comes back out when the inner
// fan-out ends. Changing a fan-out that is being walked invalidates the walk.
#include "db_krb_atom/krb_atom_enums.h"

#include <cstddef>
#include <iterator>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;

class KRB_ATOM_FANOUT_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = KRB_ATOM_ITERM*;
    using difference_type = std::ptrdiff_t;
    using pointer = KRB_ATOM_ITERM* const*;
    using reference = KRB_ATOM_ITERM*;

    // The end of every walk.
    KRB_ATOM_FANOUT_ITERATOR() = default;
    KRB_ATOM_FANOUT_ITERATOR(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse);

    KRB_ATOM_ITERM* operator*() const { return m_current; }
    KRB_ATOM_FANOUT_ITERATOR& operator++()
    {
        increment_pex();
        return *this;
    }
    KRB_ATOM_FANOUT_ITERATOR operator++(int)
    {
        KRB_ATOM_FANOUT_ITERATOR old = *this;
        increment_pex();
        return old;
    }
    // Moves to the next fan-out terminal of the walk.
    void increment_pex();

    bool at_end() const { return m_current == nullptr; }
    // How many boundaries the walk is inside at the moment.
    std::size_t get_depth() const { return m_stack.size(); }

    friend bool operator==(const KRB_ATOM_FANOUT_ITERATOR& a, const KRB_ATOM_FANOUT_ITERATOR& b)
    {
        return a.m_current == b.m_current && a.m_stack.size() == b.m_stack.size();
    }

private:
    void settle();
    void pop();

    KRB_ATOM_ITERM* m_current = nullptr;
    bool m_hierarchical = false;
    std::vector<KRB_ATOM_ITERM*> m_stack;
};

class KRB_ATOM_FANOUT_RANGE {
public:
    KRB_ATOM_FANOUT_RANGE(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse) : m_begin(oterm, traverse) {}
    KRB_ATOM_FANOUT_ITERATOR begin() const { return m_begin; }
    KRB_ATOM_FANOUT_ITERATOR end() const { return {}; }
    bool empty() const { return m_begin.at_end(); }

private:
    KRB_ATOM_FANOUT_ITERATOR m_begin;
};
