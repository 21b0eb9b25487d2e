#include "vrl/dax/dax_mz_generic_names.h"

#include <mutex>
#include <shared_mutex>

namespace {

struct TABLE {
    std::shared_mutex mutex;
    std::map<std::string, std::string> names;
};

TABLE& table()
{
    static TABLE t;
    return t;
}

} // namespace

bool dax_mz_translate_generic_name(const std::string& block_name, std::string& column_name)
{
    TABLE& t = table();
    std::shared_lock lock(t.mutex);
    const auto found = t.names.find(block_name);
    if (found == t.names.end()) return false;
    column_name = found->second;
    return true;
}

void dax_mz_set_generic_names(std::map<std::string, std::string> names)
{
    TABLE& t = table();
    std::unique_lock lock(t.mutex);
    t.names = std::move(names);
}
