#pragma once
// The interpreter the Tcl packages work in, and what they do with it:
// results and errors of commands, printed output, evaluation of command texts
// and package loading.
//
// The host sets its interpreter once it has made it; a package loaded by
// Tcl's own `load` sets the loading interpreter in its <Pkg>_Init. While a
// command of a registered package runs, the interpreter that called it is the
// current one. A deleted interpreter is forgotten.
#include <tcl.h>

Tcl_Interp* btcl_get_interpreter();
void btcl_set_interpreter(Tcl_Interp* interp);

// Sets a printf-style message as the result of the current interpreter (the
// caller then returns TCL_ERROR). Without an interpreter it goes to stderr.
void btcl_error_msg(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints text through the interpreter's `puts` (so that a host that redirects
// puts sees it too), followed by a newline unless no_newline is set. The
// interpreter's result is left as it was. Without an interpreter, stdout.
void btcl_tcl_output(const char* text, bool no_newline);

// Evaluates a script in interp (null: the current interpreter) and returns
// the Tcl code; the result stays in the interpreter.
int btcl_tcl_eval(Tcl_Interp* interp, const char* script);

// Runs a command text on behalf of the program in the current interpreter,
// at global level when eval_global is set, and tells whether it succeeded.
// The interpreter's result and error state are left as they were.
bool btcl_run_internal_tcl_cmd(const char* command, bool eval_global);
// The same, at global level, for a command whose result is an integer; true
// when the command succeeded and *result holds its integer result.
bool btcl_run_internal_tcl_cmd_get_int_result(const char* command, int* result);

// `package require` in interp (null: the current interpreter); version may be
// null for any. Returns the version provided, or null when the package could
// not be loaded, in which case report_failure posts the reason as an error.
const char* btcl_package_require(Tcl_Interp* interp, const char* name, const char* version, bool exact,
                                 bool report_failure);

// Makes interp the current interpreter while it lives (the command layer
// wraps every command call in one).
class BTCL_INTERP_SCOPE {
public:
    explicit BTCL_INTERP_SCOPE(Tcl_Interp* interp);
    ~BTCL_INTERP_SCOPE();
    BTCL_INTERP_SCOPE(const BTCL_INTERP_SCOPE&) = delete;
    BTCL_INTERP_SCOPE& operator=(const BTCL_INTERP_SCOPE&) = delete;

private:
    Tcl_Interp* m_previous;
};
