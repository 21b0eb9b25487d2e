#pragma once
// The empty-flow utility of the incremental-compile toolkit: present only
// while an empty flow runs (create_instance to destroy_instance). It is
// told when the fitter puts a saved atom netlist back, and only counts the
// notifications (nothing of it depends on the netlist yet).
class JEX_EMPTY_UTIL {
public:
    // Null unless an empty flow made one.
    static JEX_EMPTY_UTIL* get_instance();
    static JEX_EMPTY_UTIL* create_instance();
    static void destroy_instance();

    void notify_netlist_restored() { ++m_restores; }
    int get_num_restores_notified() const { return m_restores; }

private:
    int m_restores = 0;
};
