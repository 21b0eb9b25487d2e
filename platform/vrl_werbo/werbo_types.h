#pragma once
// Codes and small enumerations shared by the circuit engine's classes.

// Result of every analysis of WERBO_WAVSIM_SIMULATOR.
enum t_werbo_error_code {
    WERBO_OK = 0,
    WERBO_SINGULAR_MATRIX = 1,
    WERBO_NODE_VOLTAGE_OUT_OF_RANGE = 2,
    WERBO_TIMESTEP_TOO_SMALL = 3,
    WERBO_DC_FAILURE = 4,
};

// Every element belongs to one power group; WERBO_MEASURE_POWER reports the
// power dissipated per group. Group 0 holds the die and package, group 1 the
// board. Calls take the group as a plain int.
enum WERBO_DEVICE_POWER_GROUP_ENUM {
    WERBO_POWER_GROUP_DIE = 0,
    WERBO_POWER_GROUP_BOARD = 1,
};
constexpr int WERBO_NUMBER_OF_POWER_GROUPS = 2;

// Integration method of a transient run (the simulate call takes an int).
enum WERBO_SIMULATION_METHOD_ENUM {
    WERBO_METHOD_TRAPEZOIDAL = 0,
    WERBO_METHOD_GEAR2 = 1,
    WERBO_METHOD_BACKWARD_EULER = 2,
};

// Edge code of a level crossing: 0 accepts a crossing in either direction.
enum WERBO_EDGE_ENUM {
    WERBO_EDGE_EITHER = 0,
    WERBO_EDGE_FALL = 1,
    WERBO_EDGE_RISE = 2,
};

// Device types of sub-circuit devices (WERBO_WAVSIM_DEVICE) and of the
// primitive elements of a netlist.
enum WERBO_DEVICE_TYPE_ENUM {
    WERBO_DEVICE_INVALID = 0,
    WERBO_DEVICE_VOLTAGE_SOURCE = 1,
    WERBO_DEVICE_RESISTOR = 2,
    WERBO_DEVICE_CAPACITOR = 3,
    WERBO_DEVICE_INDUCTOR = 4,
    WERBO_DEVICE_CURRENT_SOURCE = 5,
    WERBO_DEVICE_VCVS = 6,          // V(o+,o-) = gain * V(c+,c-)
    WERBO_DEVICE_VCCS = 7,          // I(o+ -> o-) = gm * V(c+,c-)
    WERBO_DEVICE_TANH_VCCS = 8,     // I = a + d * tanh(b * (V(c+,c-) - c))
    WERBO_DEVICE_PRODUCT_VCCS = 9,  // I = k * V(c+,c-) * V(o+,o-)
    WERBO_DEVICE_SWITCH = 10,       // I(d -> s) = g(V(g,ref)) * V(d,s)
    WERBO_DEVICE_SUBCIRCUIT = 11,   // nested instance (sub-circuit devices only)
    WERBO_DEVICE_TRANSMISSION_LINE = 15,
};

// Time shape of an independent source.
enum WERBO_WAVE_SHAPE_ENUM {
    WERBO_WAVE_DC = 0,    // p0
    WERBO_WAVE_TANH = 1,  // p0 + p3 * tanh(p1 * (t - p2))
    WERBO_WAVE_RAMP = 2,  // p0 until p2, linear to p1 over p3 seconds, then p1
    WERBO_WAVE_PWL = 3,   // piecewise-linear table, constant outside it
};
