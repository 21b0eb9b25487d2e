#pragma once
// User macros: groups of atoms the user asked to keep together as one
// placed block. The manager reads them for the netlist of a fit.
class KRB_ATOM_NETLIST;

namespace PORVIN {

class MANAGER {
public:
    static MANAGER* get();
    // Reads the macros of the netlist; false without a netlist. The netlist
    // is not owned and is kept until the next initialisation.
    bool initialize(KRB_ATOM_NETLIST* netlist);
    KRB_ATOM_NETLIST* get_netlist() const { return m_netlist; }

private:
    KRB_ATOM_NETLIST* m_netlist = nullptr;
};

} // namespace PORVIN
