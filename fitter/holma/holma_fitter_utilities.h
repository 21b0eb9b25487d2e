#pragma once
// The fitter utilities: the helpers the flow library makes when the fitter
// starts and installs into the hub, the placer library and the
// fitter-operations library, and deletes again when it shuts down. Each
// creation and deletion writes a debug line naming the utility.
#include "fitter/holma/holma_export.h"

class CMP_FACADE;
class GANDE_PERIPHERY_FLOW;
class HOLMA_LCELL_ATOM_UTIL;
class HOLMA_REGISTER_PACKER_OP_INTERFACE;

// Needs the current hub and its compiler facade (internal errors
// otherwise).
HOLMA_EXPORT void holma_create_fitter_utilities(CMP_FACADE* cmp);
// Deletes what exists, in the reverse order of the fit's needs; at the end
// the placer library must hold no helper (internal error otherwise).
HOLMA_EXPORT void holma_delete_fitter_utilities();

// The utilities the flow library keeps itself; null when not made.
HOLMA_EXPORT GANDE_PERIPHERY_FLOW* holma_get_periphery_placement_util();
HOLMA_EXPORT HOLMA_LCELL_ATOM_UTIL* holma_get_lcell_atom_util();
HOLMA_EXPORT HOLMA_REGISTER_PACKER_OP_INTERFACE* holma_get_register_packer_op_interface();
