#pragma once
// The "::veltrim::zeb" Tcl package 1.0: scripts bind it to the simulation
// manager of a process corner, simulate or queue simulations of pins that
// the pin package (::veltrim::pak) made, ask which analyses a pin takes part
// in, read and override switches, and walk a micro-tnode DAG read from the
// device database. A tclsh loads it with `load libvrl_zeb.so Zeb`; a program
// linked with the library finds it as the static package "Zeb".
//
// The package state (the bound manager, the DAG and its cursor) belongs to
// the interpreter's thread.
#include "kfm_btcl/btcl.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_tcl_args_auto.h"

#include <tcl.h>
// tcl.h names a macro CONST, a template parameter name of our containers.
#undef CONST

class PAK_PIN;
class ZEB_MANAGER_BODY;
class ZEB_SIMULATION_RESULTS;

// The manager the commands use; null while the package is not bound.
ZEB_EXPORT ZEB_MANAGER_BODY* zeb_tcl_current_manager();

// Forgets the bound manager and drops the queued simulations, for a caller
// that has just unloaded every manager: the next command then reports "ZEB is
// not initialized" instead of reaching a freed manager. Safe to call when
// the package was never loaded or bound.
ZEB_EXPORT void zeb_tcl_unbind_after_unload();

// The flat key/value list of a results object: "Success" "False" for a
// failed one, "Cached" 0/1, then every double (%.6g) and integer value
// under its user name, "--" where the results have none.
ZEB_EXPORT Tcl_Obj* zeb_tcl_results_to_list(const ZEB_SIMULATION_RESULTS* results);

// ---- what the handlers share --------------------------------------------------------
// What a command needs before its own work: its arguments only, a bound
// manager, the -pin object, or both (the manager is checked first).
enum class ZEB_TCL_NEEDS { ARGUMENTS, MANAGER, PIN, MANAGER_AND_PIN };

// One command call: its parsed arguments and, when it needs one, its pin.
struct ZEB_TCL_CALL {
    ZEB_TCL_COMMAND command;
    BTCL_ARGS args;
    PAK_PIN* pin = nullptr;
    int code = TCL_OK; // what the handler returns when start() says stop

    explicit ZEB_TCL_CALL(ZEB_TCL_COMMAND cmd) : command(cmd) {}
    // Parses the words and checks what the command needs. False: the
    // handler returns `code` at once (the binding's error, 0 after a help
    // request, or 1 after a reported failure).
    bool start(int argc, const char** argv, ZEB_TCL_NEEDS needs);
};
// False, with "ZEB is not initialized" reported, while no manager is bound.
bool zeb_tcl_check_manager();
// The pin object of the call's -pin id; null, with an error naming the id
// reported, when the id names none.
PAK_PIN* zeb_tcl_lookup_pin(const BTCL_ARGS& args);
// False, with an error naming the pin, when the pin's settings are ones the
// part does not offer, or, for a command that simulates its output buffer,
// ones the buffer models cannot simulate.
bool zeb_tcl_check_pin(ZEB_TCL_COMMAND command, const PAK_PIN* pin);
// Whether the part has a circuit model of the pin's I/O cell to simulate
// its buffers by; false after setting the Tcl error that says not.
bool zeb_tcl_check_pin_model(const PAK_PIN* pin);
// Reports a fixed text as the command's error; gives TCL_ERROR.
int zeb_tcl_fail(const char* message);

// The handlers, one per command: zeb_tcl_<command name>.
#define ZEB_TCL_DECLARE_HANDLER(ID, name, options, help) \
    int zeb_tcl_##name(ClientData client_data, Tcl_Interp* interp, int argc, const char** argv);
ZEB_TCL_COMMANDS(ZEB_TCL_DECLARE_HANDLER)
#undef ZEB_TCL_DECLARE_HANDLER
