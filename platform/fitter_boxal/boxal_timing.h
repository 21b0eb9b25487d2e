#pragma once
// What timing-driven placement and routing ask of the compile's timing: how
// long a connection spanning so many tiles takes, and how critical each
// connection (a net's driver to one sink) is at a given placement. The
// fitter installs one with BOXAL_ENV::set_timing_hook; without one, or with
// timing-driven compilation off, placement and routing weigh wirelength and
// congestion alone.
#include "vlg_molp/molp_types.h"

#include <vector>

class BOXAL_FABRIC;
class KRB_ATOM_NODE;
struct BOXAL_NET;

class BOXAL_TIMING_HOOK {
public:
    virtual ~BOXAL_TIMING_HOOK() = default;
    // The estimated delay in ps of a connection whose ends are DX and DY
    // tiles apart (both 0 or more); negative when there is no estimate.
    virtual int estimate_delay(int dx, int dy) = 0;
    // Per net, per sink, the connection's criticality from 0 (slack to
    // spare) to 1 (on the critical path) with the atoms at SITE_OF_ATOM;
    // false when the timing cannot say (the connections then weigh
    // nothing).
    virtual bool criticalities(const std::vector<KRB_ATOM_NODE*>& atoms, const std::vector<BOXAL_NET>& nets,
                               const std::vector<MOLP_GID>& site_of_atom, const BOXAL_FABRIC& fabric,
                               std::vector<std::vector<float>>& criticality) = 0;
    // Whether the compile's timing waits for the atoms to have places: the
    // design is not timed yet, and can be once they are placed. The main
    // placement then writes a quick placement first and has it timed
    // (time_placement), so that it weighs criticalities from its start.
    virtual bool needs_placed_atoms() { return false; }
    // Times the placement written to the atoms. False only when timing
    // stopped with an error for the user (a bad clock period): the
    // placement stops too.
    virtual bool time_placement() { return true; }
};
