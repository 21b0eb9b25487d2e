#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_extension_type_info.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_fio/fio_path.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A fresh folder that is the working directory while the fixture lives.
class FioTempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "kfm_fio_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::current_path(m_dir);
    }
    void TearDown() override
    {
        fs::current_path(m_old);
        fs::remove_all(m_dir);
    }
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const std::string& path)
    {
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
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(FIO_PATH("a/./b/../c.txt").fullpath(), cwd + "/a/c.txt");
    EXPECT_EQ(FIO_PATH("/x//y/").fullpath(), "/x/y/");
    EXPECT_EQ(FIO_PATH().fullpath(), "");

    FIO_PATH rel("out/dir");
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
    EXPECT_FALSE(FIO_FILE_SYSTEM::mkdir("a/b")) << "parent missing";
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir("a"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir("a")) << "already there";
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir("a/b"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::create("deep/er/still"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists("deep/er/still"));

    write("a/b/file.txt", "x");
    EXPECT_FALSE(FIO_FILE_SYSTEM::create("a/b/file.txt")) << "a file is not a directory";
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

    for (const char* bad : {"", "q", "rz", "w+k"}) EXPECT_EQ(FIO_FILE_SYSTEM::fopen("data.txt", bad), nullptr) << bad;
    EXPECT_EQ(FIO_FILE_SYSTEM::fopen("data.txt", nullptr), nullptr);
    EXPECT_EQ(FIO_FILE_SYSTEM::fopen("missing/data.txt", "w"), nullptr);

    FIO_STATUS st;
    ASSERT_TRUE(FIO_FILE_SYSTEM::status("data.txt", st));
    EXPECT_TRUE(st.is_regular_file);
    EXPECT_EQ(st.size, 11u);
    EXPECT_GT(st.modification_time, 0);
    EXPECT_FALSE(FIO_FILE_SYSTEM::status("missing.txt", st));

    // Touch keeps content and moves the time forward.
    fs::last_write_time("data.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    FIO_FILE_SYSTEM::status("data.txt", st);
    const std::time_t old_time = st.modification_time;
    EXPECT_TRUE(FIO_FILE_SYSTEM::touch("data.txt"));
    FIO_FILE_SYSTEM::status("data.txt", st);
    EXPECT_GT(st.modification_time, old_time + 3600);
    EXPECT_EQ(read("data.txt"), "hello\nmore\n");

    EXPECT_TRUE(FIO_FILE_SYSTEM::touch("new.bin"));
    ASSERT_TRUE(FIO_FILE_SYSTEM::status("new.bin", st));
    EXPECT_EQ(st.size, 0u);
    EXPECT_FALSE(FIO_FILE_SYSTEM::touch("missing/new.bin"));

    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_if_exists("data.txt"));
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists("data.txt"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_if_exists("data.txt"));
}

namespace {
mode_t fio_test_mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
std::size_t fio_test_entries(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
} // namespace

TEST_F(FioTempDir, AtomicWritesReplaceWholeOrNotAtAll)
{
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
        file.write("half");
    }
    EXPECT_EQ(read("kept.txt"), "new 42");
    EXPECT_EQ(fio_test_entries(m_dir), 2u);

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
    if (::geteuid() != 0) {
        ::chmod("folder", 0500);
        EXPECT_FALSE(fio_write_file_atomically("folder/a.txt", "x", &error));
        EXPECT_EQ(error, "Can't write folder/a.txt: Permission denied");
        ::chmod("folder", 0700);
    }
    EXPECT_EQ(fio_test_entries(m_dir), 3u);
    EXPECT_EQ(fio_test_entries(m_dir / "folder"), 0u);
    ::umask(old_mask);
}

TEST_F(FioTempDir, OnlyRegularFilesAreInputFiles)
{
    write("plain.txt", "");
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_symlink("plain.txt", "link");
    EXPECT_EQ(fio_not_a_regular_file("plain.txt"), "");
    EXPECT_EQ(fio_not_a_regular_file("link"), "");
    EXPECT_EQ(fio_not_a_regular_file("folder"), "is a folder");
    EXPECT_EQ(fio_not_a_regular_file("pipe"), "is not a regular file");
    EXPECT_EQ(fio_not_a_regular_file("missing"), "");
    EXPECT_EQ(fio_not_a_regular_file(""), "");
}

TEST(FioExtension, KnownKindsAndUnknownIsInternalError)
{
    EXPECT_STREQ(fio_get_extension_string(152), ".kwf");
    EXPECT_STREQ(FIO_EXTENSION_TYPE_INFO::get_extension_string(84), ".vdb");
    EXPECT_STREQ(FIO_EXTENSION_TYPE_INFO::get_extension_string(92), ".prb");
    EXPECT_THROW(fio_get_extension_string(5), MSG_INTERNAL_ERROR_EXCEPTION);
}
