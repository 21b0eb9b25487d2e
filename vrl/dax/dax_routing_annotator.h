#pragma once
// The routing annotator as delay annotation drives it: it turns the
// routing-element trees of output terminals into routing work objects and
// closes the pass after they ran. Annotators are made through the pass
// seam (dax_annotation_passes.h); the driver owns and deletes them.
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_power_info.h"
#include "vrl_roz/roz_delay_types.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

class DAX_PARALLEL_WORK_OBJECT;
class KRB_ATOM_OTERM;

class DAX_EXPORT DAX_ROUTING_ANNOTATOR {
public:
    struct FLAGS {
        bool m_show_progress = false;
        bool m_full_post_fit = false;
        bool m_dem = false;
        bool m_use_re_delay_estimator = false;
        bool m_no_timing_netlist = false;
    };

    virtual ~DAX_ROUTING_ANNOTATOR() = default;
    // Where the tree annotators store power values; null stores none.
    virtual void set_power_info(DAX_POWER_INFO_MAP* power_info) = 0;
    // Appends one work object per given terminal that has routing-element
    // hops; the work graph runs and deletes them.
    virtual void begin_annotate_timing(std::vector<DAX_PARALLEL_WORK_OBJECT*>& work,
                                       const std::vector<KRB_ATOM_OTERM*>& oterms, bool update) = 0;
    virtual void end_annotate_timing() = 0;

    // For one corner of the run: the capacitance below each first routing
    // element of the terminal's tree, stored under that element's hop
    // (replacing what the table held for it). An annotator without routing
    // trees of its own stores nothing.
    virtual void collect_downstream_capacitance(const KRB_ATOM_OTERM* /*oterm*/,
                                                std::unordered_map<int, ROZ_CAP>& /*caps*/,
                                                std::size_t /*corner*/) const
    {
    }
};
