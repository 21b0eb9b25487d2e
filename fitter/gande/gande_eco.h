#pragma once
// The change-order (ECO) facade of a compile: whether the compile applies
// engineering changes to the previous fit, whether it then skips placement
// and routing, and the PLL check before the fit. The hub makes one and
// deletes it with itself; every call goes to GANDE_ECO_IMPL.
#include "fitter/gande/gande_export.h"

#include <memory>

class GANDE_ENV;
class GANDE_ECO_IMPL;

class GANDE_EXPORT GANDE_ECO {
public:
    explicit GANDE_ECO(GANDE_ENV* env);
    virtual ~GANDE_ECO();
    GANDE_ECO(const GANDE_ECO&) = delete;
    GANDE_ECO& operator=(const GANDE_ECO&) = delete;

    bool eco_preparation();
    // A change-order compile that skips placement and routing: the switch
    // "eco_force_vpr" (read once per process) says no, else the switch
    // "eco_skip_vpr" (read with it) says yes, else the netlist's mark.
    // Not a change-order compile: false.
    bool eco_skip_vpr() const;
    bool is_debug_msg() const;
    bool is_device_family_supported() const;
    // The compile facade reports a change-order compile and the family
    // supports them.
    bool is_eco_compile() const;
    bool is_eco_initial_check_ok() const;
    bool is_eco_routing_modification_allowed() const;
    bool post_vpr_eco_checks();
    bool running_eco_is_valid() const;
    bool continue_processing_ecos() const;

private:
    std::unique_ptr<GANDE_ECO_IMPL> m_impl;
};
