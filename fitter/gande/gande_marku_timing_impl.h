#pragma once
// The timing services the periphery flow asks of the fitter: it prepares
// the timing facade (or, without one, runs the port-map prefit pass) and
// says whether timing reflects the netlist.
#include "periph_marku/marku_interfaces.h"

class GANDE_ENV;

class GANDE_MARKU_TIMING_IMPL : public MARKU_TIMING {
public:
    explicit GANDE_MARKU_TIMING_IMPL(GANDE_ENV* env) : m_env(env) {}
    ~GANDE_MARKU_TIMING_IMPL() override = default;
    // With the timing facade on: a facade for the slow model made or
    // refreshed after synthesis, with post-map routing as asked. Else, on
    // request, the port-map prefit pass.
    void prepare_timing(bool force_post_map_routing, bool run_prefit) override;
    bool timing_reflects_netlist() override;

private:
    GANDE_ENV* m_env;
};
