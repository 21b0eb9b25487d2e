// veltrim snapshot: writing a design's snapshot, loading one back.
#include "host/test/host_fit_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the snapshot command through writing a design, loading the file back, filtering it, saving
// over existing files and refusing bad input. With --design the plain argument is the file to
// write; without it, that argument is the file to load and --save names the output. Most tests
// therefore write a snapshot of the counter example first and feed it to later runs. Results are
// checked through exit status, fragments of output or messages, and the text of the files left in
// a folder that each test makes and removes.
HOST_FIT_RUN host_snapshot(const std::vector<std::string>& args)
{
    return host_command_run("snapshot", host_register_snapshot_command, args);
}

// A file that can't be opened reads as empty text, not as an error, so the tests check the
// command's status before comparing contents.
std::string read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder that lives as long as the object. The process id keeps parallel test processes
// apart, but two objects alive in one process would share the folder, and the first to go would
// delete it for both.
struct DIR {
    // The path is declared last but already set here, since member initialisers run before the
    // constructor's body.
    DIR() { std::filesystem::create_directories(path); }
    ~DIR() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("host_snapshot_" + std::to_string(::getpid()));
};

} // namespace

TEST(HostSnapshot, WritesADesignsSnapshotAndLoadsItBackEqual)
{
    DIR dir;
    const std::string first = dir.file("first.json"), second = dir.file("second.json");
    HOST_FIT_RUN written = host_snapshot({"--design", host_example_design("counter"), "--part", "KVS10", first});
    ASSERT_EQ(written.status, 0) << written.messages;
    EXPECT_NE(written.out.find("Wrote the snapshot of design counter on part KVS10 (22 atoms) to "), std::string::npos)
        << written.out;

    HOST_FIT_RUN loaded = host_snapshot({first, "--save", second});
    ASSERT_EQ(loaded.status, 0) << loaded.messages;
    for (const char* fragment : {"Part: KVS10\n", "Corners: KVS10 slow (850 mV, 100 C)\n", "Invoke mode: post_fitting\n",
                                 "Atoms: 22\n", "Connections without a driver: 0\n", "Routing elements: crf 0, blc 0, fcd 0\n"})
        EXPECT_NE(loaded.out.find(fragment), std::string::npos) << fragment << "\n" << loaded.out;
    // Compares the whole text, so loading has to keep everything the writer puts out, in the same
    // order and format.
    EXPECT_EQ(read(second), read(first));
}

// A filter keeps the atoms asked for (and their drivers or sinks), in either
// write; what it can't keep is refused before anything is written.
TEST(HostSnapshot, FiltersKeepTheAtomsAskedFor)
{
    DIR dir;
    const std::string full = dir.file("full.json"), part = dir.file("part.json");
    ASSERT_EQ(host_snapshot({"--design", host_example_design("counter"), "--part", "KVS10", full}).status, 0);

    HOST_FIT_RUN written = host_snapshot({"--design", host_example_design("counter"), "--part", "KVS10", part,
                                          "--atom", "clk", "--sinks"});
    ASSERT_EQ(written.status, 0) << written.messages;
    // The count is the atom asked for and one more, out of 22 in the design: sinks are not
    // followed on through everything behind them.
    EXPECT_NE(written.out.find("(2 atoms, filtered) to "), std::string::npos) << written.out;
    // Loaded without a filter, which shows that a filtered file is a complete snapshot by itself.
    EXPECT_NE(host_snapshot({part}).out.find("Atoms: 2\n"), std::string::npos);

    // cnt[1] with what drives it (clk~ibuf, clr_n~ibuf, en~ibuf, cnt[1]~comb),
    // and the pads beside those.
    HOST_FIT_RUN saved = host_snapshot({full, "--save", part, "--atom", "cnt[1]", "--drivers"});
    ASSERT_EQ(saved.status, 0) << saved.messages;
    // One atom asked for, four drivers and three pads make 8. This save also replaces the two-atom
    // file written above.
    EXPECT_NE(saved.out.find("Wrote " + part + " (8 atoms, filtered)\n"), std::string::npos) << saved.out;
    const std::string kept = read(part);
    // The quotes are part of the search, so "clk" isn't found inside "clk~ibuf".
    for (const char* name : {"\"cnt[1]\"", "\"cnt[1]~comb\"", "\"clk~ibuf\"", "\"clk\""})
        EXPECT_NE(kept.find(name), std::string::npos) << name;
    // Another bit of the counter that neither was asked for nor drives cnt[1].
    EXPECT_EQ(kept.find("\"cnt[3]\""), std::string::npos);
    EXPECT_NE(host_snapshot({part}).out.find("Atoms: 8\n"), std::string::npos);

    // Never created by the test itself, so its mere existence after a refused run shows that
    // something was written.
    const std::string untouched = dir.file("untouched.json");
    // The last case has no --save: it only loads, and there a filter is refused instead of
    // ignored.
    struct CASE {
        std::vector<std::string> args;
        std::string fragment;
    } cases[] = {
        {{full, "--save", untouched, "--atom", "no_such_atom"}, "No atom of the snapshot matches"},
        {{full, "--save", untouched, "--atom-id", "12x"}, "Option --atom-id takes an atom id (0 to 2147483647), not \"12x\""},
        {{full, "--save", untouched, "--atom-id", "-1"}, "Option --atom-id takes an atom id"},
        {{full, "--save", untouched, "--sinks"}, "--drivers and --sinks go with --atom, --atom-id or --instance"},
        {{full, "--save", untouched, "--re", "NO_SUCH_RE"}, "The routing elements given with --re join no atom"},
        {{full, "--atom", "clk"}, "A filter goes with writing a snapshot"},
    };
    for (const CASE& c : cases) {
        HOST_FIT_RUN r = host_snapshot(c.args);
        EXPECT_EQ(r.status, 1) << c.fragment << "\n" << r.messages;
        EXPECT_NE(r.messages.find(c.fragment), std::string::npos) << c.fragment << "\n" << r.messages;
        EXPECT_FALSE(std::filesystem::exists(untouched)) << c.fragment;
    }
}

TEST(HostSnapshot, BadArgumentsAndDamagedFilesAreUserErrors)
{
    DIR dir;
    const std::string damaged = dir.file("damaged.json");
    // "voltage" stands on the third line with no "timing_model" before it, which gives the line
    // number in the expected message.
    std::ofstream(damaged) << "{\n\t\"part\" : \"KVS10\",\n\t\"voltage\" : 900\n}\n";
    const std::string cut = dir.file("cut.json");
    // Ends within the string on the second line, with neither a closing quote nor a newline.
    std::ofstream(cut) << "{\n\t\"part\" : \"KVS";
    const std::string pipe = dir.file("pipe.json");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait for ever;
    // the command has to find out the file's kind without one.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // a.json and b.json don't exist, yet the expected messages are about the arguments: those are
    // checked before a file is looked for.
    struct CASE {
        std::vector<std::string> args;
        std::string fragment;
    } cases[] = {
        {{}, "snapshot needs a file"},
        {{"a.json", "b.json"}, "snapshot takes one file"},
        {{"a.json", "--save"}, "Option --save needs a value"},
        {{"a.json", "--fast"}, "Unknown option --fast of snapshot"},
        {{"a.json", "--part", "KVS10"}, "--part goes with --design"},
        {{dir.file("missing.json")}, "Can't read snapshot file " + dir.file("missing.json")},
        {{damaged}, "Snapshot file " + damaged + ", line 3: \"voltage\" or \"temperature\" comes before any \"timing_model\""},
        {{cut}, "Snapshot file " + cut + ", line 2: the file ends inside a value"},
        {{dir.path.string()}, "Can't read snapshot file " + dir.path.string() + ": it is a folder"},
        {{pipe}, "Can't read snapshot file " + pipe + ": it is not a regular file"},
    };
    for (const CASE& c : cases) {
        HOST_FIT_RUN r = host_snapshot(c.args);
        EXPECT_EQ(r.status, 1) << c.fragment << "\n" << r.messages;
        EXPECT_NE(r.messages.find(c.fragment), std::string::npos) << c.fragment << "\n" << r.messages;
    }
}

// Saving never loses the user's file: a snapshot that can't be saved is
// refused before anything is written, a save onto the loaded file replaces
// it whole, and a file saved over keeps its permissions.
TEST(HostSnapshot, SavingKeepsTheUsersFiles)
{
    DIR dir;
    const std::string first = dir.file("first.json");
    ASSERT_EQ(host_snapshot({"--design", host_example_design("counter"), "--part", "KVS10", first}).status, 0);
    // Kept in memory because the file itself is saved over further down.
    const std::string original = read(first);

    // Without a part there is nothing to save; a part without atoms is an
    // empty design of that part, saved and read back like any other.
    const std::string no_part = dir.file("no_part.json"), no_atoms = dir.file("no_atoms.json");
    // Valid JSON, so the refusal comes from the absent part and not from parsing.
    std::ofstream(no_part) << "{\n}\n";
    // "timing_model" precedes "voltage" and "temperature", the order the reader insists on.
    std::ofstream(no_atoms) << "{\n\t\"part\" : \"KVS10\",\n\t\"timing_model\" : \"slow\",\n\t\"voltage\" : 900,\n\t"
                               "\"temperature\" : 85\n}\n";
    const std::string out = dir.file("out.json");
    std::ofstream(out) << "keep";
    HOST_FIT_RUN r = host_snapshot({no_part, "--save", out});
    EXPECT_EQ(r.status, 1) << r.messages;
    EXPECT_NE(r.messages.find("names no \"part\": there is nothing to save to " + out), std::string::npos) << r.messages;
    // The refused save must not even have truncated the existing file.
    EXPECT_EQ(read(out), "keep");
    // The same target is now replaced, so the refusal above came from the snapshot and not from
    // the file in the way.
    r = host_snapshot({no_atoms, "--save", out});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_NE(read(out).find("\"atoms\" : []"), std::string::npos) << read(out);
    EXPECT_EQ(host_snapshot({out}).status, 0);

    ::chmod(first.c_str(), 0640);
    // Source and target are one file: opening it for writing before it is fully read would destroy
    // the snapshot.
    HOST_FIT_RUN onto_itself = host_snapshot({first, "--save", first});
    ASSERT_EQ(onto_itself.status, 0) << onto_itself.messages;
    EXPECT_EQ(read(first), original);
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    // 0640 differs from the 0644 a new file commonly gets under umask 022, so a replacement that
    // didn't take over the old mode would show.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A save into a folder that isn't there says why and writes nothing.
    HOST_FIT_RUN nowhere = host_snapshot({first, "--save", dir.file("none/out.json")});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.messages.find("Can't write snapshot file " + dir.file("none/out.json") + ": No such file or directory"),
              std::string::npos)
        << nowhere.messages;
    // Looks for leftovers of all the saves above, the refused ones included.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
