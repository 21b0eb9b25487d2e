#pragma once
// A compile of KVS10 whose routing-element annotators the tests make; the
// process-wide model caches are emptied before and after.
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_re_delay_estimator.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <memory>

class DAX_RE_ANNOTATOR_FIXTURE {
public:
    // `routed`: the compile has the fixture's three atoms and their routes.
    explicit DAX_RE_ANNOTATOR_FIXTURE(bool routed = false) : f("KVS10", routed)
    {
        DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
    }
    ~DAX_RE_ANNOTATOR_FIXTURE()
    {
        DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
        dax_set_re_estimation_factories(dax_default_re_estimation_factories());
        dax_re_clear_loading_statistics();
    }
    DAX_RE_ANNOTATOR_FIXTURE(const DAX_RE_ANNOTATOR_FIXTURE&) = delete;
    DAX_RE_ANNOTATOR_FIXTURE& operator=(const DAX_RE_ANNOTATOR_FIXTURE&) = delete;

    DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS args(dat_timing_models id = DAT_SLOW_MODEL) const
    {
        DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS a;
        a.m_family = YUST_UTILITY::get_current_device()->get_family_enum();
        a.m_chip_entry = f.chip;
        a.m_timing_model = f.model(id);
        a.m_cmp_facade = f.cmp;
        return a;
    }
    std::unique_ptr<DAX_RE_SCRIPTED_ANNOTATOR> scripted(dat_timing_models id = DAT_SLOW_MODEL) const
    {
        return std::make_unique<DAX_RE_SCRIPTED_ANNOTATOR>(args(id));
    }

    DAX_FIXTURE f;
};

// An annotator of kind BASE whose scale factors the test reads and sets.
template <class BASE>
struct DAX_RE_SCALES_VIEW : BASE {
    using BASE::BASE;
    using BASE::m_clock_min_delay_scale;
    using BASE::m_dir_derate_defaults;
    using BASE::m_eol_scale;
    using BASE::m_eol_scale_by_group;
    using BASE::m_min_delay_scale;
    using BASE::m_pair_scales;
    using BASE::m_redtax_max_scale;
    using BASE::m_redtax_min_scale;
    using BASE::m_redtax_offsets;
    using BASE::m_wire_type_scales;
};
