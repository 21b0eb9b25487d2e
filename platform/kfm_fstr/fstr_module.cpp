/*
 * Holds one process-wide code in an atomic, so threads need no lock.
 */
#include "kfm_fstr/fstr_module.h"

#include <atomic>

namespace {
std::atomic<int> g_module_code{0};
}

int fstr_get_module_enum() { return g_module_code.load(); }
void fstr_set_module_enum(int code) { g_module_code.store(code); }
