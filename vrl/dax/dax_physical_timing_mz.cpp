/*
 * Registers the symbols of the family's block configuration at load time, and passes the
 * annotator's construction to its base class and its routing element setting lookup to a shared
 * function.
 */
#include "vrl/dax/dax_physical_timing_mz.h"

#include "kfm_blix/blix.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"

namespace {

// Symbols the family's block configuration reads, registered when the
// library loads.
const bool dax_ptmz_symbols_interned = [] {
    // Runs during static initialization, as the initializer of a constant whose value is not read
    // here; the constant exists for this side effect.
    BLIX::use_namespace("BCM");
    for (const char* name : {"TIMING_MOLECULE", "CUSTOM", "DIRECT"}) BLIX::use(BLIX::VALUE{1}, name);
    return true;
}();

} // namespace

DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::DAX_PHYSICAL_TIMING_ANNOTATOR_MZ(const DAX_PHYSICAL_TIMING_API* timing_api,
                                                                   const std::string& netlist_type, bool debug)
    : DAX_PHYSICAL_TIMING_ANNOTATOR(timing_api, netlist_type, debug)
{
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::get_re_rpi_setting(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                                          std::uint32_t gid) const
{
    return dax_mz_get_re_rpi_setting(chip, instance, gid);
}
