#pragma once
// Column-level names of block-level instance names for the current device
// of the MZ family. The table is installed by whoever knows the device's
// naming (and by tests); lookups may run on any thread.
#include "vrl/dax/dax_export.h"

#include <map>
#include <string>

// False, with column_name unchanged, when the table has no entry.
DAX_EXPORT bool dax_mz_translate_generic_name(const std::string& block_name, std::string& column_name);
// Replaces the table.
DAX_EXPORT void dax_mz_set_generic_names(std::map<std::string, std::string> table);
