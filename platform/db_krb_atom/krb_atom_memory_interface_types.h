#pragma once
// Atoms around the periphery's memory interfaces that the I/O placement
// asks about: the UIB I/O PHY (data in 9, data out 114; the reference
// clock's input 11591), the embedded SRAM (reference clock in 10605), the
// clock phase aligner (in 10605; out 680 and 12696) and the hard processor
// system's peripherals (in 9 and 22, out 114). The types are in the atom
// type catalogue (krb_atom_type.cpp); the tests below look at the atom's
// type. An atom is modal when its block has implementation modes: the I/O
// pads and buffers and the pseudo-differential output.
#include "db_krb_atom/krb_atom_node.h"

inline constexpr KRB_ATOM_TYPE KRB_ATOM_UIB_IO_PHY_ENUM = static_cast<KRB_ATOM_TYPE>(1872);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_ESRAM_ENUM = static_cast<KRB_ATOM_TYPE>(1873);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_CPA_ENUM = static_cast<KRB_ATOM_TYPE>(1874);

// The hard processor system's peripherals, one type each from 1875 on.
enum KRB_HPS_PERIPHERAL : int {
    KRB_HPS_PERIPHERAL_EMAC,
    KRB_HPS_PERIPHERAL_GPIO,
    KRB_HPS_PERIPHERAL_I2C,
    KRB_HPS_PERIPHERAL_NAND,
    KRB_HPS_PERIPHERAL_QSPI,
    KRB_HPS_PERIPHERAL_SDMMC,
    KRB_HPS_PERIPHERAL_SPI_MASTER,
    KRB_HPS_PERIPHERAL_SPI_SLAVE,
    KRB_HPS_PERIPHERAL_TPIU_TRACE,
    KRB_HPS_PERIPHERAL_UART,
    KRB_HPS_PERIPHERAL_USB,
    KRB_HPS_INTERFACE_DDR,
    KRB_HPS_PERIPHERAL_PLL_CLK,
    KRB_HPS_PERIPHERAL_COUNT
};
inline constexpr int KRB_ATOM_HPS_PERIPHERAL_FIRST = 1875;

inline KRB_ATOM_TYPE krb_hps_peripheral_type(KRB_HPS_PERIPHERAL peripheral)
{
    return static_cast<KRB_ATOM_TYPE>(KRB_ATOM_HPS_PERIPHERAL_FIRST + static_cast<int>(peripheral));
}
inline bool krb_is_hps_peripheral(const KRB_ATOM_NODE* atom, KRB_HPS_PERIPHERAL peripheral)
{
    return atom != nullptr && atom->get_atom_type() == krb_hps_peripheral_type(peripheral);
}
inline bool krb_is_uib_io_phy(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_UIB_IO_PHY_ENUM;
}
inline bool krb_is_esram(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_ESRAM_ENUM;
}
inline bool krb_is_cpa(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_CPA_ENUM;
}
inline bool krb_is_modal(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && (atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf() || atom->is_pseudo_diff_out());
}
