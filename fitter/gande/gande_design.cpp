#include "fitter/gande/gande_design.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"

namespace {

constexpr const char* SOURCE = "fitter/gande/gande_design";

} // namespace

GANDE_DESIGN::GANDE_DESIGN(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env != 0", SOURCE);
    load_basic_atom_information();
}

GANDE_DESIGN::~GANDE_DESIGN() = default;

void GANDE_DESIGN::load_basic_atom_information()
{
    m_atom_information_vector.clear();
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist == nullptr) return;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int id = atom->get_id();
        if (id < 0) GANDE_INTERNAL_ERROR("atom_id >= 0", SOURCE);
        if (id >= static_cast<int>(m_atom_information_vector.size())) m_atom_information_vector.resize(id + 1);
        if (m_atom_information_vector[id] != nullptr)
            GANDE_INTERNAL_ERROR("m_atom_information_vector[atom_id] == 0", SOURCE);
        m_atom_information_vector[id] = atom;
    }
}

int GANDE_DESIGN::get_max_atom_id(bool recompute)
{
    if (recompute) load_basic_atom_information();
    return static_cast<int>(m_atom_information_vector.size()) - 1;
}

KRB_ATOM_NODE* GANDE_DESIGN::get_krb_atom_node(int atom_id) const
{
    if (!(atom_id >= 0 && atom_id < static_cast<int>(m_atom_information_vector.size())))
        GANDE_INTERNAL_ERROR("atom_id >= 0 && atom_id < ((int)m_atom_information_vector.size())", SOURCE);
    return m_atom_information_vector[atom_id];
}

bool GANDE_DESIGN::insert_atom(KRB_ATOM_NODE* atom, bool)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", SOURCE);
    const int id = atom->get_id();
    if (id < 0) GANDE_INTERNAL_ERROR("atom_id >= 0", SOURCE);
    if (id >= static_cast<int>(m_atom_information_vector.size())) m_atom_information_vector.resize(id + 1);
    if (m_atom_information_vector[id] != nullptr)
        GANDE_INTERNAL_ERROR("m_atom_information_vector[atom_id] == 0", SOURCE);
    m_atom_information_vector[id] = atom;
    return true;
}
