#include "kfm_put/put_processor_manager.h"

#include "kfm_cfg_ini/cfg_ini.h"

#include <oneapi/tbb/scalable_allocator.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <malloc.h>
#include <thread>

namespace {

int machine_processors()
{
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(std::min(count, static_cast<unsigned>(INT_MAX)));
}

std::atomic<int> s_max_threads{0};  // 0: the machine's count
std::atomic<int> s_job_threads{0};  // 0: not initialised

} // namespace

int PUT_PROCESSOR_MANAGER::get_max_threads(int limit)
{
    int max_threads = s_max_threads.load();
    // Without an explicit setting the switch decides; 0 or less means the machine's count.
    if (max_threads < 1) max_threads = cfg_get_int_value("max_threads", 0);
    if (max_threads < 1) max_threads = machine_processors();
    return std::max(1, std::min(limit, max_threads));
}

void PUT_PROCESSOR_MANAGER::set_max_threads(int max_threads)
{
    s_max_threads = max_threads < 1 ? 0 : max_threads;
}

void PUT_PROCESSOR_MANAGER::initialize(int processors)
{
    s_job_threads = processors < 1 ? 0 : processors;
}

int PUT_PROCESSOR_MANAGER::get_job_threads()
{
    int processors = s_job_threads.load();
    return get_max_threads(processors < 1 ? INT_MAX : processors);
}

void PUT_PROCESSOR_MANAGER::clean_allocation_buffers()
{
    // The scalable allocator sets itself up on its first allocation, and its
    // commands crash before that (seen in a process that never allocated
    // through it); one small allocation makes the command safe.
    static const bool allocator_ready = (scalable_free(scalable_malloc(16)), true);
    static_cast<void>(allocator_ready);
    scalable_allocation_command(TBBMALLOC_CLEAN_ALL_BUFFERS, nullptr);
    malloc_trim(0);
}

void PUT_PROCESSOR_MANAGER::reset()
{
    s_max_threads = 0;
    s_job_threads = 0;
}
