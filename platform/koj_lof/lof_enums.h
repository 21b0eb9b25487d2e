#pragma once
// Attribute identifiers of the generic atom attribute interface, one
// enumeration per data kind. Every value from 0 below the kind's count is an
// attribute; only the ones the tools name get an enumerator.
#include <cstdint>

enum LOF_UINT_DATA_ENUM : std::uint32_t {
    LOF_UINT_IO_PRE_EMPHASIS_SETTING = 99,
    LOF_UINT_IO_VOD_SETTING = 100,
    LOF_UINT_TBORROW = 120,
    LOF_UINT_IO_DRIVE_STRENGTH_BITS_FIRST = 245,
    LOF_UINT_IO_DRIVE_STRENGTH_BITS_SECOND = 246,
    LOF_UINT_IO_SLEW_RATE_SETTING = 285,
    // Settings of the I/O delay chains (the delay-chain kinds): pad to
    // core 0 and 1, TCO, pad to input register, TCOE, the DQS chains, D1 to
    // D6 and their fine parts, the split input-register chains, the PLL
    // chains (414-417) and phase shift (418, kept as times), and the chains
    // of the input/output buffer model (430/431 core to pin, 446-449 pin
    // to core).
    LOF_UINT_PAD_TO_CORE_0_DELAY = 12,
    LOF_UINT_PAD_TO_CORE_1_DELAY = 13,
    LOF_UINT_TCO_DELAY = 14,
    LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY = 15,
    LOF_UINT_TCOE_DELAY = 16,
    LOF_UINT_DQS_LOCAL_CLOCK_DELAY = 17,
    LOF_UINT_D1_DELAY = 144,
    LOF_UINT_D2_DELAY = 145,
    LOF_UINT_D3_0_DELAY = 146,
    LOF_UINT_D3_1_DELAY = 147,
    LOF_UINT_SPLIT_INPUT_REGISTER_DELAY = 294,
    LOF_UINT_PAD_TO_DDIO_REGISTER_DELAY = 296,
    LOF_UINT_FPLL_DELAY_CHAIN_FIRST = 414,
    LOF_UINT_FPLL_DELAY_CHAIN_LAST = 417,
    LOF_UINT_PLL_PHASE_SHIFT = 418,
    LOF_UINT_OUTPUT_DELAY_CHAIN = 430,
    LOF_UINT_OE_DELAY_CHAIN = 431,
    LOF_UINT_INPUT_DELAY_CHAIN = 446,
    LOF_UINT_IO_12_LANE_INPUT_DELAY_CHAIN = 448,
    LOF_UINT_INPUT_DELAY_CHAIN_LAST = 449,
    LOF_UINT_DATA_COUNT = 2611,
    LOF_UINT_DATA_INVALID = 0xFFFFFFFFu,
};
enum LOF_INT_DATA_ENUM : std::uint32_t {
    LOF_INT_IO_VREF_SETTING = 10,
    LOF_INT_PULLUP_CURRENT_STRENGTH = 11,
    LOF_INT_PULLDOWN_CURRENT_STRENGTH = 12,
    LOF_INT_IO_OUTPUT_ENABLE_GROUP = 13,
    LOF_INT_IO_OUTPUT_LOAD = 14,
    LOF_INT_IO_INPUT_RISE_TRANSITION_TIME = 15,
    LOF_INT_IO_INPUT_FALL_TRANSITION_TIME = 16,
    // DQS settings of an I/O atom: the DQS clock period, its phase shift
    // and the delay-chain setting of the families without phase shift.
    LOF_INT_IO_DQS_PERIOD = 17,
    LOF_INT_IO_DQS_PHASE_SHIFT = 18,
    LOF_INT_IO_DQS_DELAY_SETTING = 19,
    // Settings of the I/O buffers of a one-pin test netlist: pre-emphasis,
    // differential output voltage, slew-rate control.
    LOF_INT_IO_BUFFER_PRE_EMPHASIS = 99,
    LOF_INT_IO_BUFFER_VOD = 100,
    LOF_INT_IO_BUFFER_SLEW_RATE = 285,
    // The QX record of an atom placed in a QX block (-1: none).
    LOF_INT_QX_RECORD = 191,
    // Counters of a PLL: feedback multiply (M), reference divide (N) and
    // output divide (C).
    LOF_INT_PLL_M_COUNTER = 301,
    LOF_INT_PLL_N_COUNTER = 302,
    LOF_INT_PLL_C_COUNTER = 303,
    // A LUTRAM cell's address width in bits.
    LOF_INT_LUTRAM_ADDRESS_WIDTH = 128,
    // A DSP block's configuration: its basic mode (8 is the complex chain
    // mode) and, in that mode, its position in the chain (mode sub-location).
    LOF_INT_MAC_BASIC_MODE = 410,
    LOF_INT_MAC_MODE_SUB_LOCATION = 411,
    LOF_INT_LC_CMU_M_COUNTER = 628,
    // The time-borrow amount of a register, in picoseconds.
    LOF_INT_TBORROW = 120,
    LOF_INT_DATA_COUNT = 634,
};
enum LOF_QWORD_DATA_ENUM : std::uint32_t { LOF_QWORD_DATA_COUNT = 1 };
enum LOF_STRING_DATA_ENUM : std::uint32_t {
    // A pad's pin name as the user knows it, and the instance name of the
    // other pad of its differential pair.
    LOF_STRING_IO_USER_PIN_NAME = 2,
    LOF_STRING_IO_COMPLEMENT_PAD = 3,
    // A transceiver atom's reconfiguration-settings file name.
    LOF_STRING_HSSI_RECONFIG_SETTINGS_FILE = 55,
    LOF_STRING_DATA_COUNT = 63
};
enum LOF_BOOL_DATA_ENUM : std::uint32_t {
    LOF_BOOL_LATCH = 5,
    LOF_BOOL_LOCAL_LINE_DELAY_CHAIN = 11,
    LOF_BOOL_BUS_HOLD = 40,
    LOF_BOOL_WEAK_PULL_UP = 41,
    LOF_BOOL_OPEN_DRAIN = 42,
    LOF_BOOL_IO_DQ = 43,
    LOF_BOOL_IO_DQS = 44,
    LOF_BOOL_IO_DIFFERENTIAL_POSITIVE = 45,
    LOF_BOOL_PCI_IO_ENABLED = 46,
    // Pad roles the I/O atom utility records: the negative pad of a
    // differential pair, a JTAG pin, a pin whose voltage follows its bank
    // (auto voltage), an nPERST pin.
    LOF_BOOL_IO_DIFFERENTIAL_NEGATIVE = 47,
    LOF_BOOL_IO_JTAG_PIN = 48,
    LOF_BOOL_IO_AUTO_VOLTAGE = 49,
    LOF_BOOL_IO_NPERST = 50,
    // A pin whose clock a PLL compensates, and a DQSn pin.
    LOF_BOOL_IO_PLL_COMPENSATED = 51,
    LOF_BOOL_IO_DQSN = 52,
    // User-set marks of delay-chain settings (the device's delay-chain table
    // names one per kind), 60 to 79.
    LOF_BOOL_DELAY_CHAIN_USER_SET_FIRST = 60,
    LOF_BOOL_DELAY_CHAIN_USER_SET_LAST = 79,
    // A register whose power-up value does not matter to the design.
    LOF_BOOL_POWER_UP_DONT_CARE = 239,
    LOF_BOOL_DATA_COUNT = 1388,
};
enum LOF_LUTMASK_DATA_ENUM : std::uint32_t { LOF_LUTMASK_DATA_COUNT = 4 };
enum LOF_TIME_DATA_ENUM : std::uint32_t {
    // The PLL delay chains (kinds 414-417) and output-counter phase shift
    // (kind 418) as times.
    LOF_TIME_FPLL_DELAY_CHAIN_FIRST = 150,
    LOF_TIME_PLL_PHASE_SHIFT = 154,
    LOF_TIME_DATA_COUNT = 190
};

enum LOF_ENUM_DATA_ENUM : std::uint32_t {
    // The kind of an I/O pin; 21, 22 and 43 are kinds that would need a
    // VREF pin of their own.
    LOF_ENUM_IO_PIN_KIND = 8,
    // Settings of the pads and buffers of a one-pin test netlist: I/O
    // standard, current strength, on-chip termination.
    LOF_ENUM_IO_BUFFER_STANDARD = 15,
    LOF_ENUM_IO_BUFFER_CURRENT_STRENGTH = 18,
    LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE = 19,
    // The minimum-pulse-width setting of a register (a MUV_PULSE_WIDTH_ENUM
    // value); with the time-borrow amount (LOF_UINT_TBORROW) it marks
    // registers that take clock skew.
    LOF_ENUM_PULSE_WIDTH = 72,
    // The clock delay-chain settings of a DSP block (three, each a
    // MUV_MAC_CLOCK_DELAY_CHAIN_ENUM value) and of a RAM block (two, each a
    // MUV_RAM_CLOCK_DELAY_CHAIN_ENUM value).
    LOF_ENUM_MAC_CLK_DELAY_CHAIN_0 = 74,
    LOF_ENUM_MAC_CLK_DELAY_CHAIN_1 = 75,
    LOF_ENUM_MAC_CLK_DELAY_CHAIN_2 = 76,
    LOF_ENUM_RAM_CLK_DELAY_CHAIN_0 = 80,
    LOF_ENUM_RAM_CLK_DELAY_CHAIN_1 = 81,
    LOF_ENUM_IO_RESERVED_TYPE = 100,
    LOF_ENUM_IO_VREF_TYPE = 101,
    LOF_ENUM_IO_STANDARD = 103,
    LOF_ENUM_IO_CURRENT_STRENGTH = 104,
    LOF_ENUM_IO_OCT_IMPEDANCE = 105,
    LOF_ENUM_IO_INPUT_OCT_IMPEDANCE = 106,
    LOF_ENUM_IO_OUTPUT_OCT_IMPEDANCE = 107,
    // The operand source of a DSP block's coefficient-select port B in the
    // 27x27 mode (0: a copy of port A).
    LOF_ENUM_OPERAND_SOURCE_MAX = 175,
    // The feedback-clock mode of a fractional PLL (2: LVDS).
    LOF_ENUM_PLL_FBCLK_MUX_1 = 199,
    LOF_ENUM_PM_CGB_MASTER_X1_DIV_M_SEL = 12584,
    LOF_ENUM_PM_CGB_MASTER_SER_MODE = 12585,
    // Settings of the calibrated-termination block (20235 to 20254) and of
    // its control logic (20255, 20256).
    LOF_ENUM_TERMINATION_FIRST = 20235,
    LOF_ENUM_TERMINATION_LAST = 20256,
    LOF_ENUM_CMU_FPLL_DSM_MODE = 20324,
    LOF_ENUM_LC_CMU_FB_SELECT = 20760,
    LOF_ENUM_LC_CMU_DSM_MODE = 20762,
    LOF_ENUM_LC_CMU_IQCLK_SEL = 20765,
    LOF_ENUM_DATA_COUNT = 24832,
};
enum LOF_BITVEC_DATA_ENUM : std::uint32_t { LOF_BITVEC_DATA_COUNT = 18342 };
enum LOF_FLAG_DATA_ENUM : std::uint32_t { LOF_FLAG_DATA_COUNT = 4 };
enum LOF_UINT_VEC_DATA_ENUM : std::uint32_t { LOF_UINT_VEC_DATA_COUNT = 10 };
enum LOF_INT_VEC_DATA_ENUM : std::uint32_t { LOF_INT_VEC_DATA_COUNT = 35 };
enum LOF_STRING_VEC_DATA_ENUM : std::uint32_t { LOF_STRING_VEC_DATA_COUNT = 1 };
enum LOF_FLAG_VEC_DATA_ENUM : std::uint32_t { LOF_FLAG_VEC_DATA_COUNT = 2 };
enum LOF_INT_2D_DATA_ENUM : std::uint32_t { LOF_INT_2D_DATA_COUNT = 1 };
// Atom-valued attributes.
enum LOF_NODE_DATA_ENUM : std::uint32_t {
    // The periphery atom that belongs with an I/O pad (its buffer partner).
    LOF_NODE_IO_PAD_COMPANION = 7,
    LOF_NODE_DATA_COUNT = 32,
};

// Whether an attribute is written to netlist files: every attribute of its
// kind's range that is not marked transient (lof_set_transient).
bool lof_is_uint_persistent(LOF_UINT_DATA_ENUM e);
bool lof_is_int_persistent(LOF_INT_DATA_ENUM e);
bool lof_is_qword_persistent(LOF_QWORD_DATA_ENUM e);
bool lof_is_string_persistent(LOF_STRING_DATA_ENUM e);
bool lof_is_bool_persistent(LOF_BOOL_DATA_ENUM e);
bool lof_is_lutmask_persistent(LOF_LUTMASK_DATA_ENUM e);
bool lof_is_time_persistent(LOF_TIME_DATA_ENUM e);
bool lof_is_enum_persistent(LOF_ENUM_DATA_ENUM e);
bool lof_is_bitvec_persistent(LOF_BITVEC_DATA_ENUM e);
bool lof_is_flag_persistent(LOF_FLAG_DATA_ENUM e);
bool lof_is_int_vec_persistent(LOF_INT_VEC_DATA_ENUM e);
bool lof_is_string_vec_persistent(LOF_STRING_VEC_DATA_ENUM e);
bool lof_is_flag_vec_persistent(LOF_FLAG_VEC_DATA_ENUM e);
bool lof_is_int_2d_persistent(LOF_INT_2D_DATA_ENUM e);

// What a written netlist file is for and what it holds.
enum LOF_KOJ_FILE_INTENDED_USE_ENUM : int {
    LOF_KOJ_FILE_USE_UNKNOWN = 0,
    LOF_KOJ_FILE_USE_DEBUG = 5,
};
enum LOF_KOJ_FILE_CONTENT_TYPE_ENUM : int {
    LOF_KOJ_FILE_CONTENT_UNKNOWN = 0,
    LOF_KOJ_FILE_CONTENT_ATOM_NETLIST = 4,
};
