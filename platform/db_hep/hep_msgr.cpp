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
