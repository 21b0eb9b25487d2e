#pragma once
// The timing modules of one block as the delay-calculation library loaded
// them: ports and instances named by path ("top/child/port") and numbered in
// the order they were added, the top-level instance, the preserve ports and
// the version of the timing database they came from. Read-only once built,
// so any number of threads may look ids up.
#include "vlg_virsk/virsk_ids.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class VIRSK_TIMING_MODULES_INTERFACE {
public:
    explicit VIRSK_TIMING_MODULES_INTERFACE(int timing_db_version = 0) : m_version(timing_db_version) {}

    // Building: adding a known path again gives its id.
    VIRSK_PORT_ID add_port(const std::string& path, bool preserve = false);
    VIRSK_INSTANCE_ID add_instance(const std::string& path);
    void set_top_level_instance(VIRSK_INSTANCE_ID id) { m_top = id; }

    int get_timing_db_version() const { return m_version; }
    // VIRSK_ILLEGAL_INSTANCE_ID when none was set.
    VIRSK_INSTANCE_ID get_top_level_instance_id() const { return m_top; }

    // Illegal ids for unknown paths; empty names for unknown ids.
    VIRSK_PORT_ID get_virsk_port_id(const std::string& path) const;
    const std::string& get_virsk_port_name(VIRSK_PORT_ID id) const;
    VIRSK_INSTANCE_ID get_virsk_instance_id(const std::string& path) const;
    const std::string& get_virsk_instance_name(VIRSK_INSTANCE_ID id) const;
    const std::vector<VIRSK_PORT_ID>& get_all_preserve_port_ids() const { return m_preserve; }

    // Block traits of the netlist type the modules belong to (numbers below 64).
    void set_bcm_trait(int trait);
    bool has_bcm_trait(int trait) const { return trait >= 0 && trait < 64 && ((m_traits >> trait) & 1u) != 0; }

private:
    int m_version;
    unsigned long long m_traits = 0;
    VIRSK_INSTANCE_ID m_top = VIRSK_ILLEGAL_INSTANCE_ID;
    std::vector<std::string> m_port_names;
    std::unordered_map<std::string, VIRSK_PORT_ID> m_ports;
    std::vector<std::string> m_instance_names;
    std::unordered_map<std::string, VIRSK_INSTANCE_ID> m_instances;
    std::vector<VIRSK_PORT_ID> m_preserve;
};
