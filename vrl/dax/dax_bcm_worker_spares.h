#pragma once
// What one worker thread keeps between the block groups it annotates in a
// pass, so that a group allocates next to nothing: its last block netlist,
// renewed for the next group's type, and the list of atoms whose arc checks
// a group claimed (with whether each may lack arcs). Each is taken out
// while in use and put back afterwards, so that a group the worker runs
// while waiting inside another finds none and makes its own.
#include "vlg_virsk/virsk_timing_netlist.h"

#include <memory>
#include <utility>
#include <vector>

class KRB_ATOM_NODE;

struct DAX_BCM_WORKER_SPARES {
    using CLAIMED = std::vector<std::pair<KRB_ATOM_NODE*, bool>>;
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist;
    CLAIMED claimed;
};
