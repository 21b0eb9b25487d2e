// Boolean facts of die elements by query code.
#include "vlg_molp/molp_die_info.h"

// The returned bool tells whether an answer is stored for the pair; the answer itself goes to
// *value, which may be null to test for presence.
bool MOLP_DIE_INFO::get_element_bool(MOLP_GID gid, int query, bool* value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_element_bools.find({gid, query});
    if (found == m_element_bools.end()) return false;
    if (value != nullptr) *value = found->second;
    return true;
}

// Setting the same pair again overwrites its answer.
void MOLP_DIE_INFO::set_element_bool(MOLP_GID gid, int query, bool value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_element_bools[{gid, query}] = value;
}
