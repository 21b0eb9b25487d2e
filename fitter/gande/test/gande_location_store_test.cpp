// The location constraint store beyond reading and adding: tainting, region
// removals and their queue, block expansion, copying, merging, the pad of a
// locked pin, and the assignment and netlist dumps.
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_to_block_util.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "vlg_dev/dev_pad.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A hub over the counter design with one user region, "cnt[1]" (id 0), at
// X1_Y1 to X4_Y6.
struct STORE_HUB {
    // The environment is already built from the fixture when this body runs, so the region added
    // to the instance reaches the design only through the reload. The message mark is taken last,
    // so that whatever the setup posts stays out of posted().
    explicit STORE_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        add_corral_region(fixture.cmp->get_cap_inst(), "cnt[1]", locked_region(1, 1, 4, 6), {"cnt[1]"});
        env->clear_and_reload_corral_constraints();
        first_new = fixture.capture.messages.size();
    }

    // Messages posted since the hub was made.
    std::vector<MSG_RECORD> posted() const
    {
        // This is a fresh copy on each call. It reads the fixture's capture and not the
        // environment, so it still works after env is reset.
        return {fixture.capture.messages.begin() + static_cast<std::ptrdiff_t>(first_new),
                fixture.capture.messages.end()};
    }

    // An unknown name is recorded as a failure without stopping the test, and null comes back.
    // id() dereferences the result at once, so it needs a name that exists in the counter design.
    KRB_ATOM_NODE* atom(const std::string& name) const
    {
        KRB_ATOM_NODE* node = env->get_atom_netlist()->get_atom(name);
        if (node == nullptr) ADD_FAILURE() << "no atom " << name;
        return node;
    }
    int id(const std::string& name) const { return atom(name)->get_id(); }

    // The locked part is left empty and only the floating part names the region, so the atom
    // becomes a member without a location of its own. Needs the region that the constructor loads
    // as id 0.
    void put_in_region(const std::string& name) const
    {
        design->add_atom_location_constraint(
            id(name), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), REGION_0, CONSTRAINT_SOURCE_USER_REGION),
            CONSTRAINT_SOURCE_USER_REGION);
    }
    // Gives -1 when the atom is in no region, which is how the tests see that a removal took
    // place.
    int region_of(const std::string& name) const
    {
        return design->get_atom_location_constraint(id(name))
            .get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
            .region_id;
    }

    static constexpr BOXAL_FLOATING_CONSTRAINT REGION_0{0, -32768, -32768, -1};

    // The member order matters: env is built from fixture.cmp and design is taken from env.
    // Destruction runs the other way, so the capture outlives the environment and still receives
    // what it posts while going away.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    // Borrowed from env, so it dangles once env is reset.
    GANDE_DESIGN* design = env->get_design();
    std::size_t first_new = 0;
};

// Messages show sub_location as the N part: exact(2, 3, 1, 7) reads X2_Y3_N1.
BOXAL_LOCATION_CONSTRAINT exact(int x, int y, int sub_location, int source)
{
    return BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(643, x, y, sub_location), source);
}

// Both corners belong to the rectangle: (1, 1, 4, 4) reads X1_Y1 to X4_Y4, and a single cell has
// equal corners.
BOXAL_LOCATION_CONSTRAINT rectangle(int x1, int y1, int x2, int y2, int source)
{
    return BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, x1, y1, x2, y2), source);
}

// Tainting shows only as a debug line, so each case counts these lines after one add to an
// otherwise unconstrained atom.
TEST(GandeLocationStore, AddingTaintsTheAtomUnlessTheSourceKeepsItsTiming)
{
    // The source alone does not decide: source 15 appears twice, and taints for a point but not
    // for a rectangle.
    const struct {
        const char* name;
        BOXAL_LOCATION_CONSTRAINT constraint;
        int source;
        bool tainted;
    } cases[] = {
        {"region membership", BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), STORE_HUB::REGION_0, 8), 8, false},
        {"hard location", rectangle(1, 1, 3, 3, 7), 7, true},
        {"placement lock", exact(1, 1, 2, 13), 13, false},
        {"periphery lock to a rectangle", rectangle(1, 1, 3, 3, 15), 15, false},
        {"periphery lock to a point", exact(1, 1, 2, 15), 15, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub per case keeps constraints and captured debug lines from leaking into the next
        // one. The debug switch goes in with the setup, before the environment exists.
        STORE_HUB hub(HUB_SETUP().switch_on("gande_taint_debug"));
        const int id = hub.id("cnt[0]");
        hub.design->add_atom_location_constraint(id, c.constraint, c.source);
        const std::vector<std::string> lines = hub.fixture.debug_lines_with("Tainting the atom netlist");
        if (c.tainted) {
            // Exactly one line is wanted, so a single add must not taint twice. The ASSERT also
            // guards the access to lines[0].
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(" Tainting the atom netlist: " + std::to_string(id) + " placement_only=1"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// Three sources take the atom out of region 0 by an exact location, but of these only source 7
// warns. The rectangle, also from source 7, shows that it is the exactness and not the source that
// ends the membership.
TEST(GandeLocationStore, AnExactLocationTakesTheAtomOutOfItsRegion)
{
    const struct {
        const char* name;
        BOXAL_LOCATION_CONSTRAINT constraint;
        int source;
        int region_after;
        bool warned;
    } cases[] = {
        {"user location", exact(2, 3, 1, 7), 7, -1, true},
        {"placement lock", exact(2, 3, 1, 13), 13, -1, false},
        {"source 5", exact(2, 3, 1, 5), 5, -1, false},
        {"a rectangle keeps the region", rectangle(2, 2, 3, 3, 7), 7, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        STORE_HUB hub;
        hub.put_in_region("cnt[0]");
        // Checks the starting point, since a membership that was never stored would make the -1
        // cases pass for nothing.
        ASSERT_EQ(hub.region_of("cnt[0]"), 0);
        hub.design->add_atom_location_constraint(hub.id("cnt[0]"), c.constraint, c.source);
        EXPECT_EQ(hub.region_of("cnt[0]"), c.region_after);
        const std::vector<MSG_RECORD> posted = hub.posted();
        if (!c.warned) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        // The removal is the parent message and the new location its only child. The region is
        // named by its user name, not by its id.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, 171048);
        EXPECT_EQ(posted[0].text, "Removed node \"cnt[0]\" from Corral region \"cnt[1]\"");
        ASSERT_EQ(posted[0].sub_messages.size(), 1u);
        EXPECT_EQ(posted[0].sub_messages[0].id, 171049);
        EXPECT_EQ(posted[0].sub_messages[0].text, "Assigned node \"cnt[0]\" to location X2_Y3_N1");
        EXPECT_FALSE(posted[0].locations.empty());
        // Source 7 has no removal text of its own, so the generic one is used and a debug line
        // says so. A fast I/O removal, by contrast, states its reason in the message.
        EXPECT_TRUE(hub.fixture.capture.has_debug("ERROR: using generic catch-all ZRG toasting message"));
    }
}

// Queueing is a mode with strict pairing: a flush needs an open queue, and an open queue can't be
// opened again. Both misuses raise an internal error, whose text is compared here.
TEST(GandeLocationStore, FastIoRemovalsWaitForTheQueueToBeFlushed)
{
    STORE_HUB hub;
    EXPECT_EQ(internal_error_of([&] { hub.design->flush_queued_zrg_removal_messages(); }),
              "GANDE_DESIGN asked to leave fitter_preparation mode, but not in that mode!");
    hub.design->queue_zrg_removal_messages();
    // The failed second call leaves the mode open, as the adds below are still held back.
    EXPECT_EQ(internal_error_of([&] { hub.design->queue_zrg_removal_messages(); }),
              "GANDE_DESIGN already in fitter_preparation_mode()");

    // Two atoms are needed to show that the flush gathers the removals under one parent and does
    // not post one message each.
    for (const char* name : {"cnt[0]", "cnt[2]"}) {
        hub.put_in_region(name);
        hub.design->add_atom_location_constraint(hub.id(name), exact(0, 2, 1, 4), CONSTRAINT_SOURCE_FAST_IO_REGISTER);
    }
    // Nothing may appear before the flush, although both atoms have already been given their exact
    // locations.
    EXPECT_TRUE(hub.posted().empty());
    hub.design->flush_queued_zrg_removal_messages();

    const std::vector<MSG_RECORD> posted = hub.posted();
    // Three levels are expected: 171046 once, below it a 171047 for each removed atom in the order
    // of the adds, and below each of those a 171049 with the new location.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, 171046);
    ASSERT_EQ(posted[0].sub_messages.size(), 2u);
    EXPECT_EQ(posted[0].sub_messages[0].text,
              "Removed node \"cnt[0]\" from Corral region \"cnt[1]\" -- node has a Fast Input or Output Register "
              "assignment");
    for (const MSG_RECORD& removal : posted[0].sub_messages) {
        EXPECT_EQ(removal.id, 171047);
        ASSERT_EQ(removal.sub_messages.size(), 1u);
        EXPECT_EQ(removal.sub_messages[0].id, 171049);
    }

    // Outside preparation the warning is posted at once.
    hub.put_in_region("cnt[3]");
    hub.design->add_atom_location_constraint(hub.id("cnt[3]"), exact(0, 2, 1, 4), CONSTRAINT_SOURCE_FAST_IO_REGISTER);
    // The flushed message is still in the capture, so the last one is looked at. Here 171047
    // stands at the top level, without the 171046 parent it had in the queue.
    EXPECT_EQ(hub.posted().back().id, 171047);
}

// Guards against losing queued warnings when a flow ends without a flush.
TEST(GandeLocationStore, AQueueStillOpenIsPostedWhenTheDesignGoes)
{
    STORE_HUB hub;
    hub.design->queue_zrg_removal_messages();
    hub.put_in_region("cnt[0]");
    hub.design->add_atom_location_constraint(hub.id("cnt[0]"), exact(0, 2, 1, 4), CONSTRAINT_SOURCE_FAST_IO_REGISTER);
    EXPECT_TRUE(hub.posted().empty());
    // Destroys the environment and its design with the queue still open. From here on hub.design
    // must not be used; posted() only needs the fixture.
    hub.env.reset();
    ASSERT_EQ(hub.posted().size(), 1u);
    EXPECT_EQ(hub.posted()[0].id, 171046);
}

TEST(GandeLocationStore, PinsAndDspBlocksAreWidenedToWholeBlocks)
{
    STORE_HUB hub;
    const int pin = hub.id("clk");
    // A plain rectangle on a pin is grown to whole I/O blocks: these are one
    // cell each, so it stays as it is.
    hub.design->add_atom_location_constraint(pin, rectangle(0, 1, 3, 2, 7), 7);
    // The leading 0 is the argument that rectangle() passes too; the corners are X0_Y1 and X3_Y2,
    // the same as those added.
    EXPECT_EQ(hub.design->get_atom_location_constraint(pin).get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 1, 3, 2));
    // An exact pad location already names its block.
    const int other_pin = hub.id("en");
    const BOXAL_LOCATION_CONSTRAINT pad(BOXAL_LOCKED_CONSTRAINT(DEV_ELEMENT_IO_PAD, 0, 3, 1), 7);
    hub.design->add_atom_location_constraint(other_pin, pad, 7);
    EXPECT_EQ(hub.design->get_atom_location_constraint(other_pin), pad);
    // A register is left as it is.
    const int reg = hub.id("cnt[0]");
    hub.design->add_atom_location_constraint(reg, rectangle(0, 1, 3, 2, 7), 7);
    // The whole constraint is compared here, not just its locked part, so a change under another
    // source would show as well.
    EXPECT_EQ(hub.design->get_atom_location_constraint(reg), rectangle(0, 1, 3, 2, 7));

    // DSP blocks here are two rows high, in columns 5 and 10.
    const GANDE_EXPAND_TO_BLOCK_UTIL dsp(hub.env.get(), DEV_ELEMENT_DSP);
    BOXAL_LOCKED_CONSTRAINT out;
    // The single cell X5_Y3 is the upper row of a block that starts at row 2, so the result spans
    // X5_Y2 to X5_Y3.
    ASSERT_TRUE(dsp.expand(BOXAL_LOCKED_CONSTRAINT::make_region(0, 5, 3, 5, 3), out));
    EXPECT_EQ(out, BOXAL_LOCKED_CONSTRAINT::make_region(0, 5, 2, 5, 3));
    // Columns 6 to 9 lie between the DSP columns 5 and 10, so there is no block to grow to and
    // expand reports false.
    EXPECT_FALSE(dsp.expand(BOXAL_LOCKED_CONSTRAINT::make_region(0, 6, 0, 9, 7), out));
    // An exact location becomes its whole block.
    EXPECT_TRUE(dsp.expand(BOXAL_LOCKED_CONSTRAINT(DEV_ELEMENT_DSP, 5, 2, 0), out));
    EXPECT_EQ(out, BOXAL_LOCKED_CONSTRAINT::make_region(0, 5, 2, 5, 3));
    // This device has no blocks of the MAC element the view's DSP expander uses.
    EXPECT_FALSE(hub.env->get_device()->get_mac_expander_util()->expand(
        BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 11, 7), out));
    // Two calls must give the same pointer: the device hands out one shared utility instead of
    // making a new one per call.
    EXPECT_EQ(hub.env->get_device()->get_io_expander_util(), hub.env->get_device()->get_io_expander_util());

    // Expanding a stored constraint with a given utility.
    hub.design->remove_this_atoms_constraint_in_a_dangerous_manner(reg);
    hub.design->apply_atom_location_constraint(reg, rectangle(4, 3, 6, 3, 7));
    hub.design->expand_atom_location_constraint(reg, &dsp);
    // Row 3 grows down to row 2 to complete the block in column 5. Columns 4 and 6 hold no DSP
    // block but stay, so expansion widens a rectangle and does not trim it to the blocks.
    EXPECT_EQ(hub.design->get_atom_location_constraint(reg).get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 4, 2, 6, 3));
    EXPECT_EQ(internal_error_of([&] { hub.design->expand_atom_location_constraint(reg, nullptr); }),
              "expander_util != 0");
}

// The third argument, true here, limits the copy to the region; the fourth, which would allow
// exact locations, stays false. The result tells whether something was copied, so repeating the
// same copy gives false.
TEST(GandeLocationStore, CopyingTheRegionOnly)
{
    STORE_HUB hub;
    hub.put_in_region("cnt[0]");
    EXPECT_TRUE(hub.design->copy_atom_location_constraints(hub.atom("cnt[0]"), hub.atom("cnt[2]"), true, false));
    EXPECT_EQ(hub.region_of("cnt[2]"), 0);
    // Nothing left to copy: the atoms already share the region.
    EXPECT_FALSE(hub.design->copy_atom_location_constraints(hub.atom("cnt[0]"), hub.atom("cnt[2]"), true, false));
    // An atom without a region has none to give.
    EXPECT_FALSE(hub.design->copy_atom_location_constraints(hub.atom("cnt[3]"), hub.atom("cnt[2]"), true, false));
    // A destination with region parts of its own is a fault of the caller.
    const BOXAL_LOCATION_CONSTRAINT other_region(BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 1, 2, 2),
                                                 BOXAL_FLOATING_CONSTRAINT{1, -32768, -32768, -1}, 8);
    // This atom gets a rectangle as well as region 1. The copy insists that the destination has no
    // locked part for the source it checks, and stops with an internal error instead of merging.
    hub.design->apply_atom_location_constraint(hub.id("cnt[3]"), other_region);
    EXPECT_EQ(internal_error_of([&] {
                  hub.design->copy_atom_location_constraints(hub.atom("cnt[0]"), hub.atom("cnt[3]"), true, false);
              }),
              "!dest_loc.has_locked_constraint(cs)");
}

// Result and copied are separate columns because they can differ: an exactly placed destination
// counts as success, yet its constraint stays untouched.
TEST(GandeLocationStore, CopyingTheWholeConstraint)
{
    const struct {
        const char* name;
        BOXAL_LOCATION_CONSTRAINT from;
        // In the narrowing row, X1_Y1 to X4_Y4 meets X3_Y3 to X9_Y7, which leaves X3_Y3 to X4_Y4.
        // The disjoint row has no common cell, so the copy is refused and the destination keeps
        // what it had.
        BOXAL_LOCATION_CONSTRAINT to; // the destination's own
        bool allow_exact;
        bool result;
        bool copied;
    } cases[] = {
        {"a region of the source", rectangle(1, 1, 4, 4, 8), BOXAL_LOCATION_CONSTRAINT(), false, true, true},
        {"narrowing the destination", rectangle(1, 1, 4, 4, 8), rectangle(3, 3, 9, 7, 7), false, true, true},
        {"an exact location, not allowed", exact(1, 1, 10, 8), BOXAL_LOCATION_CONSTRAINT(), false, false, false},
        {"an exact location, allowed", exact(1, 1, 10, 8), BOXAL_LOCATION_CONSTRAINT(), true, true, true},
        {"disjoint constraints", rectangle(1, 1, 2, 2, 8), rectangle(6, 6, 9, 7, 7), false, false, false},
        {"an exactly placed destination", rectangle(1, 1, 4, 4, 8), exact(2, 2, 3, 7), false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        STORE_HUB hub;
        // Both constraints are put in directly with apply, so that the copy is the only step under
        // test.
        hub.design->apply_atom_location_constraint(hub.id("cnt[0]"), c.from);
        hub.design->apply_atom_location_constraint(hub.id("cnt[2]"), c.to);
        EXPECT_EQ(hub.design->copy_atom_location_constraints(hub.atom("cnt[0]"), hub.atom("cnt[2]"), false,
                                                             c.allow_exact),
                  c.result);
        // The expected value is the destination's own constraint with the source's added under the
        // user region source. Where nothing is copied, it must equal the original exactly.
        BOXAL_LOCATION_CONSTRAINT expected = c.to;
        if (c.copied) expected.add_constraint(c.from, CONSTRAINT_SOURCE_USER_REGION);
        EXPECT_EQ(hub.design->get_atom_location_constraint(hub.id("cnt[2]")), expected);
    }
}

// Both runs copy successfully; the difference is in what arrives. The exact location comes from
// source 6, and it is copied in a full compile even though exact locations are not allowed by the
// last argument, unlike the source 8 one in the table above.
TEST(GandeLocationStore, AQuickmendLeavesThePreferredLocationBehind)
{
    for (const bool quickmend : {false, true}) {
        SCOPED_TRACE(quickmend ? "quickmend" : "full compile");
        STORE_HUB hub;
        hub.fixture.cmp->set_quickmend_compile(quickmend);
        hub.design->apply_atom_location_constraint(hub.id("cnt[0]"), rectangle(1, 1, 4, 4, 8));
        // X2_Y2 lies inside X1_Y1 to X4_Y4, so the two constraints agree. Read together they give
        // the point; without source 6 just the rectangle is left.
        hub.design->add_atom_location_constraint(hub.id("cnt[0]"), exact(2, 2, 10, 6), 6);
        EXPECT_TRUE(hub.design->copy_atom_location_constraints(hub.atom("cnt[0]"), hub.atom("cnt[2]"), false, false));
        const BOXAL_LOCATION_CONSTRAINT& copied = hub.design->get_atom_location_constraint(hub.id("cnt[2]"));
        EXPECT_EQ(copied.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
                  quickmend ? BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 1, 4, 4) : BOXAL_LOCKED_CONSTRAINT(643, 2, 2, 10));
    }
}

TEST(GandeLocationStore, TerminalsMadeFromOthersTakeTheirConstraints)
{
    STORE_HUB hub(HUB_SETUP().switch_on("GANDE_CREATED_FROM_DEBUG"));
    hub.design->apply_atom_location_constraint(hub.id("cnt[0]"), rectangle(1, 1, 4, 4, 8));
    // The new terminal comes first and its origin second, so constraints flow from cnt[0] to
    // cnt[2].
    hub.env->get_atom_netlist()->add_new_atom_to_created_from_map("cnt[2]", "cnt[0]");
    // A terminal that no longer exists is passed over.
    hub.env->get_atom_netlist()->add_new_atom_to_created_from_map("cnt[9]", "cnt[0]");
    // Succeeds in spite of the entry for cnt[9], so a stale name does not fail the whole pass.
    EXPECT_TRUE(hub.design->copy_user_constraints_based_on_created_from());
    EXPECT_EQ(hub.design->get_atom_location_constraint(hub.id("cnt[2]")).get_locked_constraint(
                  CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 1, 4, 4));
    EXPECT_EQ(hub.fixture.debug_lines_with("build_list_of_duplicate_oterms: 2").size(), 1u);
    // Two entries went into the map but one copy is reported, which shows that the stale one was
    // skipped.
    EXPECT_EQ(hub.fixture.debug_lines_with("was CREATED_FROM atom").size(), 1u);
}

TEST(GandeDesignQueries, PadOfAnExactlyLockedPin)
{
    STORE_HUB hub;
    KRB_ATOM_NODE* clk = hub.atom("clk");
    // A pin without a lock gives null and no error; only a null atom is treated as a fault, as the
    // last check shows.
    EXPECT_EQ(hub.design->get_pad_from_atom(clk, CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT), nullptr);
    // The element has to be the I/O pad for the location to name a pad. On this device X0_Y1 with
    // sub-location 3 is IO_2A_3.
    hub.design->add_atom_location_constraint(
        clk->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(DEV_ELEMENT_IO_PAD, 0, 1, 3), 7), 7);
    const DEV_PAD* pad = hub.design->get_pad_from_atom(clk, CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->get_name(), "IO_2A_3");
    // Only the source that holds the lock gives the pad.
    EXPECT_EQ(hub.design->get_pad_from_atom(clk, CONSTRAINT_SOURCE_USER_REGION), nullptr);
    // A pin locked to blocks rather than a pad has none.
    hub.design->add_atom_location_constraint(hub.id("en"), rectangle(0, 1, 0, 4, 7), 7);
    EXPECT_EQ(hub.design->get_pad_from_atom(hub.atom("en"), CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT), nullptr);
    EXPECT_EQ(internal_error_of([&] { hub.design->get_pad_from_atom(nullptr, 7); }), "atom != NULL");
}

TEST(GandeDesignQueries, DumpOfAnAtomsAssignments)
{
    STORE_HUB hub;
    const int id = hub.id("cnt[0]");
    // A null atom is reported in the dump and does not raise an error, unlike in
    // get_pad_from_atom.
    hub.design->dump_atom_assignments(nullptr);
    hub.design->dump_atom_assignments(hub.atom("cnt[0]"));
    hub.design->add_atom_location_constraint(id, rectangle(1, 1, 4, 4, 7), 7);
    hub.design->dump_atom_assignments(hub.atom("cnt[0]"));
    const std::string debug_name = hub.design->get_atom_debug_name(id);
    EXPECT_EQ(hub.fixture.debug_lines_with("NO SUCH ATOM!").size(), 1u);
    // A count of one also proves that the second dump of the atom, made after the add, no longer
    // says it is unconstrained.
    EXPECT_EQ(hub.fixture.debug_lines_with("Atom " + debug_name + " has no constraints").size(), 1u);
    EXPECT_EQ(
        hub.fixture.debug_lines_with("Atom " + debug_name + " is user assigned to X1_Y1 to X4_Y4 due to User Location.")
            .size(),
        1u);
}

// The atoms are merged in list order by intersecting their constraints. cnt[2] starts without one
// and so doesn't narrow the result: X0_Y0 to X5_Y5 and X3_Y3 to X9_Y7 give X3_Y3 to X5_Y5.
TEST(GandeDesignQueries, MergeableAtomsShareOneConstraint)
{
    STORE_HUB hub;
    const std::vector<int> ids = {hub.id("cnt[0]"), hub.id("cnt[1]"), hub.id("cnt[2]")};
    hub.design->apply_atom_location_constraint(ids[0], rectangle(0, 0, 5, 5, 7));
    hub.design->apply_atom_location_constraint(ids[1], rectangle(3, 3, 9, 7, 7));
    EXPECT_TRUE(hub.design->are_atoms_mergeable(3, &ids, CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT));
    // Starts at the opposite of the expected answer, so that MAY_ADD can only come from the call.
    GANDE_DESIGN::GANDE_FAILED_LOCATION_CONSTRAINT_REASON reason = GANDE_DESIGN::MAY_NOT_ADD;
    BOXAL_LOCATION_CONSTRAINT merged;
    GANDE_MSGR msgr(hub.env.get());
    EXPECT_TRUE(hub.design->are_atom_location_constraints_mergeable(3, &ids, 7, &reason, &merged, &msgr));
    EXPECT_EQ(reason, GANDE_DESIGN::MAY_ADD);
    EXPECT_EQ(merged.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 3, 3, 5, 5));
    // A successful merge must leave the collector empty, as the same one is used for the failing
    // merge below.
    EXPECT_TRUE(msgr.is_empty());

    // The messages name an atom by its preferred output, which here is not
    // named like the atom.
    hub.atom("cnt[2]")->get_preferred_oterm()->set_instance_name(
        hub.fixture.cmp->get_cap_inst()->create_instance_name_from_path("cnt2_q", nullptr, true));
    // X7_Y0 to X9_Y1 misses the running overlap X3_Y3 to X5_Y5 in both columns and rows, so the
    // third atom is the one that fails.
    hub.design->apply_atom_location_constraint(ids[2], rectangle(7, 0, 9, 1, 7));
    EXPECT_FALSE(hub.design->are_atoms_mergeable(3, &ids, 7));
    // After the failure the running constraint comes back: the overlap of
    // the atoms before the one that does not fit.
    BOXAL_LOCATION_CONSTRAINT running;
    EXPECT_FALSE(hub.design->are_atom_location_constraints_mergeable(3, &ids, 7, &reason, &running, &msgr));
    EXPECT_EQ(reason, GANDE_DESIGN::MAY_NOT_ADD);
    EXPECT_EQ(running.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 3, 3, 5, 5));
    // The call only collects its messages; they reach the capture when post() is called.
    msgr.post();
    const std::vector<MSG_RECORD> posted = hub.posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, 171110);
    // Two atoms are named: the one that doesn't fit and cnt[1], which comes just before it. cnt[0]
    // is not listed, although its rectangle doesn't meet the new one either.
    ASSERT_EQ(posted[0].sub_messages.size(), 2u);
    EXPECT_EQ(posted[0].sub_messages[0].id, 171109);
    EXPECT_EQ(posted[0].sub_messages[0].text, "Node \"cnt[1]\" assigned to X3_Y3 to X9_Y7 due to User Location");
    EXPECT_EQ(posted[0].sub_messages[1].id, 171109);
    EXPECT_EQ(posted[0].sub_messages[1].text, "Node \"cnt2_q\" assigned to X7_Y0 to X9_Y1 due to User Location");

    // The count is passed apart from the list and must match its size; 2 against three ids is an
    // internal error.
    EXPECT_EQ(internal_error_of([&] { hub.design->are_atoms_mergeable(2, &ids, 7); }),
              "num_old_atoms == old_atom_ids->size()");
}

TEST(GandeDesignDumps, AtomNetlistFile)
{
    STORE_HUB hub;
    // The process id in the name keeps test runs going on at the same time from writing to each
    // other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("veltrim_koj_" + std::to_string(::getpid()) + ".koj");
    hub.design->dump_current_atom_netlist_to_koj_file(file.string());
    std::ifstream in(file);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    // rfind with position 0 can match only at the very start, so this checks that the header opens
    // the file.
    EXPECT_EQ(content.rfind("KOJ atom netlist\n", 0), 0u);
    EXPECT_NE(content.find("atoms " + std::to_string(hub.design->get_num_atoms()) + "\n"), std::string::npos);
    // The text runs across the line break, so the type has to follow directly under its own atom
    // and can't be matched from another one.
    EXPECT_NE(content.find("atom " + std::to_string(hub.id("cnt[0]")) + " \"cnt[0]\"\n  type KORVEL_FF\n"),
              std::string::npos);
    // The register's data input is written with the name of its driver, so the dump carries
    // connections as well as atoms.
    EXPECT_NE(content.find("  in DB_DATA_IN[0] <- \"cnt[0]~comb\""), std::string::npos);
    std::filesystem::remove(file);
}

} // namespace
