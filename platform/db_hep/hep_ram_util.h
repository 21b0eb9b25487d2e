#pragma once
// Data of RAM and logic-cell atoms that the atom netlist keeps outside the
// atoms: the logical-memory slice behind each RAM output, and the latch
// information of logic cells that implement latches. Both are kept per
// atom (its address and id together, so that a later atom at the same
// address does not inherit them) until replaced or forgotten.
#include "db_krb_atom/krb_atom_latch_info.h"
#include "db_krb_atom/krb_ram_slice_info.h"

#include <string>

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

class HEP_RAM_UTIL {
public:
    HEP_RAM_UTIL() = delete;
    // The slice behind output `oterm` of RAM atom `ram` (the output's port
    // type and literal index name it); false when none was recorded, or for
    // an atom that is no RAM or an output of another atom.
    static bool get_slice_info(const KRB_ATOM_NODE* ram, const KRB_ATOM_OTERM* oterm, KRB_RAM_SLICE_INFO* info);
    // Records it; false for the same bad arguments.
    static bool set_slice_info(const KRB_ATOM_NODE* ram, const KRB_ATOM_OTERM* oterm, const KRB_RAM_SLICE_INFO& info);
    // Drops what is recorded for the atom (an atom that is deleted).
    static void forget_atom(const KRB_ATOM_NODE* atom);
    static void reset_for_test();

    // The RAM's mode flags and widths as the atom library keeps them for any
    // RAM or LUTRAM atom (krb_ram_mode_is, krb_get_ram_width): flag FLAG on
    // port PORT (0 port A, 1 port B); false for other atoms.
    static bool ram_mode_is(const KRB_ATOM_NODE* ram, int port, int flag);
    // Turns every mode flag of the atom off.
    static void clear_ram_mode(const KRB_ATOM_NODE* ram);
    // Widths in bits; 0 when the atom has none recorded.
    static unsigned get_port_a_data_width(const KRB_ATOM_NODE* ram);
    static unsigned get_port_a_address_width(const KRB_ATOM_NODE* ram);
    static unsigned get_port_b_address_width(const KRB_ATOM_NODE* ram);
    static unsigned get_byte_enable_mask_width(const KRB_ATOM_NODE* ram);

    // ---- block type and LUTRAM conversion (hep_ram_lutram.cpp) -------------
    // Block types: 1 block RAM, 3 automatic (the fitter chooses; the type
    // of a RAM nobody set). -1 for an atom that is no RAM.
    static int get_block_type(const KRB_ATOM_NODE* ram);
    // The block type the fit gives the RAM; false for an atom that is no RAM.
    static bool set_target_block_type(const KRB_ATOM_NODE* ram, int block_type);
    // The logical memory's width and address width of port PORT (0 port A,
    // 1 port B): the widths the atom records.
    static int get_logical_width(const KRB_ATOM_NODE* ram, int port);
    static int get_address_width(const KRB_ATOM_NODE* ram, int port);
    // The logical memory's name: the one its slice information names, else
    // the atom's hierarchical name without its last component.
    static std::string get_logical_name_str(const KRB_ATOM_NODE* ram);
    // Whether the slice can become a LUTRAM; when not, *REASON gets the
    // refusal code: 19 block type set to block RAM, 1 no address lines,
    // 8 port B's address width differs, 10 byte enables wider than one bit,
    // 24 a data input tied off. *REASON is left alone when the answer is
    // true. The last two arguments are reserved (0).
    static bool ram_slice_can_convert_to_lutram(const KRB_ATOM_NODE* ram, int* reason, int reserved1, int reserved2);
};

// Latch information of a combinational logic cell: false when the cell has
// none, or for another atom.
bool hep_get_atom_latch_info(const KRB_ATOM_NODE* atom, KRB_ATOM_LATCH_INFO* info);
bool hep_set_atom_latch_info(const KRB_ATOM_NODE* atom, const KRB_ATOM_LATCH_INFO& info);
