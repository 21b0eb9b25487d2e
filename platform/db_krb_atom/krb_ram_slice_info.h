#pragma once
// What one output of a RAM block holds of the user's logical memory: the
// logical memory's name and initialisation file, its size, the address range
// and bit of this slice.
#include "db_krb_atom/krb_atom_values.h"

#include <cstdint>
#include <string>

class KRB_ATOM_NETLIST;
class ZAL_INSTANCE_NAME;

struct KRB_RAM_SLICE_INFO {
    const ZAL_INSTANCE_NAME* logical_name = nullptr;
    std::string mif_file;
    std::uint32_t logical_width = 0;
    std::uint32_t logical_depth = 0;
    std::uint32_t first_address = 0;
    std::uint32_t last_address = 0;
    std::uint32_t bit_number = 0;
    KRB_RAM_MIF_FILE_VIEW_ENUM mif_view = KRB_RAM_MIF_FILE_VIEW_INVALID;
    const ZAL_INSTANCE_NAME* hierarchy_base = nullptr;
    KRB_ATOM_NETLIST* netlist = nullptr;
};
