#include "db_omz/omz_database.h"

OMZ_DATABASE* OMZ_DATABASE::get_instance()
{
    static OMZ_DATABASE instance;
    return &instance;
}

void OMZ_DATABASE::reset_for_test()
{
    OMZ_DATABASE* db = get_instance();
    std::lock_guard<std::mutex> lock(db->m_mutex);
    db->m_values.clear();
}

void OMZ_DATABASE::set_data(const std::string& instance_name, int category, int field, const OMZ_VARIANT& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[KEY(instance_name, category, field)] = value;
}

const OMZ_VARIANT* OMZ_DATABASE::get_data(const std::string& instance_name, int category, int field) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(KEY(instance_name, category, field));
    return it == m_values.end() ? nullptr : &it->second;
}

std::vector<std::string> OMZ_DATABASE::get_instance_names() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& [key, value] : m_values)
        if (names.empty() || names.back() != std::get<0>(key)) names.push_back(std::get<0>(key));
    return names;
}

std::size_t OMZ_DATABASE::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.size();
}
