// The re-optimisation environment: absorption of one-input cells, merging
// of equal cells, what restrictions and modes leave alone, and the lists
// the import hands over.
#include "synth_zolb/zolb_env.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_luz/luz_atom_mod.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using krb_test::add_atom;
using krb_test::check_consistency;
using krb_test::names;
using krb_test::wire;

// a, b: registers. inv = !a drives lut.DATA_A (lut = DATA_A & DATA_B, b on
// DATA_B). d1 and d2 both compute a ^ b and drive the registers r1 and r2.
struct ZOLB_TEST_NETLIST {
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* a;
    KRB_ATOM_NODE* b;
    KRB_ATOM_NODE* inv;
    KRB_ATOM_NODE* lut;
    KRB_ATOM_NODE* d1;
    KRB_ATOM_NODE* d2;
    KRB_ATOM_NODE* r1;
    KRB_ATOM_NODE* r2;
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};

    ZOLB_TEST_NETLIST()
    {
        netlist.set_own_all_nodes(true);
        a = add_atom(netlist, KRB_ATOM_FF_ENUM, "a");
        b = add_atom(netlist, KRB_ATOM_FF_ENUM, "b");
        // Bit r of a mask is the output for input row r, with DATA_A as the lowest bit. 0x1 is
        // high only for row 0, an inverter; 0x8 below only for row 3, an AND; 0x6 for rows 1 and
        // 2, an XOR.
        inv = cell("inv", 1, 0x1, {a});
        lut = cell("lut", 2, 0x8, {inv, b});
        d1 = cell("d1", 2, 0x6, {a, b});
        d2 = cell("d2", 2, 0x6, {a, b});
        r1 = add_atom(netlist, KRB_ATOM_FF_ENUM, "r1");
        r2 = add_atom(netlist, KRB_ATOM_FF_ENUM, "r2");
        wire(d1, r1, DB_DATA_IN);
        wire(d2, r2, DB_DATA_IN);
        wire(lut, a, DB_DATA_IN);
    }
    // The position in `from` picks the port, starting at DATA_A, and so also the bit of the row
    // number that the driver controls in the mask.
    KRB_ATOM_NODE* cell(const std::string& name, int inputs, std::uint64_t mask, std::vector<KRB_ATOM_NODE*> from)
    {
        KRB_ATOM_NODE* c = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, name);
        c->set_sum_lutmask(KRB_LUTMASK(inputs, mask), true);
        for (std::size_t i = 0; i < from.size(); ++i) wire(from[i], c, static_cast<DB_INPUT_PORT_TYPE>(DB_DATA_A + i));
        return c;
    }
    // Only the restricted atoms get an entry. The environment treats atoms without one as free to
    // change.
    ZOLB_FIT_INFO_MAP fit(std::vector<KRB_ATOM_NODE*> restricted = {})
    {
        ZOLB_FIT_INFO_MAP map;
        for (KRB_ATOM_NODE* atom : restricted) map[atom].restricted = true;
        return map;
    }
};

struct ZOLB_TEST_IMPORT {
    std::vector<KRB_ATOM_NODE*> added, deleted, changed;
};

// Runs one full round of export, resynthesis and import. The deleted cells are still in the
// netlist when the lists come back, so the tests can inspect them as long as `n` lives.
ZOLB_TEST_IMPORT zolb_test_run(ZOLB_TEST_NETLIST& n, ZOLB_RESYN_TYPE mode, const ZOLB_FIT_INFO_MAP& fit,
                               bool expect_change)
{
    ZOLB_ENV env(nullptr, &n.netlist, &n.amu, nullptr);
    env.export_netlist(nullptr, fit);
    EXPECT_EQ(env.resynthesize(mode), expect_change);
    ZOLB_TEST_IMPORT lists;
    env.import_netlist(lists.added, lists.deleted, lists.changed);
    EXPECT_EQ(check_consistency(n.netlist), "");
    return lists;
}

} // namespace

TEST(ZolbEnv, AreaRecoveryAbsorbsInvertersAndMergesEqualCells)
{
    ZOLB_TEST_NETLIST n;
    const ZOLB_TEST_IMPORT lists = zolb_test_run(n, ZOLB_RESYN_MAP_AREA_RECOVERY, n.fit(), true);
    // Absorption runs before merging, so inv comes first; d1 and d2 follow in netlist order.
    EXPECT_EQ(names(lists.deleted), (std::vector<std::string>{"inv", "d1", "d2"}));
    // Only a cell whose function or source was rewritten by absorption is listed; r1 and r2 merely
    // get a new driver through the merge.
    EXPECT_EQ(names(lists.changed), (std::vector<std::string>{"lut"}));
    ASSERT_EQ(lists.added.size(), 1u);
    KRB_ATOM_NODE* merged = lists.added.front();
    // The name comes from the first cell of the merged group.
    EXPECT_EQ(merged->get_string_hpath(), "d1~resyn");
    // The load computes !a & b from a directly.
    EXPECT_EQ(n.lut->get_input_term_by_type(DB_DATA_A)->get_source(), n.a->get_preferred_oterm());
    // Was 0x8. With DATA_A complemented, row 2 (A low, B high) takes the old row 3, which moves
    // the single set bit from 3 to 2.
    EXPECT_EQ(n.lut->get_lutmask(), KRB_LUTMASK(2, 0x4));
    // The merged cell drives both registers; the old cells drive nothing.
    EXPECT_EQ(n.r1->get_input_term_by_type(DB_DATA_IN)->get_source()->get_node(), merged);
    EXPECT_EQ(n.r2->get_input_term_by_type(DB_DATA_IN)->get_source()->get_node(), merged);
    for (KRB_ATOM_NODE* gone : lists.deleted) EXPECT_FALSE(gone->has_fanout()) << gone->get_string_hpath();
}

TEST(ZolbEnv, RestrictionsAndModesLimitTheRemapping)
{
    {
        SCOPED_TRACE("pure timing: no merging");
        ZOLB_TEST_NETLIST n;
        // Absorption still runs in this mode, so inv goes while d1 and d2 both stay.
        const ZOLB_TEST_IMPORT lists = zolb_test_run(n, ZOLB_RESYN_MAP_PURE_TIMING, n.fit(), true);
        EXPECT_EQ(names(lists.deleted), (std::vector<std::string>{"inv"}));
        EXPECT_TRUE(lists.added.empty());
    }
    {
        SCOPED_TRACE("restricted cells and loads stay");
        ZOLB_TEST_NETLIST n;
        // Restricting lut keeps inv too, because its only load may not be rewritten. Restricting
        // d2 leaves d1 alone in its group, with nothing to merge with.
        const ZOLB_TEST_IMPORT lists = zolb_test_run(n, ZOLB_RESYN_TARVEN, n.fit({n.lut, n.d2}), false);
        EXPECT_TRUE(lists.deleted.empty());
        EXPECT_TRUE(lists.added.empty());
        EXPECT_EQ(n.lut->get_lutmask(), KRB_LUTMASK(2, 0x8));
    }
    {
        SCOPED_TRACE("without an export nothing happens");
        ZOLB_TEST_NETLIST n;
        ZOLB_ENV env(nullptr, &n.netlist, &n.amu, nullptr);
        EXPECT_FALSE(env.resynthesize(ZOLB_RESYN_MAP_AREA_RECOVERY));
    }
}
