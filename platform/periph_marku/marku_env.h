#pragma once
// The periphery placement framework's flow environment: one per compile,
// made by the fitter hub for families with pre-fitter periphery support. It
// knows the compile (compiler facade, chip entry, atom netlist, family) and
// the fitter's services that the periphery flow calls: location
// constraints, netlist utilities, timing, the side-clock fix-up, the
// atom-modification utility, the partial-reconfiguration utility and the
// signal-probe facade. Until the fitter registers its own, the first four
// and the signal-probe facade are in-memory defaults (marku_defaults.h).
#include "vlg_dev/dev_enums.h"

#include <memory>

class CMP_FACADE;
class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;
class LUZ_ATOM_MOD_UTILITY;
class LUZ_ATOM_MOD_MANAGER;
class MARKU_DEFAULT_LOCATION_CONSTRAINTS;
class MARKU_DEFAULT_NETLIST_UTILS;
class MARKU_DEFAULT_NETSOUNDER;
class MARKU_DEFAULT_SIDECLK_NETLIST_FIXER;
class MARKU_DEFAULT_TIMING;
class MARKU_LOCATION_CONSTRAINTS;
class MARKU_NETLIST_UTILS;
class MARKU_SIDECLK_NETLIST_FIXER;
class MARKU_TIMING;
class MARKU_TOV_PR_UTILITY;

// What the periphery flow asks of the fitter's signal-probe facade.
class MARKU_NETSOUNDER {
public:
    virtual ~MARKU_NETSOUNDER();
    virtual bool is_device_family_supported() const = 0;
    virtual bool io_standard_ok_for_incremental_debug_pin(DEV_IO_STANDARD_ENUM io_standard) const = 0;
};

class MARKU_ENV {
public:
    // Makes the environment for the compile; one that exists is replaced.
    static MARKU_ENV* create(CMP_FACADE* cmp);
    static bool exists();
    // Null when none exists.
    static MARKU_ENV* get();
    // Nothing happens when none exists.
    static void destroy();

    ~MARKU_ENV();
    MARKU_ENV(const MARKU_ENV&) = delete;
    MARKU_ENV& operator=(const MARKU_ENV&) = delete;

    CMP_FACADE* cmp() const { return m_cmp; }
    CMP_FACADE* get_cmp() const { return m_cmp; }
    // Not owned; null clears it.
    void set_chip(KRB_CHIP_DB_ENTRY* chip) { m_chip = chip; }
    KRB_CHIP_DB_ENTRY* get_chip() const { return m_chip; }
    // The netlist set, else the chip entry's; null when neither.
    void set_netlist(KRB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    KRB_ATOM_NETLIST* get_netlist() const;
    // The family set, else the compile's; DEV_FAMILY_INVALID when neither.
    void set_family(DEV_FAMILY_ENUM family) { m_family = family; }
    DEV_FAMILY_ENUM get_family() const;

    // The fitter's implementations, not owned; null goes back to the default.
    void set_location_constraints(MARKU_LOCATION_CONSTRAINTS* constraints) { m_location_constraints = constraints; }
    MARKU_LOCATION_CONSTRAINTS* location_constraints() const;
    void set_netlist_utils(MARKU_NETLIST_UTILS* utils) { m_netlist_utils = utils; }
    MARKU_NETLIST_UTILS* netlist_utils() const;
    void set_timing(MARKU_TIMING* timing) { m_timing = timing; }
    MARKU_TIMING* timing() const;
    void set_sideclk_netlist_fixer(MARKU_SIDECLK_NETLIST_FIXER* fixer) { m_sideclk = fixer; }
    MARKU_SIDECLK_NETLIST_FIXER* sideclk_netlist_fixer() const;
    // The defaults themselves (for the flow, which hands them the device).
    MARKU_DEFAULT_LOCATION_CONSTRAINTS* default_location_constraints() const { return m_default_constraints.get(); }

    // Not owned; null clears them.
    void set_amu(LUZ_ATOM_MOD_UTILITY* amu) { m_amu = amu; }
    LUZ_ATOM_MOD_UTILITY* get_amu() const { return m_amu; }
    void set_tov_pr_utility(MARKU_TOV_PR_UTILITY* utility) { m_tov_pr = utility; }
    MARKU_TOV_PR_UTILITY* get_tov_pr_utility() const { return m_tov_pr; }
    void set_netsounder(MARKU_NETSOUNDER* netsounder) { m_netsounder = netsounder; }
    // The fitter's facade, or a default that offers no probing.
    MARKU_NETSOUNDER* get_netsounder() const;
    // The checker that says whether an operation may modify an atom; not
    // owned; null (the default) allows every change.
    void set_atom_mod_checker(LUZ_ATOM_MOD_MANAGER* checker) { m_atom_mod_checker = checker; }
    LUZ_ATOM_MOD_MANAGER* get_atom_mod_checker() const { return m_atom_mod_checker; }

private:
    explicit MARKU_ENV(CMP_FACADE* cmp);

    CMP_FACADE* m_cmp;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    MARKU_LOCATION_CONSTRAINTS* m_location_constraints = nullptr;
    MARKU_NETLIST_UTILS* m_netlist_utils = nullptr;
    MARKU_TIMING* m_timing = nullptr;
    MARKU_SIDECLK_NETLIST_FIXER* m_sideclk = nullptr;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
    MARKU_TOV_PR_UTILITY* m_tov_pr = nullptr;
    MARKU_NETSOUNDER* m_netsounder = nullptr;
    LUZ_ATOM_MOD_MANAGER* m_atom_mod_checker = nullptr;
    std::unique_ptr<MARKU_DEFAULT_NETLIST_UTILS> m_default_netlist_utils;
    std::unique_ptr<MARKU_DEFAULT_LOCATION_CONSTRAINTS> m_default_constraints;
    std::unique_ptr<MARKU_DEFAULT_TIMING> m_default_timing;
    std::unique_ptr<MARKU_DEFAULT_SIDECLK_NETLIST_FIXER> m_default_sideclk;
    std::unique_ptr<MARKU_DEFAULT_NETSOUNDER> m_default_netsounder;
};
