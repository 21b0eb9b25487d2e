// Where a command's output goes: "veltrim snapshot --save", "veltrim dag"
// and "veltrim lookahead --write" replace only a regular file, write through
// a symbolic link to one (which keeps its mode) and refuse anything else
// without touching it.
#include "host/host_app.h"
#include "host_run_support.h"

#include "h/veltrim_source_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs three file-writing commands against five things that can stand at their output name: a
// pipe, a link to a device, a dangling link, a folder and a link to a regular file. One table says
// how to call each command and what it answers on refusal, the other how to set the name up and
// which reason to expect. All runs share the fixture's folder as current directory, so the names
// are relative. The snapshot source has to be written first, because one command loads it.
std::string host_output_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses lstat so that a link reports itself and not its target; 0 means nothing stands at the name.
mode_t host_output_kind(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A command that writes one file: the file it writes for a base name, how
// it is asked to, and the start of its message when it can't.
struct HOST_OUTPUT_COMMAND {
    const char* name;
    void (*register_command)(HOST_APP&);
    // Base "pipe" gives pipe.json, vlg_pipe.yzeb or pipe.bin, so the commands never meet at one
    // name in the shared folder.
    std::string (*file)(const std::string& base);
    std::vector<std::string> (*args)(const std::string& base);
    // Ends in ": " so that a case's reason can be appended as it is.
    std::string (*cannot)(const std::string& file);
};

const std::string s_micro_tnodes = veltrim_source_dir() + "/platform/data/micro_tnodes/";

// dag is given the bare base and forms the vlg_ name itself; the other two are given the finished
// file name.
const HOST_OUTPUT_COMMAND s_commands[] = {
    {"snapshot --save", host_register_snapshot_command, [](const std::string& base) { return base + ".json"; },
     [](const std::string& base) -> std::vector<std::string> {
         return {"snapshot", "source.json", "--save", base + ".json"};
     },
     [](const std::string& file) { return "Can't write snapshot file " + file + ": "; }},
    {"dag", host_register_dag_command, [](const std::string& base) { return "vlg_" + base + ".yzeb"; },
     [](const std::string& base) -> std::vector<std::string> {
         return {"dag", s_micro_tnodes + "example_delays.txt", base};
     },
     [](const std::string& file) { return "Can't write " + file + ": "; }},
    {"lookahead --write", host_register_lookahead_command, [](const std::string& base) { return base + ".bin"; },
     [](const std::string& base) -> std::vector<std::string> {
         return {"lookahead", "--part", "KVS10", "--write", base + ".bin"};
     },
     [](const std::string& file) { return "Can't write the stored lookahead " + file + ": "; }},
};

} // namespace

using HostOutputTest = HostFolderTest;

TEST_F(HostOutputTest, CommandsReplaceOnlyRegularFilesAndWriteThroughLinks)
{
    const HOST_RUN source = host_run_with(
        host_register_snapshot_command,
        {"snapshot", "--design", veltrim_source_dir() + "/platform/data/designs/counter.json", "--part", "KVS10",
         "source.json"});
    ASSERT_EQ(source.status, 0) << source.messages;
    struct CASE {
        const char* base;
        void (*make)(const std::string& file);
        const char* reason; // empty: written through the link to kept_FILE
    } cases[] = {
        {"pipe", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "it is not a regular file"},
        {"null", [](const std::string& file) { fs::create_symlink("/dev/null", file); }, "it is not a regular file"},
        {"dangling", [](const std::string& file) { fs::create_symlink("missing", file); },
         "it is a symbolic link to a missing file"},
        {"folder", [](const std::string& file) { fs::create_directory(file); }, "it is a folder"},
        {"linked",
         [](const std::string& file) {
             std::ofstream("kept_" + file) << "old";
             ::chmod(("kept_" + file).c_str(), 0600);
             // The link's target is relative and resolves in the link's own folder, here the
             // current one.
             fs::create_symlink("kept_" + file, file);
         },
         ""},
    };
    for (const HOST_OUTPUT_COMMAND& command : s_commands) {
        for (const CASE& c : cases) {
            const std::string file = command.file(c.base);
            SCOPED_TRACE(std::string(command.name) + " to " + file);
            c.make(file);
            // Taken before the run: a link replaced by a regular file would change from S_IFLNK to
            // S_IFREG.
            const mode_t kind = host_output_kind(file);
            const HOST_RUN r = host_run_with(command.register_command, command.args(c.base));
            EXPECT_EQ(host_output_kind(file), kind) << "what stood at the name stays";
            if (*c.reason != '\0') {
                EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << r.messages;
                // For dag on "folder" this looks for "Can't write vlg_folder.yzeb: it is a
                // folder".
                EXPECT_NE(r.messages.find(command.cannot(file) + c.reason), std::string::npos) << r.messages;
                continue;
            }
            ASSERT_EQ(r.status, 0) << r.messages;
            const std::string written = host_output_read("kept_" + file);
            // Rules out a target left alone; the next check rules out one only truncated.
            EXPECT_NE(written, "old");
            EXPECT_FALSE(written.empty());
            struct stat st {};
            ASSERT_EQ(::stat(("kept_" + file).c_str(), &st), 0);
            // The mask drops the file type bits and keeps the permission bits.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }
    EXPECT_EQ(host_output_read("kept_linked.json"), host_output_read("source.json"));
    // The dangling links of all commands point here, so writing through one would have created it.
    EXPECT_FALSE(fs::exists("missing"));
    struct stat null_device {};
    ASSERT_EQ(::stat("/dev/null", &null_device), 0);
    EXPECT_TRUE(S_ISCHR(null_device.st_mode));
    // No temporary file may remain, whether a run was refused or succeeded.
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
