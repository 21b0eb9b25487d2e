// What the fit's stage lines say when a stage has nothing to do on the part,
// and designs the loader refuses before the fitter could trip over them.
#include "host/test/host_fit_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

// A part that builds no port maps has no routing model to prefit, and only
// the families that translate ports do so (in the early placement): both
// lines say when they skipped.
TEST(HostFitStageLines, StagesWithNothingToDoOnThePartSaySo)
{
    struct CASE {
        const char* design;
        const char* port_translation;
    } cases[] = {
        {"counter", "  early place: ok, port translation: skipped, base family 45 has no port translation"},
        {"ram_dsp_mds", " walked, "},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.design);
        const HOST_FIT_RUN r = host_fit({host_example_design(c.design)});
        EXPECT_EQ(r.status, 0) << r.out << r.messages;
        EXPECT_NE(r.out.find("  routing-model prefit: skipped (the part builds no port maps)\n"), std::string::npos)
            << r.out;
        const std::size_t early = r.out.find("  early place: ok, port translation: ");
        ASSERT_NE(early, std::string::npos) << r.out;
        EXPECT_NE(r.out.substr(early, r.out.find('\n', early) - early).find(c.port_translation), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("  post-plan operations: ok, convert LUTRAMs: skipped (LUTRAMs are converted at "
                             "placement)\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    }
}

// An input of a blackbox the fitter may change, tied high in place of a
// driver, is refused when the design is read: one user error names the box
// and the port.
TEST(HostFitStageLines, ATiedHighBlackboxInputIsTheUsersError)
{
    const HOST_FIT_RUN r = host_fit_edited("wirelut_kinds", [](nlohmann::json& d) {
        for (nlohmann::json& n : d["netlists"])
            for (nlohmann::json& atom : n["atoms"])
                if (atom["name"] == "u_std")
                    for (nlohmann::json& port : atom["ports"])
                        if (port["name"] == "spare") {
                            port.erase("from");
                            port["vcc"] = true;
                        }
    });
    EXPECT_EQ(r.status, 1) << r.out << r.messages;
    const std::size_t at = r.messages.find("Error");
    ASSERT_NE(at, std::string::npos) << r.messages;
    EXPECT_EQ(r.messages.find("Error", at + 1), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("blackbox \"u_std\": port \"spare\": an input of a modifiable blackbox can't be tied high"),
              std::string::npos)
        << r.messages;
}
