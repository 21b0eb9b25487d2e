#pragma once
// The per-atom legality checker of the atom-utility library. Family
// knowledge comes from plug-ins, each registered for a list of atom types;
// checking an atom runs, in registration order, every plug-in registered
// for the atom's type. A plug-in (and the port rules it processes) reports
// errors through the running checker with process_error_msg, which posts
// the error and marks the running check illegal.
#include "db_krb_atom/krb_atom_type.h"

#include <vector>

class KRB_ATOM_NODE;
class MSG_POST;
class ZAL_NAMESPACE;
class HEP_ATOM_LEGALITY;

class HEP_ATOM_LEGALITY_PLUGIN {
public:
    explicit HEP_ATOM_LEGALITY_PLUGIN(std::vector<KRB_ATOM_TYPE> atom_types) : m_atom_types(std::move(atom_types)) {}
    virtual ~HEP_ATOM_LEGALITY_PLUGIN() = default;
    HEP_ATOM_LEGALITY_PLUGIN(const HEP_ATOM_LEGALITY_PLUGIN&) = delete;
    HEP_ATOM_LEGALITY_PLUGIN& operator=(const HEP_ATOM_LEGALITY_PLUGIN&) = delete;

    // True when the atom is legal; errors go through `legality`.
    virtual bool check(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* atom) = 0;

    const std::vector<KRB_ATOM_TYPE>& get_atom_types() const { return m_atom_types; }
    bool handles(KRB_ATOM_TYPE type) const;

private:
    std::vector<KRB_ATOM_TYPE> m_atom_types;
};

class HEP_ATOM_LEGALITY {
public:
    // The namespace of the project's assignments and the device family the
    // atoms belong to; the checker keeps both for its plug-ins.
    HEP_ATOM_LEGALITY(ZAL_NAMESPACE* name_space, int family);
    ~HEP_ATOM_LEGALITY();
    HEP_ATOM_LEGALITY(const HEP_ATOM_LEGALITY&) = delete;
    HEP_ATOM_LEGALITY& operator=(const HEP_ATOM_LEGALITY&) = delete;

    // Checks one atom: every plug-in registered for its type runs (a false
    // answer of a plug-in also makes the atom illegal). True when no plug-in
    // failed and no error was reported. A null atom is an internal error.
    bool check_atom(KRB_ATOM_NODE* atom, int flow_type);
    // False once an error was reported since the current (or last) check
    // began.
    bool is_legal() const { return m_legal; }
    int get_flow_type() const { return m_flow_type; }
    int get_family() const { return m_family; }
    ZAL_NAMESPACE* get_namespace() const { return m_namespace; }
    // Errors reported by this checker so far, over all atoms.
    int get_num_errors() const { return m_num_errors; }
    // Reports an error of this checker: posts it and marks the check
    // illegal. The caller keeps the message.
    void report_error(const MSG_POST* msg);

    // Keeps the plug-in (the library owns it from then on) for its atom
    // types. A null plug-in is an internal error.
    static void add_plugin(HEP_ATOM_LEGALITY_PLUGIN* plugin);
    static int get_num_plugins();
    // Whether the plug-in is registered; removes (and deletes) a registered
    // one, answering whether it was.
    static bool has_plugin(const HEP_ATOM_LEGALITY_PLUGIN* plugin);
    static bool remove_plugin(const HEP_ATOM_LEGALITY_PLUGIN* plugin);
    // Reports an error of the running check (the innermost, when checks
    // nest); with no check running the error is only posted. The caller
    // keeps the message.
    static void process_error_msg(const MSG_POST* msg);
    // The running checker; null when no check runs.
    static HEP_ATOM_LEGALITY* get_running();
    // Deletes the registered plug-ins (tests).
    static void reset_for_test();

private:
    ZAL_NAMESPACE* m_namespace;
    int m_family;
    int m_flow_type = 0;
    bool m_legal = true;
    int m_num_errors = 0;
};
