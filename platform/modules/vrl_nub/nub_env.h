#pragma once
// The retiming module "vrl_nub": what it needs of the fitter that loads it,
// and the utility it makes. Callers load the module by name and call its
// entry "nub_utility_factory" with their environment; the utility is the
// caller's and is deleted through its virtual destructor.
class CMP_FACADE;
class KRB_ATOM_NETLIST;
class LUZ_ATOM_MOD_UTILITY;

class NUB_ENV {
public:
    virtual ~NUB_ENV() {}
    virtual CMP_FACADE* get_cmp() const = 0;
    virtual KRB_ATOM_NETLIST* get_atom_netlist() const = 0;
    // The utility through which the retimer edits the netlist; may be null.
    virtual LUZ_ATOM_MOD_UTILITY* get_atom_mod_utility() const = 0;
    // A yes/no option of the run, by index.
    virtual bool get_option(int index) const = 0;
};

class NUB_UTILITY {
public:
    virtual ~NUB_UTILITY() {}
    // The environment the utility was made for (not owned).
    virtual NUB_ENV* get_env() const = 0;
    // Registers of the environment's netlist that retiming may move: every
    // register atom whose netlist may be modified.
    virtual int count_retimable_registers() const = 0;
};

using NUB_UTILITY_FACTORY_FN = NUB_UTILITY* (*)(NUB_ENV*);
