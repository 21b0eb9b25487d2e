// Growing locked constraints to whole blocks, on a part with 2 x 4 MAC and
// large-RAM blocks (gande_block_part.h), and holding placed RAM atoms to
// their blocks.
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_ec_loc_constraints_op.h"
#include "fitter/gande/gande_expand_to_block_util.h"
#include "fitter/gande/test/gande_block_part.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_j4h4_krb/j4h4_test_utils.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Holds a hub over a fixture whose device files have been edited to describe the given block part.
struct GANDE_EXPAND_BLOCK_HUB {
    explicit GANDE_EXPAND_BLOCK_HUB(const GANDE_BLOCK_PART& part = GANDE_BLOCK_PART(), HUB_SETUP setup = HUB_SETUP())
        : fixture(with_part(std::move(setup), part))
    {
    }

    static HUB_SETUP with_part(HUB_SETUP setup, const GANDE_BLOCK_PART& part)
    {
        // The part is captured by value, because the callback runs later, when the fixture sets up
        // its devices. By then it must not depend on the caller's object.
        setup.edit_devices = [part](const std::filesystem::path& dir) { gande_write_block_part(dir, "KVS10", part); };
        return setup;
    }

    // Member order matters: the dies come first, then the fixture, then the hub, which reads
    // fixture.cmp in its initializer. Destruction runs the other way, so the hub goes first.
    GANDE_BLOCK_PART_DIES dies;
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
};

// Corners are inclusive: the 2 x 4 block at column 2, row 0 is written (2, 0, 3, 3).
BOXAL_LOCKED_CONSTRAINT gande_expand_rect(int xmin, int ymin, int xmax, int ymax)
{
    return BOXAL_LOCKED_CONSTRAINT::make_region(0, xmin, ymin, xmax, ymax);
}

// The value expand gives for a result that covers the whole grid, in place of the grid's own
// corners.
const BOXAL_LOCKED_CONSTRAINT GANDE_EXPAND_UNCONSTRAINED = gande_expand_rect(-1, -1, 32767, 32767);

} // namespace

// Grid rows run from 0 to 7 and columns from 0 to 11. A border that cuts a block moves outwards
// until the block is inside. For (0,2)-(4,5), row 2 cuts the lower MAC block and moves to 0, row 5
// cuts the upper one and moves to 7, and the columns stay because both blocks already lie between
// 0 and 4.
TEST(GandeExpandToBlockUtil, GrowsRectanglesOverTheBlocksTheirBordersCut)
{
    GANDE_EXPAND_BLOCK_HUB hub;
    const GANDE_EXPAND_TO_BLOCK_UTIL mac(hub.env.get(), DEV_ELEMENT_MAC);
    const GANDE_EXPAND_TO_BLOCK_UTIL io(hub.env.get(), DEV_ELEMENT_IO);
    EXPECT_FALSE(mac.get_statistics().all_blocks_are_1x1);
    EXPECT_EQ(mac.get_statistics().num_blocks, 2);
    EXPECT_TRUE(io.get_statistics().all_blocks_are_1x1);

    const struct {
        const char* name;
        const GANDE_EXPAND_TO_BLOCK_UTIL* expander;
        BOXAL_LOCKED_CONSTRAINT in;
        // Tells whether the constraint grew or an exact location became a rectangle. Clamping
        // alone does not count: (-3,2)-(4,20) comes out as (0,2)-(4,7) with changed false.
        bool changed;
        BOXAL_LOCKED_CONSTRAINT out;
    } cases[] = {
        // MAC blocks: (2,0)-(3,3) and (2,4)-(3,7).
        {"border column cuts a block", &mac, gande_expand_rect(3, 0, 6, 3), true, gande_expand_rect(2, 0, 6, 3)},
        {"border rows cut both blocks", &mac, gande_expand_rect(0, 2, 4, 5), true, gande_expand_rect(0, 0, 4, 7)},
        {"inside one block", &mac, gande_expand_rect(3, 1, 3, 2), true, gande_expand_rect(2, 0, 3, 3)},
        {"whole blocks already", &mac, gande_expand_rect(2, 0, 5, 3), false, gande_expand_rect(2, 0, 5, 3)},
        {"no block touched", &mac, gande_expand_rect(5, 1, 9, 6), false, gande_expand_rect(5, 1, 9, 6)},
        {"an exact location becomes its block", &mac, BOXAL_LOCKED_CONSTRAINT(DEV_ELEMENT_MAC, 2, 4, 0), true,
         gande_expand_rect(2, 4, 3, 7)},
        {"grown to the whole grid", &mac, gande_expand_rect(0, 0, 11, 6), true, GANDE_EXPAND_UNCONSTRAINED},
        {"clamped to the whole grid", &mac, gande_expand_rect(-4, -4, 40, 40), false, GANDE_EXPAND_UNCONSTRAINED},
        // One-cell blocks only clamp.
        {"one-cell kind clamps", &io, gande_expand_rect(-3, 2, 4, 20), false, gande_expand_rect(0, 2, 4, 7)},
        {"one-cell kind, exact input", &io, BOXAL_LOCKED_CONSTRAINT(DEV_ELEMENT_IO, 0, 3, 1), true, gande_expand_rect(0, 3, 0, 3)},
        {"one-cell kind, inside", &io, gande_expand_rect(1, 1, 2, 2), false, gande_expand_rect(1, 1, 2, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a rectangle no case expects, so an expand that never writes its output is
        // noticed.
        BOXAL_LOCKED_CONSTRAINT out = gande_expand_rect(9, 9, 9, 9);
        EXPECT_EQ(c.expander->expand(c.in, out), c.changed);
        EXPECT_EQ(out, c.out);
        // In place: the same answer, and an unchanged object stays as it was.
        BOXAL_LOCKED_CONSTRAINT same = c.in;
        // Input and output are the same object here, so expand must not overwrite a corner that it
        // still has to read.
        EXPECT_EQ(c.expander->expand(same, same), c.changed);
        // In place, an unchanged constraint is not even clamped. The (-3,2)-(4,20) case keeps
        // those corners here, although a separate output received the clamped ones.
        EXPECT_EQ(same, c.changed ? c.out : c.in);
    }
    // Unchanged in place with corners outside the grid: untouched.
    BOXAL_LOCKED_CONSTRAINT outside = gande_expand_rect(-5, -5, 1, 20);
    // Columns up to 1 stay clear of the MAC blocks, which begin at column 2, so nothing grows and
    // the object keeps its outside corners.
    EXPECT_FALSE(mac.expand(outside, outside));
    EXPECT_EQ(outside, gande_expand_rect(-5, -5, 1, 20));
}

TEST(GandeExpandToBlockUtil, BuildsSharedSitesAndSingleColumnsAndRefusesBadBlockSets)
{
    GANDE_EXPAND_BLOCK_HUB hub;
    // Two large-RAM blocks share each site: accepted, and they expand alike.
    const GANDE_EXPAND_TO_BLOCK_UTIL large_ram(hub.env.get(), DEV_ELEMENT_LARGE_EAB);
    // Four blocks on two sites, since each site holds two that cover the same cells.
    EXPECT_EQ(large_ram.get_statistics().num_blocks, 4);
    BOXAL_LOCKED_CONSTRAINT out;
    // A single cell, (8,5), grows to the 2 x 4 site around it.
    EXPECT_TRUE(large_ram.expand(gande_expand_rect(8, 5, 8, 5), out));
    EXPECT_EQ(out, gande_expand_rect(7, 4, 8, 7));
    // The one DSP column meets every DSP block: 2 x 4 + 1 runs.
    const GANDE_EXPAND_TO_BLOCK_UTIL dsp(hub.env.get(), DEV_ELEMENT_DSP);
    EXPECT_EQ(dsp.get_statistics().num_blocks, 4);
    // DSP blocks are two rows high here. Row 1 is the top of the block on rows 0 and 1, and row 4
    // the bottom of the one on rows 4 and 5, so rows 1 to 4 become 0 to 5.
    EXPECT_TRUE(dsp.expand(gande_expand_rect(9, 1, 10, 4), out));
    EXPECT_EQ(out, gande_expand_rect(9, 0, 10, 5));
    // Equal lines share their arrays: every column without DSP blocks is one.
    EXPECT_EQ(dsp.get_statistics().num_col_arrays, 2);
    // All rows meet the single DSP column in the same way, so one array serves them all.
    EXPECT_EQ(dsp.get_statistics().num_row_arrays, 1);
    // An expander of a kind the part lacks builds nothing and only clamps.
    const GANDE_EXPAND_TO_BLOCK_UTIL none(hub.env.get(), DEV_ELEMENT_SMALL_EAB);
    // Reads the same as a kind whose blocks all have one cell, which is the case where expanding
    // only clamps.
    EXPECT_TRUE(none.get_statistics().all_blocks_are_1x1);

    {
        GANDE_BLOCK_PART part;
        // Blocks that cover the same cell must share their whole outline. These overlap with
        // different left edges, which the construction refuses.
        part.overlapping_mac = true;
        GANDE_EXPAND_BLOCK_HUB overlap(part);
        EXPECT_EQ(internal_error_of([&] { GANDE_EXPAND_TO_BLOCK_UTIL(overlap.env.get(), DEV_ELEMENT_MAC); }),
                  "xmin == old_xmin");
    }
    {
        GANDE_BLOCK_PART part;
        // A part 512 rows high with many QX blocks is made to go past what the expander's storage
        // type can hold, so the construction stops instead of wrapping round.
        part.many_qx_blocks = true;
        part.logic = false;
        part.ny = 512;
        GANDE_EXPAND_BLOCK_HUB many(part);
        EXPECT_EQ(internal_error_of([&] { GANDE_EXPAND_TO_BLOCK_UTIL(many.env.get(), DEV_ELEMENT_QX); }),
                  "Pick a bigger type");
    }
}

TEST(GandeExpandToBlockUtil, EchoFileOfASmallGridMatchesItsGoldenCopy)
{
    GANDE_EXPAND_BLOCK_HUB hub(GANDE_BLOCK_PART(), HUB_SETUP().switch_on("gande_expand_to_block_util_debug"));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gande_echo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // The constructor writes the echo file into the working folder, so the test steps into its own
    // folder just for this line.
    const GANDE_EXPAND_TO_BLOCK_UTIL mac(hub.env.get(), DEV_ELEMENT_MAC);
    std::filesystem::current_path(previous);
    std::stringstream written, golden;
    written << std::ifstream(dir / "gande_expand_to_block_util_MAC.echo").rdbuf();
    golden << std::ifstream(veltrim_source_dir() + "/fitter/gande/test/data/gande_expand_to_block_util_MAC.echo").rdbuf();
    std::filesystem::remove_all(dir);
    // A missing golden file would read as empty text. Without this check, two missing files would
    // compare as equal.
    EXPECT_FALSE(golden.str().empty());
    EXPECT_EQ(written.str(), golden.str());
    // The construction reports its sizes.
    EXPECT_EQ(hub.fixture.debug_lines_with("Total uncompressed size was 288 bytes.").size(), 1u);
}

// The operation finds the block under each placed RAM atom and locks the atom to that block's
// rectangle. The later cases cover the two states it refuses: a RAM atom without a location, and
// one whose own constraint excludes its block.
TEST(GandeExpandEcLocConstraintsOp, HoldsPlacedRamAtomsToTheirBlocks)
{
    {
        // No RAM atoms: nothing changes.
        GANDE_EXPAND_BLOCK_HUB hub;
        EXPECT_TRUE(GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP(hub.env.get()).work());
        EXPECT_TRUE(hub.fixture.debug_lines_with("initializing for").empty());
    }
    // The hub of the inner scope is already gone here, which matters because a hub registers
    // itself process-wide.
    GANDE_EXPAND_BLOCK_HUB hub;
    GANDE_DESIGN* design = hub.env->get_design();
    const MOLP_PLACE_INFO* place = hub.env->get_device()->get_place_info();
    J4H4_TEST_UTILS utils;
    utils.create_fitter_environment(hub.fixture.cmp);
    // Creates the atom without a location, makes it known to the design, then places it. The
    // location is stored as a global id, which the place info works out from column, row and
    // sub-location.
    const auto placed_ram = [&](const char* name, int element, int x, int y, int z) {
        KRB_ATOM_NODE* node = utils.create_atom(KRB_ATOM_RAM_ENUM, 0, name, -1, -1, -1, KRB_ATOM_NO_LOCATION);
        EXPECT_NE(node, nullptr);
        design->insert_atom(node, false);
        node->set_location(element, place->get_global_id(element, x, y, z));
        return static_cast<int>(node->get_id());
    };
    const int small = placed_ram("ram_small", DEV_ELEMENT_MEDIUM_EAB, 5, 2, 0);
    const int large = placed_ram("ram_large", DEV_ELEMENT_LARGE_EAB, 7, 4, 1);
    EXPECT_TRUE(GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP(hub.env.get()).work());
    // Reads back the constraint under the assignment checking source, which is where the operation
    // puts its result.
    const auto locked_of = [&](int id) {
        return design->get_atom_location_constraint(id).get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    };
    // The medium RAM block covers two rows, so an atom at (5,2) is held to rows 2 and 3.
    EXPECT_EQ(locked_of(small), gande_expand_rect(5, 2, 5, 3));
    // The atom sits in the second of the two blocks on this site, and the rectangle is that of the
    // whole site.
    EXPECT_EQ(locked_of(large), gande_expand_rect(7, 4, 8, 7));
    // One expander per RAM kind.
    EXPECT_EQ(hub.fixture.debug_lines_with("initializing for").size(), 2u);

    // A RAM atom that is not placed.
    KRB_ATOM_NODE* loose = utils.create_atom(KRB_ATOM_RAM_ENUM, 0, "ram_loose", -1, -1, -1, KRB_ATOM_NO_LOCATION);
    design->insert_atom(loose, false);
    // Raises an internal error rather than skipping the atom, since an unplaced atom has no block
    // to be held to.
    EXPECT_EQ(internal_error_of([&] { GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP(hub.env.get()).work(); }),
              "The post-placement location must be specified exactly");
    // A RAM atom whose own constraint forbids its block.
    loose->set_location(DEV_ELEMENT_MEDIUM_EAB, place->get_global_id(DEV_ELEMENT_MEDIUM_EAB, 5, 4, 0));
    // The allowed area (0,0)-(1,1) has no cell in common with a block in column 5, so no location
    // could satisfy both.
    design->apply_atom_location_constraint(static_cast<int>(loose->get_id()),
                                           BOXAL_LOCATION_CONSTRAINT(gande_expand_rect(0, 0, 1, 1), CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT));
    EXPECT_EQ(internal_error_of([&] { GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP(hub.env.get()).work(); }),
              "Atom appears to be placed outside of its valid area");
}
