#pragma once
// Symbols of vrl_zeb that other libraries and the host may call.
#define ZEB_EXPORT __attribute__((visibility("default")))
