#pragma once
// The sense of an atom's path from one of its inputs to one of its outputs,
// as the timing database keeps it for I/O edges.
#include "vrl_roz/roz_re_hop.h"

class KRB_ATOM_NODE;

// Negative when the atom's input of `input_port_type` is inverted, else
// positive (also when the atom lacks the input or the output).
ROZ_UNATENESS_TYPE roz_get_unateness_for_node(const KRB_ATOM_NODE* atom, int input_port_type, int output_port_type);
