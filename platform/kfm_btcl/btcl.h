#pragma once
// The Tcl command binding: package registration, command objects and their
// argument parsing, and access to the interpreter.
#include "kfm_btcl/btcl_args.h"
#include "kfm_btcl/btcl_cmd.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_btcl/btcl_package.h"
