/*
 * Checks the set type that records where a constraint came from, and the location constraints that
 * keep their locked and floating parts per source. The sets are tested for merging, equality and
 * text; the constraints for comparison, conflicts, clearing and combining. Expected texts are
 * spelled out, so a change to a source's name or to the separator fails here.
 */
#include "fitter_boxal/boxal_constraint_source.h"
#include "fitter_boxal/boxal_location_constraint.h"

#include <gtest/gtest.h>

#include <sstream>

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
    // Adding a source twice must change nothing, and the set built next adds the same two in the
    // opposite order: equality depends on membership alone.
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
    // Same location, different source: equality counts the source, whereas the conflict check
    // below accepts this pair.
    EXPECT_FALSE(a.is_equal_to(b));
    EXPECT_EQ(a.get_descriptive_location_string(), "X1_Y2_N3");
    EXPECT_EQ(a.get_descriptive_source_string(), "Placement Lock");
    EXPECT_EQ(BOXAL_LOCATION_CONSTRAINT().get_descriptive_source_string(), "None");
    // Without a region list only the locked and region parts decide.
    int conflicting = 7;
    const BOXAL_LOCATION_CONSTRAINT elsewhere(BOXAL_LOCKED_CONSTRAINT(643, 4, 2, 3), CONSTRAINT_SOURCE_LAB_RULE);
    // The output starts at 7, so reading -1 afterwards proves that the call writes it even when
    // nothing conflicts.
    EXPECT_TRUE(a.check_constraint(b, BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_LAB_RULE), &conflicting, nullptr));
    EXPECT_EQ(conflicting, -1);
    // Column 4 against column 1 cannot both hold; no region takes part, so the output is still -1.
    EXPECT_FALSE(a.check_constraint(elsewhere, BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_LAB_RULE), &conflicting,
                                    nullptr));
    EXPECT_EQ(conflicting, -1);
}

// A constraint whose parts are emptied again equals one that never had them
// (same sources), and keeps the parts of the other sources.
TEST(BoxalConstraintSource, EmptiedPartsLeaveNoTrace)
{
    const BOXAL_LOCKED_CONSTRAINT lab(643, 1, 2, 3);
    const BOXAL_FLOATING_CONSTRAINT region{2, 0, 1, -1};
    BOXAL_LOCATION_CONSTRAINT sources_only;
    // Clearing a part leaves its source recorded, so the emptied constraint is compared with one
    // that has the source and no parts, not with a default one.
    sources_only.add_sources(CONSTRAINT_SOURCE_USER_REGION);

    BOXAL_LOCATION_CONSTRAINT floating(BOXAL_LOCKED_CONSTRAINT(), region, CONSTRAINT_SOURCE_USER_REGION);
    EXPECT_EQ(floating.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING), region);
    floating.clear_zrg_constraint();
    EXPECT_EQ(floating, sources_only);

    BOXAL_LOCATION_CONSTRAINT soft;
    soft.add_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET, lab);
    EXPECT_EQ(soft.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET), lab);
    EXPECT_TRUE(soft.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    // This part was added by set and without a source, so clearing it leads back to a default
    // constraint.
    soft.clear_softlocked_constraint();
    EXPECT_EQ(soft, BOXAL_LOCATION_CONSTRAINT());

    // Parts of several sources: the locked parts narrow together, the first
    // region counts, and an exact lock without a region drops every region.
    BOXAL_LOCATION_CONSTRAINT both(BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 5, 5), region,
                                   CONSTRAINT_SOURCE_USER_REGION);
    both.add_constraint(BOXAL_LOCATION_CONSTRAINT(lab, CONSTRAINT_SOURCE_LAB_RULE), CONSTRAINT_SOURCE_LAB_RULE);
    // Asking with the assignment-checking source covers both sources: X1_Y2 lies inside the
    // rectangle from 0 to 5, so the two narrow to the exact lock.
    EXPECT_EQ(both.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING), lab);
    EXPECT_TRUE(both.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).is_empty());
    // Narrowing happens in the answer; the rectangle stored for the user region keeps its full
    // size, and the dump below prints it so.
    EXPECT_EQ(both.get_locked_constraint(CONSTRAINT_SOURCE_USER_REGION),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 5, 5));
    std::ostringstream dump;
    both.dump(dump);
    EXPECT_EQ(dump.str(), "Location constraint:\n  User Region: locked X0_Y0 to X5_Y5\n  LAB Rule: locked X1_Y2_N3");
}
