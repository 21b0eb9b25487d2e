/*
 * Opens a bin on construction and keeps the returned scope, which the destructor hands back, so
 * closing goes by scope and not by name.
 */
#include "kfm_gen/gen_profiler.h"

GEN_PROFILER::GEN_PROFILER(const char* module, const char* name, int level_mask, const char* tag)
    : m_scope(GEN_PROFILE_BINS::open_bin(module, name, level_mask, tag, nullptr))
{
}

GEN_PROFILER::GEN_PROFILER(const char* module, const char* name, const char* tag)
    : m_scope(GEN_PROFILE_BINS::open_bin(module, name, GEN_PROFILE_BINS::ALL_LEVELS, tag, nullptr))
{
}

GEN_PROFILER::~GEN_PROFILER() { GEN_PROFILE_BINS::close_scope(m_scope); }
