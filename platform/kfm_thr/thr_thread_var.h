#pragma once
// Thread variables: one pointer-sized value per thread under one handle.
// A thread that never set a value reads null. The functions that answer an
// int give 0 on success.

struct THR_THREAD_VAR_RECORD;
using THR_THREAD_VAR = THR_THREAD_VAR_RECORD*;

// Creates a variable into *var. Non-zero when var is null or no variable
// can be made (the system limit of thread keys is reached).
int thr_thread_var_init(THR_THREAD_VAR* var);
// The calling thread's value; null when it set none or var is null.
void* thr_thread_var_get(THR_THREAD_VAR var);
int thr_thread_var_set(THR_THREAD_VAR var, void* value);
// Ends the variable. The values of the threads are not freed: their owners
// clear them first.
int thr_thread_var_destroy(THR_THREAD_VAR var);

// An id of the calling thread, for printing with %p.
void* thr_thread_self();
