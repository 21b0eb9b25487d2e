#pragma once
// Runs the program with a set of commands and keeps what it answered: exit
// status, output and the messages it posted, rendered.
#include "host/host_app.h"

#include "h/veltrim_source_dir.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

struct HOST_RUN {
    int status;
    std::string out;
    std::string messages;
};

inline HOST_RUN host_run_with(void (*register_commands)(HOST_APP&), const std::vector<std::string>& args)
{
    MSG_CAPTURE capture;
    HOST_APP app;
    register_commands(app);
    std::ostringstream out;
    const int status = app.run(args, out);
    std::string messages;
    for (const MSG_RECORD& m : capture.messages) messages += msg_render(m);
    return {status, out.str(), messages};
}

// Runs in a fresh folder of its own that holds the file the micro-tnode
// example includes, so that the example reads from there and what a command
// writes stays there.
class HostFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "host_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        std::filesystem::current_path(m_folder);
        std::filesystem::copy_file(veltrim_source_dir() + "/platform/data/micro_tnodes/example_common.txt",
                                   "example_common.txt");
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};
