/*
 * Checks the DSP placement check against a small device: the block count, atoms locked to one
 * block, and cascade chains whose locks don't fit together. A hub object builds the device and the
 * Fitter environment, the tests add DSP atoms and locks to it, and a run returns true when the
 * placement is legal. Results are read back from captured messages, 14505 for chains, 14506 for
 * overlaps and 14507 for the block count, and from debug lines. Locks have to be set before a run,
 * and errors add up over the runs of one hub.
 */
#include "fitter/gande/gande_mac_location_check.h"
#include "fitter/gande/test/gande_legality_fixture.h"

#include "db_krb_atom/krb_atom_type.h"
#include "fitter/gande/gande_device.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "koj_lof/lof_interface.h"
#include "vlg_molp/molp_place_info.h"

namespace {

constexpr int DSP = 1336;
constexpr int DSP_COLUMN = 5;       // DSP columns of KVS10: 5 and 10
constexpr int OTHER_DSP_COLUMN = 10;
constexpr int ROWS = 8;            // of KVS10
// Row 5 leaves room below the head: a chain of three takes rows 5, 4 and 3, inside the 8 rows.
constexpr int HEAD_ROW = 5;

// KVS10 with edits of its descriptions.
HUB_SETUP part_with(std::function<void(const std::filesystem::path&)> edit = nullptr)
{
    HUB_SETUP setup;
    setup.edit_devices = std::move(edit);
    return setup;
}

// The environment is built from the fixture's data, so the fixture is declared first; members are
// destroyed in reverse order, which removes the environment while the fixture still exists.
struct MAC_HUB {
    explicit MAC_HUB(const HUB_SETUP& setup = part_with()) : fixture(setup)
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        // Taken after the environment is built, so messages posted during setup are not counted by
        // errors().
        before = fixture.capture.messages.size();
    }
    KRB_ATOM_NODE* dsp(const std::string& name) { return add_design_atom(*env, KRB_ATOM_MAC_ENUM, name); }
    // A chain through the cascade ports (output 0 into input 2) of
    // COUNT new DSP atoms named <prefix>0, <prefix>1, ...
    std::vector<KRB_ATOM_NODE*> chain(int count, const std::string& prefix = "c")
    {
        std::vector<KRB_ATOM_NODE*> members;
        for (int i = 0; i < count; ++i) members.push_back(dsp(prefix + std::to_string(i)));
        // Three members get two links, c0 to c1 and c1 to c2. Testing i + 1 against the count also
        // makes a chain of one or none end without a link.
        for (int i = 0; i + 1 < count; ++i) connect_atoms(members[i], 0, 0, members[i + 1], 2, 0);
        return members;
    }
    void lock(const KRB_ATOM_NODE* atom, int x, int y) { lock_exactly(*env, atom, DSP, x, y, 0); }
    // The texts of the errors with ID posted since the hub was made.
    std::vector<std::string> errors(int id) const
    {
        std::vector<std::string> texts;
        for (std::size_t i = before; i < fixture.capture.messages.size(); ++i)
            if (fixture.capture.messages[i].id == id) texts.push_back(fixture.capture.messages[i].text);
        return texts;
    }
    // A new check object is made for each run, so it sees locks added since the last one. The
    // argument turns on the block count, which the other tests leave out.
    bool run(bool block_usage = false) { return GANDE_MAC_LOCATION_CHECK(env.get(), "test").work(block_usage); }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    std::size_t before = 0;
};

} // namespace

TEST(GandeMacLocationCheck, BlockCountAgainstTheDeviceOrTheFakeCount)
{
    {
        HUB_SETUP setup = part_with();
        setup.switches_on.clear();
        MAC_HUB hub(setup);
        cfg_set_value("gande_fake_mac_device_count", "3");
        for (const char* name : {"m0", "m1", "m2", "m3"}) hub.dsp(name);
        EXPECT_FALSE(hub.run(true));
        EXPECT_EQ(hub.errors(14507),
                  std::vector<std::string>{"Design uses 4 DSP blocks, but only 3 DSP blocks are available in the device"});
        // The device's count: one DSP atom per block, times its DSP blocks.
        const std::vector<std::string> fake = hub.fixture.debug_lines_with("changing MAC device count from ");
        // The old count is not pinned to a number, only shown not to be 0. The matched line holds
        // the searched text, so it is longer than the five characters cut from its end.
        ASSERT_EQ(fake.size(), 1u);
        EXPECT_EQ(fake.front().substr(fake.front().size() - 5), " to 3") << fake.front();
        EXPECT_EQ(fake.front().find("from 0 to"), std::string::npos) << fake.front();
        // Without the block count the overlap and chain checks pass.
        EXPECT_TRUE(hub.run(false));
    }
    {
        MAC_HUB hub(part_with([](const std::filesystem::path& d) {
            // With this edit the device is expected to offer 0 blocks, so a single atom is already
            // one too many.
            edit_element_datum(d, "KVS10", "DSP", "int", "NUM_SUB_LOCATIONS", nullptr);
        }));
        hub.dsp("only");
        EXPECT_FALSE(hub.run(true));
        EXPECT_EQ(hub.errors(14507),
                  std::vector<std::string>{"Design uses 1 DSP blocks, but only 0 DSP blocks are available in the device"});
    }
}

// Three atoms on one block give two errors, not three: second and third are each paired with
// first, and never with one another.
TEST(GandeMacLocationCheck, AtomsLockedToOneBlockNameTheFirstAsSecond)
{
    MAC_HUB hub;
    KRB_ATOM_NODE* first = hub.dsp("first");
    KRB_ATOM_NODE* second = hub.dsp("second");
    KRB_ATOM_NODE* third = hub.dsp("third");
    for (const KRB_ATOM_NODE* atom : {first, second, third}) hub.lock(atom, DSP_COLUMN, 2);
    // Two atoms at rows without a block of their own share nothing.
    hub.lock(hub.dsp("odd1"), DSP_COLUMN, 3);
    hub.lock(hub.dsp("odd2"), OTHER_DSP_COLUMN, 3);
    EXPECT_FALSE(hub.run());
    const std::vector<std::string> errors = hub.errors(14506);
    ASSERT_EQ(errors.size(), 2u);
    // rfind with position 0 can match only at the start of the text, which makes it a prefix test.
    EXPECT_EQ(errors[0].rfind("Node \"second\" and \"first\" of type ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("Node \"third\" and \"first\" of type ", 0), 0u) << errors[1];
    EXPECT_NE(errors[0].find("are assigned to the same location X5_Y2"), std::string::npos) << errors[0];
    // A failed overlap check stops before the chain check.
    EXPECT_TRUE(hub.fixture.debug_lines_with("Number of dsp chains checked").empty());
}

// Member i belongs i rows below the head, so a lock on it also fixes the head's row. With member 2
// locked at row 6 the head would be at row 8, beyond the top; at row 5 the head is at row 7, the
// last one that fits. A head at row 1 fails at the other end. A member that differs in only its
// column or only its row is expected to pass here; the reported one differs in both.
TEST(GandeMacLocationCheck, ChainMembersMustFollowTheHeadDownOneColumn)
{
    struct LOCK {
        int member;
        int x;
        int y;
    };
    struct CASE {
        const char* name;
        std::vector<LOCK> locks;
        int reported; // member named in 14505, -1 for a legal chain
    };
    const CASE cases[] = {
        {"head in the middle", {{0, DSP_COLUMN, HEAD_ROW}}, -1},
        {"head at row 1: the next member would be at row 0", {{0, DSP_COLUMN, 1}}, 0},
        {"unlocked head, member 2 too high", {{2, DSP_COLUMN, ROWS - 2}}, 2},
        {"member 2 in the last row that fits", {{2, DSP_COLUMN, ROWS - 3}}, -1},
        {"member in another column and another row", {{0, DSP_COLUMN, HEAD_ROW}, {1, OTHER_DSP_COLUMN, 2}}, 1},
        {"member in another column only", {{0, DSP_COLUMN, HEAD_ROW}, {1, OTHER_DSP_COLUMN, HEAD_ROW - 1}}, -1},
        {"member in another row only", {{0, DSP_COLUMN, HEAD_ROW}, {1, DSP_COLUMN, 2}}, -1},
        {"no member locked exactly", {}, -1},
    };
    for (const CASE& c : cases) {
        // A new hub for each case keeps locks and messages of one case out of the next.
        MAC_HUB hub;
        ASSERT_EQ(hub.env->get_device()->get_ny(), ROWS);
        const std::vector<KRB_ATOM_NODE*> chain = hub.chain(3);
        for (const LOCK& lock : c.locks) hub.lock(chain[lock.member], lock.x, lock.y);
        // A region lock is no exact location.
        if (c.locks.empty())
            hub.env->get_design()->add_atom_location_constraint(
                chain[0]->get_id(),
                BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(DSP, DSP_COLUMN, 1, DSP_COLUMN, 1),
                                          CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT),
                CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
        EXPECT_EQ(hub.run(), c.reported == -1) << c.name;
        const std::vector<std::string> errors = hub.errors(14505);
        if (c.reported == -1) {
            EXPECT_TRUE(errors.empty()) << c.name;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.name;
            const std::string name = "c" + std::to_string(c.reported);
            EXPECT_EQ(errors[0].rfind("Node \"" + name + "\" of type ", 0), 0u) << c.name << ": " << errors[0];
            EXPECT_NE(errors[0].find("is part of a DSP chain and has the following incorrect or inconsistent "
                                     "location constraint: X"),
                      std::string::npos)
                << errors[0];
        }
        // The chain is counted once whether or not it is legal, which shows that the chain check
        // was reached.
        EXPECT_EQ(hub.fixture.debug_lines_with("Number of dsp chains checked: 1").size(), 1u) << c.name;
    }
}

// Chain order comes from the mode sub-location, not from creation or connection order, which is
// why b2 is made and connected before b1. From a head at row 5, b1 is expected at row 4 and b2 at
// row 3.
TEST(GandeMacLocationCheck, ComplexChainModeFollowsModeSubLocations)
{
    MAC_HUB hub;
    LOF_INTERFACE* lof = lof_current_interface();
    ASSERT_NE(lof, nullptr);
    // One shared chain signal from the head's output 800 to two blocks;
    // the block at mode sub-location 1 is next, then the one at 2.
    KRB_ATOM_NODE* head = hub.dsp("head");
    KRB_ATOM_NODE* b2 = hub.dsp("b2");
    KRB_ATOM_NODE* b1 = hub.dsp("b1");
    KRB_ATOM_OTERM* shared = head->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(800), 0);
    b2->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(543), 0)->insert_fanin(shared);
    b1->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(543), 0)->insert_fanin(shared);
    const std::pair<KRB_ATOM_NODE*, int> positions[] = {{head, 0}, {b1, 1}, {b2, 2}};
    for (const auto& [atom, position] : positions) {
        lof->set_int_data(atom, LOF_INT_MAC_BASIC_MODE, 8);
        lof->set_int_data(atom, LOF_INT_MAC_MODE_SUB_LOCATION, position);
    }
    // b2 two rows below the head is where the chain puts it; b1 in
    // another column and row than the one expected of it is not.
    hub.lock(head, DSP_COLUMN, HEAD_ROW);
    hub.lock(b2, DSP_COLUMN, HEAD_ROW - 2);
    EXPECT_TRUE(hub.run());
    hub.lock(b1, OTHER_DSP_COLUMN, 1);
    EXPECT_FALSE(hub.run());
    const std::vector<std::string> errors = hub.errors(14505);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Node \"b1\"", 0), 0u) << errors[0];
    // The interface is not owned by the hub and its data is keyed by atom, so the entries are
    // removed while the atoms still exist.
    for (const auto& [atom, position] : positions) lof->clear_data(atom);
}

TEST(GandeMacLocationCheck, SkipSwitchAndFamilies)
{
    HUB_SETUP setup = part_with();
    setup.switch_on("gande_mac_location_check_skip");
    MAC_HUB hub(setup);
    KRB_ATOM_NODE* a = hub.dsp("a");
    KRB_ATOM_NODE* b = hub.dsp("b");
    hub.lock(a, DSP_COLUMN, 4);
    hub.lock(b, DSP_COLUMN, 4);
    // Resetting the bins makes the expected count of 1 stand for the next call alone; the call is
    // profiled even though the switch skips the check.
    GEN_PROFILE_BINS::reset_for_test();
    EXPECT_TRUE(GANDE_MAC_LOCATION_CHECK::check_legality(hub.env.get(), "first", false));
    EXPECT_EQ(profile_bin_calls("MAC Loc Check"), 1);
    cfg_set_off("gande_mac_location_check_skip");
    EXPECT_FALSE(GANDE_MAC_LOCATION_CHECK::check_legality(hub.env.get(), "first", false));
    // One line after two calls: the skipped call writes no start line.
    EXPECT_EQ(hub.fixture.debug_lines_with("START Location Check: first").size(), 1u);
    // A copy runs the same check.
    GANDE_MAC_LOCATION_CHECK check(hub.env.get(), "last");
    GANDE_MAC_LOCATION_CHECK copy = check;
    EXPECT_FALSE(copy.work(false));
    // One error comes from the second check_legality call and one from the copy; the skipped call
    // posted none.
    EXPECT_EQ(hub.errors(14506).size(), 2u);
}
