/*
 * Finds, makes, loads, saves and deletes models for callers who hold plain pointers to them. The
 * type name picks the handler that does the disk work, the path text picks the open model, and
 * get_model_file joins the two into a file name. A handler must be registered before its type is
 * used. Replacing, closing or deleting a model ends the life of the pointers handed out for it.
 */
#include "db_wif/wif_manager.h"

#include "kfm_gen/gen_project.h"

#include <filesystem>
#include <system_error>

std::string WIF_FILE::get_full_path_without_extension() const
{
    const std::string::size_type slash = m_full_path.find_last_of('/');
    const std::string::size_type dot = m_full_path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "/p/top.final/net" comes back whole,
    // while "/p/top.final/net.x" loses its ".x".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return m_full_path;
    return m_full_path.substr(0, dot);
}

bool WIF_FILE::exists() const
{
    std::error_code error;
    return std::filesystem::is_regular_file(m_full_path, error);
}

bool WIF_MODEL_HANDLER::delete_model_files(const WIF_FILE& file)
{
    namespace fs = std::filesystem;
    const fs::path own(file.get_full_path());
    // The trailing dot keeps neighbours apart: for "net.x" the prefix "net." matches "net.bak" but
    // not "network.x".
    const std::string base = fs::path(file.get_full_path_without_extension()).filename().string() + ".";
    std::error_code error;
    fs::remove(own, error);
    // The test is whether the file is gone, not whether remove did anything, so a file that was
    // not there counts as deleted.
    bool all_gone = !fs::exists(own, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(own.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, base.size(), base) != 0) continue;
        fs::remove(entry.path(), error);
        all_gone = all_gone && !fs::exists(entry.path(), error);
    }
    return all_gone;
}

// Members go in reverse order of declaration: mutexes, models, then handlers, so the models go
// while the registered handlers still exist.
WIF_MANAGER::~WIF_MANAGER() = default;

bool WIF_MANAGER::register_handler(WIF_MODEL_HANDLER* handler)
{
    // Owning the pointer before any check means the early return frees a rejected handler.
    std::unique_ptr<WIF_MODEL_HANDLER> owned(handler);
    if (handler == nullptr || has_handler(handler->name_of_handled_type())) return false;
    const std::string type = handler->name_of_handled_type();
    m_handlers.emplace(type, std::move(owned));
    return true;
}

WIF_MODEL_HANDLER* WIF_MANAGER::get_handler(const std::string& type) const
{
    auto it = m_handlers.find(type);
    return it == m_handlers.end() ? nullptr : it->second.get();
}

std::string WIF_MANAGER::get_model_file(const WIF_PATH& path, const std::string& type) const
{
    const WIF_MODEL_HANDLER* handler = get_handler(type);
    std::string file = path.as_string();
    // With project directory "/p", "db/top.final/net" becomes "/p/db/top.final/net" plus the
    // extension; without a handler no extension is added.
    if (file.empty() || file[0] != '/') file = gen_get_project_dir_path() + "/" + file;
    return handler != nullptr ? file + "." + handler->get_type_extension() : file;
}

WIF_MODEL* WIF_MANAGER::open_model(const WIF_PATH& path, const std::string& type, int mode)
{
    WIF_MODEL_HANDLER* handler = get_handler(type);
    if (handler == nullptr) return nullptr;
    const std::string key = path.as_string();
    auto it = m_models.find(key);
    // Open models are found by path alone; the type only picks the handler that makes a new one.
    if (it != m_models.end() && mode != CREATE_NEW) return it->second.get();
    if (mode == OPEN_EXISTING) return nullptr;
    std::unique_ptr<WIF_MODEL> model(handler->create_new_model(path));
    if (!model) return nullptr;
    // write_model and get_ip_mutex work out the file from the header's path, so it has to be set.
    model->get_header().set_path(path);
    WIF_MODEL* result = model.get();
    m_models[key] = std::move(model);
    return result;
}

WIF_MODEL* WIF_MANAGER::load_model(const WIF_PATH& path, const std::string& type)
{
    WIF_MODEL_HANDLER* handler = get_handler(type);
    if (handler == nullptr) return nullptr;
    std::unique_ptr<WIF_MODEL> model(handler->read_model_from_file(path, WIF_FILE(get_model_file(path, type))));
    // Nothing is replaced until the read has succeeded, so a failed load keeps the model that was
    // open.
    if (!model) return nullptr;
    WIF_MODEL* result = model.get();
    m_models[path.as_string()] = std::move(model);
    return result;
}

std::unique_ptr<WIF_MODEL> WIF_MANAGER::reload_model(const WIF_PATH& path, const std::string& type)
{
    WIF_MODEL_HANDLER* handler = get_handler(type);
    if (handler == nullptr) return nullptr;
    return std::unique_ptr<WIF_MODEL>(handler->read_model_from_file(path, WIF_FILE(get_model_file(path, type))));
}

void WIF_MANAGER::write_model(WIF_MODEL* model, bool* ok)
{
    WIF_MODEL_HANDLER* handler = model != nullptr ? get_handler(model->get_type()) : nullptr;
    bool written = false;
    if (handler != nullptr) {
        const std::string file = get_model_file(model->get_header().get_path(), model->get_type());
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
        written = handler->write_model_to_file(model, WIF_FILE(file), false);
    }
    if (ok != nullptr) *ok = written;
}

bool WIF_MANAGER::delete_model(const WIF_PATH& path, const std::string& type)
{
    // The model is forgotten even when its type has no handler; the file step is then skipped and
    // the result is true.
    m_models.erase(path.as_string());
    WIF_MODEL_HANDLER* handler = get_handler(type);
    return handler == nullptr || handler->delete_model_files(WIF_FILE(get_model_file(path, type)));
}

WIF_MODEL* WIF_MANAGER::find_model(const WIF_PATH& path) const
{
    auto it = m_models.find(path.as_string());
    return it == m_models.end() ? nullptr : it->second.get();
}

THR_IP_MUTEX* WIF_MANAGER::get_ip_mutex(const WIF_MODEL* model)
{
    if (model == nullptr || get_handler(model->get_type()) == nullptr) return nullptr;
    const std::string lock_file = get_model_file(model->get_header().get_path(), model->get_type()) + ".lock";
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(lock_file).parent_path(), error);
    // There is one mutex object per lock file, made at the first request and kept as long as the
    // manager, so repeated calls return the same pointer.
    std::unique_ptr<THR_IP_MUTEX>& slot = m_mutexes[lock_file];
    if (!slot) slot = std::make_unique<THR_IP_MUTEX>(lock_file);
    return slot.get();
}
