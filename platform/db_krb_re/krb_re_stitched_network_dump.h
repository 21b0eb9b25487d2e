#pragma once
// A readable echo of a stitched routing network, for debugging: one line per
// node, tree after tree, each child indented below its parent.
#include "db_krb_re/krb_re_stitched_network.h"

#include <string>

// Writes NETWORK to PATH: "tree N" before each tree, then per node
// "re ID" for a routing element, "out ATOM TYPE[INDEX]" for an atom output
// port and "in ATOM TYPE[INDEX]" for an atom input port, ATOM being the
// atom's hierarchical name in NETLIST (or "#ID" when NETLIST has no atom of
// that id). False (and ERROR set when given) when the file cannot be
// written or the network is null.
bool krb_re_dump_stitched_network(const KRB_RE_STITCHED_NETWORK* network, const KRB_ATOM_NETLIST* netlist,
                                  const std::string& path, std::string* error = nullptr);

// The number of trees of a routing-element network (null: 0).
int krb_re_count_live_trees(const FOM::FOREST<int, int>* network);
