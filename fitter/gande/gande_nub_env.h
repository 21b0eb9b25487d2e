#pragma once
// The environment the hub hands to the retiming module on devices with
// pipelining registers: the compile and its atom netlist.
#include "modules/vrl_nub/nub_env.h"

class GANDE_NUB_ENV : public NUB_ENV {
public:
    GANDE_NUB_ENV(CMP_FACADE* cmp, KRB_ATOM_NETLIST* netlist) : m_cmp(cmp), m_atom_netlist(netlist) {}
    ~GANDE_NUB_ENV() override;
    CMP_FACADE* get_cmp() const override { return m_cmp; }
    KRB_ATOM_NETLIST* get_atom_netlist() const override { return m_atom_netlist; }
    // The hub's environment edits nothing through the module.
    LUZ_ATOM_MOD_UTILITY* get_atom_mod_utility() const override { return nullptr; }
    bool get_option(int) const override { return false; }

private:
    CMP_FACADE* m_cmp;
    KRB_ATOM_NETLIST* m_atom_netlist;
};
