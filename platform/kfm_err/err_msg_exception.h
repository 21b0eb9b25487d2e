#pragma once
// An exception that carries a user message. Libraries throw it where a
// failure is the user's to see; the code that catches it lets the exception
// post its own message through report() and carries on.
#include "kfm_msg/msg_sink.h"

#include <exception>
#include <string>

class ERR_MSG_EXCEPTION : public std::exception {
public:
    explicit ERR_MSG_EXCEPTION(MSG_RECORD record);
    // An error (severity 'E') with the id and the finished text.
    ERR_MSG_EXCEPTION(int id, std::string text);
    ~ERR_MSG_EXCEPTION() override;

    const char* what() const noexcept override;
    const MSG_RECORD& get_message() const { return m_record; }

    // Posts the carried message to the message sink.
    void report() const;

private:
    MSG_RECORD m_record;
};
