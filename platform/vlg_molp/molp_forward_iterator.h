/*
 * Lets range-for walk a stored array through a plain pointer, reading values by const reference.
 * MOLP_RANGE just holds a first and a last iterator, of this or another type. Neither owns the
 * array, which must outlive them.
 */
#pragma once
// Forward ranges over the device graph's arrays: MOLP_FORWARD_ITERATOR walks
// a stored array of values; MOLP_RANGE pairs two iterators for range-for.
#include <cstddef>
#include <iterator>

template <typename T>
class MOLP_FORWARD_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    MOLP_FORWARD_ITERATOR() = default;
    explicit MOLP_FORWARD_ITERATOR(const T* at) : m_at(at) {}

    reference operator*() const { return *m_at; }
    pointer operator->() const { return m_at; }
    MOLP_FORWARD_ITERATOR& operator++()
    {
        ++m_at;
        return *this;
    }
    MOLP_FORWARD_ITERATOR operator++(int)
    {
        MOLP_FORWARD_ITERATOR before = *this;
        ++m_at;
        return before;
    }
    friend bool operator==(MOLP_FORWARD_ITERATOR a, MOLP_FORWARD_ITERATOR b) { return a.m_at == b.m_at; }
    friend bool operator!=(MOLP_FORWARD_ITERATOR a, MOLP_FORWARD_ITERATOR b) { return a.m_at != b.m_at; }
    friend difference_type operator-(MOLP_FORWARD_ITERATOR a, MOLP_FORWARD_ITERATOR b) { return a.m_at - b.m_at; }

private:
    const T* m_at = nullptr;
};

template <typename ITERATOR>
class MOLP_RANGE {
public:
    // With MOLP_FORWARD_ITERATOR both ends are null and compare equal, so a default range is
    // empty.
    MOLP_RANGE() = default;
    MOLP_RANGE(ITERATOR first, ITERATOR last) : m_first(first), m_last(last) {}
    ITERATOR begin() const { return m_first; }
    ITERATOR end() const { return m_last; }
    bool empty() const { return m_first == m_last; }
    // std::distance goes by the iterator category: for a forward iterator it steps from first to
    // last, so the cost grows with the length, and the operator- above is not used.
    std::size_t size() const { return static_cast<std::size_t>(std::distance(m_first, m_last)); }

private:
    ITERATOR m_first{};
    ITERATOR m_last{};
};
