#pragma once
// Collects user messages while an operation runs, attaches to each the
// locations of the atoms it is about, and at the end posts them all, discards
// them, nests them under one summary message or hands them on. What is posted
// is exactly what was added, in the order of adding.
#include "fitter/gande/gande_export.h"

#include <cstddef>
#include <list>
#include <vector>

class CMP_FACADE;
class GANDE_ENV;
class HEP_MSGR;
class KRB_ATOM_NODE;
class MSG_POST;

class GANDE_EXPORT GANDE_MSGR {
public:
    // Which kind of location describes an atom.
    enum LOCATE_TO {
        LOCATE_TO_ASSIGNMENT_EDITOR = 0, // the short name, when the atom's name carries options
        LOCATE_TO_INSTANCE_NAME = 1,     // the instance name
        LOCATE_TO_INSTANCE_NAME_2 = 2,   // the same as 1
        LOCATE_TO_PIN_PLANNER = 3,       // the short name in the pin-planner file, for pins
    };

    // CMP may be null; it is not owned.
    explicit GANDE_MSGR(CMP_FACADE* cmp);
    // Bound to the hub's compile facade; a null hub gives none.
    explicit GANDE_MSGR(GANDE_ENV* env);
    // Bound to no compile.
    explicit GANDE_MSGR(std::nullptr_t) : m_cmp(nullptr) {}
    // Deletes the remaining messages without posting them.
    virtual ~GANDE_MSGR();
    GANDE_MSGR(const GANDE_MSGR&) = delete;
    GANDE_MSGR& operator=(const GANDE_MSGR&) = delete;

    bool is_empty() const { return m_msg_list.empty(); }

    // Appends MSG (taking it over), hands it to the PLL usage table while the
    // tb2 tables are collected, then attaches each non-null atom in order,
    // with its default kind or with the given one.
    void add_msg(MSG_POST* msg, const std::vector<KRB_ATOM_NODE*>& atoms);
    void add_msg(MSG_POST* msg, const std::vector<KRB_ATOM_NODE*>& atoms, LOCATE_TO locate_to);
    void add_msg(MSG_POST* msg, KRB_ATOM_NODE* atom1, KRB_ATOM_NODE* atom2);
    void add_msg(MSG_POST* msg, KRB_ATOM_NODE* atom1, KRB_ATOM_NODE* atom2, LOCATE_TO locate_to);

    // Attaches the atom's locations: the given kind first, then the other
    // kinds in ascending order, then the generic location. A null atom does
    // nothing.
    void add_atom_location_to_msg(MSG_POST* msg, KRB_ATOM_NODE* atom);
    void add_atom_location_to_msg(MSG_POST* msg, KRB_ATOM_NODE* atom, LOCATE_TO locate_to);

    // The pin-planner kind for a pin, the instance-name kind otherwise.
    static LOCATE_TO default_location_for_atom_type(const KRB_ATOM_NODE* atom);

    // Posts every message in order, then deletes them.
    void post();
    // Posts MSG (taking it over) at once through a fresh messenger bound to
    // the hub, located on ATOM when one is given.
    static void post_now(GANDE_ENV* env, MSG_POST* msg, KRB_ATOM_NODE* atom = nullptr);
    // Deletes every message without posting it.
    void clear();

    // Moves every message, in order, under MAIN_MSG as its sub-messages; then
    // MAIN_MSG, with the atoms, becomes the only collected message.
    void combine_msgs(MSG_POST* main_msg, KRB_ATOM_NODE* atom1, KRB_ATOM_NODE* atom2);
    // Moves every message, in order, under MAIN_MSG, which is not collected.
    void move_msgs(MSG_POST* main_msg);
    // Adds a copy of each message, sub-messages included, to OTHER without
    // atoms; this messenger keeps its own.
    void copy_to(GANDE_MSGR* other) const;
    // Moves all of OTHER's messages, in order, to the end of this list.
    void splice(GANDE_MSGR* other);
    // Moves every message of the atom-utility collector's queue, in order, to
    // the end of this list; the queue is left empty.
    void splice(HEP_MSGR* other);
    // Appends every message, in order, to RECEIVER, which owns them from then on.
    void take_all_messages(std::list<MSG_POST*>* receiver);

private:
    void add_specific_location_type_to_msg(MSG_POST* msg, KRB_ATOM_NODE* atom, LOCATE_TO locate_to);
    void add_generic_location_to_msg(MSG_POST* msg, KRB_ATOM_NODE* atom, LOCATE_TO locate_to);

    CMP_FACADE* m_cmp;
    std::list<MSG_POST*> m_msg_list;
};
