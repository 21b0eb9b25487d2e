// The delay estimation model's netlist cache and LUT input rotation.
#include "dax_dem_test_support.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vrl/dax/dax_dem_iterm_cache.h"
#include "vrl/dax/dax_dem_misc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>

namespace {

// a (LUT) drives the MAC m at "leimr3" and the LUT c; m drives c from
// "macoutr0"; the RAM r drives c from "dout_top".
struct DEM_CACHE_DESIGN {
    // The order of the steps matters: the terminals must exist before their ports can be mapped,
    // and the port map is handed to the WAPL bundle before the fixture is made, so that the
    // fixture is set up with the mapped names in place.
    DEM_CACHE_DESIGN()
    {
        auto* netlist = new KRB_ATOM_NETLIST();
        a = dem_test_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "a");
        m = dem_test_atom(*netlist, KRB_ATOM_MAC_ENUM, "m");
        r = dem_test_atom(*netlist, KRB_ATOM_RAM_ENUM, "r");
        c = dem_test_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "c");
        a_to_m = dem_test_connect(a, DB_COMB_OUT, m, DB_DATA_A);
        a_to_c = dem_test_connect(a, DB_SUMOUT, c, DB_DATA_A);
        m_to_c = dem_test_connect(m, DB_COMB_OUT, c, DB_DATA_B);
        r_to_c = dem_test_connect(r, DB_PORT_B_DATA_OUT, c, DB_DATA_C);
        // The MAC's name belongs to its input, so the port is made from the connection's terminal
        // itself. The next two names belong to outputs, so their ports are made from the source of
        // the connection.
        ports.map(J4H4_LOGICAL_PORT_FACTORY::create(a_to_m), "leimr3");
        ports.map(J4H4_LOGICAL_PORT_FACTORY::create(m_to_c->get_source()), "macoutr0");
        ports.map(J4H4_LOGICAL_PORT_FACTORY::create(r_to_c->get_source()), "dout_top");
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr, nullptr, &ports));
        fixture = std::make_unique<DEM_FIXTURE>("MDS20", netlist);
        // The position in this list is the placer's connection number, iconn: 0 is a to m, 1 is a
        // to c, 2 is m to c and 3 is r to c. The tests below rely on these numbers.
        iterm_map = {a_to_m, a_to_c, m_to_c, r_to_c};
    }
    // The fixture goes first, while the bundle is still there. The bundle holds the address of the
    // member ports, and members are destroyed after this body, so the bundle must be removed here.
    ~DEM_CACHE_DESIGN()
    {
        fixture.reset();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
    }
    // The bundle points at this object's own ports member, so a copy would share one global bundle
    // between two designs and destroy it twice.
    DEM_CACHE_DESIGN(const DEM_CACHE_DESIGN&) = delete;
    DEM_CACHE_DESIGN& operator=(const DEM_CACHE_DESIGN&) = delete;

    J4H4_PORT_MAP_DB ports;
    KRB_ATOM_NODE* a = nullptr;
    KRB_ATOM_NODE* m = nullptr;
    KRB_ATOM_NODE* r = nullptr;
    KRB_ATOM_NODE* c = nullptr;
    KRB_ATOM_ITERM* a_to_m = nullptr;
    KRB_ATOM_ITERM* a_to_c = nullptr;
    KRB_ATOM_ITERM* m_to_c = nullptr;
    KRB_ATOM_ITERM* r_to_c = nullptr;
    std::vector<KRB_ATOM_ITERM*> iterm_map;
    std::unique_ptr<DEM_FIXTURE> fixture;
};

} // namespace

TEST(DaxDemCache, RecordsTheConnectionsOfEveryInputTerminal)
{
    for (bool ramout : {false, true}) {
        DEM_CACHE_DESIGN d;
        DEM_FIXTURE& f = *d.fixture;
        // The switch has to be set before the body is requested from the fixture, because the
        // fixture's body reads its settings when it is set up.
        cfg_set_value("dax_dem_enable_ramout", ramout ? "on" : "off");
        DAX_DEM_BODY* body = f.body();
        ASSERT_NE(body, nullptr);
        body->enable_netlist_cache(d.iterm_map, true, nullptr);
        EXPECT_EQ(f.count("DEM: enable nelist cache: Clearing iterm cache and re-populating..."), 1u);
        EXPECT_EQ(f.count("DEM: Updating VPR iconn map, 4 iconns..."), 1u);
        ASSERT_TRUE(body->is_netlist_cache_enabled());

        // Connection 0 ends at the MAC input mapped to "leimr3", so its physical input comes from
        // that name with the trailing number dropped. Its source, the LUT output, has no mapped
        // name and gets 31236.
        const DAX_DEM_ITERM_DATA* into_mac = body->get_iterm_data(0);
        ASSERT_NE(into_mac, nullptr);
        EXPECT_EQ(into_mac->iconn, 0);
        EXPECT_EQ(into_mac->dst_iterm, d.a_to_m);
        EXPECT_EQ(into_mac->src_kind, 306);
        EXPECT_EQ(into_mac->dst_kind, 334);
        EXPECT_EQ(into_mac->physical_input, 177) << "leimr";
        EXPECT_EQ(into_mac->physical_output, 31236);
        EXPECT_EQ(into_mac->output_usage, DB_COMB_OUT);
        EXPECT_EQ(into_mac->input_usage, DB_DATA_A);

        // Connection 2 is the mirror image: its source is mapped to "macoutr0", while the LUT
        // input it drives has no mapped name and gets 27938.
        EXPECT_EQ(body->get_iterm_data(2)->physical_output, 26299) << "macoutr";
        EXPECT_EQ(body->get_iterm_data(2)->physical_input, 27938);
        // With the switch on, the RAM's top output is recorded with the same number as the MAC
        // output, 26299. With it off, it gets the 31236 of an output without a mapped name.
        EXPECT_EQ(body->get_iterm_data(3)->physical_output, ramout ? 26299 : 31236) << "dout_top";

        // The values 1 to 4 are there to be overwritten: if the call returned true without
        // writing, the comparison with a zero delay would fail.
        DAX_DEM_DELAY delay{1, 2, 3, 4};
        EXPECT_TRUE(body->get_cached_ic_delay(&delay, d.a_to_c));
        EXPECT_EQ(delay, DAX_DEM_DELAY{}) << "nothing computed yet";
        body->disable_netlist_cache();
    }
}

// Walks the enable count through 0, 1, 2 and back. The first enable fills the records, a nested
// one compares the caller's list with them, and the last disable turns the cache off without
// freeing it.
TEST(DaxDemCache, EnableIsCountedAndChecksTheNetlist)
{
    DEM_CACHE_DESIGN d;
    DEM_FIXTURE& f = *d.fixture;
    DAX_DEM_BODY* body = f.body();
    ASSERT_NE(body, nullptr);

    // No enable has happened yet, so this call is reported and must not take the count to -1,
    // which would make the next enable look like something other than the first.
    body->disable_netlist_cache();
    EXPECT_EQ(f.count("Attempt to disable the DEM cache when it isn't enabled.  Fix the unbalanced calls to "
                      "enable_netlist_cache()/disable_netilst_cache() please."),
              1u);
    EXPECT_EQ(body->get_netlist_cache_count(), 0) << "an unbalanced disable leaves the count at 0";

    body->enable_netlist_cache(d.iterm_map, true, nullptr);
    // This second enable raises the count to 2 and compares the four connections with the stored
    // records; the population message below therefore still has a count of 1.
    body->enable_netlist_cache(d.iterm_map, false, nullptr);
    EXPECT_EQ(f.count("DEM: enable nelist cache: cache enable count is now 2, checking consistency."), 1u);
    EXPECT_EQ(f.count("DEM: netlist cache is consistent, 4 iconns, no need to re-populate"), 1u);
    EXPECT_EQ(f.count("DEM: enable nelist cache: Clearing iterm cache and re-populating..."), 1u);
    body->disable_netlist_cache();
    EXPECT_TRUE(body->is_netlist_cache_enabled());
    EXPECT_EQ(f.count("DEM: enable nelist cache: netlist_cache_count == 1, leaving the cache on"), 1u);
    // The records may be freed only after the cache has been turned off; here the count is still
    // 1.
    EXPECT_EQ(internal_error_of([&] { body->free_netlist_cache(); }), "m_netlist_cache_enabled == false");

    // The netlist changed inside the scope: another terminal at iconn 1.
    std::vector<KRB_ATOM_ITERM*> changed = d.iterm_map;
    // After the swap, connection 0 still agrees and connection 1 is the first that does not, which
    // is why the message below names iconn=1.
    std::swap(changed[1], changed[2]);
    EXPECT_EQ(internal_error_of([&] { body->enable_netlist_cache(changed, false, nullptr); }),
              "m_placer_iconn_to_iterm_data[iconn] == iterm_data");
    EXPECT_EQ(f.count("DEM: netlist cache mismatch at iconn=1, this means the netlist has changed in the scope of "
                      "the parent caller while the cache was enabled.  That's bad.  Disable the cache before "
                      "changing the netlist and re-enable it later."),
              1u);
    // Three connections now stand against four records. The list still holds the swapped entries,
    // yet the size condition is the one reported, so the sizes are compared before the single
    // connections.
    changed.pop_back();
    EXPECT_EQ(internal_error_of([&] { body->enable_netlist_cache(changed, false, nullptr); }),
              "iterm_map.size() == m_placer_iconn_to_iterm_data.size()");

    while (body->get_netlist_cache_count() > 0) body->disable_netlist_cache();
    // The loop above runs until the count reads 0, so it does not depend on whether the two failed
    // enables had already raised it.
    EXPECT_FALSE(body->is_netlist_cache_enabled());
    EXPECT_EQ(f.count("DEM: disable_netlist_cache: netlist cache count == 0, turning off the iterm cache"), 1u);
    // A rotated input may be requested only while the cache is on, and asking otherwise is an
    // internal error. Fetching a record after the free is milder and gives null.
    EXPECT_EQ(internal_error_of([&] { body->get_rotated_lut_input_for_iconn(0); }), "m_netlist_cache_enabled == true");
    body->free_netlist_cache();
    EXPECT_EQ(body->get_iterm_data(0), nullptr);
}

// Delays and input hints belong to the terminal and not to its connection number, so they must
// survive a new numbering when the clear flag is false. The pass without clearing runs first
// because the clearing pass wipes the planted values.
TEST(DaxDemCache, ReEnablingInAnotherOrderKeepsTheHintsUnlessCleared)
{
    DEM_CACHE_DESIGN d;
    DAX_DEM_BODY* body = d.fixture->body();
    ASSERT_NE(body, nullptr);
    body->enable_netlist_cache(d.iterm_map, true, nullptr);
    // The record is handed out as const; the cast lets the test plant a delay and an input hint on
    // connection 1 that no computation would produce.
    DAX_DEM_ITERM_DATA* a_to_c = const_cast<DAX_DEM_ITERM_DATA*>(body->get_iterm_data(1));
    a_to_c->delay = {1e-12f, 2e-12f, 3e-12f, 4e-12f};
    a_to_c->current_input = 3;
    // Turning the cache off does not drop the records, which is what lets the next enable find the
    // planted values.
    body->disable_netlist_cache();

    // The placer numbers its connections anew; a terminal may come twice.
    for (bool clear : {false, true}) {
        // The new numbering puts r to c at 0, a to c at both 1 and 2, and m to c at 3. The
        // terminal from a to m is left out on purpose.
        const std::vector<KRB_ATOM_ITERM*> renumbered = {d.r_to_c, d.a_to_c, d.a_to_c, d.m_to_c};
        body->enable_netlist_cache(renumbered, clear, nullptr);
        for (int iconn = 0; iconn < 4; ++iconn) {
            ASSERT_NE(body->get_iterm_data(iconn), nullptr);
            EXPECT_EQ(body->get_iterm_data(iconn)->dst_iterm, renumbered[static_cast<std::size_t>(iconn)]);
        }
        EXPECT_EQ(body->get_iterm_data(1), body->get_iterm_data(2)) << "one record per terminal";
        EXPECT_EQ(body->get_iterm_data(4), nullptr);
        const DAX_DEM_DELAY expected = clear ? DAX_DEM_DELAY{} : DAX_DEM_DELAY{1e-12f, 2e-12f, 3e-12f, 4e-12f};
        DAX_DEM_DELAY delay;
        EXPECT_TRUE(body->get_cached_ic_delay(&delay, d.a_to_c));
        EXPECT_EQ(delay, expected) << (clear ? "cleared" : "kept");
        EXPECT_EQ(body->get_iterm_data(1)->current_input, clear ? 0 : 3);
        // The terminal outside the placer's list still has its record.
        EXPECT_EQ(body->get_iterm_data(3)->physical_output, 26299) << "macoutr";
        // The terminal from a to m has no connection number in this list, so it is looked up by
        // its address.
        EXPECT_TRUE(body->get_cached_ic_delay(&delay, d.a_to_m));
        // Consistent re-enables pass their check.
        body->enable_netlist_cache(renumbered, false, nullptr);
        // This pass enabled the cache twice, so two disables are needed to bring the count to 0.
        // Otherwise the next pass would begin as a nested enable instead of a first one.
        body->disable_netlist_cache();
        body->disable_netlist_cache();
    }
}

TEST(DaxDemCache, PlacerQueriesFromTheConnectionsClassEqualThoseFromTheRecord)
{
    // The MAC's LEIMR input and MACOUTR output and the RAM's top output move
    // the pins; the connection's class must carry them as the record does
    // (a debug query reads the whole record).
    DEM_CACHE_DESIGN d;
    cfg_set_value("dax_dem_enable_ramout", "on");
    cfg_set_value("dax_dem_enable_delta_lookahead", "on");
    DAX_DEM_BODY* body = d.fixture->body();
    ASSERT_NE(body, nullptr);
    body->enable_netlist_cache(d.iterm_map, true, nullptr);
    // Each row is source x, source y, target x, target y: a horizontal move in both directions, a
    // vertical one and a long diagonal, so that a pin offset on either axis can show up in the
    // delay.
    const int places[][4] = {{2, 3, 7, 3}, {7, 3, 2, 3}, {5, 1, 5, 8}, {0, 0, 15, 9}};
    for (int iconn = 0; iconn < 4; ++iconn)
        for (const auto& p : places) {
            // The two calls differ in their last argument alone: false answers from the
            // connection's class, true is the debug query that reads the whole record.
            DAX_DEM_DELAY packed;
            DAX_DEM_DELAY whole;
            ASSERT_TRUE(body->get_ic_delay_for_placer(&packed, nullptr, iconn, p[0], p[1], p[0], p[1], 0, p[2], p[3],
                                                      p[2], p[3], 0, 0, false));
            ASSERT_TRUE(body->get_ic_delay_for_placer(&whole, nullptr, iconn, p[0], p[1], p[0], p[1], 0, p[2], p[3],
                                                      p[2], p[3], 0, 0, true));
            EXPECT_EQ(packed, whole) << "iconn " << iconn << " from (" << p[0] << "," << p[1] << ")";
            // Two zero delays would also compare equal, so a positive value is required to make
            // the comparison mean something.
            EXPECT_GT(packed.max_rise, 0.0f);
        }
    body->disable_netlist_cache();
}

namespace {

// A body whose placer queries all take the component steps.
template <typename BODY>
class DEM_STEPS_BODY : public BODY {
public:
    // The rule can be changed only once the base is constructed, so it is set in the constructor
    // body. The class is a template so that the reference keeps the same base class as the body it
    // is compared with.
    explicit DEM_STEPS_BODY(CMP_FACADE* cmp) : BODY(cmp, 0)
    {
        this->set_placer_lookahead_rule(DAX_DEM_BODY::PLACER_LOOKAHEAD_STEPS);
    }
};

} // namespace

// Two bodies over one netlist answer the same queries: the fixture's own body with its lookahead,
// and a reference restricted to the component steps. Both need the same connection list enabled,
// since a query names its connection by number.
TEST(DaxDemCache, PlacerQueriesTakeTheComponentStepsDelayEverywhere)
{
    // Every pair of tiles of a Korvel part (local lookahead built, then the
    // delta one beyond its box; spine regions, address-register columns)
    // and a default one (delta lookahead, I/O gap and address-register
    // columns), for connections that the lookahead
    // alone claims (into a register, from one, into an I/O register, on a
    // non-clock global level) and for some that it does not (carry, global
    // clock): a placer query gives bit for bit the delay of the component
    // steps. At one place, a query that reads the connection's whole record
    // (debug) gives the same delay as one that reads its class.
    for (const std::string part : {"KVS10", "MDS20"}) {
        auto* netlist = new KRB_ATOM_NETLIST();
        KRB_ATOM_NODE* a = dem_test_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "a");
        KRB_ATOM_NODE* b = dem_test_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "b");
        KRB_ATOM_NODE* f = dem_test_atom(*netlist, KRB_ATOM_FF_ENUM, "f");
        KRB_ATOM_NODE* io = dem_test_atom(*netlist, KRB_ATOM_MIRADONTE_IO_REG_ENUM, "io");
        KRB_ATOM_ITERM* non_clock = dem_test_connect(a, DB_COMB_OUT, f, DB_SYNCH_DATA);
        non_clock->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK);
        KRB_ATOM_ITERM* clock = dem_test_connect(b, DB_COMB_OUT, f, DB_CLK);
        clock->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK);
        // Connections 0 to 3 are LUT to LUT, LUT to register, register to LUT and LUT to I/O
        // register. Number 4 is the carry, 5 the global non-clock and 6 the global clock.
        const std::vector<KRB_ATOM_ITERM*> iterm_map = {
            dem_test_connect(a, DB_COMB_OUT, b, DB_DATA_A), dem_test_connect(a, DB_COMB_OUT, f, DB_DATA_IN),
            dem_test_connect(f, DB_REG_OUT, b, DB_DATA_B),  dem_test_connect(b, DB_COMB_OUT, io, DB_DATA_IN),
            dem_test_connect(a, DB_CARRY_OUT, b, DB_DATA_C), non_clock, clock};
        DEM_FIXTURE fixture(part, netlist);
        cfg_set_value("dax_dem_enable_delta_lookahead", "on");
        cfg_set_value("dax_dem_build_lookahead", "on");
        DAX_DEM_BODY* body = fixture.body();
        ASSERT_NE(body, nullptr);
        std::unique_ptr<DAX_DEM_BODY> steps;
        // The reference must be of the same class as the fixture's body, so that the lookahead
        // rule is the one thing that differs between them.
        if (dynamic_cast<DAX_DEM_BODY_KZ*>(body) != nullptr)
            steps = std::make_unique<DEM_STEPS_BODY<DAX_DEM_BODY_KZ>>(fixture.cmp);
        else
            steps = std::make_unique<DEM_STEPS_BODY<DAX_DEM_BODY>>(fixture.cmp);
        // This body is constructed directly and not through the fixture, so the test has to set it
        // up itself before it can enable the cache.
        steps->setup();
        body->enable_netlist_cache(iterm_map, true, nullptr);
        steps->enable_netlist_cache(iterm_map, true, nullptr);
        const int nx = body->get_nx();
        const int ny = body->get_ny();
        // On an empty grid the loops below would run zero times and the check for no differences
        // would pass without testing anything.
        ASSERT_GT(nx * ny, 0) << part;
        int queries = 0;
        int differ = 0;
        int local = 0;
        std::set<float> seen;
        for (int iconn = 0; iconn < static_cast<int>(iterm_map.size()); ++iconn)
            for (int from = 0; from < nx * ny; ++from)
                for (int to = 0; to < nx * ny; ++to) {
                    // Tiles are numbered row by row: on a grid 10 wide, tile 23 is x = 23 % 10 = 3
                    // and y = 23 / 10 = 2.
                    const int sx = from % nx, sy = from / nx, tx = to % nx, ty = to / nx;
                    DAX_DEM_DELAY fast;
                    DAX_DEM_DELAY reference;
                    ASSERT_TRUE(body->get_ic_delay_for_placer(&fast, nullptr, iconn, sx, sy, sx, sy, 0, tx, ty, tx, ty,
                                                              1, 0, false));
                    ASSERT_TRUE(steps->get_ic_delay_for_placer(&reference, nullptr, iconn, sx, sy, sx, sy, 0, tx, ty,
                                                               tx, ty, 1, 0, false));
                    if (from == to) {
                        DAX_DEM_DELAY whole;
                        ASSERT_TRUE(body->get_ic_delay_for_placer(&whole, nullptr, iconn, sx, sy, sx, sy, 0, tx, ty, tx,
                                                                  ty, 1, 0, true));
                        EXPECT_EQ(whole, fast) << part << " iconn " << iconn << " at (" << sx << "," << sy << ")";
                    }
                    ++queries;
                    seen.insert(fast.max_rise);
                    // Counts the queries whose tile pair lies within the local lookahead's box;
                    // the checks after the sweep use the sum.
                    local += body->get_lookahead()->get_local_delay(sx, sy, tx, ty) != nullptr ? 1 : 0;
                    // The comparison is on the raw bytes, stricter than ==: 0.0 and -0.0 would
                    // count as different. Each difference is counted, but just the first five are
                    // printed, which keeps a broad failure readable.
                    if (std::memcmp(&fast, &reference, sizeof fast) != 0 && ++differ <= 5)
                        ADD_FAILURE() << part << " iconn " << iconn << " (" << sx << "," << sy << ") -> (" << tx << ","
                                      << ty << "): " << fast.max_rise << " against " << reference.max_rise;
                }
        EXPECT_EQ(differ, 0) << part << ": of " << queries << " queries";
        // The sweep meets many distinct delays, not one answer everywhere.
        EXPECT_GT(seen.size(), 50u) << part;
        // A count strictly between 0 and the number of queries shows that the sweep crossed both
        // kinds of pairs, those inside the local box and those beyond it.
        if (dynamic_cast<DAX_DEM_BODY_KZ*>(body) != nullptr) {
            EXPECT_GT(local, 0) << part;
            EXPECT_LT(local, queries) << part;
        }
        body->disable_netlist_cache();
        steps->disable_netlist_cache();
    }
}

// With no switch set the placer asks for every pair of tiles and gets a
// delay of the connection's size: where the lookahead has none, the model's
// block-pair average answers, and the debug output counts those answers.
TEST(DaxDemCache, PlacerQueriesAnswerEveryTilePairWithDefaultSwitches)
{
    for (const std::string part : {"MDS20", "KVS10"}) {
        auto* netlist = new KRB_ATOM_NETLIST();
        KRB_ATOM_NODE* a = dem_test_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "a");
        KRB_ATOM_NODE* b = dem_test_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "b");
        KRB_ATOM_NODE* f = dem_test_atom(*netlist, KRB_ATOM_FF_ENUM, "f");
        const std::vector<KRB_ATOM_ITERM*> iterm_map = {dem_test_connect(a, DB_COMB_OUT, b, DB_DATA_A),
                                                        dem_test_connect(a, DB_COMB_OUT, f, DB_DATA_IN),
                                                        dem_test_connect(f, DB_REG_OUT, b, DB_DATA_B)};
        DEM_FIXTURE fixture(part, netlist);
        DAX_DEM_BODY* body = fixture.body();
        ASSERT_NE(body, nullptr) << part;
        body->enable_netlist_cache(iterm_map, true, nullptr);
        const int nx = body->get_nx();
        const int ny = body->get_ny();
        ASSERT_GT(nx * ny, 0) << part;
        int bad = 0;
        for (int iconn = 0; iconn < static_cast<int>(iterm_map.size()); ++iconn)
            for (int from = 0; from < nx * ny; ++from)
                for (int to = 0; to < nx * ny; ++to) {
                    const int sx = from % nx, sy = from / nx, tx = to % nx, ty = to / nx;
                    DAX_DEM_DELAY d;
                    ASSERT_TRUE(body->get_ic_delay_for_placer(&d, nullptr, iconn, sx, sy, sx, sy, 0, tx, ty, tx, ty,
                                                              1, 0, false));
                    // At one place a packed register may feed its LUT for nothing.
                    const float least = from == to ? 0.0f : std::numeric_limits<float>::min();
                    // The smallest normal float serves as "more than zero" for two different
                    // tiles. The negated condition also catches NaN, and the limit of 20 ns
                    // rejects the 1 s value that marks an unreached cell.
                    for (float v : {d.min_rise, d.min_fall, d.max_rise, d.max_fall})
                        if (!(std::isfinite(v) && v >= least && v < 20e-9f) && ++bad <= 5)
                            ADD_FAILURE() << part << " iconn " << iconn << " (" << sx << "," << sy << ") -> (" << tx
                                          << "," << ty << "): " << v;
                }
        EXPECT_EQ(bad, 0) << part;
        // The counter is read while the cache is on and the summary line is looked up after the
        // disable. Without any fallback the line is not checked at all.
        const unsigned long long fallbacks = body->get_placer_lookahead_fallbacks();
        RecordProperty(part + "_block_pair_answers", std::to_string(fallbacks));
        body->disable_netlist_cache();
        if (fallbacks != 0) {
            EXPECT_EQ(fixture.count("DEM: " + std::to_string(fallbacks) +
                                    " placer queries had no lookahead delay and took the block-pair average"),
                      1u)
                << part;
        }
    }
}

TEST(DaxDemCache, TheTerminalIndexFindsEveryRecordAndNoOther)
{
    // Terminals are keyed by address only: addresses spaced evenly spread
    // evenly, so the terminals are picked at random from a wider range.
    // Sizes from one terminal to a table that grows past its reservation:
    // groups overflow into the next and wrap around the end. Half of the
    // picked addresses are never added.
    std::mt19937 random(7);
    for (const std::uint32_t n : {1u, 40u, 3000u, 50000u}) {
        // Provides 4 * n addresses that are 16 bytes apart, for example 160 addresses in 2560
        // bytes for n = 40. The bytes serve as addresses alone: no terminal is built there and the
        // test reads none.
        std::vector<unsigned char> storage(16 * 4 * static_cast<std::size_t>(n));
        std::vector<const KRB_ATOM_ITERM*> keys;
        for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(n); ++i)
            keys.push_back(reinterpret_cast<const KRB_ATOM_ITERM*>(storage.data() + 16 * i));
        std::shuffle(keys.begin(), keys.end(), random);
        // Keys with an even position are inserted and those with an odd position stay out, so the
        // loops use the first 2 * n of the 4 * n shuffled addresses.
        const auto key = [&](std::uint32_t i) { return keys[i]; };
        DAX_DEM_ITERM_CACHE cache;
        // The two large sizes reserve a quarter of what they insert, 750 for 3000 and 12500 for
        // 50000, so the table has to grow while it holds records.
        if (n > 1000) cache.reserve(n / 4);
        for (std::uint32_t i = 0; i < n; ++i) cache[key(2 * i)].iconn = static_cast<int>(i);
        // Null is a key like the others and gets a record of its own, hence the expected size of n
        // + 1.
        cache[nullptr].iconn = -7;
        ASSERT_EQ(cache.size(), n + 1);
        std::uint32_t wrong = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const DAX_DEM_ITERM_DATA* record = cache.find(key(2 * i));
            // The slot number must equal the order of insertion, even after growth. Indexing with
            // an existing key must return the same record, and find on an absent key must return
            // null without adding one.
            if (record == nullptr || record->iconn != static_cast<int>(i) || record->key != key(2 * i) ||
                cache.slot_of(key(2 * i)) != i || &cache[key(2 * i)] != record || cache.find(key(2 * i + 1)) != nullptr)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << n << " terminals";
        EXPECT_EQ(cache.size(), n + 1) << "a lookup added a record";
        EXPECT_EQ(cache.find(nullptr)->iconn, -7);
        if (n >= 3000) {
            EXPECT_GT(cache.collisions(), 0u) << "no group overflowed: the test lost its point";
        }
        // Clearing has to drop the record of the null key too, which is checked separately below.
        cache.clear();
        EXPECT_EQ(cache.size(), 0u);
        EXPECT_EQ(cache.find(key(0)), nullptr);
        EXPECT_EQ(cache.find(nullptr), nullptr);
    }
}

TEST(DaxDemCache, DebugAtomsAreFoundByName)
{
    DEM_CACHE_DESIGN d;
    DEM_FIXTURE& f = *d.fixture;
    // One name exists in the design and the other does not. The known one must be resolved to its
    // atom id, while the unknown one must produce no line and must not stop the body from being
    // made.
    cfg_set_value("dax_dem_debug_src_atom", "m");
    cfg_set_value("dax_dem_debug_dst_atom", "nobody");
    ASSERT_NE(f.body(), nullptr);
    EXPECT_EQ(f.count("DEM: debug src atom " + std::to_string(d.m->get_id()) + " (from name m)"), 1u);
    for (const std::string& line : f.lines()) EXPECT_EQ(line.find("DEM: debug dst atom"), std::string::npos);
}

TEST(DaxDemRotation, LutInputsByUsedInputsFamilyAndMode)
{
    DEM_FIXTURE f;
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* driver = dem_test_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "driver");
    // A LUT with `used` data inputs A, B, ... and optionally a carry input.
    auto lut = [&](int used, bool carry) {
        // The current size of the netlist goes into the name, so each LUT built here gets a
        // different one.
        KRB_ATOM_NODE* atom = dem_test_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut" + std::to_string(netlist.size()));
        for (int i = 0; i < used; ++i)
            dem_test_connect(driver, DB_COMB_OUT, atom, static_cast<DB_INPUT_PORT_TYPE>(DB_DATA_A + i));
        if (carry) {
            KRB_ATOM_ITERM* cin = dem_test_connect(driver, DB_CARRY_OUT, atom, DB_CARRY_IN);
            // Overrides the usage of the carry terminal, so the LUT has three data inputs and one
            // terminal connected as DB_CARRY_IN but used as something else.
            cin->set_usage_as(static_cast<DB_INPUT_PORT_TYPE>(2));
        }
        return atom;
    };
    auto rotated = [](KRB_ATOM_NODE* atom, int family, int type) {
        return static_cast<int>(DAX_DEM_MISC::get_rotated_lut_input(nullptr, static_cast<DEV_FAMILY_ENUM>(family), atom,
                                                                    static_cast<DB_INPUT_PORT_TYPE>(type)));
    };
    struct COUNT_CASE {
        int used;
        int expected;
    };
    // Without a carry or the extended bit, the result depends on the number of used inputs and not
    // on which input is asked about: four used inputs give 16 for each of A to H, two give 17.
    for (const COUNT_CASE& c : {COUNT_CASE{4, 16}, COUNT_CASE{2, 17}, COUNT_CASE{6, 15}, COUNT_CASE{8, 14}}) {
        KRB_ATOM_NODE* atom = lut(c.used, false);
        for (int t = DB_DATA_A; t <= DB_DATA_H; ++t) EXPECT_EQ(rotated(atom, 45, t), c.expected) << c.used;
    }
    // With the carry input the answer depends on the input asked about: 13 moves to 14, 17 stays,
    // and 16 gives 27938, the value that also comes back for an atom that is not a LUT.
    KRB_ATOM_NODE* carry = lut(3, true);
    EXPECT_EQ(rotated(carry, 15, 13), 14);
    EXPECT_EQ(rotated(carry, 15, 17), 17);
    EXPECT_EQ(rotated(carry, 15, 16), 27938);
    KRB_ATOM_NODE* extended = lut(2, false);
    extended->set_bit(44);
    // Once bit 44 is set, the same LUT answers by family and input. Input 19 becomes 17 in family
    // 45 but has no rotation in family 47, and 12 and 13 are exchanged.
    EXPECT_EQ(rotated(extended, 45, 19), 17);
    EXPECT_EQ(rotated(extended, 45, 12), 13);
    EXPECT_EQ(rotated(extended, 47, 19), 27938);
    EXPECT_EQ(rotated(extended, 47, 13), 12);
    EXPECT_EQ(rotated(extended, 45, DB_DATA_IN), 27938) << "not a LUT data input";
    KRB_ATOM_NODE* ff = dem_test_atom(netlist, KRB_ATOM_FF_ENUM, "ff");
    EXPECT_EQ(rotated(ff, 45, DB_DATA_A), 27938) << "not a LUT";
}

TEST(DaxDemRotation, SavedRotationsAndTheDump)
{
    DEM_FIXTURE f;
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* driver = dem_test_atom(netlist, KRB_ATOM_FF_ENUM, "driver");
    KRB_ATOM_NODE* lut = dem_test_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut");
    // The id is fixed because it is the first thing on the dump line that is compared below.
    lut->set_id(12);
    KRB_ATOM_ITERM* a = dem_test_connect(driver, DB_REG_OUT, lut, DB_DATA_A);
    dem_test_connect(driver, DB_REG_OUT, lut, DB_DATA_B);

    // DB_MAX_INPUT_PORT_TYPE means that nothing is saved for this terminal. Of two saves for one
    // terminal the later wins, so D replaces C.
    EXPECT_EQ(DAX_DEM_MISC::get_saved_pin_rotation(a), DB_MAX_INPUT_PORT_TYPE);
    DAX_DEM_MISC::save_pin_rotation(a, DB_DATA_C);
    DAX_DEM_MISC::save_pin_rotation(a, DB_DATA_D);
    EXPECT_EQ(DAX_DEM_MISC::get_saved_pin_rotation(a), DB_DATA_D);
    DAX_DEM_MISC::clear_saved_pin_rotations();
    EXPECT_EQ(DAX_DEM_MISC::get_saved_pin_rotation(a), DB_MAX_INPUT_PORT_TYPE);

    // A link at the dump's name is written through and stays.
    const std::string target = f.folder.file("elsewhere.txt");
    snapshot_test::TEMP_DIR::write(target, "keep\n");
    const std::string dump = f.folder.file("rotation.txt");
    std::filesystem::create_symlink(target, dump);
    DAX_DEM_MISC::dump_pin_rotation(&netlist, static_cast<DEV_FAMILY_ENUM>(45), dump);
    EXPECT_TRUE(std::filesystem::is_symlink(dump));
    // The old content is gone, so the dump truncates its target. Both inputs show the same
    // destination, in line with the earlier case of two used inputs in family 45, where each input
    // gets one common answer.
    EXPECT_EQ(snapshot_test::TEMP_DIR::read(target), "12 (N): [A -> F] [B -> F]\n");
}
