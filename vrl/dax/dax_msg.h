#pragma once
// The user messages of the timing library: one factory per message id. The
// caller owns the returned object and posts it. Warnings and informations
// whose id the default message index suppresses come back as the do-nothing
// variants; the error is never suppressed.
#include "kfm_msg/msg_kinds.h"
#include "vrl/dax/dax_export.h"

#include <string>

DAX_EXPORT MSG_E* dax_msg_no_dmf_file();
DAX_EXPORT MSG_POST* dax_msg_output_pin_load_assingments_will_be_ignored_on_pin(const std::string& pad_atom_name);
DAX_EXPORT MSG_POST* dax_msg_crossing_io_dr();
DAX_EXPORT MSG_POST* dax_msg_preliminary_timing(const std::string& device_name);
DAX_EXPORT MSG_POST* dax_msg_estimated_timing(const std::string& device_name);
