#pragma once
// Keeping the chip's routing on the atom netlist after the netlist changed.
#include "fitter/holma/holma_export.h"

// Re-attaches the routing's atom terminals to the terminals that now sit on
// the same block ports (nothing while the chip's routing lives in the three
// routing-element networks). With "holma_rebuild_from_stitched" on, the
// routing is rebuilt instead from the stitched network of the chip's BLC,
// FCD and CRF networks over the current atom netlist.
HOLMA_EXPORT void holma_update_routing_ports();
