/*
 * Checks how simulation results are cached: a pin and a set-up give a netlist key, a miss
 * simulates and stores, and the caller receives a copy of its own. The base fixture makes the
 * device, pins and manager body, and the tests compare the cache's counters with the number of
 * simulations its interface has run. Counters and entries belong to the cache of the current body,
 * so they add up within a test. A test that changes a cfg switch destroys the body, sets the
 * switch and calls make_world, in that order, because make_world overwrites the body pointer
 * without freeing it. Later tests cover growth, threads, hash collisions, persistence and the IBIS
 * flow.
 */
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl_werbo/werbo_netlist.h"
#include "zeb_simulation_flow_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {
using RESULTS = std::unique_ptr<ZEB_SIMULATION_RESULTS>;
const auto RISE_DELAY = ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN;
// Serves as the sign of a finalized copy: the fixture interface's mark is expected in it for AIOT
// results, and the IBIS test expects it to be absent.
const auto WIRE_ADDER = ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE;

// Expected counters are written as {default hits, default misses, user hits, user misses}; {2, 1,
// 0, 1} means two hits and one miss on the default board and one miss on a user board.
bool same(const ZEB_SIMULATION_CACHE::COUNTERS& a, const ZEB_SIMULATION_CACHE::COUNTERS& b)
{
    return a.default_hits == b.default_hits && a.default_misses == b.default_misses && a.user_hits == b.user_hits &&
           a.user_misses == b.user_misses;
}
} // namespace

class ZebCacheTest : public ZebFlowTest {
protected:
    // Gives the AIOT cache with its table exposed, or null when the body holds another kind of
    // cache.
    ZEB_WAVSIM_SIMULATION_CACHE* transient() const { return dynamic_cast<ZEB_WAVSIM_SIMULATION_CACHE*>(cache()); }
    RESULTS request(const ZEB_SIMULATION_SETUP& setup, const PAK_PIN* p)
    {
        // The caller owns what the cache returns, so wrapping it at once keeps a request whose
        // result is dropped from leaking.
        return RESULTS(cache()->get_simulation_results(&setup, p));
    }
    // True selects the default board, so requests with this set-up are counted on the default
    // side; tests pass false for a user board.
    const ZEB_SIMULATION_SETUP aiot = ZEB_FACTORY::get_aiot_setup(true);
};

TEST_F(ZebCacheTest, MissThenHitHandsOutFinalizedCopies)
{
    ASSERT_NE(transient(), nullptr);
    ZEB_TEST_PIN* p = pin("dq1");
    RESULTS first = request(aiot, p);
    EXPECT_FALSE(first->is_cached());
    EXPECT_EQ(first->get_double_data(WIRE_ADDER), ZEB_FIXTURE_SIMULATION_INTERFACE::WIRE_DELAY_MARK);
    EXPECT_TRUE(same(cache()->get_counters(), {0, 1, 0, 0}));
    // The rise flag, serialization and key flags do not change the key.
    ZEB_SIMULATION_SETUP variant = aiot;
    variant.is_rise(false);
    variant.enable_netlist_serialization(true);
    variant.is_for_netlist_key(true);
    for (const ZEB_SIMULATION_SETUP& setup : {aiot, variant}) {
        RESULTS again = request(setup, p);
        EXPECT_TRUE(again->is_cached());
        EXPECT_EQ(again->get_double_data(RISE_DELAY), first->get_double_data(RISE_DELAY));
        EXPECT_EQ(again->get_double_data(WIRE_ADDER), ZEB_FIXTURE_SIMULATION_INTERFACE::WIRE_DELAY_MARK);
    }
    EXPECT_TRUE(same(cache()->get_counters(), {2, 1, 0, 0}));
    // One miss costs two simulations, and the two hits since then added none.
    EXPECT_EQ(iface()->get_simulation_count(), 2u);
    EXPECT_EQ(cache()->get_number_of_cached_results(), 1u);
    // A user board is another key, counted on the user side.
    RESULTS user = request(ZEB_FACTORY::get_aiot_setup(false), p);
    EXPECT_TRUE(same(cache()->get_counters(), {2, 1, 0, 1}));
    // Freeing the first copy must not touch the stored entry, so the request after it is still a
    // hit.
    first.reset();
    EXPECT_TRUE(request(aiot, p)->is_cached());
}

// Each eye period is its own entry: asking for one period never hands out
// another period's eye, whatever was asked before.
TEST_F(ZebCacheTest, EyeDiagramsOfTwoPeriodsDoNotShareAnEntry)
{
    iface()->end_time = 0.5e-9;
    const double periods[] = {10e-9, 1e-9};
    std::unordered_map<double, double> width;
    for (double period : periods) {
        const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_eye_diagram_setup(period);
        // Simulates directly, past the cache, to learn the right eye width for each period before
        // any cached request is made.
        RESULTS alone(iface()->simulate(&setup, pin("eye_reference")));
        width[period] = alone->get_double_data(ZEB_DOUBLE_DATA_EYE_WIDTH_AT_FPGA_PIN);
    }
    // The widths must lie on different sides of 1 ns. Were they equal, the checks below would pass
    // even if both periods shared an entry.
    ASSERT_LT(width[1e-9], 1e-9);
    ASSERT_GT(width[10e-9], 1e-9);
    // Each period goes first once, and each order ends by repeating its first period, so an entry
    // overwritten by the one in between would show up.
    const std::vector<std::vector<double>> orders = {{10e-9, 1e-9, 10e-9}, {1e-9, 10e-9, 1e-9}};
    for (const std::vector<double>& order : orders) {
        ZEB_TEST_PIN* p = pin(order[0] > 5e-9 ? "eye_long_first" : "eye_short_first");
        for (double period : order) {
            RESULTS results = request(ZEB_FACTORY::get_eye_diagram_setup(period), p);
            EXPECT_EQ(results->get_double_data(ZEB_DOUBLE_DATA_EYE_WIDTH_AT_FPGA_PIN), width[period]) << period;
        }
    }
}

// Saving waveforms always simulates; what is stored stays, what is new is
// added, and the copy is of the stored entry, flagged as not cached.
TEST_F(ZebCacheTest, SavingWaveformsBypassesTheLookup)
{
    ZEB_TEST_PIN* p = pin("dq2");
    RESULTS first = request(aiot, p);
    // Plants a value no simulation gave, straight into the stored entry. Finding 42.0 in the next
    // copy proves that stored data won over the fresh simulation.
    transient()->get_results_hash().for_each([](std::uint32_t, const ZEB_CACHED_RESULTS_ENTRY& entry) {
        entry.second->set_double_data(RISE_DELAY, 42.0);
    });
    ZEB_SIMULATION_SETUP saving = aiot;
    saving.save_waveforms(true);
    RESULTS second = request(saving, p);
    EXPECT_FALSE(second->is_cached());
    EXPECT_EQ(second->get_double_data(RISE_DELAY), 42.0);
    EXPECT_TRUE(second->has_waveform_data(ZEB_WAVEFORM_DATA_RISE));
    EXPECT_TRUE(second->has_waveform_data(ZEB_WAVEFORM_DATA_FALL));
    // The saving request counts as a second miss although its key was already stored.
    EXPECT_TRUE(same(cache()->get_counters(), {0, 2, 0, 0}));
    EXPECT_EQ(cache()->get_number_of_cached_results(), 1u);
    // A plain request now finds the waveforms too, since they were added to the stored entry and
    // not just to the copy handed out.
    EXPECT_TRUE(request(aiot, p)->has_waveform_data(ZEB_WAVEFORM_DATA_RISE));
}

TEST_F(ZebCacheTest, CacheSwitchedOffStillStoresTheFirstResults)
{
    // The old body goes first and the new one is made after the switch is off, so the cache under
    // test is set up with the switch already in place.
    ZEB_FACTORY::destroy(body);
    cfg_set_off("zeb_use_simulation_cache");
    make_world();
    ZEB_TEST_PIN* p = pin("dq3");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(request(aiot, p)->is_cached());
    EXPECT_TRUE(same(cache()->get_counters(), {0, 3, 0, 0}));
    // Three requests at two simulations each make six, yet the entry stored by the first one
    // remains the only one.
    EXPECT_EQ(iface()->get_simulation_count(), 6u);
    EXPECT_EQ(cache()->get_number_of_cached_results(), 1u);
}

TEST_F(ZebCacheTest, StoredResultsOnly)
{
    ZEB_TEST_PIN* p = pin("dq4");
    // This lookup neither simulates nor counts: with nothing stored it returns null and leaves the
    // four counters at zero.
    EXPECT_EQ(cache()->get_cached_results(&aiot, p), nullptr);
    EXPECT_TRUE(same(cache()->get_counters(), {0, 0, 0, 0}));
    request(aiot, p);
    RESULTS stored(cache()->get_cached_results(&aiot, p));
    ASSERT_NE(stored, nullptr);
    // Unlike a hit through get_simulation_results, a copy obtained this way is not flagged as
    // cached, though it is finalized in the same way.
    EXPECT_FALSE(stored->is_cached());
    EXPECT_EQ(stored->get_double_data(WIRE_ADDER), ZEB_FIXTURE_SIMULATION_INTERFACE::WIRE_DELAY_MARK);
    EXPECT_TRUE(same(cache()->get_counters(), {0, 1, 0, 0}));
    EXPECT_EQ(zeb_internal_error_of([&] { cache()->get_cached_results(&aiot, nullptr); }), "pin_config != NULL");
}

TEST_F(ZebCacheTest, AddingResults)
{
    const WERBO_SERIALIZED_WAVSIM_NETLIST key(" r pin gnd 50");
    // A cache takes results of its own flow alone and answers false to the other kind. Null can be
    // passed here because the call is refused.
    EXPECT_FALSE(cache()->add_ibis_results(key, nullptr));
    // On success the cache takes over the new object, so the test does not free it.
    EXPECT_TRUE(cache()->add_aiot_results(key, new ZEB_SIMULATION_RESULTS_BODY()));
    // A refused duplicate stays with the caller, which is why it is held by a unique_ptr and lent
    // through get().
    auto duplicate = std::make_unique<ZEB_SIMULATION_RESULTS_BODY>();
    EXPECT_EQ(zeb_internal_error_of([&] { cache()->add_aiot_results(key, duplicate.get()); }),
              "Adding results that already exist");
    EXPECT_EQ(cache()->get_number_of_cached_results(), 1u);

    // The mirror case: the IBIS cache refuses AIOT results and accepts waveform results under the
    // same key.
    ZEB_WAVSIM_IBIS_SIMULATION_CACHE ibis(body, DEV_DEVICE_INVALID);
    EXPECT_FALSE(ibis.add_aiot_results(key, nullptr));
    EXPECT_TRUE(ibis.add_ibis_results(key, new ZEB_SIMULATION_RESULTS_WAVEFORM()));
    EXPECT_EQ(ibis.get_number_of_cached_results(), 1u);
}

// The table grows past its 61 buckets and keeps every entry findable.
TEST_F(ZebCacheTest, TableGrowth)
{
    EXPECT_EQ(transient()->get_results_hash().bucket_count(), 61u);
    std::vector<WERBO_SERIALIZED_WAVSIM_NETLIST> keys;
    for (int i = 0; i < 200; ++i) {
        // Distinct values of i give distinct key strings, so none of the 200 additions is a
        // duplicate. The index is stored as data to tell the entries apart later.
        keys.emplace_back(" c" + std::to_string(i * 7919));
        auto* results = new ZEB_SIMULATION_RESULTS_BODY();
        results->set_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY, i);
        cache()->add_aiot_results(keys.back(), results);
    }
    const ZEB_RESULTS_HASH& table = transient()->get_results_hash();
    // 200 / 4 is 50 and 5 * 50 - 1 is 249, so at least 250 buckets are required after 200
    // additions.
    EXPECT_GT(table.bucket_count(), 5u * (200 / 4) - 1);
    EXPECT_EQ(table.size(), 200u);
    for (int i = 199; i >= 0; --i) {
        // The lookup takes the key along with its hash, since entries with equal hashes can only
        // be told apart by the key.
        const ZEB_CACHED_RESULTS_ENTRY* entry = table.find(keys[i].get_hash(), keys[i]);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->second->get_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY), i);
    }
    unsigned visited = 0;
    table.for_each([&](std::uint32_t, const ZEB_CACHED_RESULTS_ENTRY&) { ++visited; });
    EXPECT_EQ(visited, 200u);
}

// Threads that miss one key all simulate; one entry is kept and every
// thread gets a copy of it.
TEST_F(ZebCacheTest, ThreadsMissingOneKey)
{
    ZEB_TEST_PIN* p = pin("dq5");
    constexpr int THREADS = 4;
    // Sized before the threads start, so each one writes its own slot and the vector never
    // reallocates under them.
    std::vector<RESULTS> results(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            results[t] = request(aiot, p);
            // Simulation data is held per thread, so it has to be released by the thread itself
            // before it ends.
            zeb_end_test_thread();
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(cache()->get_number_of_cached_results(), 1u);
    const ZEB_SIMULATION_CACHE::COUNTERS c = cache()->get_counters();
    // How many threads miss depends on timing, so only the sums are fixed: four misses mean eight
    // simulations, one miss and three hits mean two.
    EXPECT_EQ(c.default_hits + c.default_misses, unsigned(THREADS));
    EXPECT_EQ(iface()->get_simulation_count(), 2 * c.default_misses);
    for (const RESULTS& r : results) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->get_double_data(RISE_DELAY), results[0]->get_double_data(RISE_DELAY));
    }
}

// Two keys with one hash are both stored and each is served as its own.
TEST_F(ZebCacheTest, HashCollisionServesBothKeys)
{
    ZEB_TEST_PIN* a = pin("a");
    ZEB_TEST_PIN* b = pin("b");
    // Sets the two flags for building a key, so that the prefix is the text the cache will hash
    // for pin a.
    ZEB_SIMULATION_SETUP key_setup = aiot;
    key_setup.enable_netlist_serialization(true);
    key_setup.is_for_netlist_key(true);
    // Taken before key_suffix is set, otherwise it would already contain a suffix. The search uses
    // pin a's text for both pins, so the collision relies on pin b giving the same text apart from
    // its suffix.
    const std::string prefix =
        std::unique_ptr<WERBO_WAVSIM_NETLIST>(iface()->build_netlist_key(&key_setup, a))->get_netlist_string();
    // Two suffixes whose keys share a hash (birthday search).
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string first, second;
    // With 32-bit hashes a repeat is likely after some tens of thousands of suffixes, far fewer
    // than the range of i.
    for (std::uint32_t i = 0; second.empty(); ++i) {
        const std::string suffix = " x" + std::to_string(i);
        const std::uint32_t hash = WERBO_SERIALIZED_WAVSIM_NETLIST(prefix + suffix).get_hash();
        auto [it, fresh] = seen.emplace(hash, suffix);
        // A failed emplace leaves the earlier suffix in place, so IT holds the first of the pair
        // and SUFFIX the second; filling SECOND ends the loop.
        if (!fresh) first = it->second, second = suffix;
    }
    iface()->key_suffix = {{"a", first}, {"b", second}};
    MSG_CAPTURE capture;
    EXPECT_FALSE(request(aiot, a)->is_cached());
    // Pin b finds an entry under its hash, but the keys differ, so this must be a miss and not pin
    // a's results.
    EXPECT_FALSE(request(aiot, b)->is_cached());
    EXPECT_TRUE(capture.has_debug("There was a hash collision on 0x"));
    EXPECT_TRUE(capture.has_debug("Pin: b"));
    EXPECT_EQ(cache()->get_number_of_cached_results(), 2u);
    EXPECT_TRUE(request(aiot, a)->is_cached());
    EXPECT_TRUE(request(aiot, b)->is_cached());
    EXPECT_TRUE(same(cache()->get_counters(), {2, 2, 0, 0}));
}

TEST_F(ZebCacheTest, StatisticsWhenDestroyed)
{
    {
        // A cache that has served no request prints no statistics when it is destroyed.
        MSG_CAPTURE capture;
        ZEB_FACTORY::destroy(body);
        // Cleared so that TearDown does not destroy the same body again if the test ends early.
        body = nullptr;
        EXPECT_FALSE(capture.has_debug("cache stats"));
        make_world();
    }
    // Four requests follow: a miss and two hits on the default board, then a miss on a user board.
    // The shares are taken of all four, so two hits give 50% and each miss 25%.
    ZEB_TEST_PIN* p = pin("dq6");
    request(aiot, p);
    request(aiot, p);
    request(aiot, p);
    request(ZEB_FACTORY::get_aiot_setup(false), p);
    MSG_CAPTURE capture;
    ZEB_FACTORY::destroy(body);
    body = nullptr;
    EXPECT_TRUE(capture.has_debug("General default/user cache stats for this run:"));
    EXPECT_TRUE(capture.has_debug("\tDefault Cache Hits:         2 (50.00%)\t"));
    EXPECT_TRUE(capture.has_debug("\tUser Board Cache Hits:      0 (0.00%)\t"));
    EXPECT_TRUE(capture.has_debug("\tDefault Cache Misses:       1 (25.00%)\t"));
    EXPECT_TRUE(capture.has_debug("\tUser Board Cache Misses:    1 (25.00%)\t"));
    EXPECT_TRUE(capture.has_debug("4 simulations performed in "));
    make_world();
}

// Revision-A caches report device 435; persistence keeps the entries of
// either flow with their own kind of results.
TEST_F(ZebCacheTest, RevisionAAndPersistence)
{
    // The device passed in, 12 here, is ignored by this class.
    EXPECT_EQ(ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE(body, static_cast<DEV_DEVICE_ENUM>(12)).get_device(), 435);
    ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE reva;
    EXPECT_EQ(reva.get_device(), 435);
    auto* waveform = new ZEB_SIMULATION_RESULTS_WAVEFORM();
    // Ownership passes upwards: the set goes to the results and the results go to the cache, so
    // the test frees neither. WAVEFORM can still be read at the end because REVA is alive.
    auto* set = new WERBO_WAVSIM_WAVEFORM_SET();
    set->add_waveform_to_set({0.0f, 1.0f}, {0.5f, 0.7f}, "i(Vpin)");
    waveform->set_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLUP, set);
    const WERBO_SERIALIZED_WAVSIM_NETLIST key(" v pin gnd 1");
    reva.add_ibis_results(key, waveform);
    std::unique_ptr<ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE> read(zeb_round_trip(&reva));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->get_device(), 435);
    // The link to the manager body is not restored by the round trip, so a cache just read has
    // none.
    EXPECT_EQ(read->get_manager_body(), nullptr);
    const ZEB_CACHED_RESULTS_ENTRY* entry = read->get_results_hash().find(key.get_hash(), key);
    ASSERT_NE(entry, nullptr);
    // The entry must come back as waveform results and not as the general kind; the dumps then
    // compare the contents.
    ASSERT_NE(dynamic_cast<const ZEB_SIMULATION_RESULTS_WAVEFORM*>(entry->second), nullptr);
    EXPECT_EQ(zeb_dump_of(*entry->second), zeb_dump_of(*waveform));
}

TEST_F(ZebCacheTest, VerboseLinesNameTheRequest)
{
    ZEB_FACTORY::destroy(body);
    cfg_set_on("zeb_verbose_debug_msgs");
    make_world();
    ZEB_TEST_PIN* p = pin("dq7");
    MSG_CAPTURE capture;
    request(aiot, p);
    // The suffix after the pin name tells the request apart: baseline for the default board, user
    // for a user board and cached for a lookup among stored results.
    EXPECT_TRUE(capture.has_debug("Hash key for dq7_baseline is: 0x"));
    EXPECT_TRUE(capture.has_debug("Hash string for dq7_baseline is:  "));
    EXPECT_TRUE(capture.has_debug("AIOT Cache miss!"));
    EXPECT_FALSE(capture.has_debug("AIOT Cache Hit!"));
    request(ZEB_FACTORY::get_aiot_setup(false), p);
    EXPECT_TRUE(capture.has_debug("Hash key for dq7_user is: 0x"));
    request(aiot, p);
    EXPECT_TRUE(capture.has_debug("AIOT Cache Hit!"));
    // Made for its log line alone; the copy belongs to the caller and is deleted at once.
    delete cache()->get_cached_results(&aiot, p);
    EXPECT_TRUE(capture.has_debug("Hash key for dq7_cached is: 0x"));
}

// The IBIS flow stores waveform sets, serves saving set-ups from the cache
// and hands out copies that share the stored sets, unfinalized.
TEST_F(ZebCacheTest, IbisCacheSharesItsWaveformSets)
{
    ZEB_FACTORY::destroy(body);
    make_world(true);
    ASSERT_NE(dynamic_cast<ZEB_WAVSIM_IBIS_SIMULATION_CACHE*>(cache()), nullptr);
    ZEB_TEST_PIN* p = pin("dq8");
    ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_output_ibis_setup();
    // In the AIOT flow this flag forces a new simulation; here the second request must still be a
    // hit.
    setup.save_waveforms(true);
    RESULTS first = request(setup, p);
    RESULTS second = request(setup, p);
    ASSERT_NE(dynamic_cast<ZEB_SIMULATION_RESULTS_WAVEFORM*>(second.get()), nullptr);
    EXPECT_FALSE(first->is_cached());
    EXPECT_TRUE(second->is_cached());
    // Rules out null first, as two missing sets would also compare equal in the next check.
    EXPECT_NE(second->get_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLUP), nullptr);
    EXPECT_EQ(second->get_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLUP),
              first->get_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLUP));
    EXPECT_FALSE(second->has_double_data(WIRE_ADDER));
    EXPECT_TRUE(same(cache()->get_counters(), {0, 0, 1, 1})); // no board: the user side
}
