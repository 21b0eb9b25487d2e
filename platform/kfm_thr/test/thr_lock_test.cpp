/*
 * Tests the locks by running threads, and in one case a second process, against each other and
 * looking for traces of broken exclusion: lost counter updates, a reader beside a writer, or log
 * lines in the wrong order. Misuse such as a foreign unlock or a null handle must give the
 * documented error. The last case uses a fake lock to check when waiting time is tallied. Each
 * case makes its own locks and files, so the cases do not depend on one another.
 */
#include "kfm_msg/msg_internal_error.h"
#include "kfm_thr/thr_ip_mutex.h"
#include "kfm_thr/thr_lock_wait.h"
#include "kfm_thr/thr_mutex.h"
#include "kfm_thr/thr_read_write_semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs body(index) on n threads at once and joins them.
template <typename BODY>
void run_threads(int n, BODY body)
{
    std::vector<std::thread> threads;
    // Each thread gets its own copy of body, but what a lambda captured by reference is shared by
    // them all. Joining before the return keeps those captured locals alive long enough.
    for (int i = 0; i < n; ++i) threads.emplace_back(body, i);
    for (std::thread& t : threads) t.join();
}

// A temporary folder removed at the end of the test.
class TEMP_FOLDER {
public:
    TEMP_FOLDER()
    {
        // mkdtemp writes the chosen name over the X characters, so it needs this writable string;
        // the result is read back from the same buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "kfm_thr_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TEMP_FOLDER() { std::filesystem::remove_all(m_path); }
    std::string file(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace

TEST(ThrMutex, ReentersAndExcludesOtherThreads)
{
    THR_MUTEX_HANDLE mutex = thr_mutex_create();
    ASSERT_NE(mutex, nullptr);
    thr_mutex_lock(mutex);
    thr_mutex_lock(mutex); // the holder may lock again
    std::atomic<bool> other_got_it{false};
    std::thread other([&] {
        THR_SCOPED_MUTEX hold(mutex);
        other_got_it = true;
    });
    thr_mutex_unlock(mutex);
    // The pause gives the other thread time to reach the lock. Timing alone cannot fail the check
    // below, because the mutex is still held once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(other_got_it) << "one unlock of two must keep the mutex";
    thr_mutex_unlock(mutex);
    other.join();
    EXPECT_TRUE(other_got_it);
    thr_mutex_destroy(mutex);
}

TEST(ThrMutex, ScopedMutexSerialisesCounters)
{
    THR_MUTEX_HANDLE mutex = thr_mutex_create();
    long counter = 0; // deliberately not atomic
    // An update lost to a race would leave the total below 8 * 20000 = 160000.
    run_threads(8, [&](int) {
        for (int i = 0; i < 20000; ++i) {
            THR_SCOPED_MUTEX hold(mutex);
            ++counter;
        }
    });
    EXPECT_EQ(counter, 8 * 20000);
    thr_mutex_destroy(mutex);
}

TEST(ThrMutex, MisuseIsAnInternalError)
{
    EXPECT_THROW(thr_mutex_lock(nullptr), MSG_INTERNAL_ERROR_EXCEPTION);
    THR_MUTEX_HANDLE mutex = thr_mutex_create();
    // Nobody has locked the mutex yet, so its owner is the empty thread id, which no running
    // thread has.
    EXPECT_THROW(thr_mutex_unlock(mutex), MSG_INTERNAL_ERROR_EXCEPTION);
    thr_mutex_lock(mutex);
    // The expectation sits inside the thread because an exception leaving a thread function would
    // end the process.
    std::thread other([&] { EXPECT_THROW(thr_mutex_unlock(mutex), MSG_INTERNAL_ERROR_EXCEPTION); });
    other.join();
    thr_mutex_unlock(mutex);
    thr_mutex_destroy(mutex);
    thr_mutex_destroy(nullptr);
}

TEST(ThrMutex, TryLockFailsOnlyWhileAnotherThreadHoldsIt)
{
    THR_MUTEX_HANDLE mutex = thr_mutex_create();
    ASSERT_TRUE(thr_mutex_try_lock(mutex));
    EXPECT_TRUE(thr_mutex_try_lock(mutex)) << "the holder may enter again";
    bool other = true;
    // This has to be another thread, since the holder's own try would succeed. Joining at once
    // lets the plain bool be read without a race.
    std::thread([&] { other = thr_mutex_try_lock(mutex); }).join();
    EXPECT_FALSE(other);
    thr_mutex_unlock(mutex);
    thr_mutex_unlock(mutex);
    // The thread that got the mutex must also release it before it ends; the main thread could not
    // do so for it.
    std::thread([&] {
        other = thr_mutex_try_lock(mutex);
        if (other) thr_mutex_unlock(mutex);
    }).join();
    EXPECT_TRUE(other);
    thr_mutex_destroy(mutex);
}

TEST(ThrReadWriteSemaphore, ReadersShareWritersAreAlone)
{
    THR_READ_WRITE_SEMAPHORE semaphore;
    // Every reader keeps its lock until all readers hold theirs: this ends
    // only when readers really share.
    const int reader_count = 4;
    std::atomic<int> holding{0};
    run_threads(reader_count, [&](int) {
        THR_READ_WRITE_SEMAPHORE::READ_LOCK hold(semaphore);
        ++holding;
        while (holding.load() < reader_count) std::this_thread::yield();
    });

    std::atomic<int> readers{0}, writers{0};
    std::atomic<bool> violation{false};

    run_threads(8, [&](int index) {
        for (int i = 0; i < 5000; ++i) {
            // Each thread writes on every fourth turn, shifted by its index: thread 0 at i = 0, 4,
            // 8 and thread 1 at i = 3, 7, 11. Of its 5000 turns 1250 are writes, and readers and
            // writers keep meeting.
            if ((index + i) % 4 == 0) {
                THR_READ_WRITE_SEMAPHORE::WRITE_LOCK hold(semaphore);
                // The counters change only while the lock is held, so a writer that is really
                // alone sees itself as the first writer and no readers.
                if (++writers != 1 || readers.load() != 0) violation = true;
                --writers;
            } else {
                semaphore.lock_read();
                ++readers;
                if (writers.load() != 0) violation = true;
                --readers;
                semaphore.unlock_read();
            }
        }
    });
    EXPECT_FALSE(violation);
}

TEST(ThrIpMutex, ExcludesAnotherProcess)
{
    TEMP_FOLDER folder;
    const std::string lock_file = folder.file("db.lock");
    const std::string log_file = folder.file("log");
    // The child sends one byte through the pipe just before it tries the lock, so the parent knows
    // that it has got that far.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);

    // The lock is taken before the fork, so the child cannot get in first. The child needs a mutex
    // of its own because its inherited copy already records the lock as taken.
    THR_IP_MUTEX mutex(lock_file);
    ASSERT_EQ(thr_ip_mutex_lock(&mutex), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child blocks on its own mutex over the same file until the
        // parent releases, then writes its mark.
        close(ready[0]);
        THR_IP_MUTEX mine(lock_file);
        // Exit codes 2 and 3 tell the parent which step failed. _exit skips destructors, so the
        // child does not remove the temporary folder that the parent still uses.
        if (write(ready[1], "x", 1) != 1) _exit(2);
        if (thr_ip_mutex_lock(&mine) != 0) _exit(3);
        // The unnamed stream is closed at the end of this statement, which puts the text in the
        // file before the unlock and before _exit, which would not flush it.
        std::ofstream(log_file, std::ios::app) << "child\n";
        thr_ip_mutex_unlock(&mine);
        _exit(0);
    }
    // With its own write end closed, the parent's read answers 0 if the child dies early, instead
    // of blocking for good.
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // This leaves the child time to run into the lock; if the lock did not hold it back, its mark
    // would land before the parent's.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(log_file, std::ios::app) << "parent\n";
    EXPECT_EQ(thr_ip_mutex_unlock(&mutex), 0);

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(log_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "parent\nchild\n");
}

TEST(ThrIpMutex, ReentrantForTheHolderAndExclusiveBetweenThreads)
{
    TEMP_FOLDER folder;
    THR_IP_MUTEX mutex(folder.file("db.lock"));
    {
        // The depth goes from 1 to 2 and back, and the file lock is dropped only when outer ends.
        THR_IP_SCOPED_MUTEX outer(&mutex);
        THR_IP_SCOPED_MUTEX inner(&mutex);
    }
    long counter = 0;
    run_threads(4, [&](int) {
        for (int i = 0; i < 200; ++i) {
            // All four threads share one mutex object, so this exercises the waiting inside the
            // process as well as the file lock.
            THR_IP_SCOPED_MUTEX hold(&mutex);
            ++counter;
        }
    });
    EXPECT_EQ(counter, 4 * 200);
    EXPECT_EQ(thr_ip_mutex_unlock(&mutex), EPERM);
}

TEST(ThrIpMutex, NullTakesNoLockAndBadFileIsReported)
{
    EXPECT_EQ(thr_ip_mutex_lock(nullptr), 0);
    EXPECT_EQ(thr_ip_mutex_unlock(nullptr), 0);
    { THR_IP_SCOPED_MUTEX none(nullptr); }

    TEMP_FOLDER folder;
    // Opening creates a missing file but not a missing folder, hence ENOENT.
    THR_IP_MUTEX missing(folder.file("no_such_folder/db.lock"));
    EXPECT_EQ(thr_ip_mutex_lock(&missing), ENOENT);
    try {
        THR_IP_SCOPED_MUTEX hold(&missing);
        FAIL() << "lock succeeded";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_NE(e.condition().find("no_such_folder/db.lock"), std::string::npos) << e.condition();
    }
    // A failed lock leaves the mutex free for the next try.
    EXPECT_EQ(thr_ip_mutex_unlock(&missing), EPERM);
}

// A lock whose try says whether it is free and whose lock takes a while.
struct THR_TEST_SLOW_LOCK {
    // The answer try_lock gives; locks counts the calls that reached the blocking lock.
    bool free = false;
    int locks = 0;
    bool try_lock() { return free; }
    void lock()
    {
        ++locks;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

TEST(ThrLockWait, OnlyWaitsForHeldLocksCountAndOnTheWaitingThread)
{
    // Earlier work on this thread may already have added to the tally, so only differences from
    // this value are checked.
    const std::int64_t start = thr_lock_wait_ns();
    THR_TEST_SLOW_LOCK free_lock;
    free_lock.free = true;
    thr_lock_timed(free_lock);
    EXPECT_EQ(free_lock.locks, 0);
    EXPECT_EQ(thr_lock_wait_ns(), start) << "a free lock costs no clock";

    THR_TEST_SLOW_LOCK held;
    thr_lock_timed(held);
    EXPECT_EQ(held.locks, 1);
    const std::int64_t waited = thr_lock_wait_ns() - start;
    // The fake lock sleeps for at least 5 ms, which is 5,000,000 ns.
    EXPECT_GE(waited, 5'000'000) << "the whole wait counts";

    std::int64_t other = -1;
    std::thread([&] { other = thr_lock_wait_ns(); }).join();
    EXPECT_EQ(other, 0) << "each thread keeps its own tally";
    EXPECT_EQ(thr_lock_wait_ns() - start, waited);
}
