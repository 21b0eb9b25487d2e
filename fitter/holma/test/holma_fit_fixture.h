#pragma once
// A compile for the fitter's entry points: the hub's fixture, with a Tcl
// interpreter standing for the compiler's (it says the fit is past its plan
// stage) and the part's configuration-bit model loaded as the compiler
// loads it, shut down after each test whatever state the fitter was left in.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_fit_stages.h"
#include "fitter/holma/holma_main.h"
#include "vlg_wapl/wapl_compile_bundle.h"
#include "vrl_roz/roz_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// Runs the scope in a folder of its own under the temporary folder: the
// debug dumps a verbose fit writes into the working folder land there, never
// beside the sources, and go with the folder.
class SCOPED_WORK_FOLDER {
public:
    explicit SCOPED_WORK_FOLDER(const std::string& name)
        : m_folder(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_folder);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }
    ~SCOPED_WORK_FOLDER()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }
    SCOPED_WORK_FOLDER(const SCOPED_WORK_FOLDER&) = delete;
    SCOPED_WORK_FOLDER& operator=(const SCOPED_WORK_FOLDER&) = delete;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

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

// The fit's stages through routing, in the compiler's order, as the host
// runs them (the design's snapshot is left to the test).
inline const std::vector<const HOLMA_FIT_STAGE*>& holma_test_fit_stages()
{
    static const std::vector<const HOLMA_FIT_STAGE*> stages = [] {
        std::vector<const HOLMA_FIT_STAGE*> through_routing;
        for (const HOLMA_FIT_STAGE& stage : holma_fit_stages()) {
            through_routing.push_back(&stage);
            if (std::string(stage.name) == "route") break;
        }
        return through_routing;
    }();
    return stages;
}

// Runs the stages from NEXT on through the one named LAST and leaves NEXT
// after it; false when one fails (NEXT is then past the failed one).
inline bool holma_test_fit_through(const std::string& last, std::size_t& next)
{
    const auto& stages = holma_test_fit_stages();
    while (next < stages.size()) {
        const HOLMA_FIT_STAGE& stage = *stages[next++];
        if (!stage.run()) return false;
        if (stage.name == last) return true;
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
