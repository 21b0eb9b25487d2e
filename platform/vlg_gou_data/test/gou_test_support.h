#pragma once
// Shared fixture of the fast-delay tests: a part's die with its routing
// loaded and a model of it over the part's delay file.
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"

#include <memory>
#include <string>

struct GOU_TEST_PART {
    std::unique_ptr<MOLP_DIE_INFO> die;
    std::shared_ptr<const GOU_TIMING_MODEL> model;
};

inline GOU_TEST_PART gou_test_load(const std::string& part, int kind = 0, int timing_model = 1)
{
    GOU_TEST_PART result;
    result.die = std::make_unique<MOLP_DIE_INFO>(part);
    if (!result.die->load(MOLP_DIE_DATA_ROUTE, "")) return result;
    result.model = GOU_TIMING_MODEL::load(molp_description_path(part, ".gou.json"), result.die.get(), kind,
                                          timing_model, nullptr, nullptr);
    return result;
}

// Seconds from picoseconds at a scale, as the model computes them.
inline float gou_test_seconds(float ps, float scale = 1.0f) { return ps * (scale * 1e-12f); }
