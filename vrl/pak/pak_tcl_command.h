#pragma once
// What the handlers of the "::veltrim::pak" commands share (private to the
// library): the package state and the steps every handler starts with.
#include "vrl/pak/pak_tcl_args_auto.h"

#include <tcl.h>

#include <string>
#include <vector>

class KRB_ATOM_NODE;
class PAK_ORACLE;
class DEV_DEVICE;
class PAK_PIN;

// ---- package state (pak_tcl_impl.cpp) ---------------------------------------
// The oracle made by initialize_pak, null before it and after
// uninitialize_pak. Owned by the package.
PAK_ORACLE*& pak_tcl_oracle();
// Pin objects by script id; a null entry is a free id. The pins belong to the
// oracle.
std::vector<PAK_PIN*>& pak_tcl_pin_objects();

// ---- handler steps -----------------------------------------------------------
// How far the common start of a handler goes: the arguments only; the
// arguments and the state check (an oracle with a device); or those and the
// -pin lookup.
enum class PAK_TCL_START { ARGUMENTS, STATE, PIN };

// One command call: its parsed arguments and, after the -pin lookup, its pin.
struct PAK_TCL_CALL {
    PAK_TCL_COMMAND command;
    BTCL_ARGS args;
    PAK_PIN* pin = nullptr;
    int code = TCL_OK; // what the handler returns when start() says stop

    explicit PAK_TCL_CALL(PAK_TCL_COMMAND cmd) : command(cmd) {}
    // Runs the common start up to `upto`. False: the handler returns `code`
    // (the binding's result, 0 after a help request, or 1 after a reported
    // failure).
    bool start(int argc, const char** argv, PAK_TCL_START upto);

    bool flag(PAK_AUTO_ARGUMENT_ENUM option) const { return args.get_no_arg_option(option); }
    const char* text(PAK_AUTO_ARGUMENT_ENUM option) const { return args.get_one_arg_option(option); }
    const char* positional_text() const { return args.get_one_arg_pos_option(0); }
    unsigned positional_uint() const { return args.get_uint_arg_pos_option(nullptr, 0); }
    bool debug() const { return flag(PAK_AUTO_ARGUMENT_DEBUG); }
};

// The start of a handler whose command takes -pin: declares `call` and `pin`
// and returns from the handler when the start fails.
#define PAK_TCL_START_PIN(ID)                                                                                          \
    PAK_TCL_CALL call(PAK_TCL_##ID);                                                                                   \
    if (!call.start(argc, argv, PAK_TCL_START::PIN)) return call.code;                                                 \
    PAK_PIN* pin = call.pin

// The state check alone: false (message reported) without an oracle or
// without a device.
bool pak_tcl_check_state();
// The pin object of a -pin id; null (message reported) when the id names
// none.
PAK_PIN* pak_tcl_lookup_pin(unsigned id);

// ---- results -----------------------------------------------------------------
int pak_tcl_int_result(Tcl_Interp* interp, int value);
int pak_tcl_text_result(Tcl_Interp* interp, const char* text);
// Reports a fixed message (never used as a format) and gives TCL_ERROR.
int pak_tcl_fail(const char* message);
// The location index of the package pin called NAME on DEVICE, or
// DEV_ILLEGAL_PAD_ID when the part has no such pin or its pad has no place.
unsigned int pak_tcl_location_index_of(const DEV_DEVICE* device, const std::string& name);
// Reports a fault the pin checks (pak_pin_checks.h) found on the pin as an
// error naming the pin; true when there is none.
bool pak_tcl_check_pin(const PAK_PIN* pin, const std::string& problem);
// The direction checks of the setting commands; false with the message
// reported.
bool pak_tcl_check_output(const PAK_PIN* pin);
bool pak_tcl_check_input(const PAK_PIN* pin);

// The handlers, one per command: pak_tcl_<command name>.
#define PAK_TCL_DECLARE_HANDLER(ID, name, options, help) \
    int pak_tcl_##name(ClientData client_data, Tcl_Interp* interp, int argc, const char** argv);
PAK_TCL_COMMANDS(PAK_TCL_DECLARE_HANDLER)
#undef PAK_TCL_DECLARE_HANDLER
