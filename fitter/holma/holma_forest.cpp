#include "fitter/holma/holma_forest.h"

#include "fitter/holma/holma_debug.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using FOREST = FOM::FOREST<int>;
constexpr int NONE = FOREST::NONE;

// The walk shared by the root lists and the child lists: TO_FIRST and
// FROM_FIRST start two sibling lists of ascending data. A smaller source node
// is copied with its subtree and linked before the target node, equal nodes
// are merged below, the rest of the source list goes after the target's
// last sibling by APPEND.
template <typename APPEND>
void merge_sibling_lists(const FOREST& from, int from_first, FOREST& to, int to_first, bool flag, APPEND append)
{
    int a = to_first;
    int b = from_first;
    while (a != NONE && b != NONE) {
        if (from.data(b) < to.data(a)) {
            int copy = to.add_node(from.data(b));
            holma_fom_forest_copy_subtree(from, b, to, copy, flag);
            to.insert_before(a, copy);
            b = from.next_sibling(b);
        } else if (from.data(b) == to.data(a)) {
            holma_fom_forest_merge_children(from, b, to, a, flag);
            a = to.next_sibling(a);
            b = from.next_sibling(b);
        } else {
            a = to.next_sibling(a);
        }
    }
    for (; b != NONE; b = from.next_sibling(b)) {
        int copy = append(from.data(b));
        holma_fom_forest_copy_subtree(from, b, to, copy, flag);
    }
}

} // namespace

void holma_fom_forest_merge(FOREST& to_forest, const FOREST& from_forest)
{
    holma_fom_forest_merge_from(to_forest, from_forest, false);
}

void holma_fom_forest_merge_from(FOREST& to_forest, const FOREST& from_forest, bool flag)
{
    if (&to_forest == &from_forest) HOLMA_INTERNAL_ERROR("&to_forest != &from_forest", "fitter/holma/holma_forest");
    if (from_forest.empty()) return;
    if (to_forest.empty()) {
        to_forest = from_forest;
        return;
    }
    merge_sibling_lists(from_forest, from_forest.first_root(), to_forest, to_forest.first_root(), flag,
        [&to_forest](int data) { return to_forest.append_root(data); });
}

void holma_fom_forest_merge_children(const FOREST& from_forest, int from_node, FOREST& to_forest, int to_node,
    bool flag)
{
    merge_sibling_lists(from_forest, from_forest.first_child(from_node), to_forest, to_forest.first_child(to_node),
        flag, [&to_forest, to_node](int data) { return to_forest.append_child(to_node, data); });
}

void holma_fom_forest_copy_subtree(const FOREST& from_forest, int from_node, FOREST& to_forest, int to_node,
    bool flag)
{
    for (int child = from_forest.first_child(from_node); child != NONE; child = from_forest.next_sibling(child)) {
        int copy = to_forest.append_child(to_node, from_forest.data(child));
        holma_fom_forest_copy_subtree(from_forest, child, to_forest, copy, flag);
    }
}

void holma_forest_dump(std::ostream& out, const FOREST& forest)
{
    int num_roots = 0;
    for (int r = forest.first_root(); r != NONE; r = forest.next_sibling(r)) ++num_roots;
    out << "Num Node IDs: " << forest.num_node_ids() << '\n';
    out << "Num Nodes: " << forest.num_nodes() << '\n';
    out << "Num Roots: " << num_roots << '\n';
    out << '\n';

    // The separator underlines "Root #<i>": one more "=" per digit.
    std::string separator = "=======";
    long next_digit_at = 10;
    int index = 0;
    for (int root = forest.first_root(); root != NONE; root = forest.next_sibling(root), ++index) {
        if (index == next_digit_at) {
            separator += '=';
            next_digit_at *= 10;
        }
        out << "Root #" << index << '\n' << separator << '\n';
        int printed = NONE;
        int node = root;
        while (node != NONE) {
            int parent = forest.parent(node);
            if (parent != NONE && parent != printed)
                out << "ID " << parent << ": " << forest.data(parent) << " [repeat]" << '\n';
            out << "ID " << node << ": " << forest.data(node) << '\n';
            printed = node;
            // Pre-order: first child, else the next sibling of the nearest
            // ancestor (or the node itself) that has one, staying in this tree.
            if (forest.first_child(node) != NONE) {
                node = forest.first_child(node);
                continue;
            }
            while (node != root && forest.next_sibling(node) == NONE) node = forest.parent(node);
            node = node == root ? NONE : forest.next_sibling(node);
        }
        out << '\n' << '\n';
    }
}

int holma_fom_forest_new_node(FOREST& forest, int value)
{
    return forest.first_root() == NONE ? forest.append_root(value) : forest.add_node(value);
}

void holma_fom_forest_link_sibling(FOREST& forest, int a, int b) { forest.insert_after(a, b); }

int holma_fom_forest_add_child(FOREST& forest, int parent, int value) { return forest.append_child(parent, value); }

namespace {

// Sorts the sibling list that starts at FIRST; the nodes of the list are
// appended to LIST (emptied first) in their new order.
void sort_sibling_list(FOREST& forest, int first, std::vector<int>& list)
{
    list.clear();
    for (int n = first; n != NONE; n = forest.next_sibling(n)) list.push_back(n);
    if (list.size() < 2) return;
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return forest.data(a) < forest.data(b); });
    // The first node of the new order stays linked alone; the others follow it.
    for (std::size_t i = 1; i < list.size(); ++i) forest.unlink(list[i]);
    for (std::size_t i = 1; i < list.size(); ++i) forest.insert_after(list[i - 1], list[i]);
}

} // namespace

void holma_fom_forest_sort(FOREST& forest)
{
    std::vector<int> list;
    sort_sibling_list(forest, forest.first_root(), list);
    // Every node's children, walked with a list of pending nodes (no
    // recursion as deep as the trees).
    std::vector<int> pending(list.rbegin(), list.rend());
    while (!pending.empty()) {
        const int node = pending.back();
        pending.pop_back();
        sort_sibling_list(forest, forest.first_child(node), list);
        pending.insert(pending.end(), list.rbegin(), list.rend());
    }
}
