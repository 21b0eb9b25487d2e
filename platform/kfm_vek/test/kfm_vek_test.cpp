/*
 * Tests the small utilities one by one: prime bucket counts, tokenizer, enum holder, the two
 * digests and the compressed input stream. The digests are held against fixed results and against
 * themselves when fed in pieces. The stream tests write real files into a directory of their own,
 * which the fixture removes.
 */
#include "kfm_vek/vek_enum_base.h"
#include "kfm_vek/vek_md5.h"
#include "kfm_vek/vek_sha256.h"
#include "kfm_vek/vek_prime.h"
#include "kfm_vek/vek_tokenizer.h"
#include "kfm_vek/vek_zifstream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Plain trial division, kept separate from the tested code so that both cannot share an error. d *
// d stays within 32 bits for the sizes used here, about 75 million at most.
bool is_prime(unsigned int n)
{
    if (n < 2) return false;
    for (unsigned int d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

TEST(VekPrime, NextPrimeIsTheSmallestPrimeAtOrAbove)
{
    // The last two rows sit at the top of the range: 4294967291 is the largest 32-bit prime, so
    // 4294967295 has no prime above it to return and gets that one.
    struct CASE { unsigned int in, out; } cases[] = {
        {0, 2}, {2, 2}, {3, 3}, {4, 5}, {60, 61}, {61, 61}, {62, 67}, {1000, 1009},
        {4294967290u, 4294967291u}, {4294967295u, 4294967291u},
    };
    for (const CASE& c : cases) EXPECT_EQ(vek_hash_lite_get_next_prime(c.in), c.out) << c.in;
}

TEST(VekPrime, GrowthStepsAddAboutHalfAndArePrime)
{
    for (unsigned int n : {61u, 97u, 1009u, 100003u, 50000017u}) {
        for (unsigned int grown : {vek_hash_lite_50_percent_increase_size(n), vek_hash_50_percent_increase_size(n)}) {
            EXPECT_TRUE(is_prime(grown)) << n;
            // The bounds are one and a half times n and a margin of a tenth of n plus 10 for the
            // gap to the next prime. For 61 that is 91 up to, but not including, 107.
            EXPECT_GE(grown, n + n / 2) << n;
            EXPECT_LT(grown, n + n / 2 + n / 10 + 10) << n;
        }
    }
    // 61 + 30 is 91, which is 7 * 13; the next prime after it is 97.
    EXPECT_EQ(vek_hash_lite_50_percent_increase_size(61), 97u);
}

TEST(VekTokenizer, RunsOfDelimitersGiveNoEmptyTokens)
{
    // The double quote is a delimiter like the others and does not group, so the quoted "a b"
    // below yields two tokens.
    VEK_TOKENIZER tokenizer(" \t\n\"");
    struct CASE { const char* text; std::vector<std::string> tokens; } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"AIOT|HIO|RISE 1.5e-11", {"AIOT|HIO|RISE", "1.5e-11"}},
        {"\"a b\"  c\t\td\n", {"a", "b", "c", "d"}},
        {"#comment", {"#comment"}},
    };
    for (const CASE& c : cases) EXPECT_EQ(tokenizer.tokenize(c.text), c.tokens) << c.text;
    EXPECT_EQ(VEK_TOKENIZER("|").tokenize("A||B|"), (std::vector<std::string>{"A", "B"}));
}

TEST(VekEnumBase, HoldsAndComparesTheValue)
{
    VEK_ENUM_BASE holder;
    EXPECT_TRUE(holder == 0);
    holder.set_value(-7);
    EXPECT_EQ(holder.get_value(), -7);
    EXPECT_TRUE(holder == -7);
    // The class declares only operator==; the compiler derives != from it under the C++20 rules.
    EXPECT_TRUE(holder != 3);
}

TEST(VekMd5, KnownDigests)
{
    struct CASE { const char* text; const char* hex; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const CASE& c : cases) EXPECT_EQ(VEK_MD5(c.text).hex_digest(), c.hex) << c.text;
}

TEST(VekMd5, PiecewiseUpdatesMatchOneUpdateAndDigestLeavesStateOpen)
{
    VEK_MD5 md5;
    md5.update("The quick brown ");
    // Taken in mid-stream, the copy must have a state of its own: the later update of md5 may not
    // change its digest.
    VEK_MD5 copy = md5;
    EXPECT_EQ(md5.hex_digest(), VEK_MD5("The quick brown ").hex_digest());
    md5.update("fox jumps over the lazy dog");
    EXPECT_EQ(md5.hex_digest(), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(copy.hex_digest(), VEK_MD5("The quick brown ").hex_digest());
}

TEST(VekSha256, KnownDigestsRawAndLittleEndianWords)
{
    EXPECT_EQ(VEK_SHA256("").hex_digest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(VEK_SHA256("abc").hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Words go in least significant byte first.
    VEK_SHA256 words;
    for (std::uint32_t w : {5u, 9u, 2u, 3u}) words.update_le32(w);
    EXPECT_EQ(words.hex_digest(), "dac427ec941b6d8a839ee1bd50c7f358af327b43e908f49b5402cf78da94afbc");
    std::string raw;
    ASSERT_TRUE(words.finish(&raw));
    EXPECT_EQ(raw.size(), 32u);
    // The explicit length 16 is needed because the text holds zero bytes, which would end a C
    // string after the first byte. It spells out the words 5, 9, 2 and 3 as little-endian bytes.
    EXPECT_EQ(raw, VEK_SHA256::of(std::string("\x05\0\0\0\x09\0\0\0\x02\0\0\0\x03\0\0\0", 16)));
    // The state stays open after a digest.
    words.update("x");
    EXPECT_NE(words.hex_digest(), "dac427ec941b6d8a839ee1bd50c7f358af327b43e908f49b5402cf78da94afbc");
}

} // namespace

// Gives each stream test a directory named after the process id, with helpers to write a gzip file
// and to drain a stream.
class VekZifstream : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("kfm_vek_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const char* name) const { return (m_dir / name).string(); }

    std::string write_gz(const char* name, const std::string& content) const
    {
        std::string p = path(name);
        gzFile f = gzopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(gzwrite(f, content.data(), static_cast<unsigned>(content.size())), int(content.size()));
        gzclose(f);
        return p;
    }

    // The last read is usually short and sets failbit, yet has delivered bytes; gcount() keeps the
    // loop going for that piece and ends it when nothing came.
    static std::string read_all(std::istream& in)
    {
        std::string out;
        char chunk[4096];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) out.append(chunk, std::size_t(in.gcount()));
        return out;
    }

    std::filesystem::path m_dir;
};

namespace {

TEST_F(VekZifstream, RoundTripOfCompressedAndPlainFiles)
{
    std::string content;
    // About 539,000 bytes, so the stream's 65,536-byte buffer must be refilled more than eight
    // times.
    for (int i = 0; i < 50000; ++i) content += "line " + std::to_string(i) + "\n"; // spans several buffers
    std::string gz = write_gz("data.json.gz", content);
    VEK_ZIFSTREAM in(gz);
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(read_all(in), content);
    // Reaching the end sets eofbit and failbit, which is normal; only badbit would mean damage.
    EXPECT_FALSE(in.bad());

    std::string plain = path("plain.txt");
    std::ofstream(plain) << "{\"a\": 1}\n";
    VEK_ZIFSTREAM in2(plain);
    std::string word;
    in2 >> word;
    EXPECT_EQ(word, "{\"a\":");
}

TEST_F(VekZifstream, MissingFileFailsAndDamagedFileIsBad)
{
    VEK_ZIFSTREAM missing(path("nothing.gz"));
    EXPECT_FALSE(missing.is_open());
    EXPECT_TRUE(missing.fail());

    std::string content(200000, 'x');
    for (std::size_t i = 0; i < content.size(); i += 7) content[i] = char('a' + i % 26);
    std::string gz = write_gz("cut.gz", content);
    // Halving the file leaves the gzip header whole, so opening succeeds and the damage shows only
    // while reading.
    std::filesystem::resize_file(gz, std::filesystem::file_size(gz) / 2);
    VEK_ZIFSTREAM cut(gz);
    ASSERT_TRUE(cut.is_open());
    std::string got = read_all(cut);
    EXPECT_LT(got.size(), content.size());
    // The buffer reports the damage by an exception, which the istream read catches and turns into
    // badbit.
    EXPECT_TRUE(cut.bad());
}

} // namespace
