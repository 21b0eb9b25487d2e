/*
 * Checks segment storage from both ends: through the archive's own write and read calls, and
 * through the raw bytes, links and permission bits of the files they leave. The tests build
 * archives on one path inside the fixture's folder, so what a later archive object reads back must
 * have come from disk. Damage tests write a good segment, alter its bytes behind the archive's
 * back and expect the read to throw with a telling message. The last two tests look at how a write
 * treats what already stands at the segment's name.
 */
#include "db_yem/yem_archive.h"

#include "kfm_msg/msg_sink.h"
#include "yem_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>

class YemArchiveTest : public YemFolderTest {
protected:
    // Makes a new object on each call. A test that calls it twice, once to write and once to read,
    // therefore shares nothing but the files.
    YEM_ARCHIVE archive() const { return YEM_ARCHIVE((m_folder / "cache").string()); }

    // A file that can't be opened gives an empty vector rather than an error, so a missing file
    // shows up as a failed comparison.
    std::vector<unsigned char> file_bytes(const std::string& file) const
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole content. Opening follows a symbolic link, so use it on a link's target
    // before the link is made, or the wrong file may be meant.
    void set_file_bytes(const std::string& file, const std::vector<unsigned char>& bytes) const
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

namespace {

// 5000 bytes that repeat with period 13 (0, 7, 1, 8, 2, ...), so LZMA has much to gain; the round
// trip test relies on that for its size limit.
std::vector<unsigned char> sample()
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<unsigned char>((i * 7) % 13));
    return bytes;
}

} // namespace

TEST_F(YemArchiveTest, SegmentsRoundTripPlainAndCompressed)
{
    const YEM_ARCHIVE a = archive();
    // An empty first part adds no dot of its own: one dot before the name here, two parts with a
    // dot each in the next line.
    EXPECT_EQ(YEM_BASE_SEGMENT::filename(a, "", "900mv_tt_85c_slow"), a.get_path() + ".900mv_tt_85c_slow");
    EXPECT_EQ(YEM_BASE_SEGMENT::filename(a, "dag", "zeb"), a.get_path() + ".dag.zeb");
    a.write_segment("", "plain", sample(), -1, CLW_COMPRESSION_NONE);
    a.write_segment("", "lzma", sample(), 6, CLW_COMPRESSION_LZMA);
    a.write_segment("", "empty", {}, 6, CLW_COMPRESSION_LZMA);
    EXPECT_EQ(a.read_segment("", "plain"), sample());
    EXPECT_EQ(a.read_segment("", "lzma"), sample());
    EXPECT_TRUE(a.read_segment("", "empty").empty());
    EXPECT_LT(std::filesystem::file_size(YEM_BASE_SEGMENT::filename(a, "", "lzma")), 1000u);
    EXPECT_FALSE(std::filesystem::exists(YEM_BASE_SEGMENT::filename(a, "", "lzma") + ".tmp"));
    EXPECT_TRUE(a.close());
    // 1 is neither of the two compression types used here; writing must refuse it instead of
    // storing a segment that can't be read back.
    EXPECT_THROW(a.write_segment("", "x", sample(), 0, static_cast<CLW_COMPRESSION_TYPE>(1)), YEM_DATABASE_EXCEPTION);
}

TEST_F(YemArchiveTest, DamagedSegmentsYieldNothing)
{
    const YEM_ARCHIVE a = archive();
    // Each damage works on the whole file, header included, and the message need only occur
    // somewhere in the exception's text. Lengths are stored low byte first: the plain length 5000
    // is 0x1388, so flipping bit 0 of b[20] turns 0x88 into 0x89 and claims 5001 bytes. A change
    // to the header layout moves these offsets, and the cases must move with it.
    struct CASE {
        const char* what;
        CLW_COMPRESSION_TYPE type;
        std::function<void(std::vector<unsigned char>&)> damage;
        const char* message;
    } cases[] = {
        {"truncated", CLW_COMPRESSION_NONE, [](auto& b) { b.resize(b.size() - 10); }, "Truncated archive"},
        {"header cut", CLW_COMPRESSION_NONE, [](auto& b) { b.resize(20); }, "Truncated archive"},
        {"bad magic", CLW_COMPRESSION_NONE, [](auto& b) { b[0] = 'X'; }, "Not an archive"},
        {"other version", CLW_COMPRESSION_NONE, [](auto& b) { b[4] = 9; }, "Unsupported archive version 9"},
        {"unknown compression", CLW_COMPRESSION_NONE, [](auto& b) { b[8] = 5; }, "Unknown compression type 5"},
        {"huge stored length", CLW_COMPRESSION_NONE, [](auto& b) { b[19] = 0x7f; }, "Truncated archive"},
        {"huge plain length", CLW_COMPRESSION_LZMA, [](auto& b) { b[27] = 0x7f; }, "Archive too large"},
        {"plain length lies", CLW_COMPRESSION_NONE, [](auto& b) { b[20] ^= 1; }, "Damaged archive"},
        {"flipped byte", CLW_COMPRESSION_NONE, [](auto& b) { b[100] ^= 0x40; }, "Checksum mismatch"},
        {"bad checksum", CLW_COMPRESSION_LZMA, [](auto& b) { b[28] ^= 1; }, "Checksum mismatch"},
        {"damaged stream", CLW_COMPRESSION_LZMA, [](auto& b) { b[40] ^= 0xff; }, "Damaged compressed data"},
        {"short plain length", CLW_COMPRESSION_LZMA, [](auto& b) { b[20] ^= 1; }, "Damaged compressed data"},
        // Half a gigabyte claimed for a few kilobytes of stream: refused
        // without making room for what was claimed.
        {"plain length far too long", CLW_COMPRESSION_LZMA, [](auto& b) { b[23] = 0x20; }, "Damaged compressed data"},
    };
    const std::string file = YEM_BASE_SEGMENT::filename(a, "", "seg");
    for (const CASE& c : cases) {
        // Written afresh for each case, so damage from the case before doesn't add up.
        a.write_segment("", "seg", sample(), 6, c.type);
        std::vector<unsigned char> bytes = file_bytes(file);
        c.damage(bytes);
        set_file_bytes(file, bytes);
        try {
            a.read_segment("", "seg");
            // Reached only if the read returned. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << c.what << ": read";
        } catch (const YEM_DATABASE_EXCEPTION& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    try {
        a.read_segment("", "missing");
        ADD_FAILURE() << "missing file read";
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        // Must exist before report() is called, since it collects the lines that report() sends.
        MSG_CAPTURE capture;
        e.report();
        ASSERT_EQ(capture.debug_lines.size(), 1u);
        EXPECT_EQ(capture.debug_lines[0], "YEM: Can't open " + YEM_BASE_SEGMENT::filename(a, "", "missing"));
    }
}

// A symbolic link at the segment's name is written through: it stays, and
// the file it leads to gets the segment. A link at a name like a temporary
// file's is never followed.
TEST_F(YemArchiveTest, WritingGoesThroughALinkAtTheNameOnly)
{
    const std::filesystem::path target = m_folder / "target";
    const std::filesystem::path bystander = m_folder / "bystander";
    set_file_bytes(target.string(), {1, 2, 3});
    set_file_bytes(bystander.string(), {4, 5, 6});
    const std::string file = YEM_BASE_SEGMENT::filename(archive(), "", "krb");
    // A writer that used this fixed name for its temporary file and followed the link would
    // overwrite the bystander.
    std::filesystem::create_symlink(bystander, file + ".tmp");
    std::filesystem::create_symlink(target, file);

    archive().write_segment("", "krb", sample(), -1, CLW_COMPRESSION_NONE);

    EXPECT_EQ(file_bytes(bystander.string()), (std::vector<unsigned char>{4, 5, 6}));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(file_bytes(target.string()), file_bytes(file));
    EXPECT_EQ(archive().read_segment("", "krb"), sample());
    int leftovers = 0;
    // The segment's own name ends in ".krb" with no further dot, so it isn't counted; a temporary
    // file named after it with a suffix would be.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        leftovers += entry.path().filename().string().find(".krb.") != std::string::npos;
    EXPECT_EQ(leftovers, 1); // only the planted ".tmp" link
}

// A new segment gets the usual permissions (not the private ones of a
// temporary file), and a segment written again keeps the user's.
TEST_F(YemArchiveTest, SegmentsKeepTheUsersPermissions)
{
    // Fixes the mode a new file gets, whatever the caller's environment: 0666 without the bits of
    // 022 is 0644.
    const mode_t old_mask = ::umask(022);
    const std::string file = YEM_BASE_SEGMENT::filename(archive(), "", "krb");
    archive().write_segment("", "krb", sample(), -1, CLW_COMPRESSION_NONE);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::chmod(file.c_str(), 0640);
    // 0640 differs from the default 0644, so a rewrite that put a new file in place without
    // carrying the mode over would show.
    archive().write_segment("", "krb", {1, 2, 3}, 6, CLW_COMPRESSION_LZMA);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(archive().read_segment("", "krb"), (std::vector<unsigned char>{1, 2, 3}));
    ::umask(old_mask);
}
