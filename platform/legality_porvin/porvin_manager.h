#pragma once
// User macros: groups of atoms the user asked to keep together as one
// placed block. Our design files carry no macros, so the manager holds
// none: it only remembers the netlist of the fit it was initialised for.
class KRB_ATOM_NETLIST;

namespace PORVIN {

class MANAGER {
public:
    static MANAGER* get();
    // Remembers the netlist (not owned) until the next initialisation; false
    // without a netlist. There are no macros to read.
    bool initialize(KRB_ATOM_NETLIST* netlist);
    KRB_ATOM_NETLIST* get_netlist() const { return m_netlist; }

private:
    KRB_ATOM_NETLIST* m_netlist = nullptr;
};

} // namespace PORVIN
