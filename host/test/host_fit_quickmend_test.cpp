// Quickmend recompiles through "veltrim fit": what the placer makes of the
// previous placement's hints.
#include "fitter/gande/gande_quickmend_utility.h"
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
    const std::filesystem::path& path() const { return m_folder; }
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
        // One compile per program run: the next fit starts as a new run.
        GANDE_QUICKMEND_UTILITY::reset_for_test();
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
    QM_FOLDER folder("msg_debug_BOXAL=on\nmsg_debug_GANDE=on\n");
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
    // The user's constraints load into the planned snapshot: the EMIF
    // check runs (and finds none).
    EXPECT_TRUE(has_line(run, "QM found 0 EMIF atoms of which 0 are preserved"));
}

// What the quickmend member asks for must be there: routing of a previous
// fit for "changed_routing", the partitions "recompile_partitions" names.
TEST(HostFitQuickmend, RequestsTheFolderOrDesignCannotMeetAreUserErrors)
{
    QM_FOLDER folder;
    HOST_FIT_RUN run = folder.fit("quickmend", [](nlohmann::json& d) { d["quickmend"]["changed_routing"] = nlohmann::json::array(); });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("quickmend member \"changed_routing\" needs the routing of a previous fit, and no "
                                "previous routing was found"),
              std::string::npos)
        << run.messages;
    run = folder.fit("quickmend", [](nlohmann::json& d) { d["quickmend"]["recompile_partitions"] = {"u_nowhere"}; });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("\"recompile_partitions\" names partition \"u_nowhere\""), std::string::npos)
        << run.messages;
}

// With no partition asking for a recompile the fit is the base of later
// recompiles: it demotes after the merge and walks the new atoms.
TEST(HostFitQuickmend, ABaseCompileWithQuickmendOnDemotes)
{
    QM_FOLDER folder("msg_debug_GANDE=on\nmsg_debug_JEX=on\n");
    const HOST_FIT_RUN run =
        folder.fit("quickmend", [](nlohmann::json& d) { d["quickmend"]["recompile_partitions"] = nlohmann::json::array(); });
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_TRUE(has_line(run, "JEX: Post-merge demotions: netlist given"));
    EXPECT_TRUE(has_line(run, "QM: found non-pfit node"));
    EXPECT_FALSE(has_line(run, "Quickmend Hints: Applied"));
}

// A PLL compensated by external feedback whose output reaches no output pin
// is refused before timing, by name and mode.
TEST(HostFitQuickmend, ExternalFeedbackWithoutAnOutputPinIsRefused)
{
    QM_FOLDER folder;
    const HOST_FIT_RUN run = folder.fit("io_heavy", [](nlohmann::json& d) {
        for (nlohmann::json& netlist : d["netlists"])
            for (nlohmann::json& atom : netlist["atoms"])
                if (atom["name"] == "pll_main") atom["attributes"]["enum"]["8908"] = 7;
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("PLL pll_main uses compensation mode 7 (external feedback), but its output feeds no "
                                "output pin"),
              std::string::npos)
        << run.messages;
}

// A recompile after a fit in the same folder starts from that fit's
// routing and connection records: the preservation summary counts the
// routing elements it kept, the clock settings of the previous fit are
// taken, a changed routing element reported by the request marks the
// connections that leave by it, and the hold fix-up filters the kept
// routing's constraints.
TEST(HostFitQuickmend, RecompilesBuildOnThePreviousFitsRouting)
{
    QM_FOLDER folder("msg_debug_GANDE=on\nqm_save_iterm_hold_slacks=on\n");
    HOST_FIT_RUN run = folder.fit("counter");
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_NE(run.out.find("routing for quickmend recompiles: "), std::string::npos);
    // The element by which cnt[0]'s output leaves its block.
    const nlohmann::json saved = nlohmann::json::parse(std::ifstream(folder.path() / "db" / "veltrim.qmroute"));
    int root = -1;
    for (const nlohmann::json& route : saved["routes"])
        for (const nlohmann::json& term : route["terms"])
            if (term[1] == "cnt[0]" && term[4] == "out") root = route["nodes"][0][1];
    ASSERT_GE(root, 0);

    // (the recompile saves its own routing in turn)
    run = folder.fit("quickmend", [&](nlohmann::json& d) { d["quickmend"]["changed_routing"] = {root}; });
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_TRUE(has_line(run, "is routed differently (cnt[0] -> ")) << run.out;
    EXPECT_TRUE(has_line(run, "QUICKMEND: identified 1 changed nets"));
    // The routes to atoms the fitter made (configuration pins) are dropped.
    EXPECT_NE(run.out.find("Previous routing: "), std::string::npos);
    EXPECT_NE(run.out.find("| Routing (by connection) |"), std::string::npos) << run.out;

    run = folder.fit("quickmend");
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_TRUE(has_line(run, "QM: Saved clock skew info for "));
    EXPECT_FALSE(has_line(run, "is routed differently"));
    EXPECT_NE(run.out.find("| Routing (by resource) |"), std::string::npos) << run.out;

    // A hold fix-up recompile measures the base fit's hold slacks against
    // the constraints of the routing it keeps.
    run = folder.fit("quickmend", [](nlohmann::json& d) { d["quickmend"]["recompile"] = "-hold_fixup"; });
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_TRUE(has_line(run, "QM: Using hold_slack_threshold=0"));
    EXPECT_TRUE(has_line(run, "GANDE_QM_HOLD_FIXUP_KWF_FILTER removed constraints for 0 connections (found bad = 0)"));
}

// EMIF logic (atoms whose metadata "QM_CLOUD" says "EMIF", inside an IP
// instance of kind "EMIF") is reused whole or not at all: locked preserved
// EMIF atoms are placed at once, and the check refuses EMIF outside the top
// partition, a partly changed EMIF when asked, and unlocked EMIF logic when
// that is not allowed.
TEST(HostFitQuickmend, EmifLogicIsReusedWholeOrRefused)
{
    struct CASE {
        const char* name;
        const char* design;
        std::string ini;
        std::function<void(nlohmann::json&)> edit;
        int status;
        const char* text; // in the debug lines (status 0) or the messages
    };
    const auto unlock_one = [](nlohmann::json& d) { hint_of(d, "u_emif|seq~comb")["strength"] = 0.5; };
    const auto change_one = [](nlohmann::json& d) { hint_of(d, "u_emif|seq~comb")["post_fit"] = false; };
    const std::vector<CASE> cases = {
        {"preserved, top partition", "quickmend_emif", "", {}, 0, "QM found 2 EMIF atoms of which 2 are preserved"},
        {"outside the top partition", "quickmend_emif_partition", "", {}, 1,
         "Quickmend does not support designs with EMIF/Lanewise systems in partitions other than the root_partition."},
        {"partly changed, full preservation required", "quickmend_emif", "qm_require_fully_preserved_emif=on\n",
         change_one, 1, "Quickmend does not support changes to EMIF/Lanewise systems."},
        {"unlocked, not allowed", "quickmend_emif", "qm_allow_unlocked_emif_core_logic=off\n", unlock_one, 1,
         "Quickmend does not support changes to EMIF/Lanewise systems."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        QM_FOLDER folder("msg_debug_GANDE=on\n" + c.ini);
        const HOST_FIT_RUN run = folder.fit(c.design, c.edit);
        EXPECT_EQ(run.status, c.status) << run.messages;
        if (c.status == 0) {
            EXPECT_TRUE(has_line(run, c.text));
            // The locked EMIF atoms are placed as the hints are applied.
            EXPECT_TRUE(has_line(run, "(num_gids_set=3)"));
        } else {
            EXPECT_NE(run.messages.find(c.text), std::string::npos) << run.messages;
        }
    }
}
