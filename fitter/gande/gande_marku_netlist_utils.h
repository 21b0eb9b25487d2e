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

// The location constraints of the periphery flow live beside it.
#include "fitter/gande/gande_marku_location_constraints.h"
