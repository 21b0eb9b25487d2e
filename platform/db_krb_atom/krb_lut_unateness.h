#pragma once
// The sense of a logic cell's LUT input towards one of its outputs, read
// from the cell's LUT mask: the input's variable is its place in the atom
// type's input order.
class KRB_ATOM_NODE;

// 0 positive, 1 negative, 2 both ways, 3 independent (also for a port that
// is no LUT input of the atom, or an output other than the combinational
// one, port type 9).
int krb_get_lut_input_unateness(const KRB_ATOM_NODE* atom, int input_port_type, int output_port_type);
