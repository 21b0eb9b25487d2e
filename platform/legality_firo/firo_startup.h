#pragma once
// Start-up calls of the legality rule engine: the first call of
// firo_initialize_threads sets the engine's worker count (the hardware's
// thread count, at least 1) and later calls keep it; lab_dummy makes the
// logic-array block rules load (it counts its calls).
int firo_initialize_threads();
int firo_get_thread_count();
void lab_dummy();
int lab_dummy_call_count();
void firo_reset_for_test();
