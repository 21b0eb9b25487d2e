#pragma once
// Whole-design I/O steps that callers outside the library run without
// holding an I/O module. Each builds the operation it needs, runs it and
// destroys it before returning.
#include "periph/pex/pex_export.h"

class CMP_FACADE;
class KRB_CHIP_DB_ENTRY;
class ZUD_DESIGN;
class ZUD_DEVICE;

namespace PEX {
// Writes an unused-pad configuration into the compiled chip's entry for
// every unbonded pad: 2 for pad property 112, else 1 for 111, else 3 for
// 113; a pad with none of them, or bonded, is left alone.
PEX_EXPORT void pex_config_unbonded_pads();
// Lets the owning I/O module check each I/O cluster cell of the design. A
// cluster that no I/O module of this library owns is an internal error
// unless the switch ziq_allow_io_cluster_with_no_pad is on.
PEX_EXPORT void final_io_check(ZUD_DESIGN* design);
// The current-strength translation over the whole netlist.
PEX_EXPORT bool translate_current_strengths(bool is_final);
// The I/O rules report: the rules table, matrix and summary.
PEX_EXPORT void report_io_rules();
// The chip voltage pass; true when every step succeeded.
PEX_EXPORT bool update_chip_voltage(CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip, ZUD_DESIGN* design,
                                    ZUD_DEVICE* device);
} // namespace PEX
