#pragma once
// What the core/periphery routing search asks about routing nodes: whether a
// node may be used, its weight, the delay of a step, whether it is a
// suitable core register location, and the run's bounds and switches. The
// search knows nothing of devices, timing or atoms beyond these questions.
#include "fitter/gande/gande_export.h"

#include <utility>

// A routing element as the solver describes it.
struct GANDE_C2P_ELEMENT_DESC {
    int element_type = -1; // DEV_ELEMENT_ENUM
    int x = -1;
    int y = -1;
    int z = -1;
    int index = -1;
    int length = 0;
    int metal_layer = 0;
    int direction = 0;
};

// A step delay: (max, min).
using GANDE_C2P_DELAY = std::pair<float, float>;

class GANDE_EXPORT GANDE_C2P_SOLVER_IFACE {
public:
    virtual ~GANDE_C2P_SOLVER_IFACE() = default;
    virtual bool is_usable(int node) = 0;
    virtual bool is_used(int node) = 0;
    virtual void set_used(int node) = 0;
    virtual int get_weight(int node) = 0;
    virtual bool is_suitable_target(int node) = 0;
    virtual int get_min_weight() = 0;
    virtual int get_max_weight() = 0;
    virtual double get_max_delay() = 0;
    virtual double get_min_delay() = 0;
    // The stored (min, max) wire pair of the edge from FROM's element to
    // TO_ELEMENT; (0, 0) when there is none.
    virtual std::pair<float, float> get_wire_delay(int from, unsigned to_element) = 0;
    // Entering TO from FROM: TO's cell delay plus the wire; FROM -1 means no
    // wire.
    virtual GANDE_C2P_DELAY get_delay_into(int from, int to) = 0;
    // Leaving FROM into TO: FROM's cell delay plus the wire.
    virtual GANDE_C2P_DELAY get_delay_out_of(int from, int to) = 0;
    virtual int get_element_timing(const GANDE_C2P_ELEMENT_DESC& desc, int which) = 0;
    virtual GANDE_C2P_DELAY get_port_delay(const GANDE_C2P_ELEMENT_DESC& desc) = 0;
    virtual GANDE_C2P_DELAY get_register_delay() = 0;
    virtual int get_element_int_data(int element_type) = 0;
    virtual unsigned get_route_element_id(const GANDE_C2P_ELEMENT_DESC& desc) = 0;
    // Records that NODE was reached from VALUE_ID (-1: NODE is a source).
    virtual void add_root_sources(int node, int value_id) = 0;
    virtual bool is_p2c() = 0;
    virtual float get_hold_scaling_ratio() = 0;
    virtual bool use_weights() = 0;
    virtual bool commit_partial_solution() = 0;
};
