#pragma once
// The periphery placement framework's module environment: one per compile,
// made after the flow environment (MARKU_ENV) and destroyed before it.
class JOV_ENV {
public:
    // Makes the environment; one that exists is replaced.
    static JOV_ENV* create();
    static bool exists();
    // Null when none exists.
    static JOV_ENV* get();
    // Nothing happens when none exists.
    static void destroy();

    // The atom netlist changed: what the periphery placement knows of it is
    // stale.
    void indicate_atom_netlist_changed() { ++m_num_netlist_changes; }
    int get_num_netlist_changes() const { return m_num_netlist_changes; }

private:
    JOV_ENV() = default;
    int m_num_netlist_changes = 0;
};
