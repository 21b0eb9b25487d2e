#pragma once
// Register packing: registers moved into the I/O, RAM and DSP blocks that
// can hold them, before placement.
#include "fitter/holma/holma_export.h"

class GANDE_ENV;

class HOLMA_EXPORT HOLMA_REGISTER_PACKER {
public:
    // True at once unless the switches "holma_enable_regpack" and
    // "holma_enable_all_prefit_ops" (both default on, read once) are on.
    // Needs a hub (internal error "env").
    static bool do_packing(GANDE_ENV* env);
};
