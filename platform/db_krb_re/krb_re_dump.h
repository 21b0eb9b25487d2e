#pragma once
// Text dumps of the chip's routing for debugging: each routing-element
// network tree by tree, and a stitched network with its atom ports named.
#include "db_krb_re/krb_re_stitched_network.h"

#include <string>

// Writes CRF, BLC and FCD (each may be null: then "(none)") to three files
// named by PATTERN with its first "%s" replaced by "crf", "blc" and "fcd".
// One line per node in pre-order: depth in blanks, then the node's route id.
// False when a file could not be written.
bool krb_re_dump_networks(const FOM::FOREST<int, int>* crf, const FOM::FOREST<int, int>* blc,
                          const FOM::FOREST<int, int>* fcd, const std::string& pattern);

// Writes NETWORK to PATH, one line per node in pre-order: a routing element
// as "RE <id>", an atom port as "OUT|IN <atom name or id> type <t> index <i>"
// (names from NETLIST when it holds the atom). False when the file could not
// be written.
bool krb_re_dump_stitched_network(const KRB_RE_STITCHED_NETWORK* network, const std::string& path,
                                  const KRB_ATOM_NETLIST* netlist);
