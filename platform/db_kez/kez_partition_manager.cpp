/*
 * Wraps each partition of the current design in a view that forwards its getters to the design's
 * own partition object. Fetching the manager rebuilds the views when the design or its partition
 * list has changed, and the lookups then search them in order. A rebuild destroys the old views,
 * so a view pointer must not be used after a fetch that follows such a change.
 */
#include "db_kez/kez_partition_manager.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"

const std::string& KEZ_PARTITION::get_name() const { return m_partition->get_name(); }
int KEZ_PARTITION::get_id() const { return m_partition->get_id(); }
bool KEZ_PARTITION::get_is_imported() const { return m_partition->is_imported(); }
bool KEZ_PARTITION::get_preserve_tiles() const { return m_partition->is_preserve_tiles(); }
bool KEZ_PARTITION::get_strict_preservation() const { return m_partition->is_strict_preservation(); }

KEZ_PARTITION_MANAGER* KEZ_PARTITION_MANAGER::get_instance()
{
    static KEZ_PARTITION_MANAGER manager;
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    if (design == nullptr) return nullptr;
    manager.refresh(design);
    return &manager;
}

void KEZ_PARTITION_MANAGER::refresh(const TOV_DESIGN* design)
{
    const std::vector<TOV_PARTITION*> partitions = design->get_partitions();
    bool same = design == m_design && partitions.size() == m_partitions.size();
    // Equal sizes, checked above, keep the index in range. Pointers are compared one by one, so a
    // list [A, B] that became [A, C] differs at index 1 and is rebuilt, as is a reordered one.
    for (std::size_t i = 0; same && i < partitions.size(); ++i) same = m_partitions[i]->get_tov() == partitions[i];
    if (same) return;
    m_design = design;
    m_partitions.clear();
    for (const TOV_PARTITION* p : partitions) m_partitions.push_back(std::make_unique<KEZ_PARTITION>(p));
}

const KEZ_PARTITION* KEZ_PARTITION_MANAGER::get_partition(int id)
{
    // Matches the id each partition reports, not its position in the list, so ids may have gaps.
    for (const auto& p : m_partitions)
        if (p->get_id() == id) return p.get();
    return nullptr;
}

const KEZ_PARTITION* KEZ_PARTITION_MANAGER::get_partition_by_name(const std::string& name)
{
    for (const auto& p : m_partitions)
        if (p->get_name() == name) return p.get();
    return nullptr;
}
