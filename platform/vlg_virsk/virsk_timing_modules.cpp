#include "vlg_virsk/virsk_timing_modules.h"

namespace {

template <typename ID>
ID add_name(std::vector<std::string>& names, std::unordered_map<std::string, ID>& ids, const std::string& path,
            bool* added)
{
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
    static const std::string none;
    return id >= 0 && static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : none;
}

} // namespace

VIRSK_PORT_ID VIRSK_TIMING_MODULES_INTERFACE::add_port(const std::string& path, bool preserve)
{
    bool added = false;
    const VIRSK_PORT_ID id = add_name(m_port_names, m_ports, path, &added);
    if (added && preserve) m_preserve.push_back(id);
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
    if (trait >= 0 && trait < 64) m_traits |= 1ull << trait;
}
