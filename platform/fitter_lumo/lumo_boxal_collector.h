#pragma once
// The tb2 tables' collector of the fitter table library. At the start of a
// fit that collects the tables it is handed the pre-fit netlist; here it
// keeps the number of atoms of that netlist (child netlists of blackboxes
// included) for the tables, which nothing else reads yet.
class KRB_ATOM_NETLIST;

class LUMO_BOXAL_COLLECTOR {
public:
    static LUMO_BOXAL_COLLECTOR* get_instance();
    void collect_tb2_data_from_pre_fit(const KRB_ATOM_NETLIST* netlist);
    // Atoms of the last pre-fit netlist collected; -1 before one.
    int get_pre_fit_atom_count() const { return m_pre_fit_atoms; }
    // Forgets what was collected (tests).
    void reset_for_test() { m_pre_fit_atoms = -1; }

private:
    int m_pre_fit_atoms = -1;
};
