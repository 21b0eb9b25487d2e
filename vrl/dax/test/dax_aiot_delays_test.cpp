// Delays of I/O buffers from I/O simulation results.
#include "vrl/dax/dax_aiot_delays.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_simulation_results.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// One above the smallest 32-bit integer, the same bits as 0x80000001. A slot that holds it has no
// delay, so it must not enter a sum.
constexpr std::int32_t DAX_AIOT_T_X = -2147483647;

// Collects the eight values get_delays writes for one port, in the order RR, RF, FR, FF and then
// the same four again. The second half is compared as well, so a change to one half only makes a
// test fail.
std::vector<std::int32_t> dax_aiot_t_delays(const DAX_AIOT_DELAYS& d, std::uint32_t port)
{
    std::int32_t out[8];
    d.get_delays(out, port, "");
    return {out, out + 8};
}

} // namespace

TEST(DaxAiotDelays, OutputAdjustmentCodes)
{
    struct CASE {
        std::int32_t value, code, adjusted;
    };
    // The sum is tested against 39 before anything is subtracted: -10 + 45 is 35, so the last
    // value comes back as it went in.
    const CASE cases[] = {
        {10, 45, 16},  // v + b - 39
        {10, 39, 10},  // the neutral code
        {10, 0, 10},   // no code
        {-10, 45, -10} // v + b below 39
    };
    for (const CASE& c : cases)
        EXPECT_EQ(DAX_IO_OBUF_AIOT_DELAYS::adjust(c.value, c.code), c.adjusted) << c.value << " " << c.code;
}

TEST(DaxAiotDelays, OutputMeasurementsByEndpointAndEnableOrder)
{
    // Measurement i holds (i + 1) * 10 ps, plus 0.4 ps that rounding drops.
    ZEB_SIMULATION_RESULTS_BODY data;
    for (int i = 0; i < 12; ++i)
        data.set_double_data(static_cast<ZEB_DOUBLE_DATA_ENUM>(i), ((i + 1) * 10 + 0.4) * 1e-12);
    const ZEB_SIMULATION_RESULTS_BODY enable = data;

    DAX_IO_OBUF_AIOT_DELAYS pin(39, true);
    pin.set_from_results(data, &enable, 0);
    // Data: rise from measurement 0, fall from 1; enable E1..E4 from 4-7.
    EXPECT_EQ(dax_aiot_t_delays(pin, DB_DATA_IN), (std::vector<std::int32_t>{10, 10, 20, 20, 10, 10, 20, 20}));
    EXPECT_EQ(dax_aiot_t_delays(pin, 22), (std::vector<std::int32_t>{80, 70, 50, 60, 80, 70, 50, 60}))
        << "RR E4, RF E3, FR E1, FF E2";

    DAX_IO_OBUF_AIOT_DELAYS far(45, true);
    // With 513 the data delays come from measurements 2 and 3 and the enables from 8 to 11. Code
    // 45 then adds 45 - 39 = 6 ps, so the rise is 30 + 6 = 36 and E4 is 120 + 6 = 126.
    far.set_from_results(data, &enable, 513);
    EXPECT_EQ(dax_aiot_t_delays(far, DB_DATA_IN), (std::vector<std::int32_t>{36, 36, 46, 46, 36, 36, 46, 46}));
    EXPECT_EQ(dax_aiot_t_delays(far, 22), (std::vector<std::int32_t>{126, 116, 96, 106, 126, 116, 96, 106}));

    // Without the enable in use its delays stay absent; without results all
    // is zero.
    DAX_IO_OBUF_AIOT_DELAYS plain(0, false);
    // The enable results are passed although the object was made without an enable; port 22 must
    // still report the marker and not their values.
    plain.set_from_results(data, &enable, 0);
    EXPECT_EQ(dax_aiot_t_delays(plain, 22), std::vector<std::int32_t>(8, DAX_AIOT_T_X));
    DAX_IO_OBUF_AIOT_DELAYS nothing(0, true);
    nothing.set_zero();
    EXPECT_EQ(dax_aiot_t_delays(nothing, DB_DATA_IN), std::vector<std::int32_t>(8, 0));
    EXPECT_EQ(dax_aiot_t_delays(nothing, 22), std::vector<std::int32_t>(8, 0));
    EXPECT_EQ(nothing.get_size(), sizeof(DAX_IO_OBUF_AIOT_DELAYS));
}

TEST(DaxAiotDelays, InputPinDelaySkippedPinsAndNegativeDelays)
{
    {
        // The braces end this fixture before the MDS20 one below is made. Under KVS10 a skipped
        // pin reports 1000 ps on top of its pin delay, 70 + 1000 = 1070; under MDS20 it reports
        // the bare 70.
        DAX_FIXTURE korvel("KVS10");
        DAX_IO_IBUF_AIOT_DELAYS skipped(true, 70);
        EXPECT_EQ(dax_aiot_t_delays(skipped, 0), std::vector<std::int32_t>(8, 1070));
        DAX_IO_IBUF_AIOT_DELAYS simulated(false, 70);
        ZEB_SIMULATION_RESULTS_BODY results;
        results.set_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY, 200);
        results.set_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY, -15);
        simulated.set_from_results(results);
        // The pin delay is added to each simulated value, 200 + 70 = 270. The fall delay of -15
        // counts as zero, which gives 70 and not 55.
        EXPECT_EQ(dax_aiot_t_delays(simulated, 0), (std::vector<std::int32_t>{270, 270, 70, 70, 270, 270, 70, 70}));
        // A pin that is not skipped needs results first; asking for its delays without them is an
        // internal error that names the missing field.
        DAX_IO_IBUF_AIOT_DELAYS unset(false, 70);
        EXPECT_NE(dax_test_internal_error([&] { dax_aiot_t_delays(unset, 0); }).find("m_input_rise_delay"),
                  std::string::npos);
        DAX_IO_IBUF_AIOT_DELAYS no_pin(true, DAX_AIOT_T_X);
        EXPECT_EQ(dax_test_internal_error([&] { dax_aiot_t_delays(no_pin, 0); }), "m_pin_delay != BIQ_ILLEGAL_DELAY");
    }
    DAX_FIXTURE miradonte("MDS20");
    DAX_IO_IBUF_AIOT_DELAYS skipped(true, 70);
    EXPECT_EQ(dax_aiot_t_delays(skipped, 0), std::vector<std::int32_t>(8, 70));
}

// A simulation result without a number is no delay; others round to ps and
// stay clear of the illegal marker.
TEST(DaxAiotDelays, SimulatedSecondsToPicoseconds)
{
    constexpr std::int32_t illegal = static_cast<std::int32_t>(0x80000001u);
    struct CASE {
        double seconds;
        std::int32_t ps;
    } const cases[] = {{1e-9, 1000},
                       {2.4e-12, 2},
                       {std::numeric_limits<double>::quiet_NaN(), illegal},
                       {-1.0, std::numeric_limits<std::int32_t>::min() + 2},
                       {1.0, std::numeric_limits<std::int32_t>::max()}};
    // One second is 1e12 ps, beyond 32 bits, so both signs saturate. The negative limit is the
    // smallest integer plus 2, because plus 1 is the illegal marker.
    for (const CASE& c : cases) EXPECT_EQ(DAX_AIOT_DELAYS::seconds_to_ps(c.seconds), c.ps) << c.seconds;
}
