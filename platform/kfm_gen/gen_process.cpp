/*
 * Answers questions about the running process and writes notes through msg_local_debug. The build
 * kind is settled at compile time, while the program's path is read from the system on each call.
 * The hack banner keeps a process-wide set of sites under a mutex, which the reset for tests
 * shares.
 */
#include "kfm_gen/gen_process.h"

#include "kfm_msg/msg_debug.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

bool gen_debug_is_customer_build()
{
#ifdef NDEBUG
    return true;
#else
    return false;
#endif
}

bool gen_get_is_qt() { return false; }

std::string gen_get_module_filename()
{
    std::error_code ec;
    // On Linux this link leads to the running program's file.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

void gen_log_cookie(const char* description, uint64_t cookie)
{
    // The cast makes the argument match %llu whatever type uint64_t is.
    msg_local_debug("GEN", 2, "Netlist cookie of %s: %llu", description ? description : "",
                    static_cast<unsigned long long>(cookie));
}

namespace {

// The sites whose banner was written.
struct HACK_SITES {
    std::mutex mutex;
    std::set<std::pair<std::string, int>> written;
};

HACK_SITES& hack_sites()
{
    // Made on first use, which the language guards against threads arriving together.
    static HACK_SITES sites;
    return sites;
}

} // namespace

void gen_reset_hack_warnings_for_test()
{
    HACK_SITES& sites = hack_sites();
    std::lock_guard<std::mutex> lock(sites.mutex);
    sites.written.clear();
}

bool gen_hack_warning(const char* source_path, int line, const char* owner, int case_number,
                      const char* description)
{
    std::mutex& s_mutex = hack_sites().mutex;
    // Only references are taken before the lock; the set itself is touched after it.
    std::set<std::pair<std::string, int>>& s_written = hack_sites().written;
    std::string source = source_path ? source_path : "";
    // The four lines stay together when threads meet banners at once.
    std::lock_guard<std::mutex> lock(s_mutex);
    // emplace reports whether the pair was new, so looking up and marking the site are one step.
    if (!s_written.emplace(source, line).second) return false;
    msg_local_debug("GEN", 0, "****** HACK WARNING ******");
    msg_local_debug("GEN", 0, "\t%s(%d) contains a hack by %s and is tracked by case %d", source.c_str(), line,
                    owner ? owner : "", case_number);
    msg_local_debug("GEN", 0, "\tDescription: %s.", description ? description : "");
    msg_local_debug("GEN", 0, "**** END HACK WARNING ****");
    return true;
}
