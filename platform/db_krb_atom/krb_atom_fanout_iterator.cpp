#include "db_krb_atom/krb_atom_fanout_iterator.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_debug.h"
#include "db_krb_atom/krb_hier.h"

namespace {
const char* const k_source = "platform/db_krb_atom/krb_atom_fanout_iterator";
constexpr std::size_t k_max_depth = 4096;
} // namespace

KRB_ATOM_FANOUT_ITERATOR::KRB_ATOM_FANOUT_ITERATOR(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse)
    : m_hierarchical(traverse != KRB_TRAVERSE::LOCAL)
{
    KRB_ASSERT(oterm != nullptr, k_source);
    m_current = oterm->m_first_fanout;
    settle();
}

void KRB_ATOM_FANOUT_ITERATOR::increment_pex()
{
    KRB_ASSERT(m_current != nullptr, k_source);
    m_current = m_current->get_next_fanout();
    settle();
}

// Moves from the current position to the next terminal the walk yields:
// descends through boundary terminals whose other side has fan-out, and
// comes back out of fan-outs that are exhausted.
void KRB_ATOM_FANOUT_ITERATOR::settle()
{
    if (!m_hierarchical) return;
    while (true) {
        if (m_current == nullptr) {
            if (m_stack.empty()) return;
            m_current = m_stack.back()->get_next_fanout();
            m_stack.pop_back();
            continue;
        }
        KRB_ATOM_OTERM* inside = krb_hier_get_equivalent_oterm(m_current);
        if (inside == nullptr || inside->m_first_fanout == nullptr) return;
        KRB_ASSERT(m_stack.size() < k_max_depth, k_source);
        m_stack.push_back(m_current);
        m_current = inside->m_first_fanout;
    }
}
