#pragma once
// Free functions of the atom netlist: terminals across blackbox boundaries,
// connection tests, the hierarchy test, the netlist's own cookie and message
// locations.
#include "db_krb_atom/krb_atom_enums.h"

#include <cstdint>

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;
class KRB_ATOM_NODE;
class KRB_ATOM_NETLIST;
class MSG_POST;

// The terminal on the other side of a blackbox boundary:
//   a blackbox input terminal  <-> the port output of the child netlist's
//                                  boundary port of the same name;
//   a blackbox output terminal <-> the port input of that boundary port.
// Null for a terminal that is not a boundary terminal, or whose other side
// does not exist (no child netlist, no such port, a top-level port).
KRB_ATOM_OTERM* krb_hier_get_equivalent_oterm(const KRB_ATOM_ITERM* iterm);
KRB_ATOM_ITERM* krb_hier_get_equivalent_iterm(const KRB_ATOM_OTERM* oterm);

// The driver through hierarchy (KRB_ATOM_ITERM::get_source, HIERARCHICAL),
// and the variant that ends at the last boundary port reached.
KRB_ATOM_OTERM* krb_hier_get_source_oterm(const KRB_ATOM_ITERM* iterm);
KRB_ATOM_OTERM* krb_hier_get_source_oterm_including_bp(const KRB_ATOM_ITERM* iterm);

// An output terminal is connected when it has fan-out, an input terminal when
// it has a driver, both as the traversal sees them; a null terminal is not.
bool krb_is_connected(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL);
bool krb_is_connected(const KRB_ATOM_ITERM* iterm, KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL);

// Blackboxes and boundary ports.
bool krb_is_hierarchical(const KRB_ATOM_NODE* atom);

// A 64-bit signature of the netlist's structure that ignores names and atom
// ids: atom kinds, placements, terminal usages and which usage drives which.
// Two netlists that differ only in names or numbering have the same cookie.
std::uint64_t krb_get_atom_netlist_cookie(const KRB_ATOM_NETLIST* netlist, KRB_TRAVERSE traverse);

// Points the message at the atom (a generated location naming the atom, or
// its preferred output terminal's name when asked).
void krb_add_msg_location(MSG_POST* message, const KRB_ATOM_NODE* atom, bool use_preferred_oterm_name);
