#pragma once
// One database of the project: the models stored under one database path
// ("<dir>/<revision>.<snapshot>"), each named by the item of its path. The
// models themselves are kept open by the project-database service
// (WIF_MANAGER); the database names them, loads them through the service and
// gives the inter-process mutex of each name (a lock file in its folder).
#include "db_wif/wif_path.h"
#include "kfm_thr/thr_ip_mutex.h"

#include <map>
#include <memory>
#include <string>

class WIF_MANAGER;
class WIF_MODEL;

class WIF_DATABASE {
public:
    WIF_DATABASE(WIF_MANAGER* service, const WIF_PATH& path) : m_service(service), m_path(path) {}
    ~WIF_DATABASE();
    WIF_DATABASE(const WIF_DATABASE&) = delete;
    WIF_DATABASE& operator=(const WIF_DATABASE&) = delete;

    const WIF_PATH& get_path() const { return m_path; }
    // The path of the model NAME in this database.
    WIF_PATH get_model_path(const std::string& name) const;
    // A read-only database marks every model it loads read-only.
    bool is_read_only() const { return m_read_only; }
    void set_read_only(bool read_only) { m_read_only = read_only; }

    // The mutex that processes sharing the database take around a model's
    // load, lookup and removal.
    THR_IP_MUTEX* get_ip_mutex(const std::string& name);
    // The model NAME of TYPE: the open one, else the one its file holds,
    // else a new empty one. Null when SERVICE has no handler of TYPE.
    WIF_MODEL* load_model(WIF_MANAGER* service, const std::string& name, const std::string& type);
    // The open model NAME, else null.
    WIF_MODEL* find_model(const std::string& name) const;
    // Closes the open model NAME (deleting it and what it holds); its file
    // stays for the next load. False when none is open.
    bool remove_model(const std::string& name);

private:
    WIF_MANAGER* m_service;
    WIF_PATH m_path;
    bool m_read_only = false;
    std::map<std::string, std::unique_ptr<THR_IP_MUTEX>> m_mutexes;
};
