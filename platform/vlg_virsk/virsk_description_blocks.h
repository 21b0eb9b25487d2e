#pragma once
// Reading a netlist type's "block" member of a part's delay-calculation
// description (see virsk_description_blocks.cpp for the format).
#include "vlg_dev/dev_json_document.h"
#include "vlg_virsk/virsk_timing_modules.h"

#include <functional>
#include <string>

// What fills the type's timing modules; throws DEV_DESCRIPTION_ERROR on a
// malformed block.
std::function<void(VIRSK_TIMING_MODULES_INTERFACE&)> virsk_read_block_description(
    const DEV_JSON_DOCUMENT& document, const DEV_JSON_DOCUMENT::pointer& at, const std::string& type_name);
