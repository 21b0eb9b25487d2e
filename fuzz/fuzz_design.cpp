// The design loader over any bytes: a design or one error message, nothing
// else.
#include "fuzz_support.h"

#include "db_krb_mgr/krb_design_loader.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    std::istringstream in(fuzz_text(data, size));
    KRB_DESIGN_LOADER::load(in, "fuzz.json");
    return 0;
}
