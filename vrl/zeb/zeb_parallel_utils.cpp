// Per-thread simulation data.
#include "vrl/zeb/zeb_parallel_utils.h"

#include "kfm_err/err_abnormal_exit.h"
#include "kfm_thr/thr_thread_var.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl_werbo/werbo_simulator.h"

#include <new>

namespace {
const char* const ZEB_PARALLEL_UTILS_SOURCE = "vrl/zeb/zeb_parallel_utils";
// Null also means "not created": zeb_thread_var_exists reports it and the asserts below test it,
// so zeb_destroy_thread_var must put it back before the variable can be created again.
THR_THREAD_VAR zeb_thread_var = nullptr;
} // namespace

void zeb_create_thread_var()
{
    ZEB_ASSERT(zeb_thread_var == NULL, ZEB_PARALLEL_UTILS_SOURCE);
    const int success = thr_thread_var_init(&zeb_thread_var);
    ZEB_ASSERT(success == 0, ZEB_PARALLEL_UTILS_SOURCE);
}

void zeb_destroy_thread_var()
{
    ZEB_ASSERT(zeb_thread_var != NULL, ZEB_PARALLEL_UTILS_SOURCE);
    const int success = thr_thread_var_destroy(zeb_thread_var);
    ZEB_ASSERT(success == 0, ZEB_PARALLEL_UTILS_SOURCE);
    zeb_thread_var = nullptr;
}

bool zeb_thread_var_exists() { return zeb_thread_var != nullptr; }

void zeb_initialize_thread()
{
    ZEB_ASSERT(zeb_thread_var != NULL, ZEB_PARALLEL_UTILS_SOURCE);
    // The nothrow form turns a failed allocation into a null that the assert can name, instead of
    // a std::bad_alloc.
    auto* data = new (std::nothrow) ZEB_THREAD_LOCAL_DATA();
    ZEB_ASSERT(data != NULL, ZEB_PARALLEL_UTILS_SOURCE);
    const int success = thr_thread_var_set(zeb_thread_var, data);
    // The thread variable did not take the record, so nothing else could free it later; this must
    // come before the assert.
    if (success != 0) delete data;
    ZEB_ASSERT(success == 0, ZEB_PARALLEL_UTILS_SOURCE);
}

ZEB_THREAD_LOCAL_DATA* zeb_get_thread_local_data()
{
    ZEB_ASSERT(zeb_thread_var != NULL, ZEB_PARALLEL_UTILS_SOURCE);
    if (err_is_in_abnormal_exit()) return nullptr;
    auto* retval = static_cast<ZEB_THREAD_LOCAL_DATA*>(thr_thread_var_get(zeb_thread_var));
    // A thread that was never given a record gets one here, and the second read fetches what was
    // just stored.
    if (retval == nullptr) {
        zeb_initialize_thread();
        retval = static_cast<ZEB_THREAD_LOCAL_DATA*>(thr_thread_var_get(zeb_thread_var));
    }
    ZEB_ASSERT(retval != nullptr, ZEB_PARALLEL_UTILS_SOURCE);
    return retval;
}

void zeb_destroy_thread()
{
    ZEB_ASSERT(zeb_thread_var != NULL, ZEB_PARALLEL_UTILS_SOURCE);
    // Taken directly: a thread without a record has nothing to free.
    auto* data = static_cast<ZEB_THREAD_LOCAL_DATA*>(thr_thread_var_get(zeb_thread_var));
    if (data != nullptr) {
        // The record has no destructor of its own, so deleting it alone would leak the simulator.
        delete data->simulator;
        data->simulator = nullptr;
        delete data;
    }
    ZEB_ASSERT(data != NULL || ::err_is_in_abnormal_exit(), ZEB_PARALLEL_UTILS_SOURCE);
    // Clearing the slot makes a later zeb_get_thread_local_data on this thread build a new record
    // instead of finding the freed one.
    const int success = thr_thread_var_set(zeb_thread_var, nullptr);
    ZEB_ASSERT(success == 0, ZEB_PARALLEL_UTILS_SOURCE);
}
