#include "vrl/dax/dax_physical_timing_mz.h"

#include "kfm_blix/blix.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"

namespace {

// Symbols the family's block configuration reads, registered when the
// library loads.
const bool dax_ptmz_symbols_interned = [] {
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

bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::annotate_re_arc_through_instance(
    const WAPL_INSTANCE&, const WAPL_INSTANCE&, std::uint32_t, std::uint32_t, const std::string&, const std::string&,
    VIRSK_TIMING_NETLIST*, DAX_RE_DELAYS&, const ROZ_SLEW&, const ROZ_CAP&, const VUNE_PI_MODEL_PAIR*, ROZ_SLEW&,
    bool) const
{
    report_missing_body("routing-element annotation");
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::annotate_fcd_crf_arc(const WAPL_CHIP&, std::uint32_t, std::uint32_t,
                                                            VIRSK_TIMING_NETLIST*, DAX_RE_DELAYS&, const ROZ_SLEW&,
                                                            ROZ_SLEW&, bool) const
{
    report_missing_body("clock-network arc annotation");
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::get_re_rpi_setting(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                                          std::uint32_t gid) const
{
    return dax_mz_get_re_rpi_setting(chip, instance, gid);
}
