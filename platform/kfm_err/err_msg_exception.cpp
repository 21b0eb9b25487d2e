/*
 * Carries a ready MSG_RECORD through a throw; nothing is posted until the catching code calls
 * report().
 */
#include "kfm_err/err_msg_exception.h"

ERR_MSG_EXCEPTION::ERR_MSG_EXCEPTION(MSG_RECORD record) : m_record(std::move(record)) {}

ERR_MSG_EXCEPTION::ERR_MSG_EXCEPTION(int id, std::string text)
{
    m_record.severity = 'E';
    m_record.id = id;
    m_record.text = std::move(text);
}

ERR_MSG_EXCEPTION::~ERR_MSG_EXCEPTION() = default;

const char* ERR_MSG_EXCEPTION::what() const noexcept
{
    // The pointer refers to the record's own text and is valid only while this exception lives.
    return m_record.text.c_str();
}

void ERR_MSG_EXCEPTION::report() const
{
    msg_deliver(m_record);
}
