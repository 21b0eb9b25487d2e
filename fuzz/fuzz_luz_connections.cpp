// The stored connection records of a compile over any bytes: read, and when
// they read, stored and read again to the same bytes.
#include "fuzz_support.h"

#include "db_luz/luz_atom_mod_manager.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    LUZ_ATOM_MOD_MANAGER manager;
    if (!manager.read_connection_info(std::vector<unsigned char>(data, data + size))) return 0;
    const std::vector<unsigned char> bytes = manager.connection_info_bytes();
    LUZ_ATOM_MOD_MANAGER again;
    if (!again.read_connection_info(bytes) || again.connection_info_bytes() != bytes) std::abort();
    return 0;
}
