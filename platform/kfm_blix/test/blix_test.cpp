/*
 * Exercises interning, lookup, misuse errors, scoped symbols and concurrent use through the public
 * interface. The tests share the one process-wide table, so names made by one stay there for the
 * next and for repeated runs. Tests that need an absent name or an exact count therefore build
 * names with fresh. The concurrent test compares table sizes, so nothing else may intern while it
 * runs.
 */
#include "kfm_blix/blix.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

TEST(Blix, FixedNamespaces)
{
    const std::pair<BLIX::VALUE, const char*> fixed[] = {
        {1, "BCM"}, {4, "METADATA"}, {7, "LOF_PARAM"}, {8, "DB_INPUT_PORT_TYPE"}, {9, "DB_OUTPUT_PORT_TYPE"},
    };
    for (const auto& [value, name] : fixed) {
        EXPECT_STREQ(blix_get_debug_string(value), name);
        EXPECT_EQ(BLIX::get_namespace(name), BLIX(value));
        EXPECT_EQ(BLIX::use_namespace(name), BLIX(value)) << "no second copy";
        EXPECT_TRUE(BLIX(value).is_namespace());
    }
    EXPECT_STREQ(BLIX_NULL.cname(), "");
    EXPECT_EQ(BLIX::NULL_VALUE, BLIX_NULL);
    EXPECT_TRUE(BLIX::s_serial);
}

// Interned symbols live as long as the process: a name of its own for each
// run keeps a repeated test meeting fresh names.
std::string fresh(const std::string& name)
{
    // The counter is common to all base names: the first call appends "_1", the next "_2",
    // whatever the name. It is unguarded, so call this outside the worker threads.
    static int runs = 0;
    return name + "_" + std::to_string(++runs);
}

TEST(Blix, InterningAndLookup)
{
    const std::string molecule = fresh("TEST_TIMING_MOLECULE");
    const BLIX bcm = BLIX::get_namespace("BCM");
    // Must run before the first use of the name below, while it is still absent.
    EXPECT_TRUE(BLIX::get(bcm, molecule).is_null()) << "get creates nothing";
    EXPECT_FALSE(BLIX::has(bcm, molecule));

    const BLIX tm = BLIX::use(bcm, molecule);
    ASSERT_FALSE(tm.is_null());
    EXPECT_EQ(BLIX::use(1, molecule), tm);
    EXPECT_EQ(BLIX::get(bcm, molecule), tm);
    EXPECT_EQ(BLIX::add(bcm, molecule), tm);
    EXPECT_TRUE(BLIX::has(bcm, molecule));
    EXPECT_STREQ(tm.cname(), molecule.c_str());
    EXPECT_EQ(tm.get_full_name(), "BCM::" + molecule);
    EXPECT_EQ(tm.get_namespace(), bcm);
    EXPECT_FALSE(tm.is_namespace());

    // The same text elsewhere is another symbol; a namespace of that name too.
    const BLIX in_meta = BLIX::use(4, molecule);
    const BLIX as_ns = BLIX::use_namespace(molecule);
    // Three elements in the set mean that the three numbers differ pairwise.
    EXPECT_EQ(std::set<BLIX>({tm, in_meta, as_ns}).size(), 3u);
    EXPECT_EQ(as_ns.get_full_name(), molecule);
    EXPECT_TRUE(as_ns.get_namespace().is_null());
    EXPECT_EQ(BLIX::use(as_ns, "field").get_full_name(), molecule + "::field");

    EXPECT_TRUE(BLIX::use(bcm, "").is_null());
    EXPECT_TRUE(BLIX::get_namespace("TEST_NO_SUCH_NAMESPACE").is_null());
    EXPECT_TRUE(BLIX::get(BLIX_NULL, molecule).is_null());
    EXPECT_TRUE(BLIX::get(tm, "x").is_null()) << "a plain symbol holds no names";
}

TEST(Blix, MisuseIsInternalError)
{
    // A constant name will do here: on a repeated run use returns the existing symbol, and nothing
    // depends on it being new.
    const BLIX plain = BLIX::use(1, "TEST_PLAIN");
    EXPECT_THROW(BLIX::use(plain, "x"), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(BLIX::use(BLIX_NULL, "x"), MSG_INTERNAL_ERROR_EXCEPTION);
    // This number lies beyond the table's capacity of 2^26 entries, so it can't have been handed
    // out.
    EXPECT_THROW(BLIX(0xfffffff0u).cname(), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(BlixScopedSymbol, ConversionChecksTheNamespace)
{
    using IPORT = BLIX_SCOPED_SYMBOL<DB_INPUT_PORT_TYPE_NAMESPACE>;
    const IPORT data_a = IPORT::use("DB_IPORT_DATA_A");
    EXPECT_EQ(data_a.get_full_name(), "DB_INPUT_PORT_TYPE::DB_IPORT_DATA_A");
    // The converting constructor checks the namespace, while IPORT::use skips that check; both
    // ways must give the same symbol.
    EXPECT_EQ(IPORT(BLIX::use(8, "DB_IPORT_DATA_A")), data_a);
    EXPECT_EQ(IPORT::get("DB_IPORT_DATA_A"), data_a);
    EXPECT_TRUE(IPORT::get("TEST_NOT_A_PORT").is_null());
    EXPECT_TRUE(IPORT(BLIX_NULL).is_null());
    EXPECT_TRUE(BLIX_SCOPED_SYMBOL<LOF_PARAM_NAMESPACE>().is_null());
    const BLIX plain = data_a;
    EXPECT_EQ(plain, data_a);

    // Caught by hand rather than with EXPECT_THROW, because the condition, source and line carried
    // by the exception are compared too.
    try {
        IPORT wrong(BLIX::use(9, "DB_OPORT_CARRY_OUT"));
        ADD_FAILURE() << "converted";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "Symbol DB_OUTPUT_PORT_TYPE::DB_OPORT_CARRY_OUT does not belong to namespace "
                                 "DB_INPUT_PORT_TYPE");
        EXPECT_EQ(e.source(), "h/blix_sys");
        EXPECT_EQ(e.line(), 340);
    }
}

// Eight threads intern the same 2000 names in different orders, which makes them race for the
// first insertion, and mix in names of their own. Afterwards all threads must hold the same
// numbers for the shared names.
TEST(Blix, ConcurrentInterningAgrees)
{
    constexpr int k_threads = 8;
    constexpr int k_shared = 2000;
    constexpr int k_own = 500;
    // Taken before the namespace is created, hence the extra 1 in the final count.
    const std::size_t count_before = blix_get_symbol_count();
    const BLIX ns = BLIX::use_namespace(fresh("TEST_CONCURRENT"));

    std::vector<std::vector<BLIX>> shared(k_threads), own(k_threads);
    std::vector<std::thread> threads;
    BLIX::s_serial = false;
    for (int t = 0; t < k_threads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. Each thread
        // writes only to its own element of the two outer vectors, which are sized beforehand, so
        // they need no lock.
        threads.emplace_back([&, t] {
            std::vector<int> order(k_shared);
            for (int i = 0; i < k_shared; ++i) order[i] = i;
            // Seeding with the thread number gives each thread its own order, the same on every
            // run.
            std::shuffle(order.begin(), order.end(), std::mt19937(t));
            shared[t].resize(k_shared);
            for (int i : order) {
                shared[t][i] = BLIX::use(ns, "s" + std::to_string(i));
                // The remainder makes each thread ask for each of its 500 names four times, so
                // repeated requests are covered as well.
                own[t].push_back(BLIX::use(ns, "t" + std::to_string(t) + "_" + std::to_string(i % k_own)));
                (void)BLIX::get(ns, "s" + std::to_string(order[0])).cname();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    BLIX::s_serial = true;

    std::unordered_set<BLIX> distinct;
    for (int t = 0; t < k_threads; ++t) {
        EXPECT_EQ(shared[t], shared[0]) << "thread " << t;
        distinct.insert(own[t].begin(), own[t].end());
    }
    distinct.insert(shared[0].begin(), shared[0].end());
    // 2000 shared names plus 8 * 500 own names make 6000 distinct symbols; the table grows by 6001
    // with the namespace.
    EXPECT_EQ(distinct.size(), std::size_t(k_shared + k_threads * k_own));
    EXPECT_EQ(blix_get_symbol_count(), count_before + 1 + k_shared + k_threads * k_own);
    // More than 4096 entries were added, so at least one new chunk was allocated during the run;
    // the texts must have survived that.
    for (int i = 0; i < k_shared; ++i) EXPECT_EQ(shared[0][i].cname(), "s" + std::to_string(i));
}
