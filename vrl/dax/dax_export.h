#pragma once
// Symbols of vrl_dax that other libraries and the host may call.
#define DAX_EXPORT __attribute__((visibility("default")))
