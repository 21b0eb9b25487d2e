// "veltrim dag FILE NAME" over the shipped micro-tnode example and over
// files with mistakes.
#include "host/host_app.h"
#include "host_run_support.h"

#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include "h/veltrim_source_dir.h"

namespace {

const std::string s_example = veltrim_source_dir() + "/platform/data/micro_tnodes/example_delays.txt";

using HOST_DAG_RUN = HOST_RUN;

HOST_DAG_RUN host_dag_run(const std::vector<std::string>& args) { return host_run_with(host_register_dag_command, args); }

} // namespace

using HostDagTest = HostFolderTest;

TEST_F(HostDagTest, WritesTheArchive)
{
    const HOST_DAG_RUN r = host_dag_run({"dag", s_example, "Example"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_NE(r.out.find("to vlg_example\n"), std::string::npos) << r.out;
    std::unique_ptr<ZEB_MICRO_TNODES_DAG> dag(zeb_read_dag_archive("vlg_example"));
    ASSERT_NE(dag, nullptr);
    ZEB_DAG_NODE* root = dag->get_root();
    EXPECT_EQ(root->get_data(2, ZEB_MICRO_TNODES_VIO, ZEB_MICRO_TNODES_FALL), 14.0f);
    // Added to HIO itself after the link: not shared with VIO.
    EXPECT_EQ(root->get_data(2, ZEB_MICRO_TNODES_HIO, ZEB_MICRO_TNODES_85), 1.25f);
    EXPECT_FALSE(root->data_exists(2, ZEB_MICRO_TNODES_VIO, ZEB_MICRO_TNODES_85));
    EXPECT_EQ(root->get_data(2, ZEB_MICRO_TNODES_PSIDE, ZEB_MICRO_TNODES_FALL), 18.5f);
}

TEST_F(HostDagTest, MistakesAreUserErrors)
{
    std::ofstream("bad.txt") << "# one\nAIOT|HIO|RISE 1 2\n";
    std::ofstream("empty.txt") << "# nothing\n";
    struct CASE {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"dag", "bad.txt"}, "Usage: veltrim dag FILE NAME"},
        {{"dag", "bad.txt", "../up"}, "The DAG name '../up' must not be empty or hold a path separator or \"..\""},
        {{"dag", "none.txt", "x"}, "Can't open the micro-tnode file none.txt"},
        {{"dag", "bad.txt", "x"}, "Line 2: ERROR - Syntax error, cannot parse bad.txt"},
        {{"dag", "empty.txt", "x"}, "The micro-tnode file empty.txt holds no values"},
    };
    for (const CASE& c : cases) {
        const HOST_DAG_RUN r = host_dag_run(c.args);
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << c.message;
        EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    }
    EXPECT_FALSE(std::filesystem::exists("vlg_x.yzeb"));
}

// Faults of the text name the file and line, files that are none are
// refused without reading, and a failed write gives the system's reason;
// each is the user's error, and no archive is left half written.
TEST_F(HostDagTest, TextFaultsAndWriteFailuresAreUserErrors)
{
    std::ofstream("leaf_child.txt") << "AIOT|HIO|RISE 1\nAIOT|HIO|RISE|FAST 2\n";
    std::ofstream("links.txt") << "AIOT|HIO|RISE 1\nAIOT|VIO &AIOT|HIO\nAIOT|HIO &AIOT|VIO\n";
    std::ofstream("good.txt") << "\xEF\xBB\xBF" "AIOT|HIO|RISE 1\n";
    std::filesystem::create_directory("folder.txt");
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    std::filesystem::create_directory("vlg_taken.yzeb");
    const std::string long_name(300, 'n');
    struct CASE {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"dag", "leaf_child.txt", "x"}, "Line 2: ERROR - Unable to add branch 2.000000 in leaf_child.txt"},
        {{"dag", "links.txt", "x"}, "Line 3: ERROR - Unable to add link in links.txt"},
        {{"dag", "folder.txt", "x"}, "The micro-tnode file folder.txt is a folder"},
        {{"dag", "pipe.txt", "x"}, "The micro-tnode file pipe.txt is not a regular file"},
        {{"dag", "good.txt", long_name}, "Can't write vlg_" + long_name + ".yzeb: File name too long"},
        {{"dag", "good.txt", "taken"}, "Can't write vlg_taken.yzeb: it is a folder"},
    };
    for (const CASE& c : cases) {
        const HOST_DAG_RUN r = host_dag_run(c.args);
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << c.message;
        EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    }

    // A byte-order mark opens the file like any other.
    ASSERT_EQ(host_dag_run({"dag", "good.txt", "good"}).status, 0);
    const auto before = std::filesystem::file_size("vlg_good.yzeb");
    // A disk that takes no more than 16 bytes of a file: the write fails
    // with the reason, and the archive written before stays whole.
    std::ofstream("more.txt") << "AIOT|HIO|RISE 1\nAIOT|HIO|FALL 2\nAIOT|VIO|RISE 3\n";
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const HOST_DAG_RUN full = host_dag_run({"dag", "more.txt", "good"});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(full.status, HOST_EXIT_USER_ERROR);
    EXPECT_NE(full.messages.find("Can't write vlg_good.yzeb: File too large"), std::string::npos) << full.messages;
    EXPECT_EQ(std::filesystem::file_size("vlg_good.yzeb"), before);
    std::unique_ptr<ZEB_MICRO_TNODES_DAG> dag(zeb_read_dag_archive("vlg_good"));
    ASSERT_NE(dag, nullptr);
    EXPECT_FALSE(dag->get_root()->data_exists(2, ZEB_MICRO_TNODES_VIO, ZEB_MICRO_TNODES_RISE));
    // Nothing but what the test made and the one archive.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
