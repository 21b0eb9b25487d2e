/*
 * Runs the logic-cell and LUTRAM legality checks on small designs and reads the outcome from debug
 * lines, from the text of the internal error and from the number of MLABs checked. The logic-cell
 * tests lock or place atoms on sites that the device itself offers, so that moving one atom
 * changes one answer. The MLAB rules work on hand-wired cells and a hand-made location list, which
 * goes straight into the check without any placement. Debug lines pile up within one hub, so the
 * order of runs in a test matters: a count of one also says that no earlier run wrote the line.
 */
#include "fitter/gande/gande_check_lcell_legality_op.h"
#include "fitter/gande/gande_check_lutram_legality_op.h"
#include "fitter/gande/test/gande_legality_fixture.h"

#include "db_krb_atom/krb_atom_type.h"
#include "fitter/gande/gande_device.h"
#include "koj_lof/lof_interface.h"
#include "vlg_molp/molp_place_info.h"

#include <array>
#include <map>

// Hands a ready-made list to the op's list walk, so a test can state locations in the records
// alone, without placing the atoms. The result is the number of MLABs checked.
struct GANDE_LUTRAM_LEGALITY_TEST_ACCESS {
    static int check_list(GANDE_CHECK_LUTRAM_LEGALITY_OP& op, const GANDE_BLE_LIST& list)
    {
        return op.get_ales_from_list_and_check(list);
    }
};

namespace {

constexpr int LAB = 226;

struct LCELL_HUB {
    explicit LCELL_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    }
    // The SKIP+1-th (x, y, z) that the device lets ATOM's type take.
    std::array<int, 3> legal_site(const KRB_ATOM_NODE* atom, int skip = 0) const
    {
        GANDE_DEVICE* device = env->get_device();
        // Column 0 is not offered, as x starts at 1. The decrement stands last in the condition,
        // so only sites that pass the device's test use up skip: with skip 2, two legal sites are
        // passed over and the third is returned.
        for (int x = 1; x < device->get_nx(); ++x)
            for (int y = 0; y < device->get_ny(); ++y)
                for (int z = 0; z < device->get_num_sub_locations(x, y); ++z)
                    if (device->can_atom_type_and_mode_be_placed_at_location(atom->get_wysiwyg_type(), 0, x, y, z) &&
                        skip-- == 0)
                        return {x, y, z};
        // This fails the test without stopping it, so the caller carries on with a site of -1s.
        ADD_FAILURE() << "no site";
        return {-1, -1, -1};
    }
    // The element and the global id come from the same coordinates and so agree with each other.
    // Nothing here asks whether the atom may stand there, which lets a test place a cell on a site
    // of the wrong kind.
    void place(KRB_ATOM_NODE* atom, const std::array<int, 3>& site)
    {
        GANDE_DEVICE* device = env->get_device();
        atom->set_location(device->get_element_enum(site[0], site[1], site[2]),
                           device->get_place_info()->get_global_id(0, site[0], site[1], site[2]));
    }
    std::vector<KRB_ATOM_NODE*> ble_atoms() const
    {
        std::vector<KRB_ATOM_NODE*> atoms;
        // The highest id is included, and ids without an atom are skipped. The result is in
        // ascending id order, so repeated calls on an unchanged design agree on which atom is
        // first.
        for (int id = 0; id <= env->get_design()->get_max_atom_id(false); ++id)
            if (KRB_ATOM_NODE* atom = env->get_design()->get_krb_atom_node(id))
                if (gande_is_ble_atom(atom)) atoms.push_back(atom);
        return atoms;
    }
    // Places every logic cell and LAB register at its own site.
    void place_all()
    {
        // A missing count starts at 0, so the first atom of a type asks for its first legal site,
        // the second skips one, and so on. Each type is counted separately.
        std::map<int, int> taken; // by type
        for (KRB_ATOM_NODE* atom : ble_atoms()) place(atom, legal_site(atom, taken[atom->get_wysiwyg_type()]++));
    }
    // The BLE count the last list building reported.
    std::string listed() const
    {
        // The trailing space in the search text keeps out the LUTRAM check's "...Done - checked"
        // line. The text is cut from the first tab on, which drops any prefix; a matching line
        // without a tab would make substr throw.
        const std::vector<std::string> lines = fixture.debug_lines_with("...Done. ");
        return lines.empty() ? "" : lines.back().substr(lines.back().find('\t'));
    }

    // Declared before env, so that env, which is built on this fixture's compile, is destroyed
    // first.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
};

// Gives null when no atom is of the kind, so callers assert on the result before using it.
KRB_ATOM_NODE* first_of(const std::vector<KRB_ATOM_NODE*>& atoms, bool (KRB_ATOM_NODE::*kind)() const)
{
    for (KRB_ATOM_NODE* atom : atoms)
        if ((atom->*kind)()) return atom;
    return nullptr;
}

} // namespace

// The count goes from 0 without locks to 3 for the logic cell, the LAB register and the LUTRAM,
// then to 2 and 1 as the logic cell and the register are moved to sites that cannot hold them. The
// check still returns true after both moves: a cell on an unsuitable site is left out of the list
// and does not fail the prefit check.
TEST(GandeCheckLcellLegality, PrefitListsExactlyLockedLogicCellsLutramsAndLabRegisters)
{
    {
        // The design without locks gets a hub of its own, so that its debug lines do not add to
        // the counts taken below.
        LCELL_HUB hub;
        EXPECT_TRUE(GANDE_CHECK_LCELL_LEGALITY_OP(hub.env.get()).check_netlist_lcells_prefit());
        EXPECT_EQ(hub.fixture.debug_lines_with("\t\tNo location-constrained lcells to check.").size(), 1u);
        EXPECT_EQ(hub.listed(), "\t\t...Done. 0 such BLEs.");
        EXPECT_EQ(hub.fixture.debug_lines_with("Have a nice day.").size(), 1u);
    }
    LCELL_HUB hub;
    const std::vector<KRB_ATOM_NODE*> bles = hub.ble_atoms();
    KRB_ATOM_NODE* comb = first_of(bles, &KRB_ATOM_NODE::is_lcell_comb);
    KRB_ATOM_NODE* reg = first_of(bles, &KRB_ATOM_NODE::is_ff);
    ASSERT_NE(comb, nullptr);
    ASSERT_NE(reg, nullptr);
    const std::array<int, 3> comb_site = hub.legal_site(comb);
    const std::array<int, 3> reg_site = hub.legal_site(reg);
    lock_exactly(*hub.env, comb, LAB, comb_site[0], comb_site[1], comb_site[2]);
    // The register is tested in its LAB mode, which its site carries.
    lock_exactly(*hub.env, reg, LAB, reg_site[0], reg_site[1], reg_site[2]);
    // A register outside the LAB, a region lock and a column lock are not listed.
    KRB_ATOM_NODE* io_reg = add_design_atom(*hub.env, KRB_ATOM_KORVEL_FF_ENUM, "io_reg");
    // The mode alone sets this register apart: it is locked to the very site where the LAB
    // register is accepted, so the site cannot be why it is not listed.
    io_reg->set_mode(393);
    lock_exactly(*hub.env, io_reg, LAB, reg_site[0], reg_site[1], reg_site[2]);
    for (const KRB_ATOM_NODE* other : bles) {
        if (other == comb || other == reg) continue;
        // Odd and even ids take turns between a rectangle and a single column, whose two x values
        // are both 3.
        const bool column = other->get_id() % 2 == 0;
        hub.env->get_design()->add_atom_location_constraint(
            other->get_id(),
            BOXAL_LOCATION_CONSTRAINT(column ? BOXAL_LOCKED_CONSTRAINT::make_region(LAB, 3, 0, 3, 7)
                                             : BOXAL_LOCKED_CONSTRAINT::make_region(LAB, 1, 1, 4, 4),
                                      CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT),
            CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    }
    // A LUTRAM cell is listed anywhere, even where the device has none.
    KRB_ATOM_NODE* lutram = add_design_atom(*hub.env, KRB_ATOM_MIRADONTE_LUTRAM_ENUM, "lutram");
    lock_exactly(*hub.env, lutram, LAB, 1, 1, 63);
    EXPECT_TRUE(GANDE_CHECK_LCELL_LEGALITY_OP(hub.env.get()).check_netlist_lcells_prefit());
    EXPECT_EQ(hub.listed(), "\t\t...Done. 3 such BLEs.");
    EXPECT_EQ(hub.fixture.debug_lines_with("Sorting list of BLEs by location...").size(), 1u);
    // No such line may exist yet, so that the single one expected at the end can be put down to
    // the register's move.
    EXPECT_TRUE(hub.fixture.debug_lines_with("ff atom assigned to location which cannot support that atom type!").empty());

    // A location that cannot hold the cell leaves it out, with a debug line.
    const std::array<int, 3> io_site = {0, 1, 0};
    // The old lock is taken off first, so that the new one is the only exact location the cell
    // has.
    hub.env->get_design()->clear_atom_constraints(comb);
    lock_exactly(*hub.env, comb, LAB, io_site[0], io_site[1], io_site[2]);
    EXPECT_TRUE(GANDE_CHECK_LCELL_LEGALITY_OP(hub.env.get()).check_netlist_lcells_prefit());
    EXPECT_EQ(hub.listed(), "\t\t...Done. 2 such BLEs.");
    EXPECT_EQ(hub.fixture
                  .debug_lines_with("Atom ID " + std::to_string(comb->get_id()) +
                                    " placed at location (x,y,z) = (0,1,0) which cannot support atom type and mode")
                  .size(),
              1u);

    // A LAB register on a logic-cell site is left out too.
    hub.env->get_design()->clear_atom_constraints(reg);
    lock_exactly(*hub.env, reg, LAB, comb_site[0], comb_site[1], comb_site[2]);
    EXPECT_TRUE(GANDE_CHECK_LCELL_LEGALITY_OP(hub.env.get()).check_netlist_lcells_prefit());
    // The LUTRAM is the one left: the logic cell still has its unsuitable lock from the step
    // before.
    EXPECT_EQ(hub.listed(), "\t\t...Done. 1 such BLEs.");
    EXPECT_EQ(hub.fixture.debug_lines_with("ff atom assigned to location which cannot support that atom type!").size(),
              1u);
}

TEST(GandeCheckLcellLegality, PostfitListsEveryPlacedCellAndSortsStably)
{
    LCELL_HUB hub;
    hub.place_all();
    int combs = 0;
    for (const KRB_ATOM_NODE* atom : hub.ble_atoms()) combs += atom->is_lcell_comb() ? 1 : 0;
    EXPECT_TRUE(GANDE_CHECK_LCELL_LEGALITY_OP(hub.env.get()).check_netlist_lcells_postfit());
    EXPECT_EQ(hub.listed(), "\t\t...Done. " + std::to_string(hub.ble_atoms().size()) + " such BLEs.");
    // Both bounds together show that the design has logic cells and other BLEs too, so the full
    // count above covers more than one kind of atom.
    EXPECT_GT(combs, 0);
    EXPECT_LT(combs, static_cast<int>(hub.ble_atoms().size()));
    EXPECT_EQ(hub.fixture.debug_lines_with("Done with postfit netlist ALM legality check.").size(), 1u);

    // An unplaced cell is the internal error.
    hub.ble_atoms().front()->clear_location();
    EXPECT_EQ(internal_error_of([&] { GANDE_CHECK_LCELL_LEGALITY_OP(hub.env.get()).check_netlist_lcells_postfit(); }),
              "gid!=DEV_ILLEGAL_GLOBAL_ID");

    // Records at one location keep their order; the atom id takes no part.
    GANDE_BLE_LIST list = {{2, 1, 3, 9}, {1, 5, 0, 4}, {2, 1, 3, 2}, {1, 5, 0, 7}, {-1, 0, 0, 8}, {2, 0, 9, 1}};
    // The order is by x, then y, then z: (-1,0,0) comes first, and (2,0,9) goes before (2,1,3)
    // although its z is larger. The two records at (2,1,3) come in as atoms 9 and 2 and leave in
    // that order, where a tie-break on the id would give 2 and 9.
    gande_sort_ble_list(list);
    std::vector<int> ids;
    for (const ATOM_LOC_LCELL& loc : list) ids.push_back(loc.atom_id);
    EXPECT_EQ(ids, (std::vector<int>{8, 4, 7, 1, 9, 2}));
}

// The assertion bounds the family strictly on both sides, and each of the two values must trip it.
TEST(GandeCheckLcellLegality, ConstructorNeedsAnInternalFamilyInRange)
{
    for (int family : {0, 68}) {
        HUB_FIXTURE fixture;
        CMP_FACADE* cmp = fixture.cmp;
        // Kept so that the compile has its own family back before the fixture is torn down. The
        // other arguments of set_device are read back from the compile, so the internal family is
        // the one thing that changes.
        const DEV_FAMILY_ENUM internal = cmp->get_internal_family();
        cmp->set_device(cmp->get_family(), static_cast<DEV_FAMILY_ENUM>(family), cmp->get_part(), cmp->get_part_name(),
                        cmp->get_device_enum());
        std::string error = internal_error_of([&] {
            GANDE_ENV env(cmp, 0, nullptr);
            GANDE_CHECK_LCELL_LEGALITY_OP op(&env);
        });
        EXPECT_EQ(error, "internal_family > DEV_FAMILY_INVALID && internal_family < DEV_FAMILY_MAX") << family;
        cmp->set_device(cmp->get_family(), internal, cmp->get_part(), cmp->get_part_name(), cmp->get_device_enum());
    }
    // A null environment has to be caught by its own assertion, before the family is read through
    // it.
    EXPECT_EQ(internal_error_of([] { GANDE_CHECK_LCELL_LEGALITY_OP op(nullptr); }), "m_env!=0");
}

namespace {

// An MLAB of hand-placed cells for the LUTRAM rules, all at one (x, y).
struct MLAB_HUB : LCELL_HUB {
    explicit MLAB_HUB(const HUB_SETUP& setup = HUB_SETUP()) : LCELL_HUB(setup)
    {
        lof = lof_current_interface();
        // These are the names lutram() looks up. A name missing here would not be reported there:
        // the map's operator[] would add a null driver and pass it on to wire().
        for (const char* name : {"addr", "clk", "clk_b", "ena", "half", "half_b"}) drivers[name] = driver(name);
    }
    ~MLAB_HUB()
    {
        // The data set through lof is cleared while the atoms still exist, as this body runs
        // before the base's env and fixture are destroyed. Registers and plain logic cells are not
        // in made, since no such data is set on them.
        for (KRB_ATOM_NODE* atom : made) lof->clear_data(atom);
    }
    // The driver joins the design but not the list, so the check does not take it for a cell of
    // the MLAB.
    KRB_ATOM_OTERM* driver(const std::string& name)
    {
        KRB_ATOM_NODE* atom = add_design_atom(*env, KRB_ATOM_KORVEL_FF_ENUM, "drv_" + name);
        atom->set_mode(392);
        return atom->create_oterm_by_type(DB_REG_OUT, 0);
    }
    // A LUTRAM cell at Z with WIDTH address bits on the shared drivers; its
    // clock and port 173 from the drivers named.
    KRB_ATOM_NODE* lutram(int z, int width = 5, const std::string& clock = "clk", const std::string& half = "half")
    {
        KRB_ATOM_NODE* atom = add_design_atom(*env, KRB_ATOM_MIRADONTE_LUTRAM_ENUM, "ram" + std::to_string(z));
        made.push_back(atom);
        lof->set_int_data(atom, LOF_INT_LUTRAM_ADDRESS_WIDTH, width);
        // Every address bit of both ports hangs on the same output, so two cells of unlike width
        // differ in their width and not in the source of the bits they share.
        for (int port : {109, 110})
            for (int i = 0; i < width; ++i) wire(atom, port, i, drivers["addr"]);
        wire(atom, 35, 0, drivers[clock]);
        wire(atom, 41, 0, drivers["ena"]);
        wire(atom, 173, 0, drivers[half]);
        // The location stands in this record alone; the atom itself is not placed.
        list.push_back({2, 1, z, atom->get_id()});
        return atom;
    }
    KRB_ATOM_NODE* reg(int z)
    {
        KRB_ATOM_NODE* atom = add_design_atom(*env, KRB_ATOM_KORVEL_FF_ENUM, "reg" + std::to_string(z));
        atom->set_mode(392);
        list.push_back({2, 1, z, atom->get_id()});
        return atom;
    }
    KRB_ATOM_NODE* comb(int z)
    {
        KRB_ATOM_NODE* atom = add_design_atom(*env, KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "comb" + std::to_string(z));
        list.push_back({2, 1, z, atom->get_id()});
        return atom;
    }
    static KRB_ATOM_ITERM* wire(KRB_ATOM_NODE* atom, int port, int index, KRB_ATOM_OTERM* from)
    {
        KRB_ATOM_ITERM* iterm = atom->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), index);
        iterm->insert_fanin(from);
        return iterm;
    }
    // The internal error of the check of the list ("" for none) and the
    // number of MLABs checked.
    std::pair<std::string, int> run()
    {
        // Stays -1 when the check stops with an internal error, because the assignment is then
        // never reached.
        int mlabs = -1;
        GANDE_CHECK_LUTRAM_LEGALITY_OP op(env.get());
        // Cases append cells in any order, as the first one does with z 1, 8 and 0, so the records
        // are put in location order before the walk.
        gande_sort_ble_list(list);
        const std::string error =
            internal_error_of([&] { mlabs = GANDE_LUTRAM_LEGALITY_TEST_ACCESS::check_list(op, list); });
        return {error, mlabs};
    }

    LOF_INTERFACE* lof = nullptr;
    std::map<std::string, KRB_ATOM_OTERM*> drivers;
    std::vector<KRB_ATOM_NODE*> made;
    GANDE_BLE_LIST list;
};

} // namespace

TEST(GandeCheckLutramLegality, MlabRules)
{
    // The clock and port 173 give this same text, so it does not say which connection differed.
    // Each case therefore changes one driver only.
    const char* const SAME_SOURCE = "iterm1->get_source() == iterm2->get_source()";
    struct CASE {
        const char* name;
        std::function<void(MLAB_HUB&)> build;
        const char* error;
        int mlabs;
    };
    // In these cases z is 6 times the ALM plus an offset: 0 is comb0, 3 is comb1, and registers
    // take 1, 2, 4 and 5. So z 7 is offset 1 of ALM 1, z 11 is offset 5 of ALM 1, and z 18 and 24
    // are comb0 of ALMs 3 and 4. The register at z 7 is refused although the only LUTRAM sits in
    // ALM 0, so the rule holds for the whole MLAB and not per ALM.
    const CASE cases[] = {
        {"a LAB without LUTRAM is skipped", [](MLAB_HUB& h) { h.reg(1); h.reg(8); h.comb(0); }, "", 0},
        {"comb0 alone, any width", [](MLAB_HUB& h) { h.lutram(0, 6); }, "", 1},
        {"comb1 alone, 5 bits", [](MLAB_HUB& h) { h.lutram(3, 5); }, "", 1},
        {"comb1 alone, 6 bits", [](MLAB_HUB& h) { h.lutram(3, 6); }, "addr_width <= 5", -1},
        {"both halves of an ALM, comb0 of 6 bits", [](MLAB_HUB& h) { h.lutram(0, 6); h.lutram(3, 6); },
         "addr_width <= 5", -1},
        {"register at offset 1", [](MLAB_HUB& h) { h.lutram(0); h.reg(7); }, "ff0 == 0 && ff1 == 0", -1},
        {"register at offset 2", [](MLAB_HUB& h) { h.lutram(0); h.reg(2); }, "ff0 == 0 && ff1 == 0", -1},
        {"registers at offsets 4 and 5", [](MLAB_HUB& h) { h.lutram(0); h.reg(4); h.reg(11); }, "", 1},
        {"a logic cell that is no LUTRAM", [](MLAB_HUB& h) { h.lutram(0); h.comb(6); }, "atom->is_ff()", -1},
        {"ALMs 4 and 5 do not share port 173",
         [](MLAB_HUB& h) { h.lutram(24, 5, "clk", "half"); h.lutram(30, 5, "clk", "half_b"); }, "", 1},
        {"ALMs 3 and 4 share port 173",
         [](MLAB_HUB& h) { h.lutram(18, 5, "clk", "half"); h.lutram(24, 5, "clk", "half_b"); }, SAME_SOURCE, -1},
        {"different clock sources", [](MLAB_HUB& h) { h.lutram(0, 5, "clk"); h.lutram(6, 5, "clk_b"); }, SAME_SOURCE, -1},
        {"different clock inversion",
         [](MLAB_HUB& h) {
             h.lutram(0);
             // The source stays shared, so the comparison of sources passes and the one of
             // inversion is what trips.
             h.lutram(6)->get_input_term_by_type(DB_CLOCK0)->set_invert();
         },
         "iterm1->is_inverted() == iterm2->is_inverted()", -1},
        {"a clock on one cell only",
         [](MLAB_HUB& h) {
             h.lutram(0);
             h.lutram(6)->get_input_term_by_type(DB_CLOCK0)->remove_fanin();
         },
         "krb_is_connected (iterm2)", -1},
        {"different address widths", [](MLAB_HUB& h) { h.lutram(0, 5); h.lutram(6, 4); }, "addr_width1 == addr_width2",
         -1},
        {"three cells sharing everything, and a second MLAB",
         [](MLAB_HUB& h) {
             h.lutram(0);
             h.lutram(6);
             h.lutram(12);
             // The fourth cell moves to x 3 in its record only. The list then has z 0, 6 and 12 at
             // (2,1) and z 0 at (3,1), which makes two MLABs.
             h.lutram(0);
             h.list.back().x = 3;
         },
         "", 2},
    };
    for (const CASE& c : cases) {
        // A new hub for each case keeps the cells and the list of one case out of the next.
        MLAB_HUB hub;
        c.build(hub);
        const auto [error, mlabs] = hub.run();
        EXPECT_EQ(error, c.error) << c.name;
        // A case that expects an error carries -1 as its count, and the error text alone decides
        // it.
        if (*c.error == '\0') {
            EXPECT_EQ(mlabs, c.mlabs) << c.name;
        }
    }
}

TEST(GandeCheckLutramLegality, PipeliningRegistersMayDriveDifferentAddresses)
{
    // The netlist and the mark on the driver are the same in both rounds. Without the two traits
    // the differing sources are still refused, so the mark alone does not excuse them.
    for (bool utpl : {false, true}) {
        HUB_SETUP setup;
        if (utpl) setup.with_traits({135, 202});
        MLAB_HUB hub(setup);
        // One address bit per port is enough here, and it leaves a single bit to rewire.
        KRB_ATOM_NODE* first = hub.lutram(0, 1);
        KRB_ATOM_NODE* second = hub.lutram(6, 1);
        KRB_ATOM_OTERM* pipe = hub.driver("pipe");
        pipe->get_node()->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        // Port 110, the clock, the enable and port 173 stay on the shared drivers, so this input
        // is the only one whose source differs between the two cells.
        second->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(109), 0)->insert_fanin(pipe);
        EXPECT_EQ(hub.run().first, utpl ? "" : "iterm1->get_source() == iterm2->get_source()") << utpl;
        (void)first;
    }
}

TEST(GandeCheckLutramLegality, PostfitCheckWalksThePlacement)
{
    HUB_SETUP setup;
    setup.design = "io_heavy";
    setup.part = "MDS20";
    LCELL_HUB hub(setup);
    hub.place_all();
    EXPECT_TRUE(GANDE_CHECK_LUTRAM_LEGALITY_OP(hub.env.get()).check());
    // No MLAB is found in this design, yet the list must still hold every BLE: cells are listed
    // first and sorted into MLABs afterwards.
    EXPECT_EQ(hub.fixture.debug_lines_with("...Done - checked 0 MLABs.").size(), 1u);
    EXPECT_EQ(hub.listed(), "\t\t...Done. " + std::to_string(hub.ble_atoms().size()) + " such BLEs.");
    // A logic cell on a register site stops the run.
    KRB_ATOM_NODE* comb = first_of(hub.ble_atoms(), &KRB_ATOM_NODE::is_lcell_comb);
    KRB_ATOM_NODE* reg = nullptr;
    // The loop has no break, so it ends with the last register in the traversal; it serves to name
    // a type whose sites a logic cell cannot take.
    for (KRB_ATOM_NODE* atom : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_ff()) reg = atom;
    ASSERT_NE(comb, nullptr);
    ASSERT_NE(reg, nullptr);
    hub.place(comb, hub.legal_site(reg));
    // Here a cell on the wrong kind of site ends the run with an internal error, while the prefit
    // check above leaves such a cell out and goes on.
    EXPECT_EQ(internal_error_of([&] { GANDE_CHECK_LUTRAM_LEGALITY_OP(hub.env.get()).check(); }), "result");
    EXPECT_EQ(hub.fixture.debug_lines_with("lcell comb atom assigned to location which cannot support that atom type!")
                  .size(),
              1u);
}
