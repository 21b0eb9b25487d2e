#include "fitter_boxal/boxal_location_constraint.h"

namespace {

struct FITTER_ENVIRONMENT {
    int flow = 0;
    CMP_FACADE* cmp = nullptr;
    BOXAL_BURIN_REGION_LIST* regions = nullptr;
    BOXAL_INTERFACE* fitter = nullptr;
};

FITTER_ENVIRONMENT& environment()
{
    static FITTER_ENVIRONMENT env;
    return env;
}

} // namespace

void BOXAL_LOCATION_CONSTRAINT::set_fitter_environment(int flow, CMP_FACADE* cmp, BOXAL_BURIN_REGION_LIST* regions,
                                                       BOXAL_INTERFACE* fitter)
{
    environment() = FITTER_ENVIRONMENT{flow, cmp, regions, fitter};
}

int BOXAL_LOCATION_CONSTRAINT::get_fitter_flow()
{
    return environment().flow;
}

CMP_FACADE* BOXAL_LOCATION_CONSTRAINT::get_cmp()
{
    return environment().cmp;
}

BOXAL_BURIN_REGION_LIST* BOXAL_LOCATION_CONSTRAINT::get_region_list()
{
    return environment().regions;
}

BOXAL_INTERFACE* BOXAL_LOCATION_CONSTRAINT::get_fitter_interface()
{
    return environment().fitter;
}
