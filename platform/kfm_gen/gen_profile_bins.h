#pragma once
// Profiling bins: a process-wide tree of named bins. Each thread opens and
// closes bins in nested order; a bin opened while another is open on the same
// thread becomes its child. A bin keeps the number of closed runs and their
// total time, so it can be read back or dumped at the end of a run.
#include <cstddef>
#include <string>
#include <vector>

struct GEN_PROFILE_BIN_INFO {
    int depth = 0;         // 0 for bins opened with nothing else open
    std::string module;
    std::string name;
    std::string tag;       // the tag, or the group tag of a user-tagged bin
    std::string user_tag;
    int level_mask = 0;
    long long calls = 0;   // closed runs
    double seconds = 0.0;  // total time of the closed runs
    int open = 0;          // runs open right now, on any thread
};

class GEN_PROFILE_BINS {
public:
    static constexpr int ALL_LEVELS = 2147483647;

    static void open_with_tag(const char* module, const char* name, int level_mask = ALL_LEVELS,
                              const char* tag = nullptr);
    static void open_with_tag(const char* module, const char* name, const char* tag);
    static void open_with_user_tag(const char* module, const char* name, const char* user_tag,
                                   const char* group_tag = nullptr);

    // Closes the innermost open bin of that name on this thread. Bins opened
    // inside it and still open are closed with it (and a debug line says so);
    // a name that is not open only gives a debug line.
    static void close(const char* name);
    // The same, for callers that mean to close everything opened inside.
    static void close_recursively(const char* name);

    // Bins opened on this thread and not yet closed.
    static int get_open_depth();

    // Every bin, parents before children, in the order they were first opened.
    static std::vector<GEN_PROFILE_BIN_INFO> snapshot();
    // One line per bin, indented by depth: "HOLMA holma_finalize [Finalize]: 1.250 s in 1 call".
    static std::string dump();

    // Forgets every bin. For tests only.
    static void reset_for_test();

private:
    friend class GEN_PROFILER;
    struct SCOPE {
        size_t depth;
        const void* bin;
    };
    static SCOPE open_bin(const char* module, const char* name, int level_mask, const char* tag,
                          const char* user_tag);
    static void close_scope(const SCOPE& scope);
    static void close_named(const char* name, bool report_inner);
};

// A bin open for the life of a scope: opened with TAG under MODULE, closed
// when the scope ends, also by an exception.
class GEN_PROFILE_SCOPE {
public:
    GEN_PROFILE_SCOPE(const char* module, const char* name, const char* tag) : m_name(name)
    {
        GEN_PROFILE_BINS::open_with_tag(module, name, tag);
    }
    ~GEN_PROFILE_SCOPE()
    {
        try {
            GEN_PROFILE_BINS::close(m_name);
        } catch (...) {
        }
    }
    GEN_PROFILE_SCOPE(const GEN_PROFILE_SCOPE&) = delete;
    GEN_PROFILE_SCOPE& operator=(const GEN_PROFILE_SCOPE&) = delete;

private:
    const char* m_name;
};
