/*
 * Collects messages in a queue and holds them in arrival order until they are posted, spliced into
 * another collector or hung below a parent message. The two ways of adding that take atoms set the
 * location first and then go through the plain add, which appends. Whatever is still queued at
 * destruction is deleted unposted.
 */
#include "db_hep/hep_msgr.h"

#include "db_krb_atom/krb_hier.h"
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

void HEP_MSGR::add_atom_location_to_msg(MSG_POST* msg, const KRB_ATOM_NODE* atom)
{
    if (msg == nullptr) MSG_INTERNAL_ERROR::report("msg != NULL", "HEP", SOURCE, __LINE__);
    if (atom != nullptr) krb_add_msg_location(msg, atom, false);
}

void HEP_MSGR::add_msg(MSG_POST* msg, const KRB_ATOM_NODE* atom)
{
    add_atom_location_to_msg(msg, atom);
    add(msg);
}

void HEP_MSGR::add(MSG_POST* msg, const KRB_ATOM_NODE* atom, const KRB_ATOM_NODE* second_atom)
{
    add_atom_location_to_msg(msg, atom);
    add_atom_location_to_msg(msg, second_atom);
    add(msg);
}

void HEP_MSGR::transfer_to(HEP_MSGR* other)
{
    if (other == nullptr) MSG_INTERNAL_ERROR::report("other != NULL", "HEP", SOURCE, __LINE__);
    // Splicing a whole list into itself is undefined behaviour, so a transfer to the same
    // collector stops here.
    if (other == this) return;
    other->m_queue.splice(other->m_queue.end(), m_queue);
}

void HEP_MSGR::post()
{
    std::list<MSG_POST*> msgs;
    // The queue is emptied before posting starts, so a message added meanwhile lands in the fresh
    // queue and is not deleted below.
    msgs.swap(m_queue);
    for (MSG_POST* msg : msgs) msg->post();
    for (MSG_POST* msg : msgs) delete msg;
}

int HEP_MSGR::count(int kind, int limit) const
{
    int n = 0;
    for (const MSG_POST* msg : m_queue) {
        // With limit 2 and three matches the count stops at 2; a limit of 0 gives 0.
        if (limit >= 0 && n >= limit) break;
        if (kind == ALL_TYPES || msg->get_type() == kind) ++n;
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
