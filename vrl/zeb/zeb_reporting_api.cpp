/*
 * Passes each reporting call on to the static method of the same name in ZEB_REPORTING_API_BODY,
 * with arguments and results unchanged. It keeps no state and checks nothing itself, so null
 * handling and errors are settled in the body, and exceptions from there reach the caller.
 */
#include "vrl/h/zeb_reporting_api.h"

#include "vrl/zeb/zeb_reporting_api_body.h"

void ZEB_REPORTING_API::add_corner(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner,
                                   DEV_SPEED_ENUM speed)
{
    ZEB_REPORTING_API_BODY::add_corner(timing_model, timing_corner, speed);
}

KUB_OBJECT* ZEB_REPORTING_API::allocate_and_generate_advanced_io_timing_report(CMP_FACADE* facade)
{
    return ZEB_REPORTING_API_BODY::allocate_and_generate_advanced_io_timing_report(facade);
}

bool ZEB_REPORTING_API::has_specified_board_trace_model(const KRB_ATOM_NODE* atom)
{
    return ZEB_REPORTING_API_BODY::has_specified_board_trace_model(atom);
}

bool ZEB_REPORTING_API::report_for_pin(KRB_ATOM_NODE* atom) { return ZEB_REPORTING_API_BODY::report_for_pin(atom); }

void ZEB_REPORTING_API::unload_manager(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner)
{
    ZEB_REPORTING_API_BODY::unload_manager(timing_model, timing_corner);
}
