#pragma once
// The state details of a partition: the compilation-database models it
// holds for its current state, by name (owned).
#include "db_wif/wif_model.h"
#include "kfm_msg/msg_internal_error.h"

#include <map>
#include <memory>
#include <string>

class TOV_STATE_DETAILS {
public:
    // Takes the model over under the name, replacing one of that name.
    WIF_MODEL* add_model(const std::string& name, std::unique_ptr<WIF_MODEL> model);
    // Null when none has the name.
    WIF_MODEL* get_model(const std::string& name) const;
    void remove_model(const std::string& name) { m_models.erase(name); }

private:
    std::map<std::string, std::unique_ptr<WIF_MODEL>> m_models;
};

// Typed lookups: MODEL names a class with a static s_model_type_string; an
// empty name means that type string. The model must exist ("Model '%s' does
// not exist") and be of the type ("Model '%s' does not have type '%s'"),
// else it is an internal error.
template <typename MODEL>
MODEL* tov_get_model(const TOV_STATE_DETAILS& details, const std::string& name = "")
{
    const std::string key = name.empty() ? std::string(MODEL::s_model_type_string) : name;
    WIF_MODEL* model = details.get_model(key);
    if (model == nullptr)
        MSG_INTERNAL_ERROR::report("Model '" + key + "' does not exist", "TOV", "comp_tov/tov_state_details", __LINE__);
    if (model->get_type() != MODEL::s_model_type_string)
        MSG_INTERNAL_ERROR::report("Model '" + key + "' does not have type '" + MODEL::s_model_type_string + "'",
                                   "TOV", "comp_tov/tov_state_details", __LINE__);
    return static_cast<MODEL*>(model);
}

// The same test without the internal errors.
template <typename MODEL>
bool tov_has_model(const TOV_STATE_DETAILS& details, const std::string& name = "")
{
    const WIF_MODEL* model = details.get_model(name.empty() ? std::string(MODEL::s_model_type_string) : name);
    return model != nullptr && model->get_type() == MODEL::s_model_type_string;
}
