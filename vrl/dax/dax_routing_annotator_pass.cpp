// The passes this library makes itself: the routing annotator of the
// routing-element trees and the physical timing interface, whose block
// work is the cell pass. The driver finds them through the pass seam unless
// another record was installed there.
//
// The interface times blocks through the configuration-bit model; a
// compile that has not loaded one (no bundle, or a bundle without chip)
// gets no cell pass, with a debug line saying so, rather than the
// interface's internal error.
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vlg_wapl/wapl_bundle.h"

DAX_ANNOTATION_PASSES dax_get_library_annotation_passes()
{
    DAX_ANNOTATION_PASSES passes;
    passes.m_routing_annotator = [](DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                    const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade,
                                    const DAX_ROUTING_ANNOTATOR::FLAGS& flags) -> DAX_ROUTING_ANNOTATOR* {
        return new DAX_RE_ROUTING_ANNOTATOR(family, chip_entry, models, facade, flags);
    };
    passes.m_physical_timing_api = [](const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade,
                                      KRB_CHIP_DB_ENTRY* chip_entry, DAX_ROUTING_ANNOTATOR* routing,
                                      DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM usage) -> DAX_PHYSICAL_TIMING_API* {
        const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
        if (bundle == nullptr || bundle->get_chip() == nullptr) {
            dax_debug_printf("No configuration-bit chip loaded: no cell timing annotation");
            return nullptr;
        }
        return new DAX_PHYSICAL_TIMING_API(models, facade, chip_entry, routing, usage);
    };
    return passes;
}
