#pragma once
// Value enumerations of atom parameters, as the tools read them through the
// attribute interface. Values the tools name have names here; the others are
// plain numbers of the enumeration type.

// The sense of a timing path piece.
enum KRB_UNATENESS_ENUM : int {
    KRB_POS_UNATE = 0,  // an input rise causes an output rise
    KRB_NEG_UNATE = 1,  // an input rise causes an output fall
    KRB_NON_UNATE = 2,
};

// The direction of an I/O atom (KRB_ATOM_NODE::set_bit with a KRB_IO_TYPE
// sets the pin-direction bits).
enum KRB_IO_TYPE : int {
    KRB_IO_TYPE_INPUT = 0,
    KRB_IO_TYPE_OUTPUT = 1,
    KRB_IO_TYPE_BIDIR = 2,
};

// RAM ports and RAM mode flags.
enum KRB_RAM_PORT_ENUM : int { KRB_RAM_PORT_A = 0, KRB_RAM_PORT_B = 1 };
enum KRB_RAM_MODE_FLAG : int {
    KRB_RAM_INPUT_CE_ENA0 = 67,
    KRB_RAM_INPUT_CE_ENA3 = 70,
    KRB_RAM_CORE_CE_ENA0 = 71,
    KRB_RAM_CORE_CE_ENA3 = 74,
};
enum KRB_RAM_MIF_FILE_VIEW_ENUM : int { KRB_RAM_MIF_FILE_VIEW_INVALID = -1 };

enum KRB_FALSE_TRUE_ENUM : int { KRB_FALSE_TRUE_FALSE = 0, KRB_FALSE_TRUE_TRUE = 1 };

enum KRB_IOPLL_M_CNT_IN_SRC_ENUM : int { KRB_IOPLL_M_CNT_IN_SRC_C_M_CNT_IN_SRC_FBCLK_MCNT = 3 };

// Enumerations whose values the tools use as numbers.
enum KRB_LATCH_ENABLE_MODE_ENUM : int {};
enum KRB_MAC_MODE_ENUM : int {};
enum KRB_MGR_PROGRAMMING_MODE_ENUM : int {};
enum KRB_PLL_COMPENSATION_MODE_ENUM : int {};
enum KRB_PLL_BANDWIDTH_SELECT_ENUM : int {};
enum KRB_IOPLL_BW_MODE_ENUM : int {};
enum KRB_IOPLL_FEEDBACK_ENUM : int {};
enum KRB_CMU_FPLL_BW_MODE_ENUM : int {};
enum KRB_CMU_FPLL_DSM_MODE_ENUM : int {};
enum KRB_LC_CMU_DSM_MODE_ENUM : int {};
enum KRB_LC_CMU_FB_SELECT_ENUM : int {};
enum KRB_LC_CMU_IQCLK_SEL_ENUM : int {};
enum KRB_PM_PLL_LC_16G_BW_MODE_ENUM : int {};
enum KRB_PM_CDR_PRIMARY_USE_ENUM : int {};
enum KRB_PM_CDR_TX_PLL_PROT_MODE_ENUM : int {};
using KRB_PM_CDR_TX_PLL_PROT_MODE = KRB_PM_CDR_TX_PLL_PROT_MODE_ENUM;
enum KRB_PM_CGB_MASTER_SER_MODE_ENUM : int {};
enum KRB_PM_CGB_MASTER_X1_DIV_M_SEL_ENUM : int {};
enum KRB_HD_PCS_CHANNEL_PMA_IF_CMN_CDR_CONTROL_ENUM : int {};
enum KRB_IO_PHASE_ALIGN_PNR_A_RBPA_FEEDBACK_MUX_SEL_0_ENUM : int {};
enum KRB_CDR_ANALOG_POWER_ENUM : int {};
