#pragma once
// Questions about single atoms that several tools ask: where an atom has to
// be placed, and whether it is placed at all.
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_port_type.h"

#include <functional>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

class HEP_ATOM_UTIL {
public:
    HEP_ATOM_UTIL() = delete;

    // A register of the periphery: an atom type that is both a register and
    // a periphery primitive. False for a null atom.
    static bool is_periphery_ff(const KRB_ATOM_NODE* atom);
    // An atom whose type only periphery blocks take (pins, pads, I/O
    // buffers, PLLs, clock buffers and gates, periphery registers, ...).
    // False for a null atom.
    static bool must_be_in_periphery(const KRB_ATOM_NODE* atom);
    // A blackbox or boundary port: an atom of the hierarchy, not of the
    // device. False for a null atom.
    static bool is_hierarchical(const KRB_ATOM_NODE* atom);
    // An atom that the fitter gives a device location: not hierarchical and
    // of a type that device locations accept. False for a null atom.
    static bool is_placeable_by_fitter(const KRB_ATOM_NODE* atom);
    // A register carrying the pipelining mark (atom bit
    // KRB_ATOM_BITS_UTPL_MARKED). False for a null atom.
    static bool is_utpl_marked_reg(const KRB_ATOM_NODE* atom);
    // A pipelining-marked register that, with `place_check`, the fitter
    // also gives a device location (is_placeable_by_fitter).
    static bool is_utpl_marked_reg_with_place_check(const KRB_ATOM_NODE* atom, bool place_check);

    // ---- neighbour searches ----------------------------------------------------------
    // The callers walk with traversal mode 1 (through blackbox boundaries);
    // a filter, when given, must accept an atom for it to be an answer.
    using FILTER = std::function<bool(const KRB_ATOM_NODE*)>;
    // The atom driving input (port, index) of `atom`; with
    // `through_wire_luts`, wire logic cells on the way are passed through to
    // their own source. Null when undriven or filtered out.
    static KRB_ATOM_NODE* get_atom_via_atom_iterm(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index,
                                                  bool through_wire_luts, const FILTER& filter,
                                                  KRB_TRAVERSE traverse);
    // The first atom, in fan-out order, that output (port, index) of `atom`
    // drives and the filter accepts.
    static KRB_ATOM_NODE* get_atom_via_atom_oterm(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, unsigned index,
                                                  const FILTER& filter, KRB_TRAVERSE traverse);
    // The first atom that any output of `atom` drives on an input of port
    // type `iport` and the filter accepts.
    static KRB_ATOM_NODE* get_atom_via_oterm_iterm(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport,
                                                   const FILTER& filter, KRB_TRAVERSE traverse);
    // Every atom of the basic type (any, for -1) that output `oport` (index
    // 0) of `atom` drives on an input of port type `iport`, in fan-out order,
    // each once; appended to `atoms`.
    static void get_atoms_via_atom_oterm_iterm_type(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport,
                                                    DB_INPUT_PORT_TYPE iport, int basic_type,
                                                    std::vector<KRB_ATOM_NODE*>& atoms, KRB_TRAVERSE traverse);
    // The chain of atoms of `atom`'s type (and accepted by the filter) that
    // `atom` belongs to, linked output `oport` to input `iport`, from its
    // head to its tail (`atom` alone when it has no such neighbours). A
    // chain that closes on itself is listed once.
    static void get_atoms_of_same_type_connected_in_series(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport,
                                                           DB_OUTPUT_PORT_TYPE oport, const FILTER& filter,
                                                           std::vector<KRB_ATOM_NODE*>& atoms,
                                                           KRB_TRAVERSE traverse = KRB_TRAVERSE::HIERARCHICAL);

    // Whether the design needs the calibration clock: it has a transceiver
    // atom, or an I/O pad whose input or output termination is calibrated.
    // Hierarchical walk of the netlist; false for a null netlist.
    static bool design_has_hssi_or_IOs_that_require_calibration(const KRB_ATOM_NETLIST* netlist);
};
