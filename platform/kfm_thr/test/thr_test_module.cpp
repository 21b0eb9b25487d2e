// A module for the loader tests: one entry with a known answer.
extern "C" __attribute__((visibility("default"))) int thr_test_module_answer()
{
    return 42;
}
