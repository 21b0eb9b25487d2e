#pragma once
// The timing of one edge as the I/O edge operations carry it between the
// timing netlist and the advanced I/O delays: its sense and, per corner,
// the eight delays in seconds and the detailed graph.
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl_roz/roz_re_hop.h"

#include <vector>

struct DAX_EDGE_CORNERS {
    std::vector<DAX_ATOM_TIMING_ARC::CORNER> m_corners;
    ROZ_UNATENESS_TYPE m_unateness = ROZ_UNATENESS_POSITIVE;
};
