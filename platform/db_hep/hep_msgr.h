#pragma once
// The atom-utility library's message collector: the messages of one step,
// kept in order until the owner posts them or another collector takes them
// over.
#include <list>

class KRB_ATOM_NODE;
class MSG_POST;

class HEP_MSGR {
public:
    // Mode 0 collects; it is the only mode.
    explicit HEP_MSGR(int mode);
    // Deletes the remaining messages without posting them.
    ~HEP_MSGR();
    HEP_MSGR(const HEP_MSGR&) = delete;
    HEP_MSGR& operator=(const HEP_MSGR&) = delete;

    int get_mode() const { return m_mode; }

    // Appends MSG; the collector owns it from then on.
    void add(MSG_POST* msg);
    // The same, the message pointing at the atom (and at the second atom
    // too, when given).
    void add_msg(MSG_POST* msg, const KRB_ATOM_NODE* atom);
    void add(MSG_POST* msg, const KRB_ATOM_NODE* atom, const KRB_ATOM_NODE* second_atom);
    // Points the message at the atom (nothing for a null atom).
    static void add_atom_location_to_msg(MSG_POST* msg, const KRB_ATOM_NODE* atom);
    // Posts every message in order, then deletes them.
    void post();
    // How many collected messages are of KIND (a MSG_POST_TYPE: 0 for
    // errors; ALL_TYPES for any kind); LIMIT is -1 (count them all) or the
    // most to count.
    static constexpr int ALL_TYPES = 6;
    int count(int kind, int limit) const;
    // Moves every collected message, in order, below PARENT as its
    // sub-messages; the collector is empty afterwards.
    void transfer_to(MSG_POST* parent);
    // Moves every collected message, in order, to the end of OTHER.
    void transfer_to(HEP_MSGR* other);

    // The collected messages, oldest first. A collector that takes messages
    // over moves them out of this list and owns them from then on.
    std::list<MSG_POST*>& get_queue() { return m_queue; }
    const std::list<MSG_POST*>& get_queue() const { return m_queue; }

private:
    int m_mode;
    std::list<MSG_POST*> m_queue;
};
