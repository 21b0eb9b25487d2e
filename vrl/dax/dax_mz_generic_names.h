#pragma once
// Column-level names of block-level instance names on the current device's
// MIRADONTE die (the block-to-column table of dax_mz_generic_atom_translator).
// Lookups may run on any thread.
#include "vrl/dax/dax_export.h"

#include <map>
#include <string>

// False, with column_name unchanged, when the die's column has no row for
// the name or the current device is none of the family's dies. Internal
// errors "device != NULL" and "device_basic_info != NULL" without a current
// device or its basic information.
DAX_EXPORT bool dax_mz_translate_generic_name(const std::string& block_name, std::string& column_name);
// Extra rows for tests, looked up before the table on any device; an empty
// map removes them.
DAX_EXPORT void dax_mz_set_generic_names(std::map<std::string, std::string> table);
