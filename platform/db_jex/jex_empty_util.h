#pragma once
// The empty-flow toolkit of an incremental compile: present only while an
// empty flow runs (create_instance to destroy). It chooses the atoms to hide
// (every atom of the netlist, through blackboxes, that the keep filter does
// not accept, in walk order), takes them out of their netlists when asked to
// hide and keeps them, and gives them back, each into the netlist it came
// from, when asked to show. It makes no atoms of its own, so its insert list
// at a hide and its delete list at a show stay empty. Atoms still hidden when
// the toolkit ends are freed with it.
//
// It is also told when the fitter puts a saved atom netlist back, and counts
// those notifications.
#include <memory>
#include <vector>

class JEX_EMPTY_FILTER;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KWF_INTERFACE_WRAPPER;

class JEX_EMPTY_UTIL {
public:
    // Null unless an empty flow made one.
    static JEX_EMPTY_UTIL* get_instance();
    // A new toolkit (replacing one before) for NETLIST on the internal family.
    static JEX_EMPTY_UTIL* create_instance(KRB_ATOM_NETLIST* netlist, int family);
    static JEX_EMPTY_UTIL* create_instance() { return create_instance(nullptr, 0); }
    static void destroy();
    // Installs TOOLKIT as the instance (tests: a toolkit that answers
    // otherwise).
    static JEX_EMPTY_UTIL* install_instance(std::unique_ptr<JEX_EMPTY_UTIL> toolkit);
    static void destroy_instance() { destroy(); }
    // A toolkit exists for a netlist.
    static bool is_empty_flow_enabled();

    JEX_EMPTY_UTIL(KRB_ATOM_NETLIST* netlist, int family) : m_netlist(netlist), m_family(family) {}
    virtual ~JEX_EMPTY_UTIL();
    JEX_EMPTY_UTIL(const JEX_EMPTY_UTIL&) = delete;
    JEX_EMPTY_UTIL& operator=(const JEX_EMPTY_UTIL&) = delete;

    // The flow may run: the netlist has atoms.
    virtual bool is_applicable() const;
    // Fills HIDE with the atoms FILTER does not accept, in walk order, and
    // remembers them; the wrappers are the routing constraints that the
    // hidden atoms keep (recorded, not changed).
    virtual void choose_hide_set(const JEX_EMPTY_FILTER* filter, KWF_INTERFACE_WRAPPER* vpr_kwf,
                                 KWF_INTERFACE_WRAPPER* re_kwf, std::vector<KRB_ATOM_NODE*>& hide);
    // Takes the chosen atoms out of their netlists (not freed) and lists
    // them in REMOVE; INSERT stays empty. A hide is then in force.
    virtual void hide(std::vector<KRB_ATOM_NODE*>& insert, std::vector<KRB_ATOM_NODE*>& remove);
    // Puts the hidden atoms back into their netlists and lists them in
    // INSERT; DELETE stays empty. The hide is over, whatever SUCCESS says.
    virtual void show(std::vector<KRB_ATOM_NODE*>& insert, std::vector<KRB_ATOM_NODE*>& remove, bool success);
    // A hide is in force.
    virtual bool is_active() const { return !m_hidden.empty(); }

    KRB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
    int get_family() const { return m_family; }
    const KWF_INTERFACE_WRAPPER* get_vpr_kwf() const { return m_vpr_kwf; }
    const KWF_INTERFACE_WRAPPER* get_re_kwf() const { return m_re_kwf; }

    void notify_netlist_restored() { ++m_restores; }
    int get_num_restores_notified() const { return m_restores; }

private:
    struct HIDDEN {
        KRB_ATOM_NODE* atom;
        KRB_ATOM_NETLIST* home;
    };
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    int m_family = 0;
    std::vector<KRB_ATOM_NODE*> m_chosen;
    std::vector<HIDDEN> m_hidden;
    KWF_INTERFACE_WRAPPER* m_vpr_kwf = nullptr;
    KWF_INTERFACE_WRAPPER* m_re_kwf = nullptr;
    int m_restores = 0;
};
