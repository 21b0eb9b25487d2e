#pragma once
// Symbols of vrl_pak that other libraries and the host may call.
#define PAK_EXPORT __attribute__((visibility("default")))
