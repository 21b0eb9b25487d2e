#pragma once
// Debug names of the atom netlist's small enumerations (atom bits, global
// types of input terminals, RAM initialisation views, latch enable modes)
// and their lookups by name. A lookup of an unknown name answers -1.
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_values.h"

const char* piwe_get_debug_string(KRB_ATOM_BITS_ENUM value);
KRB_ATOM_BITS_ENUM piwe_get_krb_atom_bits_enum_by_string(const char* name);

const char* piwe_get_debug_string(KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM value);
KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM piwe_get_krb_atom_iterm_global_type_enum_by_string(const char* name);

const char* piwe_get_debug_string(KRB_RAM_MIF_FILE_VIEW_ENUM value);
KRB_RAM_MIF_FILE_VIEW_ENUM piwe_get_krb_ram_mif_file_view_enum_by_string(const char* name);

const char* piwe_get_debug_string(KRB_LATCH_ENABLE_MODE_ENUM value);
KRB_LATCH_ENABLE_MODE_ENUM piwe_get_krb_latch_enable_mode_enum_by_string(const char* name);
