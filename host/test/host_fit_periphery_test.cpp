// The periphery library inside "veltrim fit": pins that cannot be placed
// stop the fit with the periphery's own messages, and its debug dumps land
// in the working folder.
#include "host/test/host_fit_fixture.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

// A fit in a fresh working folder of its own, with the given veltrim.ini
// lines (none: no file); the files the fit left there are listed. The
// switches are reset afterwards, as the next program run would find them.
struct HOST_PERIPHERY_FOLDER_RUN {
    HOST_FIT_RUN run;
    std::vector<std::string> files;
};

HOST_PERIPHERY_FOLDER_RUN host_periphery_fit_in_folder(const std::string& design, const std::string& ini)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "host_fit_periphery_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {{-1, "", "mkdtemp failed"}, {}};
    const std::filesystem::path folder = pattern;
    std::filesystem::current_path(folder);
    std::vector<std::string> args;
    if (!ini.empty()) {
        std::ofstream("veltrim.ini") << ini;
        args = {"--ini", (folder / "veltrim.ini").string()};
    }
    args.insert(args.end(), {"fit", host_example_design(design)});
    HOST_PERIPHERY_FOLDER_RUN result;
    {
        MSG_CAPTURE capture;
        HOST_APP app([](HOST_APP& a) { host_register_fit_command(a); });
        std::ostringstream out;
        result.run.status = app.run(args, out);
        result.run.out = out.str();
        for (const MSG_RECORD& r : capture.messages) result.run.messages += msg_render(r);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "veltrim.ini") result.files.push_back(entry.path().filename().string());
    std::sort(result.files.begin(), result.files.end());
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    cfg_reset_for_test();
    return result;
}

} // namespace

// Each design made to fail the I/O checks ends with a user error naming its
// pins, before the core placement, and leaves no file behind.
TEST(HostFitPeriphery, DesignsMadeToFailEndWithThePeripheryMessages)
{
    const struct {
        const char* design;
        std::vector<const char*> texts;
    } cases[] = {
        {"io_bad_standards",
         {"Error (11989): I/O standard assignment '3.3-V LVTTL' to pin legacy is not supported by the device",
          "Error (12341): The input pin sense has a 3.3-V LVCMOS I/O standard",
          "Error (12342): Can't turn on open-drain option for differential I/O pin od_tx"}},
        {"io_bank_clash",
         {"Error (11924): Bank '2A' has conflicting VCCIO settings",
          "Error (11928): 'dout' with I/O standard 1.8 V, was constrained to be within bank '2A'",
          "Error (11928): 'sout' with I/O standard 1.5 V, was constrained to be within bank '2A'",
          "Info (11929): '1.5 V' is a valid VCCIO value"}},
        {"io_too_many",
         {"Error (179000): Design requires 41 user-specified I/O pins -- too many to fit in the 31 user I/O pin",
          "Info (179001): Current design requires 41 user-specified I/O pins",
          "Info (179002): Targeted device has 31 I/O pin locations available for user I/O"}},
    };
    for (const auto& c : cases) {
        const HOST_PERIPHERY_FOLDER_RUN r = host_periphery_fit_in_folder(c.design, "");
        EXPECT_EQ(r.run.status, HOST_EXIT_USER_ERROR) << c.design << "\n" << r.run.messages;
        for (const char* text : c.texts)
            EXPECT_NE(r.run.messages.find(text), std::string::npos) << c.design << ": " << text << "\n" << r.run.messages;
        EXPECT_NE(r.run.messages.find("Error: The fitter stopped: stage \"early place\" failed"), std::string::npos)
            << c.design;
        EXPECT_EQ(r.run.messages.find("Internal Error"), std::string::npos) << c.design << "\n" << r.run.messages;
        EXPECT_EQ(r.run.out.find("  place: "), std::string::npos) << c.design << "\n" << r.run.out;
        EXPECT_TRUE(r.files.empty()) << c.design << ": " << r.files.front();
    }
}

// A differential standard on a pin without a partner: the periphery makes
// the complementary pin, the fitter's design takes it in, the fit ends well
// and the netlist-optimizations table names the pins made.
TEST(HostFitPeriphery, ComplementPinsOfDifferentialPinsJoinTheFit)
{
    std::ifstream in(host_example_design("counter"));
    std::stringstream text;
    text << in.rdbuf();
    std::string design = text.str();
    // q[0] (an output) takes LVDS instead of its 1.8 V; en (an input) gets it.
    const std::string output_standard = "\"value\": \"1.8 V\"";
    const std::size_t at = design.find(output_standard);
    ASSERT_NE(at, std::string::npos);
    design.replace(at, output_standard.size(), "\"value\": \"LVDS\"");
    const std::string list = "\"assignments\": [";
    const std::size_t list_at = design.find(list);
    ASSERT_NE(list_at, std::string::npos);
    design.insert(list_at + list.size(), "{\"target\": \"en\", \"variable\": \"IO_STANDARD\", \"value\": \"LVDS\"},");
    std::string pattern = (std::filesystem::temp_directory_path() / "host_fit_lvds_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path file = folder / "counter_lvds.json";
    std::ofstream(file) << design;

    const HOST_FIT_RUN r = host_fit({file.string()});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    for (const char* pin : {"en(n)", "q[0](n)"}) {
        EXPECT_NE(r.messages.find(std::string("creates the complementary pin \"") + pin + "\""), std::string::npos)
            << pin << "\n" << r.messages;
        EXPECT_NE(r.out.find(std::string("| ") + pin), std::string::npos) << pin << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("| Created | Placement | Fitter Periphery Placement |"), std::string::npos) << r.out;
}

// The generation-6 periphery places every pin of the MIRADONTE design; the
// pins without a location are named in the fit report.
TEST(HostFitPeriphery, PinsWithoutLocationAreWarnedAndListed)
{
    const HOST_FIT_RUN r = host_fit({host_example_design("io_heavy")});
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_NE(r.messages.find("Warning (12677): No exact pin location assignment(s) for 9 pins of 14 total pins"),
              std::string::npos)
        << r.messages;
    for (const char* text : {"I/O Assignment Warnings\n", "| din[0]   | Missing location assignment |",
                             "| dout[3]  | Missing location assignment |", "  sites used: PSEUDO_DIFF_OUT 1 of "})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    EXPECT_EQ(r.out.find("| lvds_tx  | Missing"), std::string::npos) << r.out;
}

// With the bank-dump switch on, the periphery writes the banks before and
// after its placement into the working folder.
TEST(HostFitPeriphery, TheBankDumpSwitchWritesBothDumps)
{
    const HOST_PERIPHERY_FOLDER_RUN r = host_periphery_fit_in_folder("io_split", "pex_dump_io_bank_info=1\n");
    EXPECT_EQ(r.run.status, 0) << r.run.messages;
    EXPECT_EQ(r.files, (std::vector<std::string>{"pex_io_bank_info.post.txt", "pex_io_bank_info.txt"}));
    const HOST_PERIPHERY_FOLDER_RUN off = host_periphery_fit_in_folder("io_split", "pex_dump_io_bank_info=0\n");
    EXPECT_EQ(off.run.status, 0) << off.run.messages;
    EXPECT_TRUE(off.files.empty()) << off.files.front();
}
