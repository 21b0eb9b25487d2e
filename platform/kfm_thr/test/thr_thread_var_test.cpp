/*
 * Checks that a thread variable holds a separate value in each thread and that null handles are
 * refused. The threads are made to hold their values at the same moment, so a slot shared between
 * them would show up as a wrong pointer.
 */
#include "kfm_thr/thr_thread_var.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ThrThreadVar, EachThreadSeesItsOwnValue)
{
    THR_THREAD_VAR var = nullptr;
    ASSERT_EQ(thr_thread_var_init(&var), 0);
    ASSERT_NE(var, nullptr);
    int mine = 0;
    EXPECT_EQ(thr_thread_var_get(var), nullptr);
    ASSERT_EQ(thr_thread_var_set(var, &mine), 0);

    const int n = 6;
    std::vector<int> slots(n);
    std::atomic<int> set_count{0};
    std::atomic<bool> mixed{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        // The index is copied because the loop changes i while the threads run; the rest is shared
        // by reference.
        threads.emplace_back([&, i] {
            if (thr_thread_var_get(var) != nullptr) mixed = true; // starts empty
            thr_thread_var_set(var, &slots[i]);
            ++set_count;
            while (set_count.load() < n) std::this_thread::yield(); // all values set at once
            // By now all six threads have stored a pointer, so a shared slot would hold another
            // thread's address in at least five of them.
            if (thr_thread_var_get(var) != &slots[i]) mixed = true;
            thr_thread_var_set(var, nullptr);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(mixed);
    // The main thread's value must have survived the six threads setting and clearing theirs.
    EXPECT_EQ(thr_thread_var_get(var), &mine);
    EXPECT_EQ(thr_thread_var_destroy(var), 0);
}

TEST(ThrThreadVar, NullHandlesFailAndThreadIdsDiffer)
{
    EXPECT_NE(thr_thread_var_init(nullptr), 0);
    EXPECT_NE(thr_thread_var_set(nullptr, nullptr), 0);
    EXPECT_EQ(thr_thread_var_get(nullptr), nullptr);
    EXPECT_NE(thr_thread_var_destroy(nullptr), 0);

    void* self = thr_thread_self();
    EXPECT_EQ(self, thr_thread_self());
    void* other = nullptr;
    std::thread([&] { other = thr_thread_self(); }).join();
    // The main thread is still running while the other one exists, so the two ids belong to
    // threads alive together.
    EXPECT_NE(self, other);
}
