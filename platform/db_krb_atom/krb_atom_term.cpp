#include "db_krb_atom/krb_atom_term.h"

#include <algorithm>

bool KRB_ATOM_TERM::used_as(int type) const
{
    return std::find(m_usages.begin(), m_usages.end(), type) != m_usages.end();
}

void KRB_ATOM_TERM::add_usage(int type)
{
    if (!used_as(type)) m_usages.push_back(type);
}

void KRB_ATOM_TERM::remove_usage(int type)
{
    VEK_SMALL_VECTOR<int> kept;
    for (int usage : m_usages)
        if (usage != type) kept.push_back(usage);
    m_usages = kept;
}
