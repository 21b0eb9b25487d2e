// The periphery library inside "veltrim fit": pins that cannot be placed
// stop the fit with the periphery's own messages, and its debug dumps land
// in the working folder.
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "host/test/host_fit_fixture.h"
#include "kfm_big/big_time.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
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
    std::vector<std::string> debug_lines;
};

HOST_PERIPHERY_FOLDER_RUN host_periphery_fit_in_folder(const std::string& design, const std::string& ini)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "host_fit_periphery_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {{-1, "", "mkdtemp failed"}, {}, {}};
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
        result.debug_lines = capture.debug_lines;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        // Besides the ini, every fit preparation leaves the rule gate's cache
        // of atom modifications, and a timed fit the compile database with
        // the quickmend timing records.
        if (entry.path().filename() != "veltrim.ini" && entry.path().filename() != "atom_mod_info.luz" &&
            entry.path().filename() != "db")
            result.files.push_back(entry.path().filename().string());
    std::sort(result.files.begin(), result.files.end());
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    cfg_reset_for_test();
    return result;
}

} // namespace

HOST_FIT_RUN host_fit_edited(const std::string& design, const std::function<void(nlohmann::json&)>& edit,
                             const std::string& ini)
{
    std::ifstream in(host_example_design(design));
    nlohmann::json d = nlohmann::json::parse(in);
    edit(d);
    std::string pattern = (std::filesystem::temp_directory_path() / "host_fit_edited_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {-1, "", "mkdtemp failed"};
    const std::filesystem::path file = std::filesystem::path(pattern) / (design + "_edited.json");
    std::ofstream(file) << d.dump(1);
    std::vector<std::string> options;
    if (!ini.empty()) {
        const std::filesystem::path ini_file = std::filesystem::path(pattern) / "veltrim.ini";
        std::ofstream(ini_file) << ini;
        options = {"--ini", ini_file.string()};
    }
    // The fit runs in that folder, so that the dumps it writes stay there.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(pattern);
    const HOST_FIT_RUN r = host_fit({file.string()}, options);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
    cfg_reset_for_test();
    return r;
}


// The fit hands the periphery flow the fitter's own location constraints on
// both example parts: asked to reload a previous periphery placement, they
// look for it in the database and, finding none, place afresh.
TEST(HostFitPeriphery, TheFitPlacesThePeripheryThroughTheFittersConstraints)
{
    for (const char* design : {"counter", "io_heavy"}) {
        const HOST_PERIPHERY_FOLDER_RUN r = host_periphery_fit_in_folder(design, "reload_periphery_placement=on\n");
        EXPECT_EQ(r.run.status, 0) << design << "\n" << r.run.messages;
        const auto has = [&](const std::string& text) {
            return std::any_of(r.debug_lines.begin(), r.debug_lines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(has("GANDE: Reading in a previous periphery placement from database")) << design;
        EXPECT_TRUE(has("GANDE: No CMP KRB for ")) << design;
    }
}

// A bank VCCIO value that names no voltage is the user's error, naming the
// bank and the value; a voltage fits.
TEST(HostFitPeriphery, BankVccioValuesThatAreNoVoltage)
{
    for (const char* value : {"1.5V", "", "abc", "-1", "1.8 V"}) {
        SCOPED_TRACE(std::string("\"") + value + "\"");
        const HOST_FIT_RUN r = host_fit_edited("counter", [&](nlohmann::json& d) {
            d["assignments"].push_back({{"section", "IO_BANK:2A"}, {"variable", "IO_BANK_VCCIO"}, {"value", value}});
        });
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
        if (std::string(value) == "1.8 V") {
            EXPECT_EQ(r.status, 0) << r.messages;
            continue;
        }
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << r.messages;
        EXPECT_NE(r.messages.find(std::string("Error (11930): I/O bank '2A' has the VCCIO setting '") + value +
                                  "', which is not a voltage of the device"),
                  std::string::npos)
            << r.messages;
    }
}

// Pins located in an I/O bank ("IOBANK_2A") reach the periphery: KVS10's
// bank 2A takes eight of them, a ninth finds no pad there, and two outputs
// of different VCCIO in the bank clash by bank.
TEST(HostFitPeriphery, PinsLocatedInABank)
{
    auto in_bank = [](int pins) {
        return [pins](nlohmann::json& d) {
            nlohmann::json& atoms = d["netlists"][0]["atoms"];
            atoms.erase(atoms.begin() + 2 + 3 * pins, atoms.end()); // clk, then pad, buffer and register per pin
            for (int i = 0; i < pins; ++i)
                d["assignments"].push_back(
                    {{"target", "din[" + std::to_string(i) + "]"}, {"variable", "LOCATION"}, {"value", "IOBANK_2A"}});
        };
    };
    const HOST_FIT_RUN eight = host_fit_edited("io_too_many", in_bank(8));
    EXPECT_EQ(eight.status, 0) << eight.messages;
    EXPECT_NE(eight.out.find("| PASS         | IO_000001 |"), std::string::npos) << eight.out;
    const HOST_FIT_RUN nine = host_fit_edited("io_too_many", in_bank(9));
    EXPECT_EQ(nine.status, HOST_EXIT_USER_ERROR) << nine.messages;
    EXPECT_NE(nine.messages.find("Error (184016): There were not enough single-ended input pin locations available"),
              std::string::npos)
        << nine.messages;
    const HOST_FIT_RUN clash = host_fit_edited("io_bank_clash", [](nlohmann::json& d) {
        for (nlohmann::json& a : d["assignments"])
            if (a["variable"] == "LOCATION") a["value"] = "IOBANK_2A";
    });
    EXPECT_EQ(clash.status, HOST_EXIT_USER_ERROR) << clash.messages;
    EXPECT_NE(clash.messages.find("Error (11928): 'sout' with I/O standard 1.5 V, was constrained to be within bank '2A'"),
              std::string::npos)
        << clash.messages;
    for (const HOST_FIT_RUN* r : {&eight, &nine, &clash})
        EXPECT_EQ(r->messages.find("Internal Error"), std::string::npos) << r->messages;
}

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

namespace {

// The chains a fit left on the PLL "pll_main", read before the compile is
// taken down: the input chains (N buffer, coarse, fine), then the feedback
// chains (M buffer, coarse, fine), in picoseconds.
struct HFP_PLL_CHAINS {
    std::vector<int> input, feedback;
};
HFP_PLL_CHAINS hfp_chains;

void hfp_read_pll_chains(CMP_FACADE*)
{
    hfp_chains = {};
    const KRB_ATOM_NETLIST* top = TOV_ROOT::get()->get_design()->get_top_partition()->get_netlist();
    const LOF_INTERFACE* lof = lof_current_interface();
    if (top == nullptr || lof == nullptr) return;
    for (const KRB_ATOM_NODE* atom : top->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom->get_string_hpath() != "pll_main") continue;
        const auto read = [&](int attribute) {
            BIG_TIME value("0 ps");
            lof->get_time_param(
                atom, LOF_TRANSLATOR::get_instance()->get_lof_param_symbol_by_enum(static_cast<LOF_TIME_DATA_ENUM>(attribute)),
                &value);
            return value.convert_to_vrl_delay();
        };
        for (int attribute : {28, 95, 94}) hfp_chains.input.push_back(read(attribute));
        for (int attribute : {29, 93, 92}) hfp_chains.feedback.push_back(read(attribute));
    }
}

void hfp_register_inspected_fit(HOST_APP& app)
{
    app.add_command({"fit", "fit DESIGN.json", "fit and read the PLL's chains",
                     [](const std::vector<std::string>& args, std::ostream& out) {
                         return host_fit_design(args.at(0), std::string(), out, std::string(), hfp_read_pll_chains);
                     },
                     std::string()});
}

} // namespace

// A PLL that compensates the clock's way to its registers (mode 1) ends the
// fit with its feedback chains set against that delay: the reference clock
// must arrive later than the clock leaving the PLL, by the delay of the
// feedback and clock paths. In a mode that compensates nothing (2) every
// chain is zero after the fit.
TEST(HostFitPeriphery, ACompensatedPllSetsItsFeedbackChains)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "host_fit_pll_compensated_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    for (const auto& [mode, compensated] : {std::pair{1, true}, std::pair{2, false}}) {
        nlohmann::json d = nlohmann::json::parse(std::ifstream(host_example_design("pll_compensated")));
        for (nlohmann::json& atom : d["netlists"][0]["atoms"])
            if (atom["name"] == "pll_main") atom["attributes"]["enum"]["8908"] = mode;
        const std::filesystem::path file = folder / "pll.json";
        std::ofstream(file) << d.dump(1);
        const HOST_FIT_RUN run = host_command_run("fit", hfp_register_inspected_fit, {file.string()});
        ASSERT_EQ(run.status, 0) << mode << "\n" << run.messages;
        ASSERT_EQ(hfp_chains.input.size(), 3u) << mode;
        int input = 0, feedback = 0;
        for (int ps : hfp_chains.input) input += ps;
        for (int ps : hfp_chains.feedback) feedback += ps;
        if (compensated) {
            EXPECT_EQ(input, 0) << mode;
            EXPECT_GT(feedback, 0) << mode;
        } else {
            EXPECT_EQ(input, 0) << mode;
            EXPECT_EQ(feedback, 0) << mode;
        }
    }
    std::filesystem::remove_all(folder);
}

// A PLL can drive only the outputs of its type, the ones the part times: a
// design that drives another is refused by name and port before the fit.
TEST(HostFitPeriphery, APllDrivingAnOutputItsTypeLacksIsRefused)
{
    const HOST_FIT_RUN run = host_fit_edited("pll_compensated", [](nlohmann::json& d) {
        for (nlohmann::json& atom : d["netlists"][0]["atoms"]) {
            if (atom["name"] == "pll_main") atom["outputs"] = nlohmann::json::parse(R"([{"port": "DB_PLL_CLK_OUT"}])");
            if (atom["name"] == "pll_main~clkbuf") atom["inputs"][0]["from_port"] = "DB_PLL_CLK_OUT";
        }
    });
    EXPECT_EQ(run.status, 1) << run.messages;
    EXPECT_NE(run.messages.find("PLL pll_main drives its output DB_PLL_CLK_OUT, which a MIRADONTE_IOPLL does not have "
                                "(its clock outputs: DB_OUTPUT_PORT_4541)"),
              std::string::npos)
        << run.messages;
}

namespace {

// A bit-level drive strength of the parts the examples use.
const char* const HFP_DRIVE_BITS = "00001111";

// One assignment more on a pin of an example design.
void hfp_assign(nlohmann::json& d, const std::string& target, const std::string& variable, const nlohmann::json& value)
{
    d["assignments"].push_back({{"target", target}, {"variable", variable}, {"value", value}});
}

// The atom of the first netlist with the given name.
nlohmann::json& hfp_atom(nlohmann::json& d, const std::string& name)
{
    for (nlohmann::json& atom : d["netlists"][0]["atoms"])
        if (atom["name"] == name) return atom;
    throw std::runtime_error("no atom " + name);
}

} // namespace

// The I/O settings a board designer writes, each a one-change example of
// an example design: legal settings fit, settings in error end the fit with
// the user's errors naming the pin, and nothing ends in an internal error.
TEST(HostFitPeriphery, OneChangeIoSettingExamples)
{
    const struct {
        const char* what;
        const char* design;
        std::function<void(nlohmann::json&)> edit;
        int status;
        std::vector<const char*> texts;   // in the messages
        std::vector<const char*> absent;  // in neither messages nor report
    } cases[] = {
        {"4 mA on an output", "counter", [](nlohmann::json& d) { hfp_assign(d, "q[0]", "IO_CURRENT_STRENGTH", "4MA"); },
         0, {}, {"(12418)", "(12673)"}},
        {"8 mA on an output", "counter", [](nlohmann::json& d) { hfp_assign(d, "q[1]", "IO_CURRENT_STRENGTH", "8MA"); },
         0, {}, {"(12418)", "(12673)"}},
        {"12 mA on an output", "counter", [](nlohmann::json& d) { hfp_assign(d, "q[2]", "IO_CURRENT_STRENGTH", "12MA"); },
         0, {}, {"(12418)", "(12673)"}},
        {"a pull-up and pull-down pair on an output", "counter",
         [](nlohmann::json& d) {
             hfp_assign(d, "q[3]", "WEAK_PULL_UP", HFP_DRIVE_BITS);
             hfp_assign(d, "q[3]", "WEAK_PULL_DOWN", HFP_DRIVE_BITS);
         },
         0, {}, {"(12418)", "(12673)", "(12658)"}},
        {"an output pad driven by an input buffer", "counter",
         [](nlohmann::json& d) {
             hfp_atom(d, "q[0]")["inputs"][0]["from"] = "en~ibuf";
             auto& atoms = d["netlists"][0]["atoms"];
             for (auto it = atoms.begin(); it != atoms.end(); ++it)
                 if ((*it)["name"] == "q[0]~obuf") {
                     atoms.erase(it);
                     break;
                 }
         },
         HOST_EXIT_USER_ERROR,
         {"Error (12411): Input port q[0]|DB_PAD_IN of I/O pad \"q[0]\" must be driven by an output buffer primitive",
          "Error (12410): I/O PAD \"q[0]\" must be driven by an output buffer"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HOST_FIT_RUN r = host_fit_edited(c.design, c.edit, "");
        EXPECT_EQ(r.status, c.status) << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
        for (const char* text : c.texts) EXPECT_NE(r.messages.find(text), std::string::npos) << text << "\n" << r.messages;
        for (const char* text : c.absent) {
            EXPECT_EQ(r.messages.find(text), std::string::npos) << text << "\n" << r.messages;
            EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        }
    }
}

namespace {

// The IO_STANDARD assignment of a pin set to another standard.
void hfp_set_standard(nlohmann::json& d, const std::string& pin, const std::string& standard)
{
    for (nlohmann::json& a : d["assignments"])
        if (a.value("target", "") == pin && a["variable"] == "IO_STANDARD") {
            a["value"] = standard;
            return;
        }
    hfp_assign(d, pin, "IO_STANDARD", standard);
}

} // namespace

// Differential pins and their complementary pins, each a one-change example:
// a pair's halves share the standard whether or not the pin's other
// settings are copied, created complements fit on both families, and a
// complement that cannot be made is the user's error naming the pin and why.
TEST(HostFitPeriphery, ComplementPinExamples)
{
    const char* const no_copy = "pex_copy_assignment_to_complement_pin=off\n";
    const auto lvds_counter = [](nlohmann::json& d) {
        hfp_set_standard(d, "q[0]", "LVDS");
        hfp_set_standard(d, "en", "LVDS");
    };
    const struct {
        const char* what;
        const char* design;
        std::function<void(nlohmann::json&)> edit;
        const char* ini;
        int status;
        std::vector<const char*> texts;
    } cases[] = {
        {"complements made, settings not copied", "counter", lvds_counter, no_copy, 0,
         {"creates the complementary pin \"en(n)\"", "creates the complementary pin \"q[0](n)\""}},
        {"existing complements, settings not copied", "io_split", [](nlohmann::json&) {}, no_copy, 0, {}},
        {"a complement made for an output on MIRADONTE", "io_heavy",
         [](nlohmann::json& d) { hfp_set_standard(d, "dout[1]", "Differential SSTL-15"); }, "", 0,
         {"creates the complementary pin \"dout[1](n)\""}},
        {"a complement made for an LVDS input on MIRADONTE, settings not copied", "io_heavy",
         [](nlohmann::json& d) { hfp_set_standard(d, "din[0]", "LVDS"); }, no_copy, 0,
         {"creates the complementary pin \"din[0](n)\""}},
        {"the complement's name taken by another pin", "counter",
         [&](nlohmann::json& d) {
             lvds_counter(d);
             d["netlists"][0]["atoms"].push_back({{"name", "en(n)"}, {"type", "KORVEL_IO_PAD"}});
         },
         "", HOST_EXIT_USER_ERROR,
         {"Error (12973): Can't create the complementary pin \"en(n)\" of differential I/O pin \"en\": a node of "
          "that name exists already, and it is not the pin's complement"}},
        {"a pseudo-differential pair given a true-differential standard", "io_split",
         [](nlohmann::json& d) { hfp_set_standard(d, "tx_pd", "LVDS"); }, "", HOST_EXIT_USER_ERROR,
         {"Error (12973): Can't create the complementary pin \"tx_pd(n)\" of differential I/O pin \"tx_pd\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HOST_FIT_RUN r = host_fit_edited(c.design, c.edit, c.ini);
        EXPECT_EQ(r.status, c.status) << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
        for (const char* text : c.texts) EXPECT_NE(r.messages.find(text), std::string::npos) << text << "\n" << r.messages;
        // Neither half of a pair is left with a standard or setting of its own.
        for (const char* id : {"(291005)", "(291006)", "(12419)", "(12532)", "(12533)", "(12972)"})
            EXPECT_EQ(r.messages.find(id), std::string::npos) << id << "\n" << r.messages;
        if (c.status != 0) {
            EXPECT_NE(r.messages.find("Error: The fitter stopped: stage \"early place\" failed"), std::string::npos);
        }
    }
}

namespace {

// The pin's pad and buffer of an example design replaced by a top-level
// boundary port of the same name: the fit makes the pin again.
void hfp_pin_to_port(nlohmann::json& d, const std::string& pin, bool output)
{
    nlohmann::json& atoms = d["netlists"][0]["atoms"];
    nlohmann::json driver;
    for (auto it = atoms.begin(); it != atoms.end();) {
        const std::string name = (*it)["name"];
        if (name == pin + "~obuf") driver = (*it)["inputs"][0];
        if (name == pin || name == pin + "~ibuf" || name == pin + "~obuf")
            it = atoms.erase(it);
        else
            ++it;
    }
    nlohmann::json port = {{"name", pin}, {"type", "BOUNDARY_PORT"}, {"direction", output ? "output" : "input"}};
    if (output) {
        port["from"] = driver["from"];
        if (driver.contains("from_port")) port["from_port"] = driver["from_port"];
    }
    atoms.push_back(port);
    for (nlohmann::json& atom : atoms)
        if (atom.contains("inputs"))
            for (nlohmann::json& input : atom["inputs"])
                if (input.value("from", "") == pin + "~ibuf") input["from"] = pin;
}

} // namespace

// Top-level ports made pins, input, output and virtual I/O, with the pads
// in the ports' partitions or at the top, on both families: each fits, and
// the port's assignments go with the pin made for it.
TEST(HostFitPeriphery, TopLevelPortsMadePins)
{
    const struct {
        const char* what;
        const char* design;
        const char* pin;
        bool output;
        bool virtual_io;
        const char* made;  // the pin the fit makes in the port's partition, in the report
    } cases[] = {
        {"an input", "counter", "en", false, false, "en~pad"},
        {"an output keeping its I/O standard", "counter", "q[3]", true, false, "q(3)~pad"},
        {"a virtual input", "counter", "en", false, true, nullptr},
        {"a virtual output", "counter", "q[0]", true, true, nullptr},
        {"an input on MIRADONTE", "io_heavy", "din[1]", false, false, "din(1)~pad"},
        {"an output on MIRADONTE keeping its I/O standard", "io_heavy", "dout[3]", true, false, "dout(3)~pad"},
    };
    for (const auto& c : cases)
        for (const char* ini : {"", "pex_create_pads_in_partitions=off\n"}) {
            SCOPED_TRACE(std::string(c.what) + (*ini != '\0' ? ", pads at the top" : ""));
            const HOST_FIT_RUN r = host_fit_edited(
                c.design,
                [&](nlohmann::json& d) {
                    hfp_pin_to_port(d, c.pin, c.output);
                    if (!c.virtual_io) return;
                    hfp_assign(d, c.pin, "VIRTUAL_PIN", "ON");
                    // A virtual pin has no I/O standard to take.
                    auto& list = d["assignments"];
                    for (auto it = list.begin(); it != list.end();)
                        it = (*it).value("target", "") == c.pin && (*it)["variable"] == "IO_STANDARD" ? list.erase(it)
                                                                                                     : it + 1;
                },
                ini);
            EXPECT_EQ(r.status, 0) << r.messages;
            EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
            EXPECT_EQ(r.messages.find("(291007)"), std::string::npos) << r.messages;
            EXPECT_EQ(r.out.find("Ignored Assignments"), std::string::npos) << r.out;
            // A pad made at the top takes the port's own name.
            if (c.made != nullptr) {
                const std::string made = *ini == '\0' ? c.made : c.pin;
                EXPECT_NE(r.out.find("| " + made + " "), std::string::npos) << made << "\n" << r.out;
            }
        }
}

// A pin reserved by name: the fit makes the pin, the reservation counts as
// used, and a reservation of no known kind is the user's error naming it.
TEST(HostFitPeriphery, ReservedPinsByName)
{
    const HOST_FIT_RUN r = host_fit_edited(
        "counter",
        [](nlohmann::json& d) {
            hfp_assign(d, "spare", "RESERVE_PIN", "AS INPUT TRI-STATED");
            hfp_assign(d, "spare", "LOCATION", "PIN_B1");
        },
        "msg_debug_PEX=on\n");
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    EXPECT_NE(std::find(r.debug_lines.begin(), r.debug_lines.end(),
                        "PEX: RESERVE_USER_PINS: Created 1 new reserved IO atoms."),
              r.debug_lines.end());
    EXPECT_NE(std::find(r.debug_lines.begin(), r.debug_lines.end(),
                        "PEX: PEX_RESERVE_PIN_OP: Creating constraint of IO atom spare to location PIN_B1 = (0,0,1)."),
              r.debug_lines.end());
    EXPECT_NE(r.out.find("| RESERVE_PIN | spare     | AS INPUT TRI-STATED | chip    | 1 node     |"), std::string::npos)
        << r.out;
    // Neither the reservation nor the pin's location is ignored, and the
    // pin counts as located by the user: it bears the name the user wrote.
    EXPECT_EQ(r.out.find("Ignored Assignments"), std::string::npos) << r.out;
    EXPECT_EQ(r.messages.find("(171167)"), std::string::npos) << r.messages;
    EXPECT_EQ(r.out.find("| spare    | Missing location assignment |"), std::string::npos) << r.out;
    EXPECT_NE(r.messages.find("Warning (12677): No exact pin location assignment(s) for 5 pins of 8 total pins"),
              std::string::npos)
        << r.messages;
    EXPECT_NE(r.out.find("| spare              | Pass         | Pass         |"), std::string::npos) << r.out;

    // Reserved in a bank, the pin is kept there by its location, which is
    // used, though no exact one.
    const HOST_FIT_RUN bank = host_fit_edited("counter", [](nlohmann::json& d) {
        hfp_assign(d, "spare", "RESERVE_PIN", "AS INPUT TRI-STATED");
        hfp_assign(d, "spare", "LOCATION", "IOBANK_2A");
    });
    EXPECT_EQ(bank.status, 0) << bank.messages;
    EXPECT_EQ(bank.out.find("Ignored Assignments"), std::string::npos) << bank.out;
    EXPECT_NE(bank.out.find("| spare    | Missing location assignment |"), std::string::npos) << bank.out;

    const HOST_FIT_RUN bad =
        host_fit_edited("counter", [](nlohmann::json& d) { hfp_assign(d, "spare", "RESERVE_PIN", "AS NOTHING"); }, "");
    EXPECT_EQ(bad.status, HOST_EXIT_USER_ERROR) << bad.messages;
    EXPECT_NE(bad.messages.find("Error (12538): RESERVE_PIN setting for pin spare has an illegal value"), std::string::npos)
        << bad.messages;
}

// A cell of the design named like a programming pin the part reserves is
// the user's error naming the cell, on both families.
TEST(HostFitPeriphery, ACellNamedLikeAProgrammingPinIsRefused)
{
    const struct {
        const char* design;
        const char* cell;
        const char* name;
    } cases[] = {{"counter", "cnt[3]~comb", "~BRONEK_MSEL1~"}, {"io_heavy", "rx_reg", "~BRONEK_INIT_DONE~"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        const HOST_FIT_RUN r = host_fit_edited(c.design, [&](nlohmann::json& d) {
            std::string text = d.dump();
            const std::string from = std::string("\"") + c.cell + "\"";
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
                text.replace(at, from.size(), std::string("\"") + c.name + "\"");
            d = nlohmann::json::parse(text);
        });
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << r.messages;
        EXPECT_NE(r.messages.find(std::string("Error (12626): Node name ") + c.name +
                                  " causes a name conflict with a reserved programming pin name"),
                  std::string::npos)
            << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    }
}

// Each configuration scheme of KVS10 fits and reserves its pins; a scheme
// the part lacks is the user's error naming it.
TEST(HostFitPeriphery, ConfigurationSchemesOfKvs10)
{
    const struct {
        int mode;
        int status;
        const char* text;
    } cases[] = {
        {8, 0, "Info (12627): Pin ~BRONEK_AS_DATA0~ is reserved at location K2"},
        {9, 0, "Info (12627): Pin ~BRONEK_AS_DATA3~ is reserved at location K5"},
        {15, 0, "Info (12627): Pin ~BRONEK_AVSTX8_VALID~ is reserved at location K7"},
        {16, 0, "Info (12627): Pin ~BRONEK_MSEL0~ is reserved at location K6"},
        {17, 0, "Info (12627): Pin ~BRONEK_MSEL0~ is reserved at location K6"},
        {6, HOST_EXIT_USER_ERROR, "Error (18994): Configuration Scheme 'Active Serial' is not valid for the device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HOST_FIT_RUN r = host_fit_edited("counter", [&](nlohmann::json& d) { d["chip"]["programming_mode"] = c.mode; });
        EXPECT_EQ(r.status, c.status) << r.messages;
        EXPECT_NE(r.messages.find(c.text), std::string::npos) << c.text << "\n" << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    }
}

// A reserve mode no configuration pin takes is the user's error naming the
// chip setting and the value, before the fit starts.
TEST(HostFitPeriphery, ReserveModesNoPinTakesAreRefused)
{
    const struct {
        const char* design;
        const char* setting;
        int scheme;  // 0: the design's own
    } cases[] = {{"counter", "avst_clk_reserved_mode", 16}, {"counter", "avst_data15to0_reserved_mode", 17},
                 {"io_heavy", "dclk_reserved_mode", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const HOST_FIT_RUN r = host_fit_edited(c.design, [&](nlohmann::json& d) {
            d["chip"][c.setting] = 3;
            if (c.scheme != 0) d["chip"]["programming_mode"] = c.scheme;
        });
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << r.messages;
        EXPECT_NE(r.messages.find(std::string("chip setting \"") + c.setting + "\" is 3, which is no way to reserve a pin"),
                  std::string::npos)
            << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    }
}

// MIRADONTE's DCLK pad is a dedicated programming pad: whatever the DCLK
// reserve mode, the fit goes on without a pin for it.
TEST(HostFitPeriphery, ADedicatedDclkPadTakesNoReservedPin)
{
    for (int mode : {0, 1, 2, 7}) {
        SCOPED_TRACE(mode);
        const HOST_FIT_RUN r =
            host_fit_edited("io_heavy", [&](nlohmann::json& d) { d["chip"]["dclk_reserved_mode"] = mode; });
        EXPECT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
    }
}

// Partial-reconfiguration pins on a MIRADONTE part with fewer pads than
// their width needs: the fit reserves what the part has and says how many.
TEST(HostFitPeriphery, PrPinsBeyondThePartsPadsAreAWarning)
{
    const HOST_FIT_RUN r = host_fit_edited("io_heavy", [](nlohmann::json& d) { d["chip"]["pr_pins"] = 1; });
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_NE(r.messages.find("Warning (12563): Reserved 10 of the 38 programming pins that the 'Active Serial' "
                              "configuration scheme needs"),
              std::string::npos)
        << r.messages;
    EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
}

namespace {

// The slew rate a fit left on each output buffer, by buffer name, read
// before the compile is taken down.
std::map<std::string, int> hfp_slew_rates;

void hfp_read_slew_rates(CMP_FACADE*)
{
    hfp_slew_rates.clear();
    const KRB_ATOM_NETLIST* top = TOV_ROOT::get()->get_design()->get_top_partition()->get_netlist();
    const LOF_INTERFACE* lof = lof_current_interface();
    if (top == nullptr || lof == nullptr) return;
    for (const KRB_ATOM_NODE* atom : top->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        int slew = -1;
        if (atom->is_io_obuf() && lof->get_int_data(atom, LOF_INT_IO_BUFFER_SLEW_RATE, &slew))
            hfp_slew_rates[atom->get_string_hpath()] = slew;
    }
}

} // namespace

// Each SLEW_RATE of the example design sets its pin's output buffer, and
// none is an ignored assignment.
TEST(HostFitPeriphery, SlewRateAssignmentsSetTheOutputBuffers)
{
    HOST_APP app([](HOST_APP& a) {
        a.add_command({"fit", "fit DESIGN.json", "fit and read the slew rates",
                       [](const std::vector<std::string>& args, std::ostream& out) {
                           return host_fit_design(args.at(0), std::string(), out, std::string(), hfp_read_slew_rates);
                       },
                       std::string()});
    });
    nlohmann::json d = nlohmann::json::parse(std::ifstream(host_example_design("io_heavy")));
    // Two of the four take another rate than the design's own.
    for (nlohmann::json& a : d["assignments"])
        if (a["variable"] == "SLEW_RATE" && (a["target"] == "dout[1]" || a["target"] == "dout[3]")) a["value"] = 0;
    std::string pattern = (std::filesystem::temp_directory_path() / "host_fit_slew_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "io_heavy_slew.json";
    std::ofstream(file) << d.dump(1);
    std::ostringstream out;
    const int status = app.run({"fit", file.string()}, out);
    std::filesystem::remove_all(pattern);
    cfg_reset_for_test();
    EXPECT_EQ(status, 0) << out.str();
    const std::map<std::string, int> wanted = {{"dout[0]~obuf", 1}, {"dout[1]~obuf", 0}, {"dout[2]~obuf", 1}, {"dout[3]~obuf", 0}};
    for (const auto& [obuf, slew] : wanted) {
        ASSERT_EQ(hfp_slew_rates.count(obuf), 1u) << obuf;
        EXPECT_EQ(hfp_slew_rates.at(obuf), slew) << obuf;
    }
    EXPECT_EQ(out.str().find("| Slew Rate "), std::string::npos) << out.str();
}
