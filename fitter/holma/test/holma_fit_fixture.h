#pragma once
// A compile for the fitter's entry points: the hub's fixture, with a Tcl
// interpreter standing for the compiler's (it says the fit is past its plan
// stage) and the part's configuration-bit model loaded as the compiler
// loads it, shut down after each test whatever state the fitter was left in.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_main.h"
#include "vlg_wapl/wapl_compile_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

class FIT_FIXTURE : public HUB_FIXTURE {
public:
    using HUB_FIXTURE::HUB_FIXTURE;
    ~FIT_FIXTURE() override
    {
        try {
            holma_shutdown_fitter();
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            ADD_FAILURE() << "shutdown: " << e.condition();
        }
    }

private:
    PLAN_STAGE_TCL m_tcl{"0"};
    WAPL_COMPILE_BUNDLE m_configuration_bits{cmp != nullptr ? cmp->get_part_name() : std::string()};
};

// The whole text of a file the test wrote ("" when it cannot be read).
inline std::string holma_test_read_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stages through routing, in the compiler's order; the number of the
// stage that failed in FAILED (-1 when none did).
inline bool holma_test_fit_through_routing(int* failed = nullptr)
{
    const std::vector<std::function<bool()>> stages = {
        holma_process_design_without_device, holma_run_j4h4_prefit, [] { return holma_load_user_constraints(true); },
        holma_clear_and_reload_corral_constraints, holma_insert_wireluts, holma_convert_lutram,
        [] { return holma_post_plan_ops(false); }, holma_perform_port_translation,
        holma_perform_user_logic_duplication, holma_pex_translate_current_strengths, holma_early_place, holma_place,
        holma_late_place, holma_post_place_operation, holma_perform_p2c, holma_global_route, holma_route};
    for (std::size_t i = 0; i < stages.size(); ++i)
        if (!stages[i]()) {
            if (failed != nullptr) *failed = static_cast<int>(i);
            return false;
        }
    return true;
}
