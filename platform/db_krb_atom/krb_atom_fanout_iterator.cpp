#include "db_krb_atom/krb_atom_fanout_iterator.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_debug.h"
#include "db_krb_atom/krb_hier.h"

namespace {
const char* const k_krb_atom_fanout_iterator_source = "platform/db_krb_atom/krb_atom_fanout_iterator";
constexpr std::size_t k_max_depth = 4096;
// The walk's consistency checks, in the words of the code that keeps them.
const char* const k_at_end = "m_current.it == m_current.oterm->end_raw_iterm_fanout()";
const char* const k_not_at_end = "m_current.it != m_current.oterm->end_raw_iterm_fanout()";
const char* const k_stack_not_empty = "!m_stack.empty()";
} // namespace

KRB_ATOM_FANOUT_ITERATOR::KRB_ATOM_FANOUT_ITERATOR(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse)
    : m_hierarchical(traverse != KRB_TRAVERSE::LOCAL)
{
    KRB_ASSERT(oterm != nullptr, k_krb_atom_fanout_iterator_source);
    m_current = oterm->m_first_fanout;
    settle();
}

void KRB_ATOM_FANOUT_ITERATOR::increment_pex()
{
    KRB_ASSERT(m_current != nullptr, k_krb_atom_fanout_iterator_source);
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
            pop();
            continue;
        }
        KRB_ATOM_OTERM* inside = krb_hier_get_equivalent_oterm(m_current);
        if (inside == nullptr || inside->m_first_fanout == nullptr) return;
        KRB_ASSERT(m_stack.size() < k_max_depth, k_krb_atom_fanout_iterator_source);
        m_stack.push_back(m_current);
        m_current = inside->m_first_fanout;
        if (m_current == nullptr) KRB_INTERNAL_ERROR(k_not_at_end, k_krb_atom_fanout_iterator_source);
    }
}

// Back from an exhausted inner fan-out to the terminal after the boundary
// terminal it came through.
void KRB_ATOM_FANOUT_ITERATOR::pop()
{
    if (m_current != nullptr) KRB_INTERNAL_ERROR(k_at_end, k_krb_atom_fanout_iterator_source);
    if (m_stack.empty()) KRB_INTERNAL_ERROR(k_stack_not_empty, k_krb_atom_fanout_iterator_source);
    m_current = m_stack.back();
    m_stack.pop_back();
    if (m_current == nullptr) KRB_INTERNAL_ERROR(k_not_at_end, k_krb_atom_fanout_iterator_source);
    m_current = m_current->get_next_fanout();
}
