#pragma once
// Per-thread simulation data: every thread that simulates keeps its own
// circuit simulator, so simulations on different threads never share one.
// The record lives in one process-wide thread variable; the database
// manager creates the variable, and parallel jobs give their threads a
// record through zeb_initialize_thread / zeb_destroy_thread.
#include "vrl/zeb/zeb_export.h"

class WERBO_WAVSIM_SIMULATOR;

struct ZEB_THREAD_LOCAL_DATA {
    // Owned; null until the thread's first simulation needs it.
    WERBO_WAVSIM_SIMULATOR* simulator = nullptr;
};

ZEB_EXPORT void zeb_create_thread_var();
ZEB_EXPORT void zeb_destroy_thread_var();
ZEB_EXPORT bool zeb_thread_var_exists();
// A fresh record without a simulator for the calling thread.
ZEB_EXPORT void zeb_initialize_thread();
// Frees the calling thread's simulator and record.
ZEB_EXPORT void zeb_destroy_thread();
// The calling thread's record, made on first use; null in an abnormal exit.
ZEB_EXPORT ZEB_THREAD_LOCAL_DATA* zeb_get_thread_local_data();
