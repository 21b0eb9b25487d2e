/*
 * Checks how user location assignments and region memberships become the location constraints
 * stored for atoms, and which messages and report rows a user gets along the way. Each test builds
 * a hub that sets up a fixture design, reloads the configuration and then creates the environment,
 * so a switch changed later takes effect only through a recreated design. Some tests load all the
 * assignments of the example design, while others hand one direct assignment and one region
 * straight to the step that weighs them. Results are read back from the design's stored
 * constraints, the captured messages and the conflict table of the report.
 */
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_config.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

namespace {

struct CONSTRAINT_HUB {
    explicit CONSTRAINT_HUB(const HUB_SETUP& setup) : fixture(setup) {}
    HUB_FIXTURE fixture;
    // The value is of no interest; the member exists to run the reload at this point. Members are
    // initialised in the order they are declared, so the reload comes after the fixture has taken
    // the setup and before the environment is built. Moving this line below env would build the
    // environment before the reload.
    bool reloaded = (GANDE_CONFIG::reload_for_test(), true);
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    GANDE_DESIGN* design = env->get_design();
    // Taken last, so messages captured while the fixture and the environment were built lie before
    // this index and are left out of posted() and posted_ids().
    std::size_t before = fixture.capture.messages.size();

    // The messages posted since the hub was made, as a user reads them,
    // without their locations.
    std::vector<std::string> posted() const
    {
        std::vector<std::string> lines;
        // A std::function rather than auto, because the lambda calls itself for the sub-messages.
        // Each level adds four spaces, so a sub-message of an unindented warning starts with four
        // spaces and one below that with eight.
        std::function<void(const MSG_RECORD&, const std::string&)> add = [&](const MSG_RECORD& r,
                                                                              const std::string& indent) {
            // Any severity other than 'E' and 'W' is written as Info.
            const char* kind = r.severity == 'E' ? "Error" : r.severity == 'W' ? "Warning" : "Info";
            lines.push_back(indent + kind + " (" + std::to_string(r.id) + "): " + r.text);
            for (const MSG_RECORD& sub : r.sub_messages) add(sub, indent + "    ");
        };
        for (std::size_t i = before; i < fixture.capture.messages.size(); ++i) add(fixture.capture.messages[i], "");
        return lines;
    }
    std::vector<int> posted_ids() const { return fixture.message_ids(before); }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    const BOXAL_LOCATION_CONSTRAINT& constraint_of(const std::string& name) const
    {
        // This goes through the design member, so a test that recreates the design must assign the
        // new pointer to it before reading constraints here.
        return design->get_atom_location_constraint(atom(name)->get_id());
    }
    // The region-conflict rows of the current report folder, data rows only.
    std::vector<std::vector<std::string>> conflict_rows() const
    {
        // Stays empty when the table does not exist, so a run without conflicts and a run without
        // a table look the same to the tests.
        std::vector<std::vector<std::string>> rows;
        KUB_FOLDER_OBJECT* folder = fixture.cmp->get_report()->get_current_folder();
        const KUB_TABLE_OBJECT* table =
            kub_get_table_by_name(folder, folder->get_name() + " " + KUB_ZRG_CONFLICT, false);
        // Row 0 is the heading and is skipped. The null check sits in the loop condition, ahead of
        // the first use of the table.
        for (int i = 1; table != nullptr && i < table->get_number_of_rows(); ++i)
            rows.push_back(table->get_row(i)->get_texts());
        return rows;
    }
};

HUB_SETUP regions_with(std::vector<std::string> switches)
{
    HUB_SETUP setup;
    setup.design = "regions";
    setup.switches_on = std::move(switches);
    return setup;
}

// What a user sees for the example design with Corral regions.
TEST(GandeUserConstraints, RegionsDesignEndToEnd)
{
    CONSTRAINT_HUB hub(regions_with({}));
    ASSERT_NE(hub.fixture.cmp, nullptr);
    // The load reports failure because of the errors listed below, but it does not stop at the
    // first one: the table further down expects usable constraints for the other atoms.
    EXPECT_FALSE(hub.design->load_user_constraints());
    // Text, nesting and order are all compared. The indented lines are sub-messages of the nearest
    // unindented line above them.
    EXPECT_EQ(hub.posted(),
              (std::vector<std::string>{
                  "Warning (171080): Node \"sum|lut\" has conflicting location assignments",
                  "    Warning (171081): Ignored location assignment LCCOMB_X6_Y6_N0 to node \"sum|grp|lut~sum\"",
                  "Error (171018): Can't place node \"clash\" -- node has multiple location assignments on output ports",
                  "    Info (171019): Output port clash assigned to location LCCOMB_X4_Y2_N0",
                  "    Info (171019): Output port clash~sum assigned to location LCCOMB_X9_Y2_N0",
                  "    Info (171019): Output port clash assigned to location LCCOMB_X4_Y2_N0",
                  "Warning (171008): Conflicting Constraints Found.  See Corral Region Conflict Panel in Fitter "
                  "Report for details.",
                  // A member placed outside its locked region.
                  "Error (171006): The Fitter cannot add location assignment X6_Y4_N10 to node blk|strayed with "
                  "existing location assignment X1_Y1 to X4_Y6 in region 0",
              }));

    // Region 0 covers X 1 to 4 and Y 1 to 6. The location X2_Y3 of "blk|inside" fits both ranges,
    // so it is kept together with the region, while X6_Y5 of "blk|outside" fails on X because 6 is
    // greater than 4.
    const struct {
        const char* atom;
        const char* location;
        const char* sources;
        // The rectangle held in the soft set. It is filled for the atoms whose source is the
        // region, and empty for those settled by a direct location or left without a constraint.
        const char* soft;
    } expected[] = {
        {"fixed", "X6_Y2_N10", "User Location", "<empty>"},
        {"sum|lut", "X1_Y1_N0", "User Location", "<empty>"},
        {"clash", "<empty>", "None", "<empty>"},
        // Inside its locked region: narrowed to the region and kept in it.
        {"blk|inside", "X2_Y3_N10 in region 0", "User Region", "X1_Y1 to X4_Y6"},
        // Outside it, at equal specificity: the direct assignment wins.
        {"blk|outside", "X6_Y5_N10", "User Location", "<empty>"},
        {"blk|kept", "X1_Y1 to X4_Y6 in region 0", "User Region", "X1_Y1 to X4_Y6"},
        // A floating region nested in the locked one lends its rectangle.
        {"blk|free", "region 1", "User Region", "X1_Y1 to X4_Y6"},
        // Its member location could not be used: nothing is stored.
        {"blk|strayed", "<empty>", "None", "<empty>"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.atom);
        const BOXAL_LOCATION_CONSTRAINT& c = hub.constraint_of(e.atom);
        EXPECT_EQ(c.get_location_string(), e.location);
        EXPECT_EQ(c.get_source_string(), e.sources);
        EXPECT_EQ(c.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET).get_descriptive_location_string(), e.soft);
    }
    // Only the tie that the direct assignment won gives a row: the atom, the region's constraint,
    // the direct location and its source. "blk|strayed" also lies outside its region, but it ends
    // in an error message instead of a row.
    EXPECT_EQ(hub.conflict_rows(), (std::vector<std::vector<std::string>>{
                                       {"blk|outside", "X1_Y1 to X4_Y6 in region 0", "X6_Y5_N10", "User Location"}}));
    // The kept assignment is marked as honoured.
    const ZAL_OPTION* kept = ZAL_LOCATION_OPTION::get_option(hub.atom("sum|lut")->get_instance_name(), false);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->get_assignment()->test_flag(ZAL_ASSIGNMENT::FLAG_USED));
}

// Without the bonus for an assignment on the very name, the exact and the
// enclosing assignment of "sum|lut" are equally deep and stay in conflict.
TEST(GandeUserConstraints, WithoutPreferringAbsoluteAssignmentsEqualDepthsConflict)
{
    CONSTRAINT_HUB hub(regions_with({}));
    // This must follow the construction of the hub, because the hub reloads the configuration
    // while it is being built.
    cfg_set_off("gande_prefer_absolute_asgns");
    // The design made with the hub was created before the switch changed, so a new one is needed
    // to work with the new setting.
    hub.env->recreate_design();
    // Both the local pointer and the hub's member are replaced, since the member still holds the
    // design from before the call above.
    GANDE_DESIGN* design = hub.design = hub.env->get_design();
    BOXAL_LOCATION_CONSTRAINT constraint;
    int score = 0;
    bool ok = true;
    GANDE_MSGR msgr(hub.env.get());
    // The return value and ok answer different questions: the call returns true here although the
    // conflict clears ok. A caller that looks only at the return value would miss the conflict.
    EXPECT_TRUE(design->load_atom_user_location_constraint(hub.atom("sum|lut"), constraint, score, ok, &msgr));
    // The messages are gathered in the messenger first and must be posted before the capture can
    // show them.
    msgr.post();
    EXPECT_FALSE(ok);
    // With no bonus both assignments stand at 2, so neither can push the other aside. In the
    // end-to-end test the exact one wins and the other is merely reported as ignored.
    EXPECT_EQ(score, 2);
    EXPECT_EQ(hub.posted(),
              (std::vector<std::string>{
                  "Error (171018): Can't place node \"sum|lut\" -- node has multiple location assignments on "
                  "output ports",
                  "    Info (171019): Output port sum|lut assigned to location LCCOMB_X1_Y1_N0",
                  "    Info (171019): Output port sum|grp|lut~sum assigned to location LCCOMB_X6_Y6_N0",
                  "    Info (171019): Output port sum|lut assigned to location LCCOMB_X1_Y1_N0",
              }));
}

// Precedence between a direct assignment and a region membership, with the
// messages each side collected: the winner's are posted, the loser's dropped.
TEST(GandeUserConstraints, DirectAndRegionPrecedence)
{
    // X2_Y3 lies within the rectangle X1_Y1 to X4_Y6 of the locked region below, and X6_Y5 of the
    // next constant lies beyond its right edge.
    const BOXAL_LOCATION_CONSTRAINT inside(BOXAL_LOCKED_CONSTRAINT(643, 2, 3, 10), CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    const BOXAL_LOCATION_CONSTRAINT outside(BOXAL_LOCKED_CONSTRAINT(643, 6, 5, 10), CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    const BOXAL_LOCATION_CONSTRAINT locked_region(BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 1, 4, 6),
                                                  BOXAL_FLOATING_CONSTRAINT{0, -32768, -32768, -1},
                                                  CONSTRAINT_SOURCE_USER_REGION);
    // The locked part is left empty, so this region has the number 1 but no rectangle that a
    // direct location could fall outside of.
    const BOXAL_LOCATION_CONSTRAINT floating_region(BOXAL_LOCKED_CONSTRAINT(),
                                                    BOXAL_FLOATING_CONSTRAINT{1, -32768, -32768, -1},
                                                    CONSTRAINT_SOURCE_USER_REGION);
    const BOXAL_LOCATION_CONSTRAINT none;
    // The first two are the ids of the marker messages put into the two messengers further down,
    // so the posted list tells which side's messages were let through.
    constexpr int DIRECT_MSG = 171080, REGION_MSG = 171081, CONFLICT_WARNING = 171008;
    const struct {
        const char* name;
        const char* atom;
        std::vector<std::string> switches;
        BOXAL_LOCATION_CONSTRAINT direct;
        // The higher score is the more specific side: 5 against 3 lets the direct assignment win,
        // 5 against 7 the region, and 5 against 5 is a tie.
        int direct_score;
        // False stands for a direct assignment that was already found unusable. The call then
        // fails and stores nothing, whether the region's score is lower (3) or equal (5).
        bool direct_ok;
        int region_score; // -1: no region
        bool floating;    // the floating region instead of the locked one
        // False does not mean that nothing was stored. In "tie merged" the location X6_Y5_N10 has
        // no overlap with the locked region, so the call fails, yet the direct location is what
        // the atom ends up with.
        bool result;
        const char* stored; // the atom's constraint afterwards
        std::vector<int> posted;
        // A row is expected only for a tie between two usable sides, merged or not. The tie with a
        // refused direct assignment leaves none.
        bool conflict_row;
    } cases[] = {
        {"direct more specific", "blk|kept", {}, outside, 5, true, 3, false, true, "X6_Y5_N10", {DIRECT_MSG}, false},
        {"tie: direct wins", "blk|kept", {}, outside, 5, true, 5, false, true, "X6_Y5_N10", {DIRECT_MSG, CONFLICT_WARNING}, true},
        {"tie merged", "blk|kept", {"fit_merge_zrg_and_csf_location_constraints"}, outside, 5, true, 5, false, false,
         "X6_Y5_N10", {DIRECT_MSG, REGION_MSG, CONFLICT_WARNING}, true},
        {"tie merged inside", "blk|kept", {"fit_merge_zrg_and_csf_location_constraints"}, inside, 5, true, 5, true, true,
         "X2_Y3_N10 in region 1", {DIRECT_MSG, REGION_MSG, CONFLICT_WARNING}, true},
        {"region more specific", "blk|kept", {}, outside, 5, true, 7, false, true, "X1_Y1 to X4_Y6 in region 0",
         {REGION_MSG}, false},
        {"direct refused", "blk|kept", {}, outside, 5, false, 3, false, false, "<empty>", {DIRECT_MSG}, false},
        // A refused direct assignment is never merged quietly into a locked region.
        {"refused, inside locked region", "blk|kept", {}, inside, 5, false, 5, false, false, "<empty>", {DIRECT_MSG},
         false},
        // Nothing on either side, with merging on: nothing to merge.
        {"nothing at all", "blk|kept", {"fit_merge_zrg_and_csf_location_constraints"}, none, -1, true, -1, false, true,
         "<empty>", {DIRECT_MSG}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub for each case, so that stored constraints, captured messages and report rows
        // cannot carry over from the case before.
        CONSTRAINT_HUB hub(regions_with(c.switches));
        KRB_ATOM_NODE* atom = hub.atom(c.atom);
        BOXAL_LOCATION_CONSTRAINT direct = c.direct;
        // A negative score is tested first and selects the empty constraint, so the floating flag
        // has no effect in a case without a region.
        BOXAL_LOCATION_CONSTRAINT region = c.region_score < 0 ? none : c.floating ? floating_region : locked_region;
        // One messenger for each side, so that the call can post the messages of one and drop
        // those of the other.
        GANDE_MSGR direct_msgr(hub.env.get()), region_msgr(hub.env.get());
        // The test never posts these markers itself. If an id turns up in the posted list, the
        // call under test posted it.
        direct_msgr.add_msg(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS("direct"), atom, nullptr);
        region_msgr.add_msg(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS_IGNORING("region", "r"), atom, nullptr);
        // The region's presence is passed as a flag of its own next to its score, and both come
        // from the same field of the case, so they cannot disagree.
        EXPECT_EQ(hub.design->apply_direct_and_zrg_location_constraints(atom, direct, c.direct_score, c.direct_ok,
                                                                        &direct_msgr, region, c.region_score,
                                                                        c.region_score >= 0, &region_msgr),
                  c.result);
        EXPECT_EQ(hub.constraint_of(c.atom).get_location_string(), c.stored);
        EXPECT_EQ(hub.posted_ids(), c.posted);
        EXPECT_EQ(hub.conflict_rows().size(), c.conflict_row ? 1u : 0u);
    }
}

// A location inside an absolutely locked region is narrowed to it and keeps
// the region, quietly; without the switch only I/O atoms are merged so.
TEST(GandeUserConstraints, LockedMergeOfIoAtoms)
{
    // The rectangle only partly overlaps the region. X 0 to 2 against 1 to 4 leaves 1 to 2, and Y
    // 0 to 2 against 1 to 6 leaves 1 to 2, which gives the X1_Y1 to X2_Y2 expected for the I/O
    // atoms.
    const BOXAL_LOCATION_CONSTRAINT pad_location(BOXAL_LOCKED_CONSTRAINT::make_region(649, 0, 0, 2, 2),
                                                 CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    const BOXAL_LOCATION_CONSTRAINT locked_region(BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 1, 4, 6),
                                                  BOXAL_FLOATING_CONSTRAINT{0, -32768, -32768, -1},
                                                  CONSTRAINT_SOURCE_USER_REGION);
    const struct {
        const char* atom;
        const char* stored;
        // An empty list means a quiet merge: even the marker waiting in the direct messenger is
        // dropped.
        std::vector<int> posted;
    } cases[] = {
        {"clk", "X1_Y1 to X2_Y2 in region 0", {}},
        {"clk~ibuf", "X1_Y1 to X2_Y2 in region 0", {}},
        // A register is not merged: the direct assignment wins the tie.
        {"blk|kept", "X0_Y0 to X2_Y2", {171080, 171008}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atom);
        CONSTRAINT_HUB hub(regions_with({}));
        // Turned off after the hub has reloaded the configuration, and followed by a new design so
        // that the setting is the one in force.
        cfg_set_off("gande_merge_locked_zrg_and_location");
        hub.env->recreate_design();
        hub.design = hub.env->get_design();
        KRB_ATOM_NODE* atom = hub.atom(c.atom);
        BOXAL_LOCATION_CONSTRAINT direct = pad_location, region = locked_region;
        GANDE_MSGR direct_msgr(hub.env.get()), region_msgr(hub.env.get());
        direct_msgr.add_msg(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS("direct"), atom, nullptr);
        // Equal scores of 4 force a tie, so the outcome depends on the kind of atom and not on
        // which side is more specific.
        EXPECT_TRUE(hub.design->apply_direct_and_zrg_location_constraints(atom, direct, 4, true, &direct_msgr, region,
                                                                          4, true, &region_msgr));
        EXPECT_EQ(hub.constraint_of(c.atom).get_location_string(), c.stored);
        EXPECT_EQ(hub.posted_ids(), c.posted);
    }
}

TEST(GandeUserConstraints, LoadedOnceAndOnlyWhenAsked)
{
    {
        SCOPED_TRACE("loading twice");
        CONSTRAINT_HUB hub(regions_with({}));
        // The result is ignored, since this design is known to fail its load. What matters is that
        // the load has taken place.
        hub.design->load_user_constraints();
        EXPECT_EQ(internal_error_of([&] { hub.design->load_user_constraints(); }),
                  "Location info already loaded for this atom!");
        // The path for a single atom refuses a repeat as well, after "fixed" was covered by the
        // load of the whole design.
        EXPECT_EQ(internal_error_of([&] {
                      hub.design->load_user_constraint_information_for_one_atom(hub.atom("fixed"), true);
                  }),
                  "Location info already loaded for this atom!");
    }
    {
        SCOPED_TRACE("use_fitx_flow");
        CONSTRAINT_HUB hub(regions_with({"use_fitx_flow"}));
        // The same design fails its load in the end-to-end test, so success without any message
        // shows that its assignments were passed over.
        EXPECT_TRUE(hub.design->load_user_constraints());
        EXPECT_FALSE(hub.constraint_of("fixed").has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
        EXPECT_TRUE(hub.posted_ids().empty());
    }
    {
        SCOPED_TRACE("periphery-only compile");
        CONSTRAINT_HUB hub(regions_with({}));
        // Must be set before the load, which is where it takes effect.
        hub.fixture.cmp->set_periphery_only_compile(true);
        // The core's clashing assignments are not read at all.
        EXPECT_TRUE(hub.design->load_user_constraints());
        // A normal load gives "fixed" the location X6_Y2_N10, so finding no constraint on it shows
        // that its assignment was not taken in.
        EXPECT_FALSE(hub.constraint_of("fixed").has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
        EXPECT_TRUE(hub.posted_ids().empty());
    }
    // Runs after the last hub has gone out of scope, so tests that follow in the same process
    // start from a reloaded configuration.
    GANDE_CONFIG::reload_for_test();
}

} // namespace
