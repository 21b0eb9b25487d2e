// User text that becomes a file name or a message.
#include "h/veltrim_file_name.h"
#include "h/veltrim_name_limit.h"

#include <gtest/gtest.h>

namespace {

// Fit names must come back unchanged. In the unfit rows each slash, backslash or control byte
// becomes one underscore, while an empty name, "." and ".." gain a leading one.
TEST(VeltrimFileName, UnfitNamesAreRefusedOrMappedToOneNameInTheFolder)
{
    struct CASE {
        std::string name;
        bool fit;
        std::string mapped;
    } cases[] = {
        {"counter", true, "counter"},
        {"u_pr1|u_pr2", true, "u_pr1|u_pr2"},
        {"a.b", true, "a.b"},
        {"", false, "_"},
        {".", false, "_."},
        {"..", false, "_.."},
        {"../../escaped", false, ".._.._escaped"},
        {"/abs/x", false, "_abs_x"},
        {"a\\b", false, "a_b"},
        {std::string("a\0b", 3), false, "a_b"},
        {"a\nb\x7f", false, "a_b_"},
    };
    for (const CASE& c : cases) {
        // Traces the mapped form because the raw name may be empty or hold a NUL or newline.
        SCOPED_TRACE(c.mapped);
        EXPECT_EQ(veltrim_file_name_fault(c.name).empty(), c.fit);
        EXPECT_EQ(veltrim_file_name(c.name), c.mapped);
        // The mapped name must itself pass the check: ".." becomes "_..", which has no fault.
        EXPECT_TRUE(veltrim_file_name_fault(veltrim_file_name(c.name)).empty());
    }
}

TEST(VeltrimQuoted, ShowsControlCharactersAndCutsLongTextWithItsLength)
{
    EXPECT_EQ(veltrim_quoted("abc"), "\"abc\"");
    // The explicit length 3 keeps the NUL, where a plain literal would end after "a".
    EXPECT_EQ(veltrim_quoted(std::string("a\0\x1f", 3)), "\"a\\x00\\x1F\"");
    const std::string quoted = veltrim_quoted(std::string(65536, 'n'));
    // The byte count is the full length before the cut and stands outside the closing quote.
    EXPECT_EQ(quoted, "\"" + std::string(200, 'n') + "...\" (65536 bytes)");
    // For a text the message quotes itself.
    EXPECT_EQ(veltrim_shown(std::string("a\tb")), "a\\x09b");
    EXPECT_EQ(veltrim_shown(std::string(65536, 'n')), std::string(200, 'n') + "... (65536 bytes)");
}

} // namespace
