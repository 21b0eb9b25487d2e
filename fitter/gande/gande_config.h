#pragma once
// Settings of this library that are fixed when it is loaded: the switches
// read once from the configuration, and constant tables. Changing the ini
// file or overriding a switch afterwards has no effect on them.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <vector>

class GANDE_EXPORT GANDE_CONFIG {
public:
    // Unloading of device data around the flow stages.
    static bool unload_r9w_models();               // "gande_unload_r9w_models", on
    static bool unload_device_data();              // "gande_unload_device_data", on: master switch
    static bool unload_device_data_debug();        // "gande_unload_device_data_debug", off
    static bool unload_device_data_for_finalize(); // "gande_unload_device_data_for_finalize", on
    static bool unload_device_data_for_router();   // "gande_unload_device_data_for_router", on
    static bool unload_j4h4_mapping_model();       // "gande_unload_j4h4_mapping_model", on

    // Periphery: fast cell delays of delay chains and I/O PLL compensation.
    static bool gou_cell_delay_debug_msg();  // "gande_gou_cell_delay_debug_msg", off
    static bool iopll_use_gou_cell_delays(); // "gande_iopll_use_gou_cell_delays", on

    // Wire-delay guard bands of the periphery-to-core solver as fractions: the
    // percentage switch divided by 100 (default 5, so 0.05). Wire delays are
    // scaled by 1 + max for the upper bound and by 1 - min for the lower.
    static float p2c_wire_delay_guardband_max(); // "p2c_solver_wire_delay_guardband_max_percentage"
    static float p2c_wire_delay_guardband_min(); // "p2c_solver_wire_delay_guardband_min_percentage"

    // Programming-file ids that a partial-reconfiguration partition netlist may
    // not carry: 0x6A6A6A6A, 0 and 0xFFFFFFFF.
    static const std::vector<std::uint32_t>& illegal_pr_pof_ids();

    // A switch read on its first use and kept for the rest of the process.
    static bool once(const char* key, bool default_value);

    // Reads the switches again from the configuration as it is now, and
    // forgets the switches kept by once(). For tests only: the product reads
    // them once.
    static void reload_for_test();
};
