#pragma once
// A profiling bin open for the life of the object. Bins opened inside it on
// the same thread and left open are closed with it.
#include "kfm_gen/gen_profile_bins.h"

class GEN_PROFILER {
public:
    GEN_PROFILER(const char* module, const char* name, int level_mask = GEN_PROFILE_BINS::ALL_LEVELS,
                 const char* tag = nullptr);
    GEN_PROFILER(const char* module, const char* name, const char* tag);
    ~GEN_PROFILER();
    GEN_PROFILER(const GEN_PROFILER&) = delete;
    GEN_PROFILER& operator=(const GEN_PROFILER&) = delete;

private:
    GEN_PROFILE_BINS::SCOPE m_scope;
};
