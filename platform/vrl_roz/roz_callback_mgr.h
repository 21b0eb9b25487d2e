#pragma once
// Observers of a timing netlist's changes. Observers are told about every
// node and edge the netlist creates, unless a suppressor is alive: while
// SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING lives (a netlist build that
// ends with reordering the nodes by cell) creations are not reported one
// by one; when it ends, the observers hear once that the netlist was
// rebuilt and reordered for those atoms.
#include <vector>

class KRB_ATOM_NODE;
class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_NODE;

class ROZ_CALLBACK_OBSERVER {
public:
    virtual ~ROZ_CALLBACK_OBSERVER() = default;
    // Whether the observer wants node and edge creation events.
    virtual bool observes_create_node_or_edge() const { return true; }
    virtual void node_created(ROZ_NODE* /*node*/) {}
    virtual void edge_created(ROZ_EDGE* /*edge*/) {}
    virtual void netlist_reordered(const std::vector<KRB_ATOM_NODE*>& /*atoms*/) {}
};

class ROZ_CALLBACK_MGR {
public:
    // Observers are not owned; adding one twice keeps one entry.
    void add_observer(ROZ_CALLBACK_OBSERVER* observer);
    void remove_observer(ROZ_CALLBACK_OBSERVER* observer);
    bool any_observers_of_create_node_or_edge_events() const;
    bool is_suppressed() const { return m_suppressors > 0; }

    void notify_node_created(ROZ_NODE* node);
    void notify_edge_created(ROZ_EDGE* edge);

    class SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING {
    public:
        // Does nothing for a netlist without a callback manager.
        SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING(ROZ_NETLIST* netlist, const std::vector<KRB_ATOM_NODE*>& atoms);
        ~SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING();
        SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING(const SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING&) = delete;
        SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING& operator=(const SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING&) = delete;

    private:
        ROZ_CALLBACK_MGR* m_manager;
        std::vector<KRB_ATOM_NODE*> m_atoms;
    };

private:
    std::vector<ROZ_CALLBACK_OBSERVER*> m_observers;
    int m_suppressors = 0;
};
