// "veltrim lookahead": a part's lookahead built and stored, read back, and
// stored files that cannot be used.
#include "host/host_app.h"
#include "host_run_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Runs the program with just the lookahead command registered and returns its status, output and
// messages.
HOST_RUN host_lookahead_run(const std::vector<std::string>& args)
{
    return host_run_with(host_register_lookahead_command, args);
}

// The output without its first line (which says how the maps were made).
std::string host_lookahead_lookups(const std::string& out)
{
    const std::size_t lookups = out.find("Local (");
    const std::size_t wrote = out.find("Wrote");
    // Takes the text from "Local (" up to the "Wrote" line, or to the end when nothing was
    // written, so a --write run and a --read run can be compared. Without any lookups the result
    // is empty.
    return lookups == std::string::npos ? "" : out.substr(lookups, wrote == std::string::npos ? wrote : wrote - lookups);
}

} // namespace

TEST(HostLookahead, StoredVectorsReadBackGiveTheSameLookups)
{
    // An array rather than a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/host_lookahead_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string file = folder + "/KVS10.lookahead.bin";

    const HOST_RUN built = host_lookahead_run({"lookahead", "--part", "KVS10", "--write", file});
    ASSERT_EQ(built.status, 0) << built.messages;
    EXPECT_NE(built.out.find("Lookahead of KVS10: grid 12x8, box 21x21, built"), std::string::npos) << built.out;
    EXPECT_NE(built.out.find("Wrote the stored lookahead to " + file), std::string::npos) << built.out;
    const HOST_RUN read = host_lookahead_run({"lookahead", "--part", "KVS10", "--read", file});
    ASSERT_EQ(read.status, 0) << read.messages;
    // The 12x8 grid allows column differences from -11 to 11 and row differences from -7 to 7,
    // which makes 23x15 cells.
    EXPECT_NE(read.out.find("Delta maps: 18 of 23x15 cells (stored)"), std::string::npos) << read.out;
    EXPECT_EQ(host_lookahead_lookups(read.out), host_lookahead_lookups(built.out));
    // Two empty strings would also be equal above; this makes sure there were lookups to compare.
    EXPECT_NE(host_lookahead_lookups(read.out).find(" ps\n"), std::string::npos);

    struct CASE {
        std::vector<std::string> args;
        const char* message;
    };
    // The cut is made on a copy, because later cases still need the complete file.
    std::filesystem::copy_file(file, folder + "/short.bin");
    std::filesystem::resize_file(folder + "/short.bin", 1000);
    // The intact KVS10 file is refused for MDS20 because the grids differ, 12x8 against 16x10.
    // Giving --read and --write together, or --part without a value, gets the usage text.
    const CASE cases[] = {
        {{"lookahead", "--part", "KVS10", "--read", folder + "/short.bin"},
         "cannot be used: the stored lookahead is 1000 bytes"},
        {{"lookahead", "--part", "MDS20", "--read", file}, "is for a grid of 12x8 with box 10, MDS20 has 16x10"},
        {{"lookahead", "--part", "KVS10", "--read", folder}, "is not a regular file"},
        {{"lookahead", "--part", "KVS10", "--read", file, "--write", file}, "Usage: veltrim lookahead"},
        {{"lookahead", "--part"}, "Usage: veltrim lookahead"},
        {{"lookahead", "--part", "NOPE"}, "NOPE"},
    };
    for (const CASE& c : cases) {
        const HOST_RUN run = host_lookahead_run(c.args);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
    }
    std::filesystem::remove_all(folder);
}
