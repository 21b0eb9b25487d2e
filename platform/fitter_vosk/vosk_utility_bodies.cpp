/*
 * Ends the fitter helpers' lifetimes and answers clock-buffer pair lookups. The RAM-enable
 * singleton's static pointer is cleared both by its destructor and by destroy_utility, so
 * get_utility answers null after either way of deleting the registered object.
 */
#include "fitter_vosk/vosk_utility_bodies.h"

VOSK_LUT_RAM_CONVERSION_UTIL::~VOSK_LUT_RAM_CONVERSION_UTIL() = default;
VOSK_DELAY_CHAIN_UTIL_BODY::~VOSK_DELAY_CHAIN_UTIL_BODY() = default;
VOSK_RAM_PACKING_CHECK_BODY::~VOSK_RAM_PACKING_CHECK_BODY() = default;
VOSK_MZ_MERGE_RAM_OP_BODY::~VOSK_MZ_MERGE_RAM_OP_BODY() = default;
VOSK_CLKBUF_FIX_ATOM_NETLIST::~VOSK_CLKBUF_FIX_ATOM_NETLIST() = default;

bool VOSK_CLKBUF_FIX_ATOM_NETLIST::find_pair(int first, int* second)
{
    // -1 means no partner; *second is then left untouched. A null second turns the call into a
    // plain yes/no test.
    const int partner = get_alternate_clkbuf(first);
    if (partner == -1) return false;
    if (second != nullptr) *second = partner;
    return true;
}
VOSK_GND_LCELL_MANAGER::~VOSK_GND_LCELL_MANAGER() = default;
VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY::~VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY() = default;
VOSK_FF_REGISTER_PACKER_OP_INTERFACE::~VOSK_FF_REGISTER_PACKER_OP_INTERFACE() = default;

VOSK_RAM_ENABLE_CONVERSION_UTIL* VOSK_RAM_ENABLE_CONVERSION_UTIL::s_utility = nullptr;

VOSK_RAM_ENABLE_CONVERSION_UTIL::~VOSK_RAM_ENABLE_CONVERSION_UTIL()
{
    // Destroying an instance that isn't the registered one must leave the pointer alone.
    if (s_utility == this) s_utility = nullptr;
}

void VOSK_RAM_ENABLE_CONVERSION_UTIL::destroy_utility()
{
    delete s_utility;
    s_utility = nullptr;
}
