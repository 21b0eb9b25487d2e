/*
 * Queues messages in m_msg_list, which owns them, and attaches the locations of the atoms they
 * concern. add_msg appends the message and then runs each non-null atom through
 * add_atom_location_to_msg, which tries the requested kind of location first, then the other
 * kinds, and ends with a generic entry. Messages leave the queue through post, which posts and
 * deletes them, through clear, which only deletes them, or through a transfer to another list or a
 * parent message. The destructor calls clear, so messages still queued at that point are dropped
 * unposted.
 */
#include "fitter/gande/gande_msgr.h"

#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_pev/pev_util.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter_lumo/lumo_pll_usage.h"
#include "fitter_lumo/lumo_util.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg.h"

#include <memory>

namespace {

constexpr const char* GANDE_MSGR_SOURCE = "fitter/gande/gande_msgr";

// The name a message uses for an atom: its preferred output terminal's when
// it has one, else its own.
ZAL_INSTANCE_NAME* atom_name(const KRB_ATOM_NODE* atom)
{
    const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
    return oterm ? oterm->get_instance_name() : atom->get_instance_name();
}

// Must choose between terminal and atom by the same rule as atom_name, or the generic location
// would refer to a different object than the locations made from the name.
unsigned int atom_name_id(const KRB_ATOM_NODE* atom)
{
    const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
    return oterm ? oterm->get_instance_name_id() : atom->get_instance_name_id();
}

// While the tb2 tables are collected, every message added is shown to the
// PLL usage table as well.
void hand_to_tb2(const MSG_POST* msg)
{
    if (LUMO_UTIL::tb2_enabled()) LUMO_PLL_USAGE::get_instance()->collect_msg(msg);
}

} // namespace

GANDE_MSGR::GANDE_MSGR(CMP_FACADE* cmp) : m_cmp(cmp) {}

// A null environment is accepted and leaves m_cmp null.
GANDE_MSGR::GANDE_MSGR(GANDE_ENV* env) : m_cmp(env != nullptr ? env->get_cmp() : nullptr) {}

GANDE_MSGR::~GANDE_MSGR() { clear(); }

void GANDE_MSGR::add_msg(MSG_POST* msg, const std::vector<KRB_ATOM_NODE*>& atoms)
{
    if (msg == nullptr) GANDE_INTERNAL_ERROR("msg != 0", GANDE_MSGR_SOURCE);
    // From here the queue owns the message and will delete it, so the same pointer must not be
    // queued twice or deleted by the caller.
    m_msg_list.push_back(msg);
    // The table sees the message before its locations are attached. Messages that arrive through
    // splice skip this step.
    hand_to_tb2(msg);
    for (KRB_ATOM_NODE* atom : atoms)
        if (atom != nullptr) add_atom_location_to_msg(msg, atom, default_location_for_atom_type(atom));
}

void GANDE_MSGR::add_msg(MSG_POST* msg, const std::vector<KRB_ATOM_NODE*>& atoms, LOCATE_TO locate_to)
{
    if (msg == nullptr) GANDE_INTERNAL_ERROR("msg != 0", GANDE_MSGR_SOURCE);
    m_msg_list.push_back(msg);
    hand_to_tb2(msg);
    for (KRB_ATOM_NODE* atom : atoms)
        if (atom != nullptr) add_atom_location_to_msg(msg, atom, locate_to);
}

// Null atoms are left out, so passing two nulls queues the message with no location at all.
void GANDE_MSGR::add_msg(MSG_POST* msg, KRB_ATOM_NODE* atom1, KRB_ATOM_NODE* atom2)
{
    std::vector<KRB_ATOM_NODE*> atoms;
    if (atom1 != nullptr) atoms.push_back(atom1);
    if (atom2 != nullptr) atoms.push_back(atom2);
    add_msg(msg, atoms);
}

void GANDE_MSGR::add_msg(MSG_POST* msg, KRB_ATOM_NODE* atom1, KRB_ATOM_NODE* atom2, LOCATE_TO locate_to)
{
    std::vector<KRB_ATOM_NODE*> atoms;
    if (atom1 != nullptr) atoms.push_back(atom1);
    if (atom2 != nullptr) atoms.push_back(atom2);
    add_msg(msg, atoms, locate_to);
}

void GANDE_MSGR::add_atom_location_to_msg(MSG_POST* msg, KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return;
    add_atom_location_to_msg(msg, atom, default_location_for_atom_type(atom));
}

void GANDE_MSGR::add_atom_location_to_msg(MSG_POST* msg, KRB_ATOM_NODE* atom, LOCATE_TO locate_to)
{
    if (atom == nullptr) return;
    if (msg == nullptr) GANDE_INTERNAL_ERROR("msg != NULL", GANDE_MSGR_SOURCE);
    // The requested kind goes first and the loop skips it afterwards. A pin with its default kind
    // thus gets the pin planner location, then the assignment editor and the instance name ones.
    add_specific_location_type_to_msg(msg, atom, locate_to);
    for (LOCATE_TO kind : {LOCATE_TO_ASSIGNMENT_EDITOR, LOCATE_TO_INSTANCE_NAME, LOCATE_TO_INSTANCE_NAME_2,
                           LOCATE_TO_PIN_PLANNER})
        if (kind != locate_to) add_specific_location_type_to_msg(msg, atom, kind);
    add_generic_location_to_msg(msg, atom, locate_to);
}

GANDE_MSGR::LOCATE_TO GANDE_MSGR::default_location_for_atom_type(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_pin() ? LOCATE_TO_PIN_PLANNER : LOCATE_TO_INSTANCE_NAME;
}

void GANDE_MSGR::add_specific_location_type_to_msg(MSG_POST* msg, KRB_ATOM_NODE* atom, LOCATE_TO locate_to)
{
    if (msg == nullptr) GANDE_INTERNAL_ERROR("msg != NULL", GANDE_MSGR_SOURCE);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != NULL", GANDE_MSGR_SOURCE);
    ZAL_INSTANCE_NAME* iname = atom_name(atom);
    if (iname == nullptr) GANDE_INTERNAL_ERROR("iname != NULL", GANDE_MSGR_SOURCE);

    switch (locate_to) {
    case LOCATE_TO_ASSIGNMENT_EDITOR: {
        // A name without options gets no assignment editor location.
        if (iname->begin_option() == iname->end_option()) return;
        // One assignment-editor location per message, extended per atom.
        MSG_LOCATION_SCHEMA* existing = msg->find_last_location_schema(MSG_LOCATION_ASSIGNMENT_EDITOR);
        if (existing != nullptr) {
            // The cast relies on the search just made: a location of the assignment editor kind is
            // taken to be a MSG_ASE_LOCATION_SCHEMA.
            static_cast<MSG_ASE_LOCATION_SCHEMA*>(existing)->add_iname(iname->get_short_hpath(0), 0);
            return;
        }
        MSG_ASE_LOCATION_SCHEMA ase_loc(1);
        ase_loc.add_iname(iname->get_short_hpath(0), 0);
        msg->add_location(ase_loc.get_unmodified_source().get_string(), &ase_loc, "", "");
        return;
    }
    case LOCATE_TO_INSTANCE_NAME:
    case LOCATE_TO_INSTANCE_NAME_2: {
        // A WYSIWYG atom is located by its own name.
        ZAL_INSTANCE_NAME* located = atom->is_wysiwyg() ? atom->get_instance_name() : iname;
        if (located == nullptr) GANDE_INTERNAL_ERROR("iname != NULL", GANDE_MSGR_SOURCE);
        PEV_UTIL::add_iname_location_to_msg(msg, located, false);
        return;
    }
    case LOCATE_TO_PIN_PLANNER: {
        // Other atoms are passed over quietly, since the caller tries every kind on every atom.
        if (!atom->is_pin()) return;
        std::string ppl_file = gen_get_ppl_filename();
        MSG_PPL_LOCATION_SCHEMA ppl_loc(ppl_file);
        ppl_loc.push_back_node_name(iname->get_short_hpath(0));
        msg->add_location(ppl_file, &ppl_loc, "", "");
        return;
    }
    }
    // Each case returns, so this is reached only by a value that matches none of them.
    GANDE_INTERNAL_ERROR("Unknown location type in GANDE_MSGR::add_specific_location_type_to_msg(...)", GANDE_MSGR_SOURCE);
}

void GANDE_MSGR::add_generic_location_to_msg(MSG_POST* msg, KRB_ATOM_NODE* atom, LOCATE_TO)
{
    if (msg == nullptr) GANDE_INTERNAL_ERROR("msg != NULL", GANDE_MSGR_SOURCE);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != NULL", GANDE_MSGR_SOURCE);
    // One generic location per message, holding a node for every atom.
    MSG_LOCATION_SCHEMA* existing = msg->find_last_location_schema(MSG_LOCATION_GENERATED);
    if (existing != nullptr) {
        static_cast<MSG_GEN_LOCATION_SCHEMA*>(existing)->add_object(new MSG_GEN_LOC_NODE(atom_name_id(atom)));
        return;
    }
    MSG_GEN_LOCATION_SCHEMA gen_loc;
    gen_loc.add_object(new MSG_GEN_LOC_NODE(atom_name_id(atom)));
    msg->add_location("temporary_test_loc", &gen_loc, "", "");
}

// The message is posted and deleted before this returns, so the caller must not touch it
// afterwards. A null atom is allowed.
void GANDE_MSGR::post_now(GANDE_ENV* env, MSG_POST* msg, KRB_ATOM_NODE* atom)
{
    GANDE_MSGR now(env);
    now.add_msg(msg, atom, nullptr);
    now.post();
}

void GANDE_MSGR::post()
{
    std::list<MSG_POST*> msgs;
    // Emptying the queue first means a message added during posting waits for the next post
    // instead of changing the list being walked. Deletion starts only after the last message is
    // posted.
    msgs.swap(m_msg_list);
    for (MSG_POST* msg : msgs) msg->post();
    for (MSG_POST* msg : msgs) delete msg;
}

void GANDE_MSGR::clear()
{
    for (MSG_POST* msg : m_msg_list) delete msg;
    m_msg_list.clear();
}

void GANDE_MSGR::combine_msgs(MSG_POST* main_msg, KRB_ATOM_NODE* atom1, KRB_ATOM_NODE* atom2)
{
    // The order matters: with add_msg first, main_msg would be in the queue and would be moved
    // beneath itself.
    move_msgs(main_msg);
    add_msg(main_msg, atom1, atom2);
}

void GANDE_MSGR::move_msgs(MSG_POST* main_msg)
{
    if (main_msg == nullptr) GANDE_INTERNAL_ERROR("main_msg != 0", GANDE_MSGR_SOURCE);
    std::list<MSG_POST*> msgs;
    msgs.swap(m_msg_list);
    // The children have already left the queue, so a later post or clear here no longer reaches
    // them. main_msg itself is not queued by this method.
    for (MSG_POST* msg : msgs) main_msg->add_msg(msg);
}

void GANDE_MSGR::copy_to(GANDE_MSGR* other) const
{
    if (other == nullptr) GANDE_INTERNAL_ERROR("msgr != 0", GANDE_MSGR_SOURCE);
    // Counted first: copying into itself copies each message once.
    size_t count = m_msg_list.size();
    auto it = m_msg_list.begin();
    // With two messages copied into the same object, two copies are appended and the queue ends
    // with four; a test against end() would keep meeting the new ones. Appending to a std::list
    // leaves the iterator valid.
    for (size_t i = 0; i < count; ++i, ++it) other->add_msg(new MSG_POST(**it, true), std::vector<KRB_ATOM_NODE*>());
}

void GANDE_MSGR::splice(GANDE_MSGR* other)
{
    if (other == nullptr) GANDE_INTERNAL_ERROR("msgr != 0", GANDE_MSGR_SOURCE);
    if (&m_msg_list == &other->m_msg_list) GANDE_INTERNAL_ERROR("&m_msg_list != &msgr->m_msg_list", GANDE_MSGR_SOURCE);
    // The pointers move without copying: they follow the messages already here in their old order,
    // and the other queue is left empty.
    m_msg_list.splice(m_msg_list.end(), other->m_msg_list);
}

void GANDE_MSGR::splice(HEP_MSGR* other)
{
    if (other == nullptr) GANDE_INTERNAL_ERROR("msgr != 0", GANDE_MSGR_SOURCE);
    // Taken by reference, so the splice below empties the other messenger's own queue and each
    // message keeps a single owner.
    std::list<MSG_POST*>& queue = other->get_queue();
    if (&m_msg_list == &queue)
        GANDE_INTERNAL_ERROR("&m_msg_list != &msgr->m_queue", GANDE_MSGR_SOURCE);
    m_msg_list.splice(m_msg_list.end(), queue);
}

void GANDE_MSGR::take_all_messages(std::list<MSG_POST*>* receiver)
{
    if (receiver == nullptr) GANDE_INTERNAL_ERROR("receiver != 0", GANDE_MSGR_SOURCE);
    // Appends to what the receiver already holds and leaves this queue empty. Deleting the
    // messages is then the receiver's task.
    receiver->splice(receiver->end(), m_msg_list);
}
