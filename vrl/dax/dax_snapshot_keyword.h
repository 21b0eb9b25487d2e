#pragma once
// The keywords of design snapshot files and their codes: every key is
// looked up once and the code steers the reader. A text outside the table
// has code 0 (the empty text).
#include "vrl/dax/dax_export.h"

#include <string>
#include <string_view>

enum DAX_SNAPSHOT_KEYWORD : int {
    DAX_KW_NONE = 0,
    DAX_KW_ATOMS,
    DAX_KW_BITVEC,
    DAX_KW_BLC_NETWORK,
    DAX_KW_CHILDREN,
    DAX_KW_CLOCK_DATA_REGISTERS,
    DAX_KW_CLOCK_DATA_UNREGISTERS,
    DAX_KW_CRF_NETWORK,
    DAX_KW_CUSTOM,
    DAX_KW_WAPL_CHIP,
    DAX_KW_DEVELEM,
    DAX_KW_FCD_NETWORK,
    DAX_KW_ID,
    DAX_KW_INDEX,
    DAX_KW_INVERTED,
    DAX_KW_INVOKE_MODE,
    DAX_KW_IOTYPE,
    DAX_KW_ITERMS,
    DAX_KW_LAYER_ID,
    DAX_KW_NAME,
    DAX_KW_ORIGINAL_ATOM_ID,
    DAX_KW_OTERMS,
    DAX_KW_PART,
    DAX_KW_PORTS_TIMING,
    DAX_KW_PORTS_TOPLEVEL,
    DAX_KW_POWER_SUPPLY_VOLTAGES,
    DAX_KW_REGISTERS,
    DAX_KW_RETIMER_MODE,
    DAX_KW_RPI,
    DAX_KW_SOURCE_ATOM,
    DAX_KW_SOURCE_INDEX,
    DAX_KW_SOURCE_TYPE,
    DAX_KW_SOURCE_USAGE,
    DAX_KW_STORE_POWER_INFO,
    DAX_KW_TEMPERATURE,
    DAX_KW_TILES,
    DAX_KW_TIMING_MODEL,
    DAX_KW_TYPE,
    DAX_KW_J4H4_X,
    DAX_KW_J4H4_Y,
    DAX_KW_J4H4_Z,
    DAX_KW_UNREGISTERS,
    DAX_KW_USAGE,
    DAX_KW_USE_GOU_SET,
    DAX_KW_VOLTAGE,
    DAX_KW_WEDGE,
    DAX_KW_X,
    DAX_KW_Y,
    DAX_KW_Z,
    DAX_KW_COUNT
};

DAX_EXPORT DAX_SNAPSHOT_KEYWORD dax_snapshot_keyword_code(std::string_view text);
DAX_EXPORT const std::string& dax_snapshot_keyword_text(DAX_SNAPSHOT_KEYWORD code);
