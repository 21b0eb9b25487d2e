/*
 * Exercises the containers of simulation results: what a fresh one reports, how values are added,
 * scaled, merged, printed, stored and read back, and how long a waveform set lives. Both concrete
 * kinds accept doubles, integers and waveforms in memory, but the body dumps and stores only the
 * numbers and the waveform kind only the waveform sets. The tests share no objects. Several
 * compare exact text, so a changed label, number format or key order shows up here.
 */
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl_werbo/werbo_waveform_set.h"
#include "zeb_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {
const auto D0 = ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN;
const auto D14 = ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN;
const auto I2 = ZEB_INTEGER_DATA_MONOTONIC_RISE_TRANSITION_AT_FAR_END;
const auto W0 = ZEB_WAVEFORM_DATA_RISE;
const auto W11 = ZEB_WAVEFORM_DATA_EYE_DIAGRAM_RISE;

// A set with two time points and one trace.
ZEB_WAVEFORM_SET_PTR small_set(const std::string& name)
{
    auto set = std::make_shared<WERBO_WAVSIM_WAVEFORM_SET>();
    // Times come first and samples second: the dump test expects 0 and 1e-9 on the index line, 0
    // and 1.5 on the trace's line.
    set->add_waveform_to_set({0.0f, 1e-9f}, {0.0f, 1.5f}, name);
    return set;
}

std::string csv_of(const ZEB_SIMULATION_RESULTS& results)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    results.write_csv(file);
    // The stream must be closed before the text is read, since open_memstream settles buffer and
    // size only on a flush or close. The buffer is malloc'd and belongs to the caller, hence the
    // free after copying.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}
} // namespace

TEST(ZebSimulationResults, FreshObjects)
{
    for (bool waveform : {false, true}) {
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(ZEB_FACTORY::allocate_simulation_results(waveform));
        auto* data = dynamic_cast<ZEB_SIMULATION_RESULTS_DATA*>(results.get());
        ASSERT_NE(data, nullptr);
        // The factory's flag alone picks the class: true must give the waveform kind, false must
        // not.
        EXPECT_EQ(dynamic_cast<ZEB_SIMULATION_RESULTS_WAVEFORM*>(data) != nullptr, waveform);
        EXPECT_TRUE(results->get_simulation_success());
        EXPECT_FALSE(results->is_cached());
        EXPECT_EQ(results->get_error_code(), 0);
        // Has to exist before print() runs, so that the lines sent out are caught.
        MSG_CAPTURE capture;
        results->print();
        EXPECT_TRUE(capture.debug_lines.empty());
        EXPECT_EQ(csv_of(*results), "");
        // An empty result still dumps its section markers, while its CSV is an empty string.
        EXPECT_EQ(zeb_dump_of(*data), waveform ? "waveform_data\nend_waveform_data\n" : "double_data\ninteger_data\n");
    }
}

TEST(ZebSimulationResults, AddAndScaleTreatAbsentKeysAsZero)
{
    ZEB_SIMULATION_RESULTS_BODY r;
    r.add_double_data(D0, 2.5);
    EXPECT_EQ(r.get_double_data(D0), 2.5);
    // Scaling an absent key creates it: 0 * 3.0 stores 0.0, so has_double_data turns true.
    r.scale_double_data(D14, 3.0);
    EXPECT_TRUE(r.has_double_data(D14));
    EXPECT_EQ(r.get_double_data(D14), 0.0);
    r.add_integer_data(I2, 4);
    // The absent integer started at 0, so this is (0 + 4) * 3 = 12.
    r.scale_integer_data(I2, 3);
    EXPECT_EQ(r.get_integer_data(I2), 12);
    r.scale_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY, 7);
    EXPECT_TRUE(r.has_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY));
    EXPECT_EQ(r.get_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY), 0);
    r.remove_double_data(D0);
    r.remove_integer_data(I2);
    EXPECT_FALSE(r.has_double_data(D0));
    EXPECT_FALSE(r.has_integer_data(I2));
}

// Every mode against a key that the target holds or lacks, for each kind.
TEST(ZebSimulationResults, MergeTable)
{
    struct CASE {
        int mode;
        bool present;
        // The source holds 2.0 and 20, a present target 1.0 and 10, so 1, 2 or 3 tells kept,
        // replaced and summed apart.
        double want_double;
        int want_integer;
        bool want_target_set; // the waveform key keeps the target's set
        bool want_result;
    };
    // With the key present, accumulating sums the numbers (10 + 20 = 30) but keeps the target's
    // set and returns false; strict changes nothing and returns false. The unknown mode 7 acts
    // like keep-existing. With the key absent, the four named modes all copy the source and return
    // true.
    const CASE cases[] = {
        {ZEB_MERGE_KEEP_EXISTING, true, 1.0, 10, true, true},
        {ZEB_MERGE_OVERWRITE, true, 2.0, 20, false, true},
        {ZEB_MERGE_ACCUMULATE, true, 3.0, 30, true, false},
        {ZEB_MERGE_STRICT, true, 1.0, 10, true, false},
        {7, true, 1.0, 10, true, true},
        {ZEB_MERGE_KEEP_EXISTING, false, 2.0, 20, false, true},
        {ZEB_MERGE_OVERWRITE, false, 2.0, 20, false, true},
        {ZEB_MERGE_ACCUMULATE, false, 2.0, 20, false, true},
        {ZEB_MERGE_STRICT, false, 2.0, 20, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.present ? " present" : " absent"));
        const ZEB_WAVEFORM_SET_PTR mine = small_set("mine"), theirs = small_set("theirs");
        ZEB_SIMULATION_RESULTS_BODY target, source;
        source.set_double_data(D0, 2.0);
        source.set_integer_data(I2, 20);
        source.set_waveform_data(W0, theirs);
        if (c.present) {
            target.set_double_data(D0, 1.0);
            target.set_integer_data(I2, 10);
            target.set_waveform_data(W0, mine);
        }
        EXPECT_EQ(target.merge(source, c.mode), c.want_result);
        EXPECT_EQ(target.get_double_data(D0), c.want_double);
        EXPECT_EQ(target.get_integer_data(I2), c.want_integer);
        // Compares addresses, so a merged set must be the source's own object and not a copy of
        // it.
        EXPECT_EQ(target.get_waveform_data(W0), c.want_target_set ? mine.get() : theirs.get());
        EXPECT_TRUE(target.get_simulation_success());
        EXPECT_FALSE(target.is_cached());
    }
}

// Only the doubles make a strict merge fail: the integers and waveforms
// after them are still merged, and flags stay.
TEST(ZebSimulationResults, MergeVisitsEveryKeyAndKeepsFlags)
{
    ZEB_SIMULATION_RESULTS_BODY target, source;
    target.set_double_data(D0, 1.0);
    source.set_double_data(D0, 2.0);
    source.set_integer_data(I2, 5);
    // A null set still counts as a present key, so the merge has to carry the key over with its
    // null value.
    source.set_waveform_data(W11, nullptr);
    source.set_success(false);
    source.set_error_code(ZEB_ERROR_CODE_DC_FAILURE);
    source.set_cached(true);
    EXPECT_FALSE(target.merge(source, ZEB_MERGE_STRICT));
    EXPECT_EQ(target.get_integer_data(I2), 5);
    EXPECT_TRUE(target.has_waveform_data(W11));
    EXPECT_EQ(target.get_waveform_data(W11), nullptr);
    EXPECT_TRUE(target.get_simulation_success());
    EXPECT_EQ(target.get_error_code(), 0);
    EXPECT_FALSE(target.is_cached());
}

TEST(ZebSimulationResults, KeysOutsideTheEnumerationsAreKeptButNeverVisited)
{
    // One past the last double kind; the other two lie below zero and beyond the waveform count.
    // The setters and getters take them all the same.
    const auto d_out = static_cast<ZEB_DOUBLE_DATA_ENUM>(ZEB_DOUBLE_DATA_COUNT);
    const auto i_out = static_cast<ZEB_INTEGER_DATA_ENUM>(-5);
    const auto w_out = static_cast<ZEB_WAVEFORM_DATA_ENUM>(ZEB_WAVEFORM_DATA_COUNT + 3);
    ZEB_SIMULATION_RESULTS_WAVEFORM source;
    source.set_double_data(d_out, 9.0);
    source.set_integer_data(i_out, 9);
    source.set_waveform_data(w_out, small_set("x"));
    EXPECT_TRUE(source.has_double_data(d_out));
    EXPECT_EQ(source.get_integer_data(i_out), 9);
    MSG_CAPTURE capture;
    source.print();
    EXPECT_TRUE(capture.debug_lines.empty());
    EXPECT_EQ(csv_of(source), "");
    EXPECT_EQ(zeb_dump_of(source), "waveform_data\nend_waveform_data\n");
    // Building a body from the waveform results switches the dump to the number sections, which
    // still leave out the foreign keys.
    EXPECT_EQ(zeb_dump_of(ZEB_SIMULATION_RESULTS_BODY(source)), "double_data\ninteger_data\n");
    ZEB_SIMULATION_RESULTS_BODY target;
    // Succeeds although nothing is carried over: skipped keys are no conflict.
    EXPECT_TRUE(target.merge(source, ZEB_MERGE_OVERWRITE));
    EXPECT_FALSE(target.has_double_data(d_out));
    EXPECT_FALSE(target.has_integer_data(i_out));
    EXPECT_FALSE(target.has_waveform_data(w_out));
}

TEST(ZebSimulationResults, PrintCsvAndDumpText)
{
    ZEB_SIMULATION_RESULTS_BODY r;
    // Set before the lower kind D0 on purpose: the output below must follow kind order, not
    // insertion order.
    r.set_double_data(D14, 0.5);
    r.set_double_data(D0, 1.25e-9);
    r.set_integer_data(I2, -3);
    r.set_integer_data(ZEB_INTEGER_DATA_MONOTONIC_RISE_TRANSITION_AT_FPGA_PIN, 1);
    r.set_waveform_data(W0, small_set("pin"));
    EXPECT_EQ(zeb_dump_of(r), "double_data 0:1.25e-09 14:0.5\ninteger_data 0:1 2:-3\n");
    EXPECT_EQ(csv_of(r), "Absolute Rise Delay to FPGA Pin,1.25e-09\nVol at FPGA Pin,0.5\n"
                         "Monotonic Rise at FPGA Pin,1\nMonotonic Rise at Far-end,-3\n");
    MSG_CAPTURE capture;
    r.print();
    // Two doubles, two integers and one waveform, which print() reports only as True.
    ASSERT_EQ(capture.debug_lines.size(), 5u);
    EXPECT_EQ(capture.debug_lines[0], "ZEB: Absolute Rise Delay to FPGA Pin\t1.25e-09");
    EXPECT_EQ(capture.debug_lines[4], "ZEB: Rise waveform\tTrue");

    // The waveform set comes along from the body, and the dump now shows it in place of the
    // numbers.
    ZEB_SIMULATION_RESULTS_WAVEFORM w(r);
    EXPECT_EQ(zeb_dump_of(w), "waveform_data\nwaveform_set:0\nwaveform_index 0.000000e+00 1.000000e-09\n"
                              "waveform name:pin 0.000000e+00 1.500000e+00\nend_waveform_set\nend_waveform_data\n");
}

TEST(ZebSimulationResults, WaveformSetsAreSharedAndFreedByTheirLastHolder)
{
    std::weak_ptr<WERBO_WAVSIM_WAVEFORM_SET> watch;
    auto* first = new ZEB_SIMULATION_RESULTS_WAVEFORM();
    {
        auto* set = new WERBO_WAVSIM_WAVEFORM_SET();
        first->set_waveform_data(W0, set); // adopted
        // A weak pointer sees the set without keeping it alive; the temporary shared pointer is
        // gone after this statement.
        watch = first->get_shared_waveform_data(W0);
    }
    auto* copy = new ZEB_SIMULATION_RESULTS_WAVEFORM(*first);
    ZEB_SIMULATION_RESULTS_BODY merged;
    merged.merge(*first, ZEB_MERGE_KEEP_EXISTING);
    EXPECT_EQ(copy->get_waveform_data(W0), first->get_waveform_data(W0));
    EXPECT_EQ(merged.get_waveform_data(W0), first->get_waveform_data(W0));
    // Three results hold the set here. Destroying the first and removing the copy's key leave
    // merged as the sole holder, so the set must still exist.
    ZEB_FACTORY::destroy(first);
    copy->remove_waveform_data(W0);
    EXPECT_FALSE(watch.expired());
    ZEB_FACTORY::destroy(copy);
    // Overwriting the last reference with null frees the set.
    merged.set_waveform_data(W0, nullptr);
    EXPECT_TRUE(watch.expired());
}

// Each kind stores its own part, never the cached flag.
TEST(ZebSimulationResults, PersistenceKeepsEachKindsPart)
{
    for (bool waveform : {false, true}) {
        std::unique_ptr<ZEB_SIMULATION_RESULTS> r(ZEB_FACTORY::allocate_simulation_results(waveform));
        r->set_double_data(D0, 1.5);
        r->set_integer_data(I2, 7);
        r->set_waveform_data(W0, small_set("far_end"));
        r->set_waveform_data(W11, nullptr);
        // Success and error code are set away from their fresh values, true and 0, so finding them
        // after reading proves they were stored.
        r->set_success(false);
        r->set_error_code(ZEB_ERROR_CODE_TIMESTEP_TOO_SMALL);
        dynamic_cast<ZEB_SIMULATION_RESULTS_DATA&>(*r).set_cached(true);
        // The copy read back belongs to the caller and is null if the segment can't be read, hence
        // the check before its use.
        std::unique_ptr<ZEB_SIMULATION_RESULTS> read(zeb_round_trip(r.get()));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->yem_thunk_info(), r->yem_thunk_info());
        EXPECT_FALSE(read->is_cached());
        EXPECT_FALSE(read->get_simulation_success());
        EXPECT_EQ(read->get_error_code(), ZEB_ERROR_CODE_TIMESTEP_TOO_SMALL);
        EXPECT_EQ(read->has_double_data(D0), !waveform);
        EXPECT_EQ(read->has_integer_data(I2), !waveform);
        EXPECT_EQ(read->has_waveform_data(W0), waveform);
        EXPECT_EQ(read->has_waveform_data(W11), waveform);
        EXPECT_EQ(zeb_dump_of(dynamic_cast<ZEB_SIMULATION_RESULTS_DATA&>(*read)),
                  zeb_dump_of(dynamic_cast<ZEB_SIMULATION_RESULTS_DATA&>(*r)));
    }
}

// Values by kind stay in kind order whatever order they come in; a stored
// list that repeats a kind is refused whole.
TEST(ZebSimulationResults, KindValuesKeepKindOrder)
{
    using VALUES = ZEB_KIND_VALUES<int>;
    const auto keys = [](const VALUES& v) {
        std::string out;
        for (const auto& [key, value] : v) out += std::to_string(key) + "=" + std::to_string(value) + " ";
        return out;
    };
    VALUES v;
    // A new key starts at 0, so 7, listed twice, ends at 2 while the others end at 1.
    for (int key : {14, 0, 7, -5, 7, 300}) v[key] += 1;
    EXPECT_EQ(keys(v), "-5=1 0=1 7=2 14=1 300=1 ");
    v.erase(7);
    // Erasing a key that isn't there changes nothing.
    v.erase(8);
    EXPECT_EQ(v.count(7), 0u);
    EXPECT_EQ(v.find(14)->second, 1);
    EXPECT_EQ(v.find(15), v.end());
    EXPECT_TRUE(v.assign({{9, 1}, {3, 2}, {-1, 3}}));
    EXPECT_EQ(keys(v), "-1=3 3=2 9=1 ");
    // The repeated 9 makes assign return false and leaves the container empty: the three earlier
    // entries are gone too.
    EXPECT_FALSE(v.assign({{9, 1}, {3, 2}, {9, 3}}));
    EXPECT_EQ(v.size(), 0u);
}
