/*
 * Provides a small demo package whose four commands exercise option parsing, help, printed output,
 * results and internal errors. A handler fills a BTCL_ARGS of its own from the words of the call,
 * stops on an error or a help request, and otherwise reads the options by code or position. One
 * command index from 0 to 3 ties together COMMAND_OPTIONS, DEFINITIONS and s_commands, so these
 * must keep the same order. The registration functions at the end hand the callback table to the
 * package set-up and announce the package to Tcl.
 */
#include "btcl_demo_package.h"

#include "kfm_btcl/btcl.h"
#include "kfm_msg/msg_internal_error.h"

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Codes start at 1 because 0 closes an argument list and also means "no such option". EMPTY_NAME
// follows the last named code and has no entry in NAMES.
enum DEMO_ARG { H = 1, HELP, LONG_HELP, COUNT, DEBUG, PATH, PIN, PULLDOWN, PULLUP, VALUE, EMPTY_NAME };

// Indexed by DEMO_ARG, so the order must follow the enum: PIN is 7 and NAMES[7] is "pin". The null
// fills the unused index 0.
const char* const NAMES[] = {nullptr, "h", "help", "long_help", "count", "debug",
                             "path", "pin", "pulldown", "pullup", "value"};

const char* demo_arg_name(int id)
{
    // Accepts 1 to 10. EMPTY_NAME is 11 and is reported like any other code outside the table,
    // before it can index past the end.
    if (id < H || id > VALUE) MSG_INTERNAL_ERROR::report("illegal DEMO_ARG", "DEMO", "btcl_demo_package", __LINE__);
    return NAMES[id];
}

// Named options of each command, help options included.
const std::vector<std::vector<int>> COMMAND_OPTIONS = {
    {H, HELP, LONG_HELP, DEBUG, PATH, PIN, PULLDOWN, PULLUP}, // set_value
    {H, HELP, LONG_HELP, PATH, VALUE},                        // say
    {H, HELP, LONG_HELP},                                     // fail_internal
    {H, HELP, LONG_HELP},                                     // is_dynamic
};

// Full name of an own option first, then a prefix that starts exactly one
// own option name.
template <int CMD>
int demo_arg_id(const char* name)
{
    // An empty word would count as a prefix of every option below, so it gets its own code first.
    if (name == nullptr || name[0] == '\0') return EMPTY_NAME;
    const std::vector<int>& own = COMMAND_OPTIONS[CMD];
    // Exact names must win before prefixes are tried: "h" is an option itself but also starts
    // "help", and would otherwise be ambiguous.
    for (int id : own)
        if (std::strcmp(NAMES[id], name) == 0) return id;
    int found = 0;
    for (int id : own) {
        if (std::strncmp(NAMES[id], name, std::strlen(name)) != 0) continue;
        // A second match makes the word ambiguous. For set_value, "pull" fits both pulldown and
        // pullup and gives 0, while "pulld" gives PULLDOWN.
        if (found != 0) return 0;
        found = id;
    }
    return found;
}

// Positionals are read by their order among the positional entries: VALUE is position 0 and COUNT
// is position 1. They are absent from this command's COMMAND_OPTIONS, so their names do not
// resolve as options here.
const BTCL_ARG_SPEC SET_VALUE_ARGS[] = {
    {DEBUG, BTCL_ARG_NONE, BTCL_ARG_OPTIONAL, 0, "Debug names", nullptr},
    {PATH, BTCL_ARG_STRING_LIST, BTCL_ARG_OPTIONAL, 0, "Path words", nullptr},
    {PIN, BTCL_ARG_UINT, BTCL_ARG_REQUIRED, 0, "Pin id", nullptr},
    {PULLDOWN, BTCL_ARG_STRING, BTCL_ARG_OPTIONAL, 0, nullptr, nullptr},
    {PULLUP, BTCL_ARG_STRING, BTCL_ARG_OPTIONAL, 0, nullptr, nullptr},
    {VALUE, BTCL_ARG_STRING, BTCL_ARG_POSITIONAL, 0, "New value", nullptr},
    {COUNT, BTCL_ARG_UINT, BTCL_ARG_POSITIONAL | BTCL_ARG_OPTIONAL, 0, nullptr, nullptr},
    {0, 0, 0, 0, nullptr, nullptr},
};
// VALUE is a named option in this command, though it is a positional in set_value; the table
// decides the use, not the code.
const BTCL_ARG_SPEC SAY_ARGS[] = {
    {PATH, BTCL_ARG_STRING_LIST, BTCL_ARG_OPTIONAL, 0, nullptr, nullptr},
    {VALUE, BTCL_ARG_STRING, BTCL_ARG_OPTIONAL, 0, nullptr, nullptr},
    {0, 0, 0, 0, nullptr, nullptr},
};

// The template argument of demo_arg_id must equal the row number, or a command would resolve its
// words against another command's options.
const BTCL_CMD_DEFINITION DEFINITIONS[] = {
    {"demo", "set_value", demo_arg_name, demo_arg_id<0>, "Sets a value on a pin.", "Prints nothing.", SET_VALUE_ARGS},
    {"demo", "say", demo_arg_name, demo_arg_id<1>, nullptr, nullptr, SAY_ARGS},
    {"demo", "fail_internal", demo_arg_name, demo_arg_id<2>, nullptr, nullptr, nullptr},
    {"demo", "is_dynamic", demo_arg_name, demo_arg_id<3>, nullptr, nullptr, nullptr},
};

// Built on the first call of each command and kept for later calls, while the parsed arguments
// live only for one call.
std::unique_ptr<BTCL_CMD> s_commands[4];

int process_arguments(int cmd, BTCL_ARGS* args, bool* help, int argc, const char** argv)
{
    if (args == nullptr) MSG_INTERNAL_ERROR::report("args != 0", "DEMO", "btcl_demo_package", __LINE__);
    if (!s_commands[cmd]) s_commands[cmd] = std::make_unique<BTCL_CMD>(DEFINITIONS[cmd]);
    return args->process_tcl_command_arguments(s_commands[cmd].get(), help, argc, argv);
}

int set_value_cmd(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    BTCL_ARGS args;
    bool help = false;
    int code = process_arguments(0, &args, &help, argc, argv);
    // A help request also ends the command here, with the parser's code, before any option is
    // read.
    if (code != TCL_OK || help) return code;

    bool pin_given = false;
    unsigned pin = args.get_uint_arg_option(PIN, &pin_given);
    std::string path;
    // Joins the collected words with commas: "top" and "u1" become "top,u1".
    for (const std::string& word : args.get_mult_arg_option(PATH)) path += (path.empty() ? "" : ",") + word;
    bool count_given = false;
    // The flag tells an omitted count from a given 0; the text shows "none" for the first and "0"
    // for the second.
    unsigned count = args.get_uint_arg_pos_option(&count_given, 1);
    std::string text = "pin=" + std::to_string(pin) + " debug=" + (args.get_no_arg_option(DEBUG) ? "1" : "0") +
                       " pulldown=" + args.get_one_arg_option(PULLDOWN) + " pullup=" +
                       args.get_one_arg_option(PULLUP) + " path=" + path + " value=" +
                       args.get_one_arg_pos_option(0) + " count=" + (count_given ? std::to_string(count) : "none");
    // Changes the result object in place, which Tcl allows only for an unshared object;
    // dispatch_command resets the result before the handler runs.
    Tcl_SetStringObj(Tcl_GetObjResult(interp), text.c_str(), -1);
    return TCL_OK;
}

int say_cmd(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    BTCL_ARGS args;
    bool help = false;
    int code = process_arguments(1, &args, &help, argc, argv);
    if (code != TCL_OK || help) return code;
    std::string text = args.get_one_arg_option(VALUE);
    // This is a reference into args, and the loop below empties the list. That is harmless because
    // args ends with this call and the list is not read again.
    std::list<std::string>& path = args.get_mult_arg_option(PATH);
    if (!path.empty()) {
        text += " [" + path.front();
        // The first pop drops the word already added above. With the text "hi" and the words "a"
        // and "b" the outcome is "hi [a/b]".
        for (path.pop_front(); !path.empty(); path.pop_front()) text += "/" + path.front();
        text += "]";
    }
    if (text.empty()) {
        // argc counts the command name too, so a bare call reports 0 words.
        btcl_error_msg("Nothing to say after %d words", argc - 1);
        return TCL_ERROR;
    }
    btcl_tcl_output(text.c_str(), false);
    return TCL_OK;
}

// Takes Tcl objects instead of strings, so it exercises the other handler type. process_arguments
// accepts only strings, hence the command object is created and the parser called directly here.
int fail_internal_cmd(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const* objv)
{
    if (!s_commands[2]) s_commands[2] = std::make_unique<BTCL_CMD>(DEFINITIONS[2]);
    BTCL_ARGS args;
    bool help = false;
    int code = args.process_tcl_command_arguments(s_commands[2].get(), &help, objc, objv);
    if (code != TCL_OK || help) return code;
    // Nothing is returned after this call: control leaves by the exception, which dispatch_command
    // turns into TCL_ERROR. The fixed 42 keeps the reported line independent of edits to this
    // file.
    MSG_INTERNAL_ERROR::report("demo_condition", "DEMO", "btcl_demo_package", 42);
}

int is_dynamic_cmd(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    BTCL_ARGS args;
    bool help = false;
    int code = process_arguments(3, &args, &help, argc, argv);
    if (code != TCL_OK || help) return code;
    Tcl_SetIntObj(Tcl_GetObjResult(interp), btcl_is_dynamically_loading() ? 1 : 0);
    return TCL_OK;
}

// The handler's signature selects the BTCL_CALLBACK constructor, and so whether string_proc or
// obj_proc is set. The last row ends the table for btcl_register_callbacks.
const BTCL_CALLBACK CALLBACKS[] = {
    {set_value_cmd, "set_value", nullptr},
    {say_cmd, "say", nullptr},
    {fail_internal_cmd, "fail_internal", nullptr},
    {is_dynamic_cmd, "is_dynamic", nullptr},
    {nullptr, nullptr, nullptr},
};

} // namespace

int btcl_demo_register_tcl(const char* package)
{
    btcl_begin_package_setup(package, "1.0", nullptr, nullptr, false);
    btcl_register_callbacks(CALLBACKS);
    // Creates the commands, so they exist before the package is announced as provided below. The
    // set-up is also closed by the time a missing interpreter is reported.
    btcl_end_package_setup();
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr)
        MSG_INTERNAL_ERROR::report("A Tcl interpreter must exist before registering", "DEMO", "btcl_demo_package",
                                   __LINE__);
    return Tcl_PkgProvideEx(interp, package, "1.0", nullptr);
}

void btcl_demo_unregister_tcl(const char* package)
{
    Tcl_Interp* interp = btcl_get_interpreter();
    // Checked before the set-up begins, so a failure here leaves none open.
    if (interp == nullptr)
        MSG_INTERNAL_ERROR::report("A Tcl interpreter must exist before unregistering", "DEMO", "btcl_demo_package",
                                   __LINE__);
    btcl_begin_package_setup(package, "1.0", "btcl_demo", "btcl_demo", true);
    btcl_unregister_package(interp);
    // Still needed after the deletion, because an open set-up would make the next begin fail.
    btcl_end_package_setup();
}
