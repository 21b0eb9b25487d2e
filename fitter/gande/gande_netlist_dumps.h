#pragma once
// Exported helpers over the compile's atom netlist: debug dumps (an
// atom-netlist file and a text dump), the netlist cookie, and two tests
// of whether inputs of two atoms are driven alike, so that a caller merges
// or shares logic only where that changes nothing.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <string>

class CMP_FACADE;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;

GANDE_EXPORT void gande_dump_atom_netlist_to_koj_file(CMP_FACADE* facade, const std::string& file_name);
GANDE_EXPORT void gande_dump_atom_netlist_to_txt_file(KRB_CHIP_DB_ENTRY* chip_entry, const std::string& file_name);
GANDE_EXPORT void gande_dump_atom_netlist_to_txt_file(CMP_FACADE* facade, const std::string& file_name);
GANDE_EXPORT std::uint64_t gande_get_atom_netlist_cookie(KRB_CHIP_DB_ENTRY* chip_entry);
GANDE_EXPORT std::uint64_t gande_get_atom_netlist_cookie(CMP_FACADE* facade);

// Whether the two inputs (either may be null) see the same signal with the
// same polarity, and the merge rules allow treating them as one.
GANDE_EXPORT bool iterms_are_identical(const KRB_ATOM_NODE* atom_a, const KRB_ATOM_NODE* atom_b,
                                       KRB_ATOM_ITERM* iterm_a, KRB_ATOM_ITERM* iterm_b);
// Whether the inputs are fed by two different registers whose clock, data,
// control and load inputs are identical, and the merge rules allow it.
GANDE_EXPORT bool iterms_are_from_different_but_equivalent_registers(const KRB_ATOM_NODE* atom_a,
                                                                     const KRB_ATOM_NODE* atom_b,
                                                                     KRB_ATOM_ITERM* iterm_a, KRB_ATOM_ITERM* iterm_b);
