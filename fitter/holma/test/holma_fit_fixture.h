#pragma once
// A compile for the fitter's entry points: the hub's fixture, with a Tcl
// interpreter standing for the compiler's (it says the fit is past its plan
// stage), shut down after each test whatever state the fitter was left in.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_main.h"
#include "kfm_btcl/btcl_interp.h"

#include <gtest/gtest.h>
#include <tcl.h>

class FIT_FIXTURE : public HUB_FIXTURE {
public:
    explicit FIT_FIXTURE(const HUB_SETUP& setup = HUB_SETUP()) : HUB_FIXTURE(setup), m_interp(Tcl_CreateInterp())
    {
        Tcl_Eval(m_interp, "proc fit_in_plan_stage {} { return 0 }");
        btcl_set_interpreter(m_interp);
    }
    ~FIT_FIXTURE() override
    {
        try {
            holma_shutdown_fitter();
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            ADD_FAILURE() << "shutdown: " << e.condition();
        }
        btcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
    }
    FIT_FIXTURE(const FIT_FIXTURE&) = delete;
    FIT_FIXTURE& operator=(const FIT_FIXTURE&) = delete;

private:
    Tcl_Interp* m_interp;
};
