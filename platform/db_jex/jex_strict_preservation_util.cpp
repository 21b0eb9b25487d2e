/*
 * Decides whether atoms lie in strictly preserved partitions. The constructor scans the partitions
 * once and stores whether one is safe. The atom query uses that flag to leave early, and otherwise
 * looks up the atom's partition afresh.
 */
#include "db_jex/jex_strict_preservation_util.h"

#include "db_kez/kez_partition_manager.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

JEX_STRICT_PRESERVATION_UTIL::JEX_STRICT_PRESERVATION_UTIL(const CMP_FACADE* /*facade*/,
                                                           const KRB_ATOM_NETLIST* /*netlist*/,
                                                           const KSH_BOUNDARY_PORT_MANAGER* manager)
    : m_manager(manager)
{
    KEZ_PARTITION_MANAGER* kez = KEZ_PARTITION_MANAGER::get_instance();
    if (kez == nullptr || m_manager == nullptr) return;
    // The scan has to stop at the first safe partition, since the assignment in the body would
    // otherwise let a later one clear the flag.
    for (int pid = 0; pid < m_manager->get_num_partitions() && !m_any_safe; ++pid) {
        const KEZ_PARTITION* partition = kez->get_partition(pid);
        m_any_safe = partition != nullptr && partition->get_strict_preservation();
    }
}

bool JEX_STRICT_PRESERVATION_UTIL::get_atom_is_safe(const KRB_ATOM_NODE* atom) const
{
    if (!m_any_safe || m_manager == nullptr || atom == nullptr) return false;
    const std::uint32_t pid = m_manager->get_partition_id(atom);
    KEZ_PARTITION_MANAGER* kez = KEZ_PARTITION_MANAGER::get_instance();
    // KSH_OPEN is filtered out before the id is converted to int. The manager is fetched again
    // because it is null whenever there is no current design.
    const KEZ_PARTITION* partition = pid != KSH_OPEN && kez != nullptr ? kez->get_partition(static_cast<int>(pid)) : nullptr;
    return partition != nullptr && partition->get_strict_preservation();
}
