// The port-map director: which atoms a full or incremental run rebuilds, and
// the record of its runs.
#include "db_j4h4_krb/j4h4_director.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"

#include <gtest/gtest.h>

namespace {

// top: placed, unplaced, and a blackbox whose child holds one placed and
// one unplaced atom.
struct DESIGN {
    KRB_ATOM_NETLIST child;
    KRB_ATOM_NETLIST top;
    KRB_CHIP_DB_ENTRY chip;
    KRB_ATOM_NODE* placed = add(top, KRB_ATOM_FF_ENUM, 5);
    KRB_ATOM_NODE* unplaced = add(top, KRB_ATOM_LCELL_COMB_ENUM, KRB_ATOM_NO_LOCATION);
    KRB_ATOM_NODE* box = add(top, KRB_ATOM_BLACKBOX_ENUM, KRB_ATOM_NO_LOCATION);
    KRB_ATOM_NODE* inner = add(child, KRB_ATOM_FF_ENUM, 9);
    KRB_ATOM_NODE* inner_unplaced = add(child, KRB_ATOM_FF_ENUM, KRB_ATOM_NO_LOCATION);

    static KRB_ATOM_NODE* add(KRB_ATOM_NETLIST& netlist, int type, std::uint32_t location)
    {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        atom->set_location(0, location);
        netlist.add_node(atom);
        return atom;
    }
    DESIGN()
    {
        box->cast_to_blackbox()->set_child_netlist(&child);
        child.set_parent_blackbox(box->cast_to_blackbox());
        chip.set_atom_netlist(&top);
        J4H4_DIRECTOR::clear_runs();
    }
    ~DESIGN() { J4H4_DIRECTOR::clear_runs(); }
};

TEST(J4h4Director, FullAndIncrementalRunsAreRecorded)
{
    DESIGN d;
    J4H4_DIRECTOR director;
    ASSERT_TRUE(director.work(&d.chip));

    J4H4_DIRECTOR_ARGS incremental = J4H4_DIRECTOR_ARGS::get_default_args();
    incremental.set_incremental(true);
    incremental.set_routing(true);
    const std::set<int> given{d.inner->get_id(), d.unplaced->get_id(), d.inner_unplaced->get_id(), 100000};
    incremental.set_incremental_atoms(given);
    ASSERT_TRUE(director.work(&d.chip, incremental));

    const J4H4_DIRECTOR_ARGS post_fit = J4H4_DIRECTOR_ARGS::get_post_fit_args();
    EXPECT_TRUE(post_fit.is_post_fit());
    EXPECT_TRUE(post_fit.uses_routing());
    EXPECT_FALSE(post_fit.is_incremental());
    ASSERT_TRUE(J4H4_DIRECTOR().work(&d.chip, post_fit)); // every director of the process

    const std::vector<J4H4_DIRECTOR::RUN>& runs = J4H4_DIRECTOR::get_runs();
    ASSERT_EQ(runs.size(), 3u);
    // Full: the placed atoms of both levels.
    EXPECT_FALSE(runs[0].incremental);
    EXPECT_FALSE(runs[0].routing);
    EXPECT_EQ(runs[0].num_mapped, 2u);
    EXPECT_TRUE(runs[0].atoms.empty());
    // Incremental: only the given atoms that are placed.
    EXPECT_TRUE(runs[1].incremental);
    EXPECT_TRUE(runs[1].routing);
    EXPECT_EQ(runs[1].atoms, given);
    EXPECT_EQ(runs[1].num_mapped, 1u);
    EXPECT_TRUE(runs[2].post_fit && runs[2].routing && !runs[2].incremental);
    EXPECT_EQ(runs[2].num_mapped, 2u);

    J4H4_DIRECTOR::clear_runs();
    EXPECT_TRUE(J4H4_DIRECTOR::get_runs().empty());
}

TEST(J4h4Director, NothingToRebuildWithoutChipOrNetlist)
{
    DESIGN d;
    J4H4_DIRECTOR director;
    EXPECT_FALSE(director.work(nullptr));
    KRB_CHIP_DB_ENTRY empty;
    EXPECT_FALSE(director.work(&empty, J4H4_DIRECTOR_ARGS::get_post_fit_args()));
    EXPECT_TRUE(J4H4_DIRECTOR::get_runs().empty());
}

} // namespace
