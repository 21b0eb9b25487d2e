// Instance configuration of a block's timing netlist: attributes per
// instance, arcs switched by them, the lazy configuration callback, the
// slews it drives and its debug entries.
#include "vlg_virsk/virsk_timing_netlist.h"

#include <algorithm>

// The mode flag is only ever raised here: one arc with modes is enough to send get_arcs down its
// filtering path for the whole netlist.
void VIRSK_TIMING_NETLIST::add_arc(const VIRSK_TIMING_ARC& arc)
{
    m_arcs.push_back(arc);
    // Once a compiled configuration exists, the arcs are rebuilt from it when settings are
    // concluded, so an arc missing here would vanish at the next conclusion.
    if (m_has_compiled_arcs) m_compiled_arcs.push_back(arc);
    if (!arc.m_modes.empty()) m_has_modes = true;
}

// Compares symbolic attributes only; bit-vector ones play no part. An unset attribute reads as
// BLIX_NULL and so fails a condition that wants a value, while a mode without conditions holds.
bool VIRSK_TIMING_NETLIST::mode_holds(const VIRSK_ARC_MODE& mode) const
{
    for (const VIRSK_ATTRIBUTE_CONDITION& condition : mode)
        if (get_attribute_value(condition.m_attribute, condition.m_instance) != condition.m_value) return false;
    return true;
}

const std::vector<VIRSK_TIMING_ARC>& VIRSK_TIMING_NETLIST::get_arcs() const
{
    if (!m_has_modes) return m_arcs;
    // Evaluating switched arcs may configure instances through the callback:
    // the netlist is then in the hands of the one thread evaluating it.
    VIRSK_TIMING_NETLIST* self = const_cast<VIRSK_TIMING_NETLIST*>(this);
    // The callback runs while m_arcs is being walked, so it may set attributes but must not add
    // arcs: growing the vector would invalidate the loop.
    if (m_lazy)
        for (const VIRSK_TIMING_ARC& arc : m_arcs)
            for (const VIRSK_ARC_MODE& mode : arc.m_modes)
                for (const VIRSK_ATTRIBUTE_CONDITION& condition : mode)
                    if (!is_instance_configured(condition.m_instance)) {
                        // A local share keeps the callback alive through its own call, even if it
                        // registers another one in its place.
                        const std::shared_ptr<LAZY_CONFIG_CALLBACK> callback = m_lazy;
                        callback->on_instance_config_request(self, condition.m_instance);
                        // Marked whatever the callback answered, so an instance that it declines
                        // is not asked for again on each later call.
                        self->m_configured.insert(condition.m_instance);
                    }
    // The filtered list is rebuilt in place, so a reference returned earlier changes with the next
    // call.
    m_enabled_arcs.clear();
    for (const VIRSK_TIMING_ARC& arc : m_arcs)
        if (arc.m_modes.empty() || std::any_of(arc.m_modes.begin(), arc.m_modes.end(),
                                               [&](const VIRSK_ARC_MODE& mode) { return mode_holds(mode); }))
            m_enabled_arcs.push_back(arc);
    return m_enabled_arcs;
}

VIRSK_INSTANCE_ID VIRSK_TIMING_NETLIST::get_virsk_instance_id(const std::string& path) const
{
    return m_modules != nullptr ? m_modules->get_virsk_instance_id(path) : VIRSK_ILLEGAL_INSTANCE_ID;
}

std::string VIRSK_TIMING_NETLIST::get_virsk_instance_name(VIRSK_INSTANCE_ID id) const
{
    return m_modules != nullptr ? m_modules->get_virsk_instance_name(id) : std::string();
}

bool VIRSK_TIMING_NETLIST::set_attribute(BLIX attribute, BLIX value, VIRSK_INSTANCE_ID instance)
{
    // Without modules each instance name is empty, so such a netlist refuses all attributes.
    if (attribute.is_null() || get_virsk_instance_name(instance).empty()) return false;
    m_attributes[{instance, attribute}] = value;
    // One attribute is enough: get_arcs then no longer asks the callback about this instance, even
    // for conditions on its other attributes.
    m_configured.insert(instance);
    ++m_attribute_writes;
    return true;
}

bool VIRSK_TIMING_NETLIST::set_bitvec_attribute(BLIX attribute, std::uint64_t value, VIRSK_INSTANCE_ID instance)
{
    if (attribute.is_null() || get_virsk_instance_name(instance).empty()) return false;
    // Kept apart from the symbolic values, so this write switches no arc, yet it still stops the
    // callback from being asked about the instance.
    m_bitvec_attributes[{instance, attribute}] = value;
    m_configured.insert(instance);
    ++m_attribute_writes;
    return true;
}

BLIX VIRSK_TIMING_NETLIST::get_attribute_value(BLIX attribute, VIRSK_INSTANCE_ID instance) const
{
    const auto found = m_attributes.find({instance, attribute});
    return found != m_attributes.end() ? found->second : BLIX_NULL;
}

bool VIRSK_TIMING_NETLIST::get_bitvec_attribute(BLIX attribute, VIRSK_INSTANCE_ID instance, std::uint64_t* value) const
{
    const auto found = m_bitvec_attributes.find({instance, attribute});
    if (found == m_bitvec_attributes.end()) return false;
    if (value != nullptr) *value = found->second;
    return true;
}

// Searches all arcs, enabled or not, since the caller wants to know how to switch one on. Later
// arcs between the same ports, say of another timing type, are not looked at.
std::vector<VIRSK_ARC_MODE> VIRSK_TIMING_NETLIST::find_attributes_to_enable_timing_arc(VIRSK_PORT_ID source,
                                                                                        VIRSK_PORT_ID destination) const
{
    for (const VIRSK_TIMING_ARC& arc : m_arcs)
        if (arc.m_src == source && arc.m_dst == destination) return arc.m_modes;
    return {};
}

VIRSK_PORT_CONDITIONS::VALUES VIRSK_TIMING_NETLIST::get_output_slew(VIRSK_PORT_ID port, std::size_t corner) const
{
    if (m_port_conditions.has_output_slew(port, corner)) return m_port_conditions.get_output_slew(port, corner);
    VIRSK_PORT_CONDITIONS::VALUES slew = VIRSK_PORT_CONDITIONS::unset();
    // Going through get_arcs means that a slew query can itself trigger the lazy callback.
    for (const VIRSK_TIMING_ARC& arc : get_arcs()) {
        if (arc.m_dst != port || !m_port_conditions.has_input_slew(arc.m_src, corner)) continue;
        const VIRSK_PORT_CONDITIONS::VALUES in = m_port_conditions.get_input_slew(arc.m_src, corner);
        // Each transition is maximised on its own: inputs starting {1, 4} and {3, 2} give {3, 4},
        // a mix that no single source drives.
        for (std::size_t i = 0; i < slew.size(); ++i) slew[i] = std::max(slew[i], in[i]);
    }
    return slew;
}

void VIRSK_TIMING_NETLIST::add_debug_info(const std::vector<const char*>& strings)
{
    std::vector<std::string> entry;
    entry.reserve(strings.size());
    // A null string becomes an empty one, which keeps the positions of the others in the entry.
    for (const char* text : strings) entry.emplace_back(text != nullptr ? text : "");
    m_debug_info.push_back(std::move(entry));
}
