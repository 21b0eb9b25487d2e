// ROZ_MANAGER: binding the current netlist to the timing analyser.
#include "vrl_roz/roz_manager.h"

bool ROZ_MANAGER::create_empty_roz_model_in_memory()
{
    if (!m_tov_enabled) return false;
    m_model_in_memory = true;
    // A new model starts with no netlist bound, so bind_roz_netlist has to be called again after
    // this.
    m_bound_generation = 0;
    return true;
}

bool ROZ_MANAGER::bind_roz_netlist(ROZ_NETLIST* netlist)
{
    if (!m_model_in_memory || netlist == nullptr || netlist != m_netlist.get()) return false;
    // Binding is held as a generation: a netlist bound at 3 stops counting as bound once the
    // counter reaches 4, with no unbind call.
    m_bound_generation = m_generation;
    return true;
}

bool ROZ_MANAGER::is_roz_netlist_bound() const
{
    return m_netlist != nullptr && m_bound_generation != 0 && m_bound_generation == m_generation;
}

bool ROZ_MANAGER::change_roz_model_for_current_timing_corner()
{
    if (!is_roz_netlist_bound()) return false;
    ++m_num_corner_changes;
    return true;
}
