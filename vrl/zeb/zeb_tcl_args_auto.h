#pragma once
// The argument tables of the "::veltrim::zeb" Tcl commands: the option codes
// shared by every command, each command's option list and definition, the
// lookup from an option word to a code (an own option's full name first,
// then a unique prefix of one), the command objects the binding parses
// with, and the package's registration.
#include "kfm_btcl/btcl.h"
#include "vrl/zeb/zeb_export.h"

// Every option name of the package; a command accepts a subset, always with
// h, help and long_help.
enum ZEB_AUTO_ARGUMENT_ENUM : int {
    ZEB_AUTO_ARGUMENT_NONE = 0, // no option of the command
    ZEB_AUTO_ARGUMENT_H = 1,
    ZEB_AUTO_ARGUMENT_HELP = 2,
    ZEB_AUTO_ARGUMENT_LONG_HELP = 3,
    ZEB_AUTO_ARGUMENT_AIOP = 4,
    ZEB_AUTO_ARGUMENT_AIOT = 5,
    ZEB_AUTO_ARGUMENT_CORNER = 6,
    ZEB_AUTO_ARGUMENT_DEBUG = 7,
    ZEB_AUTO_ARGUMENT_EYE_DIAGRAM = 8,
    ZEB_AUTO_ARGUMENT_FAMILY = 9,
    ZEB_AUTO_ARGUMENT_IBIS = 10,
    ZEB_AUTO_ARGUMENT_INFILE = 11,
    ZEB_AUTO_ARGUMENT_LENGTH = 12,
    ZEB_AUTO_ARGUMENT_MODEL = 13,
    ZEB_AUTO_ARGUMENT_NAME = 14,
    ZEB_AUTO_ARGUMENT_OE = 15,
    ZEB_AUTO_ARGUMENT_PARALLEL = 16,
    ZEB_AUTO_ARGUMENT_PATH = 17,
    ZEB_AUTO_ARGUMENT_PIN = 18,
    ZEB_AUTO_ARGUMENT_PROCESS = 19,
    ZEB_AUTO_ARGUMENT_TEMPERATURE = 20,
    ZEB_AUTO_ARGUMENT_VALUE = 21,
    ZEB_AUTO_ARGUMENT_VOLTAGE = 22,
    ZEB_AUTO_ARGUMENT_EMPTY_NAME = 23, // a null or empty word
};

// The commands in registration order: X(ENUM, name, option list, one-line help).
#define ZEB_TCL_COMMANDS(X)                                                                                            \
    X(INITIALIZE_ZEB, initialize_zeb, INITIALIZE, "Binds the package to the simulation manager of a process corner")  \
    X(UNINITIALIZE_ZEB, uninitialize_zeb, NONE, "Unloads every simulation manager and unbinds the package")           \
    X(GET_SIMULATION_RESULTS, get_simulation_results, RESULTS, "Simulates a pin; gives the results as a list")        \
    X(QUEUE_SIMULATION, queue_simulation, QUEUE, "Queues a pin's simulation for run_simulations")                     \
    X(RUN_SIMULATIONS, run_simulations, NONE, "Runs every queued simulation in parallel")                             \
    X(GET_OUTPUT_ENABLE_RESULTS, get_output_enable_results, PIN, "Output-enable results of a pin as a list")          \
    X(GET_INPUT_TIMING_RESULTS, get_input_timing_results, PIN, "Input timing results of a pin as a list")             \
    X(REPORT_ADVANCED_IO_TIMING_FOR_PIN, report_advanced_io_timing_for_pin, PIN,                                       \
      "Whether a pin takes part in advanced I/O timing")                                                               \
    X(REPORT_ADVANCED_IO_POWER_FOR_PIN, report_advanced_io_power_for_pin, PIN,                                         \
      "Whether a pin takes part in advanced I/O power")                                                                \
    X(REPORT_IBIS_FOR_PIN, report_ibis_for_pin, PIN, "Whether a pin takes part in IBIS model generation")             \
    X(GENERATE_WAVSIM_NETLIST, generate_wavsim_netlist, PIN, "Runs a pin's advanced I/O timing simulation")           \
    X(GET_PROCESS_STRING, get_process_string, NONE, "The process corner the package is bound to")                     \
    X(GET_OUTPUT_LOAD_FOR_PIN, get_output_load_for_pin, PIN, "Output load of a pin")                                  \
    X(ZEB_GET_INI, zeb_get_ini, NAME, "Value of a configuration switch")                                              \
    X(ZEB_SET_INI, zeb_set_ini, NAME_VALUE, "Overrides a configuration switch for the rest of the run")               \
    X(INITIALIZE_DAG, initialize_dag, DAG_FILE, "Reads a micro-tnode DAG; the cursor goes to its root")              \
    X(UNINITIALIZE_DAG, uninitialize_dag, NONE, "Frees the micro-tnode DAG")                                          \
    X(DAG_RESET_TO_ROOT, dag_reset_to_root, NONE, "Moves the DAG cursor to the root")                                 \
    X(DAG_MOVE_TO_NODE, dag_move_to_node, DAG_PATH, "Moves the DAG cursor along a path")                              \
    X(DAG_GET_DATA, dag_get_data, DAG_PATH, "Value stored at the end of a path from the DAG cursor")

enum ZEB_TCL_COMMAND : int {
#define ZEB_TCL_COMMAND_ENUM(ID, name, options, help) ZEB_TCL_##ID,
    ZEB_TCL_COMMANDS(ZEB_TCL_COMMAND_ENUM)
#undef ZEB_TCL_COMMAND_ENUM
        ZEB_TCL_COMMAND_COUNT
};

// The name of option code 1 .. 22; any other code is an internal error.
ZEB_EXPORT const char* zeb_tcl_get_argument_name(int code);
// The code an option word (without its dash) names for the command.
ZEB_EXPORT int zeb_tcl_get_argument_id(ZEB_TCL_COMMAND command, const char* name);

// Parses a command's words into args with the command's object (made on
// its first call, kept for the run): TCL_OK, with *help set when a help
// option was answered, or TCL_ERROR with the binding's report set.
int zeb_tcl_process_arguments(ZEB_TCL_COMMAND command, BTCL_ARGS* args, bool* help, int argc, const char** argv);

// Registers the commands in the current interpreter and provides
// "::veltrim::zeb" 1.0 there; an internal error without an interpreter.
ZEB_EXPORT int zeb_zeb_register_tcl();
// Deletes the commands from the current interpreter.
ZEB_EXPORT void zeb_zeb_unregister_tcl();

// The package's entry points for Tcl's `load` (prefix "Zeb").
extern "C" ZEB_EXPORT int Zeb_Init(Tcl_Interp* interp);
extern "C" ZEB_EXPORT int Zeb_Unload(Tcl_Interp* interp, int flags);
