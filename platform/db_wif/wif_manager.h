#pragma once
// The compilation-database manager: registered model handlers (owned), and
// the open models (owned) by path. A model's file is
// "<project>/<path>.<type extension>" for a relative path, "<path>.<type
// extension>" for an absolute one.
#include "db_wif/wif_model.h"
#include "kfm_thr/thr_ip_mutex.h"

#include <map>
#include <memory>
#include <string>

class WIF_MANAGER {
public:
    WIF_MANAGER() = default;
    ~WIF_MANAGER();
    WIF_MANAGER(const WIF_MANAGER&) = delete;
    WIF_MANAGER& operator=(const WIF_MANAGER&) = delete;

    enum OPEN_MODE : int {
        OPEN_EXISTING = 1, // the open model, else null
        CREATE_NEW = 2,    // a new model replacing any open one
        OPEN_OR_CREATE = 3,
    };

    bool has_handler(const std::string& type) const { return m_handlers.count(type) != 0; }
    // Takes the handler over; false (the handler freed) when its type has
    // one already.
    bool register_handler(WIF_MODEL_HANDLER* handler);
    WIF_MODEL_HANDLER* get_handler(const std::string& type) const;
    // Frees the handler of TYPE; false when there is none.
    bool unregister_handler(const std::string& type) { return m_handlers.erase(type) != 0; }
    int get_num_handlers() const { return static_cast<int>(m_handlers.size()); }

    // The model at PATH as the mode says; null without a handler of TYPE.
    WIF_MODEL* open_model(const WIF_PATH& path, const std::string& type, int mode);
    // Reads the model at PATH from disk (replacing an open one); null
    // without a handler or when the handler can't read it.
    WIF_MODEL* load_model(const WIF_PATH& path, const std::string& type);
    // Reads the model at PATH from disk anew and hands it to the caller; an
    // open model at PATH stays open and untouched. Null without a handler or
    // when the handler can't read it.
    std::unique_ptr<WIF_MODEL> reload_model(const WIF_PATH& path, const std::string& type);
    // Writes an open model through its handler; OK tells whether it worked.
    void write_model(WIF_MODEL* model, bool* ok);
    // Forgets the open model at PATH and removes its files; false when a
    // file stays.
    bool delete_model(const WIF_PATH& path, const std::string& type);
    bool is_open(const WIF_PATH& path) const { return m_models.count(path.as_string()) != 0; }
    // The open model at PATH, else null.
    WIF_MODEL* find_model(const WIF_PATH& path) const;
    // Forgets (and deletes) the open model at PATH; its files stay.
    void close_model(const WIF_PATH& path) { m_models.erase(path.as_string()); }

    // The mutex other processes take before they save the model: a lock
    // file beside the model's file. Null for a null model or a model whose
    // type has no handler.
    THR_IP_MUTEX* get_ip_mutex(const WIF_MODEL* model);

    // The file of the model at PATH with the extension of TYPE's handler.
    std::string get_model_file(const WIF_PATH& path, const std::string& type) const;

private:
    std::map<std::string, std::unique_ptr<WIF_MODEL_HANDLER>> m_handlers;
    std::map<std::string, std::unique_ptr<WIF_MODEL>> m_models;
    std::map<std::string, std::unique_ptr<THR_IP_MUTEX>> m_mutexes; // by lock file
};
