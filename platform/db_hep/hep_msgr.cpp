#include "db_hep/hep_msgr.h"

#include "kfm_msg/msg.h"

namespace {

constexpr const char* SOURCE = "platform/db_hep/hep_msgr";

} // namespace

HEP_MSGR::HEP_MSGR(int mode) : m_mode(mode)
{
    if (mode != 0) MSG_INTERNAL_ERROR::report("mode == 0", "HEP", SOURCE, __LINE__);
}

HEP_MSGR::~HEP_MSGR()
{
    for (MSG_POST* msg : m_queue) delete msg;
}

void HEP_MSGR::add(MSG_POST* msg)
{
    if (msg == nullptr) MSG_INTERNAL_ERROR::report("msg != NULL", "HEP", SOURCE, __LINE__);
    m_queue.push_back(msg);
}

void HEP_MSGR::post()
{
    std::list<MSG_POST*> msgs;
    msgs.swap(m_queue);
    for (MSG_POST* msg : msgs) msg->post();
    for (MSG_POST* msg : msgs) delete msg;
}

int HEP_MSGR::count(int kind, int limit) const
{
    int n = 0;
    for (const MSG_POST* msg : m_queue) {
        if (limit >= 0 && n >= limit) break;
        if (msg->get_type() == kind) ++n;
    }
    return n;
}

void HEP_MSGR::transfer_to(MSG_POST* parent)
{
    if (parent == nullptr) MSG_INTERNAL_ERROR::report("parent != NULL", "HEP", SOURCE, __LINE__);
    while (!m_queue.empty()) {
        parent->add_msg(m_queue.front());
        m_queue.pop_front();
    }
}
