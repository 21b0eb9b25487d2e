#pragma once
// Questions about combinational logic cells (LUTs) and the small cells the
// tools make: wire cells (the output repeats one input), inverter cells
// (the output inverts one input), constant cells and carry chains. A LUT's
// inputs 0 to 5 are its data inputs A to F.
#include <vector>

class KRB_ATOM_HIERARCHY;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ZAL_INSTANCE_NAME;

class HEP_LCELL_UTIL {
public:
    HEP_LCELL_UTIL() = delete;

    // Families whose logic cells the utility makes: those the I/O atom
    // utility serves.
    static bool family_is_supported(int family);

    // A combinational cell with exactly one driven data input whose output
    // equals (wire) or inverts (inverter) that input; the terms answer that
    // input, null for any other atom.
    static bool atom_is_wire_lut(const KRB_ATOM_NODE* atom);
    static KRB_ATOM_ITERM* get_wire_lut_iterm(const KRB_ATOM_NODE* atom);
    // A wire cell that carries its signal on to a load: it only routes.
    static bool atom_is_wire_lut_used_for_routing(const KRB_ATOM_NODE* atom);
    static bool atom_is_inverter_lut(const KRB_ATOM_NODE* atom);
    static KRB_ATOM_ITERM* get_inverter_lut_iterm(const KRB_ATOM_NODE* atom);
    // A wire cell the router made (atom bit 50).
    static bool atom_is_router_created_wire(const KRB_ATOM_NODE* atom);
    // The input terminal that the connection really reaches once the wire
    // cells the router put in front of `iterm` are passed: `iterm` itself
    // when its driver is no such wire, else the wire's input, and so on.
    static KRB_ATOM_ITERM* get_iterm_from_non_router_created_wire(KRB_ATOM_ITERM* iterm);
    // Outputs of combinational cells that compute a constant: all-ones
    // (vcc) or all-zeros (gnd) masks.
    static bool oterm_is_comb_vcc(const KRB_ATOM_OTERM* oterm);
    static bool oterm_is_comb_gnd(const KRB_ATOM_OTERM* oterm);
    static bool node_is_comb_gnd(const KRB_ATOM_NODE* node);

    // A new wire (or inverter) cell named `name`, of the hierarchy, in
    // `netlist` with a new atom id: one input (A) fed by `source` when given,
    // an output that drives `sink` when given (taking it from its former
    // source). Null for an unsupported family or without a name or netlist.
    static KRB_ATOM_NODE* create_wire_lcell_atom(int family, ZAL_INSTANCE_NAME* name, KRB_ATOM_HIERARCHY* hierarchy,
                                                 KRB_ATOM_OTERM* source, KRB_ATOM_ITERM* sink,
                                                 KRB_ATOM_NETLIST* netlist);
    static KRB_ATOM_NODE* create_inverter_lcell_atom(int family, ZAL_INSTANCE_NAME* name,
                                                     KRB_ATOM_HIERARCHY* hierarchy, KRB_ATOM_OTERM* source,
                                                     KRB_ATOM_ITERM* sink, KRB_ATOM_NETLIST* netlist);

    // Inversions a LUT can take into its mask: the combinational output of a
    // cell outside a carry chain, and a data input (A to F, within the
    // mask's inputs) of such a cell.
    static bool oterm_inversion_may_be_absorbed_by_lut(const KRB_ATOM_OTERM* oterm);
    static bool iterm_inversion_may_be_absorbed_by_lut(const KRB_ATOM_ITERM* iterm);
    // Folds the inversion marks into the mask: an inverted combinational
    // output complements the mask, an inverted data input swaps the mask's
    // halves for that input; the marks are cleared. False for an atom that
    // is no combinational cell.
    static bool process_inverted_lut_output(KRB_ATOM_NODE* atom);
    static bool process_inverted_lut_inputs(KRB_ATOM_NODE* atom);

    // Carry chains: a cell whose carry input is driven or whose carry
    // output drives, and the cells of its chain from head to tail.
    static bool is_atom_part_of_chain(const KRB_ATOM_NODE* atom);
    static void get_atoms_in_chain(const KRB_ATOM_NODE* atom, std::vector<KRB_ATOM_NODE*>& chain);
};
