// Which atoms changed since the timing data last matched the atom netlist.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl_muv/muv_accessories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace {

using TM = MUV_ATOM_NETLIST_TAINT_MANAGER;

// Runs each sequence of calls on a fresh manager, then checks the level, the ordered id list and
// the per-atom answer against each other.
TEST(MuvTaintManager, LevelTransitions)
{
    struct CASE {
        const char* name;
        // The manager is passed by reference, so the steps act on the very object that is checked
        // afterwards.
        std::function<void(TM&)> steps;
        MUV_ATOM_NETLIST_TAINT_LEVEL level;
        std::vector<int> ids;
    } cases[] = {
        {"untouched", [](TM&) {}, MUV_ATOM_NETLIST_TAINT_LEVEL_NONE, {}},
        {"atoms, each once in first-taint order",
         [](TM& t) {
             // 7 is recorded first. The list then adds 3 and 12, while its 7 and its second 3 are
             // already known, which gives {7, 3, 12}.
             t.indicate_that_atom_netlist_is_modified(7);
             t.indicate_that_atom_netlist_is_modified(std::vector<int>{3, 7, 12, 3});
         },
         MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS, {7, 3, 12}},
        {"an empty list changes nothing",
         [](TM& t) { t.indicate_that_atom_netlist_is_modified(std::vector<int>{}); },
         MUV_ATOM_NETLIST_TAINT_LEVEL_NONE, {}},
        {"the whole netlist drops the atoms",
         [](TM& t) {
             // Once the whole netlist is tainted, single ids say nothing more, so the recorded 1
             // and 2 must disappear from the list.
             t.indicate_that_atom_netlist_is_modified(std::vector<int>{1, 2});
             t.indicate_that_atom_netlist_is_modified();
         },
         MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST, {}},
        {"atoms after the whole netlist record nothing",
         [](TM& t) {
             t.indicate_that_atom_netlist_is_modified();
             t.indicate_that_atom_netlist_is_modified(4);
             t.indicate_that_atom_netlist_is_modified(std::vector<int>{5});
         },
         MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST, {}},
        {"clearing the atoms keeps the level",
         [](TM& t) {
             // Clearing empties the list only. The level stays at atoms, so the timing data still
             // does not count as matching the netlist.
             t.indicate_that_atom_netlist_is_modified(9);
             t.clear_tainted_atom_ids();
         },
         MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS, {}},
        {"reflecting resets",
         [](TM& t) {
             t.indicate_that_atom_netlist_is_modified(9);
             t.indicate_muv_reflects_atom_netlist_exactly();
         },
         MUV_ATOM_NETLIST_TAINT_LEVEL_NONE, {}},
        {"an atom is taken again after a clear",
         [](TM& t) {
             // 6 was recorded before the clear. It must be accepted again, so the clear has to
             // forget the duplicate check's memory as well as the list.
             t.indicate_that_atom_netlist_is_modified(std::vector<int>{2, 6});
             t.clear_tainted_atom_ids();
             t.indicate_that_atom_netlist_is_modified(6);
         },
         MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS, {6}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TM t;
        c.steps(t);
        EXPECT_EQ(t.get_atom_netlist_taint_level(), c.level);
        // Exactness follows the level and not the list: a cleared list at atom level is still not
        // exact.
        EXPECT_EQ(t.muv_reflects_atom_netlist_exactly(), c.level == MUV_ATOM_NETLIST_TAINT_LEVEL_NONE);
        EXPECT_EQ(t.get_vec_of_tainted_atom_ids(), c.ids);
        // The range 0 to 13 takes in each id used above, the largest being 12, along with ids that
        // were never tainted.
        for (int id = 0; id < 14; ++id) {
            const bool listed = std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end();
            // At netlist level each id must answer as tainted even though the list is empty.
            EXPECT_EQ(t.is_tainted(id), listed || c.level == MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST) << id;
        }
    }
}

TEST(MuvTaintManager, NegativeAtomIdIsAnInternalError)
{
    TM t;
    EXPECT_THROW(t.indicate_that_atom_netlist_is_modified(-1), MSG_INTERNAL_ERROR_EXCEPTION);
    // The valid 4 stands before the bad -2, so this shows that a list is refused as a whole and
    // not recorded up to the bad id.
    EXPECT_THROW(t.indicate_that_atom_netlist_is_modified(std::vector<int>{4, -2}), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_TRUE(t.muv_reflects_atom_netlist_exactly()); // nothing half-recorded
}

// Incremental rebuilds need the switch or its override on, taint at atom level and no forced start
// from scratch. An override beats the ini switch in both directions.
TEST(MuvTaintManager, IncrementalRebuildsEnabled)
{
    const std::filesystem::path ini =
        std::filesystem::temp_directory_path() / ("muv_taint_" + std::to_string(getpid()) + ".ini");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(ini) << "# no switches\n";
    enum SWITCH { UNSET, ON, OFF };
    // NONE means the setter is never called, which differs from SET_FALSE: only then does the ini
    // switch decide.
    enum OVERRIDE { NONE, SET_TRUE, SET_FALSE };
    struct CASE {
        SWITCH ini_switch;
        OVERRIDE override_;
        bool atoms; // atom-level taint, else the whole netlist
        bool force_from_scratch;
        bool expected;
    } cases[] = {
        {UNSET, NONE, true, false, false}, // off by default
        {ON, NONE, true, false, true},
        {ON, NONE, true, true, false},     // forced off
        {ON, NONE, false, false, false},   // netlist-level taint
        {OFF, SET_TRUE, true, false, true},
        {ON, SET_FALSE, true, false, false},
        {UNSET, SET_TRUE, false, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ini_switch << " " << c.override_ << " " << c.atoms << " "
                                        << c.force_from_scratch);
        // Settings are process-wide, so without this reset a switch from one case would carry over
        // into the UNSET cases.
        cfg_reset_for_test();
        ASSERT_TRUE(cfg_load_ini(ini.string()));
        // The switch is set after the ini file is loaded, on top of a file that holds no switches.
        if (c.ini_switch == ON) cfg_set_on("muv_incremental_roz_netlist_rebuilds");
        if (c.ini_switch == OFF) cfg_set_off("muv_incremental_roz_netlist_rebuilds");
        TM t;
        if (c.override_ != NONE) t.set_incremental_rebuilds(c.override_ == SET_TRUE);
        if (c.atoms)
            t.indicate_that_atom_netlist_is_modified(1);
        else
            t.indicate_that_atom_netlist_is_modified();
        EXPECT_EQ(t.incremental_roz_netlist_rebuilds_enabled(c.force_from_scratch), c.expected);
    }
    // Untainted: nothing to rebuild incrementally.
    cfg_set_on("muv_incremental_roz_netlist_rebuilds");
    // The switch is on here, so the missing taint alone makes the answer false.
    EXPECT_FALSE(TM().incremental_roz_netlist_rebuilds_enabled(false));
    // Leaves no switch set for tests that run later in the same process.
    cfg_reset_for_test();
    std::filesystem::remove(ini);
}

// The process instance is shared by all callers, so taint recorded through one pointer is seen
// through the next until a reset.
TEST(MuvTaintManager, ProcessInstanceLastsUntilReset)
{
    TM* t = muv_get_atom_netlist_taint_manager();
    EXPECT_EQ(t, muv_get_atom_netlist_taint_manager());
    t->indicate_that_atom_netlist_is_modified(3);
    muv_reset();
    // The instance is fetched again because the pointer taken before the reset may no longer be
    // valid.
    EXPECT_TRUE(muv_get_atom_netlist_taint_manager()->muv_reflects_atom_netlist_exactly());
    muv_reset();
}

} // namespace
