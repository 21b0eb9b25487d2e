#include "vlg_virsk/virsk_timing_netlist_manager.h"

#include <map>
#include <mutex>

namespace {

std::mutex s_mutex;

std::map<std::string, bool>& models() // name -> common
{
    static std::map<std::string, bool> loaded;
    return loaded;
}

} // namespace

void VIRSK_TIMING_NETLIST_MANAGER::load_cell_model(const std::string& name, bool common)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    models().emplace(name, common);
}

bool VIRSK_TIMING_NETLIST_MANAGER::is_cell_model_loaded(const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return models().count(name) != 0;
}

std::size_t VIRSK_TIMING_NETLIST_MANAGER::get_num_loaded_cell_models()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return models().size();
}

void VIRSK_TIMING_NETLIST_MANAGER::unload_cell_models(bool keep_common_models)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    for (auto it = models().begin(); it != models().end();) {
        if (keep_common_models && it->second) ++it;
        else it = models().erase(it);
    }
}
