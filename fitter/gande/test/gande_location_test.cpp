/*
 * Checks how a design turns location text, stored constraints and existing placements into the
 * location limits of its atoms. The text tests read a string into a constraint object that the
 * test itself holds, while the messenger gathers complaints until post() sends them on, so post()
 * has to come before the posted ids are compared. The store tests hand constraints to the design
 * by atom id and read them back, sometimes through a placement or the database. Both kinds start
 * from a hub whose message count was taken once its environment was complete, and judge the
 * outcome by message ids as well as by the resulting constraint.
 */
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "db_narv/narv_translator.h"
#include "db_omz/omz_database.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"

#include <gtest/gtest.h>
#include "h/veltrim_source_dir.h"

namespace {

// The members depend on their order of declaration: the environment is built from the fixture's
// cmp, the design comes from the environment, and the message count is taken last, so that
// messages posted while the environment was built stay out of posted(). Destruction runs
// backwards, which ends the environment before the fixture it was built on.
struct LOCATION_HUB {
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    GANDE_DESIGN* design = env->get_design();
    std::size_t before = fixture.capture.messages.size();

    // Ids of the messages posted since the hub was made.
    std::vector<int> posted() const { return fixture.message_ids(before); }

    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
};

struct TEXT_CASE {
    const char* atom;
    const char* text;
    // The source goes together with region_index in the rows below: 7 with region -1 and 8 with
    // region 0. The pair decides which message a refusal gets, for example 171016 against 171017
    // for the same unreadable text.
    int source;
    int region_index;
    bool quiet;
    bool readable;    // the result
    bool ok;          // the ok flag afterwards
    int message;      // the one message posted (directly or from the messenger); 0 for none
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of TEXT_CASE. Without it a failing case would be shown as raw bytes.
void PrintTo(const TEXT_CASE& c, std::ostream* out)
{
    *out << c.atom << " " << c.text << " (source " << c.source << ", region " << c.region_index << ")";
}

class GandeLocationText : public ::testing::TestWithParam<TEXT_CASE> {};

TEST_P(GandeLocationText, ReadsChecksAndReports)
{
    const TEXT_CASE& c = GetParam();
    LOCATION_HUB hub;
    KRB_ATOM_NODE* atom = hub.atom(c.atom);
    ASSERT_NE(atom, nullptr);
    BOXAL_LOCATION_CONSTRAINT collected;
    // This starts as true because the call reports trouble by clearing it. A row that expects true
    // therefore checks that the call left the flag alone.
    bool ok = true;
    GANDE_MSGR msgr(hub.env.get());
    // The result and the ok flag answer different questions. The result says whether the text
    // names a location, the flag whether the atom may use it: "IOBLOCK_X0_Y0_N0" on cnt[0]~comb
    // gives true with ok false, while "NOWHERE_AT_ALL" gives false for both.
    EXPECT_EQ(hub.design->load_atom_location_string(atom, c.text, collected, c.region_index, ok, &msgr, c.quiet,
                                                    c.source, true),
              c.readable);
    msgr.post();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(hub.posted(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
    // A refused location is never added.
    EXPECT_EQ(collected.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING), c.readable && c.ok);
}

// Neighbouring rows mostly differ in one input, so that a failure points at its cause. The three
// "NOWHERE_AT_ALL" rows change the source and region, then quiet, which drops the message but
// still clears ok. "X1_Y1_X4_Y6" is taken from source 7 and refused with 171015 from source 6. A
// new row has to name an atom of the fixture's default design, or the ASSERT_NE on the atom stops
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GandeLocationText,
    ::testing::Values(
        TEXT_CASE{"cnt[0]", "FF_X1_Y1_N10", 7, -1, false, true, true, 0},
        TEXT_CASE{"cnt[0]", "X1_Y1_X4_Y6", 7, -1, false, true, true, 0},
        TEXT_CASE{"clk", "IOPAD_X0_Y0_N0", 7, -1, false, true, true, 0},
        TEXT_CASE{"clk", "NOWHERE_AT_ALL", 7, -1, false, false, false, 171016},
        TEXT_CASE{"clk", "NOWHERE_AT_ALL", 8, 0, false, false, false, 171017},
        TEXT_CASE{"clk", "NOWHERE_AT_ALL", 7, -1, true, false, false, 0},
        // A block given without the third coordinate names no location.
        TEXT_CASE{"cnt[0]", "LAB_X1_Y1", 7, -1, false, false, false, 171016},
        TEXT_CASE{"cnt[0]", "X1_Y1_X4_Y6", 6, -1, false, false, false, 171015},
        TEXT_CASE{"cnt[0]~comb", "IOBLOCK_X0_Y0_N0", 7, -1, false, true, false, 171010},
        // A register with a connected data input may sit in an I/O block.
        TEXT_CASE{"cnt[0]", "IOBLOCK_X0_Y0_N0", 7, -1, false, true, true, 0},
        TEXT_CASE{"cnt[0]", "IOPAD_X0_Y0_N0", 7, -1, false, true, false, 171011},
        TEXT_CASE{"cnt[0]", "IOPAD_X0_Y0_N0", 8, 0, false, true, false, 171012},
        TEXT_CASE{"clk", "IOPAD_X0_Y7_N3", 7, -1, false, true, false, 171060}));

// Same atom, text, source and region as the table row that ends in 171011. The one difference is
// the bit set on the atom, which has to be there before the text is read.
TEST(GandeLocationText, DontTouchAtomKeepsAnElementItsTypeDoesNotFit)
{
    LOCATION_HUB hub;
    KRB_ATOM_NODE* atom = hub.atom("cnt[0]");
    atom->set_bit(KRB_ATOM_BITS_DONT_TOUCH);
    BOXAL_LOCATION_CONSTRAINT collected;
    bool ok = true;
    GANDE_MSGR msgr(hub.env.get());
    EXPECT_TRUE(hub.design->load_atom_location_string(atom, "IOPAD_X0_Y0_N0", collected, -1, ok, &msgr, false, 7, true));
    msgr.post();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(collected.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    EXPECT_EQ(hub.posted(), std::vector<int>{});
}

// The regions X1..X2, Y1..Y2 and X6..X8, Y5..Y6 share no point. The second call still returns true
// because its text is readable; the clash shows in the cleared flag, in message 171018 and in the
// unchanged constraint.
TEST(GandeLocationText, ContradictingSecondAssignmentKeepsTheFirst)
{
    LOCATION_HUB hub;
    KRB_ATOM_NODE* atom = hub.atom("cnt[0]");
    BOXAL_LOCATION_CONSTRAINT collected;
    bool ok = true;
    GANDE_MSGR msgr(hub.env.get());
    ASSERT_TRUE(hub.design->load_atom_location_string(atom, "X1_Y1_X2_Y2", collected, -1, ok, &msgr, false, 7, true));
    // A copy is needed here, since the same object is passed on to the next call, which could
    // change it.
    const BOXAL_LOCATION_CONSTRAINT first = collected;
    ASSERT_TRUE(hub.design->load_atom_location_string(atom, "X6_Y5_X8_Y6", collected, -1, ok, &msgr, false, 7, true));
    msgr.post();
    EXPECT_FALSE(ok);
    EXPECT_EQ(collected, first);
    EXPECT_EQ(hub.posted(), std::vector<int>{171018});

    // A member's location outside its locked region is the user's to fix:
    // one error naming the atom and both places, posted at once (not when
    // quiet), and the text counts as unusable.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        // Counted anew in each pass, because posted() would also return the earlier 171018 and, in
        // the quiet pass, the message of the pass before.
        const std::size_t seen = hub.fixture.capture.messages.size();
        // A fresh flag for each pass: one left false by the first pass would make the check in the
        // second pass prove nothing.
        bool region_ok = true;
        EXPECT_FALSE(hub.design->load_atom_location_string(atom, "X6_Y5_X8_Y6", collected, 0, region_ok, &msgr, quiet,
                                                           8, false));
        EXPECT_FALSE(region_ok);
        EXPECT_EQ(collected, first);
        const auto& messages = hub.fixture.capture.messages;
        // This must be an ASSERT, as back() on an empty list would be undefined behaviour and an
        // older message would give a misleading comparison. No post() comes before it, so the
        // message has to be there when the call returns.
        ASSERT_EQ(messages.size(), seen + (quiet ? 0 : 1));
        if (!quiet) {
            EXPECT_EQ(messages.back().text, "The Fitter cannot add location assignment X6_Y5 to X8_Y6 to node cnt[0] "
                                            "with existing location assignment X1_Y1 to X2_Y2");
        }
    }
}

// The pad and atom are those of the table row that ends in 171060. Once the family lists a
// migration target, the same request has to end in 171061 instead, again with readable text and a
// cleared flag.
TEST(GandeLocationText, UnbondedPadDuringMigration)
{
    LOCATION_HUB hub;
    // Give the part's family a migration target, then let the table reload.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("veltrim_loc_mig_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path data = veltrim_source_dir() + "/platform/data/devices";
    for (const auto& entry : std::filesystem::directory_iterator(data))
        std::filesystem::copy(entry.path(), dir / entry.path().filename(),
                              std::filesystem::copy_options::overwrite_existing);
    // Read from the source tree, not from the copy, so the edit starts from the original list even
    // if an earlier run left a directory of the same name. The result then replaces the copied
    // file.
    nlohmann::json families = nlohmann::json::parse(std::ifstream(data / "families.json"));
    for (auto& family : families["families"])
        if (family["family"] == "KORVEL") family["tech_migration_families"] = {"KORVELA"};
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before the part manager is pointed at the directory.
    std::ofstream(dir / "families.json") << families.dump(2);
    // The directory is switched before the family table is reset, so that the reload finds the
    // edited list.
    DEV_PART_MANAGER::set_description_dir(dir.string());
    DEV_FAMILY_MANAGER::reset_for_test();

    BOXAL_LOCATION_CONSTRAINT collected;
    bool ok = true;
    GANDE_MSGR msgr(hub.env.get());
    EXPECT_TRUE(hub.design->load_atom_location_string(hub.atom("clk"), "IOPAD_X0_Y7_N3", collected, -1, ok, &msgr,
                                                      false, 7, true));
    msgr.post();
    EXPECT_FALSE(ok);
    EXPECT_EQ(hub.posted(), std::vector<int>{171061});

    // The description directory is process-wide, so it has to be put back for later tests, and
    // before the copy is removed. The checks above are EXPECTs for that reason: a failing ASSERT
    // would return early and skip this part.
    DEV_PART_MANAGER::set_description_dir(veltrim_source_dir() + "/platform/data/devices");
    DEV_FAMILY_MANAGER::reset_for_test();
    std::filesystem::remove_all(dir);
}

// Applying needs an atom without a stored constraint and treats a second one as an internal error,
// whereas adding combines the new constraint with the stored one or refuses it with a message.
TEST(GandeLocationStore, ApplyAddAndRefuse)
{
    LOCATION_HUB hub;
    const int id = hub.atom("cnt[0]")->get_id();
    const BOXAL_LOCATION_CONSTRAINT wide(BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 5, 5),
                                         CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    hub.design->apply_atom_location_constraint(id, wide);
    EXPECT_EQ(hub.design->get_atom_location_constraint(id), wide);
    // The expected text is the failed condition itself, so rewording that condition in the design
    // means changing it here as well.
    EXPECT_EQ(internal_error_of([&] { hub.design->apply_atom_location_constraint(id, wide); }),
              "!old_constraint_exists");

    // Adding narrows the stored constraint.
    hub.design->add_atom_location_constraint(
        id, BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, 2, 2, 9, 9), 8), 8);
    // The stored region 0..5 and the added region 2..9 meet in 2..5 on both axes: the larger
    // minimum and the smaller maximum win. The result is kept as a copy to compare against after
    // the refused addition.
    const BOXAL_LOCATION_CONSTRAINT narrowed = hub.design->get_atom_location_constraint(id);
    EXPECT_EQ(narrowed.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 2, 2, 5, 5));
    EXPECT_TRUE(hub.posted().empty());

    // An incompatible one is refused with 171006 and changes nothing.
    const BOXAL_LOCATION_CONSTRAINT elsewhere(BOXAL_LOCKED_CONSTRAINT::make_region(0, 7, 7, 9, 9), 7);
    // Starts at the opposite answer, so the check below shows that the query really wrote its
    // reason.
    GANDE_DESIGN::GANDE_FAILED_LOCATION_CONSTRAINT_REASON reason = GANDE_DESIGN::MAY_ADD;
    EXPECT_FALSE(hub.design->may_add_atom_location_constraint(id, elsewhere, 7, &reason));
    EXPECT_EQ(reason, GANDE_DESIGN::MAY_NOT_ADD);
    hub.design->add_atom_location_constraint(id, elsewhere, 7);
    // One id for the query and the addition together: a query that posted as well would make this
    // list longer.
    EXPECT_EQ(hub.posted(), std::vector<int>{171006});
    EXPECT_EQ(hub.design->get_atom_location_constraint(id), narrowed);

    EXPECT_TRUE(hub.design->clear_existing_location_constraints());
    EXPECT_FALSE(hub.design->get_atom_location_constraint(id).has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
}

// Unlike a clashing ordinary constraint, which is refused with a message, a soft lock that misses
// the earlier one (6..7 against 0..3) counts as a caller's mistake and ends in an internal error.
// Callers have to make sure of the overlap first.
TEST(GandeLocationStore, SoftSetMustAgree)
{
    LOCATION_HUB hub;
    const int id = hub.atom("cnt[1]")->get_id();
    hub.design->add_atom_locked_constraint_for_set(id, BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 3, 3),
                                                   BOXAL_LOCATION_CONSTRAINT::SOFT_SET, 8);
    EXPECT_EQ(hub.design->get_atom_location_constraint(id).get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 3, 3));
    EXPECT_EQ(internal_error_of([&] {
                  hub.design->add_atom_locked_constraint_for_set(
                      id, BOXAL_LOCKED_CONSTRAINT::make_region(0, 6, 6, 7, 7), BOXAL_LOCATION_CONSTRAINT::SOFT_SET, 8);
              }),
              "atom_loc->check_locked_for_set(which_set, locked_constraint) == true");
}

// Without a placement the atom gives an empty result. Once placed, it reports the exact placed
// spot, and from its stored constraint just the region index.
TEST(GandeLocationStore, PlacedAtomGivesItsPlacementWithItsRegion)
{
    LOCATION_HUB hub;
    KRB_ATOM_NODE* atom = hub.atom("cnt[0]");
    const int id = atom->get_id();
    BOXAL_LOCATION_CONSTRAINT got;
    hub.design->get_pre_or_post_fit_location_constraint(id, got);
    EXPECT_FALSE(got.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));

    NARV_LOCATION placed;
    ASSERT_EQ(hub.env->get_device()->get_loc_device()->translate_location("FF_X1_Y1_N10", placed), NARV_STATUS_OK);
    const DEV_DIE_INFO* die = hub.env->get_device()->get_dev_device()->get_die_info();
    // The atom keeps its place as an element type and a global id, so the coordinates found by the
    // translator have to go through the die before they can be set.
    atom->set_location(placed.element, die->get_global_id(placed.first, placed.element));
    hub.design->add_atom_location_constraint(
        id, BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), BOXAL_FLOATING_CONSTRAINT{0, 1, 1, -1}, 8), 8);

    hub.design->get_pre_or_post_fit_location_constraint(id, got);
    EXPECT_EQ(got.get_locked_constraint(CONSTRAINT_SOURCE_POST_FIT_PLACEMENT),
              BOXAL_LOCKED_CONSTRAINT(placed.element, 1, 1, 10));
    // Region 0 is carried over, but the offsets 1 and 1 given above are not: both come back as
    // -32768.
    EXPECT_EQ(got.get_floating_constraint(CONSTRAINT_SOURCE_POST_FIT_PLACEMENT),
              (BOXAL_FLOATING_CONSTRAINT{0, -32768, -32768, -1}));
    EXPECT_EQ(got.get_source_string(), "Post-Fit Placement");
}

// Covers three kinds of atom in one write: a soft lock outside a region, a soft lock on a region
// member, and no soft lock at all.
TEST(GandeLocationStore, SoftLocksAreWrittenBackUnderTheAtomName)
{
    LOCATION_HUB hub;
    // One locked user region holding the counter's second register.
    add_corral_region(hub.fixture.cmp->get_cap_inst(), "rgn_cnt", locked_region(1, 1, 4, 6), {"cnt[1]"});
    ASSERT_TRUE(hub.env->clear_and_reload_corral_constraints());
    ASSERT_EQ(hub.env->get_burin_region_list()->get_num_regions(), 1);
    const std::string region = hub.env->get_burin_region_list()->get_region(0).name;

    // A null sources next to a soft box, as for cnt[1], makes the check below expect the region's
    // name. The single flag follows from the box: 2,3 to 2,3 is one spot and gives true, 1,1 to
    // 4,6 gives false, and an atom without a soft lock also gives false.
    const struct {
        const char* atom;
        bool in_region;
        BOXAL_LOCKED_CONSTRAINT soft; // empty for none
        const char* sources;          // field (1, 0); null when not written
        bool single;                  // field (3, 3)
    } cases[] = {
        {"cnt[0]", false, BOXAL_LOCKED_CONSTRAINT::make_region(0, 2, 3, 2, 3), "User Location, User Region", true},
        {"cnt[1]", true, BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 1, 4, 6), nullptr, false},
        {"cnt[2]", false, BOXAL_LOCKED_CONSTRAINT(), nullptr, false},
    };
    for (const auto& c : cases) {
        const int id = hub.atom(c.atom)->get_id();
        if (c.in_region)
            hub.design->add_atom_location_constraint(
                id, BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), BOXAL_FLOATING_CONSTRAINT{0, 0, 0, -1}, 8), 8);
        else if (!c.soft.is_empty())
            hub.design->add_atom_location_constraint(
                id, BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 5, 5), 7), 7);
        if (!c.soft.is_empty())
            hub.design->add_atom_locked_constraint_for_set(id, c.soft, BOXAL_LOCATION_CONSTRAINT::SOFT_SET, 8);
    }

    // Emptied first, so that the count of instance names at the end reflects this write alone.
    OMZ_DATABASE::reset_for_test();
    hub.design->write_user_location_constraints_to_db();
    const OMZ_DATABASE* db = OMZ_DATABASE::get_instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atom);
        const int id = hub.atom(c.atom)->get_id();
        const std::string name = hub.design->get_atom_name(id);
        const OMZ_VARIANT* single = db->get_data(name, 3, 3);
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(*single, OMZ_VARIANT::make_bool(c.single));
        const OMZ_VARIANT* box = db->get_data(name, 6, 4);
        const OMZ_VARIANT* sources = db->get_data(name, 1, 0);
        // Without a soft lock the box and the sources must be absent, not empty, while field (3,
        // 3) checked above is still written.
        if (c.soft.is_empty()) {
            EXPECT_EQ(box, nullptr);
            EXPECT_EQ(sources, nullptr);
            continue;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(*box, OMZ_VARIANT::make_box(c.soft.get_xmin(), c.soft.get_ymin(), c.soft.get_xmax(),
                                              c.soft.get_ymax()));
        ASSERT_NE(sources, nullptr);
        // A region member's sources name its region in place of the region source;
        // without a region they stay as they are.
        const std::string expected =
            c.sources != nullptr ? std::string(c.sources) : region;
        EXPECT_EQ(sources->get_string(), expected);
    }
    // Every atom is written, with or without a soft lock.
    EXPECT_EQ(db->get_instance_names().size(), static_cast<std::size_t>(hub.design->get_num_atoms()));
    OMZ_DATABASE::reset_for_test();
}

// A read-only netlist gets its placed atoms locked where they are, unless an earlier constraint
// rules that place out.
TEST(GandePlacementLocks, ReadOnlyNetlistsKeepTheirPlacement)
{
    const struct {
        const char* name;
        bool modifiable;
        bool clashing_constraint; // an earlier constraint far from the placement
        bool locked;              // the placed atom ends with a placement lock
        std::vector<int> posted;
    } cases[] = {
        {"modifiable netlist", true, false, false, {}},
        {"read-only netlist", false, false, true, {}},
        {"read-only, clashing", false, true, false, {171006}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LOCATION_HUB hub;
        KRB_ATOM_NODE* placed_atom = hub.atom("cnt[0]");
        KRB_ATOM_NODE* unplaced_atom = hub.atom("cnt[1]");
        NARV_LOCATION placed;
        ASSERT_EQ(hub.env->get_device()->get_loc_device()->translate_location("FF_X1_Y1_N10", placed), NARV_STATUS_OK);
        const DEV_DIE_INFO* die = hub.env->get_device()->get_dev_device()->get_die_info();
        placed_atom->set_location(placed.element, die->get_global_id(placed.first, placed.element));
        const int id = placed_atom->get_id();
        // The region 4..6 leaves out the placement at 1, 1. It has to be stored before the
        // snapshot below, which would otherwise differ from the result for the wrong reason.
        if (c.clashing_constraint)
            hub.design->add_atom_location_constraint(
                id, BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, 4, 4, 6, 6), 7), 7);
        // A copy taken before the call, while the later "after" refers to what the design returns
        // once the call is done.
        const BOXAL_LOCATION_CONSTRAINT before = hub.design->get_atom_location_constraint(id);
        hub.env->get_atom_netlist()->set_modifiable(c.modifiable);

        hub.design->lock_readonly_netlist_placement();

        const BOXAL_LOCATION_CONSTRAINT& after = hub.design->get_atom_location_constraint(id);
        if (c.locked) {
            EXPECT_TRUE(after.has_source(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
            EXPECT_EQ(after.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
                      BOXAL_LOCKED_CONSTRAINT(placed.element, 1, 1, 10));
        } else {
            // Two cases end here for different reasons: the modifiable netlist is passed over
            // silently, the clashing one is refused with 171006. The posted ids tell them apart.
            EXPECT_EQ(after, before);
        }
        EXPECT_FALSE(hub.design->get_atom_location_constraint(unplaced_atom->get_id())
                         .has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
        EXPECT_EQ(hub.posted(), c.posted);
    }
}

} // namespace
