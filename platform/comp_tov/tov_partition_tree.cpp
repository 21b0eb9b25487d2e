/*
 * Carries out the stepping of the partition walk. The iterator yields its current partition first;
 * leaving it queues that partition's children, and from then on the front level of the queue
 * supplies the next partition. Once the current partition is null and the queue is empty, the
 * iterator equals a default-constructed one, which is how a loop over a range ends.
 */
#include "comp_tov/tov_partition_tree.h"

#include "comp_tov/tov_partition.h"
#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

namespace {
void check(bool ok, const char* condition, int line)
{
    if (!ok) MSG_INTERNAL_ERROR::report(condition, "TOV", "tov_partition_sys", line);
}
} // namespace

TOV_PARTITION_CHILD_LEVEL::TOV_PARTITION_CHILD_LEVEL(const TOV_PARTITION* parent)
    : m_parent(parent), m_state(parent && !parent->get_children().empty() ? BEGIN : END)
{
}

TOV_PARTITION* TOV_PARTITION_CHILD_LEVEL::get_child() const
{
    if (m_state == BEGIN) return m_parent->get_children().front();
    return m_state == RUNNING ? m_current_sibling : nullptr;
}

void TOV_PARTITION_CHILD_LEVEL::step()
{
    if (m_state == BEGIN) {
        m_current_sibling = m_parent->get_children().front();
        m_state = RUNNING;
    }
    check(m_current_sibling != nullptr, "m_current_sibling", __LINE__);
    const auto& siblings = m_parent->get_children();
    // The position is found again by searching for the held child, so a step takes time linear in
    // the number of siblings, and a child that has left the list ends the level.
    auto it = std::find(siblings.begin(), siblings.end(), m_current_sibling);
    if (it == siblings.end() || ++it == siblings.end()) {
        m_state = END;
        m_current_sibling = nullptr;
    } else {
        m_current_sibling = *it;
    }
}

TOV_PARTITION_TREE_ITERATOR::TOV_PARTITION_TREE_ITERATOR(TOV_PARTITION* current,
                                                         std::deque<TOV_PARTITION_CHILD_LEVEL> levels)
    : m_current(current), m_level_iters(std::move(levels))
{
    while (!m_level_iters.empty() && m_level_iters.front().is_end()) m_level_iters.pop_front();
}

TOV_PARTITION* TOV_PARTITION_TREE_ITERATOR::operator*() const
{
    if (m_current) return m_current;
    check(!m_level_iters.empty(), "!m_level_iters.empty()", __LINE__);
    return m_level_iters.front().get_child();
}

void TOV_PARTITION_TREE_ITERATOR::advance()
{
    if (m_current) {
        if (!m_current->is_leaf()) m_level_iters.emplace_back(m_current);
        m_current = nullptr;
        return;
    }
    check(!m_level_iters.empty(), "!m_level_iters.empty()", __LINE__);
    TOV_PARTITION_CHILD_LEVEL& level_iter = m_level_iters.front();
    check(!level_iter.is_end(), "!level_iter.is_end()", __LINE__);
    // The child has to be taken before the step moves the level on, and level_iter must not be
    // touched after pop_front, which destroys the level it refers to.
    TOV_PARTITION* sibling = level_iter.get_child();
    check(sibling != nullptr, "sibling", __LINE__);
    level_iter.step();
    if (level_iter.is_end()) m_level_iters.pop_front();
    // If R has children P and Q and only P has a child S, leaving R queues P and Q, leaving P
    // queues S behind Q, and S is yielded last.
    if (!sibling->is_leaf()) m_level_iters.emplace_back(sibling);
}
