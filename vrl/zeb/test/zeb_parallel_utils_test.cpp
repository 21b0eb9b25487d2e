/*
 * Takes the per-thread records through one full life: creating the shared variable, using it from
 * several threads and tearing it down, with calls made out of order expected to raise internal
 * errors.
 */
#include "kfm_err/err_abnormal_exit.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl_werbo/werbo_simulator.h"
#include "zeb_test_support.h"

#include <thread>

TEST(ZebParallelUtils, EveryThreadKeepsItsOwnData)
{
    EXPECT_EQ(zeb_internal_error_of([] { zeb_initialize_thread(); }), "zeb_thread_var != NULL");
    zeb_create_thread_var();
    EXPECT_EQ(zeb_internal_error_of([] { zeb_create_thread_var(); }), "zeb_thread_var == NULL");

    zeb_initialize_thread();
    ZEB_THREAD_LOCAL_DATA* mine = zeb_get_thread_local_data();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->simulator, nullptr);

    // A thread that never initialised gets its record on first use; its
    // simulator goes with it.
    ZEB_THREAD_LOCAL_DATA* other = nullptr;
    std::thread worker([&] {
        other = zeb_get_thread_local_data();
        other->simulator = new WERBO_WAVSIM_SIMULATOR();
        zeb_destroy_thread();
    });
    // The join makes the worker's write to other visible here. The worker has destroyed its
    // record, so only the address is compared.
    worker.join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(zeb_get_thread_local_data(), mine);

    // No record: an error, except in an abnormal exit.
    std::thread bare([] {
        EXPECT_EQ(zeb_internal_error_of([] { zeb_destroy_thread(); }), "data != NULL || ::err_is_in_abnormal_exit()");
    });
    bare.join();
    // Set before the thread starts: in this state the getter returns null and creates no record,
    // and destroying without one is accepted.
    err_set_abnormal_exit(true);
    std::thread exiting([] {
        EXPECT_EQ(zeb_get_thread_local_data(), nullptr);
        EXPECT_EQ(zeb_internal_error_of([] { zeb_destroy_thread(); }), "");
    });
    exiting.join();
    err_set_abnormal_exit(false);

    // This thread's record goes first, then the variable.
    zeb_destroy_thread();
    zeb_destroy_thread_var();
    EXPECT_EQ(zeb_internal_error_of([] { zeb_destroy_thread_var(); }), "zeb_thread_var != NULL");
}
