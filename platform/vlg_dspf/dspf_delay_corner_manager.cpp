/*
 * Finds the corner of a device that matches a speed grade, voltage, temperature and grade
 * revision, loading the delay tables of the device's part on first use. A query takes the lock,
 * gets the tables from the cache or from file, and searches their corners. The corners marked as
 * loaded are separate bookkeeping that these queries do not consult. One mutex guards both the
 * marks and the cache.
 */
#include "vlg_dspf/dspf_delay_corner_manager.h"

#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"

#include <filesystem>

DSPF_DELAY_CORNER_MANAGER* DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()
{
    // Built on the first call; the language makes that initialization happen once even when
    // threads race for it.
    static DSPF_DELAY_CORNER_MANAGER manager;
    return &manager;
}

void DSPF_DELAY_CORNER_MANAGER::load_corner(int corner, bool common)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // emplace leaves an existing entry alone, so the first call for a corner decides whether it
    // counts as common.
    m_corners.emplace(corner, common);
}

bool DSPF_DELAY_CORNER_MANAGER::is_corner_loaded(int corner) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_corners.count(corner) != 0;
}

std::size_t DSPF_DELAY_CORNER_MANAGER::get_num_loaded_corners() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_corners.size();
}

void DSPF_DELAY_CORNER_MANAGER::clear_loaded_corners(bool keep_common)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_corners.begin(); it != m_corners.end();) {
        // erase returns the next entry, so the iterator is advanced by hand only when an entry is
        // kept.
        if (keep_common && it->second) ++it;
        else it = m_corners.erase(it);
    }
    // Corners already handed out share ownership of their tables and stay usable. Dropping the
    // cache also forgets failed loads, so the next query tries them again.
    if (!keep_common) m_tables.clear();
}

// Uses no member and takes no lock, so it can be called without a manager. Description errors from
// reading the data or from resolving its pairs are posted and become null; other exceptions pass
// through to the caller.
std::shared_ptr<const DSPF_TRD_TABLES> DSPF_DELAY_CORNER_MANAGER::load_tables(const std::string& file,
                                                                             const MOLP_ROUTE_INFO* route)
{
    try {
        const DEV_JSON_DOCUMENT document = DEV_JSON_DOCUMENT::read_file(file);
        auto data = std::make_shared<const DSPF_TRD_DATA>(DSPF_TRD_DATA::read(document));
        return std::make_shared<const DSPF_TRD_TABLES>(data, route);
    } catch (const DEV_DESCRIPTION_ERROR& error) {
        molp_post_description_error(error);
        return nullptr;
    }
}

// The caller must hold m_mutex, as the cache is read and written here.
std::shared_ptr<const DSPF_TRD_TABLES> DSPF_DELAY_CORNER_MANAGER::tables_of(DEV_DEVICE_ENUM device)
{
    const auto known = m_tables.find(device);
    if (known != m_tables.end()) return known->second;
    std::shared_ptr<const DSPF_TRD_TABLES> tables;
    const std::string part = DEV_PART_MANAGER().find_part_of_device(device);
    const std::string file = part.empty() ? std::string() : DSPF_TRD_DATA::path_of(part);
    std::error_code error;
    // The error_code form keeps a file system failure from throwing; it then counts as no file,
    // and the device has no tables.
    if (!file.empty() && std::filesystem::exists(file, error)) {
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part);
        // The pairs are resolved against the routing graph, so the route data has to be loaded
        // before the tables.
        if (die != nullptr && (die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""))) {
            tables = load_tables(file, die->get_route_info());
            if (tables && tables->get_data().part != part) {
                molp_msg_bad_description(file, 1, "the file holds the tables of part \"" + tables->get_data().part + "\"");
                tables.reset();
            }
        }
    }
    // Null is stored too, so a device whose tables are missing or faulty is not read, or its error
    // posted, again on each query.
    m_tables.emplace(device, tables);
    return tables;
}

const DSPF_TRD_CORNER* DSPF_DELAY_CORNER_MANAGER::find_corner(const DSPF_TRD_TABLES& tables, DEV_SPEED_ENUM speed,
                                                              DEV_VOLTAGE_ENUM voltage, int temperature,
                                                              DEV_GRADE_REVISION_ENUM revision) const
{
    // The first match in the order of the data wins. One corner can serve several speed grades,
    // and one whose timing model has no voltage and temperature is skipped. The result points into
    // the tables and is valid only as long as they are.
    for (const DSPF_TRD_CORNER& corner : tables.get_data().corners) {
        DEV_VOLTAGE_ENUM v = DEV_VOLTAGE_INVALID;
        int t = 0;
        if (!DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(static_cast<DEV_TIMING_MODEL_ENUM>(corner.timing_model),
                                                                     &v, &t))
            continue;
        if (v != voltage || t != temperature || corner.grade_revision != revision) continue;
        for (int grade : corner.speed_grades) {
            if (grade == speed) return &corner;
        }
    }
    return nullptr;
}

bool DSPF_DELAY_CORNER_MANAGER::has_corner(DEV_DEVICE_ENUM device, DEV_SPEED_ENUM speed, DEV_VOLTAGE_ENUM voltage,
                                           int temperature, DEV_GRADE_REVISION_ENUM revision)
{
    // Held through the load as well, so two threads cannot load the same tables twice; a slow
    // first load makes other callers wait.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto tables = tables_of(device);
    return tables && find_corner(*tables, speed, voltage, temperature, revision) != nullptr;
}

DSPF_DELAY_CORNER DSPF_DELAY_CORNER_MANAGER::get_corner(DEV_DEVICE_ENUM device, DEV_SPEED_ENUM speed,
                                                        DEV_VOLTAGE_ENUM voltage, int temperature,
                                                        DEV_GRADE_REVISION_ENUM revision)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto tables = tables_of(device);
    if (!tables) return DSPF_DELAY_CORNER();
    const DSPF_TRD_CORNER* corner = find_corner(*tables, speed, voltage, temperature, revision);
    // The corner comes from these same tables, as the constructor needs. With no match the result
    // is a corner without data, for which every edge is no arc.
    return corner ? DSPF_DELAY_CORNER(tables, *corner) : DSPF_DELAY_CORNER();
}
