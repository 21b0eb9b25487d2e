/*
 * Runs the writer of the formal verification script on throwaway project folders and checks what
 * it leaves on disk and which warnings it raises. Each test sets up the options and a project
 * folder, may plant stale files, calls the writer for one stage and then looks at the script and
 * the neighbouring directories. The project folder is set through a global function, so the
 * fixture must be alive during the call and two fixtures must not overlap. One test goes further
 * and runs the script in tclsh, with its commands replaced by recorders.
 */
#include "fitter/holma/test/holma_fit_fixture.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_fv_script.h"

#include "comp_tov/tov_state.h"
#include "h/veltrim_source_dir.h"
#include "kfm_gen/gen_project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;


// A project in a temporary folder of its own, with the options the script
// reads.
struct FV_PROJECT {
    fs::path dir;
    HUB_FIXTURE hub;

    // The folder is created before the hub because dir is declared first. Scope each object to one
    // case, as the loops do: a second live object would redirect the first, and its destructor
    // would clear the setting for both.
    FV_PROJECT(const HUB_SETUP& setup, const std::string& tag) : dir(make_dir(tag)), hub(setup)
    {
        gen_set_project_dir(dir.string());
    }
    ~FV_PROJECT()
    {
        gen_set_project_dir("");
        std::error_code ignored;
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        fs::remove_all(dir, ignored);
    }
    static fs::path make_dir(const std::string& tag)
    {
        // The process id keeps test programs running side by side apart. Within one process the
        // same tag gives the same path again, so leftovers are removed first.
        const fs::path d = fs::temp_directory_path() / ("holma_fv_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }
    fs::path script(const std::string& stage) const { return dir / "verification" / stage / "onespin.tcl"; }
    void touch(const fs::path& relative) const
    {
        // An ofstream doesn't create missing directories and would fail silently here, so the
        // parents are made first.
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative) << "x";
    }
};

HUB_SETUP project_setup(const std::string& family, const std::string& output_dir, int netlist_type,
                        const std::vector<std::string>& keys)
{
    HUB_SETUP setup;
    // Option 595 is the master switch, which the "option off" case below sets to OFF. A stage also
    // needs its own key, passed in keys.
    setup.set(595, "ON").set(355, family).set(2501, output_dir).set(2502, std::to_string(netlist_type));
    for (const std::string& key : keys) setup.switch_on(key);
    return setup;
}

void write_for(TOV_STATE::TYPE_BASE stage)
{
    holma_write_formal_verification_flow(TOV_STATE_ENUM(stage));
}

} // namespace

TEST(HolmaFvScript, TheScriptComparesThePlacedWithTheRoutedNetlistsInTheWritersFormat)
{
    const struct {
        int type;
        const char* golden;
    } cases[] = {{2, "routed_vhdl.tcl"}, {3, "routed_verilog.tcl"}, {4, "routed_systemverilog.tcl"}, {7, "routed_none.tcl"}};
    // RETIMED has a key of its own but shares the script of ROUTED: both stages must give the same
    // text in verification/routed, and no retimed directory may appear. Each pair gets a fresh
    // project, so the second stage can't pass on the first one's output.
    for (const auto& c : cases) {
        for (TOV_STATE::TYPE_BASE stage : {TOV_STATE::ROUTED, TOV_STATE::RETIMED}) {
            const std::string key = std::string("fitter_write_onespin_for_") + TOV_STATE::to_string(stage);
            FV_PROJECT project(project_setup("Grovant 10", "netlists", c.type, {key}), "golden");
            write_for(stage);
            EXPECT_EQ(holma_test_read_text(project.script("routed")),
                      holma_test_read_text(veltrim_source_dir() + "/fitter/holma/test/data/fv/" + c.golden))
                << c.golden << " at " << TOV_STATE::to_string(stage);
            EXPECT_FALSE(fs::exists(project.dir / "verification" / "retimed"));
        }
    }
}

TEST(HolmaFvScript, AStageRemovesItsOwnAndLaterDirectoriesOnlyWhenAsked)
{
    const std::vector<std::string> stale = {"planned/a", "placed/b", "routed/c", "retimed/d", "other/e"};
    {
        FV_PROJECT project(project_setup("Korvel", "netlists", 3, {"fitter_write_onespin_for_planned"}), "planned");
        for (const std::string& f : stale) project.touch(fs::path("verification") / f);
        write_for(TOV_STATE::PLANNED);
        EXPECT_TRUE(fs::exists(project.script("planned")));
        // The planned directory comes back with the new script in it, so its stale file is
        // checked; the later stages must lose the whole directory.
        for (const char* gone : {"planned/a", "placed", "routed", "retimed"})
            EXPECT_FALSE(fs::exists(project.dir / "verification" / gone)) << gone;
        EXPECT_TRUE(fs::exists(project.dir / "verification/other/e"));
        // Each stage is compared with the one before it, and for planned that is synthesized.
        // Netlist type 3 gives the Verilog reader and the .vo pattern.
        EXPECT_NE(holma_test_read_text(project.script("planned")).find("read_verilog -golden {netlists/synthesized/*.vo}"),
                  std::string::npos);
    }
    {
        FV_PROJECT project(project_setup("Korvel", "netlists", 3, {"fitter_write_onespin_for_placed"}), "placed");
        for (const std::string& f : stale) project.touch(fs::path("verification") / f);
        write_for(TOV_STATE::PLACED);
        // Cleaning runs forward from the current stage: placed leaves planned alone but removes
        // routed.
        EXPECT_TRUE(fs::exists(project.dir / "verification/planned/a"));
        EXPECT_FALSE(fs::exists(project.dir / "verification/routed"));
        EXPECT_TRUE(fs::exists(project.script("placed")));
    }
    // The option off, the stage's key off, or a stage without a script:
    // nothing is written and nothing removed.
    const struct {
        const char* name;
        HUB_SETUP setup;
        TOV_STATE::TYPE_BASE stage;
    } quiet[] = {
        {"option off", HUB_SETUP().set(595, "OFF").set(355, "Korvel").switch_on("fitter_write_onespin_for_planned"),
         TOV_STATE::PLANNED},
        {"key off", project_setup("Korvel", "netlists", 3, {"fitter_write_onespin_for_placed"}), TOV_STATE::PLANNED},
        {"unsupported stage", project_setup("Korvel", "netlists", 3, {"fitter_write_onespin_for_final"}), TOV_STATE::FINAL},
    };
    for (const auto& q : quiet) {
        FV_PROJECT project(q.setup, "quiet");
        for (const std::string& f : stale) project.touch(fs::path("verification") / f);
        write_for(q.stage);
        for (const std::string& f : stale) EXPECT_TRUE(fs::exists(project.dir / "verification" / f)) << q.name << " " << f;
        EXPECT_FALSE(fs::exists(project.script("planned"))) << q.name;
    }
}

TEST(HolmaFvScript, DeviceNamesAndTclWords)
{
    // Matching ignores case, and several families share a device name. An unknown family is just
    // lowercased, with its spaces kept.
    const std::pair<const char*, const char*> names[] = {
        {"Grovant 10", "grovant10"}, {"KORVEL", "grovant10"}, {"miradonte", "teplo10"}, {"Teplo 10", "teplo10"},
        {"Some Family", "some family"}, {"", ""}};
    for (const auto& [family, device] : names) EXPECT_EQ(holma_fv_device_name_of(family), device) << family;
    // Braces suit plain text and keep an empty word from vanishing. Text with a brace or a
    // backslash is escaped character by character instead, since an unbalanced brace would end a
    // braced word early and a final backslash would hide the closing brace.
    EXPECT_EQ(holma_fv_tcl_word("plain name"), "{plain name}");
    EXPECT_EQ(holma_fv_tcl_word(""), "{}");
    EXPECT_EQ(holma_fv_tcl_word("a}b c"), "a\\}b\\ c");
    EXPECT_EQ(holma_fv_tcl_word("x\\y"), "x\\\\y");
}

TEST(HolmaFvScript, NamesFromTheProjectArriveExactlyInARealTclsh)
{
    // These names hold quotes, command brackets, variables, semicolons and badly paired braces. If
    // they weren't quoted, Tcl would run [exit 3] or fail on $x.
    const std::string family = "Fam \"q\" [exit 3] $x; } {";
    const std::string output = "out dir/\"q\" [exit 4] $y; }";
    FV_PROJECT project(project_setup(family, output, 3, {"fitter_write_onespin_for_placed"}), "tcl");
    write_for(TOV_STATE::PLACED);
    ASSERT_TRUE(fs::exists(project.script("placed")));
    const fs::path log = project.dir / "calls.log";
    const fs::path driver = project.dir / "driver.tcl";
    // The stubs log each command's name and then one ARG line per argument, so a name split at its
    // spaces would show up as extra lines. In the loop $cmd is filled in when the stub is defined,
    // while \$args waits for the call. After the rename, puts with one argument is logged and
    // other forms go to the real one, which record itself needs to write the log. Stubbing exit
    // turns an evaluated [exit 3] into a log line instead of ending the run.
    std::ofstream(driver) << "set ::env(VELTRIM_DIR) /nowhere\n"
                             "set ::log [open [lindex $argv 1] w]\n"
                             "proc record {name args} { puts $::log $name; foreach a $args { puts $::log \"ARG:$a\" } }\n"
                             "foreach cmd {load_settings read_verilog read_vhdl elaborate set_mode map compare "
                             "report_resource_usage exit} { proc $cmd args \"record $cmd {*}\\$args\" }\n"
                             "rename puts real_puts\n"
                             "proc puts args { if {[llength $args] == 1} { record puts {*}$args } else { real_puts {*}$args } }\n"
                             "source [lindex $argv 0]\n"
                             "record device $device\n"
                             "close $::log\n";
    // The paths are quoted for the shell. A missing tclsh gives a nonzero status and fails the
    // test rather than skipping it.
    const std::string command = "tclsh '" + driver.string() + "' '" + project.script("placed").string() + "' '" +
                                log.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The family arrives lowercased, as the device name, inside a single argument. The file
    // patterns arrive with their * unexpanded.
    const std::vector<std::string> expected_head = {
        "load_settings",
        "ARG:ec_fpga_bronek:fam \"q\" [exit 3] $x; } {_vkes",
        "read_verilog",
        "ARG:-golden",
        "ARG:" + output + "/planned/*.vo",
        "read_verilog",
        "ARG:-revised",
        "ARG:" + output + "/placed/*.vo",
    };
    // Stops here if the log is too short, because the iterator range below would otherwise run
    // past the end.
    ASSERT_GE(lines.size(), expected_head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(expected_head.size())), expected_head);
    // The driver records the script's device variable last, so this line also shows that the
    // script was sourced to its end.
    EXPECT_EQ(lines.back(), "ARG:fam \"q\" [exit 3] $x; } {");
    for (const std::string& line : lines) EXPECT_NE(line, "exit") << "a name ran a command";
}

TEST(HolmaFvScript, AScriptThatCannotBeWrittenOrAPathLeadingElsewhereIsAWarning)
{
    {
        FV_PROJECT project(project_setup("Korvel", "netlists", 3, {"fitter_write_onespin_for_placed"}), "blocked");
        project.touch("verification"); // a file where the directory should be
        write_for(TOV_STATE::PLACED);
        EXPECT_EQ(project.hub.count_message(20290), 1);
        EXPECT_TRUE(fs::is_regular_file(project.dir / "verification"));
    }
    {
        FV_PROJECT project(project_setup("Korvel", "netlists", 3, {"fitter_write_onespin_for_planned"}), "elsewhere");
        // This folder belongs to no fixture, so the test removes it itself at the end of the
        // block.
        const fs::path outside = FV_PROJECT::make_dir("outside");
        std::ofstream(outside / "keep") << "x";
        fs::create_directories(project.dir / "verification");
        // Planned clears the later stages, and routed now leads out of the project. The link must
        // not be followed: the outside file stays, one warning is raised and the script is still
        // written.
        fs::create_directory_symlink(outside, project.dir / "verification" / "routed");
        write_for(TOV_STATE::PLANNED);
        EXPECT_TRUE(fs::exists(outside / "keep"));
        EXPECT_EQ(project.hub.count_message(20290), 1);
        EXPECT_TRUE(fs::exists(project.script("planned")));
        fs::remove_all(outside);
    }
    {
        // No project directory known: nothing is removed or written.
        FV_PROJECT project(project_setup("Korvel", "netlists", 3, {"fitter_write_onespin_for_planned"}), "root");
        // This changes the global setting but not the fixture's dir, so the destructor still
        // removes the temporary folder.
        gen_set_project_dir("/");
        write_for(TOV_STATE::PLANNED);
        EXPECT_EQ(project.hub.count_message(20290), 1);
        EXPECT_FALSE(fs::exists("/verification"));
    }
}
