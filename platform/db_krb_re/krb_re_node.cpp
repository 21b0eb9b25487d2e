/*
 * Attaches terminals to a node in the order they come; a linear search finds a pointer that is
 * already held, which is then ignored.
 */
#include "db_krb_re/krb_re_node.h"

#include <algorithm>

void KRB_RE_NODE::add_iterm(KRB_ATOM_ITERM* iterm)
{
    if (std::find(m_iterms.begin(), m_iterms.end(), iterm) == m_iterms.end()) m_iterms.push_back(iterm);
}

void KRB_RE_NODE::add_oterm(KRB_ATOM_OTERM* oterm)
{
    if (std::find(m_oterms.begin(), m_oterms.end(), oterm) == m_oterms.end()) m_oterms.push_back(oterm);
}

void KRB_RE_NODE::clear_terms()
{
    m_iterms.clear();
    m_oterms.clear();
}
