/*
 * Drives the scheduler that runs work objects in the order their keys demand: an object reading a
 * key waits for the object that produces it. The tests build WORK objects on the heap and hand
 * them over as raw pointers; the run deletes them and empties the list, also when it throws.
 * Results are read from the progress record, from callbacks and from captured debug lines.
 * Switches are cached, so a changed configuration key takes effect after a reload, and the fixture
 * resets both around each test.
 */
#include "vrl/dax/dax_parallel_dat.h"

#include "comp_zof_facade/cmp_facade.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using KEYS = DAX_PARALLEL_WORK_OBJECT::KEYS;

// Objects constructed and not yet destroyed. It is atomic so that the count holds whichever thread
// deletes an object.
std::atomic<int> s_alive{0};

// A work object with keys given per slot; its run calls `on_run`.
class WORK : public DAX_PARALLEL_WORK_OBJECT {
public:
    // Where a test names its objects as cells and routing trees, cells get bucket 0 and trees
    // bucket 1.
    WORK(std::string name, int bucket) : m_name(std::move(name)), m_bucket(bucket) { ++s_alive; }
    ~WORK() override { --s_alive; }
    void run() override
    {
        // The callback is optional: an object without one still takes part in the ordering and
        // counts as done.
        if (on_run) on_run(*this);
    }
    int get_bucket() const override { return m_bucket; }
    std::string get_name() const override { return m_name; }
    void get_slew_inputs(KEYS& keys) const override { keys = slew_inputs; }
    void get_inputs(KEYS& keys) const override { keys = inputs; }
    void get_slew_outputs(KEYS& keys) const override { keys = slew_outputs; }
    void get_outputs(KEYS& keys) const override { keys = outputs; }

    // Fill these before the run: it reads them to build the dependency graph, and the object is
    // gone when the run returns.
    KEYS slew_inputs, inputs, slew_outputs, outputs;
    // In a parallel run this is called on whichever thread runs the object, so state shared
    // between callbacks needs a lock or an atomic.
    std::function<void(WORK&)> on_run;

private:
    std::string m_name;
    int m_bucket;
};

} // namespace

class PARALLEL_DAT : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reload must follow the reset, since it copies the configuration into the cached
        // switches.
        cfg_reset_for_test();
        dax_parallel_dat_reload_switches_for_test();
        s_alive = 0;
    }
    void TearDown() override
    {
        EXPECT_EQ(s_alive.load(), 0) << "every work object is deleted";
        // The run may change this flag while it works but must leave it true, on the failing paths
        // as well.
        EXPECT_TRUE(BLIX::s_serial.load());
        cfg_reset_for_test();
        dax_parallel_dat_reload_switches_for_test();
    }
    void set_on(const char* key)
    {
        // Setting the key alone would leave the cached switch at its old value.
        cfg_set_on(key);
        dax_parallel_dat_reload_switches_for_test();
    }
    // Counts captured lines that contain the fragment; a line counts once however often the
    // fragment occurs in it.
    std::size_t count(const std::string& fragment) const
    {
        return static_cast<std::size_t>(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                                                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }
    // Returns whole lines in the order they were logged, which lets a test compare sequences as
    // well as counts.
    std::vector<std::string> lines_with(const std::string& fragment) const
    {
        std::vector<std::string> found;
        for (const std::string& l : capture.debug_lines)
            if (l.find(fragment) != std::string::npos) found.push_back(l);
        return found;
    }

    // Lives as long as the test, so lines of several runs add up unless the test clears them in
    // between.
    MSG_CAPTURE capture;
};

TEST_F(PARALLEL_DAT, AnEmptyListRunsNothing)
{
    DAX_PARALLEL_DAT_PROGRESS progress;
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
    dax_run_parallel_dat(progress, work);
    // With no work the run is reported as serial although m_serial was not set, and the share of a
    // zero total is printed as 0.0%.
    EXPECT_EQ(count("DAX: DAT is processing 0 serial tasks (0 without prerequisites)"), 1u);
    EXPECT_EQ(count("cell total: 0.00s, estimated wall: 0.00s (0.0%) | routing total: 0.00s"), 1u);
}

TEST_F(PARALLEL_DAT, ProgressTextsComeAtEveryQuarter)
{
    CMP_FACADE owner("p", "/tmp", "r");
    for (bool with_owner : {true, false}) {
        // The capture spans both rounds; without this the second would find the percentages of the
        // first.
        capture.debug_lines.clear();
        DAX_PARALLEL_DAT_PROGRESS progress;
        progress.m_progress_owner = with_owner ? &owner : nullptr;
        std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
        // No object has keys, so all 100 are ready at the start, spread evenly over the two
        // buckets.
        for (int i = 0; i < 100; ++i) work.push_back(new WORK("w" + std::to_string(i), i % 2));
        dax_run_parallel_dat(progress, work);
        EXPECT_TRUE(work.empty());
        EXPECT_EQ(progress.m_num_done.load(), 100);
        std::vector<std::string> texts = lines_with("Performed ");
        // Threads may log in any order, so the texts are sorted. They sort as text, which puts
        // 100% before 25% in the expected list.
        std::sort(texts.begin(), texts.end());
        // Without an owner the run still completes but logs no percentages.
        if (!with_owner) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"DAX: Performed 0% of delay calculation",
                                                   "DAX: Performed 100% of delay calculation",
                                                   "DAX: Performed 25% of delay calculation",
                                                   "DAX: Performed 50% of delay calculation",
                                                   "DAX: Performed 75% of delay calculation"}));
        EXPECT_EQ(count("DAT is processing 100 parallel tasks (100 without prerequisites)"), 1u);
    }
}

TEST_F(PARALLEL_DAT, ACellFedByTwoTreesRunsAfterTheLaterOnItsThread)
{
    for (bool serial : {false, true}) {
        std::mutex mutex;
        std::vector<std::string> order;
        std::map<std::string, std::thread::id> threads;
        const auto record = [&](WORK& w) {
            // The two trees have no order between them and may record at the same time.
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(w.get_name());
            threads[w.get_name()] = std::this_thread::get_id();
        };
        auto* fast = new WORK("re_fast", 1);
        auto* slow = new WORK("re_slow", 1);
        auto* bcm = new WORK("bcm", 0);
        fast->outputs = {1};
        slow->outputs = {2};
        // Keys 1 and 2 come from the two trees. Key 3 has no producer and must be ignored, or the
        // cell would wait for ever.
        bcm->inputs = {2, 1, 3};
        fast->on_run = record;
        // The delay makes this tree the later of the two to finish, which the thread check below
        // relies on.
        slow->on_run = [&](WORK& w) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            record(w);
        };
        bcm->on_run = record;
        DAX_PARALLEL_DAT_PROGRESS progress;
        progress.m_serial = serial;
        // The cell is listed first, so list order alone would run it too early.
        std::vector<DAX_PARALLEL_WORK_OBJECT*> work{bcm, fast, slow};
        dax_run_parallel_dat(progress, work);
        ASSERT_EQ(order.size(), 3u);
        EXPECT_EQ(order.back(), "bcm");
        if (!serial) {
            // The thread that finishes an object's last prerequisite goes on with that object
            // itself. A serial run has one thread, so the check would say nothing there.
            EXPECT_EQ(threads["bcm"], threads["re_slow"]);
        }
        EXPECT_EQ(progress.m_num_done.load(), 3);
    }
}

TEST_F(PARALLEL_DAT, TheLaterProducerOfAKeyIsThePrerequisite)
{
    set_on("dax_debug_parallel_dat");
    auto* first = new WORK("first", 1);
    auto* second = new WORK("second", 1);
    auto* reader = new WORK("reader", 0);
    // Both objects produce key 7. The one later in the list takes it over, so the reader gets one
    // prerequisite, and `first` and `second` are the two objects without any.
    first->outputs = {7};
    second->outputs = {7};
    reader->inputs = {7};
    DAX_PARALLEL_DAT_PROGRESS progress;
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work{first, second, reader};
    dax_run_parallel_dat(progress, work);
    EXPECT_EQ(count("DAX: second is a prerequisite of reader"), 1u);
    EXPECT_EQ(count("first is a prerequisite"), 0u);
    EXPECT_EQ(count("DAT is processing 3 parallel tasks (2 without prerequisites)"), 1u);
}

TEST_F(PARALLEL_DAT, ASlewEdgeClosingACycleIsDroppedAndTheGraphDumped)
{
    // The graph is dumped under a relative name, so the test works in a folder of its own.
    const VELTRIM_TEMP_WORKING_FOLDER dir("dax_dot");
    set_on("dax_debug_parallel_dat");
    // No reload is needed here because the next set_on reloads all switches, this one included.
    cfg_set_on("dax_enable_dag_slew_propagation");
    set_on("dax_dump_dependency_graph");
    // The cell drives the tree (slew edge bcm -> re) that feeds it back
    // (routing edge re -> bcm); a second tree reads the cell's slew only.
    auto* bcm = new WORK("bcm", 0);
    auto* re = new WORK("re", 1);
    auto* other = new WORK("other", 1);
    bcm->slew_outputs = {10};
    bcm->inputs = {20};
    re->slew_inputs = {10};
    re->outputs = {20};
    other->slew_inputs = {10};
    std::vector<std::string> order;
    for (WORK* w : {bcm, re, other}) w->on_run = [&order](WORK& self) { order.push_back(self.get_name()); };
    DAX_PARALLEL_DAT_PROGRESS progress;
    // A serial run gives a repeatable order and lets the callbacks share a plain vector.
    progress.m_serial = true;
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work{bcm, re, other};
    dax_run_parallel_dat(progress, work);
    // Key 20 makes re a prerequisite of bcm and key 10 would make bcm one of re. The routing edge
    // stays and the slew edge goes, so re runs first, then bcm, then other, whose slew edge closes
    // no cycle.
    EXPECT_EQ(count("DAX: Ignoring edge bcm -> re since it would introduce a cycle"), 1u);
    EXPECT_EQ(count("DAX: re is a prerequisite of bcm"), 1u);
    EXPECT_EQ(count("DAX: bcm is a prerequisite of other"), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"re", "bcm", "other"}));
    std::ifstream dot("parallel_dat.dot");
    std::stringstream text;
    text << dot.rdbuf();
    // Nodes are numbered by their place in the list: 0 -> 2 is bcm -> other and 1 -> 0 is re ->
    // bcm. The dropped edge 0 -> 1 does not appear.
    EXPECT_EQ(text.str(), "digraph G {\n"
                          "   0[label=\"bcm\" ];\n"
                          "   0 -> 2;\n"
                          "   1[label=\"re\" ];\n"
                          "   1 -> 0;\n"
                          "   2[label=\"other\" ];\n"
                          "}\n");
}

TEST_F(PARALLEL_DAT, ObjectsWaitingForEachOtherEndTheRunWithAnInternalError)
{
    for (bool serial : {false, true}) {
        auto* a = new WORK("a", 1);
        auto* b = new WORK("b", 1);
        auto* free_one = new WORK("free", 0);
        // Each of the two reads what the other writes. Both edges are routing edges, which are not
        // dropped, so neither object ever becomes ready.
        a->outputs = {1};
        a->inputs = {2};
        b->outputs = {2};
        b->inputs = {1};
        int free_runs = 0;
        free_one->on_run = [&free_runs](WORK&) { ++free_runs; };
        DAX_PARALLEL_DAT_PROGRESS progress;
        progress.m_serial = serial;
        std::vector<DAX_PARALLEL_WORK_OBJECT*> work{a, b, free_one};
        std::string condition;
        try {
            dax_run_parallel_dat(progress, work);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            condition = e.condition();
        }
        // The ready object still runs; the error comes afterwards and counts the two that could
        // not.
        EXPECT_EQ(condition, "Incomplete parallel execution - 2 incomplete tasks");
        EXPECT_EQ(free_runs, 1);
        EXPECT_TRUE(work.empty());
        EXPECT_EQ(s_alive.load(), 0) << "the two unrun objects are deleted";
        EXPECT_TRUE(BLIX::s_serial.load());
    }
}

TEST_F(PARALLEL_DAT, AThrowingObjectLeavesNothingBehind)
{
    for (bool serial : {false, true}) {
        std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
        for (int i = 0; i < 50; ++i) {
            auto* w = new WORK("w" + std::to_string(i), 0);
            w->outputs = {KEYS::value_type(i)};
            // Every object reads the key of the one before, so when number 20 throws, 21 to 49
            // have not started and must be deleted unrun.
            if (i > 0) w->inputs = {KEYS::value_type(i - 1)};
            if (i == 20) w->on_run = [](WORK&) { throw std::runtime_error("block failed"); };
            work.push_back(w);
        }
        DAX_PARALLEL_DAT_PROGRESS progress;
        progress.m_serial = serial;
        EXPECT_THROW(dax_run_parallel_dat(progress, work), std::runtime_error);
        EXPECT_EQ(s_alive.load(), 0);
        EXPECT_TRUE(BLIX::s_serial.load());
    }
}

TEST_F(PARALLEL_DAT, TenThousandObjectsOnAllCoresRunOnceEach)
{
    constexpr int N = 10000;
    std::vector<std::atomic<int>> runs(N);
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
    // Trees (even) feed the cell after them (odd); every cell also reads
    // the tree two places before it.
    for (int i = 0; i < N; ++i) {
        // Cell 5 reads trees 4 and 2. Cell 1 has no tree two places further back and reads key 0
        // twice, so a repeated key must not leave it waiting for a second completion.
        auto* w = new WORK(std::to_string(i), i % 2 == 0 ? 1 : 0);
        if (i % 2 == 0) w->outputs = {KEYS::value_type(i)};
        else w->inputs = {KEYS::value_type(i - 1), KEYS::value_type(i >= 3 ? i - 3 : i - 1)};
        w->on_run = [&runs, i](WORK&) { runs[std::size_t(i)].fetch_add(1); };
        work.push_back(w);
    }
    DAX_PARALLEL_DAT_PROGRESS progress;
    dax_run_parallel_dat(progress, work);
    EXPECT_EQ(progress.m_num_done.load(), N);
    EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& r) { return r.load() == 1; }));
    // The 5000 even objects are the trees, which read nothing.
    EXPECT_EQ(count("DAT is processing 10000 parallel tasks (5000 without prerequisites)"), 1u);
}

// Slew edges are taken in order, each dropped when the graph built so far
// holds a path back from its consumer to its producer; compared with that
// rule worked out plainly on small random graphs, routing cycles included.
TEST_F(PARALLEL_DAT, SlewEdgesAreDroppedExactlyWhenTheyWouldCloseACycle)
{
    set_on("dax_debug_parallel_dat");
    cfg_set_on("dax_enable_dag_slew_propagation");
    dax_parallel_dat_reload_switches_for_test();
    // Keeps slew keys apart from the routing keys, which stay below 13 here.
    constexpr KEYS::value_type SLEW = 1000;
    // A fixed seed gives the same 300 graphs in every run, so a failing round can be repeated.
    std::uint32_t random = 12345;
    // A linear congruential step with wrapping unsigned arithmetic. The low eight bits are dropped
    // as the least random; the result lies in 0 to below - 1, and `below` must be positive.
    const auto next = [&random](int below) {
        random = random * 1664525u + 1013904223u;
        return static_cast<int>((random >> 8) % static_cast<std::uint32_t>(below));
    };
    for (int round = 0; round < 300; ++round) {
        const int n = 2 + next(12);
        // Rounds 9, 19, 29 and so on allow any routing edge. In the others edges run from a lower
        // to a higher number and so cannot form a cycle.
        const bool routing_cycles = round % 10 == 9;
        std::vector<std::vector<int>> graph(static_cast<std::size_t>(n));
        std::vector<WORK*> objects;
        for (int i = 0; i < n; ++i) {
            auto* w = new WORK("n" + std::to_string(i), i % 2);
            w->outputs = {KEYS::value_type(i)};
            w->slew_outputs = {SLEW + KEYS::value_type(i)};
            objects.push_back(w);
        }
        std::vector<std::pair<int, int>> slews;
        for (int e = next(3 * n); e > 0; --e) {
            const int p = next(n), c = next(n);
            if (routing_cycles || p < c) {
                objects[static_cast<std::size_t>(c)]->inputs.push_back(KEYS::value_type(p));
                graph[static_cast<std::size_t>(p)].push_back(c);
            }
        }
        for (int e = next(3 * n); e > 0; --e) {
            const int p = next(n), c = next(n);
            objects[static_cast<std::size_t>(c)]->slew_inputs.push_back(SLEW + KEYS::value_type(p));
            slews.emplace_back(p, c);
        }
        // The expected order is by producer, then by consumer, and a repeated edge counts once.
        std::sort(slews.begin(), slews.end());
        slews.erase(std::unique(slews.begin(), slews.end()), slews.end());
        std::vector<std::string> expected;
        for (const auto& [p, c] : slews) {
            std::vector<bool> seen(static_cast<std::size_t>(n), false);
            // Searches from the consumer through all edges kept so far. The start is itself
            // compared with the producer, so a slew edge from an object to itself is dropped at
            // once.
            std::vector<int> stack{c};
            seen[static_cast<std::size_t>(c)] = true;
            bool back = false;
            while (!stack.empty() && !back) {
                const int v = stack.back();
                stack.pop_back();
                back = v == p;
                for (int w : graph[static_cast<std::size_t>(v)])
                    if (!seen[static_cast<std::size_t>(w)]) {
                        seen[static_cast<std::size_t>(w)] = true;
                        stack.push_back(w);
                    }
            }
            if (back)
                expected.push_back("DAX: Ignoring edge n" + std::to_string(p) + " -> n" + std::to_string(c) +
                                   " since it would introduce a cycle");
            else graph[static_cast<std::size_t>(p)].push_back(c);
        }
        capture.debug_lines.clear();
        DAX_PARALLEL_DAT_PROGRESS progress;
        progress.m_serial = true;
        std::vector<DAX_PARALLEL_WORK_OBJECT*> work(objects.begin(), objects.end());
        try {
            dax_run_parallel_dat(progress, work);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            // A round without routing cycles must finish: dropping slew edges has to leave every
            // object runnable.
            EXPECT_TRUE(routing_cycles) << e.condition();
        }
        EXPECT_EQ(lines_with("Ignoring edge"), expected) << "round " << round;
        EXPECT_EQ(s_alive.load(), 0);
    }
}

// Routing objects each feeding two cells, each cell driving the slews of
// the next two routing objects (the nearer one would close a cycle), listed
// from the end of the chain: every check runs into the part of the chain
// already linked. The check looks at about as many nodes per edge however
// long the chain is.
TEST_F(PARALLEL_DAT, TheCycleCheckOfALongChainTakesNearLinearSteps)
{
    cfg_set_on("dax_enable_dag_slew_propagation");
    dax_parallel_dat_reload_switches_for_test();
    constexpr KEYS::value_type SLEW = 1u << 24;
    const auto steps_for = [](int pairs) {
        std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
        for (int i = pairs - 1; i >= 0; --i) {
            auto* cell = new WORK("bcm" + std::to_string(i), 0);
            auto* routing = new WORK("re" + std::to_string(i), 1);
            // Cell i reads trees i and i + 1, and the last cell wraps round to tree 0.
            cell->inputs = {KEYS::value_type(i), KEYS::value_type((i + 1) % pairs)};
            cell->slew_outputs = {SLEW + KEYS::value_type(i)};
            routing->outputs = {KEYS::value_type(i)};
            // Tree i feeds cell i - 1, so this slew edge closes a cycle and is dropped; the edge
            // from cell i - 2 below is kept. With i = 1 just the dropped edge exists, so trees 0
            // and 1 are the two objects without prerequisites.
            if (i >= 1) routing->slew_inputs.push_back(SLEW + KEYS::value_type(i - 1));
            if (i >= 2) routing->slew_inputs.push_back(SLEW + KEYS::value_type(i - 2));
            work.push_back(cell);
            work.push_back(routing);
        }
        DAX_PARALLEL_DAT_PROGRESS progress;
        progress.m_serial = true;
        dax_run_parallel_dat(progress, work);
        EXPECT_EQ(progress.m_num_done.load(), 2 * pairs);
        return progress.m_cycle_check_steps;
    };
    const std::uint64_t small = steps_for(2000);
    const std::uint64_t large = steps_for(16000);
    // Guards the comparison below, which a counter stuck at zero would not pass but two tiny
    // values could blur.
    EXPECT_GT(small, 0u);
    // Eight times the objects: about eight times the steps, far from the
    // sixty-four times of a search per edge through the whole chain.
    EXPECT_LT(large, 10 * small) << "2000 pairs " << small << " steps, 16000 pairs " << large << " steps";
    EXPECT_EQ(lines_with("DAT is processing 32000 "),
              std::vector<std::string>{"DAX: DAT is processing 32000 serial tasks (2 without prerequisites)"});
}
