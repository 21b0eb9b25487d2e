#pragma once
// The primitive elements that a flattened netlist is made of, and the time
// shapes of its independent sources.
#include "vrl_werbo/werbo_types.h"

#include <memory>
#include <string>
#include <vector>

// A piecewise-linear curve: strictly increasing x, one y per x.
struct WERBO_PWL_TABLE {
    std::vector<double> x;
    std::vector<double> y;

    // Linear interpolation; constant beyond the ends; 0 for an empty table.
    double value_at(double at) const;
};

struct WERBO_WAVE {
    int shape = WERBO_WAVE_DC;
    double p[4] = {0.0, 0.0, 0.0, 0.0};
    std::shared_ptr<const WERBO_PWL_TABLE> table;

    double value_at(double t) const;
    // Times in (0, end) where the shape has a corner.
    void add_breakpoints(double end, std::vector<double>& out) const;
    // For a tanh shape: the window around its edge and the largest step
    // that resolves it; false for other shapes or a flat tanh.
    bool edge_window(double& from, double& to, double& max_step) const;
    double largest_level() const;
};

struct WERBO_ELEMENT {
    int type = WERBO_DEVICE_INVALID;
    std::string name;           // may be empty
    int node[4] = {-1, -1, -1, -1};  // netlist node indices, 0 is ground
    double value[4] = {0.0, 0.0, 0.0, 0.0};
    WERBO_WAVE wave;            // sources only
    int power_group = 0;
    bool require_current = false;
    int instance = -1;          // sub-circuit instance it came from, -1 for none
};

// Terminal and value counts of a primitive element type (0 for unknown ones).
int werbo_element_terminal_count(int type);
int werbo_element_value_count(int type);
const char* werbo_device_type_name(int type);
