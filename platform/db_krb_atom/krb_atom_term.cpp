#include "db_krb_atom/krb_atom_term.h"

#include "db_krb_atom/krb_debug.h"

#include <algorithm>
#include <limits>

namespace {
const char* const k_source = "platform/db_krb_atom/krb_atom_term";
}

bool KRB_ATOM_TERM::used_as(int type) const
{
    return std::find(begin_usage(), end_usage(), type) != end_usage();
}

void KRB_ATOM_TERM::set_usage(int type)
{
    if (m_num_usages > 1) delete[] m_usage.many;
    m_usage.one = type;
    m_num_usages = 1;
}

void KRB_ATOM_TERM::add_usage(int type)
{
    if (!used_as(type)) push_usage(type);
}

void KRB_ATOM_TERM::push_usage(int type)
{
    const std::uint16_t n = m_num_usages;
    KRB_ASSERT(n < std::numeric_limits<std::uint16_t>::max(), k_source);
    if (n == 0) {
        m_usage.one = type;
    } else if (n == 1) {
        int* many = new int[2]{m_usage.one, type};
        m_usage.many = many;
    } else {
        if ((n & (n - 1)) == 0) { // full
            int* many = new int[2 * static_cast<std::size_t>(n)];
            std::copy(m_usage.many, m_usage.many + n, many);
            delete[] m_usage.many;
            m_usage.many = many;
        }
        m_usage.many[n] = type;
    }
    m_num_usages = static_cast<std::uint16_t>(n + 1);
}

void KRB_ATOM_TERM::remove_usage(int type)
{
    if (m_num_usages <= 1) {
        if (m_num_usages == 1 && m_usage.one == type) m_num_usages = 0;
        return;
    }
    int* many = m_usage.many;
    std::uint16_t kept = 0;
    for (std::uint16_t i = 0; i < m_num_usages; ++i)
        if (many[i] != type) many[kept++] = many[i];
    if (kept <= 1) {
        const int only = many[0];
        delete[] many;
        m_usage.one = only;
    }
    m_num_usages = kept;
}

static_assert(sizeof(KRB_ATOM_TERM) == 32, "terminals are kept small: a big design has millions");
