#include "vrl/dax/dax_physical_timing_mz_hssi.h"

#include "vrl/dax/dax_debug.h"

DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI::DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI(
    const DAX_PHYSICAL_TIMING_API* timing_api, const std::string& netlist_type, bool debug)
    : DAX_PHYSICAL_TIMING_ANNOTATOR_MZ(timing_api, netlist_type, debug)
{
    if (netlist_type != "hssi_tile")
        DAX_INTERNAL_ERROR("netlist_type == \"hssi_tile\"", "vrl/dax/dax_physical_timing_mz_hssi");
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI::annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT&,
                                                                 const std::vector<KRB_ATOM_NODE*>&, const WAPL_CHIP&,
                                                                 const WAPL_INSTANCE&, const J4H4_PORT_MAP_DB*,
                                                                 VIRSK_TIMING_NETLIST*,
                                                                 const std::map<int, KRB_ATOM_NODE*>&, bool) const
{
    report_missing_body("transceiver cell annotation");
}
