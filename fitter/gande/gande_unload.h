#pragma once
// Frees device and mapping data around three flow stages and brings back
// what is needed afterwards: before the placer (configuration-bit chips of
// layer 1 and above, the port maps, which wait in the temporary model, and
// the partitions' mapping and atom-to-cell models), before the router (the
// models) and before finalisation (the atom-to-cell models). The switches
// "gande_unload_*" choose what is done (gande_config.h); with the master
// switch off, or for the internal family codes 15 and 47, nothing is.
#include "fitter/gande/gande_export.h"

enum GANDE_UNLOAD_STAGE : int {
    GANDE_UNLOAD_PLACER = 0,
    GANDE_UNLOAD_ROUTER = 1,
    GANDE_UNLOAD_FINALIZE = 2,
};

class GANDE_EXPORT GANDE_UNLOAD {
public:
    // Unloading a stage twice, reloading one that was not unloaded, or an
    // unknown stage is an internal error.
    static void unload_device_data(GANDE_UNLOAD_STAGE stage);
    static void reload_device_data(GANDE_UNLOAD_STAGE stage);
    // Whether the stage's data is unloaded now.
    static bool is_unloaded(GANDE_UNLOAD_STAGE stage);
    // Every stage back to loaded; tests only.
    static void reset_for_test();
};

// Unloads for its stage while it lives.
class GANDE_EXPORT GANDE_UNLOAD_WRAPPER {
public:
    explicit GANDE_UNLOAD_WRAPPER(GANDE_UNLOAD_STAGE stage);
    // Reloads. A destructor does not throw: a reload that fails (someone
    // reloaded the stage by hand meanwhile) leaves its internal error as a
    // debug line.
    ~GANDE_UNLOAD_WRAPPER();
    GANDE_UNLOAD_WRAPPER(const GANDE_UNLOAD_WRAPPER&) = delete;
    GANDE_UNLOAD_WRAPPER& operator=(const GANDE_UNLOAD_WRAPPER&) = delete;

private:
    GANDE_UNLOAD_STAGE m_stage;
};
