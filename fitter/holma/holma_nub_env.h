#pragma once
// The environment the flow library hands to the retiming module: the
// compile, its atom netlist, an atom-modification utility for the retimer
// and three options the calling stage fills in. The caller keeps it on its
// stack, makes the utility with create_nub_utility, deletes the utility and
// then the environment, which frees the atom-modification utility.
#include "fitter/holma/holma_export.h"
#include "modules/vrl_nub/nub_env.h"

class GANDE_KUB_TABLE;

class HOLMA_EXPORT HOLMA_NUB_ENV : public NUB_ENV {
public:
    HOLMA_NUB_ENV(bool option0 = false, bool option1 = false, bool option2 = false);
    ~HOLMA_NUB_ENV() override;
    HOLMA_NUB_ENV(const HOLMA_NUB_ENV&) = delete;
    HOLMA_NUB_ENV& operator=(const HOLMA_NUB_ENV&) = delete;

    CMP_FACADE* get_cmp() const override { return m_cmp; }
    KRB_ATOM_NETLIST* get_atom_netlist() const override { return m_atom_netlist; }
    LUZ_ATOM_MOD_UTILITY* get_atom_mod_utility() const override { return m_amu; }
    // Option 0 to 2; any other index is false.
    bool get_option(int index) const override;
    KRB_RE_ROUTING* get_routing() const override { return m_routing; }

    // Fills `env` from the current hub (the atom-modification utility
    // records into `table`, which may be null), loads the retiming module
    // and stores the utility it makes through `utility`. Missing pieces are
    // internal errors ("env", "m_cmp", "m_atom_netlist", "m_amu"); a module
    // or entry that cannot be loaded is one with the loader's text.
    static void create_nub_utility(HOLMA_NUB_ENV* env, NUB_UTILITY** utility, GANDE_KUB_TABLE* table);

private:
    CMP_FACADE* m_cmp = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
    KRB_RE_ROUTING* m_routing = nullptr;
    bool m_options[3];
};

// Releases the retiming module when a utility was ever made: the module is
// loaded on the first request of the process's fitter run and kept until
// the fitter shuts down.
HOLMA_EXPORT void holma_release_nub_module();
