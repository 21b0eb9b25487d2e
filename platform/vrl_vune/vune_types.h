#pragma once
// Small value types of the circuit simulator: load modes, pi models, delay
// and slew pairs, and the per-run profile.
#include <cstdint>

// How a switch on the wire loads it.
enum VUNE_DRIVER_MODE : int {
    VUNE_DRIVER_MODE_DRIVER = 0, // the switch that drives the wire
    VUNE_DRIVER_MODE_OFF = 1,    // a fan-out the route does not use
    VUNE_DRIVER_MODE_ON = 2,     // a fan-out the route uses
    VUNE_DRIVER_MODE_PARA = 3,   // off, but one configuration bit is set
};
inline constexpr int VUNE_NUM_DRIVER_MODES = 4;

// A reduced load: the capacitance at the driver, the resistance behind it
// and the capacitance beyond the resistance.
struct VUNE_PI_MODEL {
    double c_near = 0.0; // farads
    double r = 0.0;      // ohms
    double c_far = 0.0;  // farads
    double total_cap() const { return c_near + c_far; }
};

// The pi models of the rising and the falling output.
struct VUNE_PI_MODEL_PAIR {
    VUNE_PI_MODEL rise;
    VUNE_PI_MODEL fall;
};

struct VUNE_DELAY_SLEW {
    double delay = 0.0; // seconds
    double slew = 0.0;  // seconds
};

// Work of the simulations that a caller wants counted.
struct VUNE_PROFILER_STATS {
    std::int64_t simulations = 0;
    std::int64_t time_steps = 0;
    // Counts of the last simulation, read by the annotation profiler.
    std::int32_t m_num_dc_iterations = 0;
    std::int32_t m_num_tran_iterations = 0;
    std::int32_t m_num_time_steps = 0;
    std::int32_t m_num_rejected_time_steps = 0;
};
