// veltrim snapshot: writing a design's snapshot, loading one back.
#include "host/test/host_fit_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

HOST_FIT_RUN host_snapshot(const std::vector<std::string>& args)
{
    return host_command_run("snapshot", host_register_snapshot_command, args);
}

std::string read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct DIR {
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
    for (const char* fragment : {"Part: KVS10\n", "Corners: KVS10 slow (0 mV, 0 C)\n", "Invoke mode: post_fitting\n",
                                 "Atoms: 22\n", "Connections without a driver: 0\n", "Routing elements: crf 0, blc 0, fcd 0\n"})
        EXPECT_NE(loaded.out.find(fragment), std::string::npos) << fragment << "\n" << loaded.out;
    EXPECT_EQ(read(second), read(first));
}

TEST(HostSnapshot, BadArgumentsAndDamagedFilesAreUserErrors)
{
    DIR dir;
    const std::string damaged = dir.file("damaged.json");
    std::ofstream(damaged) << "{\n\t\"part\" : \"KVS10\",\n\t\"voltage\" : 900\n}\n";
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
        {{damaged}, "Snapshot file " + damaged + ", line 3: !m_timing_models.empty()"},
    };
    for (const CASE& c : cases) {
        HOST_FIT_RUN r = host_snapshot(c.args);
        EXPECT_EQ(r.status, 1) << c.fragment << "\n" << r.messages;
        EXPECT_NE(r.messages.find(c.fragment), std::string::npos) << c.fragment << "\n" << r.messages;
    }
}
