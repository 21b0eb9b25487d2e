/*
 * Pins down how message texts are filled and how a stored text is split from its mnemonic. Filling
 * is driven by a table of formats, arguments and expected results, each row running as a test of
 * its own. Splitting uses a second table inside a single test.
 */
#include "kfm_msg/msg_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

// One row: the name labels the test and its failures, and args are numbered from 1 in the format.
struct FILL_CASE {
    const char* name;
    const char* format;
    std::vector<MSG_ARG> args;
    const char* expected;
};

class MsgFormatFill : public ::testing::TestWithParam<FILL_CASE> {};

TEST_P(MsgFormatFill, FillsPlaceholders)
{
    const FILL_CASE& c = GetParam();
    EXPECT_EQ(MSG_FORMAT::fill(c.format, c.args), c.expected) << c.name;
}

// Several rows guard rules that are easy to break. Inserted text is not scanned again: argument 1
// holding "%2!s!" stays literal although argument 2 exists. A placeholder without an argument, or
// with an unknown conversion, is left as written. "%10" means argument ten, not argument 1
// followed by a 0. The int -1 printed unsigned is taken as 32 bits, giving 4294967295 and
// ffffffff.
const FILL_CASE FILL_CASES[] = {
    {"in_order", "Can't assign node \"%1!s!\" to location %2!s!", {"a|b", "X1_Y2"},
     "Can't assign node \"a|b\" to location X1_Y2"},
    {"reordered", "Removed Corral region assignment %2!s! from node \"%1!s!\"", {"n1", "r2"},
     "Removed Corral region assignment r2 from node \"n1\""},
    {"repeated", "Design requires %1!d! %2!s! I/O pins -- %3!d! %2!s! locations", {12, "LVDS", 8},
     "Design requires 12 LVDS I/O pins -- 8 LVDS locations"},
    {"only_placeholder", "%1!s!", {"top|pin"}, "top|pin"},
    {"adjacent", "Placed %1!s!%2!d!%3!s! core register(s) %4!s!", {"(", 3, ")", "now"}, "Placed (3) core register(s) now"},
    {"missing_argument_stays", "a %1!s! b %2!d! c %3!llu!", {"x"}, "a x b %2!d! c %3!llu!"},
    {"no_arguments", "Found %1!d! regions", {}, "Found %1!d! regions"},
    {"extra_arguments_ignored", "only %1!s!", {"one", "two"}, "only one"},
    {"user_text_not_expanded", "Node %1!s! at %2!s!", {"%2!s! %d %n %%", "X"}, "Node %2!s! %d %n %% at X"},
    {"user_text_with_tail_kept", "Node %1!s!", {"a/EFOO_BAR"}, "Node a/EFOO_BAR"},
    {"null_text", "[%1!s!]", {static_cast<const char*>(nullptr)}, "[(null)]"},
    {"empty_text", "device %1!s! preliminary", {""}, "device  preliminary"},
    {"signed", "%1!d! %2!i!", {-5, 7}, "-5 7"},
    {"unsigned", "%1!u!", {7u}, "7"},
    {"negative_as_unsigned", "%1!u! %1!x!", {-1}, "4294967295 ffffffff"},
    {"u64", "%1!llu!", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
    {"i64", "%1!lld! %1!I64d!", {int64_t{-9000000000}}, "-9000000000 -9000000000"},
    {"hex_padded", "0x%1!08x! %1!X!", {255}, "0x000000ff FF"},
    {"char", "[%1!c!]", {'A'}, "[A]"},
    {"real", "%1!f! %1!.2f! %1!g!", {1.5}, "1.500000 1.50 1.5"},
    {"width_and_alignment", "[%1!-5s!][%2!5d!]", {"ab", 42}, "[ab   ][   42]"},
    {"text_for_number", "%1!d! pins", {"many"}, "many pins"},
    {"number_for_text", "%1!s! pins", {42}, "42 pins"},
    {"bare_number_is_text", "Soccer is %1 now", {"Best"}, "Soccer is Best now"},
    {"two_digit_number", "%10!s!", {1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"}, "ten"},
    {"escapes", "100%% done%nnext%tcol", {}, "100% done\nnext\tcol"},
    {"lone_percent_kept", "50% of %1!s!, 5%.", {"x"}, "50% of x, 5%."},
    {"trailing_percent", "rate %", {}, "rate %"},
    {"zero_is_no_placeholder", "%0!s! %0", {"x"}, "%0!s! %0"},
    {"unknown_conversion_kept", "%1!q! %1!*d!", {3}, "%1!q! %1!*d!"},
    {"unclosed_kept", "%1!s and more", {"x"}, "%1!s and more"},
};

namespace {

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Cases, MsgFormatFill, ::testing::ValuesIn(FILL_CASES),
                         [](const ::testing::TestParamInfo<FILL_CASE>& info) { return info.param.name; });

TEST(MsgFormat, SplitsOnlyAWellFormedTail)
{
    struct CASE {
        const char* stored;
        const char* text;
        const char* mnemonic;
    } cases[] = {
        {"Can't fit design in device/EGANDE_GANDE_FAIL", "Can't fit design in device", "EGANDE_GANDE_FAIL"},
        {"Partition: %1!s!/IHOLMA_BBIC_PARTITION", "Partition: %1!s!", "IHOLMA_BBIC_PARTITION"},
        {"Input/Output pin %1!s!/WPEX_PIN_X2", "Input/Output pin %1!s!", "WPEX_PIN_X2"},
        {"Input/Output pins", "Input/Output pins", ""},
        {"Done/WARNING", "Done/WARNING", ""},
        {"Done/XMOD_NAME", "Done/XMOD_NAME", ""},
        {"Trailing slash/", "Trailing slash/", ""},
        {"No tail at all", "No tail at all", ""},
    };
    for (const CASE& c : cases) {
        // Fresh strings for each row, so a result left over from the row before can't pass.
        std::string text, mnemonic;
        MSG_FORMAT::split_mnemonic(c.stored, text, mnemonic);
        EXPECT_EQ(text, c.text) << c.stored;
        EXPECT_EQ(mnemonic, c.mnemonic) << c.stored;
    }
}

} // namespace
