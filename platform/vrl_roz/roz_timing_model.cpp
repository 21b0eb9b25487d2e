#include "vrl_roz/roz_timing_model.h"

#include "comp_zof_facade/cmp_facade.h"

#include <functional>

ROZ_TIMING_MODEL ROZ_TIMING_MODEL::create_default_timing_model(const CMP_FACADE* cmp, dat_timing_models id)
{
    return ROZ_TIMING_MODEL(id, cmp != nullptr ? cmp->get_part_name() : std::string());
}

std::string ROZ_TIMING_MODEL::get_debug_string() const
{
    std::string name;
    switch (m_id) {
    case DAT_SLOW_MODEL: name = "slow"; break;
    case DAT_FAST_MODEL: name = "fast"; break;
    default: name = "model " + std::to_string(static_cast<int>(m_id)); break;
    }
    return m_part.empty() ? name : m_part + " " + name;
}

std::size_t ROZ_TIMING_MODEL::hash() const
{
    const std::size_t h = std::hash<std::string>()(m_part);
    return h ^ (std::hash<int>()(static_cast<int>(m_id)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
