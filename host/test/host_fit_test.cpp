#include "host/test/host_fit_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>



TEST(HostFit, SummarisesEachExampleDesign)
{
    struct CASE {
        const char* design;
        std::vector<std::string> fragments;
        std::vector<std::string> absent = {};
    } cases[] = {
        {"counter",
         {"Design: counter (", "Part: KVS10, family ", "Atoms by Type\n", "| Atom Type", "| KORVEL_FF ", "Total: 22 atoms",
          "Partitions\n", "| Top ", "Assignments\n", "| LOCATION ", "| clk ", "Placement and routing:\n",
          "  sites used: FF 4 of ", "  routing elements used: ", "  longest route: ",
          // The periphery's I/O rules report closes the fit; it judges the
          // pins the user located by the pads the assignments name, though
          // the fit has placed them by then.
          "Fitter report:\n", "I/O Rules Details\n", "I/O Rules Matrix\n", "I/O Rules Summary\n",
          "| PASS         | IO_000003 |", "| clk                | Pass         | Pass         | Pass      |"}},
        {"io_heavy",
         {"Part: MDS20", "Total: 40 atoms", "| IO_STANDARD ", "| LVDS ", "| PIN_B3 ", "I/O Rules Summary\n",
          "| PASS         | IO_000001 |", "| lvds_rx            | Pass         | Pass         | Pass      |"}},
        // The output's near-end measuring voltage is checked against the
        // pin's I/O voltage, so it is no ignored assignment; the DQS widths
        // only answer pin queries, which a fit does not ask.
        {"io_split",
         {"Part: KVS10", "I/O Rules Summary\n", "Ignored Assignments\n", "| DQS Width "},
         {"Output I/O Timing Near-End Vmeas"}},
        {"partitioned",
         {"Part: MDS20", "| leaf      | core", "| u_core|u_leaf", "| reconfigurable", "| PARTITION_MEMBER_PATH ",
          "| partition pr "}},
    };
    for (const CASE& c : cases) {
        HOST_FIT_RUN r = host_fit({host_example_design(c.design)});
        EXPECT_EQ(r.status, 0) << c.design << ": " << r.messages;
        // Both example parts carry timing data: every fit is timing-driven.
        EXPECT_EQ(r.messages.find("(171123)"), std::string::npos) << c.design << ": " << r.messages;
        for (const std::string& f : c.fragments) EXPECT_NE(r.out.find(f), std::string::npos) << c.design << ": " << f
                                                                                          << "\n" << r.out;
        for (const std::string& f : c.absent) EXPECT_EQ(r.out.find(f), std::string::npos) << c.design << ": " << f
                                                                                       << "\n" << r.out;
        // The design's FAMILY is the compile's own setting: one row.
        const std::string family_row = "| FAMILY ";
        const size_t first = r.out.find(family_row);
        EXPECT_NE(first, std::string::npos) << c.design;
        EXPECT_EQ(r.out.find(family_row, first + 1), std::string::npos) << c.design << "\n" << r.out;
    }
    // The part can be chosen; a different one than the design's is said, and
    // atoms of another family are refused by the fitter as a user error.
    HOST_FIT_RUN other = host_fit({host_example_design("counter"), "--part", "MDS20"});
    EXPECT_EQ(other.status, 1) << other.messages;
    EXPECT_NE(other.out.find("Part: MDS20"), std::string::npos);
    EXPECT_NE(other.messages.find("Warning: Design counter is meant for part KVS10; fitting it to part MDS20"),
              std::string::npos)
        << other.messages;
    EXPECT_NE(other.messages.find("Error (171113)"), std::string::npos) << other.messages;
}

TEST(HostFit, BadInputIsAUserError)
{
    auto dir = std::filesystem::temp_directory_path() / ("host_fit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string broken = (dir / "broken.json").string();
    std::ofstream(broken) << "{\n  \"design\": \"x\",\n  \"netlists\": [ { \"name\": \"x\", \"atoms\": [ }\n";

    struct CASE {
        std::vector<std::string> args;
        std::string fragment;
    } cases[] = {
        {{}, "fit needs a design file"},
        {{host_example_design("counter"), host_example_design("io_heavy")}, "fit takes one design file"},
        {{host_example_design("counter"), "--part"}, "Option --part needs a part name"},
        {{host_example_design("counter"), "--fast"}, "Unknown option --fast of fit"},
        {{(dir / "missing.json").string()}, "missing.json"},
        {{host_example_design("counter"), "--part", "XYZ1"}, "Unknown part XYZ1; the known parts are"},
        {{broken}, "broken.json, line 3"},
    };
    for (const CASE& c : cases) {
        HOST_FIT_RUN r = host_fit(c.args);
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << c.fragment;
        EXPECT_NE(r.messages.find("Error"), std::string::npos) << r.messages;
        EXPECT_NE(r.messages.find(c.fragment), std::string::npos) << c.fragment << "\n" << r.messages;
        EXPECT_EQ(r.out.find("Atoms by Type"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}
