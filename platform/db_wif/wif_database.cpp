/*
 * Turns a model name into a full path and passes each request on by that path, keeping only the
 * mutexes itself. load_model works through the service its caller passes in, while find_model and
 * remove_model use the one from construction and give null or false when that is null.
 */
#include "db_wif/wif_database.h"

#include "db_wif/wif_manager.h"
#include "kfm_gen/gen_project.h"

#include <filesystem>
#include <system_error>

WIF_DATABASE::~WIF_DATABASE() = default;

WIF_PATH WIF_DATABASE::get_model_path(const std::string& name) const
{
    WIF_PATH path = m_path;
    path.set_model(name);
    return path;
}

THR_IP_MUTEX* WIF_DATABASE::get_ip_mutex(const std::string& name)
{
    // The slot is filled on first use, so later calls for the name return the same mutex, which
    // lives as long as the database.
    std::unique_ptr<THR_IP_MUTEX>& slot = m_mutexes[name];
    if (!slot) {
        std::string folder = m_path.as_string();
        if (folder.empty() || folder[0] != '/') folder = gen_get_project_dir_path() + "/" + folder;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        slot = std::make_unique<THR_IP_MUTEX>(folder + "/" + name + ".lock");
    }
    return slot.get();
}

WIF_MODEL* WIF_DATABASE::load_model(WIF_MANAGER* service, const std::string& name, const std::string& type)
{
    if (service == nullptr || !service->has_handler(type)) return nullptr;
    const WIF_PATH path = get_model_path(name);
    // An open model comes before its file, so its changes in memory aren't replaced.
    WIF_MODEL* model = service->find_model(path);
    if (model == nullptr && WIF_FILE(service->get_model_file(path, type)).exists())
        model = service->load_model(path, type);
    // Also reached when the file exists but loading it gave null.
    if (model == nullptr) model = service->open_model(path, type, WIF_MANAGER::OPEN_OR_CREATE);
    if (model != nullptr && m_read_only) model->get_header().set_read_only(true);
    return model;
}

WIF_MODEL* WIF_DATABASE::find_model(const std::string& name) const
{
    return m_service != nullptr ? m_service->find_model(get_model_path(name)) : nullptr;
}

bool WIF_DATABASE::remove_model(const std::string& name)
{
    const WIF_PATH path = get_model_path(name);
    if (m_service == nullptr || m_service->find_model(path) == nullptr) return false;
    m_service->close_model(path);
    return true;
}
