/*
 * Holds one owned error message and refuses null at construction. After release or a move the text
 * reads as empty and post returns false.
 */
#include "kfm_msg/msg_e_errc.h"

#include "kfm_msg/msg_internal_error.h"

MSG_E_ERRC::MSG_E_ERRC(MSG_E* msg) : m_msg_e(msg)
{
    if (!m_msg_e) MSG_INTERNAL_ERROR::report("m_msg_e", "MSG", "platform/kfm_msg/msg_e_errc", __LINE__);
}

MSG_E_ERRC::~MSG_E_ERRC() = default;

const std::string& MSG_E_ERRC::get_text() const
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return m_msg_e ? m_msg_e->get_text() : none;
}

bool MSG_E_ERRC::post() { return m_msg_e ? m_msg_e->post() : false; }
