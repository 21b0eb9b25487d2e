// "veltrim parts" and "veltrim part NAME" over the shipped descriptions and
// over a folder with a broken one.
#include "host/host_app.h"
#include "host_run_support.h"

#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_part_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "h/veltrim_source_dir.h"
#include "h/veltrim_temp_folder.h"


namespace {

// Runs the part commands in-process and checks exit status, output and posted messages. A table
// test covers the shipped descriptions and the argument errors; a second test builds a folder with
// one good and one broken description. Which folder is read is state of DEV_PART_MANAGER that
// outlasts a single run, so the fixture sets it to the shipped folder before and after each test.
const std::string s_data = veltrim_source_dir() + "/platform/data/devices";

using HOST_PARTS_RUN = HOST_RUN;

// Each call builds a new HOST_APP and message capture, so a run's messages never include those of
// an earlier one. The description folder does carry over between calls.
HOST_PARTS_RUN host_parts_run(const std::vector<std::string>& args) { return host_run_with(host_register_part_commands, args); }

} // namespace

class HostPartsTest : public ::testing::Test {
protected:
    void SetUp() override { DEV_PART_MANAGER::set_description_dir(s_data); }
    // The second test leaves the manager on its own temporary folder; without this, later code in
    // the same process would still look for descriptions there.
    void TearDown() override { DEV_PART_MANAGER::set_description_dir(s_data); }
};

namespace {

TEST_F(HostPartsTest, CommandsAndTheirAnswers)
{
    struct CASE {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out; // fragments, in this order
        // Empty means that no message at all may be posted; otherwise the text has to occur
        // somewhere in the messages.
        std::string message;
    } cases[] = {
        {{"parts"},
         0,
         {"Part    Family     Package  Pins  Pads  Banks\n", "KVS10   KORVEL     F39      75    58    7\n",
          "KVS10P  KORVEL     F39      75    58    7\n", "KVS12   KORVEL     F39      75    58    7\n",
          "KVS160  KORVEL     F39      715   570   71\n",
          "MDS20   MIRADONTE  F54      77    59    7\n", "MDS200  MIRADONTE  F54      688   579   59\n",
          "MDS24   MIRADONTE  F54      77    59    7\n"},
         ""},
        {{"part", "KVS10"},
         0,
         {"Part KVS10 (", "Family:         KORVEL (base KORVEL)", "135, 141, 144 power tiles, 151 pre fitter zud support",
          "Device traits:  24, 27, 38, 39, 41, 42, 46, 49", "Speed grade:    2 (timing for 1, 2, 3)",
          "900MV_100C (default slow)", "Banks: 7\n", "  3B: VCCIO 1.8 V, 2.5 V, 3.0 V; 8 pads\n",
          "  SDM: VCCIO 1.8 V; 16 pads\n", "  1C: VCCIO 1.0 V; 6 pads\n", "Pads by bank: 58\n", "  2A: IO_2A_0 (A1), IO_2A_1 (B1)", "IO_2B_7 (not bonded)", "I/O standards: 13\n",
          "LVDS", "true differential", "LVCMOS_1_8V_3V_BANK", "variant", "4mA 8mA", "Power pins: 19\n",
          "  H4   VCCIO2A ", "VCCIO ", "IO ", "banks 2A\n", "  J1   VREFB2A ", "VREF ", "  J4   VCCPGM ", "VCCPGM ",
          "  J8   VCCA_PLL ", "banks 3B\n", "  J9   VCCIO_SDM ", "banks SDM\n", "  J10  VCCR_GXB1C ",
          "banks 1C\n", "  M6   VCCIO3C ", "banks 3C\n", "Special pins: 32\n", "IO_2A_0 ", "bank 2A ", "dual-purpose configuration ", "AVST_DATA0\n",
          "K1 ", "SDM_IO0 ", "bank SDM", "SDM, configuration ", "AS_CLK/AVSTX8_CLK/SDM_IO0\n",
          "SDM_IO5 ", "SDM, configuration, MSEL ", "AS_nCSO0/MSEL0/SDM_IO5\n", "OSC_CLK_1/SDM_IO10\n",
          "JTAG_TCK ", "JTAG TCK ", "TCK\n", "JTAG_TDO ", "JTAG TDO ", "GXB_RX_P0 ", "bank 1C ",
          "transceiver receiver + ", "GXB_TX_N0 ", "transceiver transmitter - ", "REFCLK_GXB_P0 ",
          "transceiver reference clock + ", "Migrates to: KVS10, KVS12\n"},
         ""},
        {{"part", "MDS20"}, 0, {"Family:         MIRADONTE", "Family traits:  38, 44, 135, 141, 151 pre fitter zud support", "default typical",
          "  HPS: IO_HPS_0 (", "  H6   VCCIO4AB ", "banks 4A, 4B\n", "  A7   VCCIO4AB ", "banks 4A, 4B\n",
          "  J3   VREFB4AB ", "Special pins: 27\n", "IO_1A_8 ", "dual-purpose configuration ", "CRC_ERROR\n",
          "DATA1/AS_DATA1\n", "PR_REQUEST\n", "MSEL1\n", "DCLK ", "bank 9A ", "configuration ", "DCLK\n",
          "NCSO ", "nCSO/AS_nCSO0\n", "DATA0/ASDO/AS_DATA0\n", "JTAG_TCK ", "TCK\n", "GXB_RX_P0 ", "bank 1C ",
          "Migrates to: MDS20, MDS24\n"}, ""},
        {{"part", "KVS99"}, 1, {}, "Error (195003): Can't find part KVS99; known parts: KVS10, KVS10P, KVS12, KVS160, MDS20, MDS200, MDS24"},
        {{"part"}, 1, {}, "Command part needs exactly one part name"},
        {{"parts", "KVS10"}, 1, {}, "Command parts takes no arguments"},
    };
    for (const CASE& c : cases) {
        HOST_PARTS_RUN r = host_parts_run(c.args);
        // The second argument is read only when there is one; the case {"part"} has a single
        // element.
        std::string label = c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0];
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.messages;
        // Each search starts behind the previous match, so fragments have to appear in order and
        // without overlap, while text between them is ignored. For MDS20, "banks 4A, 4B\n" is
        // listed twice: the first must follow the H6 row's start and the second the A7 row's, so
        // one occurrence can't satisfy both.
        size_t at = 0;
        for (const std::string& fragment : c.out) {
            size_t found = r.out.find(fragment, at);
            EXPECT_NE(found, std::string::npos) << label << ": missing \"" << fragment << "\" in\n" << r.out;
            // After a miss the position stays at the last match, so the remaining fragments are
            // still checked and one gap doesn't fail them all.
            if (found != std::string::npos) at = found + fragment.size();
        }
        // A successful command has to be silent: even a warning fails the case.
        if (c.message.empty())
            EXPECT_EQ(r.messages, "") << label;
        else
            EXPECT_NE(r.messages.find(c.message), std::string::npos) << label << ": " << r.messages;
    }
}

TEST_F(HostPartsTest, BrokenDescriptionIsAnErrorAndTheRestIsListed)
{
    const VELTRIM_TEMP_FOLDER folder("host_parts_test");
    const std::filesystem::path& dir = folder.path();
    std::filesystem::copy_file(s_data + "/MDS20.json", dir / "MDS20.json");
    std::ofstream(dir / "KVS10.json") << "{\n  \"part\": {\n    \"name\": \"KVS10\",\n    \"enum\": 1,,\n";
    DEV_PART_MANAGER::set_description_dir(dir.string());

    HOST_PARTS_RUN list = host_parts_run({"parts"});
    // The status reports the broken file even though the readable part is still listed.
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.out.find("MDS20"), std::string::npos) << list.out;
    // The broken part must not show up in the output; its name belongs in the messages only.
    EXPECT_EQ(list.out.find("KVS10"), std::string::npos) << list.out;
    EXPECT_NE(list.messages.find("Can't read device description " + (dir / "KVS10.json").string() + ", line 4:"),
              std::string::npos)
        << list.messages;

    HOST_PARTS_RUN show = host_parts_run({"part", "KVS10"});
    EXPECT_EQ(show.status, 1);
    // A file named KVS10.json exists and even holds the name, yet the part counts as unknown and
    // only MDS20 is offered.
    EXPECT_NE(show.messages.find("Can't find part KVS10; known parts: MDS20"), std::string::npos) << show.messages;
}

} // namespace
