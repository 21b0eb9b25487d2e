/*
 * Counts the living initialisers of each module name in one registry for the whole process.
 * Construction raises a count, destruction lowers it and a query looks for the entry, each under
 * the registry's mutex.
 */
#include "kfm_mem/mem_initializer.h"

#include "kfm_mem/mem_manager.h"

#include <map>
#include <mutex>

namespace {

struct MODULE_REGISTRY {
    std::mutex mutex;
    // An entry exists only while its count is above zero. The transparent comparison allows lookup
    // by string_view.
    std::map<std::string, int, std::less<>> counts;
};

// Never destroyed: libraries unload in any order at exit.
MODULE_REGISTRY& registry()
{
    static MODULE_REGISTRY* r = new MODULE_REGISTRY;
    return *r;
}

} // namespace

MEM_INITIALIZER::MEM_INITIALIZER(const char* module) : m_module(module != nullptr ? module : "")
{
    MEM_MANAGER::get_default_segment();
    MODULE_REGISTRY& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.counts[m_module];
}

MEM_INITIALIZER::~MEM_INITIALIZER()
{
    MODULE_REGISTRY& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.counts.find(m_module);
    if (it != r.counts.end() && --it->second == 0) r.counts.erase(it);
}

bool MEM_INITIALIZER::is_initialized(const char* module)
{
    MODULE_REGISTRY& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The null test must come first, because a string_view cannot be built from a null pointer.
    return module != nullptr && r.counts.find(std::string_view(module)) != r.counts.end();
}
