/*
 * Keeps activity data by terminal address; setting a terminal again overwrites its entry in place,
 * so pointers returned earlier see the new numbers.
 */
#include "power_mavro/mavro_sa_data.h"

void MAVRO_SA_DATA::set_output_signal_data(const KRB_ATOM_OTERM* oterm, float toggle_rate, float static_probability)
{
    if (oterm == nullptr) return;
    m_data[oterm] = MAVRO_SIGNAL_DATA{toggle_rate, static_probability};
}

const MAVRO_SIGNAL_DATA* MAVRO_SA_DATA::get_output_signal_data(const KRB_ATOM_OTERM* oterm) const
{
    auto it = m_data.find(oterm);
    return it != m_data.end() ? &it->second : nullptr;
}
