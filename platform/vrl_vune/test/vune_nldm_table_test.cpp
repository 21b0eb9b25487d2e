/*
 * Compares interpolated driver tables with direct simulations of the same driver, then checks who
 * builds a table and who shares it. Each test makes new engines from the built-in library, so an
 * engine's own cache starts empty, while the process-wide store of tables can carry over between
 * tests. The checks on building therefore look at whether the engine filled its slot and whether
 * pointers match, not at whether a simulation took place.
 */
#include "vune_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

TEST(VuneNldmTable, MatchesTheDriverAtGridPointsAndCloselyBetween)
{
    auto engine = vune_test_engine();
    for (const char* name : {"buf", "inv"}) {
        short model = engine->get_switch_model_id(name);
        for (const VUNE_TRANSITION transition : {VUNE_TRANSITION_RISING, VUNE_TRANSITION_FALLING}) {
            bool built = false;
            const VUNE_NLDM_TABLE* table = engine->get_cached_driver_model(model, transition, 1.0, built);
            ASSERT_NE(table, nullptr);
            // A new engine has no slot for this model and transition yet, so the call fills one
            // and reports true even if the process-wide store already had the table.
            EXPECT_TRUE(built);
            const VUNE_NLDM_DRIVER_INFO info{engine.get(), model, transition, 1.0, 0};
            const auto& slews = VUNE_NLDM_TABLE::get_slew_axis();
            const auto& loads = VUNE_NLDM_TABLE::get_load_axis();
            // Stopping one short of the end keeps slews[i + 1] valid; f = 0 lands on the grid
            // point and f = 0.5 halfway to the next one in both axes.
            for (std::size_t i = 0; i + 1 < slews.size(); i += 3) {
                for (std::size_t j = 0; j + 1 < loads.size(); j += 3) {
                    for (const double f : {0.0, 0.5}) {
                        const double slew = slews[i] + f * (slews[i + 1] - slews[i]);
                        VUNE_PI_MODEL pi;
                        pi.c_near = loads[j] + f * (loads[j + 1] - loads[j]);
                        VUNE_DELAY_SLEW direct;
                        VUNE_WAVEFORM direct_wave;
                        engine->evaluate_driver_delay(model, 1.0, pi, transition, slew, direct, &direct_wave);
                        VUNE_WAVEFORM table_wave;
                        const VUNE_DELAY_SLEW from_table = table->interpolate(slew, pi, info, table_wave);
                        // At a grid point the stored values need only survive rounding, whereas
                        // halfway the interpolation itself may be off by 2 percent: a direct delay
                        // of 50 ps accepts 49 to 51 ps.
                        const double tolerance = f == 0.0 ? 1e-6 : 0.02;
                        EXPECT_NEAR(from_table.delay, direct.delay, direct.delay * tolerance) << name << i << " " << j << " " << f;
                        EXPECT_NEAR(from_table.slew, direct.slew, direct.slew * tolerance) << name << i << " " << j << " " << f;
                        const bool rising = direct_wave.get_transition() == VUNE_TRANSITION_RISING;
                        EXPECT_EQ(table_wave.get_transition(), direct_wave.get_transition());
                        EXPECT_NEAR(table_wave.interpolate_time(0.5, rising), direct_wave.interpolate_time(0.5, rising),
                                    std::max(direct.delay * tolerance, 1e-3 * direct.slew)) << "recorded waveforms keep the points that matter";
                        // The quantized form moves the nearest point's waveform
                        // to the same half-swing time without stretching it.
                        VUNE_WAVEFORM quantized;
                        const VUNE_DELAY_SLEW q = table->interpolate_quantized(slew, pi, info, quantized);
                        EXPECT_DOUBLE_EQ(q.delay, from_table.delay);
                        EXPECT_NEAR(quantized.interpolate_time(0.5, rising), table_wave.interpolate_time(0.5, rising), 1e-14);
                        // Only on a grid point is the nearest stored waveform also the
                        // interpolated one, so only there must the slews agree; halfway the moved
                        // waveform keeps the slew of its own point.
                        if (f == 0.0) {
                            EXPECT_NEAR(quantized.get_vune_slew(1.0, 0.2, 0.8), table_wave.get_vune_slew(1.0, 0.2, 0.8), 1e-14);
                        }
                    }
                }
            }
            // Beyond the grid the driver is simulated.
            VUNE_PI_MODEL big;
            big.c_near = 5e-12;
            VUNE_DELAY_SLEW direct;
            engine->evaluate_driver_delay(model, 1.0, big, transition, 30e-12, direct, nullptr);
            EXPECT_DOUBLE_EQ(table->interpolate(30e-12, big, info).delay, direct.delay);
        }
    }
}

TEST(VuneNldmTable, ThreadsAskingAtOnceBuildItOnce)
{
    auto engine = vune_test_engine();
    std::atomic<int> built_count{0};
    std::set<const VUNE_NLDM_TABLE*> tables;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            short model = 0;
            bool built = false;
            const VUNE_NLDM_TABLE* table = engine->get_cached_driver_model(model, VUNE_TRANSITION_RISING, 1.0, built);
            built_count += built ? 1 : 0;
            std::lock_guard<std::mutex> lock(mutex);
            tables.insert(table);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(built_count.load(), 1);
    EXPECT_EQ(tables.size(), 1u);
    short model = 0;
    // Starts true so that the check fails unless the call itself writes false.
    bool built = true;
    engine->get_cached_driver_model(model, VUNE_TRANSITION_RISING, 1.0, built);
    EXPECT_FALSE(built);
    engine->clear_cached_driver_models();
    // Clearing dropped the engine's slots, so this call fills a new one and counts as a build,
    // even when the table comes from the process-wide store.
    engine->get_cached_driver_model(model, VUNE_TRANSITION_RISING, 1.0, built);
    EXPECT_TRUE(built) << "cleared tables are built again";
}

TEST(VuneNldmTable, EnginesWithTheSameValuesShareATableAndOthersGetTheirOwn)
{
    // Speed grade 6 scales the drive resistances: the same model name, other values.
    auto first = vune_test_engine();
    auto second = vune_test_engine();
    auto faster = vune_test_engine(6);
    const short buf = first->get_switch_model_id("buf");
    const auto table_of = [buf](VUNE_ENGINE& engine, bool& built) {
        short model = buf;
        return engine.get_cached_driver_model(model, VUNE_TRANSITION_RISING, 1.0, built);
    };
    bool built[3] = {false, false, false};
    const VUNE_NLDM_TABLE* a = table_of(*first, built[0]);
    const VUNE_NLDM_TABLE* b = table_of(*second, built[1]);
    const VUNE_NLDM_TABLE* c = table_of(*faster, built[2]);
    EXPECT_TRUE(built[0] && built[1] && built[2]) << "each engine's first caller counts as building its table";
    // Both engines produce the same key bit for bit, so the second finds the first one's table in
    // the process-wide store and gets the same pointer.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    VUNE_PI_MODEL pi;
    pi.c_near = VUNE_NLDM_TABLE::get_load_axis()[4];
    const double slew = VUNE_NLDM_TABLE::get_slew_axis()[5];
    // Each table must reproduce its own engine's driver; a key that left out the drive resistances
    // would hand one engine the other's delays.
    for (VUNE_ENGINE* engine : {first.get(), faster.get()}) {
        const VUNE_NLDM_TABLE* table = engine == first.get() ? a : c;
        VUNE_DELAY_SLEW direct;
        engine->evaluate_driver_delay(buf, 1.0, pi, VUNE_TRANSITION_RISING, slew, direct, nullptr);
        const VUNE_NLDM_DRIVER_INFO info{engine, buf, VUNE_TRANSITION_RISING, 1.0, 0};
        EXPECT_NEAR(table->interpolate(slew, pi, info).delay, direct.delay, direct.delay * 1e-6);
    }
    // A table stays with the engines that hold it when another is cleared.
    second->clear_cached_driver_models();
    bool again = false;
    // The first engine's slot and the process-wide store still hold the table, so the same pointer
    // comes back, yet this counts as building because the second engine's slot is new.
    EXPECT_EQ(table_of(*second, again), a);
    EXPECT_TRUE(again);
}

} // namespace
