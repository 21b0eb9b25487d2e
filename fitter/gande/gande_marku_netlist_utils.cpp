/*
 * Answers netlist queries by passing each one to the design that m_env gives, fetched anew on each
 * call, so no design or atom is cached here. Without a design a call gives back an empty answer
 * (null, an empty string, -1, 0 or false) instead of failing. insert_atom also needs the compile's
 * netlist, and works on it before the design.
 */
#include "fitter/gande/gande_marku_netlist_utils.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"

// The upper bound is inclusive: with a highest id of 9, ids 0 to 9 are looked up and 10 gives
// null.
KRB_ATOM_NODE* GANDE_MARKU_NETLIST_UTILS_IMPL::get_atom(int atom_id)
{
    const GANDE_DESIGN* design = m_env->get_design();
    // An id the design does not know answers null rather than stopping.
    if (design == nullptr || atom_id < 0 || atom_id > design->get_max_atom_id(false)) return nullptr;
    return design->get_krb_atom_node(atom_id);
}

std::string GANDE_MARKU_NETLIST_UTILS_IMPL::get_atom_name(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || m_env->get_design() == nullptr) return std::string();
    return m_env->get_design()->get_atom_name(atom->get_id());
}

ZAL_INSTANCE_NAME* GANDE_MARKU_NETLIST_UTILS_IMPL::get_instance_name(int atom_id)
{
    // get_atom also turns away a missing design, so the next line can use the design without a
    // check of its own.
    if (get_atom(atom_id) == nullptr) return nullptr;
    return const_cast<ZAL_INSTANCE_NAME*>(m_env->get_design()->get_zal_instance_name(atom_id));
}

int GANDE_MARKU_NETLIST_UTILS_IMPL::get_unique_pin_id(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr || m_env->get_design() == nullptr) return -1;
    return m_env->get_design()->get_unique_pin_id(oterm);
}

bool GANDE_MARKU_NETLIST_UTILS_IMPL::dump_atom_netlist(const std::string& file_name)
{
    if (m_env->get_design() == nullptr) return false;
    m_env->get_design()->dump_current_atom_netlist_to_koj_file(file_name);
    return true;
}

unsigned long long GANDE_MARKU_NETLIST_UTILS_IMPL::get_netlist_cookie()
{
    return m_env->get_design() != nullptr ? m_env->get_design()->get_cookie() : 0;
}

bool GANDE_MARKU_NETLIST_UTILS_IMPL::insert_atom(KRB_ATOM_NODE* atom, bool load_constraints)
{
    KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    GANDE_DESIGN* design = m_env->get_design();
    if (atom == nullptr || netlist == nullptr || design == nullptr) return false;
    // A new atom joins the compile's netlist first, which gives it its id.
    if (atom->get_parent_netlist() == nullptr) netlist->add_node(atom, true);
    return design->insert_atom(atom, load_constraints);
}
