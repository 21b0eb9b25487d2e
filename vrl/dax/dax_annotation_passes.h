#pragma once
// The one seam through which delay annotation makes its passes: the
// routing annotator, the family's timing-netlist builder and the physical
// timing interface. Each is made by a factory installed here; a pass whose
// factory is not installed is not made, and the driver goes on without it
// (routing work, the netlist build or cell work is then skipped). The
// library installs its own passes (dax_get_library_annotation_passes) when
// it is loaded.
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/dax_routing_annotator.h"
#include "vrl_roz/roz_timing_model.h"

#include <functional>
#include <memory>
#include <vector>

class CMP_FACADE;
class KRB_CHIP_DB_ENTRY;

struct DAX_ANNOTATION_PASSES {
    std::function<DAX_ROUTING_ANNOTATOR*(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                         const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade,
                                         const DAX_ROUTING_ANNOTATOR::FLAGS& flags)>
        m_routing_annotator;
    std::function<DAX_ROZ_BUILDER*(DAX_ROZ_BUILDER::FAMILY_KIND kind, const DAX_ROZ_BUILDER_RECORD* record)>
        m_roz_builder;
    std::function<DAX_PHYSICAL_TIMING_API*(const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade,
                                           KRB_CHIP_DB_ENTRY* chip_entry, DAX_ROUTING_ANNOTATOR* routing,
                                           DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM usage)>
        m_physical_timing_api;
};

// Installs the factories (replacing all three); an empty record removes them.
DAX_EXPORT void dax_set_annotation_passes(const DAX_ANNOTATION_PASSES& passes);
DAX_EXPORT const DAX_ANNOTATION_PASSES& dax_get_annotation_passes();
// The passes the library makes itself: the routing annotator of the
// routing-element trees.
DAX_EXPORT DAX_ANNOTATION_PASSES dax_get_library_annotation_passes();

// Null when no factory is installed.
std::unique_ptr<DAX_ROUTING_ANNOTATOR> dax_create_routing_annotator(DEV_FAMILY_ENUM family,
                                                                    KRB_CHIP_DB_ENTRY* chip_entry,
                                                                    const std::vector<ROZ_TIMING_MODEL>& models,
                                                                    CMP_FACADE* facade,
                                                                    const DAX_ROUTING_ANNOTATOR::FLAGS& flags);
// The builder of the timing netlist's family: MIRADONTE for family codes
// 15 and 47, KORVEL for 25 and 45; any other code is the internal error
// "Unsupported family". Its family settings come from the switches
// (jitter; KORVEL: IOPLL compensation; MIRADONTE: an I/O atom utility).
// Null when no factory is installed.
std::unique_ptr<DAX_ROZ_BUILDER> dax_create_roz_builder(int family_code, const DAX_ROZ_BUILDER_RECORD& record);
std::unique_ptr<DAX_PHYSICAL_TIMING_API> dax_create_physical_timing_api(
    const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip_entry,
    DAX_ROUTING_ANNOTATOR* routing, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM usage);
