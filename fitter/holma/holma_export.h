#pragma once
// Symbols of fitter_holma that other libraries and the host may call.
#define HOLMA_EXPORT __attribute__((visibility("default")))
