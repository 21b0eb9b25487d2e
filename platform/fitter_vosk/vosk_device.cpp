/*
 * Answers whether the grid holds an element type, remembering both yes and no in a mutable map.
 */
#include "fitter_vosk/vosk_device.h"

VOSK_DEVICE::VOSK_DEVICE(const GANDE_ENV* env) : GANDE_DEVICE(env) {}

VOSK_DEVICE::~VOSK_DEVICE() = default;

bool VOSK_DEVICE::has_at_least_one_element_of_type(int element) const
{
    const auto found = m_has_element.find(element);
    if (found != m_has_element.end()) return found->second;
    bool has = false;
    // The scan stops at the first match; only an absent type costs the whole grid.
    for (int x = 0; x < get_nx() && !has; ++x)
        for (int y = 0; y < get_ny() && !has; ++y)
            for (int z = 0; z < get_num_sub_locations(x, y) && !has; ++z) has = get_element_enum(x, y, z) == element;
    m_has_element.emplace(element, has);
    return has;
}
