#include "db_krb_atom/krb_atom_type.h"

#include "db_krb_atom/krb_atom_enums.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

// The MIRADONTE timing atoms (krb_atom_miradonte_timing_types.cpp).
void krb_add_miradonte_timing_types(std::vector<KRB_ATOM_TYPE_INFO>& t);

namespace {

constexpr std::uint64_t bit(int b) { return std::uint64_t(1) << b; }

// Bits only pins, pads, I/O buffers and ports may carry: direction, DDIO and
// virtual I/O marks, open drain.
constexpr std::uint64_t k_pin_bits = bit(KRB_ATOM_BITS_INPUT_PIN) | bit(KRB_ATOM_BITS_OUTPUT_PIN) |
                                     bit(KRB_ATOM_BITS_BIDIR_PIN) | bit(KRB_ATOM_BITS_OPEN_DRAIN) |
                                     bit(KRB_ATOM_BITS_DDIO_INPUT) | bit(KRB_ATOM_BITS_DDIO_OUTPUT) |
                                     bit(KRB_ATOM_BITS_DDIO_BIDIR) | bit(KRB_ATOM_BITS_VIRTUAL_IO);
constexpr std::uint64_t k_all_bits = (std::uint64_t(1) << KRB_ATOM_BITS_NUM) - 1;
constexpr std::uint64_t k_core_bits = k_all_bits & ~k_pin_bits;
// A blackbox carries no bits of its own but the post-fit mark.
constexpr std::uint64_t k_box_bits = bit(KRB_ATOM_BITS_POST_FIT_ATOM);

constexpr std::uint32_t P = KRB_KIND_PERIPHERAL | KRB_KIND_WYSIWYG;

std::vector<KRB_ATOM_TYPE_INFO> build()
{
    using I = std::vector<DB_INPUT_PORT_TYPE>;
    using O = std::vector<DB_OUTPUT_PORT_TYPE>;
    const I lut6{DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D, DB_DATA_E, DB_DATA_F, DB_CARRY_IN};
    const O lut_out{DB_COMB_OUT, DB_SUMOUT, DB_CARRY_OUT};
    const I reg{DB_DATA_IN, DB_CLK, DB_ACLR, DB_ENA, DB_SCLR, DB_SYNCH_DATA};
    const I pad{DB_PAD_IN, DB_PAD_BOUNDARY_IN};
    const O pad_out{DB_PAD_OUT, DB_PAD_BOUNDARY_OUT};
    const I ibuf{DB_DATA, DB_NDATA};
    const I obuf{DB_BUFFER_IN, DB_OUTPUT_ENABLE};
    const O buf_out{DB_BUFFER_OUT, DB_BUFFER_OUT_BAR};
    const I pll{DB_PLL_REFCLK};
    const O pll_out{DB_PLL_CLK_OUT};
    const I ram{DB_PORT_A_DATA_IN, DB_PORT_A_ADDRESS, DB_CLOCK0};
    const O ram_out{DB_PORT_B_DATA_OUT, DB_PORT_A_DATA_OUT};
    // A LUTRAM: write data and address, the read address, write and output
    // clocks, the write, output and input clock enables, the output clear and
    // the byte enable; its buried input registers' outputs (data, read and
    // write address, byte enable) come first, so that one of them names it,
    // then the data output.
    const I lutram{DB_PORT_A_DATA_IN,
                   DB_PORT_A_ADDRESS,
                   DB_CLOCK0,
                   static_cast<DB_INPUT_PORT_TYPE>(110),
                   static_cast<DB_INPUT_PORT_TYPE>(36),
                   static_cast<DB_INPUT_PORT_TYPE>(41),
                   static_cast<DB_INPUT_PORT_TYPE>(42),
                   static_cast<DB_INPUT_PORT_TYPE>(43),
                   DB_ACLR,
                   static_cast<DB_INPUT_PORT_TYPE>(173)};
    const O lutram_out{static_cast<DB_OUTPUT_PORT_TYPE>(121), static_cast<DB_OUTPUT_PORT_TYPE>(123),
                       static_cast<DB_OUTPUT_PORT_TYPE>(124), static_cast<DB_OUTPUT_PORT_TYPE>(125), DB_PORT_OUT};
    const I mac{DB_DATA_A, DB_DATA_B, DB_DATA_BY, DB_CLOCK0};
    const O mac_out{DB_COMB_OUT};
    const I io{DB_BUFFER_IN, DB_OUTPUT_ENABLE, DB_CLK};

    // The family logic cells: eight LUT inputs and the carry, the sum and
    // carry outputs; the third family's LUT inputs in its own order. The
    // MIRADONTE and KORVEL logic cells and registers sit on the device's
    // logic-cell and register elements beside the generic ones (the fitter
    // takes both there); the third family's logic cell places on an element
    // of its own (1904), which no shipped device description has, and
    // serves cell timing only.
    const I lut8{DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D, DB_DATA_E, DB_DATA_F, DB_DATA_G, DB_DATA_H, DB_CARRY_IN};
    const I lut8_alt{static_cast<DB_INPUT_PORT_TYPE>(3674), static_cast<DB_INPUT_PORT_TYPE>(3677),
                     static_cast<DB_INPUT_PORT_TYPE>(3680), static_cast<DB_INPUT_PORT_TYPE>(3678),
                     static_cast<DB_INPUT_PORT_TYPE>(3675), static_cast<DB_INPUT_PORT_TYPE>(3673),
                     static_cast<DB_INPUT_PORT_TYPE>(3681), static_cast<DB_INPUT_PORT_TYPE>(3671), DB_CARRY_IN};
    const I family_reg{DB_DATA_IN, DB_CLK, DB_ACLR, DB_ENA, DB_SCLR, DB_SYNCH_DATA, static_cast<DB_INPUT_PORT_TYPE>(33)};

    auto pin = k_all_bits;
    std::vector<KRB_ATOM_TYPE_INFO> t = {
        {KRB_ATOM_MIRADONTE_LCELL_COMB_ENUM, "MIRADONTE_LCELL_COMB", "MIRADONTE", KRB_ATOM_BASIC_TYPE_LCELL_COMB, 430,
         KRB_KIND_LCELL_COMB | KRB_KIND_WYSIWYG, 557, lut8, lut_out, k_core_bits},
        {KRB_ATOM_MIRADONTE_FF_ENUM, "MIRADONTE_FF", "MIRADONTE", KRB_ATOM_BASIC_TYPE_FF, 431,
         KRB_KIND_FF | KRB_KIND_WYSIWYG, 643, family_reg, {DB_REG_OUT}, k_core_bits},
        {KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "KORVEL_LCELL_COMB", "KORVEL", KRB_ATOM_BASIC_TYPE_LCELL_COMB, 462,
         KRB_KIND_LCELL_COMB | KRB_KIND_WYSIWYG, 557, lut8, lut_out, k_core_bits},
        {KRB_ATOM_KORVEL_FF_ENUM, "KORVEL_FF", "KORVEL", KRB_ATOM_BASIC_TYPE_FF, 463,
         KRB_KIND_FF | KRB_KIND_WYSIWYG, 643, family_reg, {DB_REG_OUT}, k_core_bits},
        {KRB_ATOM_DRUMWELLIS_LCELL_COMB_ENUM, "DRUMWELLIS_LCELL_COMB", "DRUMWELLIS", KRB_ATOM_BASIC_TYPE_LCELL_COMB,
         314, KRB_KIND_LCELL_COMB | KRB_KIND_WYSIWYG, 1904, lut8_alt, lut_out, k_core_bits},
        {KRB_ATOM_QZV_IO_ENUM, "QZV_IO", "QZV", 8, 8, KRB_KIND_PIN | KRB_KIND_HSSI | P, 8, io, {DB_BUFFER_OUT}, pin},
        {KRB_ATOM_MEROVAX_IO_ENUM, "MEROVAX_IO", "MEROVAX", 8, 9, KRB_KIND_PIN | KRB_KIND_HSSI | P, 9, io,
         {DB_BUFFER_OUT}, pin},
        {KRB_ATOM_QZV_LCELL_ENUM, "QZV_LCELL", "QZV", 10, 10, KRB_KIND_LCELL | KRB_KIND_WYSIWYG, 10,
         {DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D, DB_CARRY_IN, DB_CLK, DB_ACLR, DB_ENA, DB_INVERTA},
         {DB_COMB_OUT, DB_REG_OUT, DB_CARRY_OUT}, k_core_bits},
        {KRB_ATOM_QZV_EC_ENUM, "QZV_EC", "QZV", 12, 12, KRB_KIND_RAM | KRB_KIND_WYSIWYG, 12, ram, ram_out,
         k_core_bits},
        {KRB_ATOM_QZV_PLL_ENUM, "QZV_PLL", "QZV", KRB_ATOM_BASIC_TYPE_PLL, 13, KRB_KIND_PLL | P, 13, pll, pll_out,
         k_core_bits},
        {KRB_ATOM_FF_ENUM, "FF", "GENERIC", KRB_ATOM_BASIC_TYPE_FF, 59, KRB_KIND_FF | KRB_KIND_WYSIWYG, 643, reg,
         {DB_REG_OUT}, k_core_bits},
        {KRB_ATOM_OKT_IO_ENUM, "OKT_IO", "OKT", 8, 301, KRB_KIND_PIN | KRB_KIND_HSSI | P, 301, io,
         {DB_BUFFER_OUT}, pin},
        {KRB_ATOM_OKT_EC_ENUM, "OKT_EC", "OKT", 12, 302, KRB_KIND_RAM | KRB_KIND_WYSIWYG, 302, ram, ram_out,
         k_core_bits},
        {KRB_ATOM_LCELL_COMB_ENUM, "LCELL_COMB", "GENERIC", KRB_ATOM_BASIC_TYPE_LCELL_COMB, 306,
         KRB_KIND_LCELL_COMB | KRB_KIND_WYSIWYG, 557, lut6, lut_out, k_core_bits | bit(KRB_ATOM_BITS_VIRTUAL_IO)},
        {KRB_ATOM_BLACKBOX_ENUM, "BLACKBOX", "GENERIC", KRB_ATOM_BASIC_TYPE_BOX, KRB_MAXIMUM_WYSIWYG_TYPE_ENUM,
         KRB_KIND_BOX, 0, {}, {}, k_box_bits},
        {KRB_ATOM_WENDRIKII_EC_ENUM, "WENDRIKII_EC", "WENDRIKII", 12, 316, KRB_KIND_RAM | KRB_KIND_WYSIWYG, 316,
         ram, ram_out, k_core_bits},
        {KRB_ATOM_MIRADONTE_RAM_BLOCK_ENUM, "MIRADONTE_RAM_BLOCK", "MIRADONTE", 12, 330,
         KRB_KIND_RAM | KRB_KIND_WYSIWYG, 330, ram, ram_out, k_core_bits},
        {KRB_ATOM_MIRADONTE_LUTRAM_ENUM, "MIRADONTE_LUTRAM", "MIRADONTE", 12, 331,
         KRB_KIND_LUTRAM | KRB_KIND_WYSIWYG, 331, ram, ram_out, k_core_bits},
        {KRB_ATOM_MAC_ENUM, "MAC", "GENERIC", 334, 334, KRB_KIND_MAC | KRB_KIND_WYSIWYG, 1336, mac, mac_out,
         k_core_bits},
        // The halves of a split DSP block, on elements of their own (1905,
        // 1906) that no shipped device description has.
        {KRB_ATOM_MAC_MULT_ENUM, "MAC_MULT", "GENERIC", 335, 335, KRB_KIND_MAC_MULT | KRB_KIND_WYSIWYG, 1905, mac,
         mac_out, k_core_bits},
        {KRB_ATOM_MAC_OUT_ENUM, "MAC_OUT", "GENERIC", 336, 336, KRB_KIND_MAC_OUT | KRB_KIND_WYSIWYG, 1906, mac,
         mac_out, k_core_bits},
        {KRB_ATOM_MIRADONTE_MAC_ENUM, "MIRADONTE_MAC", "MIRADONTE", 340, 340, KRB_KIND_MAC | KRB_KIND_WYSIWYG, 340,
         mac, mac_out, k_core_bits},
        {KRB_ATOM_KORVEL_FP_MAC_ENUM, "KORVEL_FP_MAC", "KORVEL", 340, 341,
         KRB_KIND_MAC | KRB_KIND_FP_MAC | KRB_KIND_WYSIWYG, 341, mac, mac_out, k_core_bits},
        {KRB_ATOM_JTAG_ELA_ENUM, "JTAG_ELA", "GENERIC", 350, 350, KRB_KIND_JTAG_ELA | KRB_KIND_WYSIWYG, 350,
         {DB_DATA_IN, DB_CLK}, {DB_REG_OUT}, k_core_bits},
        {KRB_ATOM_RAM_ENUM, "RAM", "GENERIC", 376, 376, KRB_KIND_RAM | KRB_KIND_WYSIWYG, 262, ram, ram_out,
         k_core_bits},
        // The LUTRAM a small RAM slice becomes, on the LAB's memory element.
        {KRB_ATOM_LUTRAM_ENUM, "LUTRAM", "GENERIC", 12, 377, KRB_KIND_LUTRAM | KRB_KIND_WYSIWYG, 648, lutram, lutram_out,
         k_core_bits},
        {KRB_ATOM_BOUNDARY_PORT_ENUM, "BOUNDARY_PORT", "GENERIC", KRB_ATOM_BASIC_TYPE_BOUNDARY_PORT,
         KRB_MAXIMUM_WYSIWYG_TYPE_ENUM, KRB_KIND_PORT, 0, {DB_DATA_IN}, {DB_PORT_OUT}, pin},
        {KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "MIRADONTE_IO_PAD", "MIRADONTE", 426, 426,
         KRB_KIND_IO_PAD | KRB_KIND_PIN | P, 649, pad, pad_out, pin},
        {KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, "MIRADONTE_IO_IBUF", "MIRADONTE", 427, 427, KRB_KIND_IO_IBUF | P, 646, ibuf,
         {DB_BUFFER_OUT}, pin},
        {KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, "MIRADONTE_IO_OBUF", "MIRADONTE", 428, 428, KRB_KIND_IO_OBUF | P, 647, obuf,
         buf_out, pin},
        {KRB_ATOM_MIRADONTE_CLKBUF_ENUM, "MIRADONTE_CLKBUF", "MIRADONTE", KRB_ATOM_BASIC_TYPE_GLOBAL_SOURCE, 434,
         KRB_KIND_CLKBUF | P, 434, {DB_CLOCK0, DB_ENA}, {DB_COMB_OUT}, k_core_bits},
        // A register of the I/O periphery.
        {KRB_ATOM_MIRADONTE_IO_REG_ENUM, "MIRADONTE_IO_REG", "MIRADONTE", KRB_ATOM_BASIC_TYPE_FF, 435,
         KRB_KIND_FF | P, 654, reg, {DB_REG_OUT}, k_core_bits},
        {KRB_ATOM_MIRADONTE_PSEUDO_DIFF_OUT_ENUM, "MIRADONTE_PSEUDO_DIFF_OUT", "MIRADONTE", 444, 444,
         KRB_KIND_PSEUDO_DIFF_OUT | P, 444, {DB_DATA, DB_NDATA}, buf_out, pin},
        {KRB_ATOM_KORVEL_IO_PAD_ENUM, "KORVEL_IO_PAD", "KORVEL", 426, 459, KRB_KIND_IO_PAD | KRB_KIND_PIN | P, 649,
         pad, pad_out, pin},
        {KRB_ATOM_KORVEL_IO_IBUF_ENUM, "KORVEL_IO_IBUF", "KORVEL", 427, 460, KRB_KIND_IO_IBUF | P, 646, ibuf,
         {DB_BUFFER_OUT}, pin},
        {KRB_ATOM_KORVEL_IO_OBUF_ENUM, "KORVEL_IO_OBUF", "KORVEL", 428, 461, KRB_KIND_IO_OBUF | P, 647, obuf, buf_out,
         pin},
        {KRB_ATOM_KORVEL_PSEUDO_DIFF_OUT_ENUM, "KORVEL_PSEUDO_DIFF_OUT", "KORVEL", 444, 473,
         KRB_KIND_PSEUDO_DIFF_OUT | P, 473, {DB_DATA, DB_NDATA}, buf_out, pin},
        {KRB_ATOM_DRUMWELLIS_IO_IBUF_ENUM, "DRUMWELLIS_IO_IBUF", "DRUMWELLIS", 427, 477, KRB_KIND_IO_IBUF | P, 477,
         ibuf, {DB_BUFFER_OUT}, pin},
        {KRB_ATOM_DRUMWELLIS_IO_OBUF_ENUM, "DRUMWELLIS_IO_OBUF", "DRUMWELLIS", 428, 478, KRB_KIND_IO_OBUF | P, 478,
         obuf, buf_out, pin},
        {KRB_ATOM_KORVEL_CMU_FPLL_ENUM, "KORVEL_CMU_FPLL", "KORVEL", KRB_ATOM_BASIC_TYPE_PLL, 656,
         KRB_KIND_PLL | KRB_KIND_HSSI | P, 656, pll, pll_out, k_core_bits},
        {KRB_ATOM_KORVEL_CMU_FPLL_PLD_ADAPT_ENUM, "KORVEL_CMU_FPLL_PLD_ADAPT", "KORVEL", 657, 657,
         KRB_KIND_HSSI | P, 657, pll, pll_out, k_core_bits},
        {KRB_ATOM_KORVEL_TILE_CTRL_ENUM, "KORVEL_TILE_CTRL", "KORVEL", 660, 660, KRB_KIND_TILE_CTRL | P, 660,
         {DB_CLK}, {DB_PLL_CLK_OUT}, k_core_bits},
        {KRB_ATOM_KORVEL_HSSI_CR2_CMU_FPLL_ENUM, "KORVEL_HSSI_CR2_CMU_FPLL", "KORVEL", KRB_ATOM_BASIC_TYPE_PLL, 718,
         KRB_KIND_PLL | KRB_KIND_HSSI | P, 718, pll, pll_out, k_core_bits},
        {KRB_ATOM_KORVEL_HSSI_CR_REFCLK_DIVIDER_PLD_ADAPT_ENUM, "KORVEL_HSSI_CR_REFCLK_DIVIDER_PLD_ADAPT", "KORVEL",
         749, 749, KRB_KIND_HSSI | P, 749, pll, pll_out, k_core_bits},
        // The KORVEL core interfaces of the clock phase alignment: the
        // embedded SRAM and the universal interface blocks (741 the 4-high
        // kind).
        {static_cast<KRB_ATOM_TYPE>(740), "KORVEL_ESRAM", "KORVEL", 740, 740, P, 740, {}, {}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(741), "KORVEL_UIB_UFIKZ4H", "KORVEL", 741, 741, P, 741, {}, {}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(743), "KORVEL_UIB", "KORVEL", 743, 743, P, 743, {}, {}, k_core_bits},
        // The KORVEL transceivers' reference-clock selector, core reference
        // clock source, reference-clock inputs and channel interfaces.
        {static_cast<KRB_ATOM_TYPE>(658), "KORVEL_HSSI_REFCLK_SELECT", "KORVEL", 658, 658, KRB_KIND_HSSI | P, 658, {},
         {}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(659), "KORVEL_HSSI_CORE_REFCLK_SOURCE", "KORVEL", 659, 659, KRB_KIND_HSSI | P, 659,
         {}, {}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(736), "KORVEL_HSSI_REFCLK_INPUT", "KORVEL", 736, 736, KRB_KIND_HSSI | P, 736, {},
         {}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(748), "KORVEL_HSSI_CR_REFCLK_INPUT", "KORVEL", 748, 748, KRB_KIND_HSSI | P, 748,
         {}, {}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(762), "KORVEL_HSSI_AIB_TX", "KORVEL", 762, 762, KRB_KIND_HSSI | P, 762, {}, {},
         k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(763), "KORVEL_HSSI_AIB_RX", "KORVEL", 763, 763, KRB_KIND_HSSI | P, 763, {}, {},
         k_core_bits},
        {KRB_ATOM_KORVEL_IO_12_LANE_ENUM, "KORVEL_IO_12_LANE", "KORVEL", KRB_ATOM_BASIC_TYPE_IO_12_LANE, 787,
         KRB_KIND_IO_12_LANE | P, 787, {DB_DATA_IN, DB_CLK}, {DB_BUFFER_OUT}, k_core_bits},
        {KRB_ATOM_KORVEL_IOPLL_ENUM, "KORVEL_IOPLL", "KORVEL", KRB_ATOM_BASIC_TYPE_PLL, 790,
         KRB_KIND_PLL | KRB_KIND_IOPLL | P, 790, pll, pll_out, k_core_bits},
        {KRB_ATOM_KORVEL_TERMINATION_ENUM, "KORVEL_TERMINATION", "KORVEL", 918, 823, KRB_KIND_TERMINATION | P, 823,
         {}, {}, k_core_bits},
        {KRB_ATOM_KORVEL_TERMINATION_LOGIC_ENUM, "KORVEL_TERMINATION_LOGIC", "KORVEL", 919, 824,
         KRB_KIND_TERMINATION_LOGIC | P, 824, {}, {}, k_core_bits},
        {KRB_ATOM_KORVEL_TILE_CTRL_B_ENUM, "KORVEL_TILE_CTRL_B", "KORVEL", 660, 825, KRB_KIND_TILE_CTRL | P, 825,
         {DB_CLK}, {DB_PLL_CLK_OUT}, k_core_bits},
        {KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM, "MIRADONTE_HSSI_PMA_CGB_MASTER", "MIRADONTE", 894, 894,
         KRB_KIND_HSSI | P, 894, {}, {DB_OPORT_TX_IQTXRXCLK_OUT}, k_core_bits},
        // Its C counters' clocks leave through output 4541 (literal index:
        // the counter).
        {KRB_ATOM_MIRADONTE_IOPLL_ENUM, "MIRADONTE_IOPLL", "MIRADONTE", KRB_ATOM_BASIC_TYPE_PLL, 914,
         KRB_KIND_PLL | KRB_KIND_IOPLL | P, 914, pll, {static_cast<DB_OUTPUT_PORT_TYPE>(4541)}, k_core_bits},
        {KRB_ATOM_MIRADONTE_TERMINATION_ENUM, "MIRADONTE_TERMINATION", "MIRADONTE", 918, 918,
         KRB_KIND_TERMINATION | P, 918, {}, {}, k_core_bits},
        {KRB_ATOM_MIRADONTE_TERMINATION_LOGIC_ENUM, "MIRADONTE_TERMINATION_LOGIC", "MIRADONTE", 919, 919,
         KRB_KIND_TERMINATION_LOGIC | P, 919, {}, {}, k_core_bits},
        // Transceiver channels: the transmitter drives the positive and
        // negative pads of its channel through outputs 114 and 115, the
        // receiver reads them at inputs 10 and 11.
        {KRB_ATOM_MIRADONTE_HSSI_PMA_TX_ENUM, "MIRADONTE_HSSI_PMA_TX", "MIRADONTE", 907, 907, KRB_KIND_HSSI | P, 907,
         {DB_DATA_IN}, buf_out, k_core_bits},
        {KRB_ATOM_MIRADONTE_HSSI_PMA_RX_ENUM, "MIRADONTE_HSSI_PMA_RX", "MIRADONTE", 908, 908, KRB_KIND_HSSI | P, 908,
         ibuf, {DB_BUFFER_OUT}, k_core_bits},
        {KRB_ATOM_KORVEL_HSSI_PMA_TX_ENUM, "KORVEL_HSSI_PMA_TX", "KORVEL", 907, 909, KRB_KIND_HSSI | P, 909,
         {DB_DATA_IN}, buf_out, k_core_bits},
        {KRB_ATOM_KORVEL_HSSI_PMA_RX_ENUM, "KORVEL_HSSI_PMA_RX", "KORVEL", 908, 910, KRB_KIND_HSSI | P, 910, ibuf,
         {DB_BUFFER_OUT}, k_core_bits},
        // The clock gate of a clock sector; the gated clock leaves through
        // output 4541.
        {KRB_ATOM_SECTOR_CLK_GATE_ENUM, "SECTOR_CLK_GATE", "GENERIC", 1850, 850, P, 1850, {DB_CLK, DB_ENA},
         {static_cast<DB_OUTPUT_PORT_TYPE>(4541)}, k_core_bits},
        // Periphery delay chains and the blocks around them
        // (krb_atom_periphery_types.h); port types by number.
        {static_cast<KRB_ATOM_TYPE>(1861), "DELAY_CHAIN", "GENERIC", 1861, 861, P, 1861,
         {static_cast<DB_INPUT_PORT_TYPE>(20), static_cast<DB_INPUT_PORT_TYPE>(271)},
         {static_cast<DB_OUTPUT_PORT_TYPE>(3)}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(1862), "IO_CONFIG", "GENERIC", 1862, 862, P, 1862, {},
         {static_cast<DB_OUTPUT_PORT_TYPE>(528)}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(1863), "DQS_CONFIG", "GENERIC", 1863, 863, P, 1863, {},
         {static_cast<DB_OUTPUT_PORT_TYPE>(536)}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(1864), "DQS_ENABLE_CTRL", "GENERIC", 1864, 864, P, 1864, {},
         {static_cast<DB_OUTPUT_PORT_TYPE>(4686)}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(1865), "DDIO_IN", "GENERIC", 1865, 865, P, 1865,
         {static_cast<DB_INPUT_PORT_TYPE>(552)}, {static_cast<DB_OUTPUT_PORT_TYPE>(114)}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(1866), "READ_FIFO", "GENERIC", 1866, 866, P, 1866,
         {static_cast<DB_INPUT_PORT_TYPE>(3381)}, {static_cast<DB_OUTPUT_PORT_TYPE>(114)}, k_core_bits},
        // Configuration blocks of the design (krb_atom_config_block_types.h):
        // the CRC block (CRCERROR out 241), the partial-reconfiguration block
        // (CORECTL 926, DATA 10, control inputs 3072 and 7; DONE 4579, ERROR
        // 4191, READY 4189, EXTERNALREQUEST 4190), the active-serial memory
        // interface block (data 4823, chip select 4824, clock 4825 out; data
        // 3656 in) and the remote-update block.
        {static_cast<KRB_ATOM_TYPE>(1867), "CRC_BLOCK", "GENERIC", 1867, 867, P, 1867, {},
         {static_cast<DB_OUTPUT_PORT_TYPE>(241)}, k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(1868), "PR_BLOCK", "GENERIC", 1868, 868, P, 1868,
         {static_cast<DB_INPUT_PORT_TYPE>(926), static_cast<DB_INPUT_PORT_TYPE>(10),
          static_cast<DB_INPUT_PORT_TYPE>(3072), static_cast<DB_INPUT_PORT_TYPE>(7)},
         {static_cast<DB_OUTPUT_PORT_TYPE>(4579), static_cast<DB_OUTPUT_PORT_TYPE>(4191),
          static_cast<DB_OUTPUT_PORT_TYPE>(4189), static_cast<DB_OUTPUT_PORT_TYPE>(4190)},
         k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(1869), "ASMI_BLOCK", "GENERIC", 1869, 869, P, 1869,
         {static_cast<DB_INPUT_PORT_TYPE>(3656)},
         {static_cast<DB_OUTPUT_PORT_TYPE>(4825), static_cast<DB_OUTPUT_PORT_TYPE>(4824),
          static_cast<DB_OUTPUT_PORT_TYPE>(4823)},
         k_core_bits},
        {static_cast<KRB_ATOM_TYPE>(1870), "REMOTE_UPDATE_BLOCK", "GENERIC", 1870, 870, P, 1870, {}, {},
         k_core_bits},
        // The DDIO output register in front of an output buffer: data inputs
        // 551 and 550, output 114.
        {static_cast<KRB_ATOM_TYPE>(1871), "DDIO_OUT", "GENERIC", 1871, 871, P, 1871,
         {static_cast<DB_INPUT_PORT_TYPE>(551), static_cast<DB_INPUT_PORT_TYPE>(550)},
         {static_cast<DB_OUTPUT_PORT_TYPE>(114)}, k_core_bits},
        // The output counter of a fractional PLL (krb_atom_periphery_types.h).
        {static_cast<KRB_ATOM_TYPE>(1890), "PLL_OUTPUT_COUNTER", "GENERIC", 1890, 890, P, 1890,
         {static_cast<DB_INPUT_PORT_TYPE>(7028), static_cast<DB_INPUT_PORT_TYPE>(7029)},
         {DB_PLL_CLK_OUT}, k_core_bits},
        // The family-independent I/O buffers and pad that the periphery's
        // I/O insertion makes at top-level ports.
        // They are no WYSIWYG primitives of a family and have basic types of
        // their own, so that a lookup by basic type still finds the family types.
        {static_cast<KRB_ATOM_TYPE>(283), "IO_IBUF", "GENERIC", 283, KRB_MAXIMUM_WYSIWYG_TYPE_ENUM,
         KRB_KIND_IO_IBUF | KRB_KIND_PERIPHERAL, 646, ibuf, {DB_BUFFER_OUT}, pin},
        {static_cast<KRB_ATOM_TYPE>(284), "IO_OBUF", "GENERIC", 284, KRB_MAXIMUM_WYSIWYG_TYPE_ENUM,
         KRB_KIND_IO_OBUF | KRB_KIND_PERIPHERAL, 647, obuf, buf_out, pin},
        {static_cast<KRB_ATOM_TYPE>(289), "IO_PAD", "GENERIC", 289, KRB_MAXIMUM_WYSIWYG_TYPE_ENUM,
         KRB_KIND_IO_PAD | KRB_KIND_PIN | KRB_KIND_PERIPHERAL, 649, pad, pad_out, pin},
        // The transceiver tile's test block: its tile is timed with the test
        // models of the delay calculation.
        {static_cast<KRB_ATOM_TYPE>(822), "KORVEL_HSSI_TEST", "KORVEL", 822, 822, KRB_KIND_HSSI | P, 822, {}, {},
         k_core_bits},
    };
    // Memory-interface blocks (krb_atom_memory_interface_types.h); WYSIWYG
    // types 927 to 942.
    t.push_back({static_cast<KRB_ATOM_TYPE>(1872), "UIB_IO_PHY", "GENERIC", 1872, 927, P, 1872,
                 {static_cast<DB_INPUT_PORT_TYPE>(9), static_cast<DB_INPUT_PORT_TYPE>(11591)},
                 {static_cast<DB_OUTPUT_PORT_TYPE>(114)}, k_core_bits});
    t.push_back({static_cast<KRB_ATOM_TYPE>(1873), "ESRAM", "GENERIC", 1873, 928, P, 1873, {DB_PLL_REFCLK}, {},
                 k_core_bits});
    t.push_back({static_cast<KRB_ATOM_TYPE>(1874), "CPA", "GENERIC", 1874, 929, P, 1874, {DB_PLL_REFCLK},
                 {static_cast<DB_OUTPUT_PORT_TYPE>(680), static_cast<DB_OUTPUT_PORT_TYPE>(12696)}, k_core_bits});
    static const char* const hps_names[] = {"HPS_PERIPHERAL_EMAC", "HPS_PERIPHERAL_GPIO", "HPS_PERIPHERAL_I2C",
                                            "HPS_PERIPHERAL_NAND", "HPS_PERIPHERAL_QSPI", "HPS_PERIPHERAL_SDMMC",
                                            "HPS_PERIPHERAL_SPI_MASTER", "HPS_PERIPHERAL_SPI_SLAVE",
                                            "HPS_PERIPHERAL_TPIU_TRACE", "HPS_PERIPHERAL_UART", "HPS_PERIPHERAL_USB",
                                            "HPS_INTERFACE_DDR", "HPS_PERIPHERAL_PLL_CLK"};
    for (int i = 0; i < static_cast<int>(std::size(hps_names)); ++i)
        t.push_back({static_cast<KRB_ATOM_TYPE>(1875 + i), hps_names[i], "GENERIC", 1875 + i, 930 + i, P, 1875 + i,
                     {static_cast<DB_INPUT_PORT_TYPE>(9), static_cast<DB_INPUT_PORT_TYPE>(22)},
                     {static_cast<DB_OUTPUT_PORT_TYPE>(114)}, k_core_bits});
    krb_add_miradonte_timing_types(t);
    std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.type < b.type; });
    return t;
}

struct CATALOGUE {
    std::vector<KRB_ATOM_TYPE_INFO> types = build();
    std::vector<const KRB_ATOM_TYPE_INFO*> all;
    std::map<std::string, const KRB_ATOM_TYPE_INFO*, std::less<>> by_name;

    CATALOGUE()
    {
        for (const auto& t : types) {
            all.push_back(&t);
            by_name.emplace(t.name, &t);
            by_name.emplace(std::string("KRB_ATOM_") + t.name + "_ENUM", &t);
        }
    }
};

const CATALOGUE& catalogue()
{
    static const CATALOGUE* c = new CATALOGUE;
    return *c;
}

} // namespace

const KRB_ATOM_TYPE_INFO* krb_get_atom_type_info(int type)
{
    const auto& all = catalogue().all;
    auto it = std::lower_bound(all.begin(), all.end(), type, [](const auto* t, int v) { return t->type < v; });
    return it != all.end() && (*it)->type == type ? *it : nullptr;
}

const KRB_ATOM_TYPE_INFO* krb_find_atom_type_info(std::string_view name)
{
    const auto& m = catalogue().by_name;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

const std::vector<const KRB_ATOM_TYPE_INFO*>& krb_get_all_atom_type_infos()
{
    return catalogue().all;
}
