/*
 * Holds the set-up and results of one simulated wire for reuse. Loads and measuring points are
 * added after reset, the engine then builds the netlist and fills in the points' delays and slews,
 * and the accessors read them back by index. The indices are positions in vectors, so reset makes
 * earlier ones meaningless.
 */
#include "vrl_vune/vune_circuit.h"

#include "kfm_msg/msg_internal_error.h"

namespace {

const char* const VUNE_CIRCUIT_SOURCE = "platform/vrl_vune/vune_circuit";

} // namespace

void VUNE_CIRCUIT::reset()
{
    m_driver_gid = 0xFFFFFFFFu;
    m_driver_node = -1;
    m_driver_model = -1;
    m_initial_driver_model = -1;
    m_net = VUNE_PARASITIC_NET();
    m_loads.clear();
    m_points.clear();
    m_output_capacitance = 0.0;
    // Temperature, supply and routing corner carry over to the next wire; clearing this flag makes
    // the engine refuse to simulate the old tree until the netlist is built again.
    m_built = false;
}

VUNE_LOAD& VUNE_CIRCUIT::get_load(int index)
{
    // A negative index would turn into a huge one in the cast below.
    if (index < 0 || index >= get_num_loads())
        MSG_INTERNAL_ERROR::report("index < get_num_loads()", "VUNE", VUNE_CIRCUIT_SOURCE, __LINE__);
    return m_loads[static_cast<std::size_t>(index)];
}

const VUNE_LOAD& VUNE_CIRCUIT::get_load(int index) const
{
    return const_cast<VUNE_CIRCUIT*>(this)->get_load(index);
}

VUNE_LOAD* VUNE_CIRCUIT::find_load_with_gid(std::uint32_t gid)
{
    for (VUNE_LOAD& load : m_loads) {
        if (load.get_gid() == gid) return &load;
    }
    return nullptr;
}

int VUNE_CIRCUIT::add_measuring_point(int circuit_node, VUNE_WAVEFORM* record, bool is_load)
{
    MEASURING_POINT point;
    point.node = circuit_node;
    // Borrowed, not owned: the waveform must outlive the run that writes it.
    point.record = record;
    point.is_load = is_load;
    m_points.push_back(point);
    return static_cast<int>(m_points.size()) - 1;
}

int VUNE_CIRCUIT::get_measuring_point_node(int index) const
{
    if (index < 0 || index >= get_num_measuring_points())
        MSG_INTERNAL_ERROR::report("index < get_num_measuring_points()", "VUNE", VUNE_CIRCUIT_SOURCE, __LINE__);
    return m_points[static_cast<std::size_t>(index)].node;
}

double VUNE_CIRCUIT::get_measure_delay(int index) const
{
    if (index < 0 || index >= get_num_measuring_points())
        MSG_INTERNAL_ERROR::report("index < get_num_measuring_points()", "VUNE", VUNE_CIRCUIT_SOURCE, __LINE__);
    return m_points[static_cast<std::size_t>(index)].delay;
}

double VUNE_CIRCUIT::get_measure_slew(int index) const
{
    if (index < 0 || index >= get_num_measuring_points())
        MSG_INTERNAL_ERROR::report("index < get_num_measuring_points()", "VUNE", VUNE_CIRCUIT_SOURCE, __LINE__);
    return m_points[static_cast<std::size_t>(index)].slew;
}
