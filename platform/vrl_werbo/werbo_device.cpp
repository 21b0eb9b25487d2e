/*
 * Holds one device while a sub-circuit is being described. The type comes first: it sizes the
 * terminal and parameter lists, and the setters then accept just the indices inside them, except
 * for sub-circuit instances, whose lists grow. For sources the wave shape also sizes the
 * parameters, so type and shape may be set in either order, but both before the values. The
 * setters report a refused call by returning false and leave the device as it was.
 */
#include "vrl_werbo/werbo_device.h"

#include "vrl_werbo/werbo_element.h"
#include "vrl_werbo/werbo_node.h"

#include <cctype>

WERBO_WAVSIM_DEVICE::WERBO_WAVSIM_DEVICE(WERBO_WAVSIM_SUB_CIRCUIT* owner, std::string name,
                                         std::pmr::memory_resource* memory)
    : m_owner(owner), m_name(std::move(name)), m_terminals(memory), m_parameters(memory)
{
}

int werbo_wave_parameter_count(int shape)
{
    switch (shape) {
    case WERBO_WAVE_DC: return 1;
    case WERBO_WAVE_TANH:
    case WERBO_WAVE_RAMP: return 4;
    case WERBO_WAVE_PWL: return 0;
    default: return -1;
    }
}

// Assigning the lists drops earlier connections and values, even when the type is set again to the
// same one. The element tables count 0 terminals both for an instance and for an unknown type, so
// the instance is handled before 0 is taken as unknown.
bool WERBO_WAVSIM_DEVICE::set_device_type(int type)
{
    int terminals = werbo_element_terminal_count(type);
    int parameters = werbo_element_value_count(type);
    if (type == WERBO_DEVICE_VOLTAGE_SOURCE || type == WERBO_DEVICE_CURRENT_SOURCE)
        parameters = werbo_wave_parameter_count(m_shape);
    if (type == WERBO_DEVICE_SUBCIRCUIT) {
        terminals = 0;
        parameters = 0;
    } else if (terminals == 0) {
        return false;
    }
    m_type = type;
    m_terminals.assign(static_cast<size_t>(terminals), nullptr);
    m_parameters.assign(static_cast<size_t>(parameters), WERBO_DEVICE_PARAMETER());
    if (type == WERBO_DEVICE_TRANSMISSION_LINE) m_parameters[3].value = 5.0;
    return true;
}

bool WERBO_WAVSIM_DEVICE::set_terminal(int index, WERBO_NODE* node)
{
    if (index < 0 || (node != nullptr && node->get_owner() != m_owner)) return false;
    if (static_cast<size_t>(index) >= m_terminals.size()) {
        if (!growable()) return false;
        // Indices skipped by the growth stay null, so is_connected is false until they are filled.
        m_terminals.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    m_terminals[static_cast<size_t>(index)] = node;
    return true;
}

WERBO_NODE* WERBO_WAVSIM_DEVICE::get_terminal(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_terminals.size()) return nullptr;
    return m_terminals[static_cast<size_t>(index)];
}

bool WERBO_WAVSIM_DEVICE::is_connected() const
{
    for (const WERBO_NODE* node : m_terminals)
        if (node == nullptr) return false;
    // An invalid type has no terminals and would pass the loop, hence this last test. An instance
    // without terminals counts as connected.
    return m_type != WERBO_DEVICE_INVALID;
}

bool WERBO_WAVSIM_DEVICE::set_constant_parameter(int index, double value)
{
    if (index < 0) return false;
    if (static_cast<size_t>(index) >= m_parameters.size()) {
        if (!growable()) return false;
        // Skipped lower indices become constants of 0: setting only index 2 of an instance also
        // passes 0 for parameters 0 and 1, in place of the inner sub-circuit's defaults.
        m_parameters.resize(static_cast<size_t>(index) + 1);
    }
    WERBO_DEVICE_PARAMETER& p = m_parameters[static_cast<size_t>(index)];
    p.is_reference = false;
    p.value = value;
    p.reference.clear();
    return true;
}

bool WERBO_WAVSIM_DEVICE::set_parameter_reference(int index, const std::string& name)
{
    // The cast matters because isalpha is undefined for negative char values. Only the first
    // character is checked.
    if (index < 0 || name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    if (static_cast<size_t>(index) >= m_parameters.size()) {
        if (!growable()) return false;
        m_parameters.resize(static_cast<size_t>(index) + 1);
    }
    WERBO_DEVICE_PARAMETER& p = m_parameters[static_cast<size_t>(index)];
    p.is_reference = true;
    // get_constant_parameter therefore gives 0 for a reference; callers that need to tell the two
    // apart use get_parameter.
    p.value = 0.0;
    p.reference = name;
    return true;
}

const WERBO_DEVICE_PARAMETER* WERBO_WAVSIM_DEVICE::get_parameter(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_parameters.size()) return nullptr;
    return &m_parameters[static_cast<size_t>(index)];
}

double WERBO_WAVSIM_DEVICE::get_constant_parameter(int index) const
{
    const WERBO_DEVICE_PARAMETER* p = get_parameter(index);
    return p ? p->value : 0.0;
}

bool WERBO_WAVSIM_DEVICE::set_wave_shape(int shape)
{
    const int count = werbo_wave_parameter_count(shape);
    if (count < 0) return false;
    m_shape = shape;
    // Other types only remember the shape, and set_device_type uses it if the device becomes a
    // source later.
    if (m_type == WERBO_DEVICE_VOLTAGE_SOURCE || m_type == WERBO_DEVICE_CURRENT_SOURCE)
        m_parameters.assign(static_cast<size_t>(count), WERBO_DEVICE_PARAMETER());
    return true;
}
