#pragma once
// The parts a device's package can migrate to, in the order the
// description lists them (the device's own part among them), and how a
// package pin maps into each of them: a pin maps to the pin of the same
// name in the other part's package. With non-socket migration the other
// package may lack pins; such pins map to -1.
#include "vlg_dev/dev_enums.h"

#include <string>
#include <vector>

class DEV_PKG_INFO;

class DEV_MIGRATION_INFO {
public:
    DEV_MIGRATION_INFO(std::vector<std::string> part_names, bool non_socket)
        : m_part_names(std::move(part_names)), m_non_socket(non_socket)
    {
    }

    const std::vector<std::string>& get_migratable_part_names() const { return m_part_names; }
    // The migratable parts the catalog knows, in order.
    std::vector<DEV_PART_ENUM> get_migratable_parts() const;
    bool is_non_socket_migration() const { return m_non_socket; }

    // The id, in `target`, of the pin `pin_id` of `own`; -1 when it has no
    // counterpart there.
    static int get_pin_mapping(const DEV_PKG_INFO& own, unsigned int pin_id, const DEV_PKG_INFO& target);

private:
    std::vector<std::string> m_part_names;
    bool m_non_socket;
};
