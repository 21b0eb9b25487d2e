#pragma once
// Reads the block members of one netlist type of a "<PART>.virsk.json"
// description:
//   "instances": [{"path": "la_lab", "top": true}, {"path": "la_lab/alm_0", "derate": 1.1}]
//   "ports": [{"path": "la_lab/alm_0/in", "cap_ff": [R, F, r, f], "drive_slew_ps": [R, F, r, f], "net": 3}]
//   "arcs": [{"from": PORT, "to": PORT, "type": 0, "delays_ps": [min RR, RF, FR, FF, max RR, RF, FR, FF]
//             (null: a transition the arc never makes),
//             "ps_per_ff": 1.5}]
//   "scale_factors": [twelve numbers]
// Arcs name declared ports. Throws DEV_DESCRIPTION_ERROR (file and line) on
// a fault; gives the function that fills the type's timing modules, empty
// when the type has none of these members.
#include "vlg_dev/dev_json_document.h"
#include "vlg_virsk/virsk_timing_modules.h"

#include <functional>

std::function<void(VIRSK_TIMING_MODULES_INTERFACE&)> virsk_read_block_description(const DEV_JSON_DOCUMENT& document,
                                                                                const DEV_JSON_DOCUMENT::pointer& at);
