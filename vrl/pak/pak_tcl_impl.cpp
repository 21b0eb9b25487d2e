#include "vrl/pak/pak_tcl_impl.h"

#include "kfm_btcl/btcl.h"

#include <exception>

namespace {

const char* const PACKAGE = "::veltrim::pak";
const char* const VERSION = "1.0";

// The package's commands; the table ends with an entry without a name.
const BTCL_CALLBACK s_commands[] = {
    BTCL_CALLBACK(nullptr),
};

const bool s_static_registration = [] {
    if (!btcl_is_dynamically_loading()) Tcl_StaticPackage(nullptr, "Oracle", Oracle_Init, nullptr);
    return true;
}();

} // namespace

int pak_register_tcl(Tcl_Interp* interp)
{
    btcl_begin_package_setup(PACKAGE, VERSION, nullptr, nullptr, false);
    btcl_register_callbacks(s_commands);
    btcl_end_package_setup();
    return Tcl_PkgProvideEx(interp, PACKAGE, VERSION, nullptr);
}

extern "C" int Oracle_Init(Tcl_Interp* interp)
{
    btcl_set_interpreter(interp);
    try {
        return pak_register_tcl(interp);
    } catch (const std::exception& error) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(error.what(), -1));
        return TCL_ERROR;
    }
}
