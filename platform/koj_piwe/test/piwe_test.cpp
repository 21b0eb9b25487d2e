// The data-item enum translators, both ways.
#include "db_krb_atom/krb_atom_enums.h"
#include "koj_piwe/piwe.h"
#include "koj_piwe/piwe_lof.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that the koj_piwe translators turn enum values into names and names back into values, for
// data items, reserved types and atom attributes. The tests share no state, so they can run in any
// order. The first drives both directions from one table; the others mainly pin the results for
// unknown input. A value without a name gives null, a generated name or its decimal text, while an
// unknown name gives -1, an INVALID constant or a COUNT constant, depending on the enum. Results
// that may be null pass through a helper, because a std::string must not be built from a null
// pointer.
std::string text(const char* s) { return s != nullptr ? s : "(null)"; }

TEST(PiweTranslator, ItemNamesBothWays)
{
    // The item enums are separate types, so each row wraps its two translators in lambdas that
    // work on int. The lambdas capture nothing and therefore convert to plain function pointers,
    // which lets one loop serve all the enums.
    struct CASE {
        const char* what;
        const char* debug;
        // The number is written out instead of taken from the enum, so a renumbered item fails
        // here even when both directions still agree with each other.
        int value;
        const char* (*get)(int);
        int (*by_string)(const char*);
    } cases[] = {
        {"pad int", "IO_BANK_ID", 2, [](int v) { return piwe_get_debug_string(static_cast<DEV_PAD_INT_DATA_ENUM>(v)); },
         [](const char* s) { return static_cast<int>(piwe_get_dev_pad_int_data_enum_by_string(s)); }},
        {"pad int unnamed", "INT_7", 7,
         [](int v) { return piwe_get_debug_string(static_cast<DEV_PAD_INT_DATA_ENUM>(v)); },
         [](const char* s) { return static_cast<int>(piwe_get_dev_pad_int_data_enum_by_string(s)); }},
        {"pad bool", "VREF", 18, [](int v) { return piwe_get_debug_string(static_cast<DEV_PAD_BOOL_DATA_ENUM>(v)); },
         [](const char* s) { return static_cast<int>(piwe_get_dev_pad_bool_data_enum_by_string(s)); }},
        {"pad string", "IC_IO_BLOCK_CELL_NAME", 14,
         [](int v) { return piwe_get_debug_string(static_cast<DEV_PAD_STRING_DATA_ENUM>(v)); },
         [](const char* s) { return static_cast<int>(piwe_get_dev_pad_string_data_enum_by_string(s)); }},
        {"pin string", "USER_PIN_NAME", 0,
         [](int v) { return piwe_get_debug_string(static_cast<DEV_PIN_STRING_DATA_ENUM>(v)); },
         [](const char* s) { return static_cast<int>(piwe_get_dev_pin_string_data_enum_by_string(s)); }},
        {"descriptor string", "FAR_DIFFERENTIAL_R", 19,
         [](int v) { return piwe_get_debug_string(static_cast<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM>(v)); },
         [](const char* s) { return static_cast<int>(piwe_get_dev_io_standard_desc_string_data_enum_by_string(s)); }},
        {"power supply", "VCCIO", 3, [](int v) { return piwe_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(v)); },
         [](const char* s) { return static_cast<int>(piwe_get_dev_power_supply_enum_by_string(s)); }},
        {"power region", "CORE", 1, [](int v) { return piwe_get_debug_string(static_cast<DEV_POWER_REGION_ENUM>(v)); },
         [](const char* s) { return static_cast<int>(piwe_get_dev_power_region_enum_by_string(s)); }},
    };
    for (const CASE& c : cases) {
        // The std::string on the left makes this compare characters; two const char pointers would
        // be compared by address.
        EXPECT_EQ(text(c.get(c.value)), c.debug) << c.what;
        EXPECT_EQ(c.by_string(c.debug), c.value) << c.what;
    }
}

TEST(PiweTranslator, UnknownNamesAndValues)
{
    EXPECT_EQ(piwe_get_dev_pad_int_data_enum_by_string("NO_SUCH_ITEM"), -1);
    // Null is accepted as a name and gives the same result as an unknown one.
    EXPECT_EQ(piwe_get_dev_pad_int_data_enum_by_string(nullptr), -1);
    EXPECT_EQ(piwe_get_dev_power_supply_enum_by_string("VCCX"), DEV_POWER_SUPPLY_INVALID);
    // This name and the one below differ only in their last letter, so matching on a common prefix
    // would not pass both checks.
    EXPECT_TRUE(piwe_exists_dev_io_standard_desc_string_data_enum_by_string("NEAR_C"));
    EXPECT_FALSE(piwe_exists_dev_io_standard_desc_string_data_enum_by_string("NEAR_Q"));
    EXPECT_EQ(piwe_get_debug_string(static_cast<DEV_PAD_BOOL_DATA_ENUM>(DEV_PAD_BOOL_MAX)), nullptr);
    EXPECT_EQ(piwe_get_debug_string(static_cast<DEV_PAD_BOOL_DATA_ENUM>(-1)), nullptr);
    EXPECT_EQ(text(piwe_get_user_string(static_cast<DEV_PAD_BOOL_DATA_ENUM>(DEV_PAD_BOOL_IS_BONDED))), "bonded out");
    // 53 is accepted and 54 refused, which fixes the upper end of the range; an enum that grows
    // has to move both numbers.
    EXPECT_TRUE(piwe_is_valid_dev_pin_bool_data_enum(static_cast<DEV_PIN_BOOL_DATA_ENUM>(53)));
    EXPECT_FALSE(piwe_is_valid_dev_pin_bool_data_enum(static_cast<DEV_PIN_BOOL_DATA_ENUM>(54)));
}

TEST(PiweTranslator, ReservedTypes)
{
    EXPECT_EQ(text(piwe_get_debug_string(KRB_ATOM_IO_RESERVED_JTAG_PIN)), "RESERVED_JTAG_PIN");
    EXPECT_EQ(text(piwe_get_user_string(KRB_ATOM_IO_NOT_RESERVED)), "Not Reserved");
    // The lookup also takes this spelling, in lower case with a space, unlike the capitals and
    // underscores of the debug name above.
    EXPECT_EQ(piwe_get_krb_io_reserved_type_enum_by_string("user pin"), KRB_ATOM_IO_RESERVED_USER_PIN);
    // 3 lies between the kinds but is none of them.
    EXPECT_EQ(piwe_get_debug_string(static_cast<KRB_IO_RESERVED_TYPE_ENUM>(3)), nullptr);
    EXPECT_EQ(piwe_get_user_string(KRB_IO_RESERVED_TYPE_INVALID), nullptr);
    // The text is only the beginning of names such as RESERVED_JTAG_PIN, so a match needs the
    // whole name.
    EXPECT_EQ(piwe_get_krb_io_reserved_type_enum_by_string("RESERVED"), KRB_IO_RESERVED_TYPE_INVALID);
    EXPECT_FALSE(piwe_exists_krb_io_reserved_type_enum_by_string(nullptr));
}

TEST(PiweTranslator, AtomAttributeNamesBothWays)
{
    EXPECT_EQ(text(piwe_get_debug_string(LOF_UINT_IO_VOD_SETTING)), "IO_VOD_SETTING");
    // An attribute without a name of its own is printed as its kind and number, so value 7 of the
    // uint kind becomes UINT_7.
    EXPECT_EQ(text(piwe_get_debug_string(static_cast<LOF_UINT_DATA_ENUM>(7))), "UINT_7");
    EXPECT_EQ(text(piwe_get_debug_string(static_cast<LOF_INT_2D_DATA_ENUM>(0))), "INT_2D_0");
    EXPECT_EQ(piwe_get_debug_string(LOF_ENUM_DATA_COUNT), nullptr);
    EXPECT_EQ(piwe_get_lof_uint_data_enum_by_string("IO_VOD_SETTING"), LOF_UINT_IO_VOD_SETTING);
    // Only the case differs from the lookup above, so attribute names are case-sensitive.
    EXPECT_EQ(piwe_get_lof_uint_data_enum_by_string("io_vod_setting"), LOF_UINT_DATA_INVALID);
    EXPECT_EQ(piwe_get_lof_enum_data_enum_by_string("IO_RESERVED_TYPE"), LOF_ENUM_IO_RESERVED_TYPE);
    EXPECT_EQ(piwe_get_lof_int_vec_data_enum_by_string("INT_VEC_34"), static_cast<LOF_INT_VEC_DATA_ENUM>(34));
    // 34 is the last number accepted for this kind. Failure is reported as the COUNT constant
    // here, whereas the uint kind above has an INVALID constant.
    EXPECT_EQ(piwe_get_lof_int_vec_data_enum_by_string("INT_VEC_35"), LOF_INT_VEC_DATA_COUNT);
    EXPECT_EQ(piwe_get_lof_bool_data_enum_by_string(nullptr), LOF_BOOL_DATA_COUNT);
    // Every name of a kind is its own.
    for (std::uint32_t e = 0; e < LOF_BOOL_DATA_COUNT; ++e) {
        auto b = static_cast<LOF_BOOL_DATA_ENUM>(e);
        // If two values shared a name, at least one of them would come back as the other. A
        // missing name fails too, since null translates to LOF_BOOL_DATA_COUNT, which the loop
        // never reaches.
        ASSERT_EQ(piwe_get_lof_bool_data_enum_by_string(piwe_get_debug_string(b)), b);
    }

    // Enumerated values: names where the attribute has them, else decimal.
    EXPECT_EQ(piwe_get_enum_data_debug_string(LOF_ENUM_IO_RESERVED_TYPE, 1), "RESERVED_USER_PIN");
    EXPECT_EQ(piwe_get_enum_data_debug_string(LOF_ENUM_IO_RESERVED_TYPE, 3), "3");
    EXPECT_EQ(piwe_get_enum_data_debug_string(LOF_ENUM_IO_STANDARD, -12), "-12");
    EXPECT_EQ(piwe_get_enum_data_by_string(LOF_ENUM_IO_RESERVED_TYPE, "RESERVED_JTAG_PIN"), 4);
    // The smallest 32-bit int has to parse. It is written as a subtraction because 2147483648 does
    // not fit an int literal.
    EXPECT_EQ(piwe_get_enum_data_by_string(LOF_ENUM_IO_STANDARD, "-2147483648"), -2147483647 - 1);
    // Each text fails for its own reason: no characters, a sign without digits, a trailing letter,
    // one more than the largest int, and a name that belongs to another attribute.
    for (const char* unknown : {"", "-", "12x", "2147483648", "RESERVED_JTAG_PIN"})
        EXPECT_EQ(piwe_get_enum_data_by_string(LOF_ENUM_IO_STANDARD, unknown), -1) << unknown;
}

} // namespace
