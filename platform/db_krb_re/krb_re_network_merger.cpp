/*
 * Copies a forest into the target with an explicit stack, so a deep tree does not use up the call
 * stack. A source node waits with the target id of its parent's copy, which must exist before a
 * child can be appended.
 */
#include "db_krb_re/krb_re_network_merger.h"

#include <utility>
#include <vector>

bool KRB_RE_NETWORK_MERGER::merge(const NETWORK& source)
{
    if (m_target == nullptr) return false;
    // (source node, target parent or NONE for a root), in pre-order.
    std::vector<std::pair<int, int>> pending;
    std::vector<int> roots;
    for (int r = source.first_root(); r != NETWORK::NONE; r = source.next_sibling(r)) roots.push_back(r);
    // Pushed in reverse, so the first root is taken first; children below are handled alike.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(*it, NETWORK::NONE);
    while (!pending.empty()) {
        auto [node, parent] = pending.back();
        pending.pop_back();
        const int copy = parent == NETWORK::NONE ? m_target->append_root(source.data(node))
                                                 : m_target->append_child(parent, source.data(node));
        std::vector<int> children;
        for (int c = source.first_child(node); c != NETWORK::NONE; c = source.next_sibling(c)) children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, copy);
    }
    return true;
}
