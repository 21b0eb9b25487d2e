/*
 * Keeps the port types a terminal is used as. One usage sits in the terminal itself; two or more
 * stand in a process-wide table keyed by the terminal's address. The usage count tells which place
 * is valid, so a change between one and two usages must move the values along with the count. The
 * mutex guards the table, not the terminal's own members.
 */
#include "db_krb_atom/krb_atom_term.h"

#include "db_krb_atom/krb_debug.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
const char* const k_source = "platform/db_krb_atom/krb_atom_term";
}

namespace {
// The usages of the terminals that have two or more.
struct MANY_USAGES {
    std::mutex mutex;
    std::unordered_map<const KRB_ATOM_TERM*, std::vector<std::int16_t>> by_term;
};

MANY_USAGES& many_usages_table()
{
    // Left alive at exit: terminals may be deleted by other static destructors.
    static auto* table = new MANY_USAGES;
    return *table;
}
} // namespace

const std::int16_t* KRB_ATOM_TERM::many_usages() const
{
    MANY_USAGES& table = many_usages_table();
    std::lock_guard lock(table.mutex);
    // The pointer outlives the lock: adding other terminals does not move this entry, but changing
    // this terminal's usages can invalidate it.
    return table.by_term.at(this).data();
}

void KRB_ATOM_TERM::forget_usages()
{
    MANY_USAGES& table = many_usages_table();
    std::lock_guard lock(table.mutex);
    table.by_term.erase(this);
}

bool KRB_ATOM_TERM::used_as(int type) const
{
    const std::int16_t* first = usages(); // one look-up of a side-table entry
    const std::int16_t* last = first + m_num_usages;
    return std::find(first, last, type) != last;
}

void KRB_ATOM_TERM::set_usage(int type)
{
    // Must run before the count drops to 1, since the destructor erases an entry only when the
    // count is above 1.
    if (m_num_usages > 1) forget_usages();
    m_usage = static_cast<std::int16_t>(type);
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
        m_usage = static_cast<std::int16_t>(type);
    } else {
        MANY_USAGES& table = many_usages_table();
        std::lock_guard lock(table.mutex);
        std::vector<std::int16_t>& many = table.by_term[this];
        // The second usage brings the inline one along, so the entry holds both, in order of
        // arrival.
        if (n == 1) many.assign(1, m_usage);
        many.push_back(static_cast<std::int16_t>(type));
    }
    m_num_usages = static_cast<std::uint16_t>(n + 1);
}

void KRB_ATOM_TERM::remove_usage(int type)
{
    if (m_num_usages <= 1) {
        if (m_num_usages == 1 && m_usage == type) m_num_usages = 0;
        return;
    }
    MANY_USAGES& table = many_usages_table();
    std::lock_guard lock(table.mutex);
    auto found = table.by_term.find(this);
    std::vector<std::int16_t>& many = found->second;
    many.erase(std::remove(many.begin(), many.end(), static_cast<std::int16_t>(type)), many.end());
    const auto kept = static_cast<std::uint16_t>(many.size());
    if (kept <= 1) {
        // Back to inline storage: removing 7 from {3, 7} puts 3 in m_usage. The copy must precede
        // the erase, which destroys the vector.
        if (kept == 1) m_usage = many[0];
        table.by_term.erase(found);
    }
    m_num_usages = kept;
}

static_assert(sizeof(KRB_ATOM_TERM) == 24, "terminals are kept small: a big design has millions");
