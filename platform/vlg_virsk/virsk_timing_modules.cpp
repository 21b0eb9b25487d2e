/*
 * Numbers a block's ports and instances by path and keeps further facts about them in side tables
 * keyed by those numbers. An id is the position of its path in a name vector, so a name leads to
 * its id through a hash map and an id to its name by indexing. The marking setters take an id as
 * it comes, without checking that a port has it, so ports are added first to obtain their ids.
 * Lookups change nothing and answer a missing entry with a neutral value, such as an illegal id,
 * an empty string or false.
 */
#include "vlg_virsk/virsk_timing_modules.h"

namespace {

template <typename ID>
ID add_name(std::vector<std::string>& names, std::unordered_map<std::string, ID>& ids, const std::string& path,
            bool* added)
{
    // The candidate id is the current length of the vector, and emplace ignores it if the path is
    // known. With two names stored, a new path gets 2 and is pushed to index 2; the map and the
    // vector must grow together for this to hold.
    const auto [it, inserted] = ids.emplace(path, static_cast<ID>(names.size()));
    if (inserted) names.push_back(path);
    *added = inserted;
    return it->second;
}

template <typename ID>
ID find_id(const std::unordered_map<std::string, ID>& ids, const std::string& path, ID illegal)
{
    const auto found = ids.find(path);
    return found != ids.end() ? found->second : illegal;
}

const std::string& find_name(const std::vector<std::string>& names, int id)
{
    // Callers get a reference, so the empty answer has to be an object that outlives the call.
    static const std::string none;
    return id >= 0 && static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : none;
}

} // namespace

VIRSK_PORT_ID VIRSK_TIMING_MODULES_INTERFACE::add_port(const std::string& path, bool preserve)
{
    bool added = false;
    const VIRSK_PORT_ID id = add_name(m_port_names, m_ports, path, &added);
    // The preserve flag counts only when the path is new. A port that already exists is marked
    // through set_preserve_port_user_name.
    if (added && preserve) {
        m_preserve.push_back(id);
        m_preserve_set.insert(id);
    }
    return id;
}

VIRSK_INSTANCE_ID VIRSK_TIMING_MODULES_INTERFACE::add_instance(const std::string& path)
{
    bool added = false;
    return add_name(m_instance_names, m_instances, path, &added);
}

VIRSK_PORT_ID VIRSK_TIMING_MODULES_INTERFACE::get_virsk_port_id(const std::string& path) const
{
    return find_id(m_ports, path, VIRSK_ILLEGAL_PORT_ID);
}

const std::string& VIRSK_TIMING_MODULES_INTERFACE::get_virsk_port_name(VIRSK_PORT_ID id) const
{
    return find_name(m_port_names, id);
}

VIRSK_INSTANCE_ID VIRSK_TIMING_MODULES_INTERFACE::get_virsk_instance_id(const std::string& path) const
{
    return find_id(m_instances, path, VIRSK_ILLEGAL_INSTANCE_ID);
}

const std::string& VIRSK_TIMING_MODULES_INTERFACE::get_virsk_instance_name(VIRSK_INSTANCE_ID id) const
{
    return find_name(m_instance_names, id);
}

void VIRSK_TIMING_MODULES_INTERFACE::set_bcm_trait(int trait)
{
    // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so such numbers
    // are ignored. Trait 3 sets the bit worth 8.
    if (trait >= 0 && trait < 64) m_traits |= 1ull << trait;
}

void VIRSK_TIMING_MODULES_INTERFACE::set_dont_touch_port(VIRSK_PORT_ID id, const std::string& user_name)
{
    m_dont_touch[id] = user_name;
}

void VIRSK_TIMING_MODULES_INTERFACE::set_preserve_port_user_name(VIRSK_PORT_ID id, const std::string& user_name)
{
    // The set decides whether the id is new, which keeps the ordered list free of duplicates when
    // a port is renamed.
    if (m_preserve_set.insert(id).second) m_preserve.push_back(id);
    m_preserve_names[id] = user_name;
}

void VIRSK_TIMING_MODULES_INTERFACE::set_retimer_port(VIRSK_PORT_ID id, const std::string& user_name)
{
    m_retimer[id] = user_name;
}

std::string VIRSK_TIMING_MODULES_INTERFACE::user_name_of(const std::unordered_map<VIRSK_PORT_ID, std::string>& names,
                                                         VIRSK_PORT_ID id) const
{
    const auto found = names.find(id);
    // An unmarked port and one marked with an empty name both fall back to the path.
    if (found != names.end() && !found->second.empty()) return found->second;
    return get_virsk_port_name(id);
}

std::string VIRSK_TIMING_MODULES_INTERFACE::get_user_visible_port_name(VIRSK_PORT_ID id) const
{
    return user_name_of(m_dont_touch, id);
}

std::string VIRSK_TIMING_MODULES_INTERFACE::get_user_visible_port_name_for_preserve_port(VIRSK_PORT_ID id) const
{
    return user_name_of(m_preserve_names, id);
}

std::string VIRSK_TIMING_MODULES_INTERFACE::get_user_visible_retimer_port_name(VIRSK_PORT_ID id) const
{
    return user_name_of(m_retimer, id);
}

void VIRSK_TIMING_MODULES_INTERFACE::set_port_net(VIRSK_PORT_ID id, int net)
{
    m_nets[id] = net;
}

bool VIRSK_TIMING_MODULES_INTERFACE::shares_same_net(VIRSK_PORT_ID a, VIRSK_PORT_ID b) const
{
    const auto first = m_nets.find(a);
    const auto second = m_nets.find(b);
    // Both ports need an entry; two ports without a net do not count as connected, not even a port
    // compared with itself.
    return first != m_nets.end() && second != m_nets.end() && first->second == second->second;
}

void VIRSK_TIMING_MODULES_INTERFACE::set_clock_pulse_port(VIRSK_PORT_ID id, const std::string& neighbour_port_name)
{
    m_pulse_ports[id] = neighbour_port_name;
}

std::string VIRSK_TIMING_MODULES_INTERFACE::get_neighbour_pulse_port_name(VIRSK_PORT_ID id) const
{
    const auto found = m_pulse_ports.find(id);
    return found != m_pulse_ports.end() ? found->second : std::string();
}

bool VIRSK_TIMING_MODULES_INTERFACE::get_input_cap(VIRSK_PORT_ID id, std::array<float, 4>& cap) const
{
    const auto found = m_input_caps.find(id);
    // On false the caller's array is left as it was, so a default placed there beforehand
    // survives.
    if (found == m_input_caps.end()) return false;
    cap = found->second;
    return true;
}

bool VIRSK_TIMING_MODULES_INTERFACE::get_drive_slew(VIRSK_PORT_ID id, std::array<float, 4>& slew) const
{
    const auto found = m_drive_slews.find(id);
    if (found == m_drive_slews.end()) return false;
    slew = found->second;
    return true;
}

float VIRSK_TIMING_MODULES_INTERFACE::get_dir_derate(VIRSK_INSTANCE_ID id) const
{
    const auto found = m_dir_derates.find(id);
    // A factor of 1.0 leaves whatever it multiplies unchanged, so instances without a derate need
    // no special case.
    return found != m_dir_derates.end() ? found->second : 1.0f;
}

void VIRSK_TIMING_MODULES_INTERFACE::add_arc_template(const ARC_TEMPLATE& arc)
{
    // The list keeps every template, repeats included, while the slope index holds one entry per
    // arc. Two templates for 0 to 1 of type 0 with slopes 100 and 200 give two list entries and a
    // looked-up slope of 200.
    m_arc_templates.push_back(arc);
    // A later template of the same arc takes its slope.
    m_arc_slopes[ARC_KEY{arc.src, arc.dst, arc.timing_type}] = arc.load_slope;
}

float VIRSK_TIMING_MODULES_INTERFACE::get_arc_load_slope(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, int timing_type) const
{
    // The timing type is part of the key, so arcs of different types between the same two ports
    // keep separate slopes.
    const auto found = m_arc_slopes.find(ARC_KEY{src, dst, timing_type});
    return found != m_arc_slopes.end() ? found->second : 0.0f;
}
