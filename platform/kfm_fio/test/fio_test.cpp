/*
 * Tests path handling, directory and file operations, atomic replacement of files, input checks
 * and extension lookup. Tests that touch files run in a fresh folder that is also the working
 * directory, so relative names such as data.txt land there and leftovers can be counted. The
 * atomic writer is tried by plain saves and refusals, by child processes killed at chosen steps,
 * and by two processes saving the same name at once. Helpers read modes, file kinds and hidden
 * temporaries straight from the system, which keeps these checks independent of the code under
 * test.
 */
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_extension_type_info.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_fio/fio_path.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A fresh folder that is the working directory while the fixture lives.
class FioTempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before the folder changes, because TearDown has to return here before it can
        // delete the test's folder.
        m_old = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "kfm_fio_XXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself, so the string holds the real
        // folder name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::current_path(m_dir);
    }
    void TearDown() override
    {
        // Stepping out comes first, otherwise the process would be left standing in a deleted
        // directory.
        fs::current_path(m_old);
        fs::remove_all(m_dir);
    }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file when this returns.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const std::string& path)
    {
        // A file that can't be opened reads as an empty string, the same as an empty file.
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_old;
    fs::path m_dir;
};

TEST(FioPath, Pieces)
{
    struct CASE {
        const char* text;
        const char* base;
        const char* extension;
        const char* no_extension;
    };
    const CASE cases[] = {
        {"out/top.fit.rpt", "top.fit", "rpt", "out/top.fit"},
        {"/abs/dir/netlist.kwf", "netlist", "kwf", "/abs/dir/netlist"},
        {"plain", "plain", "", "plain"},
        {"dir/", "", "", "dir/"},
        {".hidden", ".hidden", "", ".hidden"},
        {"dir.d/file", "file", "", "dir.d/file"},
        {"", "", "", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        FIO_PATH p(c.text);
        EXPECT_EQ(p.base(), c.base);
        EXPECT_EQ(p.extension(), c.extension);
        EXPECT_EQ(p.no_extension().str(), c.no_extension);
        EXPECT_EQ(static_cast<const std::string&>(p), c.text);
    }
}

TEST(FioPath, ReplacingBaseKeepsDirectoryAndExtension)
{
    struct CASE {
        const char* text;
        const char* name;
        const char* result;
    };
    // The last row has no extension to keep, so the dot in the new name stays part of the name:
    // rel/name with x.y gives rel/x.y.
    const CASE cases[] = {
        {"/lib/fam/vlg_fam.ddb", "vlg_other", "/lib/fam/vlg_other.ddb"},
        {"/lib/fam/", "vlg_lib", "/lib/fam/vlg_lib"},
        {"rel/name", "x.y", "rel/x.y"},
    };
    for (const CASE& c : cases) {
        FIO_PATH p(c.text);
        p.base(c.name);
        EXPECT_EQ(p.str(), c.result) << c.text;
    }
}

TEST_F(FioTempDir, FullPathAndBecomeAbsolute)
{
    // Asked from the system instead of taken from m_dir, since the temporary folder may be reached
    // through a link and the code under test sees the resolved name.
    const std::string cwd = fs::current_path().string();
    // None of these names exist. The dot is dropped and b cancels against the two dots after it,
    // which leaves a/c.txt below the working directory.
    EXPECT_EQ(FIO_PATH("a/./b/../c.txt").fullpath(), cwd + "/a/c.txt");
    EXPECT_EQ(FIO_PATH("/x//y/").fullpath(), "/x/y/");
    EXPECT_EQ(FIO_PATH().fullpath(), "");

    FIO_PATH rel("out/dir");
    // The empty literal converts to an empty FIO_PATH, which selects the working directory as the
    // base.
    rel.become_absolute("");
    EXPECT_EQ(rel.str(), cwd + "/out/dir");
    FIO_PATH below("sub");
    below.become_absolute("/base/root");
    EXPECT_EQ(below.str(), "/base/root/sub");
    FIO_PATH abs("/stays");
    abs.become_absolute("/base");
    EXPECT_EQ(abs.str(), "/stays");
}

TEST_F(FioTempDir, DirectoriesCreateAndRemove)
{
    // mkdir makes a single level and needs the parent, while create below makes the missing
    // parents too.
    EXPECT_FALSE(FIO_FILE_SYSTEM::mkdir("a/b")) << "parent missing";
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir("a"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir("a")) << "already there";
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir("a/b"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::create("deep/er/still"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists("deep/er/still"));

    write("a/b/file.txt", "x");
    EXPECT_FALSE(FIO_FILE_SYSTEM::create("a/b/file.txt")) << "a file is not a directory";
    // The refusal must not have deleted part of the tree, hence the look at the inner file right
    // after it.
    EXPECT_FALSE(FIO_FILE_SYSTEM::remove_if_exists("a")) << "not empty";
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists("a/b/file.txt"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_recursively("a"));
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists("a"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_recursively("a")) << "nothing left is success";
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(""));
}

TEST_F(FioTempDir, FilesOpenTouchStatusRemove)
{
    FILE* f = FIO_FILE_SYSTEM::fopen("data.txt", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("hello\n", f);
    std::fclose(f);
    f = FIO_FILE_SYSTEM::fopen("data.txt", "a");
    ASSERT_NE(f, nullptr);
    std::fputs("more\n", f);
    std::fclose(f);
    EXPECT_EQ(read("data.txt"), "hello\nmore\n");

    // The mode w+k starts like a valid one that empties the file. The size check further down
    // would notice if a refused mode had truncated data.txt.
    for (const char* bad : {"", "q", "rz", "w+k"}) EXPECT_EQ(FIO_FILE_SYSTEM::fopen("data.txt", bad), nullptr) << bad;
    EXPECT_EQ(FIO_FILE_SYSTEM::fopen("data.txt", nullptr), nullptr);
    EXPECT_EQ(FIO_FILE_SYSTEM::fopen("missing/data.txt", "w"), nullptr);

    FIO_STATUS st;
    ASSERT_TRUE(FIO_FILE_SYSTEM::status("data.txt", st));
    EXPECT_TRUE(st.is_regular_file);
    // "hello\n" is 6 bytes and "more\n" is 5, so the append makes 11.
    EXPECT_EQ(st.size, 11u);
    EXPECT_GT(st.modification_time, 0);
    EXPECT_FALSE(FIO_FILE_SYSTEM::status("missing.txt", st));

    // Touch keeps content and moves the time forward.
    fs::last_write_time("data.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    FIO_FILE_SYSTEM::status("data.txt", st);
    const std::time_t old_time = st.modification_time;
    EXPECT_TRUE(FIO_FILE_SYSTEM::touch("data.txt"));
    FIO_FILE_SYSTEM::status("data.txt", st);
    // The file was set back 48 hours, so a touch moves it by about 172800 seconds. Asking for more
    // than 3600 leaves wide room for clock differences.
    EXPECT_GT(st.modification_time, old_time + 3600);
    EXPECT_EQ(read("data.txt"), "hello\nmore\n");

    EXPECT_TRUE(FIO_FILE_SYSTEM::touch("new.bin"));
    ASSERT_TRUE(FIO_FILE_SYSTEM::status("new.bin", st));
    EXPECT_EQ(st.size, 0u);
    EXPECT_FALSE(FIO_FILE_SYSTEM::touch("missing/new.bin"));

    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_if_exists("data.txt"));
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists("data.txt"));
    // The second removal finds nothing and still succeeds, because the wanted state is already
    // there.
    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_if_exists("data.txt"));
}

namespace {
mode_t fio_test_mode(const std::string& path)
{
    // stat follows links, so for a link this is the mode of its target. A missing file gives 0,
    // which no expected mode of a written file equals.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
std::size_t fio_test_entries(const fs::path& dir)
{
    // The iterator leaves out the dot and dot-dot entries but includes hidden files, so a
    // forgotten temporary raises the count.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
} // namespace

TEST_F(FioTempDir, AtomicWritesReplaceWholeOrNotAtAll)
{
    // The mask belongs to the whole process. It is fixed here so that new files have a known mode,
    // 0666 without 022 giving 0644, and put back at the end.
    const mode_t old_mask = ::umask(022);
    std::string error;
    ASSERT_TRUE(fio_write_file_atomically("new.txt", "fresh\n", &error)) << error;
    EXPECT_EQ(read("new.txt"), "fresh\n");
    EXPECT_EQ(fio_test_mode("new.txt"), 0644u);

    // The user's permissions stay with the file.
    write("kept.txt", "old");
    ::chmod("kept.txt", 0640);
    {
        FIO_ATOMIC_FILE file("kept.txt");
        ASSERT_TRUE(file.open());
        file.stream() << "new " << 42;
        // Until the commit the old content is all there is.
        EXPECT_EQ(read("kept.txt"), "old");
        ASSERT_TRUE(file.commit()) << file.error();
        EXPECT_EQ(file.reason(), "");
    }
    EXPECT_EQ(read("kept.txt"), "new 42");
    EXPECT_EQ(fio_test_mode("kept.txt"), 0640u);

    // A file never committed leaves the target as it was and nothing else.
    {
        FIO_ATOMIC_FILE file("kept.txt");
        ASSERT_TRUE(file.open());
        // The bytes have been handed over but commit is not called, so leaving the block has to
        // discard them.
        file.write("half");
    }
    EXPECT_EQ(read("kept.txt"), "new 42");
    // The two entries are new.txt and kept.txt; a third would be a temporary left behind.
    EXPECT_EQ(fio_test_entries(m_dir), 2u);

    // A stream writer: what it puts is the file; one that throws leaves the
    // old file, and one refused the name is never called.
    ASSERT_TRUE(fio_write_stream_atomically("kept.txt", [](std::ostream& out) { out << "streamed"; }, &error))
        << error;
    EXPECT_EQ(read("kept.txt"), "streamed");
    EXPECT_THROW(fio_write_stream_atomically(
                     "kept.txt",
                     [](std::ostream& out) {
                         // Output has already gone into the stream when the exception starts, so
                         // the test covers a half-written temporary and not just an untouched one.
                         out << "half";
                         throw std::runtime_error("stopped");
                     },
                     &error),
                 std::runtime_error);
    EXPECT_EQ(read("kept.txt"), "streamed");
    EXPECT_EQ(fio_test_entries(m_dir), 2u);
    bool called = false;
    // The dot names the working directory. The refusal has to come before the callback, so that a
    // caller does no work for a name that can't be written.
    EXPECT_FALSE(fio_write_stream_atomically(".", [&called](std::ostream&) { called = true; }, &error));
    EXPECT_FALSE(called);
    EXPECT_EQ(error, "Can't write .: it is a folder");

    // Failures say why and leave nothing behind.
    fs::create_directory("folder");
    struct CASE {
        const char* path;
        const char* error;
    } cases[] = {{"missing/a.txt", "Can't write missing/a.txt: No such file or directory"},
                 {"folder", "Can't write folder: it is a folder"},
                 {"", "Can't write : no file name"}};
    for (const CASE& c : cases) {
        EXPECT_FALSE(fio_write_file_atomically(c.path, "x", &error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    // Root passes permission checks, so the refusal can be seen only by an ordinary user. Mode
    // 0500 allows listing the folder but not adding a file.
    if (::geteuid() != 0) {
        ::chmod("folder", 0500);
        EXPECT_FALSE(fio_write_file_atomically("folder/a.txt", "x", &error));
        EXPECT_EQ(error, "Can't write folder/a.txt: Permission denied");
        ::chmod("folder", 0700);
    }
    // new.txt, kept.txt and folder make three, so none of the failed writes left an entry.
    EXPECT_EQ(fio_test_entries(m_dir), 3u);
    EXPECT_EQ(fio_test_entries(m_dir / "folder"), 0u);
    ::umask(old_mask);
}

namespace {
// What kind of thing is at PATH itself (links not followed), 0 when nothing.
mode_t fio_test_kind(const std::string& path)
{
    struct stat st {};
    // lstat looks at the link itself, so a dangling link yields S_IFLNK here instead of 0.
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}
// The writer's temporaries in DIR: its hidden files.
std::vector<std::string> fio_test_temporaries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".", 0) == 0) names.push_back(entry.path().filename().string());
    return names;
}
// FN's answer as a user without privileges: in a child process that drops
// root's, which would otherwise pass every permission check.
std::string fio_test_unprivileged(std::string (*fn)())
{
    // A user who is not root already gets honest permission checks, so no child is needed.
    if (::geteuid() != 0) return fn();
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        // The group is dropped first, because after setuid the process would no longer have the
        // right to change it.
        const std::string answer = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? fn() : "can't drop privileges";
        const ssize_t n = ::write(pipe_fds[1], answer.data(), answer.size());
        ::_exit(n == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char bytes[256];
    // Reading ends once no write end of the pipe is open. That is why the parent closed its own
    // copy first; with it open, this loop would wait forever.
    for (ssize_t n; (n = ::read(pipe_fds[0], bytes, sizeof bytes)) > 0;) answer.append(bytes, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}
} // namespace

// Only a regular file is replaced; a link is written through to the regular
// file it leads to, which keeps its mode, and everything else is refused
// with its reason and left as it was.
TEST_F(FioTempDir, AtomicWriterReplacesOnlyRegularFiles)
{
    const mode_t old_mask = ::umask(022);
    write("secret", "old");
    ::chmod("secret", 0600);
    write("shared", "old");
    ::chmod("shared", 0664);
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "socket");
    // Binding creates the socket's entry in the working directory, which gives the table a socket
    // to refuse.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("secret", "to_secret");
    // An absolute link to a relative one, so the writer has to follow two hops, chain to to_secret
    // to secret, and resolve both forms.
    fs::create_symlink(m_dir / "to_secret", "chain");
    fs::create_symlink("shared", "sub_link");
    fs::create_symlink("nowhere", "dangling");
    // The two links point at each other, so following either one never reaches a file.
    fs::create_symlink("loop_b", "loop_a");
    fs::create_symlink("loop_a", "loop_b");
    fs::create_symlink("/dev/null", "to_null");
    fs::create_symlink("pipe", "to_pipe");
    fs::create_symlink("folder", "to_folder");
    struct CASE {
        const char* name;
        const char* reason;     // empty: written
        const char* written_to; // the file that gets the bytes
        mode_t mode;            // its mode afterwards
    } cases[] = {
        {"secret", "", "secret", 0600},
        {"to_secret", "", "secret", 0600},
        {"chain", "", "secret", 0600},
        {"sub_link", "", "shared", 0664},
        {"fresh", "", "fresh", 0644},
        {"folder", "it is a folder", nullptr, 0},
        {"pipe", "it is not a regular file", nullptr, 0},
        {"socket", "it is not a regular file", nullptr, 0},
        {"dangling", "it is a symbolic link to a missing file", nullptr, 0},
        {"loop_a", "Too many levels of symbolic links", nullptr, 0},
        {"to_null", "it is not a regular file", nullptr, 0},
        {"to_pipe", "it is not a regular file", nullptr, 0},
        {"to_folder", "it is a folder", nullptr, 0},
        {"secret/below", "Not a directory", nullptr, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the write, so that the check afterwards can tell a link that stayed a link
        // from one replaced by a regular file.
        const mode_t kind = fio_test_kind(c.name);
        // The advance check and the write must give the same reason, the write putting the path in
        // front of it.
        EXPECT_EQ(fio_not_a_file_to_write(c.name), c.reason);
        std::string error;
        // The bytes carry the row's own name. Three rows end up in secret, and with equal bytes a
        // later row could pass on what an earlier one wrote.
        const std::string bytes = std::string("new ") + c.name;
        const bool written = fio_write_file_atomically(c.name, bytes, &error);
        EXPECT_EQ(written, c.written_to != nullptr);
        // Only a name where nothing stood may change kind, from 0 to a regular file. For to_secret
        // the expected kind is still a link even though the write succeeded.
        EXPECT_EQ(fio_test_kind(c.name), written && kind == 0 ? S_IFREG : kind) << "what stood at the name stays";
        if (c.written_to != nullptr) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(read(c.written_to), bytes);
            EXPECT_EQ(fio_test_mode(c.written_to), c.mode);
        } else {
            EXPECT_EQ(error, std::string("Can't write ") + c.name + ": " + c.reason);
        }
    }
    struct stat null_device {};
    // Run as root, a writer that renamed over the target could turn the device into an ordinary
    // file, so the device itself is looked at again.
    ASSERT_EQ(::stat("/dev/null", &null_device), 0);
    EXPECT_TRUE(S_ISCHR(null_device.st_mode));
    EXPECT_FALSE(fs::exists("nowhere")) << "a dangling link makes no file";

    // A folder the user can't write to says so; the check before the write
    // leaves permissions to the write.
    fs::create_directory("read_only");
    ::chmod(m_dir.c_str(), 0755);
    ::chmod("read_only", 0555);
    // The lambda captures nothing, which lets it convert to the plain function pointer the helper
    // takes. The expected text begins with the bar because the advance check answers with an empty
    // string. The 0755 on the test folder lets the other user reach read_only at all, as mkdtemp
    // makes folders private to their owner.
    EXPECT_EQ(fio_test_unprivileged([] {
                  std::string error;
                  return fio_not_a_file_to_write("read_only/new.txt") + "|" +
                         (fio_write_file_atomically("read_only/new.txt", "x", &error) ? "written" : error);
              }),
              "|Can't write read_only/new.txt: Permission denied");
    EXPECT_TRUE(fs::is_empty("read_only"));
    EXPECT_EQ(fio_test_temporaries(m_dir), std::vector<std::string>());
    ::close(sock);
    ::umask(old_mask);
}

namespace {
// The hook is a plain function that gets only a string, so its count and the step to die at are
// kept in globals. A forked child changes its own copies and leaves the parent's alone.
int s_fio_test_steps = 0;
int s_fio_test_kill_at = 0;
void fio_test_count_step(const char*) { ++s_fio_test_steps; }
void fio_test_kill_at_step(const char*)
{
    // SIGKILL can't be caught, so no destructor or exit handler gets to tidy up, just as in a real
    // crash.
    if (++s_fio_test_steps == s_fio_test_kill_at) ::raise(SIGKILL);
}
// A save of BYTES through the stream, in many writes.
bool fio_test_save(const std::string& path, const std::string& bytes)
{
    FIO_ATOMIC_FILE file(path);
    if (!file.open()) return false;
    // substr shortens the last piece by itself: 1000000 bytes go out as 244 pieces of 4096 and one
    // of 576.
    for (std::size_t at = 0; at < bytes.size(); at += 4096) file.stream() << bytes.substr(at, 4096);
    return file.commit();
}
} // namespace

// A save killed at any step leaves the old file or the new one, whole, and
// at most its temporary, no more readable than the target; the next save of
// the name removes that temporary.
TEST_F(FioTempDir, AtomicWriterKilledAtAnyStepLeavesOldOrNew)
{
    const mode_t old_mask = ::umask(022);
    const std::string old_bytes(300000, 'o');
    std::string new_bytes;
    // Counting lines differ from place to place, so a lost or swapped piece would show in the
    // comparison. The loop ends at exactly 1000000 bytes, against 300000 in the old file, so a
    // mixture of the two would show too.
    for (int i = 0; new_bytes.size() < 1000000; ++i) new_bytes += std::to_string(i) + "\n";
    write("big.bin", old_bytes);
    ::chmod("big.bin", 0600);

    // The steps of one save, counted.
    write("count.bin", old_bytes);
    // The count comes from a rehearsal on another file with the same old and new bytes, so its
    // step numbers also fit the saves of big.bin.
    s_fio_test_steps = 0;
    fio_atomic_file_set_step_hook(fio_test_count_step);
    ASSERT_TRUE(fio_test_save("count.bin", new_bytes));
    fio_atomic_file_set_step_hook(nullptr);
    fs::remove("count.bin");
    const int steps = s_fio_test_steps;
    // Enough steps to keep the chosen points apart. With 14 they are 1, 2, 4, 7, 9, 10, 11, 12, 13
    // and 14, ten different values, which the size check below confirms.
    ASSERT_GE(steps, 14);
    // The first and second, three among the writes, and the last five:
    // the last write, sync, close and rename.
    const std::set<int> kill_at = {1, 2, steps / 3, steps / 2, 2 * steps / 3, steps - 4, steps - 3, steps - 2, steps - 1, steps};
    ASSERT_EQ(kill_at.size(), 10u);
    for (const int at : kill_at) {
        SCOPED_TRACE("killed at step " + std::to_string(at) + " of " + std::to_string(steps));
        const pid_t child = ::fork();
        if (child == 0) {
            // The child starts with the parent's count from the rehearsal and must begin again at
            // zero, or the kill would come at the wrong step or not at all.
            s_fio_test_steps = 0;
            s_fio_test_kill_at = at;
            fio_atomic_file_set_step_hook(fio_test_kill_at_step);
            fio_test_save("big.bin", new_bytes);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that reached its normal exit would mean the step never came, and the checks
        // below would then prove nothing about a kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The last step is reported after the rename, so a kill there finds the new bytes and no
        // temporary. The other points lie before it and expect the old bytes with one temporary.
        EXPECT_EQ(read("big.bin"), at == steps ? new_bytes : old_bytes);
        EXPECT_EQ(fio_test_mode("big.bin"), 0600u);
        const std::vector<std::string> left = fio_test_temporaries(m_dir);
        EXPECT_EQ(left.size(), at == steps ? 0u : 1u);
        // Any bit outside the owner's read and write fails: 0600 leaves 0, while 0644 would leave
        // 0044.
        for (const std::string& name : left) EXPECT_EQ(fio_test_mode(name) & ~0600u, 0u) << name;
        // The next save puts the old bytes back and takes the dead
        // process's temporary away.
        ASSERT_TRUE(fio_test_save("big.bin", old_bytes));
        // Also sets up the next round, which again expects the old bytes in place and at most one
        // temporary of its own.
        EXPECT_EQ(fio_test_temporaries(m_dir), std::vector<std::string>());
    }
    ::umask(old_mask);
}

// The temporary of a writer that is still at work stays: its process is
// alive, or (a process gone whose file someone still holds) its lock is
// held. Files that only look alike stay too.
TEST_F(FioTempDir, AtomicWriterLeavesLiveTemporaries)
{
    // Two pipes fix the order of events: the child reports on ready that its temporary is written,
    // the parent then saves the same name, and go lets the child commit.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        FIO_ATOMIC_FILE file("shared.txt");
        char byte = 0;
        // The chain stops at the first step that fails, and the exit code carries the result to
        // the parent. The read blocks with the temporary still open, which is the state the parent
        // wants to meet.
        const bool ok = file.open() && file.write("from the child") && ::write(ready[1], "r", 1) == 1 &&
                        ::read(go[0], &byte, 1) == 1 && file.commit();
        ::_exit(ok ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    std::string error;
    const bool saved = fio_write_file_atomically("shared.txt", "from the parent", &error);
    // Counted before the child is released, because its commit renames the temporary away.
    const std::size_t temporaries = fio_test_temporaries(m_dir).size();
    // The child is released and reaped before the saved results are checked, so that a failed
    // check does not leave it waiting on the pipe.
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(saved) << error;
    EXPECT_EQ(temporaries, 1u) << "the child's temporary stays";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child commits last, so its bytes replace the parent's.
    EXPECT_EQ(read("shared.txt"), "from the child");
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

    // A process that is gone.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    // Once waited for, the process number no longer belongs to this child, so a temporary named
    // after it counts as left by a dead writer.
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    // Built in the shape of the writer's own names: for process 4711 it is
    // .shared.txt.tmp4711.0.0.0.
    const std::string held = ".shared.txt.tmp" + std::to_string(gone) + ".0.0.0";
    // The first has a letter where the process number should start, the second belongs to another
    // target. Neither may be removed by a save of shared.txt.
    const std::string unlike[] = {".shared.txt.tmpx" + std::to_string(gone), ".other.txt.tmp" + std::to_string(gone) + ".0"};
    write(held, "held");
    for (const std::string& name : unlike) write(name, "unlike");
    const int held_fd = ::open(held.c_str(), O_RDONLY);
    // The lock stands for someone still holding the dead process's file. It goes with the
    // descriptor, so closing held_fd is what frees the file for removal.
    ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);
    ASSERT_TRUE(fio_write_file_atomically("shared.txt", "again", &error)) << error;
    EXPECT_TRUE(fs::exists(held));
    ::close(held_fd);
    // The same file and the same dead process, but now without the lock, so this save clears it
    // away.
    ASSERT_TRUE(fio_write_file_atomically("shared.txt", "and again", &error)) << error;
    EXPECT_FALSE(fs::exists(held));
    for (const std::string& name : unlike) EXPECT_TRUE(fs::exists(name)) << name;
}

TEST_F(FioTempDir, OnlyRegularFilesAreInputFiles)
{
    write("plain.txt", "");
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_symlink("plain.txt", "link");
    EXPECT_EQ(fio_not_a_regular_file("plain.txt"), "");
    // The check follows links, so a link to a regular file is as good as the file.
    EXPECT_EQ(fio_not_a_regular_file("link"), "");
    EXPECT_EQ(fio_not_a_regular_file("folder"), "is a folder");
    EXPECT_EQ(fio_not_a_regular_file("pipe"), "is not a regular file");
    // A missing file draws no complaint here; the check speaks only about things that exist and
    // are of the wrong kind.
    EXPECT_EQ(fio_not_a_regular_file("missing"), "");
    EXPECT_EQ(fio_not_a_regular_file(""), "");
}

TEST(FioExtension, KnownKindsAndUnknownIsInternalError)
{
    EXPECT_STREQ(fio_get_extension_string(152), ".kwf");
    EXPECT_STREQ(FIO_EXTENSION_TYPE_INFO::get_extension_string(84), ".vdb");
    EXPECT_STREQ(FIO_EXTENSION_TYPE_INFO::get_extension_string(92), ".prb");
    // An unknown code throws instead of returning an empty string, so a wrong number can't quietly
    // become a file name without extension.
    EXPECT_THROW(fio_get_extension_string(5), MSG_INTERNAL_ERROR_EXCEPTION);
}
