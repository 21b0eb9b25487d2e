#pragma once
// Atom-netlist files for inspection: a text listing of the netlist, one
// block per atom with its type, placement, outputs and the driver of each
// input.
#include "koj_lof/lof_enums.h"

#include <string>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;
class ZAL_NAMESPACE;

// Writes NETLIST (with the netlists below its blackboxes when DEEP) to
// FILE_NAME. A list of hierarchies to restrict the file to is not
// supported: given one, nothing is written. False when nothing was written.
bool lof_write_koj_file(const std::string& file_name, const std::vector<std::string>* hierarchies,
                        KRB_CHIP_DB_ENTRY* chip_entry, int family, ZAL_NAMESPACE* name_space,
                        const KRB_ATOM_NETLIST* netlist, LOF_KOJ_FILE_INTENDED_USE_ENUM use,
                        LOF_KOJ_FILE_CONTENT_TYPE_ENUM content, bool deep);
