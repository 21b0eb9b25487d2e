#pragma once
// The partition database of an incremental compile: per partition of the
// current design, the facts its settings give (imported from another
// project, keeps its tiles' power settings, strict preservation). Views of
// the partitions of the current design (TOV_ROOT); a new design gives new
// views.
#include <memory>
#include <string>
#include <vector>

class TOV_DESIGN;
class TOV_PARTITION;

class KEZ_PARTITION {
public:
    explicit KEZ_PARTITION(const TOV_PARTITION* partition) : m_partition(partition) {}
    const std::string& get_name() const;
    int get_id() const;
    bool get_is_imported() const;
    bool get_preserve_tiles() const;
    bool get_strict_preservation() const;
    const TOV_PARTITION* get_tov() const { return m_partition; }

private:
    const TOV_PARTITION* m_partition;
};

class KEZ_PARTITION_MANAGER {
public:
    // The manager of the current design; null while there is none.
    static KEZ_PARTITION_MANAGER* get_instance();

    // By partition id (the boundary-port manager's index) or by name; null
    // for one the design does not have.
    const KEZ_PARTITION* get_partition(int id);
    const KEZ_PARTITION* get_partition_by_name(const std::string& name);

private:
    void refresh(const TOV_DESIGN* design);

    const TOV_DESIGN* m_design = nullptr;
    std::vector<std::unique_ptr<KEZ_PARTITION>> m_partitions;
};
