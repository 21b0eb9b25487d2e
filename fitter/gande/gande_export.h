#pragma once
// Symbols of fitter_gande that other libraries and the host may call.
#define GANDE_EXPORT __attribute__((visibility("default")))
