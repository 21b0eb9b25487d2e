/*
 * Checks the variable catalogue through its public lookups, and the revision manager's open and
 * close. The expected numbers are ids, types and families written out from the catalogue's rows,
 * so a change to one of those rows has to be matched here. The manager is one shared object, and
 * its test closes the project it opened.
 */
#include "db_wob/wob_manager.h"
#include "db_wob/wob_variable.h"

#include <gtest/gtest.h>

TEST(WobVariable, NamesAndValueTypesRoundTrip)
{
    struct CASE {
        int id;
        const char* name;
        int value_type;
        bool target;
    } cases[] = {
        {189, "LOCATION", WOB_VALUE_TYPE_STRING, true},
        {355, "FAMILY", WOB_VALUE_TYPE_STRING, false},
        {242, "BOARD_TRACE_DELAY", WOB_VALUE_TYPE_TIME, true},
        {753, "OPTIMIZE_HOLD_TIMING", WOB_VALUE_TYPE_ENUM, false},
        {1714, "PARTITION_REGION", WOB_VALUE_TYPE_INT, true},
        {891, "ROUTING_CONSTRAINT_FILE", WOB_VALUE_TYPE_FILE, false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(wob_get_variable_user_name(c.id), c.name);
        EXPECT_EQ(wob_string_to_variable_type_enum(c.name), c.id);
        // The prefix is in lower case here, so this also covers the case folding that must come
        // before the prefix is cut.
        EXPECT_EQ(wob_string_to_variable_type_enum(std::string("wob_variable_type_") + c.name), c.id);
        EXPECT_EQ(wob_get_value_type(c.id), c.value_type) << c.name;
        EXPECT_EQ(wob_variable_takes_target(c.id), c.target) << c.name;
    }
    // Unknown variables read as plain strings and have no name.
    EXPECT_EQ(wob_get_variable_user_name(4000), "");
    EXPECT_EQ(wob_get_value_type(4000), WOB_VALUE_TYPE_STRING);
    EXPECT_EQ(wob_string_to_variable_type_enum("NO_SUCH_SETTING"), WOB_VARIABLE_TYPE_NONE);
    // A second name reads as the variable; the variable keeps its own name.
    EXPECT_EQ(wob_string_to_variable_type_enum("prpof_id_value"), 1106);
    EXPECT_EQ(wob_get_variable_user_name(1106), "PARTIAL_RECONFIGURATION_ID");
}

TEST(WobVariable, FamiliesSectionsAndEnums)
{
    EXPECT_TRUE(wob_variable_includes_family(189, 47));   // no list: every family
    EXPECT_TRUE(wob_variable_includes_family(1113, 47));
    // The row of 1113 lists families 15 and 47, so 47 passes above and 45 fails here.
    EXPECT_FALSE(wob_variable_includes_family(1113, 45));
    EXPECT_FALSE(wob_variable_includes_family(4000, 15)); // unknown variable
    EXPECT_TRUE(wob_variable_takes_multiple_values(866));
    EXPECT_TRUE(wob_variable_takes_src_dest(1800));
    EXPECT_EQ(wob_get_variable_section_types(658), std::vector<int>{WOB_SECTION_TYPE_IO_BANK});
    EXPECT_EQ(wob_enum_type_to_string(262), "AUTO_FIT");
    // Lower-case input has to match the upper-case word of the shared list.
    EXPECT_EQ(wob_string_to_enum_value("fast_fit"), 261);
    EXPECT_EQ(wob_string_to_enum_value("bogus"), WOB_ENUM_VALUE_INVALID);
    // Going to text and back checks the pair of functions without fixing the section's spelling.
    EXPECT_EQ(wob_string_to_section_type(wob_section_type_to_string(WOB_SECTION_TYPE_CHIP)), WOB_SECTION_TYPE_CHIP);
}

TEST(WobManager, OpenAndClose)
{
    WOB_MANAGER* m = WOB_MANAGER::get_wob_manager();
    // The empty revision falls back to the project's name, hence "counter" below.
    m->open_project("counter", "");
    EXPECT_TRUE(m->is_project_open());
    EXPECT_EQ(m->get_revision_name(), "counter");
    m->close_project();
    EXPECT_FALSE(m->is_project_open());
}
