#pragma once
// The change-order (ECO) facade of a compile: whether the compile applies
// engineering changes to the previous fit, and whether it then skips
// placement and routing. The hub makes one and deletes it with itself.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;

class GANDE_EXPORT GANDE_ECO {
public:
    explicit GANDE_ECO(GANDE_ENV* env);
    virtual ~GANDE_ECO();
    GANDE_ECO(const GANDE_ECO&) = delete;
    GANDE_ECO& operator=(const GANDE_ECO&) = delete;

    // The compiler facade reports a change-order compile.
    bool is_eco_compile() const { return m_is_eco_compile; }
    // A change-order compile that skips placement and routing: the switch
    // "eco_force_vpr" (read once per process) says no, else the switch
    // "eco_skip_vpr" (read with it) says yes. Not a change-order compile:
    // false.
    bool eco_skip_vpr() const;
    // A change-order compile is running (and its family supports it).
    bool running_eco_is_valid() const { return m_is_eco_compile; }
    // Checks what a change-order fit needs before it runs; outside a
    // running change-order compile the internal error
    // "running_eco_is_valid()". The PLL re-computation is not here yet:
    // nothing can fail, so the answer is true.
    bool eco_preparation();

private:
    GANDE_ENV* m_env;
    bool m_is_eco_compile = false;
};
