#include "vrl_vune/vune_waveform.h"

#include "kfm_msg/msg_internal_error.h"

void VUNE_WAVEFORM::set_point(std::size_t index, float time, float voltage)
{
    if (index >= m_points.size())
        MSG_INTERNAL_ERROR::report("index < m_points.size()", "VUNE", "platform/vrl_vune/vune_waveform", __LINE__);
    m_points[index] = {time, voltage};
}

const VUNE_WAVEFORM::POINT& VUNE_WAVEFORM::get_point(std::size_t index) const
{
    if (index >= m_points.size())
        MSG_INTERNAL_ERROR::report("index < m_points.size()", "VUNE", "platform/vrl_vune/vune_waveform", __LINE__);
    return m_points[index];
}
