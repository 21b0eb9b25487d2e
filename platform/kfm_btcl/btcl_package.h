#pragma once
// Registration of a Tcl package's commands.
//
// A package registers between btcl_begin_package_setup and
// btcl_end_package_setup: btcl_register_callbacks hands over its command
// table, and the end of the set-up creates the commands in the current
// interpreter, inside the namespace named like the package ("::veltrim::pak"
// gives "::veltrim::pak::initialize_pak"), exported from it. Unregistration
// runs between the same two calls with the unregistering flag set and
// btcl_unregister_package, which deletes the package's commands.
//
// Every command call goes through the binding: the calling interpreter is
// current while the handler runs, the result starts empty, and an internal
// error (or any other exception) thrown by the handler becomes TCL_ERROR with
// a message naming it instead of unwinding through Tcl.
#include <tcl.h>

#include <cstddef>

using BTCL_STRING_PROC = int (*)(ClientData client_data, Tcl_Interp* interp, int argc, const char** argv);
using BTCL_OBJ_PROC = int (*)(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const* objv);

// One entry of a command table: handler, command name, client data handed to
// the handler. A table ends with an entry without a name ({nullptr, nullptr,
// nullptr}).
struct BTCL_CALLBACK {
    BTCL_CALLBACK() = default;
    BTCL_CALLBACK(std::nullptr_t, const char* name = nullptr, ClientData client_data = nullptr)
        : name(name), client_data(client_data)
    {
    }
    BTCL_CALLBACK(BTCL_STRING_PROC proc, const char* name, ClientData client_data = nullptr)
        : string_proc(proc), name(name), client_data(client_data)
    {
    }
    BTCL_CALLBACK(BTCL_OBJ_PROC proc, const char* name, ClientData client_data = nullptr)
        : obj_proc(proc), name(name), client_data(client_data)
    {
    }

    BTCL_STRING_PROC string_proc = nullptr;
    BTCL_OBJ_PROC obj_proc = nullptr;
    const char* name = nullptr;
    ClientData client_data = nullptr;
};

// library and prefix name the shared library and the prefix of its
// registration functions (may be null). A set-up must be ended before the
// next one begins.
void btcl_begin_package_setup(const char* package, const char* version, const char* library, const char* prefix,
                              bool unregistering);
void btcl_register_callbacks(const BTCL_CALLBACK* callbacks);
void btcl_end_package_setup();
void btcl_unregister_package(Tcl_Interp* interp);

// True when this binding was brought into the process by Tcl's `load` (a
// tclsh loading a package library), false when the program itself is linked
// with it and registers its packages statically (Tcl_StaticPackage).
bool btcl_is_dynamically_loading();
