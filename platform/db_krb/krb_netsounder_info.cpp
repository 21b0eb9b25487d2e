/*
 * Offers the saved unused pin names only while the saved flag is set, and drops the flow state by
 * resetting that flag and the status.
 */
#include "db_krb/krb_netsounder_info.h"

#include <algorithm>

int KRB_NETSOUNDER_INFO::get_num_unused_pins() const
{
    return m_unused_pins_saved ? static_cast<int>(m_saved_unused_pin_names.size()) : -1;
}

int KRB_NETSOUNDER_INFO::get_unused_pins(int count, std::string* names) const
{
    if (!m_unused_pins_saved || names == nullptr || count <= 0) return 0;
    int n = std::min(count, static_cast<int>(m_saved_unused_pin_names.size()));
    for (int i = 0; i < n; ++i) names[i] = m_saved_unused_pin_names[static_cast<size_t>(i)];
    return n;
}

void KRB_NETSOUNDER_INFO::clear_netsounder_status_info()
{
    // The saved part and the bidirectional pin names keep their values.
    m_status = NETSOUNDER_FLOW_STATUS_NONE;
    m_unused_pins_saved = false;
}
