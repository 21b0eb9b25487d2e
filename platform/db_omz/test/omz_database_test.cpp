/*
 * Exercises the database as callers see it, then the value type on its own. The database is one
 * shared instance, so its test resets it before and after use.
 */
#include "db_omz/omz_database.h"

#include <gtest/gtest.h>

namespace {

TEST(OmzDatabase, StoresReplacesAndForgetsFieldsPerInstance)
{
    OMZ_DATABASE::reset_for_test();
    OMZ_DATABASE* db = OMZ_DATABASE::get_instance();
    ASSERT_EQ(db, OMZ_DATABASE::get_instance());

    // The fields are set out of key order on purpose of the checks below: top|b comes first here,
    // yet the name list must start with top|a.
    db->set_data("top|b", 6, 4, OMZ_VARIANT::make_box(1, 2, 3, 4));
    db->set_data("top|a", 3, 3, OMZ_VARIANT::make_bool(false));
    db->set_data("top|a", 3, 3, OMZ_VARIANT::make_bool(true));
    db->set_data("top|a", 1, 0, OMZ_VARIANT::make_string("User Region"));

    // Four calls leave three fields, because the second value for top|a at (3, 3) replaces the
    // first.
    EXPECT_EQ(db->size(), 3u);
    EXPECT_EQ(db->get_instance_names(), (std::vector<std::string>{"top|a", "top|b"}));
    ASSERT_NE(db->get_data("top|a", 3, 3), nullptr);
    EXPECT_TRUE(db->get_data("top|a", 3, 3)->get_bool());
    EXPECT_EQ(db->get_data("top|b", 6, 4)->get_box(), (std::array<int, 4>{1, 2, 3, 4}));
    // The field exists, but only under top|b, so the instance name must count in the lookup.
    EXPECT_EQ(db->get_data("top|a", 6, 4), nullptr);
    EXPECT_EQ(db->get_data("top|c", 3, 3), nullptr);

    OMZ_DATABASE::reset_for_test();
    // A reset empties the map but keeps the instance, so db remains usable.
    EXPECT_EQ(db->size(), 0u);
    EXPECT_EQ(db->get_data("top|a", 3, 3), nullptr);
}

TEST(OmzDatabase, VariantsReadOnlyAsTheirKind)
{
    const struct {
        OMZ_VARIANT value;
        OMZ_VARIANT::KIND kind;
        const char* text;
    } cases[] = {
        {OMZ_VARIANT(), OMZ_VARIANT::NONE, ""},
        {OMZ_VARIANT::make_bool(true), OMZ_VARIANT::BOOL, "true"},
        {OMZ_VARIANT::make_bool(false), OMZ_VARIANT::BOOL, "false"},
        {OMZ_VARIANT::make_string("X1_Y2"), OMZ_VARIANT::STRING, "X1_Y2"},
        {OMZ_VARIANT::make_box(0, -1, 5, 7), OMZ_VARIANT::BOX, "(0, -1, 5, 7)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.get_kind(), c.kind) << c.text;
        EXPECT_EQ(c.value.to_string(), c.text);
        // Each reader is tried on every value of a foreign kind and must give its neutral result.
        // The empty value passes through all three checks.
        if (c.kind != OMZ_VARIANT::BOOL) {
            EXPECT_FALSE(c.value.get_bool()) << c.text;
        }
        if (c.kind != OMZ_VARIANT::STRING) {
            EXPECT_EQ(c.value.get_string(), "") << c.text;
        }
        if (c.kind != OMZ_VARIANT::BOX) {
            EXPECT_EQ(c.value.get_box(), (std::array<int, 4>{})) << c.text;
        }
    }
}

} // namespace
