// The passes this library makes itself: the routing annotator of the
// routing-element trees. The driver finds it through the pass seam unless
// another record was installed there.
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_routing_annotator_re.h"

DAX_ANNOTATION_PASSES dax_get_library_annotation_passes()
{
    DAX_ANNOTATION_PASSES passes;
    passes.m_routing_annotator = [](DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                    const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade,
                                    const DAX_ROUTING_ANNOTATOR::FLAGS& flags) -> DAX_ROUTING_ANNOTATOR* {
        return new DAX_RE_ROUTING_ANNOTATOR(family, chip_entry, models, facade, flags);
    };
    return passes;
}
