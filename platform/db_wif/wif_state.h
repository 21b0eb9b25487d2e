#pragma once
// A named state of a compilation-database item (a partition keeps several):
// the models it owns, by name, its database path and whether it is
// read-only.
#include "db_wif/wif_model.h"
#include "db_wif/wif_path.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class WIF_STATE {
public:
    // The model stored under NAME; null when none.
    WIF_MODEL* find_model(const std::string& name) const
    {
        auto it = m_models.find(name);
        return it == m_models.end() ? nullptr : it->second.get();
    }
    // Takes MODEL over under NAME, replacing one of that name; returns it.
    WIF_MODEL* add_model(const std::string& name, std::unique_ptr<WIF_MODEL> model)
    {
        WIF_MODEL* raw = model.get();
        m_models[name] = std::move(model);
        return raw;
    }
    // Deletes the model of NAME; false when there was none.
    bool remove_model(const std::string& name) { return m_models.erase(name) != 0; }
    // Names of the stored models, ascending.
    std::vector<std::string> get_model_names() const
    {
        std::vector<std::string> names;
        for (const auto& [name, model] : m_models) names.push_back(name);
        return names;
    }

    const WIF_PATH& get_path() const { return m_path; }
    void set_path(const WIF_PATH& path) { m_path = path; }
    bool is_read_only() const { return m_read_only; }
    void set_read_only(bool read_only) { m_read_only = read_only; }

private:
    std::map<std::string, std::unique_ptr<WIF_MODEL>> m_models;
    WIF_PATH m_path;
    bool m_read_only = false;
};
