#pragma once
// The formal-verification script: after a fitter snapshot the compiler asks
// for a Tcl script that makes an equivalence checker compare the netlist of
// the previous stage ("golden") with that of the new one ("revised"). The
// script goes to "<project>/verification/<stage>/onespin.tcl" when the
// project asks for it (option WRITE_EQUIVALENCE_SCRIPTS and the switch
// "fitter_write_onespin_for_<stage>").
#include "comp_tov/tov_state.h"
#include "fitter/holma/holma_export.h"

#include <string>

HOLMA_EXPORT void holma_write_formal_verification_flow(TOV_STATE_ENUM stage);

class MSG_POST;
// Warning 20290: the script (or its directory) at PATH cannot be written,
// and why.
HOLMA_EXPORT MSG_POST* holma_msg_fv_script_not_written(const std::string& path, const std::string& reason);

// Text as one Tcl word that reads back exactly, whatever it holds: in braces
// when it has no brace, backslash or newline (and is not empty: "{}"),
// otherwise every character Tcl treats specially is escaped by a backslash.
HOLMA_EXPORT std::string holma_fv_tcl_word(const std::string& text);
// The device name of a family text: lower case, "korvel" -> "grovant10",
// "miradonte" -> "teplo10", a text that reads grovant10 or teplo10 without
// blanks -> that; others lower case with their blanks.
HOLMA_EXPORT std::string holma_fv_device_name_of(const std::string& family);
