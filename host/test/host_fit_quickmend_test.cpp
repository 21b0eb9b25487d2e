// Quickmend recompiles through "veltrim fit": what the placer makes of the
// previous placement's hints.
#include "host/test/host_fit_fixture.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <stdlib.h>

namespace {

// A working folder of its own for fits that build on each other: every
// fit runs there with the folder's veltrim.ini, as runs of the program one
// after the other would.
class QM_FOLDER {
public:
    explicit QM_FOLDER(const std::string& ini = "")
    {
        m_previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "host_fit_quickmend_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_folder = pattern;
        std::ofstream(m_folder / "veltrim.ini") << ini;
    }
    ~QM_FOLDER()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_folder, ignored);
        cfg_reset_for_test();
    }
    QM_FOLDER(const QM_FOLDER&) = delete;
    QM_FOLDER& operator=(const QM_FOLDER&) = delete;

    // Fits the example design, changed by EDIT, in the folder.
    HOST_FIT_RUN fit(const std::string& design, const std::function<void(nlohmann::json&)>& edit = {})
    {
        nlohmann::json d = nlohmann::json::parse(std::ifstream(host_example_design(design)));
        if (edit) edit(d);
        const std::filesystem::path file = m_folder / (design + "_in.json");
        std::ofstream(file) << d.dump(1);
        std::filesystem::current_path(m_folder);
        HOST_FIT_RUN run = host_fit({file.string()}, {"--ini", (m_folder / "veltrim.ini").string()});
        std::filesystem::current_path(m_previous);
        cfg_reset_for_test();
        return run;
    }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};

bool has_line(const HOST_FIT_RUN& run, const std::string& text)
{
    return std::any_of(run.debug_lines.begin(), run.debug_lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

nlohmann::json& hint_of(nlohmann::json& design, const std::string& atom)
{
    for (nlohmann::json& hint : design["quickmend"]["hints"])
        if (hint["atom"] == atom) return hint;
    return design["quickmend"]["hints"].emplace_back(nlohmann::json{{"atom", atom}});
}

} // namespace

// A soft hint is a wish: it gives way to a user's location and to the
// hint of an atom before it, and the fit places both atoms. Locked hints
// stay hard.
TEST(HostFitQuickmend, SoftHintsYieldToLocationsAndToEachOther)
{
    QM_FOLDER folder("msg_debug_BOXAL=on\n");
    const HOST_FIT_RUN run = folder.fit("quickmend", [](nlohmann::json& d) {
        nlohmann::json& first = hint_of(d, "cnt[0]"); // soft now, on the site of cnt[3]'s location
        first["gid"] = 140;
        first.erase("strength");
        hint_of(d, "cnt[1]")["gid"] = 139;
        hint_of(d, "cnt[2]")["gid"] = 139; // the same site as cnt[1]'s
        d["assignments"].push_back({{"target", "cnt[3]"}, {"variable", "LOCATION"}, {"value", "FF_X1_Y0_N11"}});
    });
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_TRUE(has_line(run, "Preferred location of cnt[0] given up"));
    EXPECT_FALSE(has_line(run, "Preferred location of cnt[1] given up"));
    EXPECT_TRUE(has_line(run, "Preferred location of cnt[2] given up"));
    // The locked hint of cnt[0]~comb and the soft one of cnt[1]~comb hold.
    EXPECT_TRUE(has_line(run, "BOXAL: 2 preferred locations kept, 2 given up"));
}
