/*
 * Ties the registration of a table of message ids to the lifetime of one object, and forwards
 * queries to the default index.
 */
#include "kfm_msg/msg_registrar.h"

#include "kfm_msg/msg_index.h"
#include "kfm_msg/msg_internal_error.h"

MSG_ID_REGISTRAR::MSG_ID_REGISTRAR(const unsigned int* ids, const MSG_POST_TYPE* types, int count,
                                   const char* module)
    : m_module(module ? module : "")
{
    // Null arrays are accepted when count is 0 or less, since the loop then reads nothing.
    if (count > 0 && (ids == nullptr || types == nullptr))
        MSG_INTERNAL_ERROR::report("ids != NULL && types != NULL", "MSG", "platform/kfm_msg/msg_registrar", __LINE__);
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    try {
        for (int i = 0; i < count; ++i) {
            index->register_id(ids[i], types[i], m_module);
            m_ids.push_back(ids[i]);
        }
    } catch (...) {
        // Leave the index as it was before this registrar.
        for (unsigned int id : m_ids) index->unregister_id(id, m_module);
        throw;
    }
}

MSG_ID_REGISTRAR::~MSG_ID_REGISTRAR()
{
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    // Uses the same module name the ids were registered under.
    for (unsigned int id : m_ids) index->unregister_id(id, m_module);
}

bool MSG_ID_REGISTRAR::is_registered(unsigned int id) { return MSG_INDEX::get_default_index()->is_registered(id); }

bool MSG_ID_REGISTRAR::get_type(unsigned int id, MSG_POST_TYPE& type)
{
    return MSG_INDEX::get_default_index()->get_registered_type(id, type);
}

int MSG_ID_REGISTRAR::get_registered_count(const std::string& module)
{
    return MSG_INDEX::get_default_index()->get_registered_count(module);
}
