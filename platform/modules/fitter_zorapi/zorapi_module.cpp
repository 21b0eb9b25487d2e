/*
 * Keeps one current fit object in file-wide state: the factory sets it, a run needs it, and
 * deleting it makes runs answer false until another is made.
 */
#include "modules/fitter_zorapi/zorapi_entries.h"

#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_vpr_facade.h"

struct ZORAPI_FIT_API {
    // Not owned: deleting the object leaves it alone.
    GANDE_ENV* env;
};

namespace {

ZORAPI_FIT_API* s_last_made = nullptr;
int s_live = 0;

} // namespace

#define ZORAPI_ENTRY extern "C" __attribute__((visibility("default")))

ZORAPI_ENTRY ZORAPI_FIT_API* zorapi_gande_factory(GANDE_ENV* env)
{
    if (env == nullptr) return nullptr;
    s_last_made = new ZORAPI_FIT_API{env};
    ++s_live;
    return s_last_made;
}

ZORAPI_ENTRY bool zorapi_run_vpr()
{
    BOXAL_VPR_FACADE* vpr = BOXAL_ENV::get_vpr_facade();
    if (s_last_made == nullptr || vpr == nullptr) return false;
    vpr->begin_stage(BOXAL_VPR_FACADE::STAGE_PLACE);
    const bool ok = vpr->place_route_and_finalize();
    // Reached when the facade answers false too, so the stage is still ended.
    vpr->end_stage(BOXAL_VPR_FACADE::STAGE_PLACE);
    return ok;
}

ZORAPI_ENTRY void zorapi_delete_zorapi(ZORAPI_FIT_API* api)
{
    // Deleting an older object keeps the newest current.
    if (api == s_last_made) s_last_made = nullptr;
    if (api != nullptr) --s_live;
    delete api;
}

ZORAPI_ENTRY int zorapi_count_fit_apis() { return s_live; }
