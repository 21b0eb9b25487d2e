/*
 * Reports the memory figures of the process and checks the guards of all registered segments.
 * Segments enter and leave a shared list through their constructor and destructor, and the guard
 * check walks that list under its mutex. The figures come from the Linux status file, getrusage
 * and the glibc heap statistics, with one source standing in when another gives zero.
 */
#include "kfm_mem/mem_manager.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <vector>

namespace {

struct SEGMENT_LIST {
    std::mutex mutex;
    // The pointers are not owned. A segment removes itself at the start of its destructor, so an
    // entry stays valid while the mutex is held.
    std::vector<MEM_SEGMENT*> segments;
};

// Never destroyed: segments of other libraries may unregister during exit.
SEGMENT_LIST& segment_list()
{
    static SEGMENT_LIST* list = new SEGMENT_LIST;
    return *list;
}

// A "VmXXX:   1234 kB" figure of /proc/self/status in bytes; 0 when missing.
std::uint64_t proc_status_bytes(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    std::uint64_t result = 0;
    const std::size_t key_len = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The colon test rejects a longer name that merely begins with the key.
        if (std::strncmp(line, key, key_len) != 0 || line[key_len] != ':') continue;
        unsigned long long kib = 0;
        // The kernel's kB means 1024 bytes, so 1234 kB becomes 1263616.
        if (std::sscanf(line + key_len + 1, "%llu", &kib) == 1) result = kib * 1024ULL;
        break;
    }
    std::fclose(f);
    return result;
}

std::uint64_t rusage_peak_bytes()
{
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024ULL;
}

} // namespace

MEM_SEGMENT* MEM_MANAGER::get_default_segment()
{
    static MEM_SEGMENT* segment = new MEM_SEGMENT("default");
    return segment;
}

std::uint64_t MEM_MANAGER::current_total_memory()
{
    return proc_status_bytes("VmRSS");
}

std::uint64_t MEM_MANAGER::peak_total_memory()
{
    std::uint64_t peak = proc_status_bytes("VmHWM");
    if (peak == 0) peak = rusage_peak_bytes();
    // The two figures are read at different moments, so memory may have grown since the peak was
    // read; the maximum keeps the peak from falling below the current figure.
    return std::max(peak, current_total_memory());
}

void MEM_MANAGER::register_segment(MEM_SEGMENT* segment)
{
    SEGMENT_LIST& list = segment_list();
    std::lock_guard<std::mutex> lock(list.mutex);
    // A segment listed twice would have its broken blocks counted twice.
    if (std::find(list.segments.begin(), list.segments.end(), segment) == list.segments.end())
        list.segments.push_back(segment);
}

void MEM_MANAGER::unregister_segment(MEM_SEGMENT* segment)
{
    SEGMENT_LIST& list = segment_list();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.segments.erase(std::remove(list.segments.begin(), list.segments.end(), segment), list.segments.end());
}

void MEM_MANAGER::check_memory_guards()
{
    std::string broken_in;
    std::size_t broken = 0;
    {
        SEGMENT_LIST& list = segment_list();
        std::lock_guard<std::mutex> lock(list.mutex);
        for (const MEM_SEGMENT* s : list.segments) {
            // This takes the segment's mutex while the list mutex is held. Code holding a
            // segment's mutex must not register or unregister, or two threads could block each
            // other.
            std::size_t n = s->count_broken_guards();
            if (n == 0) continue;
            // Keeps the first name but sums all counts: 0, 2 and 1 report 3 blocks and name the
            // second segment.
            if (broken == 0) broken_in = s->name();
            broken += n;
        }
    }
    // Reporting waits until the list mutex is released, so code run by the report can use the
    // list.
    if (broken != 0)
        MSG_INTERNAL_ERROR::report("Memory guards broken in " + std::to_string(broken) +
                                       " block(s), first in segment " + broken_in,
                                   "MEM", "platform/kfm_mem/mem_manager", __LINE__);
}

std::uint64_t mem_get_current_bytes()
{
    struct mallinfo2 info = ::mallinfo2();
    // Large blocks are mapped outside the heap arenas and counted separately, so both figures are
    // needed.
    const std::uint64_t bytes = static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
    // Another allocator in the process leaves the figures empty; the
    // resident size is the nearest answer then.
    return bytes != 0 ? bytes : MEM_MANAGER::current_total_memory();
}
