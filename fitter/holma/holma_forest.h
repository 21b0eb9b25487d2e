#pragma once
// Routing-element networks kept as forests with integer node data (the
// routing element of each node). Sibling lists hold ascending data wherever
// forests are merged; merging relies on that order and keeps it.
#include "fitter/holma/holma_export.h"
#include "h/fom_forest.h"

#include <iosfwd>

// Merges FROM_FOREST into TO_FOREST; FROM_FOREST is unchanged. Roots and
// children with equal data are merged, the others are copied in order. The
// two forests must be different objects (internal error otherwise).
HOLMA_EXPORT void holma_fom_forest_merge(FOM::FOREST<int>& to_forest, const FOM::FOREST<int>& from_forest);

// The same; FLAG is handed down to the recursive steps unchanged and decides
// nothing here.
HOLMA_EXPORT void holma_fom_forest_merge_from(FOM::FOREST<int>& to_forest, const FOM::FOREST<int>& from_forest,
    bool flag);

// Merges the children of FROM_NODE into the children of TO_NODE.
HOLMA_EXPORT void holma_fom_forest_merge_children(const FOM::FOREST<int>& from_forest, int from_node,
    FOM::FOREST<int>& to_forest, int to_node, bool flag);

// Copies the subtree below FROM_NODE, child by child in order, as the last
// children of TO_NODE.
HOLMA_EXPORT void holma_fom_forest_copy_subtree(const FOM::FOREST<int>& from_forest, int from_node,
    FOM::FOREST<int>& to_forest, int to_node, bool flag);

// Text dump for debugging: the counts, then each tree in pre-order, one
// "ID <id>: <data>" line per node. A node whose parent was not the line just
// before it is preceded by its parent again, marked " [repeat]".
HOLMA_EXPORT void holma_forest_dump(std::ostream& out, const FOM::FOREST<int>& forest);

// A new node holding VALUE (a free slot reused first); it becomes the first
// root when the forest has none, and is left unlinked otherwise.
HOLMA_EXPORT int holma_fom_forest_new_node(FOM::FOREST<int>& forest, int value);

// Links the unlinked node B right after A in A's sibling (or root) list.
HOLMA_EXPORT void holma_fom_forest_link_sibling(FOM::FOREST<int>& forest, int a, int b);

// A new node holding VALUE as the last child of PARENT.
HOLMA_EXPORT int holma_fom_forest_add_child(FOM::FOREST<int>& forest, int parent, int value);

// Puts the roots, and the children of every node, in ascending order of
// their values (nodes of equal value keep their order). Node ids stay.
HOLMA_EXPORT void holma_fom_forest_sort(FOM::FOREST<int>& forest);
