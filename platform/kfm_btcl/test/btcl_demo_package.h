#pragma once
// A small Tcl package built the way the product packages are: a shared
// option vocabulary, generated-style argument tables with unique-prefix
// lookup, string and object command handlers. Used in-process by the unit
// tests and loaded by a real tclsh as a package library.
//
// Commands (in the package's namespace):
//   set_value -pin <uint> [-debug] [-pulldown <string>] [-pullup <string>]
//             [-path <list>] <value> [<count>]
//       result: "pin=.. debug=.. pulldown=.. pullup=.. path=a,b value=.. count=.."
//   say [-path <list>] [-value <string>]
//       prints "value [p/a/t/h]"; with neither, an error
//   fail_internal            raises an internal error (object command)
//   is_dynamic               1 when loaded by Tcl's load, else 0
#include <tcl.h>

extern "C" int Btcldemo_Init(Tcl_Interp* interp);

int btcl_demo_register_tcl(const char* package);
void btcl_demo_unregister_tcl(const char* package);
