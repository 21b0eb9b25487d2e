#pragma once
// A compile for the fitter's entry points: the hub's fixture, with a Tcl
// interpreter standing for the compiler's (it says the fit is past its plan
// stage), shut down after each test whatever state the fitter was left in.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_main.h"

#include <gtest/gtest.h>

class FIT_FIXTURE : public HUB_FIXTURE {
public:
    using HUB_FIXTURE::HUB_FIXTURE;
    ~FIT_FIXTURE() override
    {
        try {
            holma_shutdown_fitter();
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            ADD_FAILURE() << "shutdown: " << e.condition();
        }
    }

private:
    PLAN_STAGE_TCL m_tcl{"0"};
};
