#pragma once
// Atom-modification utilities: the object through which an algorithm edits
// the atom netlist. Its owner registers a callback that hears about every
// change; the utility owns the callback once registered.
class KRB_ATOM_NODE;

// Algorithms that edit the netlist; 0 stands for no algorithm in particular.
enum e_LUZ_ALGORITHM_TYPE_ENUM : int {
    LUZ_ALGORITHM_INDEPENDENT = 0,
    LUZ_ALGORITHM_RETIMER = 7,
};

class LUZ_ATOM_MOD_CALLBACK {
public:
    virtual ~LUZ_ATOM_MOD_CALLBACK();
    // An atom the algorithm made.
    virtual void atom_created(KRB_ATOM_NODE* atom) = 0;
};

class LUZ_ATOM_MOD_UTILITY {
public:
    explicit LUZ_ATOM_MOD_UTILITY(e_LUZ_ALGORITHM_TYPE_ENUM algorithm) : m_algorithm(algorithm) {}
    virtual ~LUZ_ATOM_MOD_UTILITY();
    LUZ_ATOM_MOD_UTILITY(const LUZ_ATOM_MOD_UTILITY&) = delete;
    LUZ_ATOM_MOD_UTILITY& operator=(const LUZ_ATOM_MOD_UTILITY&) = delete;

    e_LUZ_ALGORITHM_TYPE_ENUM get_algorithm() const { return m_algorithm; }
    // Takes the callback over, deleting one registered before.
    virtual void register_callback(LUZ_ATOM_MOD_CALLBACK* callback);
    LUZ_ATOM_MOD_CALLBACK* get_callback() const { return m_callback; }
    // Whether changes are reported to the callback as they happen (off
    // until turned on).
    virtual void set_report_changes(bool on) { m_report_changes = on; }
    bool reports_changes() const { return m_report_changes; }
    // Tells the callback about an atom the algorithm made, when reporting.
    void notify_atom_created(KRB_ATOM_NODE* atom);

private:
    e_LUZ_ALGORITHM_TYPE_ENUM m_algorithm;
    LUZ_ATOM_MOD_CALLBACK* m_callback = nullptr;
    bool m_report_changes = false;
};

// The manager itself: luz_atom_mod_manager.h.
#include "db_luz/luz_atom_mod_manager.h"
