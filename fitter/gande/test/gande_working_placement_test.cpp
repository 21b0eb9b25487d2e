// The scratch placement: places and lookups, two atoms on one location,
// atoms fixed by exact locks, writing placements back as constraints and
// loading the fitter's placement with composite blocks.
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_working_placement.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_test_utils.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "fitter_boxal/boxal_constraint_source.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

namespace {

using SPOT = std::array<int, 3>;

// The same source serves for the locks set on atoms, for building the scratch placement and for
// writing it back. Writing back with a different source draws a warning, as the lock test checks.
const BOXAL_CONSTRAINT_SOURCE GANDE_WORKING_PLACEMENT_LOCK_SOURCE(CONSTRAINT_SOURCE_PLACEMENT_LOCK);

// Bundles the fixture with the environment, design and device made from it. The data members
// depend on one another from top to bottom, so their order of declaration must stay: the
// environment needs the fixture's cmp, and the two pointers come from the environment.
struct PLACEMENT_HUB {
    explicit PLACEMENT_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup) {}

    int id(const std::string& name) const { return atom_named(*env, name)->get_id(); }

    // Every place that takes the atom, in grid order.
    std::vector<SPOT> spots_for(int atom_id) const
    {
        std::vector<SPOT> spots;
        const int type = design->get_krb_atom_node(atom_id)->get_wysiwyg_type();
        // The number of sub-locations is asked for at each x and y, as it may differ across the
        // grid. The test looks only at whether the device accepts the atom type there, not at
        // whether the place is taken, so callers must keep track of used places themselves.
        for (int x = 0; x < device->get_nx(); ++x)
            for (int y = 0; y < device->get_ny(); ++y)
                for (int z = 0; z < device->get_num_sub_locations(x, y); ++z)
                    if (device->can_atom_type_and_mode_be_placed_at_location(type, 0, x, y, z)) spots.push_back({x, y, z});
        return spots;
    }

    SPOT loc_of(const GANDE_WORKING_PLACEMENT& wp, int atom_id) const
    {
        SPOT s{};
        // The three coordinates are written through pointers into the array. For an atom without a
        // place they come back as -1 each, which is the UNPLACED value below.
        wp.get_loc_of_atom(atom_id, &s[0], &s[1], &s[2]);
        return s;
    }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    GANDE_DESIGN* design = env->get_design();
    GANDE_DEVICE* device = env->get_device();
};

// Gives the id of the atom that the place names, or -1 when it is free.
int at(const GANDE_WORKING_PLACEMENT& wp, const SPOT& s)
{
    return wp.get_atom_at_loc(s[0], s[1], s[2]);
}

BOXAL_LOCATION_CONSTRAINT exact(const SPOT& s, int source)
{
    return BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(643, s[0], s[1], s[2]), source);
}

const SPOT UNPLACED{-1, -1, -1};

} // namespace

TEST(GandeWorkingPlacement, PlacesMovesAndRemovesAtoms)
{
    PLACEMENT_HUB hub;
    GANDE_WORKING_PLACEMENT wp(hub.env.get(), GANDE_WORKING_PLACEMENT_LOCK_SOURCE);
    const int a = hub.id("cnt[0]");
    const int b = hub.id("cnt[1]");
    const std::vector<SPOT> spots = hub.spots_for(a);
    // Guards the two index operations below. The places are looked up for a but used for b as
    // well, as both are registers.
    ASSERT_GE(spots.size(), 2u);
    const SPOT s0 = spots[0];
    const SPOT s1 = spots[1];
    EXPECT_EQ(hub.loc_of(wp, a), UNPLACED);
    EXPECT_EQ(at(wp, s0), -1);
    EXPECT_FALSE(wp.is_location_constrained(s0[0], s0[1], s0[2]));

    // A second atom on an occupied place: the first still names it.
    wp.place_atom_at_loc(s0[0], s0[1], s0[2], a);
    wp.place_atom_at_loc(s0[0], s0[1], s0[2], b);
    // The two lookups can disagree on purpose: the place names the latest atom, b, while a still
    // reports the same place as its own.
    EXPECT_EQ(at(wp, s0), b);
    EXPECT_EQ(hub.loc_of(wp, a), s0);
    // Taking the first one away leaves the place to the second.
    wp.remove_atom_from_loc(a);
    // Removing a must clear the place only if the place still names a. Clearing it regardless
    // would lose b here.
    EXPECT_EQ(at(wp, s0), b);
    EXPECT_EQ(hub.loc_of(wp, a), UNPLACED);

    // Moving frees the old place; removing at a free place changes nothing.
    wp.place_atom_at_loc(s1[0], s1[1], s1[2], b);
    EXPECT_EQ(at(wp, s0), -1);
    EXPECT_EQ(at(wp, s1), b);
    // The place s0 is free by now because b has moved to s1, so this removal finds nobody and must
    // leave b where it is.
    wp.remove_atom_from_loc(s0[0], s0[1], s0[2]);
    EXPECT_EQ(hub.loc_of(wp, b), s1);
    wp.remove_atom_from_loc(s1[0], s1[1], s1[2]);
    EXPECT_EQ(hub.loc_of(wp, b), UNPLACED);
    EXPECT_EQ(at(wp, s1), -1);
    // Placing and removing an atom does not by itself make it constrained.
    EXPECT_FALSE(wp.is_atom_constrained(b));

    // The expected strings are the texts of the failed checks, so rewording a check breaks these
    // lines. Valid values run from 0 to one below the size, which makes -1 and get_ny() the
    // nearest values outside.
    EXPECT_EQ(internal_error_of([&] { wp.place_atom_at_loc(-1, 0, 0, a); }), "x >= 0 && x < m_nx");
    EXPECT_EQ(internal_error_of([&] { wp.place_atom_at_loc(0, hub.device->get_ny(), 0, a); }), "y >= 0 && y < m_ny");
    // A place for the combinational atom lies on the grid but does not take a register, so the
    // range checks pass and the compatibility check is the one that fails.
    const SPOT comb = hub.spots_for(hub.id("cnt[0]~comb")).front();
    EXPECT_EQ(internal_error_of([&] { wp.place_atom_at_loc(comb[0], comb[1], comb[2], a); }),
              "GANDE_WORKING_PLACEMENT: Attempt to place atom at incompatible location");
    // One past the highest atom id is expected to fall outside the table of atom locations.
    EXPECT_EQ(internal_error_of([&] { wp.is_atom_constrained(hub.design->get_max_atom_id(false) + 1); }),
              "atom_id >= 0 && atom_id < static_cast<int>(m_atom_locations.size())");
}

TEST(GandeWorkingPlacement, AtomsMadeAfterConstructionCanBePlaced)
{
    PLACEMENT_HUB hub;
    // Built before the new atom exists, so its tables cannot have been made with that atom in
    // mind.
    GANDE_WORKING_PLACEMENT wp(hub.env.get(), GANDE_WORKING_PLACEMENT_LOCK_SOURCE);
    J4H4_TEST_UTILS utils;
    utils.create_fitter_environment(hub.fixture.cmp);
    KRB_ATOM_NODE* node = utils.create_atom(KRB_ATOM_FF_ENUM, 0, "late_reg", -1, -1, -1, KRB_ATOM_NO_LOCATION);
    ASSERT_NE(node, nullptr);
    // The atom must be known to the design before its id is used, because spots_for() looks the
    // node up there.
    hub.design->insert_atom(node, false);
    // Asking about the late atom must give the unplaced answer and not a range error, even before
    // it is first placed.
    EXPECT_EQ(hub.loc_of(wp, node->get_id()), UNPLACED);
    const SPOT s = hub.spots_for(node->get_id()).front();
    wp.place_atom_at_loc(s[0], s[1], s[2], node->get_id());
    EXPECT_EQ(at(wp, s), node->get_id());
    EXPECT_EQ(hub.loc_of(wp, node->get_id()), s);
}

TEST(GandeWorkingPlacement, ExactLocksFixAtomsAndOnlyFreeAtomsAreWrittenBack)
{
    for (bool swapping : {false, true}) {
        SCOPED_TRACE(swapping ? "router may swap" : "locks hold");
        HUB_SETUP setup;
        if (swapping) setup.switch_on("vpr_route_allow_alm_swapping_for_hard_lock");
        PLACEMENT_HUB hub(setup);
        const int fixed = hub.id("cnt[0]");
        const int moved = hub.id("cnt[1]");
        const int stays_unplaced = hub.id("cnt[2]");
        const int misplaced = hub.id("cnt[3]");
        const std::vector<SPOT> spots = hub.spots_for(fixed);
        const SPOT comb = hub.spots_for(hub.id("cnt[0]~comb")).front();
        // The locks have to be in the design before the scratch placement is built, since its
        // construction is what turns them into placed, fixed atoms.
        hub.design->replace_this_atoms_constraints_in_a_dangerous_manner(
            fixed, exact(spots[0], CONSTRAINT_SOURCE_PLACEMENT_LOCK));
        // A lock the device does not allow leaves the atom unplaced.
        hub.design->replace_this_atoms_constraints_in_a_dangerous_manner(
            misplaced, exact(comb, CONSTRAINT_SOURCE_PLACEMENT_LOCK));

        GANDE_WORKING_PLACEMENT wp(hub.env.get(), GANDE_WORKING_PLACEMENT_LOCK_SOURCE);
        // Holds with the switch on or off: a register locked to a combinational place is left out
        // without stopping the construction.
        EXPECT_EQ(hub.loc_of(wp, misplaced), UNPLACED);
        // With swapping allowed, even a valid lock does not fix the atom, so the checks on fixed
        // atoms below do not apply.
        if (swapping) {
            EXPECT_EQ(hub.loc_of(wp, fixed), UNPLACED);
            continue;
        }
        EXPECT_EQ(hub.loc_of(wp, fixed), spots[0]);
        EXPECT_TRUE(wp.is_atom_constrained(fixed));
        EXPECT_TRUE(wp.is_location_constrained(spots[0][0], spots[0][1], spots[0][2]));

        // Copies and not references, as a reference to the stored constraint would end up being
        // compared with itself after the write-back.
        const BOXAL_LOCATION_CONSTRAINT fixed_before = hub.design->get_atom_location_constraint(fixed);
        const BOXAL_LOCATION_CONSTRAINT unplaced_before = hub.design->get_atom_location_constraint(stays_unplaced);
        wp.place_atom_at_loc(spots[1][0], spots[1][1], spots[1][2], moved);
        // Three kinds of atom meet here: one fixed by its lock, one without a place, and one
        // placed freely. Only the last gets a new constraint.
        wp.apply_constraints_to_placed_atoms(GANDE_WORKING_PLACEMENT_LOCK_SOURCE);
        EXPECT_TRUE(hub.design->get_atom_location_constraint(fixed).is_equal_to(fixed_before));
        EXPECT_TRUE(hub.design->get_atom_location_constraint(stays_unplaced).is_equal_to(unplaced_before));
        const BOXAL_LOCKED_CONSTRAINT written =
            hub.design->get_atom_location_constraint(moved).get_locked_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
        EXPECT_TRUE(written.is_specified_exactly());
        // The sub-location is the z of the place, so the written lock names exactly the spot that
        // was chosen.
        EXPECT_EQ((SPOT{written.get_x(), written.get_y(), written.get_sub_location()}), spots[1]);
        EXPECT_TRUE(hub.fixture.debug_lines_with("WARNING: GANDE_WORKING_PLACEMENT").empty());

        // This source differs from the one the placement was built with. No warning line existed
        // just before, so the single line counted next comes from this call.
        wp.apply_constraints_to_placed_atoms(BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_CARRY_CHAIN));
        EXPECT_EQ(hub.fixture.debug_lines_with("WARNING: GANDE_WORKING_PLACEMENT").size(), 1u);
    }
}

TEST(GandeWorkingPlacement, FitterPlacementFillsCompositeBlocksInOrder)
{
    PLACEMENT_HUB hub;
    const int first = hub.id("cnt[0]");
    const int second = hub.id("cnt[1]");
    const MOLP_PLACE_INFO* place = hub.device->get_place_info();

    // The fitter's placement: every other atom on the first free place that
    // takes it; the two registers only in one logic block, away from all.
    std::set<SPOT> used;
    // Remembers where each atom was put, to be compared with the loaded placement at the end.
    std::map<int, SPOT> placed;
    for (KRB_ATOM_NODE* atom : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int id = atom->get_id();
        // The two registers are held back for the block below, and atoms that the fitter does not
        // place are not expected to have a spot.
        if (id == first || id == second || !HEP_ATOM_UTIL::is_placeable_by_fitter(atom)) continue;
        // The first fit in grid order wins. Since spots_for() ignores occupation, the used set is
        // what keeps two atoms off one place.
        for (const SPOT& s : hub.spots_for(id)) {
            if (used.count(s)) continue;
            // Recorded in the device and not in a scratch placement, because the device is where
            // the load has to find it.
            hub.device->place_atom_at_sub_location(s[0], s[1], s[2], id);
            used.insert(s);
            placed[id] = s;
            break;
        }
        // Stops with the atom's name if no place was left, so that a grid too small for the design
        // is not mistaken for a faulty load.
        ASSERT_TRUE(placed.count(id)) << hub.design->get_atom_name(id);
    }
    // The last place in grid order, at the far end from where the search above begins, which keeps
    // the block clear of the other atoms.
    const SPOT block = hub.spots_for(first).back();
    const std::vector<MOLP_GID> tops = place->get_top_level_blocks_at_coordinate(block[0], block[1]);
    // The code below takes the front block as the only one at this coordinate.
    ASSERT_EQ(tops.size(), 1u);
    // Both registers are assigned to the block as a whole, with no sub-location. Choosing one is
    // left to the load.
    for (int id : {first, second})
        hub.design->get_krb_atom_node(id)->set_location(place->get_place_block(tops.front())->get_element_enum(),
                                                        tops.front());

    GANDE_WORKING_PLACEMENT wp(hub.env.get(), BOXAL_CONSTRAINT_SOURCE(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    // Has two kinds of input to combine: exact places recorded in the device and registers known
    // only by their block.
    wp.load_post_fitter_placement();
    for (const auto& [id, s] : placed) EXPECT_EQ(hub.loc_of(wp, id), s) << hub.design->get_atom_name(id);
    std::vector<SPOT> in_block;
    for (const SPOT& s : hub.spots_for(first))
        if (s[0] == block[0] && s[1] == block[1]) in_block.push_back(s);
    // The block needs room for both registers before the first two entries are read.
    ASSERT_GE(in_block.size(), 2u);
    // The list keeps the order of spots_for(), which within one block means rising z. The first
    // register therefore gets the lowest place that takes it and the second the next one, in the
    // order of the test's name.
    EXPECT_EQ(hub.loc_of(wp, first), in_block[0]);
    EXPECT_EQ(hub.loc_of(wp, second), in_block[1]);
}
