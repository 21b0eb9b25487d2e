#pragma once
// The framework's names of device element kinds, both ways. Buffers have
// names of their own ("IO_INPUT_BUFFER", "IO_OUTPUT_BUFFER"); every other
// kind is named by the device library's debug name ("IO_PAD", "IO_BANK").
#include "periph_zud/zud_symbol.h"
#include "vlg_dev/dev_enums.h"

class JOV_TRANSLATOR {
public:
    // NULL_VALUE for an invalid kind.
    static ZUD_SYMBOL get(DEV_ELEMENT_ENUM element);
    // The kind a symbol names; false (element left alone) for a symbol that
    // names none.
    static bool get(ZUD_SYMBOL symbol, DEV_ELEMENT_ENUM& element);
};
