// The flow environment and the in-memory defaults of its fitter services:
// location constraints from a design's location assignments, locks and
// boxes, netlist lookups and the side-clock pairs.
#include "periph_marku/marku_defaults.h"
#include "periph_marku/marku_env.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "kfm_msg/msg.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

namespace {

// Loads an example design, builds the fake fitter environment for it and puts the flow environment
// on top. If the design does not load, cmp and chip stay null but the flow environment is still
// made, which is why each test asserts chip before using it.
struct MARKU_TEST_ENV {
    CMP_FACADE* cmp = nullptr;
    KRB_CHIP_DB_ENTRY* chip = nullptr;

    explicit MARKU_TEST_ENV(const char* design_name)
    {
        MSG_CAPTURE quiet;
        auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(design_name));
        cmp = design ? zof_create_fake_fitter_environment_for_design(*design, "") : nullptr;
        if (cmp != nullptr) chip = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
        MARKU_ENV::create(cmp)->set_chip(chip);
    }
    ~MARKU_TEST_ENV()
    {
        // The flow environment goes first, because it points to the compile and chip taken from
        // the fake environment.
        MARKU_ENV::destroy();
        zof_destroy_fake_fitter_environment();
    }
};

TEST(MarkuEnv, DefaultsServeUntilTheFitterRegistersItsOwn)
{
    MARKU_TEST_ENV env("io_heavy");
    ASSERT_NE(env.chip, nullptr);
    MARKU_ENV* marku = MARKU_ENV::get();
    EXPECT_EQ(marku->get_netlist(), env.chip->get_atom_netlist());
    EXPECT_EQ(marku->get_family(), env.cmp->get_family());
    // With nothing registered, the general getter must return the very object that the flow
    // reaches through default_location_constraints().
    EXPECT_EQ(marku->location_constraints(), marku->default_location_constraints());

    MARKU_DEFAULT_SIDECLK_NETLIST_FIXER own;
    marku->set_sideclk_netlist_fixer(&own);
    EXPECT_EQ(marku->sideclk_netlist_fixer(), &own);
    marku->set_sideclk_netlist_fixer(nullptr);
    // Registering null brings the default back, so the pair added next goes there and not into the
    // local fixer.
    EXPECT_NE(marku->sideclk_netlist_fixer(), &own);
    marku->sideclk_netlist_fixer()->add_pair(3, 9);
    int second = 0;
    EXPECT_TRUE(marku->sideclk_netlist_fixer()->find_pair(3, &second));
    EXPECT_EQ(second, 9);
    // Pairs are found by their first member only: 9 was stored under 3, so looking up 9 must fail.
    EXPECT_FALSE(marku->sideclk_netlist_fixer()->find_pair(9, &second));

    // No signal-probe facade: probing is offered for no family.
    ASSERT_NE(marku->get_netsounder(), nullptr);
    EXPECT_FALSE(marku->get_netsounder()->is_device_family_supported());
    EXPECT_TRUE(marku->get_netsounder()->io_standard_ok_for_incremental_debug_pin(DEV_IO_STANDARD_ENUM{}));

    MARKU_NETLIST_UTILS* utils = marku->netlist_utils();
    KRB_ATOM_NODE* refclk = env.chip->get_atom_netlist()->get_atom("refclk");
    ASSERT_NE(refclk, nullptr);
    EXPECT_EQ(utils->get_atom(refclk->get_id()), refclk);
    // An id that no atom has must give null.
    EXPECT_EQ(utils->get_atom(-5), nullptr);
    EXPECT_EQ(utils->get_atom_name(refclk), "refclk");

    MARKU_TIMING* timing = marku->timing();
    // Nothing has been prepared yet, so the timing cannot reflect the netlist.
    EXPECT_FALSE(timing->timing_reflects_netlist());
    timing->prepare_timing(false, true);
    EXPECT_TRUE(timing->timing_reflects_netlist());
    // Raising the netlist's change count must make prepared timing stale until it is prepared
    // again.
    env.chip->get_atom_netlist()->note_change();
    EXPECT_FALSE(timing->timing_reflects_netlist());
}

// Follows one assigned pin from the user's location to a gid, to a location of a periphery device
// and to the lock checks, then repeats the region and lock steps with a pad atom that has no
// assignment. The steps build on each other: later ones reuse the gid, the device and the locks
// made earlier.
TEST(MarkuLocationConstraints, PinAssignmentBecomesTheLocationOfItsPad)
{
    MARKU_TEST_ENV env("io_heavy");
    ASSERT_NE(env.chip, nullptr);
    KRB_ATOM_NETLIST* netlist = env.chip->get_atom_netlist();
    KRB_ATOM_NODE* refclk = netlist->get_atom("refclk");
    ASSERT_NE(refclk, nullptr);
    MARKU_LOCATION_CONSTRAINTS* lc = MARKU_ENV::get()->location_constraints();

    ASSERT_TRUE(lc->has_user_hard_constraint(refclk));
    ASSERT_TRUE(lc->is_user_hard_constraint_exact(refclk));
    int x = 0, y = 0, sub = 0;
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
    lc->get_user_hard_location(refclk, x, y, sub, element);
    // The pad atom is locked at the pad leaf of the pin's I/O block.
    EXPECT_EQ(element, DEV_ELEMENT_IO_PAD);
    const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
    // The coordinates and element are turned back into a gid, so the result can be checked by the
    // pad's name.
    DEV_LOCATION at(x, y, DEV_LOCATION_SUB_LOC, sub);
    const unsigned pad_gid = die->get_global_id(at, element);
    ASSERT_NE(pad_gid, DEV_ILLEGAL_GLOBAL_ID);
    const DEV_PAD* assigned = YUST_UTILITY::get_current_device()->get_pad_info()->get_pad_by_global_id(pad_gid);
    ASSERT_NE(assigned, nullptr);
    EXPECT_EQ(assigned->get_name(), "IO_1B_7"); // PIN_B3
    // The pin's I/O block.
    const unsigned gid = static_cast<unsigned>(assigned->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    // The pad leaf and its I/O block have different gids; were they equal, the checks below could
    // not tell which of the two the constraints use.
    ASSERT_NE(gid, pad_gid);

    // The periphery device knows the pad's location by its gid.
    ZUD_DEVICE device;
    ZUD_LOCATION* pad = device.create_location(ZUD_SYMBOL::use("IO_CLUSTER"), "PIN_B3");
    pad->set_payload(gid);
    ZUD_LOCATION* other = device.create_location(ZUD_SYMBOL::use("IO_CLUSTER"), "OTHER");
    // A second location at the next gid shows that the lookup picks the matching payload, and
    // later serves as the lock target of the unassigned atom.
    other->set_payload(gid + 1);
    // The constraints name locations of this device, so it has to be given before any region is
    // asked for.
    MARKU_ENV::get()->default_location_constraints()->set_zud_device(&device);

    ZUD_REGION_CONSTRAINT region;
    lc->get_atom_region_constraint(refclk, region);
    EXPECT_EQ(region.location(), pad);
    ZUD_DESIGN design;
    ZUD_CELL* cell = design.create_cell(ZUD_SYMBOL::use("IO_CLUSTER"), "refclk");
    // The payload holds the atom id, which ties the cell to its atom.
    cell->set_payload(refclk->get_id());
    ZUD_REGION_CONSTRAINT cell_region;
    lc->get_cell_region_constraint(cell, cell_region);
    EXPECT_EQ(cell_region.location(), pad);
    // The symbol comes from the cell's type, which the atom query above does not have.
    EXPECT_EQ(cell_region.symbol(), ZUD_SYMBOL::use("IO_CLUSTER"));
    // A pad cell: the one pad location below the assigned block stands for
    // it; with two below, the block itself stays the constraint.
    ZUD_LOCATION* pad_leaf = device.create_location(ZUD_SYMBOL::use("IO_PAD"), "PAD_B3");
    pad->add_child(pad_leaf);
    ZUD_CELL* pad_cell = design.create_cell(ZUD_SYMBOL::use("IO_PAD"), "refclk_pad");
    pad_cell->set_payload(refclk->get_id());
    // The same region object is passed again, so the call has to replace the block location left
    // from the previous query.
    lc->get_cell_region_constraint(pad_cell, cell_region);
    EXPECT_EQ(cell_region.location(), pad_leaf);
    pad->add_child(device.create_location(ZUD_SYMBOL::use("IO_PAD"), "PAD_B3_2"));
    lc->get_cell_region_constraint(pad_cell, cell_region);
    EXPECT_EQ(cell_region.location(), pad);

    // The assignment admits its own gid only; a lock keeps the first gid.
    EXPECT_TRUE(lc->may_lock_atom_to_gid(refclk, gid));
    // The refused attempt must leave no lock behind, or the attempt with the assigned gid that
    // follows would fail too.
    EXPECT_FALSE(lc->try_lock_atom_to_gid(refclk, gid + 1));
    EXPECT_TRUE(lc->try_lock_atom_to_gid(refclk, gid));

    // An atom without an assignment is unconstrained until locked or boxed.
    KRB_ATOM_NODE* free_atom = nullptr;
    // The loop keeps the last match; any I/O pad without an assignment would serve.
    for (KRB_ATOM_NODE* a : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (a->is_io_pad() && !lc->has_user_hard_constraint(a)) free_atom = a;
    ASSERT_NE(free_atom, nullptr);
    lc->get_atom_region_constraint(free_atom, region);
    // The region still held the assigned pad from the earlier query, so this also shows that old
    // contents are cleared.
    EXPECT_TRUE(region.is_unconstrained());
    lc->add(free_atom, ZUD_BBOX(0, 0, 3, 3));
    lc->get_atom_region_constraint(free_atom, region);
    EXPECT_EQ(region.bboxes(), std::vector<ZUD_BBOX>{ZUD_BBOX(0, 0, 3, 3)});
    // The box does not stop this lock, since the atom has no assigned gid to contradict it.
    EXPECT_TRUE(lc->try_lock_atom_to_gid(free_atom, gid + 1));
    // The atom is now held at gid + 1, so a different gid is refused, even though it was never
    // refused by an assignment.
    EXPECT_FALSE(lc->may_lock_atom_to_gid(free_atom, gid));
    lc->get_atom_region_constraint(free_atom, region);
    // With both a box and a lock present, the lock decides the location: gid + 1 is the payload of
    // the second location.
    EXPECT_EQ(region.location(), other);
}

} // namespace
