/*
 * Checks the lookups between ZEB enum values and their names, in both directions. A value can
 * carry a debug name and a user name, and the lookup by string accepts either, ignoring case. The
 * tests go from hand-picked pairs, through values that must be rejected, to a sweep over every
 * micro tnode value that feeds each debug name back into the lookup. The last test asks for one
 * translator from several threads and expects a single shared object.
 */
#include "vrl/zeb/zeb_enum_translators.h"
#include "zeb_test_support.h"

#include <strings.h>

#include <set>
#include <thread>

TEST(ZebEnumTranslators, NamesAndValues)
{
    // Both results are held as int so that lookups of different enum types, and the -1 for an
    // unknown or null name, fit one table. The lookups run while the array is initialised, before
    // the first comparison; name only labels a failure.
    struct CASE {
        const char* name;
        int expected;
        int got;
    } cases[] = {
        {"SLOW", ZEB_CORNER_SLOW, zeb_get_zeb_corner_enum_by_string("SLOW")},
        {"slow", ZEB_CORNER_SLOW, zeb_get_zeb_corner_enum_by_string("slow")},
        {"Slow", ZEB_CORNER_SLOW, zeb_get_zeb_corner_enum_by_string("Slow")},
        {"nom", ZEB_CORNER_NOMINAL, zeb_get_zeb_corner_enum_by_string("nom")},
        {"nominal", ZEB_CORNER_NOMINAL, zeb_get_zeb_corner_enum_by_string("nominal")},
        {"medium", -1, zeb_get_zeb_corner_enum_by_string("medium")},
        {"null", -1, zeb_get_zeb_corner_enum_by_string(nullptr)},
        // A user name takes over the same name of a later value.
        {"DDR3", 3032, zeb_get_zeb_micro_tnodes_enum_by_string("DDR3")},
        {"DDR4", 3033, zeb_get_zeb_micro_tnodes_enum_by_string("DDR4")},
        {"LPDDR3", 3035, zeb_get_zeb_micro_tnodes_enum_by_string("LPDDR3")},
        {"LVCMOS", 587, zeb_get_zeb_micro_tnodes_enum_by_string("LVCMOS")},
        // Aliases.
        {"RTIME", 57, zeb_get_zeb_micro_tnodes_enum_by_string("RTIME")},
        {"3.3V_LVCMOS", 585, zeb_get_zeb_micro_tnodes_enum_by_string("3.3V_LVCMOS")},
        {"series_25_ohm_with_calibration", 818,
         zeb_get_zeb_micro_tnodes_enum_by_string("series_25_ohm_with_calibration")},
        {"DATOVRO1", 3181, zeb_get_zeb_micro_tnodes_enum_by_string("DATOVRO1")},
        {"hfr", ZEB_MICRO_TNODES_HFR, zeb_get_zeb_micro_tnodes_enum_by_string("hfr")},
        {"offset511", 3783, zeb_get_zeb_micro_tnodes_enum_by_string("offset511")},
        {"900mv", ZEB_VOLTAGE_900MV, zeb_get_zeb_voltage_enum_by_string("900mv")},
        {"5SEG", ZEB_PACKAGE_MODEL_TYPE_5SEG, zeb_get_zeb_package_model_type_enum_by_string("5SEG")},
        {"Far Tline Length", ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH,
         zeb_get_zeb_board_model_parameter_enum_by_string("far tline length")},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    EXPECT_FALSE(zeb_exists_zeb_corner_enum_by_string("medium"));
    EXPECT_FALSE(zeb_exists_zeb_corner_enum_by_string(nullptr));
    EXPECT_TRUE(zeb_exists_zeb_port_enum_by_string("port datovro"));

    EXPECT_STREQ(zeb_get_debug_string(ZEB_TEMPERATURE_N55C), "N55C");
    EXPECT_STREQ(zeb_get_user_string(ZEB_PACKAGE_MODEL_TYPE_5SEG), "5 Segemented Package Model");
    EXPECT_STREQ(zeb_get_user_string(ZEB_MICRO_TNODES_EMIF_RD_ISI), "EMIF_FLS_STRING_ISI");
    // This value has no user name, so the result is a null pointer and not an empty string; the
    // lookup of "hfr" above succeeds through the debug name alone.
    EXPECT_EQ(zeb_get_user_string(ZEB_MICRO_TNODES_HFR), nullptr);
    EXPECT_STREQ(zeb_get_debug_string(static_cast<ZEB_DOUBLE_DATA_ENUM>(67)), "EYE_HEIGHT_AT_FAR_END");
    // The argument's type selects the translator and its value plays no part, so both calls must
    // give the same pointer.
    EXPECT_EQ(vek_get_translator(ZEB_CORNER_ENUM()), vek_get_translator(ZEB_CORNER_SLOW));
}

TEST(ZebEnumTranslators, ValuesOutsideTheEnumerationAreInternalErrors)
{
    for (int value : {18, -1})
        EXPECT_EQ(zeb_internal_error_of([value] { zeb_get_debug_string(static_cast<ZEB_VOLTAGE_ENUM>(value)); }),
                  "The calling function has passed an illegal ZEB_VOLTAGE_ENUM.");
    // Valid micro tnode values run from 0 to 5591, as the sweep below confirms, so 5592 is the
    // first one past the end.
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_user_string(static_cast<ZEB_MICRO_TNODES_ENUM>(5592)); }),
              "The calling function has passed an illegal ZEB_MICRO_TNODES_ENUM.");
    // Caught by hand because the module and source of the exception are checked here, not its
    // text.
    try {
        zeb_get_debug_string(static_cast<ZEB_CORNER_ENUM>(3));
        FAIL();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.module(), "ZEB");
        EXPECT_EQ(e.source(), "h/zeb_corner_enum_translator_auto");
    }
}

TEST(ZebEnumTranslators, MicroTnodeNamesAreDistinctWithoutCase)
{
    std::set<std::string> lowered;
    for (int v = 0; v < ZEB_MICRO_TNODES_VALUE_COUNT; ++v) {
        std::string name = zeb_get_debug_string(static_cast<ZEB_MICRO_TNODES_ENUM>(v));
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values other than EOF.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(lowered.insert(name).second) << name;
        // Every debug name finds its value unless a user name took it over.
        const int found = zeb_get_zeb_micro_tnodes_enum_by_string(name.c_str());
        if (found != v) {
            EXPECT_EQ(strcasecmp(zeb_get_user_string(static_cast<ZEB_MICRO_TNODES_ENUM>(found)), name.c_str()), 0);
        }
    }
    EXPECT_EQ(lowered.size(), 5592u);
}

TEST(ZebEnumTranslators, FirstUseFromManyThreadsBuildsOneTranslator)
{
    zeb_initialize_enum_translators();
    // Sized before the threads start, so each one writes its own element without a lock and
    // nothing reallocates.
    std::vector<const VEK_ENUM_TRANSLATOR*> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] { seen[t] = vek_get_translator(ZEB_GRADE_REVISION_ENUM()); });
    // Joining must come before the reads of seen.
    for (std::thread& t : threads) t.join();
    for (const VEK_ENUM_TRANSLATOR* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(zeb_get_zeb_grade_revision_enum_by_string("pmodel"), ZEB_GRADE_REVISION_REV_PMODEL);
}
