// Entry points of the demo package library, as Tcl's load expects them, and
// its static registration for a program linked with it.
#include "btcl_demo_package.h"

#include "kfm_btcl/btcl.h"

#include <exception>

namespace {

const char* const BTCL_DEMO_INIT_PACKAGE = "::veltrim::btcldemo";

const bool s_static_registration = [] {
    if (!btcl_is_dynamically_loading()) Tcl_StaticPackage(nullptr, "Btcldemo", Btcldemo_Init, nullptr);
    return true;
}();

int report_init_failure(Tcl_Interp* interp, const char* what)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(what, -1));
    return TCL_ERROR;
}

} // namespace

extern "C" int Btcldemo_Init(Tcl_Interp* interp)
{
    btcl_set_interpreter(interp);
    try {
        return btcl_demo_register_tcl(BTCL_DEMO_INIT_PACKAGE);
    } catch (const std::exception& error) {
        return report_init_failure(interp, error.what());
    }
}

extern "C" int Btcldemo_Unload(Tcl_Interp* interp, int)
{
    try {
        btcl_demo_unregister_tcl(BTCL_DEMO_INIT_PACKAGE);
        btcl_set_interpreter(nullptr);
        return TCL_OK;
    } catch (const std::exception& error) {
        return report_init_failure(interp, error.what());
    }
}
