#pragma once
// Routing that two preserved nets claim at once: counted per pair of
// partitions, written as rows of the incremental-compile report's table
// "Incremental Compilation Routing Conflicts" (when asked for), and posted
// as one warning with a line per pair of partitions.
#include "fitter/gande/gande_export.h"

#include "modules/db_kwf/kwf_interface_wrapper.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

class KRB_ATOM_NETLIST;
class KSH_BOUNDARY_PORT_MANAGER;

class GANDE_EXPORT GANDE_WUD_KWF_CONFLICT_MESSENGER : public KWF_CONFLICT_MESSENGER {
public:
    // NETLIST finds the atoms behind the net names (by atom or terminal
    // name); the manager gives their partitions.
    GANDE_WUD_KWF_CONFLICT_MESSENGER(KSH_BOUNDARY_PORT_MANAGER* bp_manager, const KRB_ATOM_NETLIST* netlist);
    ~GANDE_WUD_KWF_CONFLICT_MESSENGER() override;

    void report_conflict(const std::string& name1, const std::string& name2, const std::string& resource) override;
    // The warning 171100 with one line 171101 per pair; nothing without
    // conflicts.
    void issue_messages();

    void set_use_report(bool use) { m_use_report = use; }
    int get_num_conflicts() const { return m_num_conflicts; }
    // Pair key (partitions x smaller + larger) to conflicts.
    const std::map<int, int>& get_conflicts() const { return m_conflicts; }

private:
    std::uint32_t partition_of(const std::string& net_name) const;
    void add_report_row(std::string name1, std::string name2, const std::string& resource) const;

    KSH_BOUNDARY_PORT_MANAGER* m_bp_manager;
    const KRB_ATOM_NETLIST* m_netlist;
    bool m_use_report = false;
    std::map<int, int> m_conflicts;
    int m_num_conflicts = 0;
    int m_num_partitions = 0;
};
