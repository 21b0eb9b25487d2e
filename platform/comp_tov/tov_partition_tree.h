#pragma once
// Breadth-first walk over a partition tree. An iterator either stands on a
// current partition (visited first) or works through a queue of level
// iterators, each walking the children of one partition: begin, running
// (it holds its current child) or end. A partition that is not a leaf adds
// its children's level to the back of the queue when it is left.
#include <deque>

class TOV_PARTITION;

class TOV_PARTITION_CHILD_LEVEL {
public:
    enum STATE { BEGIN, RUNNING, END };
    explicit TOV_PARTITION_CHILD_LEVEL(const TOV_PARTITION* parent);
    bool is_end() const { return m_state == END; }
    // The child the level stands on: the first child at the beginning.
    TOV_PARTITION* get_child() const;
    void step();
    bool operator==(const TOV_PARTITION_CHILD_LEVEL& other) const
    {
        return m_state == other.m_state && get_child() == other.get_child();
    }

private:
    const TOV_PARTITION* m_parent;
    STATE m_state;
    TOV_PARTITION* m_current_sibling = nullptr;
};

class TOV_PARTITION_TREE_ITERATOR {
public:
    TOV_PARTITION_TREE_ITERATOR() = default; // the end of every range
    // Stands on `current` first (null: starts with the queue).
    TOV_PARTITION_TREE_ITERATOR(TOV_PARTITION* current, std::deque<TOV_PARTITION_CHILD_LEVEL> levels);

    TOV_PARTITION* operator*() const;
    void advance();
    TOV_PARTITION_TREE_ITERATOR& operator++()
    {
        advance();
        return *this;
    }
    bool operator==(const TOV_PARTITION_TREE_ITERATOR& other) const
    {
        return m_current == other.m_current && m_level_iters == other.m_level_iters;
    }
    bool operator!=(const TOV_PARTITION_TREE_ITERATOR& other) const { return !(*this == other); }
    void copy_construct(const TOV_PARTITION_TREE_ITERATOR& other) { *this = other; }
    void copy_construct_end(const TOV_PARTITION_TREE_ITERATOR&) { *this = TOV_PARTITION_TREE_ITERATOR(); }

private:
    TOV_PARTITION* m_current = nullptr;
    std::deque<TOV_PARTITION_CHILD_LEVEL> m_level_iters;
};

// A range of the walk, for range-for loops.
struct TOV_PARTITION_TREE_RANGE {
    TOV_PARTITION_TREE_ITERATOR first;
    TOV_PARTITION_TREE_ITERATOR last;
    TOV_PARTITION_TREE_ITERATOR begin() const { return first; }
    TOV_PARTITION_TREE_ITERATOR end() const { return last; }
};
