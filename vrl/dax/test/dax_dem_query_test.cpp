// The delay estimation model's connection estimates: the delay components,
// the cached and special delays, the connection queries and the Korvel body.
#include "dax_dem_test_support.h"
#include "dax_test_passes.h"

#include "kfm_msg/msg_test_support.h"
#include "vlg_molp/molp_floorplan_info.h"
#include "vrl/dax/dax_dem_body_kz.h"
#include "vrl/dax/dax_dem_connection_data.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_re_delay_estimator_callback.h"
#include "vrl/dax/dax_re_delay_estimator_model.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/test/dax_json_test_support.h"
#include "vrl_roz/roz_delay_types.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <cmath>
#include <random>

// The bodies with their inner steps open to the tests.
class DEM_QUERY_BODY : public DAX_DEM_BODY {
public:
    using DAX_DEM_BODY::DAX_DEM_BODY;
    using DAX_DEM_BODY::address_register_column_between;
    using DAX_DEM_BODY::cached_delay;
    using DAX_DEM_BODY::finish_connection;
    using DAX_DEM_BODY::gou_timing_model;
    using DAX_DEM_BODY::io_gap_columns_between;
    using DAX_DEM_BODY::spine_region_of;
};

// The using-declarations make these names callable from the tests. cached_delay serves for writing
// as well as reading: the gap crossing test assigns to kz.cached_delay(22) up to
// kz.cached_delay(24), so it has to hand out a reference to the body's own cell and not a copy.
class DEM_QUERY_BODY_KZ : public DAX_DEM_BODY_KZ {
public:
    using DAX_DEM_BODY_KZ::DAX_DEM_BODY_KZ;
    using DAX_DEM_BODY_KZ::cached_delay;
    using DAX_DEM_BODY_KZ::delta_lookahead_enabled;
    using DAX_DEM_BODY_KZ::set_delta_lookahead_enabled;
};

// A lookahead whose delta answers the test sets.
class DEM_QUERY_LOOKAHEAD : public DAX_DEM_LOOKAHEAD {
public:
    // initialize and build_all do nothing and serialize writes nothing, so a body that takes over
    // this lookahead cannot replace the values a test has put into delta and local.
    void initialize(const GOU_TIMING_MODEL*) override {}
    void build_all(const GOU_TIMING_MODEL*, int) override {}
    void serialize(std::vector<std::int32_t>&, std::vector<float>&) const override {}
    // The answer is the address of the member, not a copy. A test that keeps a raw pointer to the
    // lookahead can therefore change local or delta between two queries, and the next query sees
    // the new value. Null stands for a lookup without an answer.
    const DAX_DEM_DELAY* get_local_delay(int, int, int, int) const override { return local_set ? &local : nullptr; }
    const DAX_DEM_DELAY* get_delta_delay(std::uint16_t, int, std::uint8_t, int, int, int, int) const override
    {
        return delta_set ? &delta : nullptr;
    }
    const DAX_DEM_DELAY* get_placer_delta_delay(int, int, int, int y2, std::uint8_t) const override
    {
        // Recorded before delta_set is looked at, so a lookup that fails leaves its row here too.
        // Just the latest row is kept: when the body makes two lookups for one delay, last_y2
        // shows the second.
        last_y2 = y2;
        return delta_set ? &delta : nullptr;
    }
    const DAX_DEM_DELTA_COST* get_delta_cost(std::uint16_t, int, std::uint8_t, int, int, int, int) const override
    {
        // No delta cost is ever given, whatever delta_set says; the estimate test relies on this
        // when it expects a cost of 0.
        return nullptr;
    }
    DAX_DEM_DELAY delta;
    DAX_DEM_DELAY local;
    bool delta_set = false;
    bool local_set = false;
    // Mutable because the lookups that record it are const. It starts at -1, which is no row, so a
    // test can tell "not asked" from row 0.
    mutable int last_y2 = -1;
};

// Answers the queries the test fills in; the others stay unanswered.
class DEM_QUERY_CALLBACKS : public DAX_DEM::CONNECTION_CALLBACKS {
public:
    // A -2 in pins[0] means the query is declined and the four outputs stay untouched. The other
    // three entries are not looked at for this, so a test that wants pins has to fill in the whole
    // array.
    bool get_pin_locations(std::int16_t* sx, std::int16_t* sy, std::int16_t* dx, std::int16_t* dy, KRB_ATOM_ITERM*,
                           int) override
    {
        if (pins[0] == -2) return false;
        *sx = static_cast<std::int16_t>(pins[0]);
        *sy = static_cast<std::int16_t>(pins[1]);
        *dx = static_cast<std::int16_t>(pins[2]);
        *dy = static_cast<std::int16_t>(pins[3]);
        return true;
    }
    bool get_atom_locations(std::int16_t* sx, std::int16_t* sy, std::int16_t* sz, std::int16_t* dx, std::int16_t* dy,
                            std::int16_t* dz, KRB_ATOM_ITERM*, int) override
    {
        // The default of atoms is -1, not -2, so without any set-up this query answers true with
        // six coordinates of -1. To make it decline, a test has to put -2 into atoms[0].
        if (atoms[0] == -2) return false;
        // The order is source x, y, z and then destination x, y, z, so atoms[3] is the destination
        // column. The tests index the array by this order.
        std::int16_t* out[6] = {sx, sy, sz, dx, dy, dz};
        for (int i = 0; i < 6; ++i) *out[i] = static_cast<std::int16_t>(atoms[i]);
        return true;
    }
    // Three states in one int: negative declines the query, 1 answers "same cluster", and any
    // other value from 0 up answers "not the same". Declining and answering "not the same" lead
    // the body to different delays.
    bool assume_same_cluster(bool* same, KRB_ATOM_ITERM*, int) override
    {
        if (same_cluster < 0) return false;
        *same = same_cluster == 1;
        return true;
    }
    bool get_rotated_input(int* port, KRB_ATOM_ITERM*, int) override
    {
        // Any value from 0 up is passed on as a port, 27938 included. Sorting out values that are
        // no port is left to the body, which is what the rotation part of the query test checks.
        if (rotation < 0) return false;
        *port = rotation;
        return true;
    }
    // Answered for each connection, in contrast to the queries above that a test can decline: no
    // connection of these tests is dedicated.
    bool is_dedicated(bool* dedicated, KRB_ATOM_ITERM*, int) override
    {
        *dedicated = false;
        return true;
    }
    // Both ends get code 401, the same code the crossing test writes into src_buffer_code and
    // dst_buffer_code when it builds its connection records by hand.
    bool get_connection_pair(int* src, int* dst, KRB_ATOM_ITERM*, int) override
    {
        *src = 401;
        *dst = 401;
        return true;
    }
    // The defaults decide what a fresh object does: pins, cluster and rotation are declined, atom
    // locations are answered with -1.
    int pins[4] = {-2, -2, -2, -2};
    int atoms[6] = {-1, -1, -1, -1, -1, -1};
    int same_cluster = -1;
    int rotation = -1;
};

// A delay that is easy to work out by hand: 100 ps per tile plus 100 ps, with the minima at half
// the maxima. For dx = 2 and dy = 0 the maxima are 100 * (2 + 0 + 1) = 300 ps and the minima 150
// ps. The last argument has no influence.
void dem_query_fixed_delay(int dx, int dy, float* mr, float* mf, float* MR, float* MF, int)
{
    const float d = 100e-12f * static_cast<float>(dx + dy + 1);
    *mr = *mf = d * 0.5f;
    *MR = *MF = d;
}

// A LUT a drives a register q (DATA_IN), a LUT b and a RAM r; all on MDS20.
struct DEM_QUERY_DESIGN {
    // The atoms and their connections are made first and the finished netlist is then handed to
    // the fixture, so the fixture starts with the complete design.
    DEM_QUERY_DESIGN()
    {
        auto* netlist = new KRB_ATOM_NETLIST();
        a = dem_test_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "a");
        q = dem_test_atom(*netlist, KRB_ATOM_FF_ENUM, "q");
        b = dem_test_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "b");
        r = dem_test_atom(*netlist, KRB_ATOM_RAM_ENUM, "r");
        a_to_q = dem_test_connect(a, DB_COMB_OUT, q, DB_DATA_IN);
        a_to_b = dem_test_connect(a, DB_SUMOUT, b, DB_DATA_A);
        a_to_r = dem_test_connect(a, DB_SUMOUT, r, DB_DATA_A);
        fixture = std::make_unique<DEM_FIXTURE>("MDS20", netlist);
        // The position in this vector is the connection number the tests pass to the body: 0 is a
        // to q, 1 is a to b, 2 is a to r. Reordering it would silently point the numbered queries
        // at other destinations.
        iterm_map = {a_to_q, a_to_b, a_to_r};
    }
    // The body is built on the first call and reused afterwards, so setup() runs once.
    // Configuration settings that setup() has to see must be made before the first call, as the
    // tests for switched-off distance delays and for mapped LUT inputs do.
    DEM_QUERY_BODY* body()
    {
        if (!m_body) {
            m_body = std::make_unique<DEM_QUERY_BODY>(fixture->cmp, 0);
            m_body->setup();
            m_body->enable_netlist_cache(iterm_map, true, nullptr);
        }
        return m_body.get();
    }
    // Reads m_body directly, so body() must have been called before; until then the pointer is
    // null. The result is a changed copy and takes effect when the test passes it to
    // set_options().
    DAX_DEM::OPTIONS options_with_delay_function() const
    {
        DAX_DEM::OPTIONS o = m_body->get_options();
        o.delay_function = dem_query_fixed_delay;
        // Switched off so that a distance estimate is the delay function's value without an extra
        // for crossing spine regions; the crossing test turns it on again to measure that extra.
        o.use_spine_crossing_penalty = false;
        return o;
    }

    KRB_ATOM_NODE* a = nullptr;
    KRB_ATOM_NODE* q = nullptr;
    KRB_ATOM_NODE* b = nullptr;
    KRB_ATOM_NODE* r = nullptr;
    KRB_ATOM_ITERM* a_to_q = nullptr;
    KRB_ATOM_ITERM* a_to_b = nullptr;
    KRB_ATOM_ITERM* a_to_r = nullptr;
    std::vector<KRB_ATOM_ITERM*> iterm_map;
    std::unique_ptr<DEM_FIXTURE> fixture;

private:
    // Declared after fixture, so it is destroyed before it. The body is built over fixture->cmp
    // and must not outlive it; moving this member above fixture would reverse the order.
    std::unique_ptr<DEM_QUERY_BODY> m_body;
};

// The current part's floorplan; tests add gap rectangles to it and take
// them away again.
static MOLP_FLOORPLAN_INFO* dem_query_floorplan()
{
    // The floorplan is reached as const and belongs to the current device, not to a test. A
    // rectangle left in it would be there for the next user of the same floorplan, hence the
    // clearing calls at the end of the gap tests.
    return const_cast<MOLP_FLOORPLAN_INFO*>(
        YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_floorplan_info());
}

// Takes picoseconds in the field order of DAX_DEM_DELAY: min rise, min fall, max rise, max fall.
// Hop records and the timing model's records put the two maxima first, so their numbers have to be
// swapped before they are passed here.
static DAX_DEM_DELAY dem_query_ps(float mr, float mf, float MR, float MF)
{
    return {mr * 1e-12f, mf * 1e-12f, MR * 1e-12f, MF * 1e-12f};
}

// The tolerance is 0.001 ps. Neighbouring floats near 1 ns are about 1e-16 s apart, so this allows
// for a few roundings in a sum and still catches a difference of a hundredth of a picosecond.
static void dem_query_expect_near(const DAX_DEM_DELAY& a, const DAX_DEM_DELAY& b, const std::string& what)
{
    EXPECT_NEAR(a.min_rise, b.min_rise, 1e-15f) << what;
    EXPECT_NEAR(a.min_fall, b.min_fall, 1e-15f) << what;
    EXPECT_NEAR(a.max_rise, b.max_rise, 1e-15f) << what;
    EXPECT_NEAR(a.max_fall, b.max_fall, 1e-15f) << what;
}

// One minimum lies above its maximum and one does not: min rise 1.2 ns is cut to the max rise of 1
// ns, min fall 0.5 ns stays. Entry 27 of the breakdown receives the change that was made, 1.0 -
// 1.2 = -0.2 ns, and 0 for the three untouched fields.
TEST(DaxDemComponents, MinimaAboveMaximaAreLoweredAndRecorded)
{
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();
    DAX_DEM_CONNECTION_DATA d;
    d.placer_query = true;
    // The correction is checked through the breakdown, so recording has to be on, and clearing
    // first gives the zeros expected for the three other fields a defined origin.
    d.breakdown_on = true;
    d.clear_breakdown();
    DAX_DEM_DELAY out{1.2e-9f, 0.5e-9f, 1e-9f, 1e-9f};
    body->finish_connection(&d, &out);
    dem_query_expect_near(out, {1e-9f, 0.5e-9f, 1e-9f, 1e-9f}, "out");
    dem_query_expect_near(d.breakdown[27], {-0.2e-9f, 0, 0, 0}, "minmax_correct");
}

// The spine penalty is measured as a difference: the same connection is timed with the option off
// and then on, so the test does not depend on what the rest of the lookahead component adds up to.
TEST(DaxDemComponents, CrossingCostsOfTheLookahead)
{
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();
    DAX_DEM::OPTIONS options = design.options_with_delay_function();
    body->set_options(options);
    const MOLP_FLOORPLAN_INFO* floorplan = dem_query_floorplan();
    // Builds a located connection with pins and atoms at the same tiles. dx and dy are stored
    // separately from the coordinates, so a caller can overwrite the distance afterwards without
    // moving the ends, which the I/O gap part does.
    auto connection = [&](int sx, int sy, int dx, int dy) {
        DAX_DEM_CONNECTION_DATA d;
        d.src_x = d.src_atom_x = sx;
        d.src_y = d.src_atom_y = sy;
        d.dst_x = d.dst_atom_x = dx;
        d.dst_y = d.dst_atom_y = dy;
        d.have_locations = d.src_located = d.dst_located = true;
        d.dx = std::abs(sx - dx);
        d.dy = std::abs(sy - dy);
        d.src_buffer_code = d.dst_buffer_code = 401;
        d.src_type = d.dst_type = 306;
        d.breakdown_on = true;
        d.clear_breakdown();
        return d;
    };
    // Two tiles of different spine regions with no gap or address-register
    // column between them: exactly 200 ps more with the penalty on.
    int sx = -1;
    int tx = -1;
    // Both loop conditions test sx, so the first pair found ends the two loops together. x2 starts
    // two columns after x, so the ends are never neighbours. Gap and address-register columns are
    // ruled out because their own costs would blur the difference of 200 ps.
    for (int x = 1; x < body->get_nx() && sx == -1; ++x)
        for (int x2 = x + 2; x2 < body->get_nx() && sx == -1; ++x2)
            if (floorplan->get_spine_clock_region(x, 1) != floorplan->get_spine_clock_region(x2, 1) &&
                floorplan->get_spine_clock_region(x, 1) != -1 &&
                floorplan->get_num_io_gap_columns_between(x, x2) == 0 &&
                !floorplan->has_address_register_column_between(x, x2)) {
                sx = x;
                tx = x2;
            }
    // Stops here if no pair was found; otherwise the queries below would run with column -1.
    ASSERT_NE(sx, -1) << "MDS20 has two spine regions side by side";
    DAX_DEM_DELAY off;
    DAX_DEM_CONNECTION_DATA d = connection(sx, 1, tx, 1);
    ASSERT_TRUE(body->get_lookahead_component(&d, &off));
    options.use_spine_crossing_penalty = true;
    body->set_options(options);
    DAX_DEM_DELAY on;
    // A new record instead of the used one, so that the breakdown checked below holds the entries
    // of the second query alone.
    d = connection(sx, 1, tx, 1);
    ASSERT_TRUE(body->get_lookahead_component(&d, &on));
    dem_query_expect_near(on, {off.min_rise + 2e-10f, off.min_fall + 2e-10f, off.max_rise + 2e-10f,
                               off.max_fall + 2e-10f}, "spine crossing");
    dem_query_expect_near(d.breakdown[17], {2e-10f, 2e-10f, 2e-10f, 2e-10f}, "spine_crossing");

    // An I/O gap column at x = 8: H32 costs beyond 6 + 32 columns, H6 below.
    for (const auto& [dx, index] : {std::pair{39, 24}, std::pair{38, 22}}) {
        // The ends stay at columns 7 and 9, so the column at 8 is crossed in both rounds; just the
        // stored distance changes. At dx = 39, one more than 6 + 32 = 38, cell 24 is taken, and at
        // exactly 38 it is still cell 22.
        DAX_DEM_CONNECTION_DATA g = connection(7, 1, 9, 1);
        g.dx = dx;
        DAX_DEM_DELAY crossing;
        ASSERT_TRUE(body->get_gap_crossing_delay(&crossing, &g, 0));
        DAX_DEM_DELAY expected;
        body->get_cached_delay(&expected, index);
        // Compared exactly, without a tolerance, because the crossing delay is expected to be the
        // cached cell itself and not a computed value.
        EXPECT_EQ(crossing, expected) << dx;
    }
    DAX_DEM_CONNECTION_DATA none = connection(1, 1, 5, 1);
    DAX_DEM_DELAY unused;
    // Columns 1 to 5 contain no gap column, and the body reports that by returning false, not by a
    // delay of zero.
    EXPECT_FALSE(body->get_gap_crossing_delay(&unused, &none, 0));
}

TEST(DaxDemComponents, TheBodysFloorplanTablesAnswerAsTheFloorplan)
{
    // Every tile's spine region, and the gap and address-register columns
    // between every pair of columns, one off the grid on either side too.
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();
    const MOLP_FLOORPLAN_INFO* floorplan = dem_query_floorplan();
    const int nx = body->get_nx();
    const int ny = body->get_ny();
    int gaps = 0;
    int address_registers = 0;
    int regions = 0;
    // Runs over ordered pairs, so each two columns are asked from left to right and from right to
    // left, and the diagonal asks a column against itself. The indices -1 and nx lie just outside
    // the grid, where a table lookup could read past its ends unless the body handles them as the
    // floorplan does.
    for (int x1 = -1; x1 <= nx; ++x1)
        for (int x2 = -1; x2 <= nx; ++x2) {
            ASSERT_EQ(body->io_gap_columns_between(x1, x2), floorplan->get_num_io_gap_columns_between(x1, x2))
                << x1 << " to " << x2;
            ASSERT_EQ(body->address_register_column_between(x1, x2),
                      floorplan->has_address_register_column_between(x1, x2))
                << x1 << " to " << x2;
            // The totals guard against an empty comparison: if the body and the floorplan both
            // answered zero everywhere, the equality checks would pass without having tested
            // anything. The checks after the loops require at least one hit of each kind.
            gaps += body->io_gap_columns_between(x1, x2);
            address_registers += body->address_register_column_between(x1, x2) ? 1 : 0;
        }
    for (int x = -1; x <= nx; ++x)
        for (int y = -1; y <= ny; ++y) {
            ASSERT_EQ(body->spine_region_of(x, y), floorplan->get_spine_clock_region(x, y)) << x << "," << y;
            // Region 0 is a valid region and a negative number means none, so the count takes
            // values from 0 up.
            regions += body->spine_region_of(x, y) >= 0 ? 1 : 0;
        }
    EXPECT_GT(gaps, 0) << "MDS20 has an I/O gap column";
    EXPECT_GT(address_registers, 0) << "MDS20 has an address-register column";
    EXPECT_GT(regions, 0) << "MDS20 has spine regions";
}

TEST(DaxDemComponents, DeltaLookupsAcceptAtMostOneTenthOfASecond)
{
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();
    // body() has already run setup(), so setting the option alone comes too late;
    // setup_cached_delays() is called again for the body to take it over.
    cfg_set_value("dax_dem_enable_delta_lookahead", "on");
    body->setup_cached_delays();
    auto owned = std::make_unique<DEM_QUERY_LOOKAHEAD>();
    // The raw pointer is taken before the move because owned is empty afterwards. It stays usable
    // while the body keeps this lookahead, and the test steers the answers through it.
    DEM_QUERY_LOOKAHEAD* lookahead = owned.get();
    body->replace_lookahead(std::move(owned));
    DAX_DEM_CONNECTION_DATA d;
    d.src_x = 1;
    d.src_y = 1;
    d.dst_x = 5;
    d.dst_y = 2;
    lookahead->delta_set = true;
    // The maxima sit exactly on the limit. The delta step accepts them, while get_lookahead_delay
    // below refuses the same answer, so the two entry points differ at 0.1 s and are checked
    // separately.
    lookahead->delta = {0.05f, 0.05f, 0.1f, 0.1f};
    DAX_DEM_DELAY out;
    bool crossing_ok = false;
    EXPECT_TRUE(body->get_delta_lookahead_delay(&out, &d, &crossing_ok));
    EXPECT_EQ(out, lookahead->delta);
    EXPECT_TRUE(crossing_ok);
    EXPECT_FALSE(body->get_lookahead_delay(&out, 1, 1, 5, 2, true, 3488, 0)) << "0.1 s itself is no lookup answer";
    // Just above the limit. The answer exists but is too large, which raises the internal error
    // and logs the coordinates of the two ends.
    lookahead->delta.max_rise = 0.100001f;
    EXPECT_EQ(internal_error_of([&] { body->get_delta_lookahead_delay(&out, &d, &crossing_ok); }),
              "d && d->max_rise < 0.1f");
    EXPECT_EQ(design.fixture->count("delta lookahead 1,1 5,2 failed"), 1u);
    // Now there is no answer at all. The error text is the same as for a delay that is too large,
    // so the extra line "location not found" tells the two cases apart; its count of 1 shows that
    // the first failure did not write it.
    lookahead->delta_set = false;
    EXPECT_EQ(internal_error_of([&] { body->get_delta_lookahead_delay(&out, &d, &crossing_ok); }),
              "d && d->max_rise < 0.1f");
    EXPECT_EQ(design.fixture->count("   location not found"), 1u);

    // Lookups with keys outside the tables answer nothing.
    lookahead->delta_set = true;
    lookahead->delta = dem_query_ps(10, 10, 20, 20);
    // The accepted call comes first, so that each refusal below can be put down to the one
    // argument that differs: 3489 in place of 272, or 10 and -1 in place of 1.
    EXPECT_TRUE(body->get_lookahead_delay(&out, 1, 1, 5, 2, true, 272, 1));
    EXPECT_FALSE(body->get_lookahead_delay(&out, 1, 1, 5, 2, true, 3489, 1));
    EXPECT_FALSE(body->get_lookahead_delay(&out, 1, 1, 5, 2, true, 272, 10));
    EXPECT_FALSE(body->get_lookahead_delay(&out, 1, 1, 5, 2, true, 272, -1));
    // Filled with 1 so that the 0 expected below must have been written by the call. The lookahead
    // has no cost to give, and the estimate is still answered as true with a cost of 0.
    float estimate[2] = {1, 1};
    EXPECT_TRUE(body->get_lookahead_estimate(estimate, 1, 1, 5, 2, true, 3488, 0));
    EXPECT_EQ(estimate[0], 0.0f);
    EXPECT_FALSE(body->get_lookahead_estimate(estimate, 1, 1, 5, 2, true, 272, 12));
}

TEST(DaxDemComponents, PipelinesGlobalsAndPinChanges)
{
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();

    // Pipelining without locations keeps 0.25 + 0.75 / (N + 1) of the delay.
    DAX_DEM_CONNECTION_DATA d;
    // With N = 1 the remaining share is 0.25 + 0.75 / 2 = 0.625, so 1 ns becomes 0.625 ns on all
    // four fields. N = 2 would give 0.5.
    d.num_pipe = 1;
    const DAX_DEM_DELAY whole{1e-9f, 1e-9f, 1e-9f, 1e-9f};
    DAX_DEM_DELAY out = whole;
    body->apply_pipeline(&d, &out, whole);
    dem_query_expect_near(out, {0.625e-9f, 0.625e-9f, 0.625e-9f, 0.625e-9f}, "N = 1");

    // Fast-clock networks have no estimate: a line, then the internal error.
    d.global_level = 7;
    EXPECT_EQ(internal_error_of([&] { body->get_global_network_delay(&d, &out); }),
              "data->global_level != KRB_ATOM_ITERM_GLOBAL_TYPE_FCLK && data->global_level != "
              "KRB_ATOM_ITERM_GLOBAL_TYPE_STITCHED_FCLK");
    EXPECT_EQ(design.fixture->count("Time to implement the global spine cost :("), 1u);

    // A register input moved from DATA_IN to SYNCH_DATA: + cell 50 - cell 55
    // (worst-edge maxima 48 and 33 ps) on all four fields.
    out = DAX_DEM_DELAY{};
    // Starting from zero, out holds the change alone: 48 - 33 = 15 ps. One worst-edge number is
    // applied to rise and fall, minima and maxima alike.
    EXPECT_TRUE(body->apply_pin_change(&out, 59, DB_DATA_IN, DB_SYNCH_DATA, nullptr));
    dem_query_expect_near(out, dem_query_ps(15, 15, 15, 15), "DATA_IN -> SYNCH_DATA");
    // The type of the destination decides which pin is checked: for 306 the new pin has to be one
    // of DATA_A to DATA_H, for 59 the current pin has to be DATA_IN or SYNCH_DATA. For 376 there
    // is nothing to change, so the call returns false without raising an error.
    EXPECT_EQ(internal_error_of([&] { body->apply_pin_change(&out, 306, DB_DATA_A, DB_DATA_IN, nullptr); }),
              "new_dst_pin_type >= DB_DATA_A && new_dst_pin_type <= DB_DATA_H");
    EXPECT_EQ(internal_error_of([&] { body->apply_pin_change(&out, 59, DB_DATA_A, DB_DATA_IN, nullptr); }),
              "curr_dst_pin_type == DB_DATA_IN || curr_dst_pin_type == DB_SYNCH_DATA");
    EXPECT_FALSE(body->apply_pin_change(&out, 376, DB_DATA_A, DB_DATA_B, nullptr)) << "no cells for a RAM";
}

TEST(DaxDemCachedDelays, BlockPairsAndSpecialDelays)
{
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();
    const DAX_DEM_DELAY sneak = body->cached_delay(19);
    // The expected values below are multiples of this delay; if it were zero, each factor would
    // match and the loop would prove nothing.
    ASSERT_GT(sneak.max_rise, 0.0f) << "MDS20 has the LAB self-sneak path";
    struct CASE {
        int src;
        int dst;
        bool not_same;
        float factor;
    };
    // Each row scales cell 19 by the factor of its block pair. The pair 13 and 59 has the same
    // factor in both directions, whereas 59 to 306 and 306 to 59 differ, so source and destination
    // must not be swapped in general.
    for (const CASE& c : {CASE{376, 59, false, 3.58f}, CASE{59, 306, true, 2.98f}, CASE{306, 59, false, 0.62f},
                          CASE{13, 59, false, 3.37f}, CASE{59, 13, true, 3.37f}}) {
        const DAX_DEM_DELAY d = body->get_block_pair_delay(c.src, c.dst, c.not_same);
        EXPECT_FLOAT_EQ(d.max_rise, sneak.max_rise * c.factor) << c.src << "->" << c.dst;
        float avg = 0;
        // The average query must agree with the pair delay it summarises, so it is compared with
        // average() of the delay just obtained and not with numbers of its own.
        EXPECT_TRUE(body->get_avg_block_delay(&avg, c.src, c.dst, c.not_same));
        EXPECT_FLOAT_EQ(avg, d.average());
    }

    DAX_DEM_DELAY out;
    EXPECT_TRUE(body->get_element_delay(&out, 0, -1, -1, -1, -1, -1));
    EXPECT_EQ(out, sneak);
    // True does not mean that a delay is known here: the call succeeds and leaves the unset marker
    // in the fields. A caller has to compare with DAX_DEM_DELAY_UNSET as well as look at the
    // return value.
    EXPECT_TRUE(body->get_element_delay(&out, 4, -1, -1, -1, -1, -1));
    EXPECT_GE(out.min_rise, DAX_DEM_DELAY_UNSET) << "no row clocks in the default body";
    // The two ends of the type range behave differently: -1 is refused quietly with false, while
    // 6, the first number past the last type, logs a line and raises the internal error.
    EXPECT_FALSE(body->get_element_delay(&out, -1, 0, 1, 1, 2, 2));
    EXPECT_EQ(internal_error_of([&] { body->get_element_delay(&out, 6, 0, 1, 1, 2, 2); }),
              "type < DAX_DEM::NUM_SPECIAL_DELAYS");
    EXPECT_EQ(design.fixture->count("Unknown special delay type 6"), 1u);
    // Type 1 needs the network number and the first location, so an id of -1 raises an error. Type
    // 3 with a well-formed but unknown network, as in the last query, just returns false.
    EXPECT_EQ(internal_error_of([&] { body->get_element_delay(&out, 1, -1, 1, 1, -1, -1); }),
              "id != -1 && x1 != -1 && y1 != -1");
    EXPECT_FALSE(body->get_element_delay(&out, 3, 7, 1, 1, -1, -1)) << "no spine tap of network 7";
}

TEST(DaxDemQueries, ComponentsClaimConnectionsInOrder)
{
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();
    body->set_options(design.options_with_delay_function());
    DEM_QUERY_CALLBACKS cb;

    // No pins: same cluster takes the sneak, otherwise the block average.
    struct CASE {
        int same_cluster;
        DAX_DEM_DELAY expected;
    };
    // The callback's three states map to three delays: 1 gives cell 19, 0 gives the pair delay
    // with not_same set, and a declined query gives the pair delay without it. The pins are still
    // declined here, so the installed delay function has no distance to work on.
    for (const CASE& c : {CASE{1, body->cached_delay(19)}, CASE{0, body->get_block_pair_delay(306, 306, true)},
                          CASE{-1, body->get_block_pair_delay(306, 306, false)}}) {
        cb.same_cluster = c.same_cluster;
        DAX_DEM_DELAY out;
        ASSERT_TRUE(body->get_ic_delay(&out, design.a_to_b, &cb, 1));
        dem_query_expect_near(out, c.expected, "same cluster " + std::to_string(c.same_cluster));
    }

    // Pins at one place, cluster undecided: the sneak path claims it.
    cb.same_cluster = -1;
    cb.pins[0] = cb.pins[2] = 4;
    cb.pins[1] = cb.pins[3] = 1;
    // Fills both atom locations from the pins: i % 3 is 0 for x, 1 for y and 2 for z, which gives
    // {4, 1, 0, 4, 1, 0}. Pins and atoms then agree that both ends share one place.
    for (int i = 0; i < 6; ++i) cb.atoms[i] = i % 3 == 2 ? 0 : cb.pins[i % 3 == 0 ? 0 : 1];
    DAX_DEM_DELAY sneak;
    ASSERT_TRUE(body->get_ic_delay(&sneak, design.a_to_b, &cb, 1));
    EXPECT_GT(sneak.max_rise, 0.0f);
    EXPECT_LE(sneak.min_rise, sneak.max_rise);

    // Apart: the delay function's estimate (dx = 2 -> 300 ps).
    cb.pins[2] = cb.atoms[3] = 6;
    DAX_DEM_DELAY apart;
    ASSERT_TRUE(body->get_ic_delay(&apart, design.a_to_b, &cb, 1));
    EXPECT_NEAR(apart.max_rise, 300e-12f, 1e-15f);

    // A rotation answer of 27938 is no answer.
    DAX_DEM_DELAY rotated;
    // The callback passes this value on with true, so it is the body that has to ignore it;
    // equality with the unrotated delay shows that it does. The real port DATA_C afterwards must
    // change the result, or the first comparison would say nothing.
    cb.rotation = 27938;
    ASSERT_TRUE(body->get_ic_delay(&rotated, design.a_to_b, &cb, 1));
    EXPECT_EQ(rotated, apart);
    cb.rotation = DB_DATA_C;
    ASSERT_TRUE(body->get_ic_delay(&rotated, design.a_to_b, &cb, 1));
    EXPECT_NE(rotated, apart) << "a LUT input of its own cell";

    // Without callbacks the terminal record keeps the answer.
    body->set_connection_callbacks(&cb);
    cb.rotation = -1;
    DAX_DEM_DELAY kept;
    ASSERT_TRUE(body->get_ic_delay(&kept, nullptr, nullptr, 1));
    DAX_DEM_DELAY cached;
    // The same connection is looked up in two ways, by its terminal here and by its number in the
    // next line; number 1 is a to b because of the order of iterm_map.
    EXPECT_TRUE(body->get_cached_ic_delay(&cached, design.a_to_b));
    EXPECT_EQ(body->get_iterm_data(1)->delay, kept);
    // cb is a local declared after design, so it is destroyed first. Taking it out of the body
    // keeps the body from holding a pointer to a dead object.
    body->set_connection_callbacks(nullptr);
}

TEST(DaxDemQueries, LutInputsAreTimedAsThePhysicalInputWhenAsked)
{
    // b's input is routed to the LUT's second input in the alternate order.
    for (bool map : {false, true}) {
        DEM_QUERY_DESIGN design;
        // The usage and the settings below come before design.body(), because the body reads the
        // configuration while it is set up. A new design per round gives each setting its own body
        // and its own log.
        design.a_to_b->set_usage_as(static_cast<DB_INPUT_PORT_TYPE>(3677));
        cfg_set_value("dax_use_j4h4_to_map_inputs", map ? "on" : "off");
        cfg_set_value("dax_dem_debug_iconn", "-2");
        // The mapping asks the configuration-bit device of the part.
        const bool had_bundle = WAPL_BUNDLE_SINGLETON::get_bundle() != nullptr;
        // A bundle that already exists is used and left alone; the test creates one when there is
        // none and remembers that in had_bundle, so that it later removes just what it made.
        if (!had_bundle) {
            WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::create_instance("test_instance");
            WAPL_BUNDLE_SINGLETON::create_instance(
                std::make_unique<WAPL_BUNDLE>(manager->create_chip(WAPL_DEVICE::get_device("MDS20"))));
        }
        DEM_QUERY_BODY* body = design.body();
        body->set_options(design.options_with_delay_function());
        EXPECT_EQ(body->get_options().use_j4h4_to_map_inputs, map);
        DEM_QUERY_CALLBACKS cb;
        DAX_DEM_DELAY out;
        ASSERT_TRUE(body->get_ic_delay(&out, design.a_to_b, &cb, 1));
        // The effect is read from the log line of the connection, not from its delay. The counting
        // takes place before the second query, so a line for DATA_B can come from the LUT
        // connection alone.
        std::size_t mapped = 0;
        for (const std::string& line : design.fixture->lines())
            if (line.find(" j4h4:DB_DATA_B rot:") != std::string::npos) ++mapped;
        EXPECT_EQ(mapped, map ? 1u : 0u);
        // A register input is no LUT input: it keeps its port.
        ASSERT_TRUE(body->get_ic_delay(&out, design.a_to_q, &cb, 0));
        // Expected once with the mapping on or off, since the port of a register input does not
        // depend on the setting.
        std::size_t data_in = 0;
        for (const std::string& line : design.fixture->lines())
            if (line.find(" j4h4:DB_DATA_IN rot:") != std::string::npos) ++data_in;
        EXPECT_EQ(data_in, 1u);
        if (!had_bundle) {
            // The bundle goes first, then the manager: the chip inside the bundle was created by
            // the manager.
            WAPL_BUNDLE_SINGLETON::destroy_instance();
            WAPL_DB_MANAGER::destroy_instance();
        }
    }
}

// Without the delta lookahead (MDS20's default) and without a delay
// function, a connection's lookahead delay is the fastest chain of the
// part's wire classes at its distance, and the placer's estimate grows
// with the distance.
TEST(DaxDemQueries, DistanceDelaysFollowTheWireClasses)
{
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();
    // A precondition: an installed delay function would answer the distance queries, and the table
    // under test would not be used.
    ASSERT_EQ(body->get_options().delay_function, nullptr);
    const std::vector<DAX_DEM_DELAY>& table = body->get_distance_delays();
    // The distance is the sum of columns and rows, so the farthest two tiles are (nx - 1) + (ny -
    // 1) apart. The table has an entry for 0 too, hence a size of longest + 1.
    const int longest = body->get_nx() - 1 + body->get_ny() - 1;
    ASSERT_EQ(table.size(), static_cast<std::size_t>(longest + 1));

    // One short wire, from the model: into the wire from a block output,
    // the wire, into a block input line (the block's own output and input
    // line are the buffers' part).
    const GOU_TIMING_MODEL* model = body->gou_timing_model();
    ASSERT_NE(model, nullptr);
    // The model's records hold max rise, max fall, min rise, min fall; DAX_DEM_DELAY wants the
    // minima first. Taking the fields as 2, 3, 0, 1 does the swap.
    auto record = [](const GOU_DELAY& d) { return DAX_DEM_DELAY{d[2], d[3], d[0], d[1]}; };
    auto one_wire = [&](MOLP_ELEMENT wire, int* length) {
        // Picks the longest class of the given wire element; on equal length the class found first
        // stays. best begins at -1, and the lookups after the loop need at least one class of that
        // element.
        int best = -1;
        for (int c = 0; c < model->get_num_wire_classes(); ++c)
            if (model->get_wire_class_element(c) == wire &&
                (best < 0 || model->get_wire_class_length(c) > model->get_wire_class_length(best)))
                best = c;
        *length = model->get_wire_class_length(best);
        DAX_DEM_DELAY d = record(model->get_element_to_element_delay(282, wire));
        d += record(model->get_wire_class_delay(best));
        d += record(model->get_element_to_element_delay(wire, 279));
        return d;
    };
    int h_length = 0, v_length = 0;
    const DAX_DEM_DELAY h = one_wire(272, &h_length);
    const DAX_DEM_DELAY v = one_wire(273, &v_length);
    // The cheaper wire is chosen by the sum of max rise and max fall, not by one edge, so that a
    // wire that is quick on one edge and slow on the other does not win by accident. The same sum
    // is used for the ordering check further down.
    const DAX_DEM_DELAY& shortest = h.max_rise + h.max_fall <= v.max_rise + v.max_fall ? h : v;
    // The smaller of the two lengths is a distance that either wire covers alone. Requiring at
    // least 2 makes the cases for distance 1 and for short_length different queries.
    const int short_length = std::min(h_length, v_length);
    ASSERT_GE(short_length, 2);

    struct CASE {
        int distance;
        DAX_DEM_DELAY expected;
    };
    // Distance 0 uses no wire, just the arc from block output to block input. Distances 1 and
    // short_length cost the same, because a wire is paid for as a whole however little of it is
    // used.
    for (const CASE& c : {CASE{0, record(model->get_element_to_element_delay(282, 279))}, CASE{1, shortest},
                          CASE{short_length, shortest}}) {
        DAX_DEM_DELAY out;
        ASSERT_TRUE(body->get_distance_delay(&out, c.distance));
        dem_query_expect_near(out, c.expected, "distance " + std::to_string(c.distance));
    }
    // Never faster further away; past one short wire it takes more; far
    // off the long wires make a tile cheaper than a chain of short wires
    // would.
    for (int t = 1; t <= longest; ++t)
        EXPECT_GE(table[t].max_rise + table[t].max_fall, table[t - 1].max_rise + table[t - 1].max_fall) << t;
    EXPECT_GT(table[short_length + 1].max_rise, table[short_length].max_rise);
    // The rate of the cheapest single wire per tile. Multiplied by the longest distance it gives
    // the cost of a chain of short wires, and the table must stay below that.
    const float short_per_tile = shortest.max_rise / static_cast<float>(short_length);
    EXPECT_LT(table[longest].max_rise, short_per_tile * static_cast<float>(longest));
    // Beyond the grid: the longest distance.
    DAX_DEM_DELAY beyond;
    ASSERT_TRUE(body->get_distance_delay(&beyond, longest + 5));
    EXPECT_EQ(beyond, table[longest]);
    // Distances that are too long are clamped to the last entry, but a negative one is refused.
    EXPECT_FALSE(body->get_distance_delay(&beyond, -1));

    // The placer's query along a row: the lookahead part is the table's
    // entry at the distance, and the whole estimate grows with it.
    const int y = 1;
    // Starts at zero, so the first round also checks that the estimate is positive. With the
    // source in column 1, the distances asked are 2, 5, 8, 11 and 14.
    float last = 0.0f;
    for (int to : {3, 6, 9, 12, 15}) {
        DAX_DEM_DELAY out;
        ASSERT_TRUE(body->get_ic_delay_for_placer(&out, nullptr, 1, 1, y, 1, y, 0, to, y, to, y, 0, 0, false));
        EXPECT_GT(out.max_rise, last) << to;
        last = out.max_rise;
        DAX_DEM_DELAY steps;
        // Identical arguments except for the last flag. The exact comparison means that the two
        // ways of computing the estimate have to be changed together.
        ASSERT_TRUE(body->get_ic_delay_for_placer(&steps, nullptr, 1, 1, y, 1, y, 0, to, y, to, y, 0, 0, true));
        EXPECT_EQ(steps, out) << "the short way and the steps agree at " << to;
    }
    // The counter confirms that the estimates above came from the distance table; had a query
    // fallen back on the block average, the count would be above 0.
    EXPECT_EQ(body->get_placer_lookahead_fallbacks(), 0u);
}

// Switched off, the model falls back on the block-pair average, as without
// any distance model.
TEST(DaxDemQueries, DistanceDelaysCanBeSwitchedOff)
{
    DEM_QUERY_DESIGN design;
    // Made before design.body(), since the table is built while the body is set up.
    cfg_set_off("dax_dem_distance_from_wire_classes");
    DEM_QUERY_BODY* body = design.body();
    EXPECT_TRUE(body->get_distance_delays().empty());
    DAX_DEM_DELAY near, far;
    // The two destinations are 3 and 3 + 7 = 10 tiles from the source. Equal delays show that
    // distance plays no part, and each query adds one to the fallback counter, which gives 2.
    ASSERT_TRUE(body->get_ic_delay_for_placer(&near, nullptr, 1, 1, 1, 1, 1, 0, 4, 1, 4, 1, 0, 0, false));
    ASSERT_TRUE(body->get_ic_delay_for_placer(&far, nullptr, 1, 1, 1, 1, 1, 0, 4, 8, 4, 8, 0, 0, false));
    EXPECT_EQ(near.max_rise, far.max_rise);
    EXPECT_EQ(body->get_placer_lookahead_fallbacks(), 2u);
}

TEST(DaxDemQueries, PlacerQueriesCheckTheGridAndAnswerEverywhere)
{
    DEM_QUERY_DESIGN design;
    DEM_QUERY_BODY* body = design.body();
    body->set_options(design.options_with_delay_function());
    const int nx = body->get_nx();
    const int ny = body->get_ny();
    DAX_DEM_DELAY out;
    // Column nx is the first one outside the grid: nx is 16 here, as the logged text shows, and
    // the last legal column is 15. The atom's column is wrong while the pin's is legal, so the
    // check has to cover both locations.
    EXPECT_EQ(internal_error_of([&] {
                  body->get_ic_delay_for_placer(&out, nullptr, 1, 1, 1, nx, 1, 0, 2, 2, 2, 2, 0, 0, false);
              }),
              "src_atom_x >= 0 && src_atom_x < m_nx");
    EXPECT_EQ(design.fixture->count("DEM: src_atom_x=16 which is out of 0-nx range (0-16). Don't call "
                                    "get_ic_delay_for_placer with an out-of-range location."),
              1u);
    struct CASE {
        // The order is source pin x and y, source atom x and y, destination pin x and y,
        // destination atom x and y. Each row has a single bad value, ny or -1, so the condition
        // that fires is known beforehand.
        int values[8];
        const char* condition;
    };
    for (const CASE& c : {CASE{{1, 1, 1, 1, 2, 2, 2, ny}, "dst_atom_y >= 0 && dst_atom_y < m_ny"},
                          CASE{{1, 1, 1, 1, -1, 2, 2, 2}, "dst_x >= 0 && dst_x < m_nx"},
                          CASE{{1, ny, 1, 1, 2, 2, 2, 2}, "src_y >= 0 && src_y < m_ny"}}) {
        const int* v = c.values;
        EXPECT_EQ(internal_error_of([&] {
                      body->get_ic_delay_for_placer(&out, nullptr, 1, v[0], v[1], v[2], v[3], 0, v[4], v[5], v[6],
                                                    v[7], 0, 0, false);
                  }),
                  c.condition);
    }

    // Random legal places: every connection answers, finite, minima not
    // above maxima, pipelined or not.
    std::mt19937 random(7);
    // The fixed seed gives the same places in each run, so a failure can be repeated by its i. The
    // remainders by 3 and 5 are independent: over 15 rounds each connection is pipelined once,
    // which makes 20 pipelined queries per connection in 300 rounds.
    for (int i = 0; i < 300; ++i) {
        const int iconn = i % 3;
        // Pins and atoms share one place and stay within 0 to nx - 1 and 0 to ny - 1, so none of
        // the grid checks above can fire. Both ends may fall on the same tile, which has to be
        // answered as well.
        const int sx = static_cast<int>(random() % nx);
        const int sy = static_cast<int>(random() % ny);
        const int dx = static_cast<int>(random() % nx);
        const int dy = static_cast<int>(random() % ny);
        const int pipe = i % 5 == 0 ? 2 : 0;
        ASSERT_TRUE(
            body->get_ic_delay_for_placer(&out, nullptr, iconn, sx, sy, sx, sy, 0, dx, dy, dx, dy, 1, pipe, false));
        ASSERT_TRUE(std::isfinite(out.max_rise) && std::isfinite(out.max_fall)) << i;
        ASSERT_LE(out.min_rise, out.max_rise) << i;
        ASSERT_LE(out.min_fall, out.max_fall) << i;
    }
}

TEST(DaxDemKorvel, GapCrossingsAndDetours)
{
    DEM_QUERY_DESIGN design;
    design.body();
    DEM_QUERY_BODY_KZ kz(design.fixture->cmp, 0);
    // Each cell is filled with its own index in picoseconds, so the delay that comes back names
    // the cell it was taken from: 24 ps means cell 24.
    for (int k : {22, 23, 24}) kz.cached_delay(k) = dem_query_ps(k, k, k, k);
    DAX_DEM_CONNECTION_DATA d;
    d.src_x = 7;
    d.dst_x = 9;
    // The two steps lie between 16 and 17 and between 30 and 31: a distance of 16 takes cell 22,
    // 17 and 30 take cell 23, and 31 takes cell 24. The default body behaves differently and still
    // takes cell 22 at 38.
    for (const auto& [dx, index] : {std::pair{31, 24}, std::pair{30, 23}, std::pair{16, 22}, std::pair{17, 23}}) {
        d.dx = dx;
        DAX_DEM_DELAY out;
        ASSERT_TRUE(kz.get_gap_crossing_delay(&out, &d, 0));
        EXPECT_NEAR(out.max_rise, index * 1e-12f, 1e-16f) << dx;
    }

    // Gap rectangles: a bottom one up to row 5, a top one from row 10.
    const int ny = kz.get_ny();
    MOLP_FLOORPLAN_INFO* floorplan = dem_query_floorplan();
    struct CASE {
        MOLP_GAP_RECT rect;
        int src_y;
        int dst_y;
        int detour;
    };
    // The detour counts the rows to the first free row and back. Around a bottom gap up to row 5
    // that is row 6: (6 - 2) + (6 - 3) = 7. Below a top gap from row 5 it is row 4: (7 - 4) + (8 -
    // 4) = 7. A gap over the full height counts both ways, and one touching neither edge counts 0.
    for (const CASE& c : {CASE{{4, 6, 0, 5}, 2, 3, 7}, CASE{{4, 6, 5, ny - 1}, 7, 8, 7},
                          CASE{{4, 6, 0, ny - 1}, 2, 3, 2 * (ny - 1) - 5 + 2 + 5 + 2}, CASE{{4, 6, 2, 5}, 1, 7, 0}}) {
        // The same slot is overwritten in each round, so one rectangle at a time is in force.
        floorplan->set_gap_rectangle(2, c.rect);
        DAX_DEM_CONNECTION_DATA g;
        g.src_x = 1;
        g.dst_x = 9;
        g.src_y = c.src_y;
        g.dst_y = c.dst_y;
        EXPECT_EQ(kz.get_gap_detour(&g), c.detour) << c.rect.ymin << ".." << c.rect.ymax;
        // Column 5 lies within the gap's columns 4 to 6, so the connection does not pass the gap
        // from one side to the other and needs no detour.
        g.dst_x = 5;
        EXPECT_EQ(kz.get_gap_detour(&g), 0) << "ends inside the columns";
    }
    // Slot 2 is emptied before slot 0 is used, so the result below comes from the rectangle in
    // slot 0 alone.
    floorplan->set_gap_rectangle(2, {}, false);
    // The rectangle and rows of the first case again, now with source and destination columns
    // exchanged; the detour must be the same 7 rows.
    floorplan->set_gap_rectangle(0, {4, 6, 0, 5});
    DAX_DEM_CONNECTION_DATA g;
    g.src_x = 9;
    g.dst_x = 1;
    g.src_y = 2;
    g.dst_y = 3;
    EXPECT_EQ(kz.get_gap_detour(&g), 7) << "right to left";
    floorplan->set_gap_rectangle(0, {}, false);
}

TEST(DaxDemKorvel, DeltaLookaheadAddsTheDetourUnlessThePlacerAsks)
{
    DEM_QUERY_DESIGN design;
    design.body();
    DEM_QUERY_BODY_KZ kz(design.fixture->cmp, 0);
    // The setting has to precede setup_cached_delays(), which is where kz takes it over.
    cfg_set_value("dax_dem_use_local_lookahead", "off");
    kz.setup_cached_delays();
    // Without the lookahead's tables no delta lookup is made.
    EXPECT_FALSE(kz.delta_lookahead_enabled());
    auto owned = std::make_unique<DEM_QUERY_LOOKAHEAD>();
    DEM_QUERY_LOOKAHEAD* lookahead = owned.get();
    kz.replace_lookahead(std::move(owned));
    kz.set_delta_lookahead_enabled(true);
    MOLP_FLOORPLAN_INFO* floorplan = dem_query_floorplan();
    // For rows 2 and 3 this rectangle gives the detour of 7 rows worked out in the test before,
    // the number that is expected as the lookup row below.
    floorplan->set_gap_rectangle(2, {4, 6, 0, 5});
    DAX_DEM_CONNECTION_DATA d;
    d.src_x = 1;
    d.dst_x = 9;
    d.src_y = 2;
    d.dst_y = 3;
    d.have_locations = true;
    DAX_DEM_DELAY out;
    bool crossing_ok = false;
    // The error is raised for a record without locations even though the lookahead exists, so
    // callers must fill in the locations before they ask.
    EXPECT_EQ(internal_error_of([&] {
                  DAX_DEM_CONNECTION_DATA none;
                  kz.get_delta_lookahead_delay(&out, &none, &crossing_ok);
              }),
              "data->have_locations");

    // A local answer below 0.1 s wins and allows no crossing costs.
    lookahead->local_set = true;
    lookahead->local = dem_query_ps(1, 1, 2, 2);
    ASSERT_TRUE(kz.get_delta_lookahead_delay(&out, &d, &crossing_ok));
    EXPECT_EQ(out, lookahead->local);
    EXPECT_FALSE(crossing_ok);

    // Else the delta answer, plus a lookup of the detour rows (7).
    lookahead->local_set = false;
    lookahead->delta_set = true;
    lookahead->delta = dem_query_ps(10, 10, 20, 20);
    // Two lookups are added up: one for the connection itself and one for the detour. The
    // lookahead gives the same 10, 10, 20, 20 ps to both, which makes 20, 20, 40, 40. last_y2
    // shows the later one, with 7 rows.
    ASSERT_TRUE(kz.get_delta_lookahead_delay(&out, &d, &crossing_ok));
    EXPECT_TRUE(crossing_ok);
    EXPECT_EQ(lookahead->last_y2, 7);
    dem_query_expect_near(out, dem_query_ps(20, 20, 40, 40), "with detour");
    d.placer_query = true;
    // Reset so that the 3 expected below, the destination row, must come from the next query and
    // not from an earlier one.
    lookahead->last_y2 = -1;
    ASSERT_TRUE(kz.get_delta_lookahead_delay(&out, &d, &crossing_ok));
    EXPECT_EQ(lookahead->last_y2, 3) << "the placer's own lookup only";
    EXPECT_EQ(out, lookahead->delta);
    floorplan->set_gap_rectangle(2, {}, false);
}

TEST(DaxDemQueries, RoutedHopsGiveTheirDelays)
{
    // The debug set-up writes its delay-cache echo into the working folder.
    snapshot_test::TEMP_DIR folder;
    // Drops the model that an earlier test may have left, so that get_instance() below builds one
    // for this compile. The debug settings have to be made before that call too.
    DAX_DEM::reset_for_test();
    DAX_FIXTURE f("KVS10", true);
    f.set("dax_dem_debug", "on");
    f.set("dax_dem_debug_iconn", "-2");
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(f.chip->get_atom_netlist(),
                                               DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
    // The tree is created from the network's source terminal. After that the hop of a's connection
    // to b can be found as a leaf, with the root as its parent.
    netlist->get_re_hop_manager()->create_re_tree(f.a->get_preferred_oterm(), networks);
    ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    const int leaf = hops->get_re_hop_for_iterm(f.a_to_b);
    ASSERT_NE(leaf, -1);
    const int root = hops->get_parent(leaf);
    ASSERT_NE(root, -1);
    DAX_DEM_BODY* body = dynamic_cast<DAX_DEM_BODY*>(DAX_DEM::get_instance(f.cmp, 0));
    ASSERT_NE(body, nullptr);

    // The hop delays of the body's corner: (max rise, max fall, min rise,
    // min fall).
    int corner = netlist->get_corner_manager()->get_internal_corner(
        ROZ_TIMING_MODEL(DAT_SLOW_MODEL, YUST_UTILITY::get_current_device()->get_part_name()));
    // A negative number means that the netlist has no corner for this model. The current corner is
    // used instead, raised to 0 if that is negative too, so the index is usable for
    // get_re_hop_delays().
    if (corner < 0) corner = std::max(0, netlist->get_corner_manager()->get_current_internal_corner());
    ROZ_RE_HOP_DELAYS& delays = netlist->get_re_hop_delays(corner);
    // Hop values are in the order max rise, max fall, min rise, min fall. The four numbers of each
    // hop differ, so a swap of edges or of minima and maxima changes the expected sums.
    delays.set_partial_sum(root, {1, {100e-12f, 90e-12f, 60e-12f, 50e-12f}});
    delays.set_partial_sum_unateness(root, ROZ_UNATENESS_NEGATIVE);
    delays.set_partial_sum(leaf, {1, {20e-12f, 10e-12f, 8e-12f, 4e-12f}});
    delays.set_partial_sum_unateness(leaf, ROZ_UNATENESS_POSITIVE);

    auto lines = [&](const std::string& line) {
        return static_cast<std::size_t>(std::count(f.capture.debug_lines.begin(), f.capture.debug_lines.end(), line));
    };
    DAX_DEM_DELAY out;
    // Through the negative root, the leaf's falling delay adds to the root's rise and the other
    // way round: min rise 4 + 60 = 64, min fall 8 + 50 = 58, max rise 10 + 100 = 110, max fall 20
    // + 90 = 110 ps.
    ASSERT_TRUE(body->get_re_delay(&out, leaf, f.a_to_b, nullptr));
    EXPECT_EQ(lines("DAX: DEM: get_re_delay: Found prev hop_id=" + std::to_string(root) +
                                                  ", this=" + std::to_string(leaf) + ", next=-1"),
              1u);
    EXPECT_EQ(lines("DAX: Existing fully routed delay:"), 1u);
    // From the leaf up; the negative root crosses the leaf's rise and fall
    // before its own delays are added.
    dem_query_expect_near(out, dem_query_ps(4 + 60, 8 + 50, 10 + 100, 20 + 90), "routed");

    // Asked at the root, the walk has no hop before it and finds the leaf after it, the mirror
    // image of the first query.
    ASSERT_TRUE(body->get_re_delay(&out, root, f.a_to_b, nullptr));
    EXPECT_EQ(lines("DAX: DEM: get_re_delay: Found prev hop_id=-1, this=" +
                                                  std::to_string(root) + ", next=" + std::to_string(leaf)),
              1u);

    // Special delays of a spine tap: a routing element in a spine region is
    // the tap of network `tap` for that region.
    const MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    const MOLP_FLOORPLAN_INFO* floorplan = die->get_floorplan_info();
    const MOLP_ROUTE_ELEMENT* tap_re = nullptr;
    MOLP_GID tap_gid = MOLP_ILLEGAL_GID;
    // Takes the first wire of this element kind that exists and lies inside a spine region. The
    // region is needed as the key under which the tap is registered, and the wire's own
    // coordinates are reused in the delay queries.
    for (MOLP_GID gid : die->get_route_info()->gids(static_cast<MOLP_ELEMENT>(273))) {
        const MOLP_ROUTE_ELEMENT* re = die->get_route_info()->get_route_element(gid);
        if (re != nullptr && floorplan->get_spine_clock_region(re->get_x(), re->get_y()) >= 0) {
            tap_re = re;
            tap_gid = gid;
            break;
        }
    }
    ASSERT_NE(tap_re, nullptr);
    roz_test::route(*f.chip->get_blc_re_network(), f.c->get_preferred_oterm(), tap_gid, {});
    // A second manager is needed because c's route was added after networks had been built.
    const ROZ_RE_NETWORK_ATOM_MANAGER more(f.chip->get_atom_netlist(), DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(),
                                           false, false);
    const int tap = hops->create_re_tree(f.c->get_preferred_oterm(), more);
    ASSERT_NE(tap, -1);
    // The arguments are the network, the region and the hop that serves as tap. Here one number
    // stands for both network and hop; the clock input test below uses two different ones.
    body->set_spine_tap(tap, floorplan->get_spine_clock_region(tap_re->get_x(), tap_re->get_y()), tap);
    EXPECT_TRUE(body->get_element_delay(&out, 3, tap, tap_re->get_x(), tap_re->get_y(), -1, -1));
    dem_query_expect_near(out, dem_query_ps(105, 105, 125, 125), "spine tap, same row");
    EXPECT_TRUE(body->get_element_delay(&out, 4, tap, tap_re->get_x(), tap_re->get_y(), -1, -1));
    dem_query_expect_near(out, dem_query_ps(40, 40, 45, 45), "spine tap, same column");
    // The same place with a network that has no tap: the query returns false, so the tap is found
    // by network as well as by region.
    EXPECT_FALSE(body->get_element_delay(&out, 3, tap + 1000, tap_re->get_x(), tap_re->get_y(), -1, -1));

    // A hop the model itself stands for adds no routed delay.
    hops->set_dem_re(leaf, true);
    ASSERT_TRUE(body->get_ic_delay(&out, f.a_to_b, nullptr, -1));
    EXPECT_EQ(lines("DAX:    RE is a DEM_RE, not adding any pre-routed delays"), 1u);
    // Drops the model while the fixture and its compile still exist. body points into the dropped
    // model and must not be used after this.
    DAX_DEM::reset_for_test();
}

TEST(DaxDemCallback, RoutingAnnotatorsOverTheRunningCompile)
{
    DAX_RE_DELAY_ESTIMATOR_CALLBACK& callback = DAX_RE_DELAY_ESTIMATOR_CALLBACK::get();
    EXPECT_EQ(GOU_DAX_CALLBACK_INTERFACE::get_callback(), &callback);
    DAX_FIXTURE f("KVS10", true);
    dax_test::RECORD record;
    // Installed before the first annotator is created, so that the flags and models of both
    // creations end up in record.
    dax_test::INSTALLED passes(record);
    ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
    // Taken before the first annotator, since creating one may bring a bundle into being. The load
    // count and the state expected after release() both depend on it.
    const bool had_bundle = WAPL_BUNDLE_SINGLETON::get_bundle() != nullptr;
    DAX_ROUTING_ANNOTATOR* first = callback.create_routing_annotator(25, 1, DAT_FAST_MODEL, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(callback.has_test_utils());
    DAX_ROUTING_ANNOTATOR* second = callback.create_routing_annotator(25, 1, DAT_SLOW_MODEL, 0);
    ASSERT_NE(second, nullptr);
    // Both over the compile's facade, with the estimator and one model each;
    // the device is loaded at most once.
    ASSERT_EQ(record.routing_flags.size(), 2u);
    EXPECT_TRUE(record.routing_flags[0].m_use_re_delay_estimator);
    EXPECT_FALSE(record.routing_flags[0].m_dem);
    // Index 1 is the second creation; it must hold its own slow model and nothing of the fast
    // model asked for before.
    ASSERT_EQ(record.routing_models[1].size(), 1u);
    EXPECT_EQ(record.routing_models[1][0].get_id(), DAT_SLOW_MODEL);
    EXPECT_EQ(record.routing_models[1][0].get_part(), "KVS10");
    EXPECT_EQ(f.count("Attempting to LOAD the wapl device for KVS10"), had_bundle ? 0u : 1u);
    EXPECT_EQ(f.count("DAX_RE_DELAY_ESTIMATOR_CALLBACK Initializing for " +
                      ROZ_TIMING_MODEL(DAT_FAST_MODEL, "KVS10").get_debug_string()),
              1u);
    EXPECT_NE(WAPL_BUNDLE_SINGLETON::get_bundle(), nullptr);
    EXPECT_EQ(zof_get_fake_fitter_environment(), f.cmp) << "no environment of its own";
    callback.delete_routing_annotator(first);
    callback.delete_routing_annotator(second);
    // Deleting a null annotator is allowed and does nothing the checks below could notice, whereas
    // the queries raise an error on null.
    callback.delete_routing_annotator(nullptr);
    // Comes after the annotators are deleted. It drops the shared set-up that the first creation
    // made, which is why has_test_utils() turns false.
    callback.release();
    EXPECT_FALSE(callback.has_test_utils());
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle() != nullptr, had_bundle) << "its own bundle goes";
    EXPECT_EQ(zof_get_fake_fitter_environment(), f.cmp) << "the compile's environment stays";
}

TEST(DaxDemCallback, EstimatorQueriesAreAnsweredByTheAnnotatorsFirstCorner)
{
    DAX_RE_DELAY_ESTIMATOR_CALLBACK& callback = DAX_RE_DELAY_ESTIMATOR_CALLBACK::get();
    DAX_FIXTURE f("KVS10", true);
    ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
    // The library's own routing annotator, with the estimator built.
    DAX_ROUTING_ANNOTATOR* made = callback.create_routing_annotator(25, 1, DAT_SLOW_MODEL, 0);
    ASSERT_NE(made, nullptr);
    // The cast gives access to the annotator's tree for the first corner. The answers of the
    // callback are compared with direct calls on that tree and on its model, so the test needs no
    // delay numbers of its own.
    auto* routing = dynamic_cast<DAX_RE_ROUTING_ANNOTATOR*>(made);
    ASSERT_NE(routing, nullptr);
    const DAX_RE_TREE_ANNOTATOR& tree = routing->get_tree_annotator(0);
    const auto* model = dynamic_cast<const DAX_RE_DELAY_ESTIMATOR_MODEL*>(tree.get_re_delay_estimator());
    ASSERT_NE(model, nullptr);
    ASSERT_GT(callback.get_num_wire_classes(made), 0);
    EXPECT_EQ(callback.get_num_wire_classes(made), model->get_num_wire_classes());

    // A wire with fan-outs, its class and the class's records.
    const MOLP_ROUTE_INFO* route = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
    unsigned wire = 0xFFFFFFFFu;
    int wc = -1;
    // Looks for a wire that satisfies both sides: its class must have fan-outs in the model, and
    // the wire itself must have one in the routing data. The class queries below use fan-out 0 and
    // the wire query uses get_fanout(0), so either one missing would leave them without a subject.
    for (MOLP_GID gid : route->gids(static_cast<MOLP_ELEMENT>(271))) {
        const int c = callback.get_wire_class(made, gid, 0xFFFFFFFFu);
        if (c >= 0 && model->get_num_fanouts(c) > 0 && route->get_route_element(gid)->get_fanout_size() > 0) {
            wire = gid;
            wc = c;
            break;
        }
    }
    ASSERT_GE(wc, 0);
    EXPECT_EQ(wc, model->get_wire_class(wire, 0xFFFFFFFFu));
    // An illegal wire number is answered with -1, not with an error.
    EXPECT_EQ(callback.get_wire_class(made, 0xFFFFFFFFu, 0xFFFFFFFFu), -1);
    DEV_ELEMENT_ENUM element{};
    int driver_model = 0;
    int fanouts = 0;
    int gids = 0;
    // The last four arguments are outputs by reference. fanouts is used again below, for an index
    // past the end and for the size of a list.
    callback.get_wire_class_details(made, wc, element, driver_model, fanouts, gids);
    EXPECT_EQ(static_cast<int>(element), model->get_dev_elem(wc));
    EXPECT_EQ(driver_model, model->get_driver_model(wc));
    EXPECT_EQ(fanouts, model->get_num_fanouts(wc));
    EXPECT_EQ(gids, model->get_num_gids(wc));
    EXPECT_GE(gids, 1);
    EXPECT_EQ(callback.get_load_model(made, wc, 0), model->get_load_model(wc, 0));
    // Five past the number of fan-outs is certainly out of range; the answer is -1, while a bad
    // class number in the details query raises an error.
    EXPECT_EQ(callback.get_load_model(made, wc, fanouts + 5), -1);

    // Delays: the tree annotator's, as hop records in (max rise, max fall,
    // min rise, min fall) order.
    auto expect_hop = [](const ROZ_RE_HOP& hop, const DAX_RE_DELAYS& d, const char* what) {
        EXPECT_EQ(hop.m_value, roz_get_unateness_from_krb_unateness(d.get_unateness())) << what;
        EXPECT_EQ(hop.m_delays[0], d.m_max_rise) << what;
        EXPECT_EQ(hop.m_delays[1], d.m_max_fall) << what;
        EXPECT_EQ(hop.m_delays[2], d.m_min_rise) << what;
        EXPECT_EQ(hop.m_delays[3], d.m_min_fall) << what;
    };
    const unsigned next = route->get_route_element(wire)->get_fanout(0);
    ROZ_RE_HOP wire_hop;
    ROZ_RE_HOP driver_hop;
    callback.get_gid_to_gid_delay(made, wire_hop, driver_hop, wire, next, 0xFFFFFFFFu);
    DAX_RE_DELAYS w;
    DAX_RE_DELAYS d;
    tree.get_gid_to_gid_delay(w, d, wire, next, 0xFFFFFFFFu);
    expect_hop(wire_hop, w, "gid to gid, wire");
    expect_hop(driver_hop, d, "gid to gid, driver");
    // The range from 0 to 1 ns makes sure the agreement checked above is not one between two zero
    // delays.
    EXPECT_GT(wire_hop.m_delays[0], 0.0f);
    EXPECT_LT(wire_hop.m_delays[0], 1e-9f);

    callback.get_wire_class_fanout_delay(made, wire_hop, driver_hop, wc, 0, -1);
    // Fresh records, so that the direct call starts without values of the last query. The hop
    // records are deliberately compared after reuse: the callback has to overwrite them
    // completely.
    w = d = DAX_RE_DELAYS();
    tree.get_wire_class_fanout_delay(w, d, wc, 0, -1);
    expect_hop(wire_hop, w, "class fan-out, wire");
    expect_hop(driver_hop, d, "class fan-out, driver");

    ROZ_RE_HOP avg;
    callback.get_avg_driver_delay(made, avg, wc);
    d = DAX_RE_DELAYS();
    tree.get_avg_driver_delay(d, wc);
    expect_hop(avg, d, "average driver");

    ROZ_RE_HOP increase;
    // At most two default-made entries, and fewer if the class has fewer fan-outs, so the list
    // never claims more loads than the class knows.
    const std::vector<DAX_FANOUT_INFO> others(static_cast<std::size_t>(std::min(fanouts, 2)));
    callback.get_fanout_delay_increase(made, increase, others, wc, 0);
    d = DAX_RE_DELAYS();
    tree.get_fanout_delay_increase(d, others, wc, 0);
    expect_hop(increase, d, "fan-out increase");

    std::vector<int> classes;
    std::vector<int> expected;
    callback.get_wire_class_fanout_classes(made, wc, classes, -1);
    tree.get_wire_class_fanout_classes(wc, expected, -1);
    EXPECT_EQ(classes, expected);

    // Classes outside the estimator and annotators it did not make.
    EXPECT_EQ(dax_internal_error_of([&] { callback.get_wire_class_details(made, -1, element, driver_model, fanouts, gids); }),
              "wc >= 0 && wc < get_num_wire_classes()");
    EXPECT_EQ(dax_internal_error_of([&] {
                  callback.get_wire_class_details(made, callback.get_num_wire_classes(made), element, driver_model,
                                                  fanouts, gids);
              }),
              "wc >= 0 && wc < get_num_wire_classes()");
    EXPECT_EQ(dax_internal_error_of([&] { callback.get_avg_driver_delay(made, avg, -1); }),
              "wc != DAX_ILLEGAL_WIRE_CLASS");
    EXPECT_EQ(dax_internal_error_of([&] { callback.get_num_wire_classes(nullptr); }), "annotator");
    callback.delete_routing_annotator(made);
    callback.release();
}

TEST(DaxDemKorvel, CachedDelaysOfThePart)
{
    for (bool dspf_cout_cin : {false, true}) {
        DEM_FIXTURE f("KVS10");
        cfg_set_value("dax_dem_debug", "on");
        // Both settings are made after the fixture and before f.body(), which builds the model
        // that reads them. The fixture is new in each round, so the log counts start afresh.
        cfg_set_value("dax_dem_enable_dspf_cout_cin", dspf_cout_cin ? "on" : "off");
        DAX_DEM_BODY* body = f.body();
        ASSERT_NE(dynamic_cast<DAX_DEM_BODY_KZ*>(body), nullptr);
        EXPECT_EQ(f.count("DEM: KZ setup_cached_delays()"), 1u);
        // KVS10's parasitic data: an average over every element of a code;
        // the spine taps' record is their arc into the row clocks, and the
        // row clocks' fan-outs (the switch boxes) have no record.
        EXPECT_EQ(f.count("DEM: Average DSPF delay SPINE = 62,60,96,94 (16 delays)"), 1u);
        EXPECT_EQ(f.count("DEM: Average DSPF delay SCLK = 0,0,0,0 (64 delays)"), 1u);
        EXPECT_EQ(f.count("DEM: Average DSPF delay GCLK = 95,93,148,145 (4 delays)"), 1u);
        // Each LAB's carry-out into the next LAB's carry-in, from the
        // chain's delay table.
        EXPECT_EQ(f.count("DEM: LAB COUT->CIN:  13,14,19,21 (32 delays) (using this for LABs and MLABs) "), 1u);
        // The averages are logged in both rounds, but this line appears just when the option is
        // on, so the option decides about the use of the value and not about its calculation.
        EXPECT_EQ(f.count("COUT to CIN = 13,14,19,21 (LABs and MLABs) "), dspf_cout_cin ? 1u : 0u);
        EXPECT_EQ(f.count("DEM: 25 percentile Gap crossing = 0,0,0,0  (index 0)"), 1u);
        DAX_DEM_DELAY d[DAX_DEM_NUM_CACHED_DELAYS];
        // Each index from 0 up to the number of cells must be answered, including cells that hold
        // nothing but zeros on this part.
        for (int k = 0; k < DAX_DEM_NUM_CACHED_DELAYS; ++k) ASSERT_TRUE(body->get_cached_delay(&d[k], k));
        EXPECT_EQ(d[0], DAX_DEM_DELAY{}) << "no global clock delay of its own";
        EXPECT_GT(d[6].max_rise, 0.0f) << "row clocks are set";
        // MAC and RAM row clocks add the GLOBAL_LOCAL_SEL element to the LAB's.
        float local_sel = 0;
        DAX_DEM_PATH path;
        // A path of a single element without a location; its average delay is the amount by which
        // cell 7 has to exceed cell 6.
        path.append(static_cast<std::int16_t>(911), -1, -1);
        ASSERT_TRUE(body->get_avg_path_delay(&local_sel, path));
        EXPECT_NEAR(d[7].average() - d[6].average(), local_sel, 1e-15f);
        // MAC and RAM row clocks are built from the same parts, so the two cells must match
        // exactly and the check above holds for both.
        EXPECT_EQ(d[7], d[8]);
        EXPECT_EQ(d[30], DAX_DEM_DELAY{}) << "no gap crossings on KVS10";
        EXPECT_EQ(d[31], DAX_DEM_DELAY{});
    }
}

TEST(DaxDemQueries, ClockInputsWithoutRoutingTakeTheirSpineTap)
{
    snapshot_test::TEMP_DIR folder;
    DAX_DEM::reset_for_test();
    DAX_FIXTURE f("KVS10", true);
    f.set("dax_dem_debug", "on");
    // The model loads the die's routing data.
    DAX_DEM_BODY* body = dynamic_cast<DAX_DEM_BODY*>(DAX_DEM::get_instance(f.cmp, 0));
    ASSERT_NE(body, nullptr);
    // c drives d's clock; c's tree is a routing element with a placeholder
    // hop (no routing yet) reaching d.
    KRB_ATOM_NODE* d = roz_test::add_lcell(*f.chip->get_atom_netlist(), "d");
    KRB_ATOM_ITERM* c_to_d = roz_test::connect(f.c, d, 0);
    // Makes the connection a global one, so that it counts as a clock connection for the model.
    c_to_d->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_GLOBAL);
    const MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    const MOLP_GID wire = *die->get_route_info()->gids(static_cast<MOLP_ELEMENT>(273)).begin();
    // The route pairs an illegal wire number with the terminal; that is what gives d a hop in c's
    // tree without a real wire behind it.
    roz_test::route(*f.chip->get_blc_re_network(), f.c->get_preferred_oterm(), wire, {{0xFFFFFFFFu, c_to_d}});
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
    // Inserted before any hop delays are stored: the delay table with index 0, used below, belongs
    // to this corner.
    netlist->get_corner_manager()->insert_corner(f.model(DAT_SLOW_MODEL), netlist);
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(f.chip->get_atom_netlist(),
                                               DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
    ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    const int clock_root = hops->create_re_tree(f.c->get_preferred_oterm(), networks);
    hops->create_re_tree(f.a->get_preferred_oterm(), networks);
    const int placeholder = hops->get_re_hop_for_iterm(c_to_d);
    // Any hop with a known delay can serve as tap, so the leaf of a's tree is borrowed. It lies in
    // another tree than the placeholder, so a change of parent is unmistakable.
    const int tap = hops->get_re_hop_for_iterm(f.a_to_b);
    ASSERT_NE(clock_root, -1);
    ASSERT_EQ(hops->get_re_hop_parent_for_unplaced_iterm(c_to_d), clock_root);
    netlist->get_re_hop_delays(0).set_partial_sum(tap, {1, {30e-12f, 20e-12f, 10e-12f, 5e-12f}});

    // d's clock input has its interconnect edge in the timing netlist.
    const ROZ_EDGE* clock_edge =
        netlist->create_edge(netlist->create_node("c_out"), netlist->create_node("d_clk"), c_to_d);
    ASSERT_NE(clock_edge, nullptr);

    // The cache holds this one connection, so it has number 0, the number passed to
    // associate_iterm_with_re_hop() below.
    body->enable_netlist_cache({c_to_d}, true, nullptr);
    const MOLP_FLOORPLAN_INFO* floorplan = die->get_floorplan_info();
    int x = 0;
    int y = 0;
    // Searches row 0 from the left. The column advances just when the current one has no region,
    // so the loop stops on the first tile with one, or with x equal to nx, which the check after
    // it catches.
    while (floorplan->get_spine_clock_region(x, y) < 0 && ++x < body->get_nx()) {
    }
    ASSERT_LT(x, body->get_nx());
    // Network and hop differ here: the network is known by the root of c's tree, and the tap is
    // the borrowed hop.
    body->set_spine_tap(clock_root, floorplan->get_spine_clock_region(x, y), tap);

    // Without precise clock-tree delays nothing moves.
    body->associate_iterm_with_re_hop(0, x, y);
    // The call above was made with the option off: the hop still hangs below its old root and the
    // edge has no hop yet.
    EXPECT_EQ(hops->get_parent(placeholder), clock_root);
    EXPECT_EQ(hops->get_re_hop_for_edge(clock_edge), -1);

    DAX_DEM::OPTIONS options = body->get_options();
    options.use_precise_clock_tree_delay = true;
    body->set_options(options);
    body->associate_iterm_with_re_hop(0, x, y);
    // The placeholder keeps its number and changes its parent. The terminal and the timing edge
    // then both lead to it, and its sum becomes the 30 ps max rise of the tap, so it adds nothing
    // of its own.
    EXPECT_EQ(hops->get_parent(placeholder), tap);
    EXPECT_EQ(hops->get_re_hop_for_iterm(c_to_d), placeholder);
    EXPECT_EQ(hops->get_re_hop_for_edge(clock_edge), placeholder) << "the edge is timed by the moved hop";
    EXPECT_EQ(netlist->get_re_hop_delays(0).get_partial_sum(placeholder).m_delays[0], 30e-12f);
    EXPECT_EQ(f.count("DAX_DEM: Associated iterm at (" + std::to_string(x) + "," + std::to_string(y) +
                      "), clk_atom_id=" + std::to_string(f.c->get_id()) + ", with re_hop_id " + std::to_string(tap)),
              1u);
    // Column nx is one past the grid and raises the error; the coordinates are checked before any
    // hop is moved.
    EXPECT_EQ(internal_error_of([&] { body->associate_iterm_with_re_hop(0, body->get_nx(), 0); }), "x>=0 && x<m_nx");

    // The echo file lists each network's taps by spine clock region.
    body->write_cached_delay_echo();
    const std::string echo = snapshot_test::TEMP_DIR::read(folder.file("dax_dem_delay_cache_0.echo"));
    const std::string region = std::to_string(floorplan->get_spine_clock_region(x, y));
    EXPECT_NE(echo.find("Global Clock Atom " + std::to_string(f.c->get_id()) +
                        "\n   Spine Clock Region: ROZ_RE_HOP_ID\n"),
              std::string::npos);
    char line[64];
    // Builds the expected line with the same padding as the echo file, where the region is
    // right-aligned to four characters. The hop printed behind it is the tap, not the network's
    // root.
    std::snprintf(line, sizeof(line), "                 %4s: %d\n", region.c_str(), tap);
    EXPECT_NE(echo.find(line), std::string::npos) << echo;
    // Has to run before the reset, which drops the model that body points to.
    body->disable_netlist_cache();
    DAX_DEM::reset_for_test();
}
