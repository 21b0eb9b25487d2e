/*
 * Tests how atoms are kept in Corral regions: moving a group into one common region, turning
 * regions into soft locks, and writing regions to the floorplan result, the atom netlist and a
 * dump file. REGION_HUB loads five fixed regions around the counter design and gives helpers that
 * put atoms into regions or lock them to places. A test sets up atoms, calls one GANDE_DESIGN
 * operation, and then compares constraints, results and the messages posted since the hub was
 * ready. Soft locks exist only after propagate_floating_constraints() has run, so tests that look
 * at them call it first.
 */
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_flr_propagate_util.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_tov/tov_root.h"
#include "db_krb/krb_dfp_result.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_kinds.h"
#include "legality_tuskarn/tuskarn_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace {

using LOCKED = BOXAL_LOCKED_CONSTRAINT;

// Both corners are inclusive: rect(2, 2, 2, 2) is a single location and rect(1, 1, 4, 6) is 4 wide
// and 6 high.
LOCKED rect(int x1, int y1, int x2, int y2)
{
    return LOCKED::make_region(0, x1, y1, x2, y2);
}

// The counter design with these Corral regions:
//   outer  LOCKED at X1_Y1, 4 x 6 (X1_Y1 to X4_Y6)
//   mid    floating, inside outer
//   inner  floating, inside mid
//   apart  floating, on its own
//   ram    LOCKED at X3_Y2, 1 x 4, over the RAM column
struct REGION_HUB {
    explicit REGION_HUB(const HUB_SETUP& setup = HUB_SETUP(), const std::vector<std::string>& switches_off = {})
        : fixture(setup)
    {
        // Switches are turned off and the configuration reloaded before the environment is built,
        // so that it starts with the changed values.
        for (const std::string& key : switches_off) cfg_set_off(key);
        GANDE_CONFIG::reload_for_test();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        design = env->get_design();
        ZAL_NAMESPACE* ns = fixture.cmp->get_cap_inst();
        // Parents are added before the regions that name them. The regions reach the environment
        // through the reload below, and region ids can be looked up by name only after that.
        add_corral_region(ns, "outer", locked_region(1, 1, 4, 6), {});
        add_corral_region(ns, "mid", {{WOB_VARIABLE_CORRAL_REGION_PARENT, "outer"}}, {});
        add_corral_region(ns, "inner", {{WOB_VARIABLE_CORRAL_REGION_PARENT, "mid"}}, {});
        add_corral_region(ns, "apart", {{WOB_VARIABLE_CORRAL_REGION_STATE, "FLOATING"}}, {});
        add_corral_region(ns, "ram", locked_region(3, 2, 1, 4), {});
        EXPECT_TRUE(env->clear_and_reload_corral_constraints());
        EXPECT_FALSE(regions()->error_in_regions());
        // Taken last, so messages posted while the regions load do not show up in posted().
        before = fixture.capture.messages.size();
    }

    const BOXAL_BURIN_REGION_LIST* regions() const { return env->get_burin_region_list(); }
    int region(const char* name) const { return name != nullptr ? regions()->find_region(name) : -1; }
    // Turns an id back into a name by asking for each of the five regions in turn. An id that none
    // of them has, such as -1, gives null, which the tests read as "no region".
    const char* region_name(int id) const
    {
        for (const char* name : {"outer", "mid", "inner", "apart", "ram"})
            if (region(name) == id) return name;
        return nullptr;
    }

    int id(const std::string& atom_name) const
    {
        const KRB_ATOM_NODE* node = atom_named(*env, atom_name);
        // An unknown atom name gives -1 instead of stopping here.
        return node != nullptr ? node->get_id() : -1;
    }
    const BOXAL_LOCATION_CONSTRAINT& constraint(const std::string& atom_name) const
    {
        return design->get_atom_location_constraint(id(atom_name));
    }
    const char* region_of(const std::string& atom_name) const
    {
        return region_name(constraint(atom_name).get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id);
    }

    // Region membership as loading stores it: the region, and a locked
    // region's rectangle.
    void put(const std::string& atom_name, const char* region_name)
    {
        const int r = region(region_name);
        LOCKED locked;
        // Only a locked region has a rectangle to hand on. For "ram" this gives X3_Y2 to X3_Y5;
        // for "inner" the locked part stays empty and the atom carries just the region id.
        if (regions()->is_xr_absolutely_locked(r))
            locked = rect(regions()->get_origin_x(r), regions()->get_origin_y(r),
                          regions()->get_origin_second_corner_x(r), regions()->get_origin_second_corner_y(r));
        // The two -32768 offsets stand for an unknown place: the atom belongs to the region but
        // has no position in it, and the dump prints this as "offset unknown".
        design->add_atom_location_constraint(
            id(atom_name),
            BOXAL_LOCATION_CONSTRAINT(locked, BOXAL_FLOATING_CONSTRAINT{r, -32768, -32768, -1},
                                      CONSTRAINT_SOURCE_USER_REGION),
            CONSTRAINT_SOURCE_USER_REGION);
    }
    void locate(const std::string& atom_name, const LOCKED& locked, int source)
    {
        // Adds to what the atom already has, so a region given by put() stays next to the
        // location.
        design->add_atom_location_constraint(id(atom_name), BOXAL_LOCATION_CONSTRAINT(locked, source), source);
    }
    const LOCKED& soft_lock(const std::string& atom_name) const
    {
        // The soft set is what propagation fills in; the user's own locations and regions are kept
        // apart from it.
        return constraint(atom_name).get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET);
    }

    std::vector<MSG_RECORD> posted() const
    {
        // Returns copies, so a result stays as it was when later calls post more messages.
        return {fixture.capture.messages.begin() + static_cast<std::ptrdiff_t>(before), fixture.capture.messages.end()};
    }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    GANDE_DESIGN* design = nullptr;
    std::size_t before = 0;
};

// "id(sub,sub(...))"; the ids of per-atom messages without a location are
// marked with "!".
std::string tree(const MSG_RECORD& record)
{
    // Writes the record's id and then its sub-messages in order, recursively. A 171025 holding 1
    // and a 171035 with two 171031 records becomes "171025(1,171035(171031,171031))".
    std::string text = std::to_string(record.id);
    // No expected tree contains "!", so a per-atom message that lacks its location makes the
    // comparison fail.
    const bool per_atom = record.id == 171024 || (record.id >= 171031 && record.id <= 171034);
    if (per_atom && record.locations.empty()) text += "!";
    if (record.sub_messages.empty()) return text;
    text += "(";
    for (std::size_t i = 0; i < record.sub_messages.size(); ++i)
        text += (i > 0 ? "," : "") + tree(record.sub_messages[i]);
    return text + ")";
}

// The message the placer hands over with a group.
MSG_POST* group_msg()
{
    auto* msg = new MSG_I();
    msg->fill_args("chain of three/ITEST_CHAIN");
    // This id is the leading 1 inside the expected trees; where null is passed instead of a group
    // message, the tree has no 1.
    msg->set_id(1);
    return msg;
}

// One atom of a group as it stands before the call: put() applies the region first, then locate()
// the location.
struct GROUP_ATOM {
    const char* atom;
    const char* region;                    // before; null for none
    std::optional<LOCKED> location = {};   // with its source
    int location_source = CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT;
};

TEST(GandeCommonRegions, GroupsShareOneRegion)
{
    // Regions nest as outer, mid, inner, so atoms in all three can meet in inner; just the two
    // that were elsewhere get a change message. In the last case (9, 7) lies outside outer, which
    // ends at X4_Y6 and encloses inner, so the region is dropped and the preferred location wins.
    const struct {
        const char* name;
        int source;
        std::vector<GROUP_ATOM> atoms;
        bool must_call;
        // False only for the DSP slice over disjoint regions. A chain with a location and no
        // common region is left alone and still counts as success.
        bool result;
        // The outer id tells the outcome: 171025 a move, 171020 and 171021 a removal, 171030 a
        // failure. Inside, 171031 marks an atom changed from another region, 171032 one that had
        // none, and 171033 one that lost its region.
        const char* posted;                   // the posted message tree; "" for none
        std::vector<const char*> regions_after;
    } cases[] = {
        {"nested carry chain moves to the innermost common child",
         CONSTRAINT_SOURCE_CARRY_CHAIN,
         {{"cnt[0]", "outer"}, {"cnt[1]", "mid"}, {"cnt[2]", "inner"}},
         true, true, "171025(1,171035(171031,171031))", {"inner", "inner", "inner"}},
        {"chain with a location loses its regions and keeps its locations",
         CONSTRAINT_SOURCE_CARRY_CHAIN,
         {{"cnt[0]", "mid"}, {"cnt[1]", "mid"}, {"cnt[2]", "mid", rect(2, 2, 2, 2)}},
         true, true, "171020(1,171023(171024),171037(171033,171033,171033))", {nullptr, nullptr, nullptr}},
        {"chain with a location and no common region is left alone",
         CONSTRAINT_SOURCE_CARRY_CHAIN,
         {{"cnt[0]", "inner"}, {"cnt[1]", "apart"}, {"cnt[2]", "mid", rect(2, 2, 2, 2)}},
         true, true, "", {"inner", "apart", "mid"}},
        {"DSP slice over disjoint regions cannot be placed",
         CONSTRAINT_SOURCE_DSP_SLICE,
         {{"cnt[0]", "mid"}, {"cnt[1]", "apart"}},
         true, false, "171030(1,171036(171034,171034))", {"mid", "apart"}},
        {"chain outside regions takes its first atom's region",
         CONSTRAINT_SOURCE_CARRY_CHAIN,
         {{"cnt[0]", "inner"}, {"cnt[1]", nullptr}, {"cnt[2]", nullptr}},
         true, true, "171025(1,171035(171032,171032))", {"inner", "inner", "inner"}},
        {"a preferred location outside the common region stops the move",
         CONSTRAINT_SOURCE_REGCASC_CHAIN,
         {{"cnt[0]", "inner"}, {"cnt[1]", nullptr, rect(9, 7, 9, 7), CONSTRAINT_SOURCE_PREFERRED_LOCATION}},
         true, true, "171021(1,171023(171024),171037(171033))", {nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        REGION_HUB hub;
        std::vector<int> ids;
        for (const GROUP_ATOM& a : c.atoms) {
            if (a.region != nullptr) hub.put(a.atom, a.region);
            if (a.location) hub.locate(a.atom, *a.location, a.location_source);
            ids.push_back(hub.id(a.atom));
        }
        // Setting up the atoms must post nothing, or the first message read below would not come
        // from the call under test.
        ASSERT_TRUE(hub.posted().empty());
        // Asked before the move because the move is not meant for a group that already shares a
        // region; there it ends in an internal error, as OnlyGroupSourcesAreHandled shows.
        EXPECT_EQ(hub.design->must_i_call_set_atoms_to_common_zrg_id(ids, c.source), c.must_call);

        EXPECT_EQ(hub.design->set_atoms_to_common_zrg_id(ids, c.source, group_msg()), c.result);

        const std::vector<MSG_RECORD> posted = hub.posted();
        // front() may be read only when something was posted, so an empty list is mapped to the
        // empty text used in the table.
        EXPECT_EQ(posted.empty() ? std::string() : tree(posted.front()), c.posted);
        EXPECT_LE(posted.size(), 1u);
        for (std::size_t i = 0; i < c.atoms.size(); ++i) {
            SCOPED_TRACE(c.atoms[i].atom);
            // region_of() can return null, and a std::string must not be built from null, so both
            // sides use "none" for an atom without a region.
            EXPECT_EQ(hub.region_of(c.atoms[i].atom) == nullptr ? std::string("none") : hub.region_of(c.atoms[i].atom),
                      c.regions_after[i] == nullptr ? std::string("none") : c.regions_after[i]);
            // Locations always stay.
            if (c.atoms[i].location) {
                EXPECT_EQ(hub.constraint(c.atoms[i].atom).get_locked_constraint(c.atoms[i].location_source),
                          *c.atoms[i].location);
            }
        }
        // A group that was moved needs no second move.
        if (c.result && !posted.empty() && posted.front().id == 171025) {
            EXPECT_FALSE(hub.design->must_i_call_set_atoms_to_common_zrg_id(ids, c.source));
        }
    }
}

TEST(GandeCommonRegions, MessagesNameTheAtomsAndRegions)
{
    REGION_HUB hub;
    hub.put("cnt[0]", "outer");
    hub.put("cnt[1]", "inner");
    // The atom in inner comes first and the one in outer second, the reverse of the nesting order
    // in the table above. The group still ends in inner, and cnt[0] is the only atom that changes.
    const std::vector<int> ids = {hub.id("cnt[1]"), hub.id("cnt[0]")};
    ASSERT_TRUE(hub.design->set_atoms_to_common_zrg_id(ids, CONSTRAINT_SOURCE_DSP_SLICE, nullptr));
    const std::vector<MSG_RECORD> posted = hub.posted();
    ASSERT_EQ(tree(posted.at(0)), "171027(171035(171031))");
    EXPECT_EQ(posted[0].text, "Modified Corral region assignments on the following nodes -- nodes belong to a DSP "
                              "block slice");
    EXPECT_EQ(posted[0].sub_messages[0].sub_messages[0].text,
              "Changed Corral region assignment of node \"cnt[0]\" from Corral region \"outer\" to Corral region "
              "\"inner\"");

    // Regions the chain leaves behind are named in the removal.
    MSG_POST* removed = hub.design->get_atom_zrg_removed_msg(hub.id("cnt[0]"), hub.region("mid"));
    // The text names the region passed in, mid, although cnt[0] is in inner by now: the message is
    // built from the arguments and not from the atom's present region.
    EXPECT_EQ(removed->make_record().text, "Removed Corral region assignment mid from node \"cnt[0]\"");
    EXPECT_FALSE(removed->make_record().locations.empty());
    // The caller owns a message built this way and has to delete it.
    delete removed;
}

TEST(GandeCommonRegions, OnlyGroupSourcesAreHandled)
{
    REGION_HUB hub;
    const std::string unknown = "Don't know how to handle that constraint source in gande";
    // Each of the three message builders refuses a source it has no text for. The delete frees the
    // message in case a builder returns one after all.
    EXPECT_EQ(internal_error_of([&] { delete hub.design->get_changed_zrg_constraint_msg(7); }), unknown);
    EXPECT_EQ(internal_error_of([&] { delete hub.design->get_nocommon_zrg_constraint_msg(8); }), unknown);
    EXPECT_EQ(internal_error_of([&] { delete hub.design->get_removed_zrg_for_locked_constraint_msg(13); }), unknown);
    EXPECT_EQ(internal_error_of([&] {
                  hub.design->set_atoms_to_common_zrg_id({hub.id("cnt[0]")}, CONSTRAINT_SOURCE_USER_REGION, group_msg());
              }),
              "can't handle constraint source");
    // An empty group has nothing to bring together, so no move is asked for.
    EXPECT_FALSE(hub.design->must_i_call_set_atoms_to_common_zrg_id({}, CONSTRAINT_SOURCE_CARRY_CHAIN));

    // A group already in one region is not to be moved.
    hub.put("cnt[0]", "mid");
    hub.put("cnt[1]", "mid");
    const std::vector<int> ids = {hub.id("cnt[0]"), hub.id("cnt[1]")};
    EXPECT_FALSE(hub.design->must_i_call_set_atoms_to_common_zrg_id(ids, CONSTRAINT_SOURCE_CARRY_CHAIN));
    // With both atoms in mid there is no change to report, and the move insists on having one.
    // Callers must therefore ask must_i_call_set_atoms_to_common_zrg_id() first.
    EXPECT_EQ(internal_error_of([&] {
                  hub.design->set_atoms_to_common_zrg_id(ids, CONSTRAINT_SOURCE_CARRY_CHAIN, group_msg());
              }),
              "need_to_post_msg == true");
}

TEST(GandeCommonRegions, RegionsAreExportedToTheFloorplanResultOnce)
{
    REGION_HUB hub;
    hub.put("cnt[0]", "inner");
    KRB_DFP_RESULT* result = hub.env->get_chip_db_entry()->get_dfp_result();
    // The export fills only a result that is still empty, so the test makes sure of that before
    // the first call.
    ASSERT_FALSE(result->has_results());
    EXPECT_TRUE(hub.design->report_zrg_constraints());

    ASSERT_EQ(result->get_num_dfp_result_xrs(), hub.regions()->get_num_regions());
    // Exported regions are fetched by the same ids that the region list uses.
    const KRB_DFP_RESULT_XR* outer = result->get_dfp_result_xr(hub.region("outer"));
    const KRB_DFP_RESULT_XR* inner = result->get_dfp_result_xr(hub.region("inner"));
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer->get_name(), "outer");
    EXPECT_EQ(outer->get_parent(), "");
    EXPECT_EQ(outer->get_origin(), "X1_Y1");
    EXPECT_EQ(outer->get_width(), 4);
    EXPECT_EQ(outer->get_height(), 6);
    EXPECT_TRUE(outer->is_fixed_size());
    EXPECT_EQ(inner->get_parent(), "mid");
    // A floating region without a place is exported with origin X0_Y0 and width -1. It does not
    // borrow the rectangle of its locked ancestor outer.
    EXPECT_EQ(inner->get_origin(), "X0_Y0");
    EXPECT_EQ(inner->get_width(), -1);
    EXPECT_FALSE(inner->is_fixed_size());
    EXPECT_EQ(inner->get_region_id(), hub.region("inner"));
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[0]")), hub.region("inner"));
    // -1 is the answer for an atom that has no region.
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[1]")), -1);

    // Results already there are kept as they are.
    hub.put("cnt[1]", "apart");
    // cnt[1] is in apart by now, but the second call succeeds without writing, so the result keeps
    // -1 for it.
    EXPECT_TRUE(hub.design->report_zrg_constraints());
    EXPECT_EQ(result->get_num_dfp_result_xrs(), hub.regions()->get_num_regions());
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[1]")), -1);
}

TEST(GandeCommonRegions, PostFitInformationMarksEveryAtomAndRecordsItsRegion)
{
    REGION_HUB hub;
    hub.put("cnt[0]", "inner");
    // One call does both jobs: it sets the post-fit bit on the atoms and stores their region ids
    // in the floorplan result.
    hub.design->set_post_fit_atom_bit_info();
    KRB_DFP_RESULT* result = hub.env->get_chip_db_entry()->get_dfp_result();
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[0]")), hub.region("inner"));
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[1]")), -1);
    int marked = 0;
    for (KRB_ATOM_NODE* atom : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // Not every atom has to support this bit, so legality is asked before the bit is tested.
        if (!atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM)) continue;
        EXPECT_TRUE(atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM)) << atom->get_string_hpath();
        ++marked;
    }
    // Guards against a loop that skipped every atom and so checked nothing.
    EXPECT_GT(marked, 0);
    // A region moved afterwards is recorded by the next call.
    hub.put("cnt[1]", "apart");
    // Unlike report_zrg_constraints(), this call updates a result that already has entries.
    hub.design->set_post_fit_atom_bit_info();
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[1]")), hub.region("apart"));
}

TEST(GandeFloatingRegions, SoftLocksComeFromTheNearestLockedRegion)
{
    const struct {
        const char* name;
        // Keys in "on" go into the setup, keys in "off" to REGION_HUB, which turns them off before
        // it builds the environment.
        std::vector<std::string> on, off;
        const char* region;
        // The fields are region id, x offset, y offset and sub-location. Offset (0, 1) from the
        // ram origin X3_Y2 is X3_Y3, which lies in the block covering rows 2 and 3, hence rect(3,
        // 2, 3, 3). With back annotation off, the lock is the whole region: rows 2 to 2 + 4 - 1 =
        // 5.
        std::optional<BOXAL_FLOATING_CONSTRAINT> placed; // a back-annotated place in the region
        LOCKED soft;                                     // empty for none
    } cases[] = {
        {"floating region inside a locked one", {}, {}, "inner", {}, rect(1, 1, 4, 6)},
        {"floating region without a locked ancestor", {}, {}, "apart", {}, LOCKED()},
        {"floating on the core only", {"zrg_floating_on_core_only"}, {}, "apart", {}, rect(1, 1, 10, 6)},
        {"propagation off", {}, {"gande_zrg_propagate"}, "inner", {}, LOCKED()},
        // The RAM blocks are two rows high: a place without sub-location
        // covers the whole block.
        {"back-annotated place on a RAM block", {}, {}, "ram", BOXAL_FLOATING_CONSTRAINT{0, 0, 1, -1}, rect(3, 2, 3, 3)},
        {"back annotation off", {}, {"gande_zrg_propagate_back_annotation"}, "ram",
         BOXAL_FLOATING_CONSTRAINT{0, 0, 1, -1}, rect(3, 2, 3, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        for (const std::string& key : c.on) setup.switch_on(key);
        REGION_HUB hub(setup, c.off);
        hub.put("cnt[0]", c.region);
        if (c.placed) {
            BOXAL_LOCATION_CONSTRAINT placed = hub.constraint("cnt[0]");
            // Drops the membership that put() stored with unknown offsets, so that the placed one
            // takes its position.
            placed.clear_zrg_constraint();
            BOXAL_FLOATING_CONSTRAINT floating = *c.placed;
            // The table cannot know region ids, which exist only once the hub has loaded its
            // regions, so its 0 is replaced here.
            floating.region_id = hub.region(c.region);
            placed.add_constraint(BOXAL_LOCATION_CONSTRAINT(LOCKED(), floating, 8), 8);
            // Replaces the atom's whole constraint where add_atom_location_constraint() would add
            // to it; the copy edited above therefore has to be complete.
            hub.design->replace_this_atoms_constraints_in_a_dangerous_manner(hub.id("cnt[0]"), placed);
        }
        // A copy, not a reference, because propagation changes the constraint held by the design.
        const BOXAL_LOCATION_CONSTRAINT before = hub.constraint("cnt[0]");

        EXPECT_TRUE(hub.design->propagate_floating_constraints());

        EXPECT_EQ(hub.soft_lock("cnt[0]"), c.soft);
        // cnt[1] was put in no region, so propagation must leave it without a soft lock.
        EXPECT_TRUE(hub.soft_lock("cnt[1]").is_empty());
        // Only the soft set changes.
        BOXAL_LOCATION_CONSTRAINT without_soft = hub.constraint("cnt[0]");
        // Taking the soft set out again must give back the earlier constraint, which had none.
        without_soft.clear_softlocked_constraint();
        EXPECT_EQ(without_soft, before);
    }
}

TEST(GandeFloatingRegions, SoftLocksAreRemovedOnlyWhenAsked)
{
    REGION_HUB hub;
    hub.put("cnt[0]", "inner");
    hub.locate("cnt[0]", rect(2, 2, 3, 3), CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    ASSERT_TRUE(hub.design->propagate_floating_constraints());
    const BOXAL_LOCATION_CONSTRAINT propagated = hub.constraint("cnt[0]");
    ASSERT_FALSE(hub.soft_lock("cnt[0]").is_empty());

    // With false the call is a no-op: even the soft locks from the propagation stay.
    hub.design->destroy_all_softlocked_constraints(false);
    EXPECT_EQ(hub.constraint("cnt[0]"), propagated);

    // With true the soft set goes, while the user's location and the region remain.
    hub.design->destroy_all_softlocked_constraints(true);
    EXPECT_TRUE(hub.soft_lock("cnt[0]").is_empty());
    EXPECT_EQ(hub.constraint("cnt[0]").get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING), rect(2, 2, 3, 3));
    EXPECT_EQ(hub.region_of("cnt[0]"), std::string("inner"));

    // A soft lock that the atom's soft set refuses is a fault of ours,
    // except on structured ASIC families.
    hub.design->add_atom_locked_constraint_for_set(hub.id("cnt[0]"), rect(9, 7, 9, 7),
                                                   BOXAL_LOCATION_CONSTRAINT::SOFT_SET, 8);
    EXPECT_EQ(internal_error_of([&] { hub.design->propagate_floating_constraints(); }),
              "m_env->get_device()->is_structured_asic_family()");
}

TEST(GandeFloatingRegions, PlacedFloatingRegionsAreRecordedOnTheirPartition)
{
    REGION_HUB hub(HUB_SETUP().switch_on("msg_debug_GANDE"));
    TUSKARN::MANAGER* manager = TUSKARN::MANAGER::get();
    // The manager is reached through a static get() and outlives this test's hub, so it is emptied
    // here and again at the end to keep regions from leaking between tests.
    manager->reset();
    manager->add_floating_region(41, "flr_a", "Top");
    manager->add_floating_region(42, "flr_b", "Top");
    KRB_ATOM_NETLIST* netlist = hub.env->get_atom_netlist();

    // The first argument is the position in the manager's list, not the region's own id: 1 selects
    // flr_b, which is recorded under its id 42.
    hub.design->back_annotate_floating_region_by_id(1, 2, 3, 4, 5);
    ASSERT_EQ(netlist->get_compiler_placed_regions().size(), 1u);
    const KRB_COMPILER_PLACED_REGION& placed = netlist->get_compiler_placed_regions()[0];
    EXPECT_EQ(std::vector<int>({placed.region_id, placed.x1, placed.y1, placed.x2, placed.y2, placed.kind}),
              std::vector<int>({42, 2, 3, 4, 5, 0}));
    EXPECT_EQ(hub.fixture.debug_lines_with("Back-annotating region (2, 3) -> (4, 5) to floating region 1 (flr_b)").size(),
              1u);

    // A netlist that may not change is left alone, for adding and clearing.
    netlist->set_modifiable(false);
    hub.design->back_annotate_floating_region_by_id(0, 1, 1, 1, 1);
    hub.design->clear_back_annotated_floating_regions();
    EXPECT_EQ(netlist->get_compiler_placed_regions().size(), 1u);
    netlist->set_modifiable(true);
    hub.design->clear_back_annotated_floating_regions();
    EXPECT_TRUE(netlist->get_compiler_placed_regions().empty());

    // Only positions 0 and 1 exist at this point, so position 2 is out of range.
    EXPECT_NE(internal_error_of([&] { hub.design->back_annotate_floating_region_by_id(2, 0, 0, 0, 0); }), "");
    // Makes position 2 valid, so that the next call gets as far as looking up the partition and
    // fails there.
    manager->add_floating_region(43, "flr_c", "no_such_partition");
    EXPECT_EQ(internal_error_of([&] { hub.design->back_annotate_floating_region_by_id(2, 0, 0, 0, 0); }), "partition");
    manager->reset();
}

TEST(GandeConstraintDump, AtomsThenRegionsWithTheirMembers)
{
    REGION_HUB hub(HUB_SETUP().switch_on("msg_debug_GANDE"));
    hub.put("cnt[0]", "outer");
    hub.put("cnt[1]", "outer");
    hub.locate("cnt[2]", rect(2, 2, 2, 2), CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    // Must run before the dump; the "Soft set" line and the "Soft Constraint" rectangle of cnt[0]
    // come from it.
    ASSERT_TRUE(hub.design->propagate_floating_constraints());
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("veltrim_zrg_dump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "constraints.txt";

    hub.design->dump_user_location_constraints(file.string());

    const std::string text = read_file(file);
    const int first = hub.id("cnt[0]"), second = hub.id("cnt[1]"), third = hub.id("cnt[2]");
    // Region number 0 is outer, the first region added. The membership shows up twice, once as the
    // locked rectangle and once as the region with its unknown offset.
    const std::string member_atom = "\nAtom #" + std::to_string(first) + ": cnt[0]\n"
                                    "Location constraint:\n"
                                    "  User Region: locked X1_Y1 to X4_Y6\n"
                                    "  User Region: region 0 offset unknown\n"
                                    "  Soft set: X1_Y1 to X4_Y6\n"
                                    "  Region #0: outer\n"
                                    "Hard Constraint: X1_Y1 to X4_Y6\n"
                                    "Soft Constraint: X1_Y1 to X4_Y6\n"
                                    "Source:          User Region\n";
    // cnt[2] has a location but no region, so propagation gives it nothing and its soft constraint
    // stays empty.
    const std::string located_atom = "\nAtom #" + std::to_string(third) + ": cnt[2]\n"
                                     "Location constraint:\n"
                                     "  User Location: locked X2_Y2 to X2_Y2\n"
                                     "Hard Constraint: X2_Y2 to X2_Y2\n"
                                     "Soft Constraint: <empty>\n"
                                     "Source:          User Location\n";
    const std::string plain_atom = "\nAtom #" + std::to_string(hub.id("clk")) + ": clk\n"
                                   "Location constraint: <none>\n"
                                   "Hard Constraint: <empty>\n"
                                   "Soft Constraint: <empty>\n"
                                   "Source:          None\n";
    // The first member stands on the "Members:" line, and later ones follow on their own lines,
    // indented to the same column.
    const std::string outer_region = "\nRegion #0: outer\n"
                                     "State:     LOCKED\n"
                                     "Place:     X1_Y1 to X4_Y6\n"
                                     "Parent:    <none>\n"
                                     "Reserved:  no\n"
                                     "Members:   " + std::to_string(first) + " (cnt[0])\n"
                                     "           " + std::to_string(second) + " (cnt[1])\n";
    // rfind() with position 0 can match only at the very start, so this checks that the file
    // begins with the heading.
    EXPECT_EQ(text.rfind("----- User Constraints on Atoms -----\n", 0), 0u);
    for (const std::string& part : {member_atom, located_atom, plain_atom, outer_region,
                                    std::string("\n\n----------- Burin Regions -----------\n"),
                                    std::string("Parent:    outer\nReserved:  no\nMembers:   <none>\n")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
    // The region written last has no atoms in it, and nothing may follow its member list.
    EXPECT_TRUE(text.ends_with("Members:   <none>\n"));

    // A file that cannot be made is only reported on the debug output.
    hub.design->dump_user_location_constraints((dir / "missing" / "x.txt").string());
    // The parent directory does not exist and the dump must not create it; one debug line is the
    // whole reaction.
    EXPECT_EQ(hub.fixture.debug_lines_with("Error opening ").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    std::filesystem::remove_all(dir);
}

} // namespace

TEST(GandeCommonRegions, AtomPlacedAtAParentLocationKeepsItsRegion)
{
    REGION_HUB hub;
    hub.put("cnt[0]", "inner");
    KRB_DFP_RESULT* result = hub.env->get_chip_db_entry()->get_dfp_result();
    ASSERT_FALSE(result->has_results());
    GANDE_DEVICE* device = hub.env->get_device();
    // Cell slots of the LAB at (1, 0), named by their element.
    constexpr int CELL_ELEMENT = 557;
    // The two atoms go into slots 0 and 1 of the same LAB. Placing an atom also records its
    // region, so the result has entries before any region report has run.
    device->place_atom_at_parent_location(1, 0, 0, CELL_ELEMENT, hub.id("cnt[0]"));
    device->place_atom_at_parent_location(1, 0, 1, CELL_ELEMENT, hub.id("cnt[1]"));
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[0]")), hub.region("inner"));
    EXPECT_TRUE(result->has_results());
    // The region report leaves a result that holds entries alone; the
    // placed atom's region stays.
    EXPECT_TRUE(hub.design->report_zrg_constraints());
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[0]")), hub.region("inner"));
    // cnt[1] was placed as well but belongs to no region, so its entry reads -1.
    EXPECT_EQ(result->get_atom_zrg_id(hub.id("cnt[1]")), -1);
}
