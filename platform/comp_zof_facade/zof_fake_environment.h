#pragma once
// The fake fitter environment: a compile of one part around an atom netlist,
// made without a project on disk, for tools that replay or test parts of the
// fitter and for the host's "fit" command. There is at most one per process.
//
// It holds the compiler facade (current in ZOF_FACADE_UTIL), the part's
// device (current in YUST_UTILITY), a hierarchy namespace (the facade's cap
// instance) with the compile's database entries and chip entry, and a
// partitioned design (TOV_ROOT) whose top partition holds the netlist.
// Making it selects the family's generic attribute interface
// (lof_init_for).
#include <cstdint>
#include <memory>
#include <string>

class CMP_FACADE;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_DESIGN_DESCRIPTION;

// Makes the environment of a part with `netlist` (taken over; null: an
// empty netlist) installed in its chip entry. An environment of the same
// part is kept, and a given netlist replaces its netlist; one of another
// part is destroyed first. An unknown part, or a part whose description
// can't be read, posts an error and gives null.
CMP_FACADE* zof_create_fake_fitter_environment(const std::string& part_name, KRB_ATOM_NETLIST* netlist);
// Destroys the environment with the netlists it holds, including the one
// last installed in its chip entry. Nothing happens without one.
void zof_destroy_fake_fitter_environment();
// The facade of the environment; null when there is none.
CMP_FACADE* zof_get_fake_fitter_environment();

// Makes the environment for a loaded design: its netlists (taken over from
// the description), partitions and assignments, on the part given, or the
// design's own part when `part_name` is empty. Errors in the design's
// assignments or partitions (unknown settings or values, a partition of an
// instance the design does not have) are posted naming the file and line,
// and give null with no environment left. An assignment to a node the
// design does not have is a warning and is kept unbound.
CMP_FACADE* zof_create_fake_fitter_environment_for_design(KRB_DESIGN_DESCRIPTION& design,
                                                          const std::string& part_name);

// A check of a design's located atom that only a library above this one can
// make (whether the part can time the atom on its site): given the atom and
// the global id of its site, which lies on the die and is of the atom's
// kind, it answers why the site is refused, or nothing when it is accepted.
// The environment for a design asks it of every located atom, and a site it
// refuses is posted (293107) and gives null like any other bad location.
// Installing one returns the check it replaces (null: none).
using ZOF_LOCATION_CHECK = std::string (*)(const KRB_ATOM_NODE& atom, std::uint32_t gid);
ZOF_LOCATION_CHECK zof_set_location_check(ZOF_LOCATION_CHECK check);

// Message ids of the environment.
enum : unsigned {
    ZOF_MSG_ID_UNKNOWN_PART = 293101,
    ZOF_MSG_ID_BAD_ASSIGNMENT = 293102,
    ZOF_MSG_ID_BAD_PARTITION = 293103,
    ZOF_MSG_ID_UNBOUND_ASSIGNMENT = 293104,
    ZOF_MSG_ID_NO_PART = 293105,
    ZOF_MSG_ID_BAD_ATTRIBUTE = 293106,
    ZOF_MSG_ID_BAD_LOCATION = 293107,
};
