#pragma once
// The argument tables of the "::veltrim::holma" Tcl commands: the help
// options every command takes, the lookups between option words and codes,
// and each command's definition for the binding.
#include "fitter/holma/holma_export.h"
#include "kfm_btcl/btcl_cmd.h"

enum HOLMA_AUTO_ARGUMENT_ENUM : int {
    HOLMA_AUTO_ARGUMENT_NONE = 0,
    HOLMA_AUTO_ARGUMENT_H = 1,
    HOLMA_AUTO_ARGUMENT_HELP = 2,
    HOLMA_AUTO_ARGUMENT_LONG_HELP = 3,
    HOLMA_AUTO_ARGUMENT_EMPTY_NAME = 4, // a null or empty word
};

enum HOLMA_TCL_COMMAND : int { HOLMA_TCL_DO_DSP_SIGN_EXT = 0, HOLMA_TCL_DO_RAM_OP = 1, HOLMA_TCL_COMMAND_COUNT = 2 };

// The name of an option code 1 .. 3; any other code is an internal error.
HOLMA_EXPORT const char* holma_auto_argument_name(int id);
// The code an option word names: the exact names first, then the accepted
// abbreviations ("he", "hel"; "l" ... "long_hel"); 0 for any other word, 4
// for a null or empty one.
HOLMA_EXPORT int holma_auto_argument_id(HOLMA_TCL_COMMAND command, const char* name);
HOLMA_EXPORT const BTCL_CMD_DEFINITION& holma_tcl_command_definition(HOLMA_TCL_COMMAND command);
// The command object the binding parses with, made on first use.
const BTCL_CMD* holma_tcl_command(HOLMA_TCL_COMMAND command);
// Frees the command objects and name tables (unload).
void holma_tcl_free_tables();
