// The power a manager reports for a pin: the characterised draw of its
// configuration from the micro-tnode DAG, weighted, plus for outputs what
// the user's board draws beyond the default board.
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"
#include "zeb_simulation_flow_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace {

using RESULTS = std::unique_ptr<ZEB_SIMULATION_RESULTS>;
using PATH = ZEB_MICRO_TNODES_DAG::PATH;
using D = ZEB_DOUBLE_DATA_ENUM;

// The pre-emphasis test reaches its leaves only if this value selects the node
// ZEB_MICRO_TNODES_SSTL_12, so it has to agree with the device library's enumeration.
constexpr auto SSTL_12 = static_cast<DEV_IO_STANDARD_ENUM>(31);
// Has to agree with the enumeration in the same way: the input test expects it to select the node
// named PARALLEL_48_OHM_WITH_CALIBRATION.
constexpr auto PARALLEL_48_OHM_CAL = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(42);

// The twelve entries a configuration's leaves add to, in the order of the
// leaves written by add_leaves.
const D ENTRIES[] = {ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ZERO,       ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ONE,
                     ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ZERO,      ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ONE,
                     ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ZERO,   ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ONE,
                     ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ZERO,     ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ONE,
                     ZEB_DOUBLE_DATA_VCC_ENERGY_PER_TRANSITION,   ZEB_DOUBLE_DATA_VCCN_ENERGY_PER_TRANSITION,
                     ZEB_DOUBLE_DATA_THERMAL_ENERGY_PER_TRANSITION, ZEB_DOUBLE_DATA_VCCPD_ENERGY_PER_TRANSITION};

} // namespace

// Gives the manager body a DAG that a test fills itself. A test writes a configuration's leaves
// with add_leaves, sets up a pin that matches their path, asks the body for power and compares the
// result with the leaf values. Each configuration has its own base, from 100 to 600, and each leaf
// its own offset, so a wrong number shows which configuration or entry was read by mistake.
class ZebManagerPowerTest : public ZebFlowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that iface() is ready for the draws set below.
        ZebFlowTest::SetUp();
        // A global pointer to a member of this fixture; TearDown has to clear it before the DAG
        // goes away with the fixture.
        zeb_fixture_micro_tnodes_dag = &dag;
        // The Korvel tile's data of this device sit under C.
        cell = {ZEB_MICRO_TNODES_AIOT, ZEB_MICRO_TNODES_IO_48_LVDS_TILE, ZEB_MICRO_TNODES_POWER, ZEB_MICRO_TNODES_C};
        // What the two boards draw in simulation. Energies per transition:
        // VCCN user (10 + 6 - 1 - 2) / 2 = 6.5, default (4 + 2 - 0.5 - 0.5) / 2 = 2.5;
        // thermal 7 and 2; VCCPD 1.5 and 1.
        iface()->power_draw[false] = {
            {ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE, 1.0},   {ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL, 1.0},
            {ZEB_DOUBLE_DATA_VCCN_TOTAL_ENERGY_RISE, 10},   {ZEB_DOUBLE_DATA_VCCN_TOTAL_ENERGY_FALL, 6},
            {ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ONE, 1},     {ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ZERO, 2},
            {ZEB_DOUBLE_DATA_THERMAL_TOTAL_ENERGY_RISE, 8}, {ZEB_DOUBLE_DATA_THERMAL_TOTAL_ENERGY_FALL, 8},
            {ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ONE, 1},  {ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ZERO, 1},
            {ZEB_DOUBLE_DATA_VCCPD_TOTAL_ENERGY_RISE, 3},   {ZEB_DOUBLE_DATA_VCCPD_TOTAL_ENERGY_FALL, 1},
            {ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ONE, 0.5},  {ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ZERO, 0.5}};
        // Index true is the default board, false the user's. Thermal and VCCPD static draws are
        // left out here and count as 0 in the expected differences, so thermal static is 1 - 0 =
        // 1. Both simulation times are 1.0, which makes the energy of a static draw equal to its
        // power.
        iface()->power_draw[true] = {
            {ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE, 1.0},   {ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL, 1.0},
            {ZEB_DOUBLE_DATA_VCCN_TOTAL_ENERGY_RISE, 4},    {ZEB_DOUBLE_DATA_VCCN_TOTAL_ENERGY_FALL, 2},
            {ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ONE, 0.5},   {ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ZERO, 0.5},
            {ZEB_DOUBLE_DATA_THERMAL_TOTAL_ENERGY_RISE, 2}, {ZEB_DOUBLE_DATA_THERMAL_TOTAL_ENERGY_FALL, 2},
            {ZEB_DOUBLE_DATA_VCCPD_TOTAL_ENERGY_RISE, 1},   {ZEB_DOUBLE_DATA_VCCPD_TOTAL_ENERGY_FALL, 1}};
    }
    // A pin placed on the device pad of that name, whose standards it reads.
    ZEB_TEST_PIN* placed_pin(const std::string& name, const char* pad_name)
    {
        ZEB_TEST_PIN* p = pin(name);
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        device->get_die_info(); // pads learn their global ids from the die
        const DEV_PAD* pad = device->get_pad_info()->get_pad_by_name(pad_name);
        // A fatal assertion cannot be used in a function that returns a value, so the next line
        // guards against null itself; the pin is then returned without a place.
        EXPECT_NE(pad, nullptr) << pad_name;
        if (pad != nullptr) p->set_location_index(static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)));
        return p;
    }
    void TearDown() override
    {
        // Cleared before the base fixture is torn down, while the DAG still exists.
        zeb_fixture_micro_tnodes_dag = nullptr;
        ZebFlowTest::TearDown();
    }

    // The leaves of one configuration below CELL + TAIL: BASE + i for the
    // i-th entry of ENTRIES.
    void add_leaves(const PATH& tail, float base)
    {
        // The order must match ENTRIES position by position, since the index alone ties a leaf to
        // its entry. The VCCR leaves, at 6, 7 and 11, feed the VCCPD entries.
        const std::vector<PATH> leaves = {
            {ZEB_MICRO_TNODES_STATIC, ZEB_MICRO_TNODES_VCC, ZEB_MICRO_TNODES_ZERO},
            {ZEB_MICRO_TNODES_STATIC, ZEB_MICRO_TNODES_VCC, ZEB_MICRO_TNODES_ONE},
            {ZEB_MICRO_TNODES_STATIC, ZEB_MICRO_TNODES_VCCN, ZEB_MICRO_TNODES_ZERO},
            {ZEB_MICRO_TNODES_STATIC, ZEB_MICRO_TNODES_VCCN, ZEB_MICRO_TNODES_ONE},
            {ZEB_MICRO_TNODES_STATIC, ZEB_MICRO_TNODES_THERM, ZEB_MICRO_TNODES_ZERO},
            {ZEB_MICRO_TNODES_STATIC, ZEB_MICRO_TNODES_THERM, ZEB_MICRO_TNODES_ONE},
            {ZEB_MICRO_TNODES_STATIC, ZEB_MICRO_TNODES_VCCR, ZEB_MICRO_TNODES_ZERO},
            {ZEB_MICRO_TNODES_STATIC, ZEB_MICRO_TNODES_VCCR, ZEB_MICRO_TNODES_ONE},
            {ZEB_MICRO_TNODES_DYNAMIC, ZEB_MICRO_TNODES_VCC},
            {ZEB_MICRO_TNODES_DYNAMIC, ZEB_MICRO_TNODES_VCCN},
            {ZEB_MICRO_TNODES_DYNAMIC, ZEB_MICRO_TNODES_THERM},
            {ZEB_MICRO_TNODES_DYNAMIC, ZEB_MICRO_TNODES_VCCR}};
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            // Starts from a copy, so CELL remains the common prefix for later calls. With base 100
            // the dynamic VCCN leaf, at index 9, gets 109.
            PATH path = cell;
            path.insert(path.end(), tail.begin(), tail.end());
            path.insert(path.end(), leaves[i].begin(), leaves[i].end());
            // A failure here leaves only this helper; the calling test goes on with the leaves
            // added so far.
            ASSERT_TRUE(dag.add_node(path, base + static_cast<float>(i)));
        }
    }

    // Every entry of ENTRIES in RESULTS.
    static std::vector<double> entries(const ZEB_SIMULATION_RESULTS* results)
    {
        // Keeps the order of ENTRIES, so element i belongs to leaf i. A missing entry is reported
        // by name before its value is read.
        std::vector<double> out;
        for (D key : ENTRIES) {
            EXPECT_TRUE(results->has_double_data(key)) << zeb_get_debug_string(key);
            out.push_back(results->get_double_data(key));
        }
        return out;
    }

    ZEB_MICRO_TNODES_DAG dag;
    PATH cell;
};

namespace {

TEST_F(ZebManagerPowerTest, AnOutputDrawsItsCharacterisedPowerPlusItsBoardsExtra)
{
    // The path runs through direction, I/O standard, current strength and slew rate; the pin below
    // is set to the fast slew rate to end at F.
    const PATH output = {ZEB_MICRO_TNODES_OUTPUT, ZEB_MICRO_TNODES_LVCMOS_1_8V, ZEB_MICRO_TNODES_16MA,
                         ZEB_MICRO_TNODES_F};
    add_leaves(output, 100);
    // What the user's board draws beyond the default one, per entry: the
    // static draw's difference and the energies per transition's (VCCN
    // 6.5 - 2.5, thermal 7 - 2, VCCPD 1.5 - 1); VCC is never simulated.
    const double board[] = {0, 0, 1.5, 0.5, 1, 1, 0.5, 0.5, 0, 4, 5, 0.5};
    struct CASE {
        const char* what;
        bool differential;
        float output_weight;
        bool weighted;
        double leaf_factor; // of the DAG's leaves
    };
    // The board's extra is scaled by the output weight, the leaves by the leaf factor. For the
    // VCCN energy, weighted by 0.5, this is 4 * 0.5 + 109 * 0.5 = 56.5. The pseudo-differential
    // pin counts each leaf twice, so its factor is 2 * 0.5 = 1, but the board's extra is not
    // doubled: 2 + 109 = 111.
    const CASE cases[] = {
        {"single-ended, unweighted", false, 1.0f, false, 1.0},
        {"single-ended, weighted by 0.5", false, 0.5f, true, 0.5},
        {"pseudo-differential: every leaf twice", true, 0.5f, true, 1.0},
    };
    for (const CASE& c : cases) {
        ZEB_TEST_PIN* p = placed_pin("out", "IO_2A_4");
        p->set_slew_rate(PAK_SLEW_CONTROL_FAST);
        p->differential = c.differential;
        // The input weight of 0.25 must have no effect on an output, and the expected values leave
        // it out. The last argument, false, asks for the user's board.
        RESULTS r(c.weighted ? body->get_weighted_power_results(p, c.output_weight, 0.25f, false)
                             : body->get_power_results(p, false));
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_TRUE(r->get_simulation_success()) << c.what;
        const std::vector<double> got = entries(r.get());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(got[i], board[i] * c.output_weight + (100.0 + i) * c.leaf_factor)
                << c.what << ": " << zeb_get_debug_string(ENTRIES[i]);
    }
    // A true-differential output reads its pre-emphasis and VOD, its leaves
    // once.
    add_leaves({ZEB_MICRO_TNODES_OUTPUT, ZEB_MICRO_TNODES_LVDS, ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP,
                ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_OFF, ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD,
                ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_LOW},
               600);
    ZEB_TEST_PIN* lvds = placed_pin("lvds", "IO_2A_6");
    // Both flags are set: with differential alone, as in the table above, each leaf would be
    // expected twice.
    lvds->differential = lvds->true_differential = true;
    lvds->set_io_standard(DEV_IO_STANDARD_LVDS);
    // This setting and the VOD below name the last nodes of the path just added; with other values
    // the lookup would not end at these leaves.
    lvds->set_preemphasis(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF);
    lvds->set_vod(PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW);
    // Asked for on the default board, so the leaves appear without any extra: 600 for the first
    // entry, 611 for the last.
    RESULTS true_differential(body->get_power_results(lvds, true));
    for (std::size_t i = 0; i < std::size(ENTRIES); ++i)
        EXPECT_DOUBLE_EQ(true_differential->get_double_data(ENTRIES[i]), 600.0 + i) << zeb_get_debug_string(ENTRIES[i]);

    // On the default board both simulations are the same: no extra draw.
    ZEB_TEST_PIN* p = placed_pin("out", "IO_2A_4");
    p->set_slew_rate(PAK_SLEW_CONTROL_FAST);
    RESULTS own(body->get_power_results(p, true));
    for (std::size_t i = 0; i < std::size(ENTRIES); ++i)
        EXPECT_DOUBLE_EQ(own->get_double_data(ENTRIES[i]), 100.0 + i) << zeb_get_debug_string(ENTRIES[i]);
}

TEST_F(ZebManagerPowerTest, AnInputSplitsItsStaticDrawBetweenItsTerminationAndNone)
{
    const PATH input = {ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_LVCMOS_1_8V};
    PATH own = input, none = input;
    // The node is looked up by its name and stands for the pin's own termination; OFF on the next
    // line stands for none.
    own.push_back(zeb_get_zeb_micro_tnodes_enum_by_string("PARALLEL_48_OHM_WITH_CALIBRATION"));
    none.push_back(ZEB_MICRO_TNODES_OFF);
    add_leaves(own, 200);
    add_leaves(none, 300);
    ZEB_TEST_PIN* p = pin("in");
    // The direction decides that the input nodes are read and that the input weight, not the
    // output weight, applies.
    p->set_io_direction(PAK_IO_DIRECTION_INPUT);
    p->set_input_oct_impedance(PARALLEL_48_OHM_CAL);
    // Taken before the first request, so that the comparison at the end covers all the cases.
    const unsigned simulations = iface()->get_simulation_count();
    struct CASE {
        const char* what;
        bool weighted;
        float input_weight;
        double own_share, none_share;
    };
    // The own termination gets the input weight and OFF the rest: weighted by 0.25, the first
    // entry is 200 * 0.25 + 300 * 0.75 = 275. The same shares apply to all twelve entries, the
    // energies per transition included. The output weight of 0.5 passed below must not matter.
    const CASE cases[] = {
        {"unweighted: its own termination", false, 0.0f, 1.0, 0.0},
        {"weighted by 0.25", true, 0.25f, 0.25, 0.75},
        {"weighted by 1: nothing of the other", true, 1.0f, 1.0, 0.0},
    };
    for (const CASE& c : cases) {
        RESULTS r(c.weighted ? body->get_weighted_power_results(p, 0.5f, c.input_weight, false)
                             : body->get_power_results(p, false));
        ASSERT_NE(r, nullptr) << c.what;
        const std::vector<double> got = entries(r.get());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(got[i], (200.0 + i) * c.own_share + (300.0 + i) * c.none_share)
                << c.what << ": " << zeb_get_debug_string(ENTRIES[i]);
    }
    EXPECT_EQ(iface()->get_simulation_count(), simulations) << "an input is never simulated";

}

TEST_F(ZebManagerPowerTest, KorvelReadsSingleEndedPreEmphasisOnlyWhenWeightedOrFast)
{
    const PATH mf = {ZEB_MICRO_TNODES_OUTPUT, ZEB_MICRO_TNODES_SSTL_12, ZEB_MICRO_TNODES_16MA,
                     ZEB_MICRO_TNODES_MF};
    // Extends the slew rate's path, so one configuration has leaves both at the slew rate's node
    // and further down under the pre-emphasis settings.
    PATH preemphasis = mf;
    // PRE_OFF is read as PRE_0.
    preemphasis.insert(preemphasis.end(), {ZEB_MICRO_TNODES_A_IOB_PREEMPHASIS_STRENGTH, ZEB_MICRO_TNODES_PRE_0,
                                           ZEB_MICRO_TNODES_A_IOB_PREEMPHASIS_DURATION, ZEB_MICRO_TNODES_DUR_1});
    // Bases 400 and 500 tell from a single entry which of the two nodes was read.
    add_leaves(mf, 400);
    add_leaves(preemphasis, 500);
    ZEB_TEST_PIN* p = placed_pin("sstl", "IO_3A_4");
    p->set_io_standard(SSTL_12);
    p->set_slew_rate(PAK_SLEW_CONTROL_MEDIUM_FAST);
    p->set_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_PRE_OFF);
    p->set_preemphasis_duration(PAK_PREEMPHASIS_DURATION_DUR_1);
    // Weights of 1 and the default board keep the leaf value unscaled and without extra, so the
    // two calls can differ only in the node they read.
    RESULTS weighted(body->get_weighted_power_results(p, 1.0f, 1.0f, true));
    RESULTS unweighted(body->get_power_results(p, true));
    EXPECT_DOUBLE_EQ(weighted->get_double_data(ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ZERO), 500.0);
    EXPECT_DOUBLE_EQ(unweighted->get_double_data(ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ZERO), 400.0);

    // Without pre-emphasis both read the slew rate's node.
    p->set_preemphasis_duration(PAK_PREEMPHASIS_DURATION_INVALID);
    // The weighted call, which read 500 above, now gets 400. The strength is still set, so a
    // missing duration alone is enough to leave pre-emphasis out.
    RESULTS plain(body->get_weighted_power_results(p, 1.0f, 1.0f, true));
    EXPECT_DOUBLE_EQ(plain->get_double_data(ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ZERO), 400.0);
}

TEST_F(ZebManagerPowerTest, PowerNeedsTheCharacterisedData)
{
    // Takes away the DAG that SetUp installed, so the request finds no characterised data.
    zeb_fixture_micro_tnodes_dag = nullptr;
    EXPECT_EQ(zeb_internal_error_of([&] { RESULTS(body->get_power_results(pin("out"), true)); }), "dag != NULL");
    // A body made without arguments refuses with another error although the DAG is still missing,
    // so this check comes before the DAG is looked for.
    ZEB_MANAGER_BODY shared;
    EXPECT_EQ(zeb_internal_error_of([&] { RESULTS(shared.get_power_results(pin("out"), true)); }), "Unsupported");
}

} // namespace
