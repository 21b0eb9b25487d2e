/*
 * Turns command tables into Tcl commands and routes their calls to the handlers. A set-up collects
 * its data in s_setup between begin and end; the end moves it into the map of packages and creates
 * the commands if there is an interpreter. Each command owns a COMMAND_BINDING, which
 * dispatch_command receives as client data to find the handler. Unregistering uses the map to
 * learn which commands to delete, so the package name must be the one used at registration.
 */
#include "kfm_btcl/btcl_package.h"

#include "kfm_btcl/btcl_interp.h"
#include "kfm_msg/msg_debug.h"
#include "kfm_msg/msg_internal_error.h"

#include <dlfcn.h>

#include <exception>
#include <map>
#include <string>
#include <vector>

// Looked up by btcl_is_dynamically_loading in the program's global scope.
extern "C" int kfm_btcl_library_marker() { return 1; }

namespace {

const char* const BTCL_PACKAGE_SOURCE = "platform/kfm_btcl/btcl_package";

// The do/while wrapper makes the check a single statement, usable in an unbraced if/else. The
// failed condition's source text becomes the reported condition.
#define BTCL_PACKAGE_ASSERT(condition) \
    do { \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "BTCL", BTCL_PACKAGE_SOURCE, __LINE__); \
    } while (0)

// The entries are copies, but their name pointers still lead into the package's own table. Those
// strings must stay valid until the package is unregistered, when they are read again.
struct PACKAGE {
    std::string version;
    std::vector<BTCL_CALLBACK> callbacks;
};

struct SETUP {
    bool open = false;
    bool unregistering = false;
    std::string package;
    std::string version;
    std::string library;
    std::string prefix;
    std::vector<BTCL_CALLBACK> callbacks;
};

// What a created command carries: owned by the Tcl command, freed with it.
struct COMMAND_BINDING {
    BTCL_CALLBACK callback;
    std::string qualified_name;
};

// Built on first use, so callers do not depend on the order in which static objects are
// initialised.
std::map<std::string, PACKAGE>& packages()
{
    static std::map<std::string, PACKAGE> s_packages;
    return s_packages;
}

SETUP s_setup;

// A name that already starts with "::" stays as it is; "pak" becomes "::pak".
std::string namespace_of(const std::string& package)
{
    return package.compare(0, 2, "::") == 0 ? package : "::" + package;
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

int set_exception_result(Tcl_Interp* interp, const std::string& text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

int dispatch_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    const COMMAND_BINDING& binding = *static_cast<COMMAND_BINDING*>(data);
    BTCL_INTERP_SCOPE scope(interp);
    // Clears what an earlier command left, so a handler that sets no result returns an empty one
    // and a handler may write straight into the result object.
    Tcl_ResetResult(interp);
    try {
        if (binding.callback.obj_proc != nullptr)
            return binding.callback.obj_proc(binding.callback.client_data, interp, objc, objv);
        // One slot more than objc keeps argv null-terminated: 3 words give 4 slots. The strings
        // belong to the Tcl objects, so a handler must copy whatever it keeps beyond the call.
        std::vector<const char*> argv(static_cast<size_t>(objc) + 1, nullptr);
        for (int i = 0; i < objc; ++i) argv[static_cast<size_t>(i)] = Tcl_GetString(objv[i]);
        return binding.callback.string_proc(binding.callback.client_data, interp, objc, argv.data());
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& error) {
        // Sets errorCode so that a script can recognise an internal error without parsing the
        // message; module DEMO gives "BTCL INTERNAL_ERROR DEMO". The closing null ends the
        // variable argument list.
        Tcl_SetErrorCode(interp, "BTCL", "INTERNAL_ERROR", error.module().c_str(), nullptr);
        return set_exception_result(interp, "Internal Error: " + error.condition() + " (module " + error.module() +
                                                ", " + error.source() + ", line " + std::to_string(error.line()) +
                                                ") in command " + binding.qualified_name);
    } catch (const std::exception& error) {
        return set_exception_result(interp, "Error in command " + binding.qualified_name + ": " + error.what());
    } catch (...) {
        return set_exception_result(interp, "Error in command " + binding.qualified_name + ": unknown exception");
    }
}

// Tcl calls this when the command goes away, be it deleted, replaced by one of the same name, or
// removed with its interpreter.
void delete_binding(ClientData data) { delete static_cast<COMMAND_BINDING*>(data); }

void create_commands(Tcl_Interp* interp, const std::string& package, const std::vector<BTCL_CALLBACK>& callbacks)
{
    std::string ns_name = namespace_of(package);
    Tcl_Namespace* ns = Tcl_FindNamespace(interp, ns_name.c_str(), nullptr, 0);
    // An existing namespace is reused, so a package can be registered again or share it with other
    // commands.
    if (ns == nullptr) ns = Tcl_CreateNamespace(interp, ns_name.c_str(), nullptr, nullptr);
    BTCL_PACKAGE_ASSERT(ns != nullptr);
    for (const BTCL_CALLBACK& callback : callbacks) {
        auto* binding = new COMMAND_BINDING{callback, ns_name + "::" + callback.name};
        Tcl_CreateObjCommand(interp, binding->qualified_name.c_str(), dispatch_command, binding, delete_binding);
        // The 0 appends to the namespace's export list instead of clearing it first, which would
        // keep only the last command exported.
        Tcl_Export(interp, ns, callback.name, 0);
    }
}

} // namespace

void btcl_begin_package_setup(const char* package, const char* version, const char* library, const char* prefix,
                              bool unregistering)
{
    BTCL_PACKAGE_ASSERT(!s_setup.open);
    BTCL_PACKAGE_ASSERT(package != nullptr && package[0] != '\0');
    // Starts from a blank record, so no callbacks of an earlier set-up carry over.
    s_setup = SETUP{};
    s_setup.open = true;
    s_setup.unregistering = unregistering;
    s_setup.package = package;
    s_setup.version = text_or_empty(version);
    s_setup.library = text_or_empty(library);
    s_setup.prefix = text_or_empty(prefix);
}

void btcl_register_callbacks(const BTCL_CALLBACK* callbacks)
{
    BTCL_PACKAGE_ASSERT(s_setup.open && !s_setup.unregistering);
    BTCL_PACKAGE_ASSERT(callbacks != nullptr);
    // May run several times in one set-up, each table being appended. Only the entry with a null
    // name stops the loop, so each table must have one.
    for (const BTCL_CALLBACK* callback = callbacks; callback->name != nullptr; ++callback) {
        BTCL_PACKAGE_ASSERT(callback->name[0] != '\0');
        // Exactly one kind of handler must be set: comparing the two tests with != rejects both
        // and neither.
        BTCL_PACKAGE_ASSERT((callback->string_proc != nullptr) != (callback->obj_proc != nullptr));
        s_setup.callbacks.push_back(*callback);
    }
}

void btcl_end_package_setup()
{
    BTCL_PACKAGE_ASSERT(s_setup.open);
    SETUP setup = std::move(s_setup);
    // Moving leaves the flags of the source unchanged, so the reset is what closes the set-up. It
    // comes before the commands are created, so a failure there does not block the next begin.
    s_setup = SETUP{};
    // The commands were already deleted by btcl_unregister_package; this call only closes the
    // set-up.
    if (setup.unregistering) return;

    PACKAGE& package = packages()[setup.package];
    package.version = setup.version;
    package.callbacks = setup.callbacks;
    Tcl_Interp* interp = btcl_get_interpreter();
    // Without an interpreter the package is only recorded here, and no command is created.
    if (interp != nullptr) create_commands(interp, setup.package, package.callbacks);
    msg_local_debug("BTCL", 2, "Registered %zu commands of Tcl package %s %s%s", package.callbacks.size(),
                    setup.package.c_str(), setup.version.c_str(), interp ? "" : " (no interpreter yet)");
}

void btcl_unregister_package(Tcl_Interp* interp)
{
    BTCL_PACKAGE_ASSERT(s_setup.open && s_setup.unregistering);
    BTCL_PACKAGE_ASSERT(interp != nullptr);
    auto it = packages().find(s_setup.package);
    // Unregistering a package that is not in the map does nothing.
    if (it == packages().end()) return;
    std::string ns_name = namespace_of(s_setup.package);
    for (const BTCL_CALLBACK& callback : it->second.callbacks)
        Tcl_DeleteCommand(interp, (ns_name + "::" + callback.name).c_str());
    msg_local_debug("BTCL", 2, "Unregistered Tcl package %s %s of %s (%s)", s_setup.package.c_str(),
                    s_setup.version.c_str(), s_setup.library.c_str(), s_setup.prefix.c_str());
    // Must come last, since the loop above reads the callbacks stored in this entry.
    packages().erase(it);
}

bool btcl_is_dynamically_loading()
{
    // A program linked with this library has it in its global symbol scope.
    // Tcl's `load` opens a package library (and so this one) with local
    // scope, where the program's handle does not see it.
    static const bool dynamic = [] {
        // A null path yields a handle for the program itself. Its lookup covers the program, the
        // libraries loaded with it at start and those opened with global scope. If no handle is
        // available, the answer is false.
        void* program = dlopen(nullptr, RTLD_LAZY);
        if (program == nullptr) return false;
        bool found = dlsym(program, "kfm_btcl_library_marker") != nullptr;
        dlclose(program);
        return !found;
    }();
    return dynamic;
}
