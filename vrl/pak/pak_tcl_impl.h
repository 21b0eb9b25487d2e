#pragma once
// The pin oracle's Tcl package "::veltrim::pak" 1.0: scripts make an oracle
// on a part, make pin objects (free-standing, or on the I/O atoms of the
// current compilation), read and change their settings, list legal values,
// ask for legality and drive the configuration-bit test chip. A program
// linked with the library finds the package as the static package "Oracle"
// (`load {} Oracle`); a tclsh loads it from the library file
// (`load libvrl_pak.so Oracle`).
#include "vrl/pak/pak_export.h"

#include <tcl.h>

#include <string>

class PAK_PIN;

extern "C" PAK_EXPORT int Oracle_Init(Tcl_Interp* interp);
extern "C" PAK_EXPORT int Oracle_Unload(Tcl_Interp* interp, int flags);

// Registers the package's commands in the current interpreter and provides
// the package there; gives what Tcl_PkgProvideEx gives. Without an
// interpreter: an internal error.
PAK_EXPORT int pak_oracle_register_tcl();
// Deletes the package's commands from the current interpreter.
PAK_EXPORT void pak_oracle_unregister_tcl();

// The pin object a script names by id; null when there is none (also after
// uninitialize_pak).
PAK_EXPORT PAK_PIN* pak_tcl_get_pin_by_id(unsigned int id);
// The same for an id known to be below the size of the pin table (an internal
// error otherwise); null for a freed id.
PAK_EXPORT PAK_PIN* pak_tcl_pin_object_at(unsigned int id);
// How the packages' messages name a pin: its name, else its script id ("with
// ID 3"), else "with no name" for a pin the script did not make.
PAK_EXPORT std::string pak_tcl_pin_label(const PAK_PIN* pin);
// The error text of a fault the pin checks (pak_pin_checks.h) found on the
// pin: "ERROR: Pin <label>: <fault>".
PAK_EXPORT std::string pak_tcl_pin_error(const PAK_PIN* pin, const std::string& problem);
