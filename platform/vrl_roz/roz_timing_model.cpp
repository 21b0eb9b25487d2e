/*
 * Builds the default corners of a part and gives a model its printable name and hash. Both
 * factories go through model_of, so a corner made singly carries the same operating point as its
 * entry in the list.
 */
#include "vrl_roz/roz_timing_model.h"

#include "comp_zof_facade/cmp_facade.h"

#include <functional>

namespace {

ROZ_TIMING_MODEL model_of(const std::string& part, dat_timing_models id)
{
    ROZ_TIMING_MODEL model(id, part);
    model.set_voltage(850);
    model.set_temperature(id == DAT_SLOW_MODEL ? 100 : id == DAT_TYPICAL_MODEL ? 25 : 0);
    return model;
}

} // namespace

ROZ_TIMING_MODEL ROZ_TIMING_MODEL::create_default_timing_model(const CMP_FACADE* cmp, dat_timing_models id)
{
    return model_of(cmp != nullptr ? cmp->get_part_name() : std::string(), id);
}

std::vector<ROZ_TIMING_MODEL> ROZ_TIMING_MODEL::get_list_of_timing_models(const std::string& part)
{
    return {model_of(part, DAT_SLOW_MODEL), model_of(part, DAT_FAST_MODEL), model_of(part, DAT_FASTEST_SLOW_MODEL),
            model_of(part, DAT_TYPICAL_MODEL)};
}

std::string ROZ_TIMING_MODEL::get_debug_string() const
{
    std::string name;
    switch (m_id) {
    case DAT_SLOW_MODEL: name = "slow"; break;
    case DAT_FAST_MODEL: name = "fast"; break;
    // Fastest-slow and typical have no word of their own and print as "model 2" and "model 3".
    default: name = "model " + std::to_string(static_cast<int>(m_id)); break;
    }
    return m_part.empty() ? name : m_part + " " + name;
}

std::size_t ROZ_TIMING_MODEL::hash() const
{
    const std::size_t h = std::hash<std::string>()(m_part);
    // Mixes exactly the fields operator== compares, so equal models hash alike.
    return h ^ (std::hash<int>()(static_cast<int>(m_id)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
