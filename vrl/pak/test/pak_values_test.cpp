// Value types of the pin oracle: the enum translators, the drive strength
// and the pin's tag data.
#include "pak_test_support.h"

#include "kfm_vek/vek_prime.h"
#include "vrl/pak/pak_drive_strength.h"
#include "vrl/pak/pak_enum_translators.h"

#include <functional>

namespace {

// Seven lookups run through one table. A lookup accepts debug names, user names and aliases in
// either case, and answers -1 for an unknown, empty or null name.
TEST(PakTranslators, NamesGiveValuesWithoutRegardToCase)
{
    struct CASE {
        const char* what;
        // Takes any of the translators, since the lambdas below turn their different enumeration
        // types into int.
        std::function<int(const char*)> lookup;
        const char* name;
        int value;
    };
    auto slew = [](const char* n) { return int(pak_get_pak_slew_control_enum_by_string(n)); };
    auto strength = [](const char* n) { return int(pak_get_pak_preemphasis_strength_enum_by_string(n)); };
    auto select = [](const char* n) { return int(pak_get_pak_preemphasis_select_enum_by_string(n)); };
    auto delay = [](const char* n) { return int(pak_get_pak_delay_chain_enum_by_string(n)); };
    auto duration = [](const char* n) { return int(pak_get_pak_preemphasis_duration_enum_by_string(n)); };
    auto vod = [](const char* n) { return int(pak_get_pak_vod_select_enum_by_string(n)); };
    auto input = [](const char* n) { return int(pak_get_pak_input_select_enum_by_string(n)); };
    // A name has a meaning only within its enumeration: "medium" is 5 as a select and 2 as a
    // duration, and PRE_2 is 5 as a select but 3 as a strength. SR_1 is unknown here although the
    // pins accept it, because they decode that form themselves.
    const CASE cases[] = {
        {"slew debug name", slew, "slow", 3},
        {"slew upper case", slew, "SLOW", 3},
        {"slew alias", slew, "S", 3},
        {"slew of the bit model is no name", slew, "SR_1", -1},
        {"strength user name", strength, "off", 0},
        {"strength user name", strength, "pre_2", 3},
        {"select alias", select, "PRE_2", 5},
        {"select debug name", select, "medium", 5},
        {"delay alias", delay, "rf75", 9},
        {"delay alias", delay, "0", 0},
        {"delay debug name", delay, "RF75PS", 9},
        {"duration user name", duration, "medium", 2},
        {"duration debug name", duration, "dur_1", 2},
        {"vod alias", vod, "Medium_Low", 3},
        {"input select lower-case alias", input, "a_iob_dqsin_on", 7},
        {"unknown name", input, "A_IOB_DQSIN", -1},
        {"empty name", vod, "", -1},
        {"no name", vod, nullptr, -1},
    };
    // A null name is replaced before printing, since streaming a null character pointer is not
    // allowed.
    for (const CASE& c : cases) EXPECT_EQ(c.lookup(c.name), c.value) << c.what << ": " << (c.name ? c.name : "null");

    // The existence check follows the same names as the lookup: an alias such as "mf" counts, the
    // bit-model form does not.
    EXPECT_TRUE(pak_exists_pak_slew_control_enum_by_string("mf"));
    EXPECT_FALSE(pak_exists_pak_slew_control_enum_by_string("SR_1"));
    EXPECT_EQ(pak_get_pak_io_direction_enum_by_string("Bidir"), PAK_IO_DIRECTION_BIDIR);
    EXPECT_EQ(pak_get_pak_bit_enum_by_string("rbiasen"), PAK_BIT_RBIASEN);
}

// A value can have two names, one for debugging and one for users, and they may differ in more
// than case: DUR_1 is shown to users as MEDIUM.
TEST(PakTranslators, ValuesGiveDebugAndUserNames)
{
    EXPECT_STREQ(pak_get_user_string(PAK_PREEMPHASIS_DURATION_DUR_1), "MEDIUM");
    EXPECT_STREQ(pak_get_debug_string(PAK_PREEMPHASIS_DURATION_DUR_1), "DUR_1");
    EXPECT_STREQ(pak_get_user_string(PAK_PREEMPHASIS_STRENGTH_PRE_OFF), "off");
    EXPECT_STREQ(pak_get_debug_string(PAK_PREEMPHASIS_STRENGTH_PRE_OFF), "PRE_OFF");
    EXPECT_STREQ(pak_get_debug_string(PAK_DELAY_CHAIN_PRD), "PRD");
    EXPECT_STREQ(pak_get_user_string(PAK_WAPL_KEYWORD_SE_PRE_EMPHASIS_DURATION), "SE_PRE_EMPHASIS_DURATION");
    EXPECT_STREQ(pak_get_debug_string(PAK_IO_ATOM_TYPE_PSEUDO_DIFF_OUT), "PSEUDO_DIFF_OUT");
    // The atom roles have no user names.
    EXPECT_EQ(vek_get_translator(PAK_IO_ATOM_TYPE_PAD)->get_user_string(PAK_IO_ATOM_TYPE_PAD), nullptr);
    // One translator per enumeration for the life of the library.
    EXPECT_EQ(vek_get_translator(PAK_VOD_SELECT_LOW), vek_get_translator(PAK_VOD_SELECT_HIGH));
    // The argument only selects the enumeration by its type; its value plays no part. The pointers
    // themselves are compared, so LOW and HIGH must reach the very same object.
    EXPECT_EQ(vek_get_translator(PAK_VOD_SELECT_LOW), vek_get_translator(PAK_VOD_SELECT_HIGH));
}

// Asking for the name of an illegal value is an internal error, not a null or empty string. The
// error carries a condition, a module and a source, and each is checked.
TEST(PakTranslators, IllegalValueIsInternalError)
{
    try {
        pak_get_debug_string(static_cast<PAK_IO_DIRECTION_ENUM>(3));
        // Reached only if no error was raised; without it the test would pass silently in that
        // case.
        FAIL() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& error) {
        EXPECT_EQ(error.condition(), "The calling function has passed an illegal PAK_IO_DIRECTION_ENUM.");
        EXPECT_EQ(error.module(), "PAK");
        EXPECT_EQ(error.source(), "pak_io_direction_enum_translator_auto");
    }
    // The INVALID value that a failed lookup returns is illegal here as well, so a caller must
    // check a lookup before asking for the name.
    EXPECT_EQ(pak_internal_error_of([] { pak_get_user_string(PAK_SLEW_CONTROL_INVALID); }),
              "The calling function has passed an illegal PAK_SLEW_CONTROL_ENUM.");
}

// A drive strength holds a current strength and an OCT impedance. It equals a plain strength only
// if its OCT half is off, and a plain OCT only if its strength half is the default.
TEST(PakDriveStrength, EqualityFollowsTheNeutralHalf)
{
    // The order of the values here and in octs must match the columns of the expectation arrays.
    const DEV_CURRENT_STRENGTH_ENUM strengths[] = {DEV_CURRENT_STRENGTH_INVALID, DEV_CURRENT_STRENGTH_DEFAULT,
                                                   DEV_CURRENT_STRENGTH_8MA};
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM octs[] = {DEV_OCT_IMPEDANCE_MATCHING_INVALID, DEV_OCT_IMPEDANCE_MATCHING_OFF,
                                                    DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM};
    struct CASE {
        const char* what;
        PAK_DRIVE_STRENGTH value;
        bool equals_strength[3]; // invalid, default, 8 mA
        bool equals_oct[3];      // invalid, off, series 50
    };
    // Made from 8 mA, the OCT half is off, so it equals 8 mA but no OCT value. Made from a neutral
    // value, both halves are neutral and it equals the default strength and OCT off alike. With
    // both halves set neither comparison holds, and a default-made object does not even equal the
    // invalid values.
    const CASE cases[] = {
        {"default-made", PAK_DRIVE_STRENGTH(), {false, false, false}, {false, false, false}},
        {"from 8 mA", PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_8MA), {false, false, true}, {false, false, false}},
        {"from the default strength", PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_DEFAULT), {false, true, false},
         {false, true, false}},
        {"from series 50", PAK_DRIVE_STRENGTH(DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM), {false, false, false},
         {false, false, true}},
        {"from OCT off", PAK_DRIVE_STRENGTH(DEV_OCT_IMPEDANCE_MATCHING_OFF), {false, true, false}, {false, true, false}},
        {"both set", PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_8MA, DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM),
         {false, false, false}, {false, false, false}},
    };
    for (const CASE& c : cases) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.value == strengths[i], c.equals_strength[i]) << c.what << " vs strength " << strengths[i];
            EXPECT_EQ(c.value == octs[i], c.equals_oct[i]) << c.what << " vs OCT " << octs[i];
        }
    }

    PAK_DRIVE_STRENGTH assigned(DEV_CURRENT_STRENGTH_8MA, DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM);
    // Assigning one kind replaces the whole object: the 8 mA from the constructor is gone and the
    // strength half is back at the default.
    assigned = DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM;
    EXPECT_EQ(assigned.m_current_strength, DEV_CURRENT_STRENGTH_DEFAULT);
    EXPECT_EQ(assigned.m_oct_impedance, DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM);
    // The same in the other direction. If the 25 ohm setting survived, the comparison below would
    // be false.
    assigned = DEV_CURRENT_STRENGTH_4MA;
    EXPECT_TRUE(assigned == DEV_CURRENT_STRENGTH_4MA);
}

// Checks the tag map: keys ignore case, operator[] inserts a missing key, the table grows by load,
// and copies take over its size.
TEST(PakTagData, KeysIgnoreCaseReadsInsertAndTheMapGrowsPastFourFifths)
{
    PAK_TAG_DATA_MAP tags;
    tags["Color"] = "red";
    EXPECT_EQ(tags["COLOR"], "red");
    EXPECT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags["shape"], ""); // a read adds the key
    EXPECT_EQ(tags.size(), 2u);
    // The key is present only because the read above inserted it; contains itself is the way to
    // ask without reading.
    EXPECT_TRUE(tags.contains("SHAPE"));

    PAK_TAG_DATA_MAP many;
    EXPECT_EQ(many.bucket_count(), 61u);
    // Four fifths of 61 is 48.8, so 48 entries still fit in the first table and the 49th passes
    // the limit.
    for (int i = 0; i < 48; ++i) many["key" + std::to_string(i)] = std::to_string(i);
    EXPECT_EQ(many.bucket_count(), 61u);
    // The loop stopped at key47, so this is a new key and triggers the growth.
    many["KEY48"] = "48";
    EXPECT_EQ(many.bucket_count(), vek_hash_lite_50_percent_increase_size(61));
    // Growing must not lose or mix up entries. The mixed-case keys also show that KEY48 is found
    // under another spelling.
    for (int i = 0; i <= 48; ++i) EXPECT_EQ(many["Key" + std::to_string(i)], std::to_string(i));

    PAK_TAG_DATA_MAP copy(many);
    // The copy keeps the grown table instead of starting again at 61.
    EXPECT_EQ(copy.bucket_count(), many.bucket_count());
    EXPECT_EQ(copy["key7"], "7");
    // Assignment replaces everything: the 49 entries and the larger table give way to the two
    // entries of tags and its 61 buckets.
    copy = tags;
    EXPECT_EQ(copy.bucket_count(), 61u);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy["color"], "red");
}

} // namespace
