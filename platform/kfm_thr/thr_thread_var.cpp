/*
 * Wraps a POSIX thread-specific key in a heap record whose address is the handle: init allocates
 * it, get and set go through its key, and destroy frees it.
 */
#include "kfm_thr/thr_thread_var.h"

#include <cerrno>
#include <new>
#include <pthread.h>

struct THR_THREAD_VAR_RECORD {
    pthread_key_t key;
};

int thr_thread_var_init(THR_THREAD_VAR* var)
{
    if (var == nullptr) return EINVAL;
    auto* record = new (std::nothrow) THR_THREAD_VAR_RECORD;
    if (record == nullptr) return ENOMEM;
    // No destructor is registered, so what a thread's value points to is not freed when that
    // thread exits.
    int error = pthread_key_create(&record->key, nullptr);
    if (error != 0) {
        delete record;
        return error;
    }
    *var = record;
    return 0;
}

void* thr_thread_var_get(THR_THREAD_VAR var)
{
    return var == nullptr ? nullptr : pthread_getspecific(var->key);
}

int thr_thread_var_set(THR_THREAD_VAR var, void* value)
{
    if (var == nullptr) return EINVAL;
    return pthread_setspecific(var->key, value);
}

int thr_thread_var_destroy(THR_THREAD_VAR var)
{
    if (var == nullptr) return EINVAL;
    int error = pthread_key_delete(var->key);
    // The record goes even when the key deletion fails, so the handle is dead whatever is
    // returned.
    delete var;
    return error;
}

void* thr_thread_self()
{
    return reinterpret_cast<void*>(pthread_self());
}
