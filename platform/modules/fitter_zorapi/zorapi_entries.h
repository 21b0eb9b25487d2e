#pragma once
// The fit API module "fitter_zorapi": places and routes the design of a
// fitter hub through the fitter main library's placer facade. Callers load
// it by name and reach it through three entries:
//   "zorapi_gande_factory"  makes the fit API object for a hub (null for a
//                           null hub); the object is the module's last made
//   "zorapi_run_vpr"        places, routes and finalises the design of the
//                           last made object; false without one, without a
//                           placer facade or when the facade fails
//   "zorapi_delete_zorapi"  deletes an object made by the factory
//   "zorapi_count_fit_apis" the number of objects made and not yet deleted
//                           (for tests)
class GANDE_ENV;
struct ZORAPI_FIT_API;

using ZORAPI_GANDE_FACTORY_FN = ZORAPI_FIT_API* (*)(GANDE_ENV*);
using ZORAPI_RUN_VPR_FN = bool (*)();
using ZORAPI_DELETE_ZORAPI_FN = void (*)(ZORAPI_FIT_API*);
using ZORAPI_COUNT_FIT_APIS_FN = int (*)();
