/*
 * Resolves migration part names through the part catalog and matches pins between packages by
 * name.
 */
#include "vlg_dev/dev_migration_info.h"

#include "vlg_dev/dev_part_manager.h"
#include "vlg_dev/dev_pkg_info.h"

std::vector<DEV_PART_ENUM> DEV_MIGRATION_INFO::get_migratable_parts() const
{
    DEV_PART_MANAGER parts;
    std::vector<DEV_PART_ENUM> out;
    // Names the catalog does not know are dropped, so the result can be shorter than the name list
    // and its indexes need not match.
    for (const std::string& name : m_part_names) {
        DEV_PART_ENUM part = parts.find_part(name);
        if (part != DEV_PART_INVALID) out.push_back(part);
    }
    return out;
}

int DEV_MIGRATION_INFO::get_pin_mapping(const DEV_PKG_INFO& own, unsigned int pin_id, const DEV_PKG_INFO& target)
{
    if (pin_id >= own.get_number_of_pins()) return -1;
    unsigned int id = target.get_pin_id_by_string(own.get_pin_name(pin_id));
    return id == DEV_ILLEGAL_PIN_ID ? -1 : static_cast<int>(id);
}
