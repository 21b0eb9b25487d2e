/*
 * Decides which Tcl interpreter is current and sends results, output, scripts and package loading
 * through it. There are two slots: a process-wide one filled by btcl_set_interpreter, and one per
 * thread that BTCL_INTERP_SCOPE fills for its lifetime and that takes precedence. The functions
 * that run commands on behalf of the program bracket the evaluation with a save and a restore of
 * the interpreter state, while btcl_error_msg and btcl_tcl_eval leave their result in place for
 * the caller.
 */
#include "kfm_btcl/btcl_interp.h"

#include "kfm_msg/msg_sink.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The interpreter the host (or a loading tclsh) handed over, and the one
// whose command is running on this thread.
Tcl_Interp* s_interp = nullptr;
thread_local Tcl_Interp* t_command_interp = nullptr;

// Runs when Tcl deletes an interpreter. The slot is cleared only if it still holds that one, so a
// newer interpreter is not lost.
void forget_interpreter(ClientData, Tcl_Interp* interp)
{
    if (s_interp == interp) s_interp = nullptr;
}

Tcl_Interp* current_or(Tcl_Interp* interp)
{
    return interp != nullptr ? interp : btcl_get_interpreter();
}

std::string vformat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::string vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, and works on a copy because a va_list cannot be walked twice.
    // The size excludes the terminator: a text of 8 characters gets a buffer of 9 and is then cut
    // back to 8.
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0) return "";
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(size));
    return text;
}

} // namespace

Tcl_Interp* btcl_get_interpreter()
{
    return t_command_interp != nullptr ? t_command_interp : s_interp;
}

void btcl_set_interpreter(Tcl_Interp* interp)
{
    // Detaching the old callback first keeps at most one registration, even when the same
    // interpreter is set twice. Tcl matches it by function and client data, so both must equal
    // those used below.
    if (s_interp != nullptr) Tcl_DontCallWhenDeleted(s_interp, forget_interpreter, nullptr);
    s_interp = interp;
    if (interp != nullptr) Tcl_CallWhenDeleted(interp, forget_interpreter, nullptr);
}

void btcl_error_msg(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = format ? vformat(format, args) : "";
    va_end(args);

    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
}

void btcl_tcl_output(const char* text, bool no_newline)
{
    if (text == nullptr) text = "";
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp != nullptr) {
        Tcl_Obj* words[3];
        int count = 0;
        words[count++] = Tcl_NewStringObj("puts", -1);
        if (no_newline) words[count++] = Tcl_NewStringObj("-nonewline", -1);
        words[count++] = Tcl_NewStringObj(text, -1);
        // New objects start with a reference count of zero. Holding a reference to each word keeps
        // it alive through the evaluation, until the matching release below.
        for (int i = 0; i < count; ++i) Tcl_IncrRefCount(words[i]);

        Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
        int code = Tcl_EvalObjv(interp, count, words, TCL_EVAL_GLOBAL);
        // Restoring also frees the saved state, so it must happen exactly once, whether puts
        // succeeded or not. A failed puts leaves no trace in the interpreter, and the text goes to
        // stdout instead.
        Tcl_RestoreInterpState(interp, state);
        for (int i = 0; i < count; ++i) Tcl_DecrRefCount(words[i]);
        if (code == TCL_OK) return;
    }
    std::fputs(text, stdout);
    if (!no_newline) std::fputc('\n', stdout);
    std::fflush(stdout);
}

int btcl_tcl_eval(Tcl_Interp* interp, const char* script)
{
    interp = current_or(interp);
    if (interp == nullptr || script == nullptr) return TCL_ERROR;
    // Without the global flag the script runs in the current call frame and sees the local
    // variables of a calling procedure.
    return Tcl_EvalEx(interp, script, -1, 0);
}

bool btcl_run_internal_tcl_cmd(const char* command, bool eval_global)
{
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr || command == nullptr) return false;
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    int code = Tcl_EvalEx(interp, command, -1, eval_global ? TCL_EVAL_GLOBAL : 0);
    Tcl_RestoreInterpState(interp, state);
    return code == TCL_OK;
}

bool btcl_run_internal_tcl_cmd_get_int_result(const char* command, int* result)
{
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr || command == nullptr) return false;
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    int value = 0;
    // The integer has to be read before the restore, which puts the old result back. The null
    // interpreter keeps a failed conversion from writing an error message, and *result stays
    // untouched on failure.
    bool ok = Tcl_EvalEx(interp, command, -1, TCL_EVAL_GLOBAL) == TCL_OK &&
              Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &value) == TCL_OK;
    Tcl_RestoreInterpState(interp, state);
    if (ok && result != nullptr) *result = value;
    return ok;
}

const char* btcl_package_require(Tcl_Interp* interp, const char* name, const char* version, bool exact,
                                 bool report_failure)
{
    interp = current_or(interp);
    const char* provided = nullptr;
    std::string reason = "no Tcl interpreter";
    if (interp != nullptr && name != nullptr) {
        provided = Tcl_PkgRequireEx(interp, name, version, exact ? 1 : 0, nullptr);
        // Copied at once, because the interpreter's result string changes with later Tcl calls.
        if (provided == nullptr) reason = Tcl_GetStringResult(interp);
    }
    if (provided == nullptr && report_failure) {
        MSG_RECORD record;
        record.severity = 'E';
        record.text = std::string("Cannot load the Tcl package ") + (name ? name : "") + ": " + reason;
        msg_deliver(record);
    }
    return provided;
}

// Remembers the outer interpreter, so nested command calls unwind correctly if scopes end in
// reverse order on the thread that opened them. A null interp makes lookups fall back to the
// process-wide slot.
BTCL_INTERP_SCOPE::BTCL_INTERP_SCOPE(Tcl_Interp* interp) : m_previous(t_command_interp)
{
    t_command_interp = interp;
}

BTCL_INTERP_SCOPE::~BTCL_INTERP_SCOPE() { t_command_interp = m_previous; }
