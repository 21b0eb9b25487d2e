/*
 * Owns models by name; adding under a used name destroys the model held there before.
 */
#include "comp_tov/tov_state_details.h"

WIF_MODEL* TOV_STATE_DETAILS::add_model(const std::string& name, std::unique_ptr<WIF_MODEL> model)
{
    // The pointer is read before the move, which leaves model empty.
    WIF_MODEL* added = model.get();
    m_models[name] = std::move(model);
    return added;
}

WIF_MODEL* TOV_STATE_DETAILS::get_model(const std::string& name) const
{
    auto it = m_models.find(name);
    return it == m_models.end() ? nullptr : it->second.get();
}
