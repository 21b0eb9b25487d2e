#pragma once
// Port types of atom terminals. Input and output terminals have separate
// numberings; the values below are the ones the tools name. Any value below
// the maximum is a valid port type; the maximum itself means "none".
#include <optional>
#include <string>
#include <string_view>

enum DB_INPUT_PORT_TYPE : int {
    DB_CARRY_IN = 2,
    DB_ACLR = 6,
    DB_CLK = 7,
    DB_ENA = 8,
    DB_BUFFER_IN = 9,
    DB_DATA = 10,
    DB_NDATA = 11,
    DB_DATA_A = 12,
    DB_DATA_B = 13,
    DB_DATA_C = 14,
    DB_DATA_D = 15,
    DB_DATA_E = 16,
    DB_DATA_F = 17,
    DB_DATA_G = 18,
    DB_DATA_H = 19,
    DB_DATA_IN = 20,
    DB_OUTPUT_ENABLE = 22,
    DB_PAD_IN = 25,
    DB_SCLR = 30,
    DB_SYNCH_DATA = 32,
    DB_CLOCK0 = 35,
    DB_PORT_A_DATA_IN = 83,
    DB_PORT_A_ADDRESS = 109,
    DB_INVERTA = 169,
    DB_TERMINATION_CONTROL = 392,
    DB_DATA_BY = 411,
    DB_PAD_BOUNDARY_IN = 3649,
    DB_PLL_REFCLK = 10605,
    DB_MAX_INPUT_PORT_TYPE = 27938,
};

enum DB_OUTPUT_PORT_TYPE : int {
    DB_CARRY_OUT = 0,
    DB_PORT_OUT = 3,
    DB_SUMOUT = 8,
    DB_COMB_OUT = 9,
    DB_REG_OUT = 10,
    DB_PLL_CLK_OUT = 37,
    DB_PORT_A_DATA_OUT = 41,
    DB_PORT_B_DATA_OUT = 42,
    DB_BUFFER_OUT = 114,
    DB_BUFFER_OUT_BAR = 115,
    DB_PAD_OUT = 116,
    DB_PAD_BOUNDARY_OUT = 4821,
    DB_OPORT_TX_IQTXRXCLK_OUT = 17789,
    DB_MAX_OUTPUT_PORT_TYPE = 31236,
};

// Names of port types: the enumerator's name for the named ones,
// "DB_INPUT_PORT_<n>" / "DB_OUTPUT_PORT_<n>" for the others.
std::string krb_input_port_type_name(int type);
std::string krb_output_port_type_name(int type);
// A name as above, or a decimal number below the maximum. Nothing otherwise.
std::optional<DB_INPUT_PORT_TYPE> krb_input_port_type_by_name(std::string_view name);
std::optional<DB_OUTPUT_PORT_TYPE> krb_output_port_type_by_name(std::string_view name);

// The name of a port type as an interned symbol (kfm_blix namespaces
// "DB_INPUT_PORT_TYPE" and "DB_OUTPUT_PORT_TYPE"): "DB_IPORT_" or "DB_OPORT_"
// followed by the type's name without "DB_" ("DB_DATA_A" is the symbol
// "DB_IPORT_DATA_A"); a name that already has the prefix keeps it.
std::string krb_input_port_symbol_name(int type);
std::string krb_output_port_symbol_name(int type);
// The port type of a symbol name; nothing when it names none.
std::optional<DB_INPUT_PORT_TYPE> krb_input_port_type_by_symbol_name(std::string_view name);
std::optional<DB_OUTPUT_PORT_TYPE> krb_output_port_type_by_symbol_name(std::string_view name);

// The name tables indexed like arrays: DB_INPUT_PORT_TYPE_STRING[type].
// The texts stay valid for the life of the process.
struct KRB_PORT_TYPE_STRING_TABLE {
    bool is_input;
    const char* operator[](int type) const;
};
extern const KRB_PORT_TYPE_STRING_TABLE DB_INPUT_PORT_TYPE_STRING;
extern const KRB_PORT_TYPE_STRING_TABLE DB_OUTPUT_PORT_TYPE_STRING;
