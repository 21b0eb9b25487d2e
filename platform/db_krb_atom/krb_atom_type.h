#pragma once
// The atom types the netlist knows, with what each type is: its basic type
// (the family-independent kind), its WYSIWYG type (what device locations
// accept), the kind tests that hold for it, its ordered input ports, its
// preferred output port and the atom bits it may carry.
#include "db_krb_atom/krb_port_type.h"

#include <cstdint>
#include <string_view>
#include <vector>

enum KRB_ATOM_TYPE : int {
    KRB_ATOM_QZV_IO_ENUM = 8,
    KRB_ATOM_MEROVAX_IO_ENUM = 9,
    KRB_ATOM_QZV_LCELL_ENUM = 10,
    KRB_ATOM_QZV_EC_ENUM = 12,
    KRB_ATOM_QZV_PLL_ENUM = 13,
    KRB_ATOM_FF_ENUM = 59,
    KRB_ATOM_OKT_IO_ENUM = 301,
    KRB_ATOM_OKT_EC_ENUM = 302,
    KRB_ATOM_LCELL_COMB_ENUM = 306,
    KRB_ATOM_BLACKBOX_ENUM = 309,
    KRB_ATOM_WENDRIKII_EC_ENUM = 316,
    KRB_ATOM_MIRADONTE_RAM_BLOCK_ENUM = 330,
    KRB_ATOM_MIRADONTE_LUTRAM_ENUM = 331,
    KRB_ATOM_MAC_ENUM = 334,
    KRB_ATOM_MAC_MULT_ENUM = 335,
    KRB_ATOM_MAC_OUT_ENUM = 336,
    KRB_ATOM_MIRADONTE_MAC_ENUM = 340,
    KRB_ATOM_KORVEL_FP_MAC_ENUM = 341,
    KRB_ATOM_JTAG_ELA_ENUM = 350,
    KRB_ATOM_RAM_ENUM = 376,
    KRB_ATOM_LUTRAM_ENUM = 377,
    KRB_ATOM_BOUNDARY_PORT_ENUM = 420,
    KRB_ATOM_MIRADONTE_IO_PAD_ENUM = 426,
    KRB_ATOM_MIRADONTE_IO_IBUF_ENUM = 427,
    KRB_ATOM_MIRADONTE_IO_OBUF_ENUM = 428,
    KRB_ATOM_MIRADONTE_LCELL_COMB_ENUM = 430,
    KRB_ATOM_MIRADONTE_FF_ENUM = 431,
    KRB_ATOM_MIRADONTE_CLKBUF_ENUM = 434,
    KRB_ATOM_MIRADONTE_IO_REG_ENUM = 435,
    KRB_ATOM_MIRADONTE_PSEUDO_DIFF_OUT_ENUM = 444,
    KRB_ATOM_KORVEL_IO_PAD_ENUM = 459,
    KRB_ATOM_KORVEL_IO_IBUF_ENUM = 460,
    KRB_ATOM_KORVEL_IO_OBUF_ENUM = 461,
    KRB_ATOM_KORVEL_LCELL_COMB_ENUM = 462,
    KRB_ATOM_KORVEL_FF_ENUM = 463,
    KRB_ATOM_KORVEL_PSEUDO_DIFF_OUT_ENUM = 473,
    KRB_ATOM_DRUMWELLIS_IO_IBUF_ENUM = 477,
    KRB_ATOM_DRUMWELLIS_IO_OBUF_ENUM = 478,
    KRB_ATOM_DRUMWELLIS_LCELL_COMB_ENUM = 490,
    KRB_ATOM_KORVEL_CMU_FPLL_ENUM = 656,
    KRB_ATOM_KORVEL_CMU_FPLL_PLD_ADAPT_ENUM = 657,
    KRB_ATOM_KORVEL_TILE_CTRL_ENUM = 660,
    KRB_ATOM_KORVEL_HSSI_CR2_CMU_FPLL_ENUM = 718,
    KRB_ATOM_KORVEL_HSSI_CR_REFCLK_DIVIDER_PLD_ADAPT_ENUM = 749,
    KRB_ATOM_KORVEL_IO_12_LANE_ENUM = 787,
    KRB_ATOM_KORVEL_IOPLL_ENUM = 790,
    KRB_ATOM_KORVEL_TERMINATION_ENUM = 823,
    KRB_ATOM_KORVEL_TERMINATION_LOGIC_ENUM = 824,
    KRB_ATOM_KORVEL_TILE_CTRL_B_ENUM = 825,
    KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM = 894,
    KRB_ATOM_MIRADONTE_HSSI_PMA_TX_ENUM = 907,
    KRB_ATOM_MIRADONTE_HSSI_PMA_RX_ENUM = 908,
    KRB_ATOM_KORVEL_HSSI_PMA_TX_ENUM = 909,
    KRB_ATOM_KORVEL_HSSI_PMA_RX_ENUM = 910,
    KRB_ATOM_MIRADONTE_IOPLL_ENUM = 914,
    KRB_ATOM_MIRADONTE_TERMINATION_ENUM = 918,
    KRB_ATOM_MIRADONTE_TERMINATION_LOGIC_ENUM = 919,
    KRB_ATOM_SECTOR_CLK_GATE_ENUM = 1850,
};

// Family-independent kinds. 5 and 371 are the hierarchy atoms.
enum KRB_ATOM_BASIC_TYPE : int {
    KRB_ATOM_BASIC_TYPE_BOX = 5,
    KRB_ATOM_BASIC_TYPE_GLOBAL_SOURCE = 13,
    KRB_ATOM_BASIC_TYPE_FF = 59,
    KRB_ATOM_BASIC_TYPE_IO_12_LANE = 272,
    KRB_ATOM_BASIC_TYPE_LCELL_COMB = 306,
    KRB_ATOM_BASIC_TYPE_BOUNDARY_PORT = 371,
    KRB_ATOM_BASIC_TYPE_PLL = 452,
};

// What device locations accept; MAXIMUM means "none".
using KRB_WYSIWYG_TYPE = int;
inline constexpr KRB_WYSIWYG_TYPE KRB_MAXIMUM_WYSIWYG_TYPE_ENUM = 990;

enum KRB_ATOM_KIND : std::uint32_t {
    KRB_KIND_FF = 1u << 0,
    KRB_KIND_LCELL = 1u << 1,
    KRB_KIND_LCELL_COMB = 1u << 2,
    KRB_KIND_RAM = 1u << 3,
    KRB_KIND_LUTRAM = 1u << 4,
    KRB_KIND_MAC = 1u << 5,
    KRB_KIND_FP_MAC = 1u << 6,
    KRB_KIND_IO_PAD = 1u << 7,
    KRB_KIND_IO_IBUF = 1u << 8,
    KRB_KIND_IO_OBUF = 1u << 9,
    KRB_KIND_PSEUDO_DIFF_OUT = 1u << 10,
    KRB_KIND_PIN = 1u << 11,
    KRB_KIND_PLL = 1u << 12,
    KRB_KIND_IOPLL = 1u << 13,
    KRB_KIND_CLKBUF = 1u << 14,
    KRB_KIND_JTAG_ELA = 1u << 15,
    KRB_KIND_TILE_CTRL = 1u << 16,
    KRB_KIND_IO_12_LANE = 1u << 17,
    KRB_KIND_PERIPHERAL = 1u << 18,
    KRB_KIND_BOX = 1u << 19,
    KRB_KIND_PORT = 1u << 20,
    KRB_KIND_WYSIWYG = 1u << 21,
    KRB_KIND_TERMINATION = 1u << 22,
    KRB_KIND_TERMINATION_LOGIC = 1u << 23,
    KRB_KIND_HSSI = 1u << 24,
    // Serial-to-parallel termination control; no atom type of the netlist
    // is one yet.
    KRB_KIND_TERMINATION_S2P_LOGIC = 1u << 25,
    // The two halves of a split DSP block: its multiplier and its output block.
    KRB_KIND_MAC_MULT = 1u << 26,
    KRB_KIND_MAC_OUT = 1u << 27,
};

struct KRB_ATOM_TYPE_INFO {
    KRB_ATOM_TYPE type;
    const char* name;           // "MIRADONTE_IO_PAD": the enumerator without "KRB_ATOM_" and "_ENUM"
    const char* family;         // "GENERIC", "KORVEL", "MIRADONTE", ...
    int basic_type;
    KRB_WYSIWYG_TYPE wysiwyg_type;
    std::uint32_t kinds;        // KRB_ATOM_KIND bits
    int default_dev_element;    // the device element the type is placed on
    std::vector<DB_INPUT_PORT_TYPE> ordered_inputs;
    std::vector<DB_OUTPUT_PORT_TYPE> outputs;  // the first is the preferred output
    std::uint64_t legal_bits;   // bit b set: atom bit b is legal

    bool has_kind(std::uint32_t kind) const { return (kinds & kind) != 0; }
};

// Null for a code the netlist does not know.
const KRB_ATOM_TYPE_INFO* krb_get_atom_type_info(int type);
// By name ("FF", "MIRADONTE_IO_PAD") or by the full enumerator name
// ("KRB_ATOM_FF_ENUM"); null when unknown.
const KRB_ATOM_TYPE_INFO* krb_find_atom_type_info(std::string_view name);
// Every known type, in code order.
const std::vector<const KRB_ATOM_TYPE_INFO*>& krb_get_all_atom_type_infos();
