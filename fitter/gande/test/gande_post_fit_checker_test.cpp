// The post-fit placement checker on a legal placement of the counter design
// (every atom on the first free place that takes it, on the block part of
// gande_block_part.h), each case breaking it one way.
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_post_fit_checker.h"
#include "fitter/gande/test/gande_block_part.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using GANDE_CHECKER_SPOT = std::array<int, 3>;

// Both corners belong to the rectangle, so equal corners give one cell, and a block in column xmax
// still counts as touching it. The corner-cell case below depends on this.
BOXAL_LOCKED_CONSTRAINT gande_checker_rect(int xmin, int ymin, int xmax, int ymax)
{
    return BOXAL_LOCKED_CONSTRAINT::make_region(0, xmin, ymin, xmax, ymax);
}

} // namespace

// Harness for the checker cases. The constructor builds the fixture and environment and places the
// atoms greedily, so a test starts from a placement that passes. The test then breaks one thing
// and calls run(), which returns the text of the internal error, or an empty string. The used and
// where members are the harness's own record: only place() updates them, so a test that moves an
// atom directly through the device leaves them describing the old position.
struct GANDE_CHECKER_HUB {
    // The setup goes through with_block_part before the fixture is built, so the hook that writes
    // the block part is already set when the fixture takes the setup.
    explicit GANDE_CHECKER_HUB(HUB_SETUP setup) : fixture(with_block_part(std::move(setup)))
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        design = env->get_design();
        device = env->get_device();
        // Each atom takes the first free place, and place() marks it used, so the next atom with
        // the same needs gets the one after it. The result depends on traversal order and is legal
        // only because no two atoms share a spot.
        for (KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (!HEP_ATOM_UTIL::is_placeable_by_fitter(atom)) continue;
            const std::vector<GANDE_CHECKER_SPOT> spots = free_spots(atom->get_id(), -1);
            if (spots.empty()) {
                // A constructor cannot use the fatal ASSERT macros, so the failure is recorded and
                // the loop goes on. The atom then has no entry in where, and a later spot() on it
                // throws from at().
                ADD_FAILURE() << "no place for " << design->get_atom_name(atom->get_id());
                continue;
            }
            place(atom->get_id(), spots.front());
        }
    }

    static HUB_SETUP with_block_part(HUB_SETUP setup)
    {
        // This replaces any edit_devices hook the caller put in the setup; the other settings,
        // such as the switches, pass through untouched.
        setup.edit_devices = [](const std::filesystem::path& dir) {
            gande_write_block_part(dir, "KVS10", GANDE_BLOCK_PART());
        };
        return setup;
    }

    // The free places that take the atom, in grid order; only in column X
    // unless X is -1.
    std::vector<GANDE_CHECKER_SPOT> free_spots(int atom_id, int only_x) const
    {
        std::vector<GANDE_CHECKER_SPOT> spots;
        const int type = design->get_krb_atom_node(atom_id)->get_wysiwyg_type();
        // X is the outermost loop, then Y, then Z, so front() is the spot in the lowest column,
        // then the lowest row, then the lowest sub-location.
        for (int x = 0; x < device->get_nx(); ++x)
            for (int y = 0; y < device->get_ny(); ++y)
                for (int z = 0; z < device->get_num_sub_locations(x, y); ++z)
                    if ((only_x < 0 || x == only_x) && !used.count({x, y, z}) &&
                        device->can_atom_type_and_mode_be_placed_at_location(type, 0, x, y, z))
                        spots.push_back({x, y, z});
        return spots;
    }

    // Moves an atom, or places it for the first time. The atom's old spot stays in used, so a
    // caller that moves an atom must erase that spot first if it should become free again, as the
    // QX test does.
    void place(int atom_id, const GANDE_CHECKER_SPOT& s)
    {
        device->clear_atom_location(atom_id);
        device->place_atom_at_sub_location(s[0], s[1], s[2], atom_id);
        used.insert(s);
        where[atom_id] = s;
    }

    int id(const std::string& name) const { return atom_named(*env, name)->get_id(); }

    // The atom's block (its top-level block) as a one-cell rectangle.
    GANDE_CHECKER_SPOT spot(int atom_id) const { return where.at(atom_id); }

    // Replaces the atom's constraints with one hard user region. Because the old ones are removed
    // first, a second call moves the region instead of adding another, which the QX test uses to
    // try two regions on one atom.
    void constrain_to(int atom_id, const BOXAL_LOCKED_CONSTRAINT& region) const
    {
        design->remove_this_atoms_constraint_in_a_dangerous_manner(atom_id);
        BOXAL_LOCATION_CONSTRAINT constraint(region, CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
        constraint.add_locked_for_set(0, region);
        design->apply_atom_location_constraint(atom_id, constraint);
    }

    // Each call makes a new checker on the current state of the environment, so a test can change
    // something and run again. An empty result means that no check raised an internal error.
    std::string run() const
    {
        return internal_error_of([&] { GANDE_POST_FIT_CHECKER(env.get()).run_legality_checks(); });
    }

    // Members are built in this order and destroyed in reverse. The environment is made from
    // fixture.cmp, so env must stay below fixture to be destroyed before it.
    GANDE_BLOCK_PART_DIES dies;
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // The design and device pointers are borrowed from env and are good only as long as it lives.
    GANDE_DESIGN* design = nullptr;
    GANDE_DEVICE* device = nullptr;
    std::set<GANDE_CHECKER_SPOT> used;
    std::map<int, GANDE_CHECKER_SPOT> where;
};

// Each row names the switches to turn on, the change that breaks the placement, the exact internal
// error expected and a piece of debug output to look for. An empty error means the checks must
// pass, and a null debug line means the output is not examined.
TEST(GandePostFitChecker, ProvesPlacementsCompleteAndLegal)
{
    const char* const REGION_BOUNDS = "Problem in ::check_atom_is_within_region_bounds";
    const struct {
        const char* name;
        std::vector<std::string> switches;
        std::function<void(GANDE_CHECKER_HUB&)> change;
        const char* internal_error;
        const char* debug_line;
    } cases[] = {
        {"a legal placement", {}, [](GANDE_CHECKER_HUB&) {}, "", "0 atoms of 0 at preferred location"},
        {"an unplaced atom",
         {},
         [](GANDE_CHECKER_HUB& h) { h.device->clear_atom_location(h.id("cnt[1]")); },
         "GANDE_POST_FIT_CHECKER::check_all_atoms_placed: All atoms not placed.", "not placed."},
        {"an unplaced atom, validation skipped",
         {"gande_skip_post_fit_placement_validation"},
         [](GANDE_CHECKER_HUB& h) { h.device->clear_atom_location(h.id("cnt[1]")); },
         "GANDE_POST_FIT_CHECKER::check_all_atoms_placed: All atoms not placed.", "not placed."},
        {"two atoms at one location",
         {},
         [](GANDE_CHECKER_HUB& h) {
             // cnt[1] leaves its own place and is put on the exact sub-location of cnt[0]. The
             // device is called directly, since place() would also record the doubled spot in the
             // harness.
             const GANDE_CHECKER_SPOT s = h.spot(h.id("cnt[0]"));
             h.device->clear_atom_location(h.id("cnt[1]"));
             h.device->place_atom_at_sub_location(s[0], s[1], s[2], h.id("cnt[1]"));
         },
         "Multiple atoms found at the same location.", "were found in the same location."},
        {"two atoms at one location, sub-locations ignored",
         {"gande_post_fit_check_ignore_le_sub_location_constraints"},
         [](GANDE_CHECKER_HUB& h) {
             // The same collision as in the row above, but with the switch on the checker must
             // raise no error.
             const GANDE_CHECKER_SPOT s = h.spot(h.id("cnt[0]"));
             h.device->clear_atom_location(h.id("cnt[1]"));
             h.device->place_atom_at_sub_location(s[0], s[1], s[2], h.id("cnt[1]"));
         },
         "", nullptr},
        {"a register on a pad",
         {},
         [](GANDE_CHECKER_HUB& h) {
             // The location is written to the netlist node itself, not through the device's
             // placing call. The error expected here comes from the working placement rather than
             // from one of the checker's own messages.
             const MOLP_PLACE_INFO* place = h.device->get_place_info();
             h.design->get_krb_atom_node(h.id("cnt[1]"))->set_location(DEV_ELEMENT_IO_PAD,
                 place->get_global_id(DEV_ELEMENT_IO_PAD, 0, 7, 0));
         },
         "GANDE_WORKING_PLACEMENT: Attempt to place atom at incompatible location", nullptr},
        {"a register on a pad, validation skipped",
         {"gande_skip_post_fit_placement_validation"},
         [](GANDE_CHECKER_HUB& h) {
             // The switch lets this bad location through. It does not cover completeness: the
             // unplaced atom above still fails with the same switch on.
             const MOLP_PLACE_INFO* place = h.device->get_place_info();
             h.design->get_krb_atom_node(h.id("cnt[1]"))->set_location(DEV_ELEMENT_IO_PAD,
                 place->get_global_id(DEV_ELEMENT_IO_PAD, 0, 7, 0));
         },
         "", nullptr},
        {"a block touching its region at one corner cell",
         {},
         [](GANDE_CHECKER_HUB& h) {
             // With cnt[0] at column 5, row 4, the region spans (2,1) to (5,4) and shares only the
             // cell (5,4) with the block. One common cell is enough to pass.
             const GANDE_CHECKER_SPOT s = h.spot(h.id("cnt[0]"));
             h.constrain_to(h.id("cnt[0]"), gande_checker_rect(s[0] - 3, s[1] - 3, s[0], s[1]));
         },
         "", nullptr},
        {"a block one cell off its region",
         {},
         [](GANDE_CHECKER_HUB& h) {
             // With cnt[0] at column 5, row 4, the region spans (6,4) to (8,4), so the block
             // misses it by a single column and the bounds check must fail.
             const GANDE_CHECKER_SPOT s = h.spot(h.id("cnt[0]"));
             h.constrain_to(h.id("cnt[0]"), gande_checker_rect(s[0] + 1, s[1], s[0] + 3, s[1]));
         },
         REGION_BOUNDS, "It is in a region with bounds"},
        {"preferred locations counted",
         {},
         [](GANDE_CHECKER_HUB& h) {
             // cnt[0] prefers the very cell it stands on, so it counts as being at its preferred
             // location.
             const GANDE_CHECKER_SPOT s = h.spot(h.id("cnt[0]"));
             h.design->apply_atom_location_constraint(
                 h.id("cnt[0]"), BOXAL_LOCATION_CONSTRAINT(gande_checker_rect(s[0], s[1], s[0], s[1]),
                                                           CONSTRAINT_SOURCE_PREFERRED_LOCATION));
             // cnt[1] gets a preference that it does not meet, which gives 1 of 2. The total
             // counts only atoms that have a preference, as the legal placement reports 0 of 0,
             // and a missed preference is not an error.
             h.design->apply_atom_location_constraint(
                 h.id("cnt[1]"), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(643, 11, 7, 0),
                                                           CONSTRAINT_SOURCE_PREFERRED_LOCATION));
         },
         "", "1 atoms of 2 at preferred location"},
    };
    // Each case builds its own hub, so a broken placement cannot carry over into the next one.
    // Switches go into the setup before the hub is built, and the change is made after the legal
    // placement exists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        for (const std::string& key : c.switches) setup.switch_on(key);
        GANDE_CHECKER_HUB hub(setup);
        c.change(hub);
        EXPECT_EQ(hub.run(), c.internal_error);
        if (c.debug_line != nullptr) {
            EXPECT_FALSE(hub.fixture.debug_lines_with(c.debug_line).empty());
        }
    }
}

// Checks the distance a block with a QX record may lie from its region: 20 columns pass and 21
// fail, while with the tolerance switched off 20 fail as well.
TEST(GandePostFitChecker, QxBlocksMayLieNearTheirRegionUnlessToleranceIsOff)
{
    for (const bool no_tolerance : {false, true}) {
        SCOPED_TRACE(no_tolerance ? "no tolerance" : "tolerance");
        HUB_SETUP setup;
        if (no_tolerance) setup.switch_on("vpr_qx_region_no_tolerance");
        GANDE_CHECKER_HUB hub(setup);
        // A register in the logic block of the QX column, with QX record 5
        // (one cell), held to a region 20 columns to its right.
        const int reg = hub.id("cnt[0]");
        // Column 9 is the QX column. The list is made while the register still holds its first
        // spot, so that spot is not among the candidates.
        const std::vector<GANDE_CHECKER_SPOT> in_qx = hub.free_spots(reg, 9);
        ASSERT_FALSE(in_qx.empty());
        // place() only adds to used, so the old spot is released by hand before the move.
        hub.used.erase(hub.spot(reg));
        hub.place(reg, in_qx.front());
        ASSERT_NE(lof_current_interface(), nullptr);
        // This ties the register to QX record 5, whose extents are set to one cell just below;
        // both are needed to describe the block.
        lof_current_interface()->set_int_data(hub.design->get_krb_atom_node(reg), LOF_INT_QX_RECORD, 5);
        DEV_QX_INFO* qx = YUST_UTILITY::get_current_device()->edit_qx_info();
        qx->set_record_value(5, DEV_QX_INFO::FIELD_X_EXTENT, 1);
        qx->set_record_value(5, DEV_QX_INFO::FIELD_Y_EXTENT, 1);
        const int y = in_qx.front()[1];
        // The region starts at column 29 and the register stands in column 9, so the gap is 29 - 9
        // = 20 columns. Using the register's own row leaves only the X distance to decide the
        // result.
        hub.constrain_to(reg, gande_checker_rect(29, y, 30, y));
        EXPECT_EQ(hub.run(), no_tolerance ? "Problem in ::check_atom_is_within_region_bounds" : "");
        // One column further is too far either way.
        hub.constrain_to(reg, gande_checker_rect(30, y, 31, y));
        // Now the gap is 30 - 9 = 21 columns, so the same error is expected with and without
        // tolerance.
        EXPECT_EQ(hub.run(), "Problem in ::check_atom_is_within_region_bounds");
        // The QX records and the LOF data are reached through global accessors rather than through
        // the hub, so they are cleared before the next pass sets them again.
        qx->clear();
        lof_current_interface()->clear_data(hub.design->get_krb_atom_node(reg));
    }
}

// Places child regions inside and outside their parent. The parent "outer" covers columns 1 to 4
// and rows 1 to 6, so a child at column 2 fits and one at column 7 does not.
TEST(GandePostFitChecker, ChildRegionsMustLieInsideTheirParents)
{
    const struct {
        const char* name;
        bool post_fit_netlists;
        int child_x; // the child region "inner" of "outer" (X1_Y1, 4 x 6), one cell
        const char* internal_error;
    } cases[] = {
        {"inside", false, 2, ""},
        {"outside", false, 7, "Problem in ::check_child_region_placements_are_acceptable"},
        {"outside, from post-fit netlists", true, 7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GANDE_CHECKER_HUB hub{HUB_SETUP()};
        // The mode must be set before the incremental utility is replaced below; the utility made
        // with the environment would still hold the earlier mode. With post-fit netlists in use,
        // the child at column 7 is accepted.
        hub.fixture.cmp->set_castweld_compile_using_post_fit_netlist(c.post_fit_netlists);
        // The incremental utility reads the compile mode when it is made.
        hub.env->replace_netlist_reuse_utility(new GANDE_INCREMENTAL_UTILITY(hub.env.get()));
        ZAL_NAMESPACE* ns = hub.fixture.cmp->get_cap_inst();
        // Region 0 is a parent that is never compared; its child lies apart.
        add_corral_region(ns, "first", locked_region(1, 1, 1, 1), {});
        add_corral_region(ns, "outer", locked_region(1, 1, 4, 6), {});
        // One cell at (child_x, 2). Row 2 always lies within the parent's rows, so only the column
        // decides.
        std::vector<std::pair<int, std::string>> inner = locked_region(c.child_x, 2, 1, 1);
        inner.emplace_back(WOB_VARIABLE_CORRAL_REGION_PARENT, "outer");
        add_corral_region(ns, "inner", inner, {});
        std::vector<std::pair<int, std::string>> stray = locked_region(9, 6, 1, 1);
        stray.emplace_back(WOB_VARIABLE_CORRAL_REGION_PARENT, "first");
        add_corral_region(ns, "stray", stray, {});
        // A child with a parent but no location of its own must not cause an error.
        add_corral_region(ns, "unplaced", {{WOB_VARIABLE_CORRAL_REGION_PARENT, "outer"}}, {});
        // The regions were added to the namespace after the environment was made, so its region
        // list has to be reloaded before the checker can see them.
        hub.env->clear_and_reload_corral_constraints();
        const BOXAL_BURIN_REGION_LIST* regions = hub.env->get_burin_region_list();
        ASSERT_EQ(regions->get_num_regions(), 5);
        // The order of adding gives the ids. If "first" were not region 0, the stray child at
        // (9,6) would be compared with its parent at (1,1) and every case would fail.
        ASSERT_EQ(regions->find_region("first"), 0);
        EXPECT_EQ(hub.run(), c.internal_error);
    }
    // A region id equal to the number of regions names none.
    GANDE_CHECKER_HUB hub{HUB_SETUP()};
    const GANDE_POST_FIT_CHECKER checker(hub.env.get());
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    const int count = hub.env->get_burin_region_list()->get_num_regions();
    EXPECT_EQ(internal_error_of([&] { checker.get_region_corners_for_region(count, &xmin, &ymin, &xmax, &ymax); }),
              "xr_id >= 0 && xr_id < burin_region_list->get_num_burin_regions()");
}

// Floating regions get their place through a writeback instead of an assignment. Until that
// happens, neither their members nor their nested regions are held to them.
TEST(GandePostFitChecker, FloatingRegionsBindTheirMembersOnceTheyHaveAPlace)
{
    const char* const REGION_BOUNDS = "Problem in ::check_atom_is_within_region_bounds";
    const char* const CHILD_REGION = "Problem in ::check_child_region_placements_are_acceptable";
    const struct {
        const char* name;
        bool placed;
        bool away;    // the 3 x 3 region "rf" put beside cnt[0], its member, instead of at it
        // "rf" is 3 cells wide and covers offsets 0 to 2 from its corner, so an offset of 1 lies
        // inside and 3 is the first column outside.
        int inner_dx; // "rf_in" of "rf": one cell, this far right of rf's corner
        const char* internal_error;
    } cases[] = {
        {"members inside the placed region", true, false, 1, ""},
        {"a member outside the placed region", true, true, 1, REGION_BOUNDS},
        {"a nested region outside its parent", true, false, 3, CHILD_REGION},
        {"a region without a place", false, true, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GANDE_CHECKER_HUB hub{HUB_SETUP()};
        ZAL_NAMESPACE* ns = hub.fixture.cmp->get_cap_inst();
        // Region 0 is never a parent that is compared: "rf" comes second.
        add_corral_region(ns, "first", locked_region(1, 1, 1, 1), {});
        add_corral_region(ns, "rf", {{WOB_VARIABLE_CORRAL_REGION_STATE, "FLOATING"}}, {});
        add_corral_region(ns, "rf_in",
                          {{WOB_VARIABLE_CORRAL_REGION_STATE, "FLOATING"}, {WOB_VARIABLE_CORRAL_REGION_PARENT, "rf"}},
                          {});
        hub.env->clear_and_reload_corral_constraints();
        BOXAL_BURIN_REGION_LIST* regions = hub.env->get_burin_region_list();
        // The code below uses the literal ids 1 for "rf" and 2 for "rf_in", so the order in which
        // the regions are added must not change.
        ASSERT_EQ(regions->find_region("rf"), 1);
        ASSERT_TRUE(regions->is_floating(1));
        const int member = hub.id("cnt[0]");
        // No offset is given, so the atom is bound to the region as a whole and not to a cell
        // within it.
        const BOXAL_FLOATING_CONSTRAINT in_rf{1, BOXAL_FLOATING_CONSTRAINT::NO_OFFSET,
                                              BOXAL_FLOATING_CONSTRAINT::NO_OFFSET, -1};
        hub.design->apply_atom_location_constraint(
            member, BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), in_rf, CONSTRAINT_SOURCE_USER_REGION));
        const GANDE_CHECKER_SPOT s = hub.spot(member);
        // When away, "rf" must miss the member without getting a negative column. A member at
        // column 6 puts it at 2, covering 2 to 4; a member at column 3 puts it at 5, covering 5 to
        // 7. The limit of 4 gives column 0 at the lowest.
        const int x = !c.away ? s[0] : s[0] >= 4 ? s[0] - 4 : s[0] + 2, y = s[1];
        // Without the writeback the last case, which is wrong on both counts, must still pass.
        if (c.placed) {
            regions->writeback_dfp_region(1, x, y, 3, 3);
            regions->writeback_dfp_region(2, x + c.inner_dx, y, 1, 1);
        }
        EXPECT_EQ(hub.run(), c.internal_error);
    }
}
