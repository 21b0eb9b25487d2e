#pragma once
// Registers the retimer took out of their sites before placement (marked
// as pipelining registers, without a location) get no site of the placer's:
// they go back into the routing after it. Their outputs are routed from
// the block of the atom that feeds them, so each such net leaves that block
// by an output element of its own, on which the register then sits.
#include <unordered_map>
#include <vector>

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

// A register marked as a pipelining register that has no location, or
// sits on a routing element already.
bool boxal_is_depopulated_register(const KRB_ATOM_NODE* atom);

// Per atom of ATOMS (INDEX maps each to its place there), the outputs of the
// depopulated registers whose data it feeds, directly or through a chain of
// depopulated registers, in netlist order. A register met again (a ring of
// them) is not followed twice.
std::vector<std::vector<KRB_ATOM_OTERM*>>
boxal_outputs_carried_by(const std::vector<KRB_ATOM_NODE*>& atoms,
                         const std::unordered_map<const KRB_ATOM_NODE*, int>& index);
