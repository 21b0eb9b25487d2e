#pragma once
// Symbols of periph_pex that other libraries and the host may call.
#define PEX_EXPORT __attribute__((visibility("default")))
