#pragma once
// The compilation-database model that holds an atom netlist (name
// "netlist" in a partition state). The model owns the netlist when it was
// given one to own; otherwise it only refers to a netlist its caller keeps.
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_wif/wif_model.h"

#include <memory>

class KRB_ATOM_WIF_MODEL : public WIF_MODEL {
public:
    static constexpr const char* s_model_type_string = "krb_atom_netlist";

    // Refers to NETLIST (not owned).
    explicit KRB_ATOM_WIF_MODEL(KRB_ATOM_NETLIST* netlist) : m_netlist(netlist)
    {
        get_header().set_type(s_model_type_string);
    }
    // Owns NETLIST.
    explicit KRB_ATOM_WIF_MODEL(std::unique_ptr<KRB_ATOM_NETLIST> netlist)
        : m_owned(std::move(netlist)), m_netlist(m_owned.get())
    {
        get_header().set_type(s_model_type_string);
    }

    KRB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
    bool owns_netlist() const { return m_owned != nullptr; }

private:
    std::unique_ptr<KRB_ATOM_NETLIST> m_owned;
    KRB_ATOM_NETLIST* m_netlist;
};
