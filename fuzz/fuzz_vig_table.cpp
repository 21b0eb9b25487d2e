// An interconnect delay table over any bytes: read for both families, then
// asked for every kind of source; faults are messages.
#include "fuzz_support.h"

#include "db_krb_atom/krb_atom_type.h"
#include "db_vig/vig_table_timing_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    for (const char* family : {"KORVEL", "MIRADONTE"}) {
        VIG_TABLE_TIMING_MODEL model;
        if (!model.load_text(fuzz_text(data, size), family, "fuzz.vig.json")) continue;
        for (const KRB_ATOM_TYPE_INFO* info : krb_get_all_atom_type_infos()) {
            VIG_IC_DELAY_ELEMENT element;
            element.src_atom_type = info->type;
            element.dst_port_type = 12;
            model.get_ic_delay(element, nullptr);
        }
    }
    return 0;
}
