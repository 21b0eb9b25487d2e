// The placement director over the working constraints: how changes reach
// the placement managers, how refusals are undone, snapshots on the stack
// and in the bucket, the two refusal messages and the dump file.
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_luz_utility_callback.h"
#include "db_kip/kip_translator.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_placement_director.h"
#include "fitter/gande/gande_region_working_placement.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_j4h4_krb/j4h4_test_utils.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "fitter_boxal/boxal_constraint_source.h"
#include "fitter_boxal/boxal_location_constraint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const BOXAL_CONSTRAINT_SOURCE LOCK_SOURCE(CONSTRAINT_SOURCE_PLACEMENT_LOCK);

BOXAL_LOCATION_CONSTRAINT rectangle(int x1, int y1, int x2, int y2)
{
    return BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, x1, y1, x2, y2),
                                     CONSTRAINT_SOURCE_PLACEMENT_LOCK);
}

std::string where(const BOXAL_LOCATION_CONSTRAINT& c)
{
    return c.get_descriptive_location_string();
}

// Records every call as text ("apply 7 X1_Y1 to X3_Y3"); refuses to apply
// any constraint whose location text is in `refused`.
class RECORDING_MANAGER : public GANDE_PLACEMENT_MANAGER {
public:
    bool may_apply_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* c, GANDE_FAIL_REASON_ENUM*,
                                       GANDE_MSGR*) override
    {
        calls.push_back("may " + std::to_string(atom_id) + " " + where(*c));
        return accepts(*c);
    }
    bool is_netlist_legal(GANDE_FAIL_REASON_ENUM*, GANDE_MSGR*) override
    {
        calls.push_back("legal");
        return true;
    }
    bool apply_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* c, GANDE_FAIL_REASON_ENUM*,
                                   GANDE_MSGR*) override
    {
        calls.push_back("apply " + std::to_string(atom_id) + " " + where(*c));
        return accepts(*c);
    }
    void unplace_atom_impl(int atom_id, int snapshot_id) override
    {
        calls.push_back("unplace " + std::to_string(atom_id) + " " + std::to_string(snapshot_id));
    }
    void atom_was_deleted_from_netlist(int atom_id) override { calls.push_back("deleted " + std::to_string(atom_id)); }
    bool atom_was_added_to_netlist(int atom_id, GANDE_FAIL_REASON_ENUM*, GANDE_MSGR*) override
    {
        calls.push_back("added " + std::to_string(atom_id));
        return true;
    }

    bool accepts(const BOXAL_LOCATION_CONSTRAINT& c) const
    {
        return std::find(refused.begin(), refused.end(), where(c)) == refused.end();
    }

    std::vector<std::string> calls;
    std::vector<std::string> refused;
};

// A hub over the counter design with a director; the director is destroyed
// with the fixture.
struct DIRECTOR_HUB {
    explicit DIRECTOR_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        GANDE_PLACEMENT_DIRECTOR::create_director(env.get());
        director = GANDE_PLACEMENT_DIRECTOR::get_director();
    }
    ~DIRECTOR_HUB() { GANDE_PLACEMENT_DIRECTOR::destroy_director(); }

    int id(const std::string& name) const { return atom_named(*env, name)->get_id(); }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    GANDE_DESIGN* design = env->get_design();
    GANDE_PLACEMENT_DIRECTOR* director = nullptr;
};

// Runs in a fresh temporary folder while it lives.
class TEMP_CWD {
public:
    TEMP_CWD()
    {
        static int counter = 0;
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("veltrim_director_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    ~TEMP_CWD()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_old, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }
    TEMP_CWD(const TEMP_CWD&) = delete;
    TEMP_CWD& operator=(const TEMP_CWD&) = delete;

private:
    std::filesystem::path m_old;
    std::filesystem::path m_dir;
};

} // namespace

TEST(GandePlacementDirector, WithoutManagersOnlyTheWorkingConstraintChanges)
{
    DIRECTOR_HUB hub;
    const int cnt0 = hub.id("cnt[0]");
    const BOXAL_LOCATION_CONSTRAINT before = hub.design->get_atom_location_constraint(cnt0);
    const BOXAL_LOCATION_CONSTRAINT c = rectangle(1, 1, 3, 3);
    EXPECT_TRUE(hub.director->add_location_constraint(cnt0, &c, &LOCK_SOURCE, nullptr, nullptr));
    EXPECT_EQ(where(*hub.director->get_location_constraint(cnt0)), "X1_Y1 to X3_Y3");
    EXPECT_TRUE(hub.design->get_atom_location_constraint(cnt0).is_equal_to(before));
    EXPECT_TRUE(hub.director->is_netlist_legal(nullptr, nullptr));
    EXPECT_EQ(hub.director->merge_fanouts(nullptr, nullptr, nullptr), GANDE_FAIL_REASON_NONE);
    EXPECT_TRUE(hub.director->may_add_location_constraint(cnt0, &c, &LOCK_SOURCE, nullptr, nullptr));
}

TEST(GandePlacementDirector, ARefusalBringsEveryManagerBackToTheOldConstraint)
{
    DIRECTOR_HUB hub;
    const int cnt0 = hub.id("cnt[0]");
    const BOXAL_LOCATION_CONSTRAINT first = rectangle(0, 0, 5, 5);
    ASSERT_TRUE(hub.director->add_location_constraint(cnt0, &first, &LOCK_SOURCE, nullptr, nullptr));

    RECORDING_MANAGER accepting;
    RECORDING_MANAGER refusing;
    refusing.refused = {"X2_Y2 to X3_Y3"};
    hub.director->add_placement_manager(&accepting);
    hub.director->add_placement_manager(&refusing);
    const BOXAL_LOCATION_CONSTRAINT second = rectangle(2, 2, 3, 3);
    EXPECT_FALSE(hub.director->add_location_constraint(cnt0, &second, &LOCK_SOURCE, nullptr, nullptr));

    const std::string id = std::to_string(cnt0);
    EXPECT_EQ(accepting.calls, (std::vector<std::string>{"apply " + id + " X2_Y2 to X3_Y3", "unplace " + id + " -1",
                                                         "apply " + id + " X0_Y0 to X5_Y5"}));
    EXPECT_EQ(refusing.calls, accepting.calls);
    EXPECT_EQ(where(*hub.director->get_location_constraint(cnt0)), "X0_Y0 to X5_Y5");

    // The manager is asked about the merge before anything changes.
    refusing.calls.clear();
    EXPECT_FALSE(hub.director->may_add_location_constraint(cnt0, &second, &LOCK_SOURCE, nullptr, nullptr));
    EXPECT_EQ(refusing.calls, (std::vector<std::string>{"may " + id + " X2_Y2 to X3_Y3"}));
    hub.director->remove_all_placement_managers();
}

TEST(GandePlacementDirector, RestoresMoveOnlyTheAtomsWhoseConstraintChanged)
{
    DIRECTOR_HUB hub;
    RECORDING_MANAGER manager;
    hub.director->add_placement_manager(&manager);
    const int cnt0 = hub.id("cnt[0]");
    const std::string id = std::to_string(cnt0);

    const int unchanged = hub.director->save_snapshot_onto_stack();
    hub.director->restore_snapshot_from_stack(unchanged);
    hub.director->restore_atom_constraint_from_snapshot(unchanged, cnt0);
    EXPECT_TRUE(manager.calls.empty());

    const BOXAL_LOCATION_CONSTRAINT c = rectangle(1, 1, 2, 2);
    ASSERT_TRUE(hub.director->add_location_constraint(cnt0, &c, &LOCK_SOURCE, nullptr, nullptr));
    manager.calls.clear();
    hub.director->restore_snapshot_from_stack(unchanged);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"unplace " + id + " -1", "apply " + id + " <empty>"}));

    ASSERT_TRUE(hub.director->add_location_constraint(cnt0, &c, &LOCK_SOURCE, nullptr, nullptr));
    manager.calls.clear();
    hub.director->restore_atom_constraint_from_snapshot(unchanged, cnt0);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"unplace " + id + " " + std::to_string(unchanged),
                                                       "apply " + id + " <empty>"}));
    hub.director->remove_placement_manager(&manager);
}

TEST(GandePlacementDirector, AManagerAddedTwiceIsCalledTwiceAndRemovedAtOnce)
{
    DIRECTOR_HUB hub;
    RECORDING_MANAGER manager;
    hub.director->add_placement_manager(&manager);
    hub.director->add_placement_manager(&manager);
    EXPECT_TRUE(hub.director->is_netlist_legal(nullptr, nullptr));
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"legal", "legal"}));
    hub.director->remove_placement_manager(&manager);
    manager.calls.clear();
    hub.director->indicate_atom_was_deleted_from_netlist(hub.id("cnt[3]"));
    EXPECT_TRUE(manager.calls.empty());
}

TEST(GandePlacementDirector, RefreshPlacesEveryAtomAgain)
{
    DIRECTOR_HUB hub;
    RECORDING_MANAGER manager;
    manager.refused = {"X1_Y1 to X2_Y2"};
    const int cnt0 = hub.id("cnt[0]");
    const BOXAL_LOCATION_CONSTRAINT c = rectangle(1, 1, 2, 2);
    hub.design->replace_this_atoms_constraints_in_a_dangerous_manner(cnt0, c);
    hub.director->add_placement_manager(&manager);
    // One refused atom makes the answer false; the others are placed all the same.
    EXPECT_FALSE(hub.director->remove_all_snapshots_and_refresh_constraints_from_netlist(nullptr, nullptr));
    const long unplaced = std::count_if(manager.calls.begin(), manager.calls.end(),
                                        [](const std::string& s) { return s.rfind("unplace ", 0) == 0; });
    const long applied = std::count_if(manager.calls.begin(), manager.calls.end(),
                                       [](const std::string& s) { return s.rfind("apply ", 0) == 0; });
    EXPECT_EQ(unplaced, hub.design->get_num_atoms());
    EXPECT_EQ(applied, unplaced);
    EXPECT_EQ(where(*hub.director->get_location_constraint(cnt0)), "X1_Y1 to X2_Y2");
    hub.director->remove_placement_manager(&manager);
}

TEST(GandePlacementDirector, OnlyOneDirectorAtATime)
{
    DIRECTOR_HUB hub;
    EXPECT_EQ(internal_error_of([&] { GANDE_PLACEMENT_DIRECTOR::create_director(hub.env.get()); }),
              "GANDE_PLACEMENT_DIRECTOR_IMPL::m_placement_director == 0");
    EXPECT_EQ(GANDE_PLACEMENT_DIRECTOR::get_director(), hub.director);
}

TEST(GandePlacementDirector, NewAtomsReachTheDirectorThroughTheAtomCallback)
{
    DIRECTOR_HUB hub;
    RECORDING_MANAGER manager;
    hub.director->add_placement_manager(&manager);
    J4H4_TEST_UTILS utils;
    utils.create_fitter_environment(hub.fixture.cmp);
    KRB_ATOM_NODE* node = utils.create_atom(KRB_ATOM_FF_ENUM, 0, "late_reg", -1, -1, -1, KRB_ATOM_NO_LOCATION);
    ASSERT_NE(node, nullptr);
    GANDE_LUZ_UTILITY_CALLBACK callback(hub.design, nullptr);
    const BLIX no_port = KIP_TRANSLATOR::get_max_oport_symbol();
    callback.atom_modified(node, nullptr, 0, LUZ_ATOM_MOD_CREATE, &no_port);
    const std::string id = std::to_string(node->get_id());
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"added " + id, "apply " + id + " <empty>"}));
    const BOXAL_LOCATION_CONSTRAINT c = rectangle(1, 1, 2, 2);
    EXPECT_TRUE(hub.director->add_location_constraint(node->get_id(), &c, &LOCK_SOURCE, nullptr, nullptr));
    hub.director->remove_placement_manager(&manager);
}

// ---- the working constraints and their snapshots ----------------------------

TEST(GandeRegionWorkingPlacement, SnapshotsOnTheStack)
{
    DIRECTOR_HUB hub;
    GANDE_REGION_WORKING_PLACEMENT wp(hub.env.get());
    const int cnt0 = hub.id("cnt[0]");
    const BOXAL_LOCATION_CONSTRAINT wide = rectangle(0, 0, 5, 5);
    const BOXAL_LOCATION_CONSTRAINT narrow = rectangle(1, 1, 2, 2);

    // A push returns the state before it; the new current state is newer.
    const int first = wp.save_snapshot_onto_stack();
    ASSERT_TRUE(wp.add_location_constraint(cnt0, &wide, &LOCK_SOURCE, nullptr));
    const int second = wp.save_snapshot_onto_stack();
    EXPECT_GT(second, first);
    ASSERT_TRUE(wp.add_location_constraint(cnt0, &narrow, &LOCK_SOURCE, nullptr));

    std::list<int> changed;
    wp.restore_snapshot_from_stack(first, &changed);
    EXPECT_EQ(changed, std::list<int>{cnt0});
    EXPECT_EQ(where(*wp.get_location_constraint(cnt0)), "<empty>");
    // The restored snapshot stays; the one above it is gone.
    wp.restore_snapshot_from_stack(first, &changed);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(internal_error_of([&] { wp.restore_atom_constraint_from_snapshot(second, cnt0); }),
              "trying get get snapshot that isnt top of stack");

    // A pop keeps the current constraints.
    ASSERT_TRUE(wp.add_location_constraint(cnt0, &narrow, &LOCK_SOURCE, nullptr));
    wp.pop_snapshot_from_stack(first);
    EXPECT_EQ(where(*wp.get_location_constraint(cnt0)), "X1_Y1 to X2_Y2");
    EXPECT_EQ(internal_error_of([&] { wp.pop_snapshot_from_stack(first); }), "Can't find snapshot in stack");
    EXPECT_EQ(internal_error_of([&] { wp.restore_atom_constraint_from_snapshot(first, cnt0); }),
              "snapshot stack is empty");
}

TEST(GandeRegionWorkingPlacement, RestoringFromTheBucketEmptiesTheStack)
{
    DIRECTOR_HUB hub;
    GANDE_REGION_WORKING_PLACEMENT wp(hub.env.get());
    const int on_stack = wp.save_snapshot_onto_stack();
    const int in_bucket = wp.save_snapshot_in_bucket();
    const int other = wp.save_snapshot_in_bucket();
    wp.remove_snapshot_stack_and_restore_snapshot_from_bucket(in_bucket, nullptr);
    EXPECT_EQ(internal_error_of([&] { wp.restore_snapshot_from_stack(on_stack, nullptr); }),
              "Can't find snapshot in stack");
    // The bucket keeps what was restored; a missing id still empties the stack.
    const int pushed = wp.save_snapshot_onto_stack();
    wp.remove_snapshot_from_bucket(other);
    EXPECT_EQ(internal_error_of([&] { wp.remove_snapshot_stack_and_restore_snapshot_from_bucket(other, nullptr); }),
              "Can't find snapshot in bucket");
    EXPECT_EQ(internal_error_of([&] { wp.restore_snapshot_from_stack(pushed, nullptr); }),
              "Can't find snapshot in stack");
    wp.remove_snapshot_stack_and_restore_snapshot_from_bucket(in_bucket, nullptr);
}

TEST(GandeRegionWorkingPlacement, MergesAndWritesOnlyWhatWasAdded)
{
    DIRECTOR_HUB hub;
    GANDE_REGION_WORKING_PLACEMENT wp(hub.env.get());
    const int cnt0 = hub.id("cnt[0]");
    const int cnt1 = hub.id("cnt[1]");
    const BOXAL_LOCATION_CONSTRAINT untouched = hub.design->get_atom_location_constraint(cnt1);
    const BOXAL_LOCATION_CONSTRAINT wide = rectangle(0, 0, 5, 5);
    const BOXAL_LOCATION_CONSTRAINT narrow = rectangle(2, 1, 8, 3);
    const BOXAL_CONSTRAINT_SOURCE chain_source(CONSTRAINT_SOURCE_CARRY_CHAIN);
    ASSERT_TRUE(wp.add_location_constraint(cnt0, &wide, &LOCK_SOURCE, nullptr));
    ASSERT_TRUE(wp.add_location_constraint(cnt0, &narrow, &chain_source, nullptr));
    EXPECT_EQ(where(*wp.get_location_constraint(cnt0)), "X2_Y1 to X5_Y3");
    EXPECT_TRUE(wp.get_location_constraint(cnt0)->has_source(CONSTRAINT_SOURCE_CARRY_CHAIN));

    BOXAL_LOCATION_CONSTRAINT merged;
    const BOXAL_LOCATION_CONSTRAINT far = rectangle(7, 7, 8, 8);
    EXPECT_FALSE(wp.may_add_location_constraint(cnt0, &far, &LOCK_SOURCE, &merged, nullptr));
    const BOXAL_CONSTRAINT_SOURCE none;
    EXPECT_EQ(internal_error_of([&] { wp.add_location_constraint(cnt0, &wide, &none, nullptr); }),
              "Caller is trying to use a CONSTRAINT_SOURCE of NONE when adding/checking a constraint");

    wp.apply_current_constraints_to_atoms_permanently();
    EXPECT_TRUE(hub.design->get_atom_location_constraint(cnt0).has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    EXPECT_EQ(hub.design->get_atom_location_constraint(cnt0).get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
                  .get_descriptive_location_string(),
              "X2_Y1 to X5_Y3");
    EXPECT_TRUE(hub.design->get_atom_location_constraint(cnt1).is_equal_to(untouched));
}

TEST(GandeRegionWorkingPlacement, AnAtomMadeLaterMustBeAnnounced)
{
    DIRECTOR_HUB hub;
    GANDE_REGION_WORKING_PLACEMENT wp(hub.env.get());
    const int length = hub.design->get_max_atom_id(false) + 1;
    J4H4_TEST_UTILS utils;
    utils.create_fitter_environment(hub.fixture.cmp);
    KRB_ATOM_NODE* node = utils.create_atom(KRB_ATOM_FF_ENUM, 0, "late_reg", -1, -1, -1, KRB_ATOM_NO_LOCATION);
    ASSERT_NE(node, nullptr);
    hub.design->insert_atom(node, false);
    const int id = node->get_id();
    const std::string error = internal_error_of([&] { wp.get_location_constraint(id); });
    EXPECT_NE(error.find("Atom was created without calling indicate_atom_was_added_to_netlist(). "), std::string::npos)
        << error;
    // The design's table grows past the new id by its growth margin.
    const int max_design_id = hub.design->get_max_atom_id(false);
    EXPECT_GE(max_design_id, id);
    EXPECT_EQ(error.find("Invalid atom_id " + std::to_string(id) + " (max_id = " + std::to_string(length - 1) +
                         ", max_design_id = " + std::to_string(max_design_id) + "). "),
              0u)
        << error;
    EXPECT_NE(error.find("Atom name: \"" + node->get_string_hpath() + "\". "), std::string::npos) << error;
    EXPECT_NE(internal_error_of([&] { wp.get_location_constraint(max_design_id + 1); })
                  .find("Specified ID is beyond max design id. "),
              std::string::npos);

    wp.indicate_atom_was_added_to_netlist(id);
    EXPECT_EQ(where(*wp.get_location_constraint(id)), "<empty>");
    wp.indicate_atom_was_deleted_from_netlist(id);
    EXPECT_EQ(where(*wp.get_location_constraint(id)), "<empty>");
}

TEST(GandeRegionWorkingPlacement, RefusalsTellTheMessengerWhy)
{
    DIRECTOR_HUB hub;
    ZAL_NAMESPACE* ns = hub.fixture.cmp->get_cap_inst();
    std::vector<std::pair<int, std::string>> reserved = locked_region(6, 1, 2, 2);
    reserved.emplace_back(WOB_VARIABLE_CORRAL_REGION_RESERVED, "ON");
    add_corral_region(ns, "keep_out", reserved, {"cnt[3]"});
    ASSERT_TRUE(hub.env->clear_and_reload_corral_constraints());
    GANDE_REGION_WORKING_PLACEMENT wp(hub.env.get());
    const int cnt0 = hub.id("cnt[0]");
    const BOXAL_LOCATION_CONSTRAINT wide = rectangle(0, 0, 3, 3);
    ASSERT_TRUE(wp.add_location_constraint(cnt0, &wide, &LOCK_SOURCE, nullptr));

    GANDE_MSGR msgr(hub.env.get());
    const BOXAL_LOCATION_CONSTRAINT far = rectangle(4, 4, 5, 5);
    EXPECT_FALSE(wp.add_location_constraint(cnt0, &far, &LOCK_SOURCE, &msgr));
    const BOXAL_LOCATION_CONSTRAINT in_reserved(BOXAL_LOCKED_CONSTRAINT(643, 6, 1, 10),
                                                CONSTRAINT_SOURCE_PLACEMENT_LOCK);
    const int cnt1 = hub.id("cnt[1]");
    EXPECT_FALSE(wp.add_location_constraint(cnt1, &in_reserved, &LOCK_SOURCE, &msgr));
    const std::size_t first = hub.fixture.capture.messages.size();
    msgr.post();
    ASSERT_EQ(hub.fixture.capture.messages.size(), first + 2);
    const MSG_RECORD& incompatible = hub.fixture.capture.messages[first];
    EXPECT_EQ(incompatible.id, 171082);
    EXPECT_EQ(incompatible.text, "Can't place node \"cnt[0]\" in location or region  \"X4_Y4 to X5_Y5\" -- location is "
                                 "not compatible with current location of X0_Y0 to X3_Y3 for the node -- location "
                                 "added due to Placement Lock");
    const MSG_RECORD& covered = hub.fixture.capture.messages[first + 1];
    EXPECT_EQ(covered.id, 171157);
    EXPECT_EQ(covered.text, "Can't place node \"cnt[1]\" in location or region \"X6_Y1_N10\" -- location is covered "
                            "by Reserved Corral region \"keep_out\"");
    // A member of the reserved region may go there.
    const int member = hub.id("cnt[3]");
    const BOXAL_LOCATION_CONSTRAINT in_region(BOXAL_LOCKED_CONSTRAINT(), BOXAL_FLOATING_CONSTRAINT{0, -32768, -32768, -1},
                                              CONSTRAINT_SOURCE_USER_REGION);
    const BOXAL_CONSTRAINT_SOURCE region_source(CONSTRAINT_SOURCE_USER_REGION);
    ASSERT_TRUE(wp.add_location_constraint(member, &in_region, &region_source, nullptr));
    EXPECT_TRUE(wp.add_location_constraint(member, &in_reserved, &LOCK_SOURCE, nullptr));
}

TEST(GandeRegionWorkingPlacement, DumpsStartTheFileThenAppend)
{
    TEMP_CWD cwd;
    DIRECTOR_HUB hub;
    GANDE_REGION_WORKING_PLACEMENT::reset_dump_counter_for_test();
    const int cnt0 = hub.id("cnt[0]");
    const BOXAL_LOCATION_CONSTRAINT c = rectangle(1, 1, 2, 2);
    hub.director->add_location_constraint(cnt0, &c, &LOCK_SOURCE, nullptr, nullptr);
    const int pushed = hub.director->save_snapshot_onto_stack();
    const int saved = hub.director->save_snapshot_in_bucket();
    const int current = hub.director->save_snapshot_onto_stack();
    hub.director->pop_snapshot_from_stack(current);

    const std::string file = hub.env->get_project_name() + ".working_placement";
    std::ofstream(file) << "stale\n";
    hub.director->dump_placement("first");
    hub.director->remove_snapshot_from_bucket(saved);
    hub.director->dump_placement(nullptr);

    auto snapshot = [&](int id) {
        std::string text = "  Snapshot " + std::to_string(id) + ":\n  {\n";
        for (int a = 0; a <= hub.design->get_max_atom_id(false); ++a) {
            if (hub.design->get_krb_atom_node(a) == nullptr) continue;
            const bool added = a == cnt0;
            text += "    Atom " + std::to_string(a) + " (" + hub.design->get_atom_name(a) + "):\n";
            text += "      Location: " +
                    (added ? std::string("X1_Y1 to X2_Y2")
                           : hub.design->get_atom_location_constraint(a).get_descriptive_location_string()) +
                    "\n";
            text += "      Source:   " +
                    (added ? std::string("Placement Lock")
                           : hub.design->get_atom_location_constraint(a).get_descriptive_source_string()) +
                    "\n";
            text += std::string("      Sources Added:   ") + (added ? "Placement Lock" : "None") + "\n";
        }
        return text + "  } // Snapshot " + std::to_string(id) + "\n";
    };
    auto dump = [&](int number, const char* name, const std::vector<int>& bucket) {
        std::string text = "\n" + std::string(62, '#') + "\n# Dump number " + std::to_string(number) + "\n";
        if (name != nullptr) text += std::string("#  - Dump name: ") + name + "\n";
        text += "\n//\n// Current Placement\n//\n" + snapshot(current + 1) + "\n";
        text += "//\n// Snapshot Stack (top to bottom)\n//   - Number of Snapshots: 1\n//\n" + snapshot(pushed) + "\n";
        text += "//\n// Snapshot Bucket\n//   - Number of Snapshots: " + std::to_string(bucket.size()) + "\n//\n";
        for (int id : bucket) text += snapshot(id);
        return text + "\n";
    };
    EXPECT_EQ(read_file(file),
              "// Region Working Placement Dump\n\n" + dump(0, "first", {saved}) + dump(1, nullptr, {}));
    EXPECT_EQ(hub.fixture.debug_lines_with("Dumped region_working_placement to").size(), 2u);

    // A link at the dump's name is not followed.
    GANDE_REGION_WORKING_PLACEMENT::reset_dump_counter_for_test();
    std::filesystem::remove(file);
    std::ofstream("target") << "keep\n";
    std::filesystem::create_symlink("target", file);
    hub.director->dump_placement("linked");
    EXPECT_EQ(read_file("target"), "keep\n");
    GANDE_REGION_WORKING_PLACEMENT::reset_dump_counter_for_test();
}
