#pragma once
// The placer library's clock-gate fan-out rewirer, working on the hub.
#include "fitter/holma/holma_export.h"
#include "fitter_boxal/boxal_utilities.h"

class GANDE_ENV;

class HOLMA_EXPORT HOLMA_CLKGATE_FANOUT_REWIRER : public BOXAL_CLKGATE_FANOUT_REWIRER {
public:
    explicit HOLMA_CLKGATE_FANOUT_REWIRER(GANDE_ENV* env) : m_env(env) {}
    ~HOLMA_CLKGATE_FANOUT_REWIRER() override;
    // Copies the hub pointer.
    HOLMA_CLKGATE_FANOUT_REWIRER(const HOLMA_CLKGATE_FANOUT_REWIRER& other);
    HOLMA_CLKGATE_FANOUT_REWIRER& operator=(const HOLMA_CLKGATE_FANOUT_REWIRER& other);

    GANDE_ENV* get_env() const { return m_env; }

private:
    GANDE_ENV* m_env;
};
