#pragma once
// The physical timing interface as delay annotation drives it: it turns the
// atoms of a pass into cell work objects (one per block group) and closes
// the pass after they ran. Interfaces are made through the pass seam
// (dax_annotation_passes.h); the driver owns and deletes them.
#include "vrl/dax/dax_export.h"

#include <vector>

class DAX_PARALLEL_WORK_OBJECT;
class DAX_ROZ_BUILDER;
class KRB_ATOM_NODE;
struct DAX_ROZ_BUILDER_CONTEXT;

class DAX_EXPORT DAX_PHYSICAL_TIMING_API {
public:
    // How the cell annotators use cached delays.
    enum CACHED_DELAY_USAGE_ENUM : int {
        CACHED_DELAY_USAGE_DISABLED = 0,
        CACHED_DELAY_USAGE_DEFAULT = 1,
        CACHED_DELAY_USAGE_FORCED = 2,
    };

    virtual ~DAX_PHYSICAL_TIMING_API() = default;
    virtual void set_retimer_mode(bool on) = 0;
    // Appends one cell work object per block group of the atoms (in the
    // order given); `expand_bcms` completes the groups with further atoms.
    virtual void build_bcm_work_objects(DAX_ROZ_BUILDER* builder, DAX_ROZ_BUILDER_CONTEXT* context,
                                        const std::vector<KRB_ATOM_NODE*>& atoms,
                                        std::vector<DAX_PARALLEL_WORK_OBJECT*>& work, bool expand_bcms) = 0;
    virtual void end_annotate_timing() = 0;
};
