#pragma once
// The RAM usage table of the fitter's tb2 tables: RAM atoms of a netlist
// and their total, collected on request.
class KRB_ATOM_NETLIST;

class LUMO_RAM_USAGE {
public:
    // Made on first call, kept for the process.
    static LUMO_RAM_USAGE* get_instance();
    // Counts the RAM atoms of the netlist (its whole hierarchy); a null
    // netlist collects nothing. Each call replaces the last collection.
    void collect_tb2_data(const KRB_ATOM_NETLIST* netlist);
    int get_num_ram_atoms() const { return m_num_ram_atoms; }
    int get_num_collections() const { return m_num_collections; }
    void reset_for_test();

private:
    LUMO_RAM_USAGE() = default;
    int m_num_ram_atoms = 0;
    int m_num_collections = 0;
};
