// The Tcl package "::veltrim::holma" 1.0: single netlist operations on the
// running fit's hub, outside the stage order.
#include "fitter/holma/holma_main.h"
#include "fitter/holma/holma_tcl_args_auto.h"

#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_mac_sign_extension.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_lumo/lumo_ram_usage.h"
#include "fitter_lumo/lumo_util.h"
#include "fitter_vosk/vosk_netlist_ops.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_btcl/btcl.h"
#include "kfm_gen/gen_process.h"

#include <exception>

namespace {

const char* const TCL_SOURCE = "fitter/holma/holma_tcl";
const char* const HOLMA_TCL_PACKAGE = "::veltrim::holma";
const char* const HOLMA_TCL_VERSION = "1.0";

// The hub of the running fit; without one the command fails with a Tcl error
// saying so.
GANDE_ENV* running_fit(Tcl_Interp* interp, const char* command)
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: no fit is running", command));
        return nullptr;
    }
    return env;
}

// Parses the words; true when the command goes on (no error, no help).
bool parse_holma_command(HOLMA_TCL_COMMAND command, int objc, Tcl_Obj* const* objv, int* code)
{
    BTCL_ARGS args;
    bool help = false;
    *code = args.process_tcl_command_arguments(const_cast<BTCL_CMD*>(holma_tcl_command(command)), &help, objc, objv);
    // A help request leaves the code at TCL_OK but returns false. The caller then returns that
    // code, so asking for help succeeds and needs no running fit.
    return *code == TCL_OK && !help;
}

// Both commands end here. The body runs only when there is a hub, and a std::exception from it
// becomes the command's Tcl error text, so it does not unwind into the Tcl library that called the
// command.
int run_on_running_fit(Tcl_Interp* interp, int (*body)(Tcl_Interp*, GANDE_ENV*), const char* name)
{
    GANDE_ENV* env = running_fit(interp, name);
    if (env == nullptr) return TCL_ERROR;
    try {
        return body(interp, env);
    } catch (const std::exception& error) {
        // The length -1 makes Tcl take the text up to its terminator. Tcl copies it, so it
        // outlives the exception object.
        Tcl_SetObjResult(interp, Tcl_NewStringObj(error.what(), -1));
        return TCL_ERROR;
    }
}

int dsp_sign_ext_body(Tcl_Interp* interp, GANDE_ENV* env)
{
    if (holma_run_mac_sign_extension(env)) return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj("holma_do_dsp_sign_ext: the DSP sign extension failed", -1));
    return TCL_ERROR;
}

// The second netlist operation runs only after the first has succeeded. The result starts as
// TCL_ERROR, so a failed first step needs no branch of its own.
int ram_op_body(Tcl_Interp*, GANDE_ENV* env)
{
    int result = TCL_ERROR;
    if (VOSK_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP(env).work()) {
        // The packer replaced belongs to the flow's utilities: it goes.
        BOXAL_RAM_PACKER* previous = BOXAL_ENV::get_boxal_ram_packer();
        // The new packer is installed before the old one is deleted, so the environment does not
        // point at a freed object in between. It stays installed after the command, and a second
        // run takes it as the previous packer and deletes it.
        BOXAL_ENV::set_boxal_ram_packer(new VOSK_RAM_PACKING_CHECK_BODY(env));
        delete previous;
        // The duplication comes after the exchange, so it runs with the new packer in place.
        result = VOSK_RAM_DUP_DATA_OP(env).work() ? TCL_OK : TCL_ERROR;
    }
    // This stands outside the branch, so the usage data is collected after a failed operation too,
    // and it does not change the result.
    if (LUMO_UTIL::tb2_enabled()) LUMO_RAM_USAGE::get_instance()->collect_tb2_data(env->get_atom_netlist());
    return result;
}

int holma_do_dsp_sign_ext(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const* objv)
{
    int code = TCL_OK;
    if (!parse_holma_command(HOLMA_TCL_DO_DSP_SIGN_EXT, objc, objv, &code)) return code;
    return run_on_running_fit(interp, dsp_sign_ext_body, "holma_do_dsp_sign_ext");
}

int holma_do_ram_op(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const* objv)
{
    int code = TCL_OK;
    if (!parse_holma_command(HOLMA_TCL_DO_RAM_OP, objc, objv, &code)) return code;
    return run_on_running_fit(interp, ram_op_body, "holma_do_ram_op");
}

// The entry made from nullptr closes the table, so new commands go above it. The names are the
// ones HOLMA_TCL_DEFINITIONS uses.
const BTCL_CALLBACK s_holma_tcl_commands[] = {
    BTCL_CALLBACK(holma_do_dsp_sign_ext, "holma_do_dsp_sign_ext", nullptr),
    BTCL_CALLBACK(holma_do_ram_op, "holma_do_ram_op", nullptr),
    BTCL_CALLBACK(nullptr),
};

int holma_report_init_failure(Tcl_Interp* interp, const char* what)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(what, -1));
    return TCL_ERROR;
}

// The work is done only when gen_get_is_qt() holds. Unregistering comes first and may throw. The
// catch swallows that, so the tables are freed either way.
void holma_tcl_exit_hook(ClientData)
{
    if (!gen_get_is_qt()) return;
    try {
        holma_holma_unregister_tcl();
    } catch (...) {
        // Nothing can be reported while the process ends.
    }
    holma_tcl_free_tables();
}

// The lambda runs during static initialisation for its side effects, and the constant only gives
// it a place to run.
const bool s_holma_static_registration = [] {
    // The null interpreter makes Holma known to Tcl as a static package without marking it as
    // loaded anywhere, so a later load can find Holma_Init. The exit handler below is installed in
    // both cases.
    if (!btcl_is_dynamically_loading()) Tcl_StaticPackage(nullptr, "Holma", Holma_Init, nullptr);
    Tcl_CreateExitHandler(holma_tcl_exit_hook, nullptr);
    return true;
}();

} // namespace

int holma_holma_register_tcl()
{
    btcl_begin_package_setup(HOLMA_TCL_PACKAGE, HOLMA_TCL_VERSION, nullptr, nullptr, false);
    btcl_register_callbacks(s_holma_tcl_commands);
    btcl_end_package_setup();
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr) HOLMA_INTERNAL_ERROR("A Tcl interpreter must exist before registering ::veltrim::holma!", TCL_SOURCE);
    return Tcl_PkgProvideEx(interp, HOLMA_TCL_PACKAGE, HOLMA_TCL_VERSION, nullptr);
}

void holma_holma_unregister_tcl()
{
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr)
        HOLMA_INTERNAL_ERROR("A Tcl interpreter must exist before unregistering ::veltrim::holma!", TCL_SOURCE);
    btcl_begin_package_setup(HOLMA_TCL_PACKAGE, HOLMA_TCL_VERSION, "fitter_holma", "holma_holma", true);
    btcl_unregister_package(interp);
    btcl_end_package_setup();
}

// Tcl builds this entry name from the package name "Holma", and C linkage keeps it findable. The
// interpreter is set first because the registration fetches it through btcl_get_interpreter() and
// raises an internal error without one.
extern "C" int Holma_Init(Tcl_Interp* interp)
{
    btcl_set_interpreter(interp);
    try {
        holma_holma_register_tcl();
        return TCL_OK;
    } catch (const std::exception& error) {
        return holma_report_init_failure(interp, error.what());
    }
}

extern "C" int Holma_Unload(Tcl_Interp* interp, int)
{
    try {
        // The scope is opened on the interpreter being unloaded and lasts through the
        // unregistration, which takes no interpreter argument and asks btcl_get_interpreter() for
        // it.
        BTCL_INTERP_SCOPE scope(interp);
        holma_holma_unregister_tcl();
        return TCL_OK;
    } catch (const std::exception& error) {
        return holma_report_init_failure(interp, error.what());
    }
}
