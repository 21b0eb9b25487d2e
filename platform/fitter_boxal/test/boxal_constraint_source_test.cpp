#include "fitter_boxal/boxal_constraint_source.h"
#include "fitter_boxal/boxal_location_constraint.h"

#include <gtest/gtest.h>

TEST(BoxalConstraintSource, SetsOfSources)
{
    BOXAL_CONSTRAINT_SOURCE none;
    EXPECT_TRUE(none.is_clear());
    EXPECT_TRUE(BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_NONE).is_clear());
    EXPECT_EQ(none.get_descriptive_source_string(), "None");
    EXPECT_EQ(none.get_source(), CONSTRAINT_SOURCE_NONE);

    BOXAL_CONSTRAINT_SOURCE lock(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
    BOXAL_CONSTRAINT_SOURCE both(CONSTRAINT_SOURCE_LAB_RULE);
    EXPECT_NE(lock, both);
    both.add_sources(lock);
    EXPECT_FALSE(both.is_clear());
    EXPECT_EQ(both.get_source(), CONSTRAINT_SOURCE_LAB_RULE);
    EXPECT_EQ(both.get_descriptive_source_string(), "LAB Rule, Placement Lock");
    both.add_sources(lock);
    BOXAL_CONSTRAINT_SOURCE again(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
    again.add_sources(BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_LAB_RULE));
    EXPECT_EQ(both, again);
    both.clear();
    EXPECT_EQ(both, none);
}

TEST(BoxalConstraintSource, ConstraintsCompareAndDescribeThemselves)
{
    const BOXAL_LOCATION_CONSTRAINT a(BOXAL_LOCKED_CONSTRAINT(643, 1, 2, 3), CONSTRAINT_SOURCE_PLACEMENT_LOCK);
    const BOXAL_LOCATION_CONSTRAINT b(BOXAL_LOCKED_CONSTRAINT(643, 1, 2, 3), CONSTRAINT_SOURCE_LAB_RULE);
    EXPECT_TRUE(a.is_equal_to(a));
    EXPECT_FALSE(a.is_equal_to(b));
    EXPECT_EQ(a.get_descriptive_location_string(), "X1_Y2_N3");
    EXPECT_EQ(a.get_descriptive_source_string(), "Placement Lock");
    EXPECT_EQ(BOXAL_LOCATION_CONSTRAINT().get_descriptive_source_string(), "None");
    // Without a region list only the locked and region parts decide.
    int conflicting = 7;
    const BOXAL_LOCATION_CONSTRAINT elsewhere(BOXAL_LOCKED_CONSTRAINT(643, 4, 2, 3), CONSTRAINT_SOURCE_LAB_RULE);
    EXPECT_TRUE(a.check_constraint(b, BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_LAB_RULE), &conflicting, nullptr));
    EXPECT_EQ(conflicting, -1);
    EXPECT_FALSE(a.check_constraint(elsewhere, BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_LAB_RULE), &conflicting,
                                    nullptr));
    EXPECT_EQ(conflicting, -1);
}
