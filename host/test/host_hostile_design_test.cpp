// Hostile design files through "veltrim fit": each is refused with a user
// error naming the file and what is wrong, never an internal error, and
// nothing is written outside the working folder.
#include "host_fit_fixture.h"

#include "kfm_cfg_ini/cfg_ini.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the bytes come back unchanged. A file that can't be
// opened gives an empty string and no error here. For the example designs this shows up in
// edited(), whose search then finds nothing.
std::string file_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with its first `from` made `to`.
std::string edited(std::string text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is changed, so `from` has to be long enough to pick out the
    // intended place in the example.
    const size_t at = text.find(from);
    // A missing `from` is recorded as a failure and the text goes on unchanged. Without this check
    // an example that was reworded would reach the fit unedited, and the case would no longer test
    // what its label says. EXPECT is used because the ASSERT macros can't stand in a function that
    // returns a value.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Gives the contents of an example design for editing; tests that run an example as it stands pass
// the path from host_example_design() instead.
std::string example(const std::string& name) { return file_text(host_example_design(name)); }

// Every path under the folder, relative to it.
std::vector<std::string> tree(const fs::path& folder)
{
    std::vector<std::string> paths;
    // Folders are listed as well as files, so a stray empty folder also changes the result.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order; sorting lets a test compare the list with a literal
    // one.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Gives each test a fresh temporary folder and makes a folder deep inside it the current one. The
// input designs go to in/, apart from work/, so whatever appears under work/ came from a run or
// from the test body itself.
class HostHostileDesign : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp needs the six X at the end and overwrites them in place, so the pattern is a
        // writable string that holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "host_hostile_design_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // Two levels stand between work/ and the current folder, so a relative escape still lands
        // where a test can see it: "../../escaped" from work/a/b is work/escaped, inside the tree
        // that is checked.
        m_work = m_dir / "work" / "a" / "b";
        fs::create_directories(m_work);
        fs::create_directories(m_dir / "in");
        // The current folder belongs to the whole process. It is saved before the change so that
        // TearDown can put it back for the tests that follow.
        m_previous = fs::current_path();
        fs::current_path(m_work);
    }
    void TearDown() override
    {
        // Step out of the temporary folder before it is deleted, or the process would be left in a
        // current folder that no longer exists.
        fs::current_path(m_previous);
        // Configuration outlives a single run within the process, so a veltrim.ini switch set by
        // one test must not reach the next.
        cfg_reset_for_test();
        fs::remove_all(m_dir);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = m_dir / "in" / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to a run. An existing file of the same name is
        // replaced.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The root of the temporary tree, the working folder inside it, and the folder that was
    // current before the test.
    fs::path m_dir, m_work, m_previous;
};

// One refused design and what its refusal must say. The text is a function rather than a string,
// so an edit runs only when its case has its turn, and a failed edit is reported under that case's
// label.
struct HOSTILE_CASE {
    std::string label;
    std::string file;                    // written to the input folder
    std::function<std::string()> text;   // the design
    std::vector<std::string> fragments;  // each in the messages
};

// Holds a run to the rules shared by the refusals: the user error status, no trace of an internal
// error, and each listed fragment somewhere in the messages. The checks don't stop at the first
// failure, and the messages are cut to 3000 characters to keep a failure readable.
void expect_refused(const HOSTILE_CASE& c, const HOST_FIT_RUN& r)
{
    EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << r.messages.substr(0, 3000);
    EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages.substr(0, 3000);
    for (const std::string& fragment : c.fragments)
        EXPECT_NE(r.messages.find(fragment), std::string::npos) << fragment << "\n" << r.messages.substr(0, 3000);
}

TEST_F(HostHostileDesign, NamesThatWouldLeadFilesElsewhereAreRefusedAtLoad)
{
    const std::string pr = example("pr_nested");
    const std::string name = "\"design\": \"pr_nested\"";
    // The strings pass through two levels of escaping. The backslash case writes two backslashes
    // into the JSON, which stand for one, and the message shows one. The NUL and tab cases write
    // JSON escapes, and the message must show them as the visible text \x00 and \x09 rather than
    // as raw bytes.
    const HOSTILE_CASE cases[] = {
        {"traversal", "traversal.json", [&] { return edited(pr, name, "\"design\": \"../../escaped\""); },
         {"traversal.json, line 2: design: \"design\" \"../../escaped\"", "holds a folder separator"}},
        {"absolute", "absolute.json", [&] { return edited(pr, name, "\"design\": \"/tmp/escaped\""); },
         {"absolute.json, line 2", "\"/tmp/escaped\"", "folder separator"}},
        {"backslash", "backslash.json", [&] { return edited(pr, name, "\"design\": \"..\\\\escaped\""); },
         {"\"..\\escaped\"", "folder separator"}},
        {"empty", "empty.json", [&] { return edited(pr, name, "\"design\": \"\""); },
         {"empty.json, line 2: design: \"design\" \"\"", "it is empty"}},
        {"dot dot", "dots.json", [&] { return edited(pr, name, "\"design\": \"..\""); }, {"\"..\"", "names a folder"}},
        {"NUL", "nul.json", [&] { return edited(pr, name, "\"design\": \"a\\u0000b\""); },
         {"\"a\\x00b\"", "holds a NUL character"}},
        {"control character", "tab.json", [&] { return edited(pr, name, "\"design\": \"a\\tb\""); },
         {"\"a\\x09b\"", "control character"}},
    };
    for (const HOSTILE_CASE& c : cases) {
        SCOPED_TRACE(c.label);
        // write() runs while the arguments are being built, so the design is on disk before the
        // fit starts.
        expect_refused(c, host_fit({write(c.file, c.text()), "--no-progress"}));
    }
    // Nothing was written beside or above the working folder.
    EXPECT_EQ(tree(m_dir / "work"), (std::vector<std::string>{"a", "a/b"}));
    // The absolute name points outside the temporary folder, where the tree comparison can't look,
    // so it needs a check of its own. The suffix is the one a fit gives the routing file it names
    // after the design, as in db/incremental.map.
    EXPECT_FALSE(fs::exists("/tmp/escaped.map"));
}

// Settings, assignments and locations the stages could not handle: each is
// refused before the fit, or fails the stage that said why.
TEST_F(HostHostileDesign, SettingsAndLocationsTheStagesCannotHandleAreUserErrors)
{
    const std::string pr = example("pr_nested");
    const std::string counter = example("counter");
    const std::string taps = example("postfit_taps");
    const std::string kinds = example("wirelut_kinds");
    const std::string ram_dsp = example("ram_dsp");
    // One below the largest 32-bit signed integer, so the index can be read as an int and has to
    // be refused by comparing it with the die. Only the index is given; the element number in the
    // expected messages, such as 649 for the pad and 643 for the register, is filled in by the
    // program. The trailing comma lets the text stand before another member.
    const std::string off_die = "\"location\": {\"index\": 2147483646}, ";
    // Puts a location right after the name of an atom in the ram_dsp example. The closing quote
    // and comma in the search text make it match the whole name, so "clk" doesn't match
    // "clk~ibuf". The location text must end in a comma, because the atom's other members follow
    // it.
    auto located = [&](const std::string& atom, const std::string& location) {
        return edited(ram_dsp, "\"name\": \"" + atom + "\",", "\"name\": \"" + atom + "\", " + location);
    };
    // Some cases turn on a number or a relation between entries. Turning the flag off for
    // pof_id[31] leaves 31 registers where 32 bits are needed. The pad at element 643, index 17
    // uses the element reported for register sr[0], so it is refused for its kind and not its
    // range. The blackbox cycle runs from top to sub and back to top. Cases expecting "The fitter
    // stopped" are refused by a stage, so the stage's own reason is expected beside that line.
    const HOSTILE_CASE cases[] = {
        {"31 id registers", "pof31.json",
         [&] {
             return edited(pr, "\"target\": \"pof_id[31]\",\n   \"variable\": \"PR_POF_ID_REGISTER\",\n   \"value\": true",
                           "\"target\": \"pof_id[31]\",\n   \"variable\": \"PR_POF_ID_REGISTER\",\n   \"value\": false");
         },
         {"pof31.json, line ", "\"PR_POF_ID_REGISTER\" is on for 31 registers", "32 bits"}},
        {"id register on every node", "pof_star.json", [&] { return edited(pr, "\"target\": \"pof_id[3]\"", "\"target\": \"*\""); },
         {"pof_star.json, line ", "\"PR_POF_ID_REGISTER\" on ", "only a register can hold a bit"}},
        {"both id schemes", "pof_schemes.json",
         [&] { return edited(pr, "\"assignments\": [", "\"assignments\": [{\"variable\": \"HIERARCHICAL_PR_POF_ID\", \"value\": true},"); },
         {"pof_schemes.json, line ", "\"HIERARCHICAL_PR_POF_ID\" (line ", "\"STATIC_PR_POF_ID\" (line ", "are both on"}},
        {"default I/O standard -1", "iostd_minus.json",
         [&] { return edited(counter, "\"default_io_standard\": 12", "\"default_io_standard\": -1"); },
         {"iostd_minus.json: chip setting \"default_io_standard\" is -1, which is no I/O standard of part KVS10"}},
        {"default I/O standard 0", "iostd_zero.json",
         [&] { return edited(counter, "\"default_io_standard\": 12", "\"default_io_standard\": 0"); },
         {"\"default_io_standard\" is 0, which is no I/O standard"}},
        {"clock period 0", "period.json",
         [&] {
             return edited(edited(counter, "\"part\": \"KVS10\"", "\"part\": \"KVS10P\""), "\"assignments\": [",
                           "\"assignments\": [{\"target\": \"clk\", \"variable\": \"MUV_CLOCK_PERIOD\", \"value\": \"0\"},");
         },
         {"Clock clk has the period \"0\"", "The fitter stopped: stage \""}},
        {"region of one tile", "region.json", [&] { return edited(pr, "\"region\": \"6,2,9,5\"", "\"region\": \"1,1,1,1\""); },
         {"partition_region_pr2", "The fitter stopped: stage \""}},
        {"tap into a safety partition", "fusa.json",
         [&] { return edited(taps, "\"hierarchy\": \"u_a\",\n      \"type\": \"STANDARD\"", "\"hierarchy\": \"u_a\",\n      \"type\": \"FUSA\""); },
         {"fusa.json, line ", "\"POST_FIT_TAP\" on \"u_ela|probe0\"", "functional-safety partition \"a\""}},
        {"probe tapping itself", "tap_self.json", [&] { return edited(taps, "\"value\": \"u_a|cnt\"", "\"value\": \"u_ela|probe0\""); },
         {"tap_self.json, line ", "with the value \"u_ela|probe0\": a probe cannot tap itself"}},
        {"probe on a register", "tap_register.json",
         [&] {
             return edited(taps, "\"assignments\": [",
                           "\"assignments\": [{\"target\": \"u_a|u_b|deep\", \"variable\": \"POST_FIT_TAP\", \"value\": \"u_a|cnt\"},");
         },
         {"tap_register.json, line ", "\"POST_FIT_TAP\" on \"u_a|u_b|deep\" with the value \"u_a|cnt\"",
          "is not a port of the logic analyser; post-fit taps go on the analyser's ports"}},
        {"input with global and local loads", "mixed.json",
         [&] {
             // A new input of the reconfigurable partition feeds a register's
             // clock (global) and its data input (local).
             return edited(edited(kinds, "{\"name\": \"u\", \"direction\": \"output\"}]},",
                                  "{\"name\": \"u\", \"direction\": \"output\"},\n"
                                  "{\"name\": \"c\", \"direction\": \"input\", \"from\": \"clk~ibuf\"}]},"),
                           "{\"name\": \"u_pr|a\", \"type\": \"BOUNDARY_PORT\", \"direction\": \"input\"},",
                           "{\"name\": \"u_pr|a\", \"type\": \"BOUNDARY_PORT\", \"direction\": \"input\"},\n"
                           "{\"name\": \"u_pr|c\", \"type\": \"BOUNDARY_PORT\", \"direction\": \"input\"},\n"
                           "{\"name\": \"u_pr|r\", \"type\": \"KORVEL_FF\", \"mode\": 392, \"inputs\": ["
                           "{\"port\": \"DB_DATA_IN\", \"from\": \"u_pr|c\"}, "
                           "{\"port\": \"DB_CLK\", \"from\": \"u_pr|c\", \"global\": \"GCLK\"}]},");
         },
         {"(19120): The input 'c' to PR partition 'pr' cannot have both global and local fanouts",
          "(19765): u_pr|r.clk\n", "(19765): u_pr|r.data_in\n"}},
        {"pad off the die", "pad.json", [&] { return located("clk", off_die); },
         {"pad.json, line ", "atom \"clk\": location {649,2147483646} lies off the die: part KVS10 has 70 sites"}},
        {"pad on a register site", "pad_site.json", [&] { return located("clk", "\"location\": {\"element\": 643, \"index\": 17}, "); },
         {"atom \"clk\": location {643,17} is not a site of the atom's kind"}},
        {"register off the die", "register.json", [&] { return located("sr[0]", off_die); },
         {"atom \"sr[0]\": location {643,2147483646} lies off the die"}},
        {"logic cell off the die", "lcell.json",
         [&] { return edited(counter, "\"name\": \"cnt[0]~comb\",", "\"name\": \"cnt[0]~comb\", " + off_die); },
         {"atom \"cnt[0]~comb\": location {557,2147483646} lies off the die"}},
        {"RAM off the die", "ram.json", [&] { return located("mem", off_die); },
         {"atom \"mem\": location {262,2147483646} lies off the die"}},
        {"blackboxes in a cycle", "cycle.json",
         [] {
             return "{\"design\": \"cycle\", \"part\": \"KVS10\", \"top\": \"top\", \"netlists\": [\n"
                    "{\"name\": \"top\", \"atoms\": [{\"name\": \"r\", \"type\": \"FF\"}, {\"name\": \"u_a\", \"type\": \"BLACKBOX\", \"child\": \"sub\"}]},\n"
                    "{\"name\": \"sub\", \"atoms\": [{\"name\": \"u_a|q\", \"type\": \"FF\"}, {\"name\": \"u_a|u_b\", \"type\": \"BLACKBOX\", \"child\": \"top\"}]}]}\n";
         },
         {"cycle.json, line ", "contains itself through its blackboxes"}},
        {"DSP off the die", "dsp.json", [&] { return located("mult", "\"location\": {\"index\": 99999}, "); },
         {"atom \"mult\": location {1336,99999} lies off the die"}},
    };
    for (const HOSTILE_CASE& c : cases) {
        SCOPED_TRACE(c.label);
        expect_refused(c, host_fit({write(c.file, c.text()), "--no-progress"}));
    }
}

// A veltrim.ini switch outside its range stops the fit before it starts.
TEST_F(HostHostileDesign, SwitchesOutsideTheirRangesStopTheFit)
{
    // The design is a good one and is used unedited; only the switch in veltrim.ini gives a reason
    // to refuse the run.
    const std::string design = host_example_design("counter");
    // Each line is written to veltrim.ini by itself. The values sit just outside the range (0
    // where 1 is the least), at the largest 32-bit signed integer, or, for the threshold, at
    // infinity and at a finite number far above 1, so both the finiteness and the upper bound are
    // exercised.
    const struct {
        const char* line;
        const char* refused;
    } cases[] = {
        {"dax_re_iterations=0", "veltrim.ini:2: switch \"dax_re_iterations\" has the value \"0\", which is not a whole number from 1 to 100"},
        {"dax_re_iterations=-1", "\"-1\", which is not a whole number from 1 to 100"},
        {"dax_duplicate_re_trees=2147483647", "\"dax_duplicate_re_trees\" has the value \"2147483647\", which is not a whole number from 0 to 8"},
        {"holma_resyn_max_iterations=2147483647", "\"holma_resyn_max_iterations\""},
        {"dax_dem_lookahead_shortwire_threshold=inf", "\"inf\", which is not a finite number from 0 to 1"},
        {"dax_dem_lookahead_shortwire_threshold=1e308", "\"1e308\", which is not a finite number from 0 to 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream("veltrim.ini") << "# hostile\n" << c.line << "\n";
        // Has to come after the file is written and before the run, so that the fit takes its
        // switches from the new file and not from the previous case.
        cfg_reset_for_test();
        const HOST_FIT_RUN r = host_fit({design, "--no-progress"});
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << r.messages;
        EXPECT_NE(r.messages.find(c.refused), std::string::npos) << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
        // A fit that gets going leaves a db folder, so its absence shows that the switch was
        // refused first. The cases share one working folder: if one of them did start the fit, the
        // later cases would fail here too.
        EXPECT_FALSE(fs::exists("db")) << "the fit did not start";
    }
}

// Files a previous compile left in db/ that can't be read are warnings that
// say what is lost (here the project keeps its databases as archives); a
// save that fails is an error that fails the fit.
TEST_F(HostHostileDesign, DamagedFilesOfAPreviousCompileAreReported)
{
    // Written before the first fit, so that the run which creates the databases and the runs which
    // meet the damaged ones use the same setting.
    std::ofstream("veltrim.ini") << "wud_use_yem_kwf=on\n";
    cfg_reset_for_test();
    const std::string design = host_example_design("incremental");
    // An undamaged compile fills db/ with the files that the cases then spoil. Nothing below makes
    // sense without it, hence the ASSERT.
    const HOST_FIT_RUN first = host_fit({design, "--no-progress"});
    ASSERT_EQ(first.status, HOST_EXIT_OK) << first.messages;
    // The messages quote absolute paths, so the expected fragments are built from the absolute
    // name.
    const fs::path map = fs::absolute("db/incremental.map");
    // Kept in memory because the cases overwrite the file; one writes half of it back and a later
    // one restores it whole.
    const std::string good = file_text(map);
    ASSERT_GT(good.size(), 100u);
    fs::path cdb;
    // The name of the .cdb file isn't assumed; it is looked up among the files directly in db/.
    for (const auto& entry : fs::directory_iterator("db"))
        if (entry.path().extension() == ".cdb") cdb = fs::absolute(entry.path());
    ASSERT_FALSE(cdb.empty());
    // The end shared by the warnings about the map: it tells the user what the unreadable file
    // costs.
    const std::string lost = "; the partitions preserving routing are routed from scratch";
    // The cases run in this order on the same db folder, each starting from what the one before
    // left. A map with bad contents costs only a warning, since it can be written anew, so the
    // status is OK. A folder, a FIFO or a missing db folder also blocks the save, which turns the
    // run into a user error.
    const struct {
        const char* label;
        std::function<void()> damage;
        int status;
        std::vector<std::string> fragments;
    } cases[] = {
        {"garbage map", [&] { std::ofstream(map, std::ios::binary) << "garbage\n\x01\x02"; }, HOST_EXIT_OK,
         {"Warning (171191): Can't use the routing the previous compile kept in " + map.string() +
          ": it is damaged or cut short" + lost}},
        {"cut map", [&] { std::ofstream(map, std::ios::binary) << good.substr(0, good.size() / 2); }, HOST_EXIT_OK,
         {map.string() + ": it is damaged or cut short" + lost}},
        {"map that is a folder", [&] { fs::remove(map); fs::create_directory(map); }, HOST_EXIT_USER_ERROR,
         {map.string() + ": it is a folder" + lost,
          "Error (171192): Can't save the routing for the next compile to " + map.string() + ": it is a folder"}},
        {"map that is a FIFO", [&] { fs::remove(map); ASSERT_EQ(::mkfifo(map.c_str(), 0644), 0); }, HOST_EXIT_USER_ERROR,
         {map.string() + ": it is not a regular file" + lost, "Error (171192): "}},
        {"cdb that is a folder", [&] {
             // The previous case left a FIFO here. It must go before the next line, because
             // opening a FIFO for writing waits until something opens it for reading.
             fs::remove(map);
             // With the good map back in place, the .cdb is the only thing damaged in this case.
             std::ofstream(map, std::ios::binary) << good;
             // A folder can't be created while a file holds the name, so the file is removed
             // first.
             fs::remove(cdb);
             fs::create_directory(cdb);
         }, HOST_EXIT_USER_ERROR,
         {"Error (171194): Can't save the connection timing records for the next compile to " + cdb.string() +
          ": it is a folder"}},
        {"db that is a file", [&] { fs::remove_all("db"); std::ofstream("db") << "x"; }, HOST_EXIT_USER_ERROR,
         {"Error (171192): Can't save the routing for the next compile to " + map.string() + ": its folder " +
          map.parent_path().string() + " is not a folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The damage is done just before the run, because the previous run may have written the
        // files again.
        c.damage();
        const HOST_FIT_RUN r = host_fit({design, "--no-progress"});
        EXPECT_EQ(r.status, c.status) << r.messages.substr(0, 4000);
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages.substr(0, 4000);
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(r.messages.find(fragment), std::string::npos) << fragment << "\n" << r.messages.substr(0, 4000);
    }
}

// A name or value at the length a design file allows is quoted by its start
// and its length, never whole.
TEST_F(HostHostileDesign, LongNamesAreQuotedCutWithTheirLength)
{
    const std::string counter = example("counter");
    // Just under the 65536 bytes at which the design reader refuses a text, so the name is
    // accepted there and reaches the later code whose messages are tested.
    const std::string name(65000, 'Q');
    // Adds the assignment at the head of the example's list; the comma joins it to the entry that
    // follows.
    const auto with = [&](const std::string& assignment) { return edited(counter, "\"assignments\": [", "\"assignments\": [" + assignment + ","); };
    // Each case names the number of the message that must quote the long text, and a fragment
    // expected on that same line. The fragments for the target and the region include the full
    // length, 65000 bytes, next to the cut text.
    const struct {
        const char* label;
        std::string text;
        const char* id;
        std::string fragment;
    } cases[] = {
        {"location text", with("{\"target\": \"cnt[0]~comb\", \"variable\": \"LOCATION\", \"value\": \"LAB_" + name + "\"}"),
         "(171016)", "illegal location assignment LAB_QQQ"},
        {"I/O assignment target", with("{\"target\": \"" + name + "\", \"variable\": \"IO_STANDARD\", \"value\": \"1.8 V\"}"),
         "(291007)", "QQQ... (65000 bytes)\", which is not a pin of the design"},
        {"Corral region name", with("{\"section\": \"corral_region:" + name + "\", \"variable\": \"CORRAL_REGION_STATE\", \"value\": \"BOGUS\"}"),
         "(293201)", "QQQ...\" (65000 bytes): state \"BOGUS\" is neither LOCKED nor FLOATING"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HOST_FIT_RUN r = host_fit({write("long.json", c.text), "--no-progress"});
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR);
        // The messages are taken line by line, because the limit applies to each line and the
        // fragment must stand on the line with the right number.
        std::istringstream lines(r.messages);
        int found = 0;
        for (std::string line; std::getline(lines, line);) {
            // Checked for every line, not just the expected one: an uncut name anywhere would make
            // a line of at least 65000 characters.
            EXPECT_LT(line.size(), 1000u) << line.substr(0, 300);
            if (line.find(c.id) == std::string::npos) continue;
            ++found;
            EXPECT_NE(line.find(c.fragment), std::string::npos) << line;
        }
        // Exactly one line may carry the number. Zero would mean the loop never checked the
        // fragment, and two that the same fault was reported twice.
        EXPECT_EQ(found, 1) << r.messages.substr(0, 2000);
    }
}

} // namespace
