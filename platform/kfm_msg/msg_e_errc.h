#pragma once
// An error value that carries one error message: returned by checks that
// report their failure to the caller, who decides when to post it.
#include "kfm_msg/msg_kinds.h"

#include <memory>

class MSG_E_ERRC {
public:
    // The name the error-state layer identifies this kind by.
    static constexpr const char* TYPE_NAME = "class MSG_E_ERRC";

    // Takes ownership of msg, which must not be null.
    explicit MSG_E_ERRC(MSG_E* msg);
    MSG_E_ERRC(MSG_E_ERRC&&) noexcept = default;
    MSG_E_ERRC& operator=(MSG_E_ERRC&&) noexcept = default;
    ~MSG_E_ERRC();

    const MSG_E* get_msg() const { return m_msg_e.get(); }
    MSG_E* get_msg() { return m_msg_e.get(); }
    // The error text a user reads.
    const std::string& get_text() const;
    // Posts the held message; false when it has already been released.
    bool post();
    // Gives the message up to the caller.
    MSG_E* release() { return m_msg_e.release(); }

private:
    std::unique_ptr<MSG_E> m_msg_e;
};
