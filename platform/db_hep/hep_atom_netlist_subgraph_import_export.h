#pragma once
// What an atom holds beyond its name, type, location and connections, as
// members of a JSON object, and back. Member names are "<kind> <NAME>":
//  - connection properties: "uint UINT_ID", "uint UINT_FIXED_INPUT_COUNT",
//    "uint UINT_FIXED_OUTPUT_COUNT", "uint UINT_LOCATION_INDEX" (what the atom
//    was; read back only where noted) and "array ITERM_PROPERTIES": per input
//    terminal with tie or inversion marks [port type, usage, literal index,
//    marks] (marks: 1 VCC, 2 GND, 4 logical tie, 32 inverted);
//  - atom bits: "array ATOM_BITS" (the bit numbers set) and "int INT_MODE"
//    (the physical implementation mode, when not 0);
//  - annotated attribute data: "string SUM_LUTMASK", "string CARRY_LUTMASK"
//    (logic cells whose masks are set) and "bool SUM_LUTMASK_FROM_USER";
//  - atom-to-cell data: "float FLOAT_X", "float FLOAT_Y" (the placement
//    estimate, when set; an import without them clears the estimate) and
//    "array EPLACE" ([x, y] of the early placer).
// Exports add members to the object; imports read the members they know and
// ignore the others. A member of the wrong kind or out of range throws
// std::invalid_argument naming the member; an import changes the atom only
// after all its members were checked.
#include "h/vek_hash_set_lite.h"

#include <cstdint>
#include <stdexcept>

namespace json {
class Object;
}
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;

class HEP_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT {
public:
    // The atoms of ATOMS (ids) found in the netlist walk (traversal 0: every
    // atom, a black box before its child netlist's atoms), as the object
    // {"atoms": [...]}: per atom its "name", "type" and "fanins" ([input port
    // type, literal index, source atom id or -1 when the source is outside
    // BOUNDARY]) and the members of the four exports below.
    static json::Object filter_and_export_subgraph(const VEK_HASH_SET_LITE<std::uint32_t>& atoms,
                                                   const VEK_HASH_SET_LITE<std::uint32_t>& boundary,
                                                   const KRB_ATOM_NETLIST& netlist, int traversal);
    static void export_connection_property_data(const KRB_ATOM_NODE& atom, json::Object& object);
    static void export_atom_bit_data(const KRB_ATOM_NODE& atom, json::Object& object);
    static void export_annotated_lof_data(const KRB_ATOM_NODE& atom, json::Object& object);
    static void export_r9w_data(const KRB_ATOM_NODE& atom, json::Object& object);

    static void load_connection_property_data_on_node(const json::Object& object, KRB_ATOM_NODE& atom);
    static void load_atom_bit_data_on_node(const json::Object& object, KRB_ATOM_NODE& atom);
    static void load_annotated_lof_data_on_node(const json::Object& object, KRB_ATOM_NODE& atom);
    static void load_r9w_data_on_node(const json::Object& object, KRB_ATOM_NODE& atom);
};
