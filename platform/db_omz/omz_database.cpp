/*
 * Keeps instance values in one ordered map shared by the whole process and writes them out as text
 * on request. Each method takes the same mutex while it touches the map. Keys sort by instance
 * name, then category, then field, and both the name list and the written file rely on that order.
 */
#include "db_omz/omz_database.h"

#include "db_yem/yem_archive.h"
#include "kfm_gen/gen_project.h"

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
    // The lock ends with the call, but map nodes do not move, so adding other fields leaves this
    // pointer intact.
    return it == m_values.end() ? nullptr : &it->second;
}

std::vector<std::string> OMZ_DATABASE::get_instance_names() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    // Keys of one instance are adjacent, so comparing with the last name added is enough to drop
    // duplicates.
    for (const auto& [key, value] : m_values)
        if (names.empty() || names.back() != std::get<0>(key)) names.push_back(std::get<0>(key));
    return names;
}

std::size_t OMZ_DATABASE::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.size();
}

bool OMZ_DATABASE::write_to_disk(const std::string& base, const char* second) const
{
    std::string text;
    {
        // The lock covers only the building of the text, so other threads are not held up by the
        // disk write.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [key, value] : m_values)
            text += std::get<0>(key) + "\t" + std::to_string(std::get<1>(key)) + "\t" +
                    std::to_string(std::get<2>(key)) + "\t" + value.to_string() + "\n";
    }
    const std::string name = second != nullptr && *second != '\0' ? base + "." + second : base;
    try {
        YEM_ARCHIVE(gen_generate_yem_filename(name, ""))
            .write_segment("", "omz", std::vector<unsigned char>(text.begin(), text.end()), -1, CLW_COMPRESSION_NONE);
        return true;
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        e.report();
        return false;
    }
}
