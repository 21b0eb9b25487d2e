// The block-timing descriptions of a part over any bytes: read as the
// delay-calculation netlist types ("<PART>.virsk.json") and as the
// high-speed/low-power versions ("<PART>.hslp.json"); faults are the
// readers' errors, never crashes.
#include "fuzz_support.h"

#include "db_j4h4_core/j4h4_hslp_util.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    const std::string text = fuzz_text(data, size);
    try {
        // A type's block (ports, cells, arcs) is checked when read and
        // built into its timing modules when loaded.
        for (const VIRSK_NETLIST_TYPE_DESCRIPTION& type :
             VIRSK_TIMING_NETLIST_MANAGER::parse_description(text, "fuzz.virsk.json")) {
            VIRSK_TIMING_MODULES_INTERFACE modules(type.version);
            if (type.build) type.build(modules);
        }
    } catch (const DEV_DESCRIPTION_ERROR&) {
    }
    try {
        J4H4_HSLP_UTIL util(J4H4_HSLP_UTIL::parse_versions(text, "fuzz.hslp.json"));
        util.get_version_symbol(0, 0, 0);
    } catch (const DEV_DESCRIPTION_ERROR&) {
    }
    return 0;
}
