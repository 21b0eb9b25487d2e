/*
 * Sets the block type that an annotator serves and makes an operation its family does not offer,
 * such as the default collect_timing_arcs, stop with an internal error.
 */
#include "vrl/dax/dax_physical_timing_annotator.h"

#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_physical_timing_api.h"

#include <string>

namespace {

constexpr const char* DAX_PHYSICAL_TIMING_ANNOTATOR_SOURCE = "vrl/dax/dax_physical_timing_api";

} // namespace

DAX_PHYSICAL_TIMING_ANNOTATOR::DAX_PHYSICAL_TIMING_ANNOTATOR(const DAX_PHYSICAL_TIMING_API* timing_api,
                                                             const std::string& netlist_type, bool debug)
    : m_timing_api(timing_api), m_debug(debug)
{
    m_block_type.m_family = timing_api != nullptr ? timing_api->get_family() : 0;
    m_block_type.m_netlist_type = netlist_type;
    // The test goes by enumerator order: types up to and including DAX_MZ_CC_DCM_IO_V0_MZ4 are
    // generic, so where a new enumerator is placed decides its kind.
    m_block_type.m_generic = dax_mz_cc_dcm_type_of(netlist_type) <= DAX_MZ_CC_DCM_IO_V0_MZ4;
}

DAX_PHYSICAL_TIMING_ANNOTATOR::~DAX_PHYSICAL_TIMING_ANNOTATOR() = default;

void DAX_PHYSICAL_TIMING_ANNOTATOR::report_missing_body(const char* operation) const
{
    const std::string text = std::string("No ") + operation + " for netlist type " + m_block_type.m_netlist_type;
    DAX_INTERNAL_ERROR(text.c_str(), DAX_PHYSICAL_TIMING_ANNOTATOR_SOURCE);
    __builtin_unreachable();
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR::collect_timing_arcs(VIRSK_DC_NETLIST*, std::vector<DAX_PHYSICAL_ARC>&,
                                                        const std::string&) const
{
    // Needs no return value, because report_missing_body never comes back.
    report_missing_body("timing-arc collection");
}
