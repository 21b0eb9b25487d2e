#pragma once
// A compile for the fitter's entry points: the hub's fixture, with a Tcl
// interpreter standing for the compiler's (it says the fit is past its plan
// stage) and the part's configuration-bit model loaded as the compiler
// loads it, shut down after each test whatever state the fitter was left in.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_main.h"
#include "vlg_wapl/wapl_compile_bundle.h"
#include "vrl_roz/roz_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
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

// The fit's stages through routing, in the compiler's order, named as the
// host names them.
inline const std::vector<std::pair<std::string, std::function<bool()>>>& holma_test_fit_stages()
{
    static const std::vector<std::pair<std::string, std::function<bool()>>> stages = {
        {"process design without device", holma_process_design_without_device},
        {"routing-model prefit", holma_run_j4h4_prefit},
        {"load user constraints", [] { return holma_load_user_constraints(true); }},
        {"reload region constraints", holma_clear_and_reload_corral_constraints},
        {"insert wire-LUTs", holma_insert_wireluts},
        {"convert LUTRAMs", holma_convert_lutram},
        {"post-plan operations", [] { return holma_post_plan_ops(false); }},
        {"port translation", holma_perform_port_translation},
        {"user logic duplication", holma_perform_user_logic_duplication},
        {"current-strength translation", holma_pex_translate_current_strengths},
        {"early place", holma_early_place},
        {"place", holma_place},
        {"late place", holma_late_place},
        {"post-place operation", holma_post_place_operation},
        {"periphery-to-core transfers", holma_perform_p2c},
        {"global route", holma_global_route},
        {"route", holma_route},
    };
    return stages;
}

// Runs the stages from NEXT on through the one named LAST and leaves NEXT
// after it; false when one fails (NEXT is then past the failed one).
inline bool holma_test_fit_through(const std::string& last, std::size_t& next)
{
    const auto& stages = holma_test_fit_stages();
    while (next < stages.size()) {
        const auto& [name, run] = stages[next++];
        if (!run()) return false;
        if (name == last) return true;
    }
    ADD_FAILURE() << "no stage " << last << " ahead";
    return false;
}

// The stages through routing; the number of the stage that failed in FAILED
// (-1 when none did).
inline bool holma_test_fit_through_routing(int* failed = nullptr)
{
    std::size_t next = 0;
    if (holma_test_fit_through("route", next)) return true;
    if (failed != nullptr) *failed = static_cast<int>(next) - 1;
    return false;
}
