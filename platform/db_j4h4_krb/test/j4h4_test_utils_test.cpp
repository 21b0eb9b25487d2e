/*
 * Exercises the test utilities against a fake fitter environment, building a small netlist by
 * hand. The first test creates a placed flip-flop and an unplaced lookup table, wires them into a
 * loop, then moves the flip-flop's data input over to a pad. The second test makes the same
 * creation calls with no environment and expects null from each of them. Setup and teardown sit in
 * a helper struct, so they also run when an assertion leaves the test early.
 */
#include "db_j4h4_krb/j4h4_test_utils.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal.h"

#include <gtest/gtest.h>

namespace {
// The members initialise in declaration order, which matters here: the chip entry is made from
// both the facade and the utilities above it.
struct ENV {
    CMP_FACADE* facade = zof_create_fake_fitter_environment("MDS20", nullptr);
    J4H4_TEST_UTILS utils;
    KRB_CHIP_DB_ENTRY* chip = utils.create_fitter_environment(facade);
    ~ENV()
    {
        // The utilities' environment was built on the facade, so it is taken down before the fake
        // environment that supplied the facade.
        utils.destroy_fitter_environment();
        zof_destroy_fake_fitter_environment();
    }
};
} // namespace

TEST(J4h4TestUtils, BuildsAtomsTerminalsAndConnections)
{
    ENV env;
    ASSERT_NE(env.chip, nullptr);
    KRB_ATOM_NETLIST* netlist = env.utils.get_atom_netlist();
    ASSERT_NE(netlist, nullptr);

    KRB_ATOM_NODE* ff = env.utils.create_atom(KRB_ATOM_FF_ENUM, 0, "cnt|q[0]", 3, 4, 0, 17);
    // Coordinates of -1 together with the no-location index leave this atom unplaced, which
    // is_placed() confirms below.
    KRB_ATOM_NODE* lut = env.utils.create_atom(KRB_ATOM_LCELL_COMB_ENUM, 0, "cnt|inc", -1, -1, -1, KRB_ATOM_NO_LOCATION);
    ASSERT_TRUE(ff && lut);
    EXPECT_EQ(netlist->size(), 2);
    EXPECT_EQ(ff->get_location_index(), 17u);
    EXPECT_FLOAT_EQ(ff->get_location_x(), 3.0f);
    EXPECT_FALSE(lut->is_placed());
    EXPECT_EQ(ff->get_chip_entry(), env.chip);
    ASSERT_NE(ff->get_instance_name(), nullptr);
    EXPECT_EQ(ff->get_instance_name()->get_short_hpath(), "cnt|q[0]");
    // 99999 is no atom type the utilities accept, so the answer is null rather than an atom.
    EXPECT_EQ(env.utils.create_atom(99999, 0, "x", -1, -1, -1, KRB_ATOM_NO_LOCATION), nullptr);

    // lut -> ff data, ff -> lut feedback; terminals are made as needed and
    // found again under the same usage and index.
    ASSERT_TRUE(env.utils.connect(lut, DB_COMB_OUT, DB_COMB_OUT, 0, ff, DB_DATA_IN, DB_DATA_IN, 0));
    ASSERT_TRUE(env.utils.connect(ff, DB_REG_OUT, DB_REG_OUT, 0, lut, DB_DATA_A, DB_DATA_A, 0));
    KRB_ATOM_ITERM* d = ff->get_input_term_by_type(DB_DATA_IN, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->get_source(), lut->get_output_term_by_type(DB_COMB_OUT, 0));
    // Asking again for the same usage and index returns the existing terminal instead of adding a
    // second one.
    EXPECT_EQ(env.utils.create_iterm(ff, DB_DATA_IN, DB_DATA_IN, 0), d);

    // A pad of the compile's family drives the data input instead.
    KRB_ATOM_NODE* pad = env.utils.create_pad("fake_driver0", -1, -1, -1);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->get_atom_type(), KRB_ATOM_MIRADONTE_IO_PAD_ENUM);
    ASSERT_TRUE(env.utils.connect(pad, DB_PAD_OUT, DB_PAD_OUT, 0, ff, DB_DATA_IN, DB_DATA_IN, 0));
    // The terminal `d` found earlier is still the one in use; the new connection replaced its
    // source, the lookup table, with the pad.
    EXPECT_EQ(d->get_source()->get_node(), pad);
    EXPECT_FALSE(env.utils.connect(nullptr, 0, 0, 0, ff, DB_DATA_IN, DB_DATA_IN, 0));

    ZAL_INSTANCE_NAME* name = env.utils.create_zal_instance_name("atom12");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->get_namespace(), env.facade->get_cap_inst());
}

TEST(J4h4TestUtils, WithoutAnEnvironmentNothingIsMade)
{
    J4H4_TEST_UTILS utils;
    EXPECT_EQ(utils.create_fitter_environment(nullptr), nullptr);
    EXPECT_EQ(utils.create_atom(KRB_ATOM_FF_ENUM, 0, "a", -1, -1, -1, KRB_ATOM_NO_LOCATION), nullptr);
    EXPECT_EQ(utils.create_pad("p", -1, -1, -1), nullptr);
    EXPECT_EQ(utils.create_zal_instance_name("a"), nullptr);
}
