#include "comp_tov/tov_re_network_duplicate_merger.h"

#include <map>
#include <vector>

namespace {

using NETWORK = TOV_RE_NETWORK_DUPLICATE_MERGER::NETWORK;

// Copies the subtree at FROM of SOURCE below TO_PARENT of OUT (a root when
// TO_PARENT is NONE), joining children that carry the same element. Walks
// with an explicit stack: the depth of a route is not bounded here.
void copy_joined(const NETWORK& source, const std::vector<int>& from_siblings, NETWORK& out)
{
    struct WORK {
        std::vector<int> siblings; // source nodes to join under one parent
        int to_parent;
    };
    std::vector<WORK> stack{{from_siblings, NETWORK::NONE}};
    while (!stack.empty()) {
        WORK work = std::move(stack.back());
        stack.pop_back();
        std::map<int, int> made;                    // element -> new node
        std::vector<int> order;                     // new nodes in first order
        std::map<int, std::vector<int>> children;   // new node -> source children
        for (int id : work.siblings) {
            const int data = source.data(id);
            auto it = made.find(data);
            if (it == made.end()) {
                const int node = work.to_parent == NETWORK::NONE ? out.append_root(data)
                                                                 : out.append_child(work.to_parent, data);
                it = made.emplace(data, node).first;
                order.push_back(node);
            }
            for (int c = source.first_child(id); c != NETWORK::NONE; c = source.next_sibling(c))
                children[it->second].push_back(c);
        }
        for (auto rit = order.rbegin(); rit != order.rend(); ++rit) {
            auto cit = children.find(*rit);
            if (cit != children.end()) stack.push_back({std::move(cit->second), *rit});
        }
    }
}

} // namespace

bool TOV_RE_NETWORK_DUPLICATE_MERGER::merge(NETWORK* network)
{
    if (network == nullptr) return false;
    std::vector<int> roots;
    for (int r = network->first_root(); r != NETWORK::NONE; r = network->next_sibling(r)) roots.push_back(r);
    NETWORK joined;
    copy_joined(*network, roots, joined);
    *network = std::move(joined);
    return true;
}
