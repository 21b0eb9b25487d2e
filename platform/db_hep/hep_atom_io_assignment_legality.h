#pragma once
// The netlist-wide check of the users' I/O assignments: every assignment of
// an I/O variable (I/O standard, current strength, input and output
// termination, weak pull-up and pull-down, slew rate, 3 V compatibility)
// in the project's assignment namespace must target an existing pin (an
// I/O pad or pin atom of the netlist, found by its instance name) and give
// a value the variable accepts. Targets with wildcards are left to the
// wildcard expansion. Every fault is posted as an error naming the
// assignment; the answer is false when there was any.
class CMP_FACADE;
class KRB_ATOM_NETLIST;

class HEP_ATOM_IO_ASSIGNMENT_LEGALITY {
public:
    HEP_ATOM_IO_ASSIGNMENT_LEGALITY() = delete;
    // True without a facade, namespace or netlist (nothing to check).
    static bool check_legality(const CMP_FACADE* cmp, const KRB_ATOM_NETLIST* netlist);
};
