#pragma once
// The netlist services the periphery flow asks of the fitter: every query
// answers from the fitter's design, and an atom the periphery creates is
// added to the compile's netlist and recorded in the design.
#include "periph_marku/marku_interfaces.h"

class GANDE_ENV;

class GANDE_MARKU_NETLIST_UTILS_IMPL : public MARKU_NETLIST_UTILS {
public:
    explicit GANDE_MARKU_NETLIST_UTILS_IMPL(GANDE_ENV* env) : m_env(env) {}
    ~GANDE_MARKU_NETLIST_UTILS_IMPL() override = default;

    KRB_ATOM_NODE* get_atom(int atom_id) override;
    std::string get_atom_name(const KRB_ATOM_NODE* atom) override;
    ZAL_INSTANCE_NAME* get_instance_name(int atom_id) override;
    int get_unique_pin_id(const KRB_ATOM_OTERM* oterm) override;
    bool dump_atom_netlist(const std::string& file_name) override;
    unsigned long long get_netlist_cookie() override;
    bool insert_atom(KRB_ATOM_NODE* atom, bool load_constraints) override;

private:
    GANDE_ENV* m_env;
};

// The location constraints of the periphery flow: the flow's own model of
// constraints, and every lock the periphery placement makes on an atom
// also becomes the atom's periphery-lock constraint in the fitter's
// design, so that the core placement keeps the atom where the periphery
// put it.
#include "periph_marku/marku_defaults.h"

class GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL : public MARKU_DEFAULT_LOCATION_CONSTRAINTS {
public:
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL(GANDE_ENV* env, MARKU_NETLIST_UTILS* netlist)
        : MARKU_DEFAULT_LOCATION_CONSTRAINTS(netlist), m_env(env)
    {
    }

    // (try_lock_atom_to_gid locks through this one.)
    void lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid) override;

private:
    void lock_in_design(const KRB_ATOM_NODE* atom, unsigned gid);

    GANDE_ENV* m_env;
};
